// Loading a level of 2,000 objects (1,000 game objects with their transforms,
// in small hierarchies) that replaces the running one: synchronously, as the
// player's start-up does (the main thread waits for the loading thread), and
// asynchronously, player-loop steps back to back until the level is in.
//
// The synchronous load's CPU time is that of the whole process (both threads
// work in turn, handing over to each other): its wall time over its CPU time
// is the time nobody works, the waits between the two threads. Aim: at most
// 1.5.
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/PreloadLevelOperation.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Misc/RuntimeHooks.h"
#include "Runtime/Misc/ClassRegistration.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/File.h"
#include "cmake/ScratchFolder.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace
{
const int kGameObjectCount = 1000;
const int kObjectsPerLevel = 2 * kGameObjectCount;

// The engine started on a data folder with the global settings and the level.
struct BenchGame
{
    BenchGame()
    {
        SetMainThreadID(CurrentThreadID());
        InstallRuntimeHooks();
        InitializeEngine();
        InitializeEngineGraphics();
        SetBasePath(folder.Path());

        auto writer = std::make_unique<PathNamePersistentManager>(0, 2);
        const ManagerTable& table = GetManagerTable();
        for (int slot = 0; slot < kFirstLevelManager; ++slot)
        {
            if (table.classIDs[slot] != -1)
                writer->MakeObjectPersistent(CreateDefaultGameManager(table.classIDs[slot])->GetInstanceID(), "mainData", slot + 1);
        }
        writer->WriteFile("mainData");
        Transform* parent = nullptr;
        for (int i = 0; i < kGameObjectCount; ++i)
        {
            Quarn::GameObject* gameObject = CreateGameObjectWithComponents("object " + std::to_string(i), { "Transform" });
            Transform* transform = gameObject->QueryComponent<Transform>();
            // Roots with four children each.
            if (i % 5 == 0)
                parent = transform;
            else
                transform->SetParent(parent, false);
            writer->MakeObjectPersistent(gameObject->GetInstanceID(), "level0");
            writer->MakeObjectPersistent(transform->GetInstanceID(), "level0");
        }
        writer->WriteFile("level0");
        DeleteAllObjectsKeepingFiles();
        writer.reset();

        manager = std::make_unique<PathNamePersistentManager>(0, 2);
        PlayerLoadGlobalManagers("mainData");
        ResolveLevelGameManagers({});
    }
    ~BenchGame()
    {
        DestroyPreloadManager();
    }

    ScratchFolder folder { "bench" };
    std::unique_ptr<PathNamePersistentManager> manager;
};

BenchGame& TheBenchGame()
{
    static BenchGame s_Game;
    return s_Game;
}

void Report(benchmark::State& state)
{
    state.counters["objects"] = benchmark::Counter(kObjectsPerLevel, benchmark::Counter::kIsIterationInvariantRate);
}

// Each load replaces the previous one's objects.
void BM_LoadLevelSync(benchmark::State& state)
{
    TheBenchGame();
    for (auto _ : state)
    {
        AsyncOperation* operation = LoadLevelAsync("level0", "", 1, kLoadLevelReplace, true);
        GetPreloadManager().WaitForAllAsyncOperationsToComplete();
        operation->Release();
    }
    Report(state);
}
BENCHMARK(BM_LoadLevelSync)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_LoadLevelAsync(benchmark::State& state)
{
    TheBenchGame();
    for (auto _ : state)
    {
        AsyncOperation* operation = LoadLevelAsync("level0", "", 1, kLoadLevelReplace, false);
        while (!operation->IsDone())
            GetPreloadManager().UpdatePreloading();
        operation->Release();
    }
    GetPreloadManager().UpdatePreloading();
    Report(state);
}
BENCHMARK(BM_LoadLevelAsync)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
