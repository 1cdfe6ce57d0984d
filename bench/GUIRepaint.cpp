// The GUI manager's repaint over 10 behaviours whose OnGUI is empty and which
// do not use the GUI layout (as a screen fader's overlay): per behaviour the
// list walk, a new managed event, BeginGUI, OnGUI and EndGUI. Beside it, the
// update walk over 10 behaviours whose Update is empty.

#include "bench/ScriptingBenchSupport.h"

#include "Runtime/GUI/GUIManager.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
using namespace ScriptingBench;

const int kBehaviourCount = 10;

void BM_GUIRepaintWithoutLayout(benchmark::State& state)
{
    InitializeOnce();
    InitializeGUIManager();
    const std::vector<MonoBehaviour*> behaviours = MakeBehaviours("EmptyGUIWithoutLayout", kBehaviourCount);
    GUIManager& gui = *GetGUIManagerState();
    for (auto _ : state)
        gui.Repaint();
    state.SetItemsProcessed(state.iterations() * kBehaviourCount);
    DestroyBehaviours(behaviours);
    CleanupGUIManager();
}
BENCHMARK(BM_GUIRepaintWithoutLayout);

void BM_UpdateDispatchBaseline(benchmark::State& state)
{
    const std::vector<MonoBehaviour*> behaviours = MakeBehaviours("UpdateOnly", kBehaviourCount);
    for (auto _ : state)
        GetBehaviourManager().Update();
    state.SetItemsProcessed(state.iterations() * kBehaviourCount);
    DestroyBehaviours(behaviours);
}
BENCHMARK(BM_UpdateDispatchBaseline);
} // namespace
