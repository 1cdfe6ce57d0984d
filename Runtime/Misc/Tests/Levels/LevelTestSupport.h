#pragma once

// A scratch data folder with the global settings file and level files written
// by the engine's own serialized-file writer, and an engine started on it the
// way the player starts, for the level-loading and asynchronous-loading tests.
//
// Test classes use IDs 190 to 199.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Misc/PreloadLevelOperation.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "cmake/ScratchFolder.h"

#include <memory>
#include <string>
#include <vector>

// A renderer that stores only its lightmap index.
class LevelTestRenderer : public Renderer
{
    DECLARE_OBJECT_CLASS(LevelTestRenderer, Renderer, 190)
public:
    LevelTestRenderer(BaseAllocator* allocator, ObjectCreationMode mode) : Super(kRendererLine, allocator, mode) {}
    void Render(int, const ChannelBindings&) override {}
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    void GetLocalAABB(AABB& result) override { result = AABB(); }
    void GetWorldAABB(AABB& result) override { result = AABB(); }

protected:
    ~LevelTestRenderer() override = default;
};

// An asset whose awake takes a while (m_AwakeSeconds) and records the frame
// it ran in (LevelTestFrame).
class LevelTestAsset : public NamedObject
{
    DECLARE_OBJECT_CLASS(LevelTestAsset, NamedObject, 191)
public:
    LevelTestAsset(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    void Awake(int mode) override;

    float m_AwakeSeconds = 0.0f;
    // Not stored.
    int m_AwokenInFrame = -1;

protected:
    ~LevelTestAsset() override;
};

// The frame the test is in; each LevelTestAsset's awake appends it here.
int& LevelTestFrame();
std::vector<int>& LevelTestAwakeFrames();
// Names of LevelTestAssets in the order they were deleted.
std::vector<std::string>& DeletedLevelTestAssets();

// Registers the test classes and starts the engine's classes and graphics
// side (InitializeEngine, InitializeEngineGraphics). Once per process.
void EnsureLevelTestEngine();

// A new active game object with a Transform under parent (null: a root).
Quarn::GameObject* NewGameObject(const std::string& name, Transform* parent = nullptr);
// Names of the live game objects, sorted.
std::vector<std::string> LiveGameObjectNames();

class LevelDataFolder
{
public:
    LevelDataFolder();
    // Stops the preload manager, deletes every object and the persistent manager.
    ~LevelDataFolder();
    LevelDataFolder(const LevelDataFolder&) = delete;
    LevelDataFolder& operator=(const LevelDataFolder&) = delete;

    PersistentManager& Manager() { return *m_Manager; }
    const std::string& Path() const { return m_Folder.Path(); }

    // ---- Writing (objects made at run time, then stored) ----

    // Stores object in file at localID (0: the next free one).
    void Store(Object& object, const std::string& file, int localID = 0);
    // Stores a game object, then its components, in file.
    void StoreGameObject(Quarn::GameObject& gameObject, const std::string& file);
    // Default global managers of every registered global slot at slot + 1 of file.
    void StoreDefaultGlobalManagers(const std::string& file);
    void Write(const std::string& file);
    // Writes an empty file (a shared-assets file with nothing in it).
    void WriteEmpty(const std::string& file);

    // ---- Playing ----

    // Deletes every object and starts over with a fresh persistent manager
    // and an empty manager table: a player that has just been started.
    void Restart();
    // The player's start-up up to the first level: the global managers from
    // "mainData", then default level managers. Empty on success.
    std::string StartEngine();
    // The first level from "mainData" and "sharedassets0.assets", completed
    // before it returns.
    void LoadFirstLevel();
    // A level load run frame by frame (UpdatePreloading) until done; returns
    // the number of frames it took (capped, -1 when it never finished) and
    // records the progress seen each frame.
    int LoadLevelFrameByFrame(const std::string& levelPath, const std::string& sharedAssetsPath, int levelIndex, int mode,
                              std::vector<float>* progress = nullptr);

private:
    ScratchFolder m_Folder;
    std::unique_ptr<PathNamePersistentManager> m_Manager;
};

// Deletes every live object without destroying it in its file.
void DeleteAllObjectsForTest();
