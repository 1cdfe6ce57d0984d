// One player-loop frame with 100 and 500 running tweens of mixed kinds
// (travel, size, turn, light tint, sound, jitter, kick: the engine's update
// dispatch into each tween, its clock step and its applier), beside a plain
// managed loop that eases the same values with the same curves and writes
// them through the same engine calls. Each reports the managed bytes it
// allocated per frame; a steady frame of tweens without callbacks or look
// steps allocates none.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Misc/Player/PlayerLoop.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/Tests/ScriptingEngineClasses.h"
#include "Runtime/Threads/Thread.h"
#include "bench/ManagedBenchSupport.h"

#include <benchmark/benchmark.h>
#include <mono/jit/jit.h>
#include <mono/metadata/assembly.h>
#include <mono/metadata/debug-helpers.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace TweenFrameBench
{
using ManagedBench::FindMethod;
using ManagedBench::Invoke;
using ManagedBench::OpenAssembly;

double gClock = 0.0;

double ReadClock()
{
    return gClock;
}

struct Managed
{
    MonoMethod* launch = nullptr;
    MonoMethod* clear = nullptr;
    MonoMethod* plainLoop = nullptr;
    MonoMethod* allocatedBytes = nullptr;
};

// The engine as the player starts it without graphics, the engine assembly
// loaded by the MonoManager, and the benchmark's managed half.
const Managed& InitializeOnce()
{
    static Managed managed;
    static bool initialized = false;
    if (initialized)
        return managed;
    initialized = true;
    const std::string managedDir = QUARN_MANAGED_DIR;
    const std::string benchAssembly = QUARN_TWEEN_BENCH_ASSEMBLY;
    ManagedBench::StartScriptedEngine(managedDir, benchAssembly, &ReadClock);
    MonoImage* image = OpenAssembly(benchAssembly);
    managed.launch = FindMethod(image, "TweenFrameBench:Launch(int)");
    managed.clear = FindMethod(image, "TweenFrameBench:Clear()");
    managed.plainLoop = FindMethod(image, "TweenFrameBench:PlainLoop(single)");
    managed.allocatedBytes = FindMethod(image, "TweenFrameBench:AllocatedBytes()");
    return managed;
}

void Frame()
{
    gClock += 1.0 / 60.0;
    PlayerLoop(true, false);
}

void BM_TweenFrame(benchmark::State& state)
{
    const Managed& managed = InitializeOnce();
    int count = static_cast<int>(state.range(0));
    void* args[] = { &count };
    Invoke(managed.launch, args);
    // Past the tweens' start and first step: the steady state.
    for (int i = 0; i < 3; ++i)
        Frame();
    const long long before = ManagedBench::AllocatedBytes(managed.allocatedBytes);
    for (auto _ : state)
        Frame();
    state.counters["GCBytesPerFrame"] = static_cast<double>(ManagedBench::AllocatedBytes(managed.allocatedBytes) - before) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * count);
    Invoke(managed.clear);
    Frame();
}
BENCHMARK(BM_TweenFrame)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);

// The same easing delegates, called as often as the frame above calls them,
// from one managed loop: the frame's cost without the engine around it.
void BM_TweenEasingLoop(benchmark::State& state)
{
    const Managed& managed = InitializeOnce();
    int count = static_cast<int>(state.range(0));
    void* launchArgs[] = { &count };
    Invoke(managed.launch, launchArgs);
    float t = 0.5f;
    void* args[] = { &t };
    const long long before = ManagedBench::AllocatedBytes(managed.allocatedBytes);
    for (auto _ : state)
        Invoke(managed.plainLoop, args);
    state.counters["GCBytesPerFrame"] = static_cast<double>(ManagedBench::AllocatedBytes(managed.allocatedBytes) - before) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * count);
    Invoke(managed.clear);
    Frame();
}
BENCHMARK(BM_TweenEasingLoop)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);
} // namespace TweenFrameBench
