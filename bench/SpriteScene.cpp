// The sprite toolkit's managed work: building 500 sliced panels (their
// 16-vertex, 54-index meshes from a sprite set) beside the quad builder's
// CreateMesh of the same 500 meshes, and one player-loop frame of 50 sprite
// animators beside an empty frame. Each reports the managed bytes it
// allocated per iteration; a steady frame of animators allocates none.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Misc/Player/PlayerLoop.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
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

namespace SpriteSceneBench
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
    MonoMethod* makePanels = nullptr;
    MonoMethod* buildPanels = nullptr;
    MonoMethod* createMeshes = nullptr;
    MonoMethod* destroyMeshes = nullptr;
    MonoMethod* makeAnimators = nullptr;
    MonoMethod* clear = nullptr;
    MonoMethod* allocatedBytes = nullptr;
};

// The engine as the player starts it without graphics, the engine assembly
// loaded by the MonoManager, the toolkit's assembly with a script for its
// sprite sets, and the benchmark's managed half.
const Managed& InitializeOnce()
{
    static Managed managed;
    static bool initialized = false;
    if (initialized)
        return managed;
    initialized = true;
    const std::string managedDir = QUARN_MANAGED_DIR;
    const std::string benchAssembly = QUARN_SPRITE_BENCH_ASSEMBLY;
    ManagedBench::StartScriptedEngine(managedDir, benchAssembly, &ReadClock);
    MonoImage* toolkit = OpenAssembly(managedDir + "/Assembly-CSharp-firstpass.dll");
    CreateMonoScriptForClass(mono_class_from_name(toolkit, "", "SpriteSet"));
    MonoImage* image = OpenAssembly(benchAssembly);
    managed.makePanels = FindMethod(image, "SpriteSceneBench:MakePanels(int)");
    managed.buildPanels = FindMethod(image, "SpriteSceneBench:BuildPanels()");
    managed.createMeshes = FindMethod(image, "SpriteSceneBench:CreateMeshes()");
    managed.destroyMeshes = FindMethod(image, "SpriteSceneBench:DestroyMeshes()");
    managed.makeAnimators = FindMethod(image, "SpriteSceneBench:MakeAnimators(int)");
    managed.clear = FindMethod(image, "SpriteSceneBench:Clear()");
    managed.allocatedBytes = FindMethod(image, "SpriteSceneBench:AllocatedBytes()");
    return managed;
}

void Frame()
{
    gClock += 1.0 / 60.0;
    PlayerLoop(true, false);
}

void MakePanels(const Managed& managed, int count)
{
    void* args[] = { &count };
    Invoke(managed.makePanels, args);
}

void BM_SlicedSpriteBuild(benchmark::State& state)
{
    const Managed& managed = InitializeOnce();
    MakePanels(managed, static_cast<int>(state.range(0)));
    const long long before = ManagedBench::AllocatedBytes(managed.allocatedBytes);
    for (auto _ : state)
        Invoke(managed.buildPanels);
    state.counters["GCBytesPerIteration"] = static_cast<double>(ManagedBench::AllocatedBytes(managed.allocatedBytes) - before) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * state.range(0));
    Invoke(managed.clear);
    Frame();
}
BENCHMARK(BM_SlicedSpriteBuild)->Arg(500)->Unit(benchmark::kMillisecond);

// The baseline: the same meshes from the quad builder's lists.
void BM_QuadBuilderCreateMesh(benchmark::State& state)
{
    const Managed& managed = InitializeOnce();
    MakePanels(managed, static_cast<int>(state.range(0)));
    const long long before = ManagedBench::AllocatedBytes(managed.allocatedBytes);
    for (auto _ : state)
    {
        Invoke(managed.createMeshes);
        state.PauseTiming();
        Invoke(managed.destroyMeshes);
        state.ResumeTiming();
    }
    state.counters["GCBytesPerIteration"] = static_cast<double>(ManagedBench::AllocatedBytes(managed.allocatedBytes) - before) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * state.range(0));
    Invoke(managed.clear);
    Frame();
}
BENCHMARK(BM_QuadBuilderCreateMesh)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_SpriteAnimatorFrame(benchmark::State& state)
{
    const Managed& managed = InitializeOnce();
    int count = static_cast<int>(state.range(0));
    void* args[] = { &count };
    if (count > 0)
        Invoke(managed.makeAnimators, args);
    // Past the animators' start: the steady state.
    for (int i = 0; i < 3; ++i)
        Frame();
    const long long before = ManagedBench::AllocatedBytes(managed.allocatedBytes);
    for (auto _ : state)
        Frame();
    state.counters["GCBytesPerFrame"] = static_cast<double>(ManagedBench::AllocatedBytes(managed.allocatedBytes) - before) / static_cast<double>(state.iterations());
    Invoke(managed.clear);
    Frame();
}
// 0 animators: the frame's own cost.
BENCHMARK(BM_SpriteAnimatorFrame)->Arg(0)->Arg(50)->Unit(benchmark::kMicrosecond);
} // namespace SpriteSceneBench
