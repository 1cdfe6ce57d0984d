// One update walk of the behaviour manager over 500 script behaviours whose
// script defines Update: per behaviour the manager's node move, the start
// check and the call into managed code through the method's direct entry.
// The same 500 calls made through the runtime's invoke are measured beside it
// for scale, and so is one frame's resumption of 500 coroutines.

#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/Tests/ScriptingEngineClasses.h"
#include "Runtime/Utilities/File.h"

#include <benchmark/benchmark.h>

#include <mono/metadata/class.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
const int kBehaviourCount = 500;

double gClock = 0.0;
double VirtualClock()
{
    return gClock;
}

// The engine classes, the managers and the scripting tests' compiled scripts.
MonoManager& InitializeOnce()
{
    static MonoManager* manager = nullptr;
    if (manager != nullptr)
        return *manager;
    SetUpTestClasses(&RegisterScriptingEngineClasses, kSetUpMessages);

    TimeManager* time = static_cast<TimeManager*>(Object::Produce(TimeManager::GetClassIDStatic()));
    time->SetRealClock(&VirtualClock);
    time->ResetTime();
    GetManagerTable().managers[kTimeManager] = time;
    GetManagerTable().managers[kDelayedCallManager] = static_cast<GameManager*>(Object::Produce(DelayedCallManager::GetClassIDStatic()));

    const std::string data = QUARN_SCRIPTING_DATA_DIR;
    if (!InitializeMonoRuntime({ data + "/Managed" }, data + "/Managed"))
    {
        std::fprintf(stderr, "Could not start the managed runtime\n");
        std::exit(1);
    }
    SetBasePath(data);
    manager = static_cast<MonoManager*>(Object::Produce(MonoManager::GetClassIDStatic()));
    GetManagerTable().managers[kMonoManager] = manager;
    manager->SetAssemblyNames({ "QuarnEngine.dll", "", "ScriptingTestScripts.dll" });
    if (manager->ReloadAssemblies(manager->GetAvailableAssemblyMask()) != MonoManager::kAssembliesLoaded)
    {
        std::fprintf(stderr, "Could not load the scripts from %s\n", data.c_str());
        std::exit(1);
    }
    return *manager;
}

// kBehaviourCount active behaviours of a script class (UpdateOnly by
// default), their Start already run.
std::vector<MonoBehaviour*> MakeBehaviours(const char* className = "UpdateOnly")
{
    MonoManager& manager = InitializeOnce();
    MonoScript* script = manager.FindScriptByName(className);
    if (script == nullptr)
        script = CreateMonoScriptForClass(mono_class_from_name(manager.GetAssemblyImage(2), "ScriptingTests", className));
    std::vector<MonoBehaviour*> behaviours;
    for (int i = 0; i < kBehaviourCount; ++i)
    {
        Quarn::GameObject* gameObject = CreateGameObjectWithComponents("Bench", {});
        std::string error;
        behaviours.push_back(static_cast<MonoBehaviour*>(AddComponent(*gameObject, MonoBehaviour::GetClassIDStatic(), script, error)));
    }
    GetBehaviourManager().Update();
    return behaviours;
}

void DestroyBehaviours(const std::vector<MonoBehaviour*>& behaviours)
{
    for (MonoBehaviour* behaviour : behaviours)
        DeleteGameObjectAndComponents(behaviour->GetGameObject());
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
// due check, MoveNext and Current through their direct entries, and the next
// continuation. The update walk above is the baseline.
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
        gClock += 0.02;
        time.Update();
        calls.Update(kDelayedCallAfterUpdate);
    }
    state.SetItemsProcessed(state.iterations() * kBehaviourCount);
    DestroyBehaviours(behaviours);
    calls.Update(~0);
}
BENCHMARK(BM_CoroutineResumeNull);
} // namespace
