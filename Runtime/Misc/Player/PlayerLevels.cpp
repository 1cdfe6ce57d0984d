/*
 * Turns a level's name or build index into the files to load, tests that those files can be read
 * before a load starts, and hands out the user's writable folders. GetLevelFilesToLoad tries an
 * already loaded BuildPlayer- file first, then the build settings, whose files go through
 * DescribeUnreadableLevelFiles. Faults travel as sentence fragments, empty for none, which each
 * caller completes in its own words. No state is kept here, and the fault checks need the
 * persistent manager to exist already.
 */
#include "Runtime/Misc/Player/PlayerLevels.h"

#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/Player/PlayerState.h"
#include "Runtime/Misc/Player/SystemInfo.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"

#include <cstdio>

namespace PlayerLevelsFile
{
// A writable folder of the user's, made on demand.
std::string WritableFolder(const std::string& folder)
{
    // The empty test comes first, so no directory is ever requested for an empty path.
    return !folder.empty() && CreateDirectoryRecursive(folder) ? folder : std::string();
}
} // namespace PlayerLevelsFile

// ---- Levels ----

std::string DescribeUnreadableLevelFile(const std::string& file)
{
    const std::string fault = DescribeUnreadableFile(file);
    if (!fault.empty())
        return fault;
    // Only a file that passed the first check gets here, so what the persistent manager finds is
    // worded as damage.
    const std::string damage = GetPersistentManager().FindUnreadableFault(file);
    return damage.empty() ? std::string() : "is damaged: " + damage;
}

std::string DescribeUnreadableLevelFiles(const std::string& sceneFile, const std::string& sharedAssetsFile)
{
    std::string fault = DescribeUnreadableLevelFile(sceneFile);
    if (!fault.empty())
        return "its file " + PathToAbsolutePath(sceneFile) + " " + fault;
    fault = DescribeUnreadableLevelFile(sharedAssetsFile);
    if (!fault.empty())
        return "its shared assets file " + PathToAbsolutePath(sharedAssetsFile) + " " + fault;
    // Another level's shared assets that the level's own files refer to (the
    // first level's hold the scripts) are as much the level's: read without
    // them, each of the level's objects that needs them would be blamed in
    // their stead. The resources are not: the game runs on without them.
    const auto isLevelSharedAssets = [](const std::string& reference) {
        int index = 0;
        char end = 0;
        // The trailing %c catches a longer name: "sharedassets2.assets" converts just the number
        // and gives 1, "sharedassets2.assets.bak" also fills end and gives 2.
        return std::sscanf(reference.c_str(), "sharedassets%d.assets%c", &index, &end) == 1;
    };
    for (const std::string& own : { sceneFile, sharedAssetsFile })
    {
        const std::string referenced = GetPersistentManager().FindUnreadableReference(own, isLevelSharedAssets);
        // The fault is asked for again by name, which completes the sentence: "the file
        // /.../sharedassets0.assets it refers to is missing".
        if (!referenced.empty())
            return "the file " + PathToAbsolutePath(referenced) + " it refers to " + DescribeUnreadableLevelFile(referenced);
    }
    return std::string();
}

bool HasBuildPlayerLevelFile(const std::string& levelName)
{
    PersistentManager* persistentManager = GetPersistentManagerPtr();
    return persistentManager && persistentManager->IsFileInLoadedSet(Format("BuildPlayer-%s", levelName.c_str()));
}

bool GetLevelFilesToLoad(const std::string& levelName, int levelIndex, std::string& sceneFile, std::string& sharedAssetsFile, int& outIndex)
{
    // Cleared up front, so a failed lookup leaves two empty names and -1 rather than the caller's
    // old values.
    sceneFile.clear();
    sharedAssetsFile.clear();
    outIndex = -1;
    BuildSettings* buildSettings = GetBuildSettingsPtr();

    int index = levelIndex;
    if (index == -1)
    {
        // Tested before the build settings, so a loaded file hides a build level of the same name.
        // It returns without the readability check.
        if (HasBuildPlayerLevelFile(levelName))
        {
            sceneFile = Format("BuildPlayer-%s", levelName.c_str());
            sharedAssetsFile = Format("BuildPlayer-%s.sharedAssets", levelName.c_str());
            return true;
        }
        index = buildSettings ? buildSettings->GetLevelIndexByName(levelName) : -1;
    }

    // Without build settings the name stays empty, which leads to the "not been added" error
    // below.
    const std::string file = buildSettings ? buildSettings->GetLevelFileName(index) : std::string();
    // A load by index has no name to show, so its error reads "Level '' (3)".
    const std::string shownName = levelIndex == -1 ? levelName : std::string();
    if (!file.empty())
    {
        // A level of the build whose files cannot be read is damaged data, not
        // a level the build lacks: the file and its fault are named.
        const std::string sharedAssets = Format("sharedassets%d.assets", index);
        // The shared assets carry the build index itself, the scene file one less: index 3 pairs
        // "level2" with "sharedassets3.assets".
        const std::string fault = DescribeUnreadableLevelFiles(file, sharedAssets);
        if (fault.empty())
        {
            sceneFile = file;
            outIndex = index;
            sharedAssetsFile = sharedAssets;
            return true;
        }
        LogDebugMessageString(Format("Level '%s' (%d) couldn't be loaded because %s.", shownName.c_str(), index, fault.c_str()), 0,
                              "Runtime/Misc/Player", __LINE__, kError);
        return false;
    }

    LogDebugMessageString(Format("Level '%s' (%d) couldn't be loaded because it has not been added to the build settings.\n"
                                 "To add a level to the build settings use the menu File->Build Settings...",
                                 shownName.c_str(), index),
                          0, "Runtime/Misc/Player", __LINE__, kError);
    return false;
}

std::string GetLoadedLevelName()
{
    BuildSettings* buildSettings = GetBuildSettingsPtr();
    return buildSettings ? buildSettings->GetLevelName(GetLoadedLevelIndex()) : std::string();
}

int GetLevelCount()
{
    BuildSettings* buildSettings = GetBuildSettingsPtr();
    return buildSettings ? buildSettings->GetLevelCount() : 0;
}

bool PlayerIsLoadingLevel()
{
    PreloadManager* preloadManager = GetPreloadManagerPtr();
    return preloadManager && preloadManager->IsLoadingOrQueued();
}

// ---- Writable folders ----

std::string GetPersistentDataPath()
{
    // The folder is requested on every call, so one removed while the game runs is made again.
    return PlayerLevelsFile::WritableFolder(GetUserDocumentsFolder());
}

std::string GetTemporaryCachePath()
{
    return PlayerLevelsFile::WritableFolder(GetUserCachesFolder());
}
