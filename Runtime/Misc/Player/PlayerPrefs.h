#pragma once

// Player preferences: integers and strings under keys that scripts (and the
// engine's screen and quality settings) choose, kept across runs in the
// platform's preferences store (Platform/Preferences).
//
// A value is in the store at once; the file is written by PlayerPrefsSync,
// which the player loop runs at the end of every frame (so one write per
// frame that changed values, however many calls changed them), and pause and
// shutdown run too. A process killed after such a frame keeps every value.
//
// Main thread only.

#include "Platform/Preferences/SharedUserFile.h"

#include <cstdint>
#include <string>

// Always true.
bool PlayerPrefsSetInt(const std::string& key, int32_t value);
// The value's string form read as an integer (a string "12abc" gives 12,
// "abc" gives 0); defaultValue for a missing key or one without a string form.
int32_t PlayerPrefsGetInt(const std::string& key, int32_t defaultValue);
// Always true.
bool PlayerPrefsSetString(const std::string& key, const std::string& value);
// The value's string form (an integer as decimal text); defaultValue for a
// missing key.
std::string PlayerPrefsGetString(const std::string& key, const std::string& defaultValue);
// Writes pending changes to the file; nothing when there are none. A failed
// write is logged and tried again at the next sync; so is a settings folder
// that another player holds past a short wait (one warning as the wait
// starts; the frames go on). The player's end passes kLastChance.
void PlayerPrefsSync(SaveUrgency urgency = SaveUrgency::kDuringPlay);

// How the keys named merge when two players on one settings folder both
// changed one (PreferencesStore::SetMergeRule; rule in the text forms of
// PreferenceMergeRule.h): said once by the code that owns the keys, and kept
// across PlayerPrefsReload. A rule that cannot be read is logged and leaves
// the keys as they were.
void PlayerPrefsMergeKeys(const std::string& keys, const std::string& rule);

// Starts over from the file at path ("" for the platform's default file),
// dropping values not yet written: for tests, and for a store that moves.
void PlayerPrefsReload(const std::string& path = std::string());
