// One behaviour manager's update walk over 1,000 enabled behaviours: each
// visit calls the behaviour's update slot, in the order copied from the
// lists while nothing joins or leaves. A plain loop of virtual calls over a vector is measured beside
// it for scale, and a walk in which a tenth of the behaviours leave and join
// again during their own update shows the cost of churn.

#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/GameCode/Behaviour.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace BehaviourUpdateBench
{
class BenchBehaviour : public Behaviour
{
    DECLARE_OBJECT_CLASS(BenchBehaviour, Behaviour, 195)
public:
    BenchBehaviour(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode), m_Node(this) {}
    void Update() override
    {
        ++m_Updates;
        if (m_Rejoin)
        {
            SetEnabled(false);
            SetEnabled(true);
        }
    }
    void AddToManager() override { GetBehaviourManager().AddBehaviour(m_Node, m_Key); }
    void RemoveFromManager() override { GetBehaviourManager().RemoveBehaviour(m_Node); }

    int m_Key = 0;
    bool m_Rejoin = false;
    long m_Updates = 0;
    BehaviourListNode m_Node;

protected:
    ~BenchBehaviour() override = default;
};

IMPLEMENT_OBJECT_CLASS(BenchBehaviour)

void InitializeOnce()
{
    static bool initialized = false;
    SetUpTestClassesOnce(initialized, [] {
        RegisterObjectClass<EditorExtension>();
        RegisterObjectClass<Quarn::GameObject>();
        RegisterObjectClass<Quarn::Component>();
        RegisterObjectClass<Behaviour>(&Behaviour::InitializeClass, &Behaviour::CleanupClass);
        RegisterObjectClass<BenchBehaviour>();
    }, kSetUpMessages);
}

// count behaviours spread over ten active game objects and `keys` keys.
struct Scene
{
    std::vector<Quarn::GameObject*> gameObjects;
    std::vector<BenchBehaviour*> behaviours;

    Scene(int count, int keys, int rejoinEvery)
    {
        InitializeOnce();
        for (int i = 0; i < 10; ++i)
        {
            Quarn::GameObject* go = static_cast<Quarn::GameObject*>(Object::Produce(Quarn::GameObject::GetClassIDStatic()));
            go->InitializeAfterCreation("Bench");
            gameObjects.push_back(go);
        }
        for (int i = 0; i < count; ++i)
        {
            BenchBehaviour* b = static_cast<BenchBehaviour*>(Object::Produce(BenchBehaviour::GetClassIDStatic()));
            b->m_Key = i % keys;
            b->m_Rejoin = rejoinEvery > 0 && i % rejoinEvery == 0;
            gameObjects[static_cast<std::size_t>(i) % gameObjects.size()]->AddComponentInternal(b);
            behaviours.push_back(b);
        }
        GetBehaviourManager().IntegrateLists();
    }
    ~Scene()
    {
        for (Quarn::GameObject* go : gameObjects)
            DeleteGameObjectAndComponents(*go);
    }
};

void BM_BehaviourManagerUpdate(benchmark::State& state)
{
    Scene scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), 0);
    for (auto _ : state)
        GetBehaviourManager().Update();
    state.SetItemsProcessed(state.iterations() * state.range(0));
    benchmark::DoNotOptimize(scene.behaviours.front()->m_Updates);
}
BENCHMARK(BM_BehaviourManagerUpdate)->Args({ 1000, 1 })->Args({ 1000, 8 })->Args({ 10000, 1 });

void BM_BehaviourManagerUpdateWithChurn(benchmark::State& state)
{
    Scene scene(1000, 1, 10);
    for (auto _ : state)
        GetBehaviourManager().Update();
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_BehaviourManagerUpdateWithChurn);

void BM_VirtualCallLoop(benchmark::State& state)
{
    Scene scene(1000, 1, 0);
    std::vector<Behaviour*> plain(scene.behaviours.begin(), scene.behaviours.end());
    for (auto _ : state)
    {
        for (Behaviour* b : plain)
            b->Update();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_VirtualCallLoop);
} // namespace BehaviourUpdateBench
