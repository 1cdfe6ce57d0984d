// One player-loop frame of the play screen's moving parts: 40 sliding panels
// (each turned around when it arrives) and the key indicators of two balls lit
// every frame, beside one behaviour that writes the same positions and
// colours in a plain loop, in the same run. Each reports the managed bytes
// allocated per frame. The frame is not drawn.

#include "Runtime/Misc/Player/PlayerLoop.h"
#include "bench/ManagedBenchSupport.h"

#include <benchmark/benchmark.h>
#include <mono/metadata/assembly.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
using ManagedBench::FindMethod;
using ManagedBench::Invoke;
using ManagedBench::OpenAssembly;

double gScreenClock = 0.0;

double ReadScreenClock()
{
    return gScreenClock;
}

struct ScreenMethods
{
    MonoMethod* makeScreens = nullptr;
    MonoMethod* makePlain = nullptr;
    MonoMethod* stepScreens = nullptr;
    MonoMethod* stepPlain = nullptr;
    MonoMethod* moving = nullptr;
    MonoMethod* clear = nullptr;
    MonoMethod* allocatedBytes = nullptr;
};

const ScreenMethods& InitializeScreensOnce()
{
    static ScreenMethods methods;
    static bool initialized = false;
    if (initialized)
        return methods;
    initialized = true;
    const std::string managedDir = QUARN_MANAGED_DIR;
    const std::string benchAssembly = QUARN_SCREEN_FRAME_BENCH_ASSEMBLY;
    ManagedBench::StartScriptedEngine(managedDir, benchAssembly, &ReadScreenClock);
    OpenAssembly(managedDir + "/Assembly-CSharp-firstpass.dll");
    OpenAssembly(managedDir + "/Assembly-CSharp.dll");
    MonoImage* image = OpenAssembly(benchAssembly);
    methods.makeScreens = FindMethod(image, "ScreenFrameBench:MakeScreens()");
    methods.makePlain = FindMethod(image, "ScreenFrameBench:MakePlain()");
    methods.stepScreens = FindMethod(image, "ScreenFrameBench:StepScreens()");
    methods.stepPlain = FindMethod(image, "ScreenFrameBench:StepPlain()");
    methods.moving = FindMethod(image, "ScreenFrameBench:Moving()");
    methods.clear = FindMethod(image, "ScreenFrameBench:Clear()");
    methods.allocatedBytes = FindMethod(image, "ScreenFrameBench:AllocatedBytes()");
    return methods;
}

void ScreenFrame(MonoMethod* step)
{
    gScreenClock += 1.0 / 60.0;
    PlayerLoop(true, false);
    if (step != nullptr)
        Invoke(step);
}

void TimeScreenFrames(benchmark::State& state, MonoMethod* make, MonoMethod* step, bool checkMoving)
{
    const ScreenMethods& methods = InitializeScreensOnce();
    Invoke(make);
    // Past the start and several turns of every panel.
    for (int i = 0; i < 600; ++i)
        ScreenFrame(step);
    const long long before = ManagedBench::AllocatedBytes(methods.allocatedBytes);
    for (auto _ : state)
        ScreenFrame(step);
    state.counters["GCBytesPerFrame"] = static_cast<double>(ManagedBench::AllocatedBytes(methods.allocatedBytes) - before) / static_cast<double>(state.iterations());
    if (checkMoving)
    {
        MonoObject* moving = Invoke(methods.moving);
        const int count = moving != nullptr ? *static_cast<int*>(mono_object_unbox(moving)) : 0;
        if (count != 40)
        {
            std::fprintf(stderr, "ScreenFrame: %d panels moving at the end, not 40\n", count);
            std::exit(1);
        }
    }
    Invoke(methods.clear);
    ScreenFrame(nullptr);
}

void BM_ScreenFrameHideables(benchmark::State& state)
{
    const ScreenMethods& methods = InitializeScreensOnce();
    TimeScreenFrames(state, methods.makeScreens, methods.stepScreens, true);
}
BENCHMARK(BM_ScreenFrameHideables)->Unit(benchmark::kMicrosecond);

// The baseline: the same positions and colours written by one plain loop.
void BM_ScreenFramePlainLoop(benchmark::State& state)
{
    const ScreenMethods& methods = InitializeScreensOnce();
    TimeScreenFrames(state, methods.makePlain, methods.stepPlain, false);
}
BENCHMARK(BM_ScreenFramePlainLoop)->Unit(benchmark::kMicrosecond);
} // namespace
