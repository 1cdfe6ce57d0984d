// The automatic layout's four passes (width, horizontal placement, height,
// vertical placement) over a tree of 500 cells, beside a plain C# loop doing
// the same sums and placements over arrays, same run. Each reports the
// managed bytes it allocated per iteration.

#include "Runtime/Misc/Player/PlayerLoop.h"
#include "bench/ManagedBenchSupport.h"

#include <benchmark/benchmark.h>
#include <mono/metadata/assembly.h>

#include <string>

namespace
{
using ManagedBench::FindMethod;
using ManagedBench::Invoke;
using ManagedBench::OpenAssembly;

// Times two managed methods through one shared runner, so both pay the same cost for the call from
// native code. The first benchmark to run starts the scripted engine, looks the methods up and
// calls Make once; the other reuses them. The engine is given a clock that stands at zero, so its
// time does not advance during a run.
double ReadLayoutClock()
{
    return 0.0;
}

struct LayoutMethods
{
    MonoMethod* make = nullptr;
    MonoMethod* passes = nullptr;
    MonoMethod* baseline = nullptr;
    MonoMethod* allocatedBytes = nullptr;
};

const LayoutMethods& LayoutOnce()
{
    static LayoutMethods methods;
    static bool initialized = false;
    if (initialized)
        return methods;
    // Later calls return the methods already found, so the engine is started and Make invoked only
    // once.
    initialized = true;
    const std::string benchAssembly = QUARN_GUI_LAYOUT_BENCH_ASSEMBLY;
    ManagedBench::StartScriptedEngine(QUARN_MANAGED_DIR, benchAssembly, &ReadLayoutClock);
    MonoImage* image = OpenAssembly(benchAssembly);
    methods.make = FindMethod(image, "GUILayoutBench:Make()");
    methods.passes = FindMethod(image, "GUILayoutBench:Passes()");
    methods.baseline = FindMethod(image, "GUILayoutBench:Baseline()");
    methods.allocatedBytes = FindMethod(image, "GUILayoutBench:AllocatedBytes()");
    Invoke(methods.make);
    return methods;
}

// Takes a pointer to a member, not a method, because the methods are null until LayoutOnce has
// run.
void RunLayout(benchmark::State& state, MonoMethod* LayoutMethods::*method)
{
    const LayoutMethods& methods = LayoutOnce();
    // One untimed call keeps first-call work, such as compiling the method, out of both the time
    // and the byte count.
    Invoke(methods.*method);
    const long long before = ManagedBench::AllocatedBytes(methods.allocatedBytes);
    for (auto _ : state)
        Invoke(methods.*method);
    // The bytes are averaged over the timed calls: 4,000 bytes in 100 iterations would show as 40.
    state.counters["GCBytesPerIteration"] =
        static_cast<double>(ManagedBench::AllocatedBytes(methods.allocatedBytes) - before) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * 500);
}

void BM_GUILayoutPasses(benchmark::State& state) { RunLayout(state, &LayoutMethods::passes); }
void BM_GUILayoutPlainLoopBaseline(benchmark::State& state) { RunLayout(state, &LayoutMethods::baseline); }

BENCHMARK(BM_GUILayoutPasses)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GUILayoutPlainLoopBaseline)->Unit(benchmark::kMicrosecond);
} // namespace
