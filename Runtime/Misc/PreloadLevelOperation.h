#pragma once

// Loading a level on the loading thread (PreloadManager.h): the operation
// that reads a level and its shared assets there and completes it on the
// main thread, replacing the scene, adding to it, or making the first level.
//
//     AsyncOperation* op = LoadLevelAsync ("level0", "sharedassets1.assets", 1, kLoadLevelReplace, false);

#include "Runtime/Misc/PreloadManager.h"

#include <string>
#include <vector>

// How a level operation completes on the main thread.
enum LoadLevelMode
{
    // Replaces the scene (the player's completion, LevelLoadHooks).
    kLoadLevelReplace = 0,
    // Adds to the scene (integrate, then ReleaseLevelFile).
    kLoadLevelAdditive = 1,
    // The first level, at start-up, from "mainData" or the file of the level
    // start-up names (FinishLevelLoad).
    kLoadFirstLevel = 2,
};

// Reads the assets listed by the shared-assets file's PreloadData (local ID
// 1), then every object of the shared-assets file, then the level: its level
// managers (only the lightmap settings when added to the scene) and every
// object after them, with one fresh block of instance IDs. Progress reads 0.9
// once the level is read and 1 when done. With an empty level path only the
// assets are read and the operation completes on the loading thread.
class PreloadLevelOperation : public PreloadManagerOperation
{
public:
    // A new operation (count 1, the caller's) with priority 0, queued on the
    // preload manager (which holds a second reference). mode is a LoadLevelMode.
    static PreloadLevelOperation* LoadLevelAsync(const std::string& levelPath, const std::string& sharedAssetsPath, int levelIndex,
                                                 int mode, bool mustCompleteNextFrame);

    void Perform() override;
    void IntegrateMainThread() override;
    bool HasMainThreadPart() override { return !m_LevelPath.empty(); }
    bool MustCompleteNextFrame() override { return m_MustCompleteNextFrame; }

    int GetLevelIndex() const { return m_LevelIndex; }
    const std::string& GetLevelPath() const { return m_LevelPath; }
    // Valid once Perform ran: the instance IDs of the level's managers and of
    // every object read from the level file (managers first).
    const std::vector<int>& GetManagerIDs() const { return m_ManagerIDs; }
    const std::vector<int>& GetLevelObjectIDs() const { return m_LevelObjectIDs; }

protected:
    ~PreloadLevelOperation() override = default;

private:
    PreloadLevelOperation() = default;

    std::vector<int> m_PreloadList;
    int m_LevelIndex = -1;
    std::string m_LevelPath;
    std::string m_SharedAssetsPath;
    int m_LoadMode = kLoadLevelReplace;
    bool m_MustCompleteNextFrame = false;
    std::vector<int> m_ManagerIDs;
    std::vector<int> m_LevelObjectIDs;
};

// PreloadLevelOperation::LoadLevelAsync.
AsyncOperation* LoadLevelAsync(const std::string& levelPath, const std::string& sharedAssetsPath, int levelIndex, int mode, bool mustCompleteNextFrame);

// What a load that replaces the scene asks of the player, which sits above
// the loading: the player's start installs its table once the engine is up
// (PlayerInitEngineNoGraphics) and it stays for the process. Main thread.
struct LevelLoadHooks
{
    // The player's completion (its PlayerCompleteLevelLoad): keeps the
    // objects marked to survive, destroys the rest of the scene
    // (DestroyLevelObjects), finishes the load (FinishLevelReplace), sends
    // "OnLevelWasLoaded". Without the table: the built-in one, which keeps
    // only the objects already marked with hide flag 4 (DestroyLevelObjects,
    // then FinishLevelReplace).
    void (*completeLevelLoad)(int levelIndex, const std::string& levelPath, const std::vector<int>& managerIDs);
};
// The table must outlive its installation; null removes it.
void SetLevelLoadHooks(const LevelLoadHooks* hooks);
