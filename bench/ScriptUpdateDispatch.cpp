// One update walk of the behaviour manager over 500 script behaviours whose
// script defines Update: per behaviour the manager's node move, the start
// check and the call into managed code through the method's direct entry.
// The same 500 calls made through the runtime's invoke are measured beside it
// for scale, and so is one frame's resumption of 500 coroutines.

#include "bench/ScriptingBenchSupport.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace ScriptUpdateDispatchBench
{
using namespace ScriptingBench;

const int kBehaviourCount = 500;

std::vector<MonoBehaviour*> MakeBehaviours(const char* className = "UpdateOnly")
{
    return ScriptingBench::MakeBehaviours(className, kBehaviourCount);
}

void BM_ScriptUpdateDispatch(benchmark::State& state)
{
    const std::vector<MonoBehaviour*> behaviours = MakeBehaviours();
    for (auto _ : state)
        GetBehaviourManager().Update();
    state.SetItemsProcessed(state.iterations() * kBehaviourCount);
    DestroyBehaviours(behaviours);
}
BENCHMARK(BM_ScriptUpdateDispatch);

void BM_ScriptUpdateThroughRuntimeInvoke(benchmark::State& state)
{
    const std::vector<MonoBehaviour*> behaviours = MakeBehaviours();
    MonoMethod* update = behaviours.front()->FindMethod("Update");
    for (auto _ : state)
    {
        for (MonoBehaviour* behaviour : behaviours)
        {
            MonoObject* exception = nullptr;
            mono_runtime_invoke(update, behaviour->GetInstance(), nullptr, &exception);
            benchmark::DoNotOptimize(exception);
        }
    }
    state.SetItemsProcessed(state.iterations() * kBehaviourCount);
    DestroyBehaviours(behaviours);
}
BENCHMARK(BM_ScriptUpdateThroughRuntimeInvoke);

// The delayed-call pass after the update behaviours resuming 500 coroutines
// that yield null every frame (one per behaviour): per coroutine the pass's
// due check, MoveNext through its direct entry, Current (the compiler-made
// enumerator's field, read in place) and the next continuation. The update
// walk above is the baseline.
void BM_CoroutineResumeNull(benchmark::State& state)
{
    const std::vector<MonoBehaviour*> behaviours = MakeBehaviours("CoroutineLoop");
    for (MonoBehaviour* behaviour : behaviours)
        behaviour->StartCoroutineByName("Loop", nullptr);
    TimeManager& time = GetTimeManager();
    DelayedCallManager& calls = GetDelayedCallManager();
    for (auto _ : state)
    {
        // A null continuation waits for the next frame.
        Clock() += 0.02;
        time.Update();
        calls.Update(kDelayedCallAfterUpdate);
    }
    state.SetItemsProcessed(state.iterations() * kBehaviourCount);
    DestroyBehaviours(behaviours);
    calls.Update(~0);
}
BENCHMARK(BM_CoroutineResumeNull);
} // namespace ScriptUpdateDispatchBench
