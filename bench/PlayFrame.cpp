// One player-loop frame of play: two balls in flight on scripted moves (the
// fixed step, the beat clock, bounces and their events, the balls' frame
// work), beside the same frame with the balls frozen, in the same run. Each
// reports the managed bytes allocated per frame: frames in which nothing
// scores and no ball is lost allocate none. The frame is not drawn: the
// engine runs as the player starts it without graphics.

#include "Runtime/Misc/Player/PlayerLoop.h"
#include "bench/ManagedBenchSupport.h"

#include <benchmark/benchmark.h>
#include <mono/metadata/assembly.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace PlayFrameBench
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
    MonoMethod* makeField = nullptr;
    MonoMethod* spawn = nullptr;
    MonoMethod* setFrozen = nullptr;
    MonoMethod* ballsInPlay = nullptr;
    MonoMethod* clear = nullptr;
    MonoMethod* allocatedBytes = nullptr;
};

const Managed& InitializeOnce()
{
    static Managed managed;
    static bool initialized = false;
    if (initialized)
        return managed;
    initialized = true;
    const std::string managedDir = QUARN_MANAGED_DIR;
    const std::string benchAssembly = QUARN_PLAY_FRAME_BENCH_ASSEMBLY;
    ManagedBench::StartScriptedEngine(managedDir, benchAssembly, &ReadClock);
    OpenAssembly(managedDir + "/Assembly-CSharp-firstpass.dll");
    OpenAssembly(managedDir + "/Assembly-CSharp.dll");
    MonoImage* image = OpenAssembly(benchAssembly);
    managed.makeField = FindMethod(image, "PlayFrameBench:MakeField()");
    managed.spawn = FindMethod(image, "PlayFrameBench:Spawn()");
    managed.setFrozen = FindMethod(image, "PlayFrameBench:SetFrozen(bool)");
    managed.ballsInPlay = FindMethod(image, "PlayFrameBench:BallsInPlay()");
    managed.clear = FindMethod(image, "PlayFrameBench:Clear()");
    managed.allocatedBytes = FindMethod(image, "PlayFrameBench:AllocatedBytes()");
    return managed;
}

void Frame()
{
    gClock += 1.0 / 60.0;
    PlayerLoop(true, false);
}

void TimeFrames(benchmark::State& state, bool frozen)
{
    const Managed& managed = InitializeOnce();
    Invoke(managed.makeField);
    Frame();
    Invoke(managed.spawn);
    // Into steady play: both balls bouncing, every path of the frame taken once.
    for (int i = 0; i < 600; ++i)
        Frame();
    MonoBoolean flag = frozen ? 1 : 0;
    void* args[] = { &flag };
    Invoke(managed.setFrozen, args);
    const long long before = ManagedBench::AllocatedBytes(managed.allocatedBytes);
    for (auto _ : state)
        Frame();
    state.counters["GCBytesPerFrame"] = static_cast<double>(ManagedBench::AllocatedBytes(managed.allocatedBytes) - before) / static_cast<double>(state.iterations());
    MonoObject* inPlay = Invoke(managed.ballsInPlay);
    const int balls = inPlay != nullptr ? *static_cast<int*>(mono_object_unbox(inPlay)) : 0;
    if (balls != 2)
    {
        std::fprintf(stderr, "PlayFrame: %d balls in play at the end, not 2\n", balls);
        std::exit(1);
    }
    Invoke(managed.clear);
    Frame();
}

void BM_PlayFrameTwoBalls(benchmark::State& state)
{
    TimeFrames(state, false);
}
BENCHMARK(BM_PlayFrameTwoBalls)->Unit(benchmark::kMicrosecond);

// The baseline: the same frame with every ball frozen.
void BM_PlayFrameFrozen(benchmark::State& state)
{
    TimeFrames(state, true);
}
BENCHMARK(BM_PlayFrameFrozen)->Unit(benchmark::kMicrosecond);
} // namespace PlayFrameBench
