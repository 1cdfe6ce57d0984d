#pragma once

// The build's levels as the player finds them, and the user's writable
// folders: what scripts ask of the player without reaching its start-up,
// its level loading or its shutdown (Player.h), which sit above the
// scripting bridge.
//
// Main thread only.

#include <string>

// ---- Levels ----

// The files of a level, by name (levelIndex -1) or by build index: the scene
// file ("mainData", "level%d" with index - 1, or "BuildPlayer-<name>" for a
// level whose file is already loaded), its shared-assets file and the build
// index (-1 for a loaded "BuildPlayer-" file). False, after logging an error,
// when the level is not in the build.
bool GetLevelFilesToLoad(const std::string& levelName, int levelIndex, std::string& sceneFile, std::string& sharedAssetsFile, int& outIndex);
// Why a level's file cannot be read ("is missing", "is damaged: it is
// shorter than its header"), "" when it can: the level is named with it, and
// its load does not start, whether the file is gone or only its bytes are.
std::string DescribeUnreadableLevelFile(const std::string& file);
// Why a level of the build cannot be loaded from its own files, its scene
// file and its shared assets, the first that cannot be read named with its
// fault ("its shared assets file /.../sharedassets1.assets is missing"); ""
// when both can be. Every level of the build has both: without its shared
// assets a level's objects would be read against nothing and blamed for it.
std::string DescribeUnreadableLevelFiles(const std::string& sceneFile, const std::string& sharedAssetsFile);
// Whether the persistent manager has loaded the file "BuildPlayer-<name>".
bool HasBuildPlayerLevelFile(const std::string& levelName);
// The loaded level's name in the build settings, "" when out of range.
std::string GetLoadedLevelName();
// The number of levels in the build settings.
int GetLevelCount();
// Whether the preload manager has work.
bool PlayerIsLoadingLevel();

// ---- Writable folders ----

// The user's documents folder, and the caches folder, each made with its
// missing parents when needed; "" when there is none or it cannot be made.
std::string GetPersistentDataPath();
std::string GetTemporaryCachePath();
