// The game's per-frame play work in managed code: two mark trails of five
// marks stepped for a frame, beside handing the same three arrays straight to
// two meshes; and one event dispatched to 14 listeners (as many as the sound
// manager and mascot each register), beside calling the 14 delegates
// directly. Each reports the managed bytes it allocated per iteration: a
// steady frame of trails and a dispatch allocate none.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/Player/PlayerLoop.h"
#include "Runtime/Mono/MonoScript.h"
#include "bench/ManagedBenchSupport.h"

#include <benchmark/benchmark.h>
#include <mono/metadata/assembly.h>

#include <string>

namespace PlayEffectsBench
{
using ManagedBench::FindMethod;
using ManagedBench::Invoke;
using ManagedBench::OpenAssembly;

constexpr int kListeners = 14;
// Dispatches per call into the managed half, so the call itself is noise.
constexpr int kDispatchesPerCall = 1000;

double gClock = 0.0;

double ReadClock()
{
    return gClock;
}

struct Managed
{
    MonoMethod* makeTrails = nullptr;
    MonoMethod* stepTrails = nullptr;
    MonoMethod* writeArrays = nullptr;
    MonoMethod* makeListeners = nullptr;
    MonoMethod* dispatchMany = nullptr;
    MonoMethod* callDirectly = nullptr;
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
    const std::string benchAssembly = QUARN_PLAY_BENCH_ASSEMBLY;
    ManagedBench::StartScriptedEngine(managedDir, benchAssembly, &ReadClock);
    MonoImage* toolkit = OpenAssembly(managedDir + "/Assembly-CSharp-firstpass.dll");
    CreateMonoScriptForClass(mono_class_from_name(toolkit, "", "SpriteSet"));
    OpenAssembly(managedDir + "/Assembly-CSharp.dll");
    MonoImage* image = OpenAssembly(benchAssembly);
    managed.makeTrails = FindMethod(image, "PlayEffectsBench:MakeTrails()");
    managed.stepTrails = FindMethod(image, "PlayEffectsBench:StepTrails()");
    managed.writeArrays = FindMethod(image, "PlayEffectsBench:WriteArrays()");
    managed.makeListeners = FindMethod(image, "PlayEffectsBench:MakeListeners(int)");
    managed.dispatchMany = FindMethod(image, "PlayEffectsBench:DispatchMany(int)");
    managed.callDirectly = FindMethod(image, "PlayEffectsBench:CallDirectly(int)");
    managed.clear = FindMethod(image, "PlayEffectsBench:Clear()");
    managed.allocatedBytes = FindMethod(image, "PlayEffectsBench:AllocatedBytes()");
    return managed;
}

void Frame()
{
    gClock += 1.0 / 60.0;
    PlayerLoop(true, false);
}

void TimeTrails(benchmark::State& state, MonoMethod* step)
{
    const Managed& managed = InitializeOnce();
    Invoke(managed.makeTrails);
    Invoke(managed.stepTrails);
    const long long before = ManagedBench::AllocatedBytes(managed.allocatedBytes);
    for (auto _ : state)
        Invoke(step);
    state.counters["GCBytesPerFrame"] = static_cast<double>(ManagedBench::AllocatedBytes(managed.allocatedBytes) - before) / static_cast<double>(state.iterations());
    Invoke(managed.clear);
    Frame();
}

void BM_MarkTrailsFrame(benchmark::State& state)
{
    TimeTrails(state, InitializeOnce().stepTrails);
}
BENCHMARK(BM_MarkTrailsFrame)->Unit(benchmark::kMicrosecond);

// The baseline: the arrays alone, written to the meshes.
void BM_MeshArraysWrite(benchmark::State& state)
{
    TimeTrails(state, InitializeOnce().writeArrays);
}
BENCHMARK(BM_MeshArraysWrite)->Unit(benchmark::kMicrosecond);

void TimeListeners(benchmark::State& state, MonoMethod* run)
{
    const Managed& managed = InitializeOnce();
    int count = kListeners;
    void* makeArgs[] = { &count };
    Invoke(managed.makeListeners, makeArgs);
    int times = kDispatchesPerCall;
    void* args[] = { &times };
    Invoke(run, args);
    const long long before = ManagedBench::AllocatedBytes(managed.allocatedBytes);
    for (auto _ : state)
        Invoke(run, args);
    state.counters["GCBytesPerDispatch"] = static_cast<double>(ManagedBench::AllocatedBytes(managed.allocatedBytes) - before) /
        static_cast<double>(state.iterations() * kDispatchesPerCall);
    state.SetItemsProcessed(state.iterations() * kDispatchesPerCall);
    Invoke(managed.clear);
    Frame();
}

// Items are dispatches: the time per item is one dispatch to 14 listeners.
void BM_EventDispatch14(benchmark::State& state)
{
    TimeListeners(state, InitializeOnce().dispatchMany);
}
BENCHMARK(BM_EventDispatch14)->Unit(benchmark::kMicrosecond);

// The baseline: the 14 delegates called directly, as many times.
void BM_DirectCalls14(benchmark::State& state)
{
    TimeListeners(state, InitializeOnce().callDirectly);
}
BENCHMARK(BM_DirectCalls14)->Unit(benchmark::kMicrosecond);
} // namespace PlayEffectsBench
