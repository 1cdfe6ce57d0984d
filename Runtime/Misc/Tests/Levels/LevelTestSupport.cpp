/*
 * Runs a small engine over a scratch data folder so that level tests can write files and then load
 * them back. Objects made at run time are stored with the persistent manager and written out;
 * Restart then deletes them all and replaces the manager, so later loads have to read the files.
 * After that, StartEngine brings in the global managers and the level loaders drive the preload
 * manager. The frame counter and the awake and deletion records are process-wide statics, which
 * constructing a LevelDataFolder resets.
 */
#include "Runtime/Misc/RuntimeHooks.h"
#include "Runtime/Misc/Tests/Levels/LevelTestSupport.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/ClassRegistration.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/StartupSteps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

template<class TransferFunction>
void LevelTestRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(GetLightmapIndexByte(), "m_LightmapIndex");
    transfer.Align();
}

IMPLEMENT_OBJECT_CLASS(LevelTestRenderer)

template<class TransferFunction>
void LevelTestAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_AwakeSeconds);
}

IMPLEMENT_OBJECT_CLASS(LevelTestAsset)

void LevelTestAsset::Awake(int mode)
{
    Super::Awake(mode);
    // Only LoadLevelFrameByFrame advances the counter, so equal entries in the list mean that
    // those awakes ran in the same frame.
    m_AwokenInFrame = LevelTestFrame();
    LevelTestAwakeFrames().push_back(LevelTestFrame());
    // The delay blocks the thread that runs the awake. It is a transferred field, so an asset read
    // from a file sleeps as well.
    if (m_AwakeSeconds > 0.0f)
        ThreadSleep(m_AwakeSeconds);
}

LevelTestAsset::~LevelTestAsset()
{
    // The deletions made by Restart are recorded too, and Restart does not clear this list.
    DeletedLevelTestAssets().push_back(GetName());
}

int& LevelTestFrame()
{
    static int frame = 0;
    return frame;
}

std::vector<int>& LevelTestAwakeFrames()
{
    static std::vector<int> frames;
    return frames;
}

std::vector<std::string>& DeletedLevelTestAssets()
{
    static std::vector<std::string> names;
    return names;
}

void EnsureLevelTestEngine()
{
    static bool started = false;
    if (!BeginStartupStep(started))
        return;
    SetMainThreadID(CurrentThreadID());
    RegisterObjectClass<LevelTestRenderer>();
    RegisterObjectClass<LevelTestAsset>();
    InstallRuntimeHooks();
    ASSERT_TRUE(InitializeEngine());
    ASSERT_TRUE(InitializeEngineGraphics());
}

Quarn::GameObject* NewGameObject(const std::string& name, Transform* parent)
{
    Quarn::GameObject* gameObject = CreateGameObjectWithComponents(name, { "Transform" });
    if (parent != nullptr)
        TransformOf(*gameObject)->SetParent(parent, false);
    return gameObject;
}

std::vector<std::string> LiveGameObjectNames()
{
    std::vector<Object*> gameObjects;
    Object::FindAllDerivedObjects(Quarn::GameObject::GetClassIDStatic(), &gameObjects);
    std::vector<std::string> names;
    for (Object* object : gameObjects)
        names.push_back(object->GetName());
    std::sort(names.begin(), names.end());
    return names;
}

void DeleteAllObjectsForTest()
{
    DeleteAllObjectsKeepingFiles();
    // The slot is a reference into the table, so this clears the entry itself; otherwise the table
    // would keep pointing at the managers just deleted.
    for (GameManager*& slot : GetManagerTable().managers)
        slot = nullptr;
}

LevelDataFolder::LevelDataFolder()
{
    EnsureLevelTestEngine();
    SetBasePath(m_Folder.Path());
    m_Manager = std::make_unique<PathNamePersistentManager>(0, 2);
    LevelTestFrame() = 0;
    DeletedLevelTestAssets().clear();
    LevelTestAwakeFrames().clear();
}

LevelDataFolder::~LevelDataFolder()
{
    // Loading stops first, because the steps below take away the objects and the persistent
    // manager. The folder goes last, as m_Folder is declared before m_Manager.
    DestroyPreloadManager();
    SetLevelLoadHooks(nullptr);
    DeleteAllObjectsForTest();
    m_Manager.reset();
}

void LevelDataFolder::Store(Object& object, const std::string& file, int localID)
{
    EXPECT_TRUE(m_Manager->MakeObjectPersistent(object.GetInstanceID(), file, localID));
}

void LevelDataFolder::StoreGameObject(Quarn::GameObject& gameObject, const std::string& file)
{
    Store(gameObject, file);
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        Store(gameObject.GetComponentAtIndex(i), file);
}

void LevelDataFolder::StoreDefaultGlobalManagers(const std::string& file)
{
    const ManagerTable& table = GetManagerTable();
    for (int slot = 0; slot < kFirstLevelManager; ++slot)
    {
        // A class ID of -1 marks a slot with no registered class; it leaves a gap in the local
        // IDs.
        if (table.classIDs[slot] == -1)
            continue;
        GameManager* manager = CreateDefaultGameManager(table.classIDs[slot]);
        ASSERT_NE(nullptr, manager);
        // Slot 0 gets local ID 1 and slot 3 gets 4. The shift is needed because Store takes 0 as a
        // request for the next free ID.
        Store(*manager, file, slot + 1);
    }
}

void LevelDataFolder::Write(const std::string& file)
{
    EXPECT_TRUE(m_Manager->WriteFile(file));
}

void LevelDataFolder::WriteEmpty(const std::string& file)
{
    EXPECT_TRUE(m_Manager->WriteFile(file));
}

void LevelDataFolder::Restart()
{
    // The base path and the written files stay, but every object pointer taken before this call is
    // dangling after it.
    DestroyPreloadManager();
    DeleteAllObjectsForTest();
    m_Manager.reset();
    m_Manager = std::make_unique<PathNamePersistentManager>(0, 2);
}

std::string LevelDataFolder::StartEngine()
{
    std::string error = PreloadGlobalManagers("mainData");
    if (!error.empty())
        return error;
    error = PlayerLoadGlobalManagers("mainData");
    if (!error.empty())
        return error;
    ResolveLevelGameManagers({});
    return std::string();
}

void LevelDataFolder::LoadFirstLevel()
{
    AsyncOperation* operation = LoadLevelAsync("mainData", "sharedassets0.assets", 0, kLoadFirstLevel, true);
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    EXPECT_TRUE(operation->IsDone());
    operation->Release();
}

int LevelDataFolder::LoadLevelFrameByFrame(const std::string& levelPath, const std::string& sharedAssetsPath, int levelIndex, int mode,
                                           std::vector<float>* progress)
{
    AsyncOperation* operation = LoadLevelAsync(levelPath, sharedAssetsPath, levelIndex, mode, false);
    int frames = -1;
    // Frames count from 1, so a load that is done after the first update returns 1. With 2 ms of
    // sleep per round, the cap is reached after 4 seconds at the earliest.
    for (int frame = 1; frame <= 2000; ++frame)
    {
        // Advanced before the update, so awakes run by it record this frame. A second load in the
        // same test carries the count on, while the return value starts again.
        ++LevelTestFrame();
        GetPreloadManager().UpdatePreloading();
        // Sampled before the check for completion, so the last entry belongs to the finished
        // operation and there is one entry per frame returned.
        if (progress != nullptr)
            progress->push_back(operation->GetProgress());
        if (operation->IsDone())
        {
            frames = frame;
            break;
        }
        ThreadSleep(0.002);
    }
    operation->Release();
    return frames;
}
