// One player-loop frame without a graphics device: the loop's own cost (its
// phases, each timed for the profiler, the time manager and the delayed-call
// passes) with no behaviours, and with 1,000 behaviours that join the update
// and late-update managers. A frame on the real clock runs zero or one fixed
// step at 60 frames a second; here the clock is the process's own.

#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Misc/ClassRegistration.h"
#include "Runtime/Misc/Player/PlayerLoop.h"
#include "Runtime/Misc/RuntimeHooks.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace PlayerLoopBench
{
class LoopBehaviour : public Behaviour
{
    DECLARE_OBJECT_CLASS(LoopBehaviour, Behaviour, 195)
public:
    LoopBehaviour(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode), m_UpdateNode(this), m_LateNode(this) {}
    void Update() override { ++m_Calls; }
    void LateUpdate() override { ++m_Calls; }
    void AddToManager() override
    {
        GetBehaviourManager().AddBehaviour(m_UpdateNode, 0);
        GetLateBehaviourManager().AddBehaviour(m_LateNode, 0);
    }
    void RemoveFromManager() override
    {
        GetBehaviourManager().RemoveBehaviour(m_UpdateNode);
        GetLateBehaviourManager().RemoveBehaviour(m_LateNode);
    }

    long m_Calls = 0;
    BehaviourListNode m_UpdateNode;
    BehaviourListNode m_LateNode;

protected:
    ~LoopBehaviour() override = default;
};

IMPLEMENT_OBJECT_CLASS(LoopBehaviour)

template<class T>
void InstallManager(int slot)
{
    T* manager = static_cast<T*>(Object::Produce(T::GetClassIDStatic()));
    manager->SetDefaults();
    manager->Awake(kAwakeCreatedAtRunTime);
    GetManagerTable().managers[slot] = manager;
}

void InitializeOnce()
{
    static bool initialized = false;
    if (!SetUpTestClassesOnce(initialized, [] {
            InstallRuntimeHooks();
            RegisterAllClasses();
            RegisterObjectClass<LoopBehaviour>();
        }, kSetUpMessages | kSetUpManagerTable))
        return;
    InstallManager<TimeManager>(kTimeManager);
    InstallManager<DelayedCallManager>(kDelayedCallManager);
}

void BM_PlayerLoopFrame(benchmark::State& state)
{
    InitializeOnce();
    Quarn::GameObject* gameObject = static_cast<Quarn::GameObject*>(Object::Produce(Quarn::GameObject::GetClassIDStatic()));
    gameObject->InitializeAfterCreation("Bench");
    for (int i = 0; i < state.range(0); ++i)
        gameObject->AddComponentInternal(static_cast<LoopBehaviour*>(Object::Produce(LoopBehaviour::GetClassIDStatic())));
    for (auto _ : state)
        PlayerLoop(false, true);
    state.SetItemsProcessed(state.iterations());
    DeleteGameObjectAndComponents(*gameObject);
}
BENCHMARK(BM_PlayerLoopFrame)->Arg(0)->Arg(1000);
} // namespace PlayerLoopBench
