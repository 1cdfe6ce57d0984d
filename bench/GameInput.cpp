// The game's input controller: one Poll of 10 engine touches offered to 50
// handlers that consume nothing, beside a plain managed loop that offers the
// same 10 events to the same 50 delegates from arrays, and a Poll of the
// same touches over 50 input buttons. Each reports the managed bytes it
// allocated per poll; a steady poll allocates none.

#include "Platform/App/Touch.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/Player/PlayerLoop.h"
#include "Runtime/Misc/Player/ScreenManagerIPhone.h"
#include "Runtime/Mono/MonoScript.h"
#include "bench/ManagedBenchSupport.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
using ManagedBench::FindMethod;
using ManagedBench::Invoke;
using ManagedBench::OpenAssembly;

constexpr int kTouches = 10;

double gClock = 0.0;

double ReadClock()
{
    return gClock;
}

struct Managed
{
    MonoMethod* makeHandlers = nullptr;
    MonoMethod* copyTouches = nullptr;
    MonoMethod* makeButtons = nullptr;
    MonoMethod* poll = nullptr;
    MonoMethod* plainLoop = nullptr;
    MonoMethod* clear = nullptr;
    MonoMethod* allocatedBytes = nullptr;
};

// A 320 x 480 screen that cameras render into, the input manager, and ten
// fingers down on it, as the platform hands them over.
void PutFingersDown()
{
    CreateScreenManager();
    GetScreenManager().SetSize(320, 480);
    GetManagerTable().managers[kRenderManager] = static_cast<GameManager*>(Object::Produce(RenderManager::GetClassIDStatic()));
    GetRenderManager().SetWindowRect(Rectf(0.0f, 0.0f, static_cast<float>(GetScreenManager().GetWidth()), static_cast<float>(GetScreenManager().GetHeight())));
    GetManagerTable().managers[kInputManager] = static_cast<GameManager*>(Object::Produce(InputManager::GetClassIDStatic()));
    InputInitialize();
    static std::vector<std::unique_ptr<PlatformTouch>> touches;
    static std::vector<const PlatformTouch*> down;
    for (int i = 0; i < kTouches; ++i)
    {
        const Point at { 10.0f * static_cast<float>(i) + 3.0f, 380.0f };
        touches.push_back(std::make_unique<PlatformTouch>(static_cast<uint64_t>(i + 1), TouchPhase::Began, at, at, 1, 0.0));
        down.push_back(touches.back().get());
        ProcessTouches(TouchSet(down.data() + i, 1), TouchSet(down.data(), down.size()));
    }
    // The touches are this frame's from now on.
    UpdateTouchPhases();
}

const Managed& InitializeOnce()
{
    static Managed managed;
    static bool initialized = false;
    if (initialized)
        return managed;
    initialized = true;
    const std::string managedDir = QUARN_MANAGED_DIR;
    const std::string benchAssembly = QUARN_GAME_INPUT_BENCH_ASSEMBLY;
    ManagedBench::StartScriptedEngine(managedDir, benchAssembly, &ReadClock);
    OpenAssembly(managedDir + "/Assembly-CSharp-firstpass.dll");
    MonoImage* image = OpenAssembly(benchAssembly);
    managed.makeHandlers = FindMethod(image, "GameInputBench:MakeHandlers(int)");
    managed.copyTouches = FindMethod(image, "GameInputBench:CopyTouches()");
    managed.makeButtons = FindMethod(image, "GameInputBench:MakeButtons(int)");
    managed.poll = FindMethod(image, "GameInputBench:Poll()");
    managed.plainLoop = FindMethod(image, "GameInputBench:PlainLoop()");
    managed.clear = FindMethod(image, "GameInputBench:Clear()");
    managed.allocatedBytes = FindMethod(image, "GameInputBench:AllocatedBytes()");
    PutFingersDown();
    return managed;
}

void Frame()
{
    gClock += 1.0 / 60.0;
    PlayerLoop(true, false);
}

void Make(MonoMethod* method, int count)
{
    void* args[] = { &count };
    Invoke(method, args);
    // Past the new objects' start: the steady state.
    for (int i = 0; i < 3; ++i)
        Frame();
}

void Measure(benchmark::State& state, const Managed& managed, MonoMethod* step)
{
    const long long before = ManagedBench::AllocatedBytes(managed.allocatedBytes);
    for (auto _ : state)
        Invoke(step);
    state.counters["GCBytesPerPoll"] = static_cast<double>(ManagedBench::AllocatedBytes(managed.allocatedBytes) - before) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * kTouches * state.range(0));
    Invoke(managed.clear);
    Frame();
}

void BM_InputControllerPoll(benchmark::State& state)
{
    const Managed& managed = InitializeOnce();
    Make(managed.makeHandlers, static_cast<int>(state.range(0)));
    Measure(state, managed, managed.poll);
}
BENCHMARK(BM_InputControllerPoll)->Arg(50)->Unit(benchmark::kMicrosecond);

// The baseline: the same events to the same delegates from arrays.
void BM_PlainDelegateLoop(benchmark::State& state)
{
    const Managed& managed = InitializeOnce();
    Make(managed.makeHandlers, static_cast<int>(state.range(0)));
    Invoke(managed.copyTouches);
    Measure(state, managed, managed.plainLoop);
}
BENCHMARK(BM_PlainDelegateLoop)->Arg(50)->Unit(benchmark::kMicrosecond);

void BM_InputButtonsPoll(benchmark::State& state)
{
    const Managed& managed = InitializeOnce();
    Make(managed.makeButtons, static_cast<int>(state.range(0)));
    Measure(state, managed, managed.poll);
}
BENCHMARK(BM_InputButtonsPoll)->Arg(50)->Unit(benchmark::kMicrosecond);
} // namespace
