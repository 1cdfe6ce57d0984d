// One player-loop frame of the menu level's scripts: the menu screen with its
// status labels, the keyboard cursor, a blinker and a coasting 25-row list,
// beside the same objects with those scripts disabled, in the same run. Each reports the managed bytes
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

double gMenuClock = 0.0;

double ReadMenuClock()
{
    return gMenuClock;
}

struct MenuMethods
{
    MonoMethod* makeMenu = nullptr;
    MonoMethod* makeDisabled = nullptr;
    MonoMethod* step = nullptr;
    MonoMethod* coasting = nullptr;
    MonoMethod* clear = nullptr;
    MonoMethod* markAllocations = nullptr;
    MonoMethod* allocatedSinceMark = nullptr;
};

const MenuMethods& InitializeMenuOnce()
{
    static MenuMethods methods;
    static bool initialized = false;
    if (initialized)
        return methods;
    initialized = true;
    const std::string managedDir = QUARN_MANAGED_DIR;
    const std::string benchAssembly = QUARN_MENU_FRAME_BENCH_ASSEMBLY;
    ManagedBench::StartScriptedEngine(managedDir, benchAssembly, &ReadMenuClock);
    OpenAssembly(managedDir + "/Assembly-CSharp-firstpass.dll");
    OpenAssembly(managedDir + "/Assembly-CSharp.dll");
    MonoImage* image = OpenAssembly(benchAssembly);
    methods.makeMenu = FindMethod(image, "MenuFrameBench:MakeMenu()");
    methods.makeDisabled = FindMethod(image, "MenuFrameBench:MakeDisabled()");
    methods.step = FindMethod(image, "MenuFrameBench:Step()");
    methods.coasting = FindMethod(image, "MenuFrameBench:Coasting()");
    methods.clear = FindMethod(image, "MenuFrameBench:Clear()");
    methods.markAllocations = FindMethod(image, "MenuFrameBench:MarkAllocations()");
    methods.allocatedSinceMark = FindMethod(image, "MenuFrameBench:AllocatedSinceMark()");
    return methods;
}

void MenuFrame(MonoMethod* step)
{
    gMenuClock += 1.0 / 60.0;
    PlayerLoop(true, false);
    if (step != nullptr)
        Invoke(step);
}

void TimeMenuFrames(benchmark::State& state, MonoMethod* make, MonoMethod* step, bool checkMoving)
{
    const MenuMethods& methods = InitializeMenuOnce();
    Invoke(make);
    // Past the start, several blinks and several pushes of the list.
    for (int i = 0; i < 600; ++i)
        MenuFrame(step);
    Invoke(methods.markAllocations);
    for (auto _ : state)
        MenuFrame(step);
    state.counters["GCBytesPerFrame"] = static_cast<double>(ManagedBench::AllocatedBytes(methods.allocatedSinceMark)) / static_cast<double>(state.iterations());
    if (checkMoving)
    {
        MonoObject* coasting = Invoke(methods.coasting);
        if (coasting == nullptr || !*static_cast<bool*>(mono_object_unbox(coasting)))
        {
            std::fprintf(stderr, "MenuFrame: the list is not coasting at the end\n");
            std::exit(1);
        }
    }
    Invoke(methods.clear);
    MenuFrame(nullptr);
}

void BM_MenuFrameScripts(benchmark::State& state)
{
    const MenuMethods& methods = InitializeMenuOnce();
    TimeMenuFrames(state, methods.makeMenu, methods.step, true);
}
BENCHMARK(BM_MenuFrameScripts)->Unit(benchmark::kMicrosecond);

// The baseline: the same level with the menu's scripts disabled.
void BM_MenuFrameScriptsDisabled(benchmark::State& state)
{
    const MenuMethods& methods = InitializeMenuOnce();
    TimeMenuFrames(state, methods.makeDisabled, methods.step, false);
}
BENCHMARK(BM_MenuFrameScriptsDisabled)->Unit(benchmark::kMicrosecond);
} // namespace
