#pragma once

// The singleton managers and the manager table through which every subsystem
// reaches them.
//
// A global manager lives for the whole run and is loaded from the global
// settings; a level manager belongs to the loaded scene. Each sits in one slot
// of the table, found by its index (ManagerTableIndex). Main thread; other
// threads may read the table after start-up.

#include "Runtime/BaseClasses/ObjectDefines.h"

// A ray query of the physics manager (Runtime/Math/Ray.h).
struct Ray;

class GameManager : public Object
{
    DECLARE_OBJECT_CLASS(GameManager, Object, 9)
public:
    GameManager(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}

    // The registered name of the manager's class ("TimeManager").
    const char* GetName() const override { return GetClassName().c_str(); }

    // Hook slots, empty here. The player loop, the level loader and the quit
    // path each call them on one particular manager taken from the table (the
    // physics manager, the network manager, the master-server interface),
    // never on every manager.

    // After the behaviour updates, delayed calls and animation.
    virtual void AfterUpdate() {}
    // Once per frame before the first fixed step; not in a frame without one.
    virtual void BeforeFixedStep() {}
    // After late update, audio and particles.
    virtual void BeforeRendering() {}
    // After the fixed behaviour updates and animation of each fixed step.
    virtual void FixedStep() {}
    // After the fixed-step loop.
    virtual void AfterFixedSteps() {}
    // After a level load that replaces the scene destroyed the scene objects.
    virtual void AfterSceneObjectsDestroyed() {}
    // Whether anything lies on ray within distance in the layers of layerMask.
    virtual bool RaycastAny(const Ray& ray, float distance, int layerMask)
    {
        (void)ray;
        (void)distance;
        (void)layerMask;
        return false;
    }
    // Once per frame before the fixed-step loop while time is stopped.
    virtual void PausedFixedStep() {}
    // When the player quits.
    virtual void OnPlayerQuit() {}
    // Once per frame after AfterUpdate.
    virtual void NetworkUpdate() {}

protected:
    // Clears every table slot that holds this manager.
    ~GameManager() override;
};

class GlobalGameManager : public GameManager
{
    DECLARE_OBJECT_CLASS(GlobalGameManager, GameManager, 6)
public:
    GlobalGameManager(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}

protected:
    ~GlobalGameManager() override = default;
};

class LevelGameManager : public GameManager
{
    DECLARE_OBJECT_CLASS(LevelGameManager, GameManager, 3)
public:
    LevelGameManager(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}

protected:
    ~LevelGameManager() override = default;
};

// The slots of the manager table: global managers 0 to 16, level managers 17 to 20.
enum ManagerTableIndex
{
    kPlayerSettingsManager = 0,
    kInputManager = 1,
    kTagManager = 2,
    kAudioManager = 3,
    kScriptMapperManager = 4,
    kMonoManager = 5,
    kRenderManager = 6,
    kTimeManager = 7,
    kAnimationManager = 8,
    kDelayedCallManager = 9,
    kPhysicsManager = 10,
    kBuildSettingsManager = 11,
    kNotificationManager = 12,
    kQualitySettingsManager = 13,
    kResourceManager = 14,
    kNetworkManager = 15,
    kMasterServerInterfaceManager = 16,
    kSceneManager = 17,
    kRenderSettingsManager = 18,
    kHaloManager = 19,
    kLightmapSettingsManager = 20,
    kManagerCount = 21,
    kFirstLevelManager = kSceneManager,
};

struct ManagerTable
{
    // Null while a slot is empty. Written only by the start-up, level-loading
    // and shutdown code (directly) and by a manager's destruction.
    GameManager* managers[kManagerCount];
    // The class of each slot's manager; -1 when that class is not registered.
    int classIDs[kManagerCount];
};

// The process-wide table, all empty until the loaders fill it.
ManagerTable& GetManagerTable();

// Sets every class ID to -1, then to the ID registered under each slot's
// manager name. Once at start-up, after the classes are initialized.
void InitManagerTableClassIDs(ManagerTable& table);

// The manager in slot index (a ManagerTableIndex; not checked), or null.
inline GameManager* GetManagerFromTable(int index) { return GetManagerTable().managers[index]; }
// The same, where the caller copes with a missing manager.
inline GameManager* GetManagerFromTableOrNull(int index) { return GetManagerTable().managers[index]; }
inline GameManager* GetGameManagerPtr(int index) { return GetManagerFromTableOrNull(index); }

// True from load: the player always plays its world. Only the data tool
// clears it, while it fixes up authored content outside play. Main thread.
bool IsWorldPlaying();
void SetIsWorldPlaying(bool playing);
