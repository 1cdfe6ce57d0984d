// The grid model's managed work on seeded grids of 20 x 10, 100 x 50 and
// 400 x 100 cells, half full with every kind, each beside the same work done
// inline over plain arrays: the cell queries (which allocate nothing), the
// surface groups, and the corner flags with the edge passes beside adding the
// same precomputed quads; and one read of every cell's record, the least a
// per-cell pass costs at each size. Items are cells; each reports the managed
// bytes it allocated per iteration.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/Player/PlayerLoop.h"
#include "Runtime/Mono/MonoScript.h"
#include "bench/ManagedBenchSupport.h"

#include <benchmark/benchmark.h>
#include <mono/metadata/assembly.h>

#include <string>

namespace GridModelBench
{
using ManagedBench::FindMethod;
using ManagedBench::Invoke;
using ManagedBench::OpenAssembly;

// The engine's time source, in seconds. Only Run changes it, once per call and after the timed
// loop, so no time passes for the engine during the measured work.
double gClock = 0.0;

double ReadClock()
{
    return gClock;
}

// One handle per managed entry point. The benchmarks at the end pass a pointer to one of these
// members, which Run applies to the table after initialization.
struct Managed
{
    MonoMethod* make = nullptr;
    MonoMethod* clear = nullptr;
    MonoMethod* queries = nullptr;
    MonoMethod* queriesInline = nullptr;
    MonoMethod* cellReads = nullptr;
    MonoMethod* groups = nullptr;
    MonoMethod* groupsInline = nullptr;
    MonoMethod* edges = nullptr;
    MonoMethod* edgesBaseline = nullptr;
    MonoMethod* allocatedBytes = nullptr;
};

// Both statics live for the whole process: the first benchmark to run pays for the engine start,
// and the others, along with repeated calls of the same one, reuse the handles. None of that cost
// is timed, since Run calls this ahead of its loop.
const Managed& InitializeOnce()
{
    static Managed managed;
    static bool initialized = false;
    if (initialized)
        return managed;
    initialized = true;
    const std::string managedDir = QUARN_MANAGED_DIR;
    const std::string benchAssembly = QUARN_GRID_BENCH_ASSEMBLY;
    ManagedBench::StartScriptedEngine(managedDir, benchAssembly, &ReadClock);
    OpenAssembly(managedDir + "/Assembly-CSharp-firstpass.dll");
    MonoImage* game = OpenAssembly(managedDir + "/Assembly-CSharp.dll");
    CreateMonoScriptForClass(mono_class_from_name(game, "", "GridSceneBuilder"));
    CreateMonoScriptForClass(mono_class_from_name(game, "", "HelperRoot"));
    CreateMonoScriptForClass(mono_class_from_name(game, "", "TileSet"));
    MonoImage* image = OpenAssembly(benchAssembly);
    // A managed method that is renamed or given other parameters needs its string changed here
    // too. Make is the one that takes arguments, and Run supplies them.
    managed.make = FindMethod(image, "GridModelBench:Make(int,int)");
    managed.clear = FindMethod(image, "GridModelBench:Clear()");
    managed.queries = FindMethod(image, "GridModelBench:Queries()");
    managed.queriesInline = FindMethod(image, "GridModelBench:QueriesInline()");
    managed.cellReads = FindMethod(image, "GridModelBench:CellReads()");
    managed.groups = FindMethod(image, "GridModelBench:Groups()");
    managed.groupsInline = FindMethod(image, "GridModelBench:GroupsInline()");
    managed.edges = FindMethod(image, "GridModelBench:Edges()");
    managed.edgesBaseline = FindMethod(image, "GridModelBench:EdgesBaseline()");
    managed.allocatedBytes = FindMethod(image, "GridModelBench:AllocatedBytes()");
    return managed;
}

// Shared body of the benchmarks: build the grid, time one managed method over it, report, then
// clear the grid. The same grid serves every iteration of a call.
void Run(benchmark::State& state, MonoMethod* Managed::*method)
{
    const Managed& managed = InitializeOnce();
    int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    // Holds addresses, not values, because Mono expects a pointer to each value-type argument.
    // Both ints must stay alive until Invoke returns.
    void* args[] = { &width, &height };
    Invoke(managed.make, args);
    const long long before = ManagedBench::AllocatedBytes(managed.allocatedBytes);
    for (auto _ : state)
        Invoke(managed.*method);
    // The total growth since Make is spread over the iterations: 4,000 bytes over 200 iterations
    // reports 20.
    state.counters["GCBytesPerIteration"] =
        static_cast<double>(ManagedBench::AllocatedBytes(managed.allocatedBytes) - before) / static_cast<double>(state.iterations());
    // For the 100 x 50 grid, 40 iterations give 200,000 items, so the rate reads as cells per
    // second and can be compared across sizes.
    state.SetItemsProcessed(state.iterations() * width * height);
    // Clear comes before the frame, so the engine runs it with the bench's grid already given up.
    Invoke(managed.clear);
    gClock += 1.0 / 60.0;
    PlayerLoop(true, false);
}

void BM_GridQueries(benchmark::State& state) { Run(state, &Managed::queries); }
void BM_GridQueriesInline(benchmark::State& state) { Run(state, &Managed::queriesInline); }
void BM_GridCellReads(benchmark::State& state) { Run(state, &Managed::cellReads); }
void BM_GridSurfaceGroups(benchmark::State& state) { Run(state, &Managed::groups); }
void BM_GridSurfaceGroupsInline(benchmark::State& state) { Run(state, &Managed::groupsInline); }
void BM_GridEdges(benchmark::State& state) { Run(state, &Managed::edges); }
void BM_GridEdgesAddQuadBaseline(benchmark::State& state) { Run(state, &Managed::edgesBaseline); }

// The three sizes hold 200, 5,000 and 40,000 cells. The order is width, height, as Run reads them.
#define GRID_SIZES ->Args({ 20, 10 })->Args({ 100, 50 })->Args({ 400, 100 })->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_GridQueries) GRID_SIZES;
BENCHMARK(BM_GridQueriesInline) GRID_SIZES;
BENCHMARK(BM_GridCellReads) GRID_SIZES;
BENCHMARK(BM_GridSurfaceGroups) GRID_SIZES;
BENCHMARK(BM_GridSurfaceGroupsInline) GRID_SIZES;
BENCHMARK(BM_GridEdges) GRID_SIZES;
BENCHMARK(BM_GridEdgesAddQuadBaseline) GRID_SIZES;
} // namespace GridModelBench
