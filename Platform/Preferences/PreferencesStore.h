#pragma once

// The application's preferences on this platform: named integers and strings
// kept in one JSON file, by default $XDG_CONFIG_HOME/quarn/preferences.json
// ($HOME/.config when XDG_CONFIG_HOME is unset or not absolute).
//
// Values change in memory at once; Save writes the whole file atomically (a
// temporary file beside it, flushed to the disk, then renamed over it), so a
// process killed at any moment leaves either the old file or the new one.
// Two players may share the file (two runs on one settings folder): each
// Save takes the folder's lock (SharedUserFile.h), reads the file again and
// keeps what the other wrote under every key this store has not changed
// since its last save, so neither loses the other's changes; a key both
// changed since they last read it is merged by the rule its owner set
// (SetMergeRule; the last writer's value unless it says otherwise). A save
// that finds the folder held by a stopped or hung player past a short wait
// writes nothing and keeps the values in memory for the next save.
// A file that cannot be read as a JSON object (or nests deeper than 64
// levels, or is no regular file) starts an empty store; it is moved aside
// whole at once, to "<file>.damaged" (or "<file>.damaged-N" when that name is
// taken), so the next start does not meet it again (UserFile.h). It is never
// deleted or overwritten.
// Entries of other JSON types (numbers with a fraction, arrays, ...) are kept
// as they are and written back, but have no integer or string form.
//
// Not thread-safe: the engine uses it from the main thread only.

#include "Platform/Preferences/PreferenceMergeRule.h"
#include "Platform/Preferences/SharedUserFile.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

class PreferencesStore
{
public:
    // Loads the file at path; a missing file is an empty store.
    explicit PreferencesStore(std::string path);

    // The file of the application's preferences under the XDG config folder;
    // "" when neither XDG_CONFIG_HOME nor HOME gives a folder.
    static std::string DefaultPath();

    const std::string& GetPath() const { return m_Path; }
    // Why the file could not be read, "" when it could (or did not exist).
    const std::string& GetLoadError() const { return m_File.GetLoadError(); }

    // How keys merges when both this store and another player changed it
    // since this store last read the file; keys ending in '*' names every
    // key that starts with what comes before it. An exact key's rule comes
    // before a prefix's, a longer prefix's before a shorter one's.
    void SetMergeRule(const std::string& keys, const PreferenceMergeRule& rule);

    void SetInt(const std::string& key, int32_t value);
    void SetString(const std::string& key, const std::string& value);

    // The value's string form: an integer as decimal text, a string as it
    // is. False for a missing key or a value without a string form.
    bool GetStringForm(const std::string& key, std::string& out) const;
    // The integer a value reads as: an integer as it is, a string by its
    // leading integer (StringIntValue, PreferenceMergeRule.h). False when
    // GetStringForm is.
    bool GetIntForm(const std::string& key, int32_t& out) const;

    // Whether values changed since the last load or save.
    bool IsDirty() const { return m_Dirty; }
    // Writes every value when some changed, merged with what the file holds
    // now (see above); true when the file holds them afterwards. A failure
    // is described in error and leaves the store dirty; so does a folder
    // held by another player (IsWaitingForFolder).
    bool Save(std::string& error, SaveUrgency urgency = SaveUrgency::kDuringPlay);
    // Whether the last save found the folder held and left the values in
    // memory; the next save tries again without waiting.
    bool IsWaitingForFolder() const { return m_File.IsWaiting(); }
    // The line the last save has for the log about its wait for the folder
    // (SharedUserFile::Save::Notice): once when it starts to wait, and when
    // the last chance writes without the lock; "" otherwise.
    const std::string& GetNotice() const { return m_Notice; }

private:
    struct Value
    {
        enum Kind : uint8_t { kInt, kString, kOther } kind = kInt;
        int32_t number = 0;
        std::string text;
        nlohmann::json other;
    };
    static Value FromJson(const nlohmann::json& entry);
    static nlohmann::json ToJson(const Value& value);
    const PreferenceMergeRule& RuleFor(const std::string& key) const;
    // Takes the file's values for every key this store has not changed, and
    // merges by its rule every key both changed; the file becomes the base
    // of the next merge. A document of unknown base (left by a player killed
    // in its save) gives only keys this store lacks and what a rule other
    // than the last writer's merges, and is no base.
    void Merge(const nlohmann::json& document, bool knownBase = true);

    std::string m_Path;
    SharedUserFile m_File;
    std::unordered_map<std::string, Value> m_Values;
    // The keys set since the last save: ours over what the file holds.
    std::unordered_set<std::string> m_Changed;
    // What the file held when this store last read or wrote it: a key the
    // file holds otherwise now was changed by another player.
    nlohmann::json m_Base = nlohmann::json::object();
    std::unordered_map<std::string, PreferenceMergeRule> m_Rules;
    std::unordered_map<std::string, PreferenceMergeRule> m_PrefixRules;
    std::string m_Notice;
    bool m_Dirty = false;
};
