// The sprite toolkit's texture and geometry tools: packing 100 images of
// mixed sizes into an atlas beside a plain managed loop copying the same
// pixels into an array of the atlas's size, and sorting 10,000 triangles of
// a mesh by depth beside Array.Sort of their depths alone.

#include "bench/ManagedBenchSupport.h"

#include <benchmark/benchmark.h>
#include <mono/metadata/assembly.h>

#include <string>

namespace SpriteToolsBench
{
using ManagedBench::FindMethod;
using ManagedBench::Invoke;
using ManagedBench::OpenAssembly;

// A fixed time is enough as the engine's clock, since no benchmark here runs a player-loop frame.
double ReadClock()
{
    return 0.0;
}

// Handles to the managed half's methods, null until InitializeOnce fills them and then shared by
// the four benchmarks.
struct Managed
{
    MonoMethod* makeImages = nullptr;
    MonoMethod* pack = nullptr;
    MonoMethod* copyPixels = nullptr;
    MonoMethod* makeMesh = nullptr;
    MonoMethod* shuffleMesh = nullptr;
    MonoMethod* sortTriangles = nullptr;
    MonoMethod* sortDepths = nullptr;
};

// The first benchmark to run pays for the engine start and the test data, so any one of them can
// be run alone. Each calls this before its timed loop, which keeps the setup out of the
// measurement.
const Managed& InitializeOnce()
{
    static Managed managed;
    static bool initialized = false;
    if (initialized)
        return managed;
    initialized = true;
    const std::string managedDir = QUARN_MANAGED_DIR;
    const std::string benchAssembly = QUARN_SPRITE_TOOLS_BENCH_ASSEMBLY;
    ManagedBench::StartScriptedEngine(managedDir, benchAssembly, &ReadClock);
    OpenAssembly(managedDir + "/Assembly-CSharp-firstpass.dll");
    MonoImage* image = OpenAssembly(benchAssembly);
    // Each string names class, method and parameter types, so it has to change together with the
    // managed signature.
    managed.makeImages = FindMethod(image, "SpriteToolsBench:MakeImages(int)");
    managed.pack = FindMethod(image, "SpriteToolsBench:Pack()");
    managed.copyPixels = FindMethod(image, "SpriteToolsBench:CopyPixels()");
    managed.makeMesh = FindMethod(image, "SpriteToolsBench:MakeMesh(int)");
    managed.shuffleMesh = FindMethod(image, "SpriteToolsBench:ShuffleMesh()");
    managed.sortTriangles = FindMethod(image, "SpriteToolsBench:SortTriangles()");
    managed.sortDepths = FindMethod(image, "SpriteToolsBench:SortDepths()");
    // Mono takes an int argument as a pointer to its value, so the array holds the variable's
    // address and the variable must outlive the call.
    int images = 100;
    void* imageArgs[] = { &images };
    Invoke(managed.makeImages, imageArgs);
    int triangles = 10000;
    void* meshArgs[] = { &triangles };
    Invoke(managed.makeMesh, meshArgs);
    return managed;
}

void BM_AtlasPack(benchmark::State& state)
{
    const Managed& managed = InitializeOnce();
    for (auto _ : state)
        Invoke(managed.pack);
    // Items are images: 100 per pass, the count given to MakeImages, so 20 iterations report
    // 2,000. The two counts must change together.
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_AtlasPack)->Unit(benchmark::kMillisecond);

// The baseline of the packer.
void BM_AtlasPixelCopy(benchmark::State& state)
{
    const Managed& managed = InitializeOnce();
    for (auto _ : state)
        Invoke(managed.copyPixels);
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_AtlasPixelCopy)->Unit(benchmark::kMillisecond);

void BM_SortTriangles(benchmark::State& state)
{
    const Managed& managed = InitializeOnce();
    for (auto _ : state)
    {
        // The shuffle is untimed and comes before every sort, so that no iteration starts from the
        // order the previous sort left.
        state.PauseTiming();
        Invoke(managed.shuffleMesh);
        state.ResumeTiming();
        Invoke(managed.sortTriangles);
    }
    // Items are triangles, matching the 10,000 given to MakeMesh.
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_SortTriangles)->Unit(benchmark::kMillisecond);

// The baseline of the sorter.
void BM_SortDepths(benchmark::State& state)
{
    const Managed& managed = InitializeOnce();
    for (auto _ : state)
        Invoke(managed.sortDepths);
    // The same item count as BM_SortTriangles, so the two rates compare directly.
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_SortDepths)->Unit(benchmark::kMillisecond);
} // namespace SpriteToolsBench
