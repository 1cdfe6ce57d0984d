// The grid construction on seeded grids of 20 x 10, 100 x 50 and 400 x 100
// cells, half full with every kind, each beside a baseline in the same run:
// BuildScene beside making the same chunk objects, renderers, filters and
// meshes from arrays computed beforehand, and RebuildColliders beside
// creating the same boxes directly. Items are cells; each reports the
// managed bytes it allocated and the objects it made per iteration.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/Player/PlayerLoop.h"
#include "Runtime/Mono/MonoScript.h"
#include "bench/ManagedBenchSupport.h"

#include <benchmark/benchmark.h>
#include <mono/metadata/assembly.h>

#include <string>

namespace
{
using ManagedBench::FindMethod;
using ManagedBench::Invoke;
using ManagedBench::OpenAssembly;

// Seconds, as the engine sees them through ReadBuildClock. The value stands still while a
// benchmark iterates and moves on by 1/60 at the end of each RunBuild.
double gBuildClock = 0.0;

double ReadBuildClock()
{
    return gBuildClock;
}

// Handles filled in by InitializeBuildOnce. RunBuild selects from them by pointer to member, so a
// benchmark can name its method before the engine has started and the handles exist.
struct BuildMethods
{
    MonoMethod* make = nullptr;
    MonoMethod* clear = nullptr;
    MonoMethod* build = nullptr;
    MonoMethod* buildBaseline = nullptr;
    MonoMethod* colliders = nullptr;
    MonoMethod* collidersBaseline = nullptr;
    MonoMethod* recordCount = nullptr;
    MonoMethod* boxCount = nullptr;
    MonoMethod* allocatedBytes = nullptr;
};

// Google Benchmark may call a benchmark function several times while it settles the iteration
// count, so the engine start and the lookups are done on the first call and later calls get the
// same table.
const BuildMethods& InitializeBuildOnce()
{
    static BuildMethods methods;
    static bool initialized = false;
    if (initialized)
        return methods;
    initialized = true;
    const std::string managedDir = QUARN_MANAGED_DIR;
    const std::string benchAssembly = QUARN_GRID_BUILD_BENCH_ASSEMBLY;
    ManagedBench::StartScriptedEngine(managedDir, benchAssembly, &ReadBuildClock);
    OpenAssembly(managedDir + "/Assembly-CSharp-firstpass.dll");
    MonoImage* game = OpenAssembly(managedDir + "/Assembly-CSharp.dll");
    // These scripts are made before a bench method is looked up or run, so Make and the builds
    // find them in place.
    CreateMonoScriptForClass(mono_class_from_name(game, "", "GridSceneBuilder"));
    CreateMonoScriptForClass(mono_class_from_name(game, "", "HelperRoot"));
    CreateMonoScriptForClass(mono_class_from_name(game, "", "TileSet"));
    MonoImage* image = OpenAssembly(benchAssembly);
    // The parameter lists in these strings must agree with what RunBuild passes: two ints for Make
    // and nothing for the others.
    methods.make = FindMethod(image, "GridBuildBench:Make(int,int)");
    methods.clear = FindMethod(image, "GridBuildBench:Clear()");
    methods.build = FindMethod(image, "GridBuildBench:Build()");
    methods.buildBaseline = FindMethod(image, "GridBuildBench:BuildBaseline()");
    methods.colliders = FindMethod(image, "GridBuildBench:Colliders()");
    methods.collidersBaseline = FindMethod(image, "GridBuildBench:CollidersBaseline()");
    methods.recordCount = FindMethod(image, "GridBuildBench:RecordCount()");
    methods.boxCount = FindMethod(image, "GridBuildBench:BoxCount()");
    methods.allocatedBytes = FindMethod(image, "GridBuildBench:AllocatedBytes()");
    return methods;
}

// Reads the boxed payload as a 32-bit int without checking its type, so the managed method has to
// return int. A null result counts as 0.
int IntResult(MonoObject* boxed)
{
    return boxed != nullptr ? *static_cast<int*>(mono_object_unbox(boxed)) : 0;
}

// objectsPer: the game objects one iteration makes per record (chunk and
// layer) or per box.
void RunBuild(benchmark::State& state, MonoMethod* BuildMethods::*method, MonoMethod* BuildMethods::*count, int objectsPer)
{
    const BuildMethods& methods = InitializeBuildOnce();
    int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    // Mono takes value-type arguments by address, so the array points at the two locals.
    void* args[] = { &width, &height };
    Invoke(methods.make, args);
    // Read after Make, so that the grid's own allocations stay out of the per-iteration figure.
    const long long before = ManagedBench::AllocatedBytes(methods.allocatedBytes);
    for (auto _ : state)
        Invoke(methods.*method);
    state.counters["GCBytesPerIteration"] =
        static_cast<double>(ManagedBench::AllocatedBytes(methods.allocatedBytes) - before) / static_cast<double>(state.iterations());
    // Asked before Clear, while the last build's records or boxes still exist. With 12 records and
    // objectsPer 2 it reports 24.
    state.counters["ObjectsPerIteration"] = static_cast<double>(IntResult(Invoke(methods.*count)) * objectsPer);
    state.SetItemsProcessed(state.iterations() * width * height);
    Invoke(methods.clear);
    // The clock moves first, so the frame run after Clear sees a later time. Both happen outside
    // the timed loop.
    gBuildClock += 1.0 / 60.0;
    PlayerLoop(true, false);
}

void BM_GridBuildScene(benchmark::State& state) { RunBuild(state, &BuildMethods::build, &BuildMethods::recordCount, 2); }
void BM_GridBuildSceneBaseline(benchmark::State& state) { RunBuild(state, &BuildMethods::buildBaseline, &BuildMethods::recordCount, 2); }
void BM_GridRebuildColliders(benchmark::State& state) { RunBuild(state, &BuildMethods::colliders, &BuildMethods::boxCount, 1); }
void BM_GridRebuildCollidersBaseline(benchmark::State& state) { RunBuild(state, &BuildMethods::collidersBaseline, &BuildMethods::boxCount, 1); }

// Args are width then height, matching range(0) and range(1) in RunBuild. The macro has no closing
// semicolon because each BENCHMARK line supplies it.
#define GRID_BUILD_SIZES ->Args({ 20, 10 })->Args({ 100, 50 })->Args({ 400, 100 })->Unit(benchmark::kMillisecond)
BENCHMARK(BM_GridBuildScene) GRID_BUILD_SIZES;
BENCHMARK(BM_GridBuildSceneBaseline) GRID_BUILD_SIZES;
BENCHMARK(BM_GridRebuildColliders) GRID_BUILD_SIZES;
BENCHMARK(BM_GridRebuildCollidersBaseline) GRID_BUILD_SIZES;
} // namespace
