// Instantiating a prefab-sized hierarchy: 50 game objects with their
// Transforms (100 objects) in a tree of depth 3, each copied through the
// write and read transfers, its references redirected, the root placed and
// everything awoken. The copy's destruction and the per-frame arena's reset
// are left out of the timing.

#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Misc/CloneObject.h"

#include <benchmark/benchmark.h>

namespace
{
void EnsureClasses()
{
    static bool initialized = false;
    SetUpTestClassesOnce(initialized, [] {
        RegisterObjectClass<Quarn::GameObject>();
        RegisterObjectClass<Transform>();
    }, kSetUpMessages);
}

Transform* NewNode(Transform* father, int index)
{
    Quarn::GameObject* gameObject = static_cast<Quarn::GameObject*>(Object::Produce(Quarn::GameObject::GetClassIDStatic()));
    gameObject->InitializeAfterCreation("node " + std::to_string(index));
    Transform* transform = static_cast<Transform*>(Object::Produce(Transform::GetClassIDStatic()));
    transform->SetDefaults();
    gameObject->AddComponentInternal(transform);
    transform->SetParent(father, false);
    transform->SetLocalPosition(Vector3f(0.5f * static_cast<float>(index % 5), 1.0f, 0.0f));
    return transform;
}

// A root with 7 children of 6 children each: 1 + 7 + 42 = 50 game objects.
Transform* BuildPrefab()
{
    int index = 0;
    Transform* root = NewNode(nullptr, index++);
    for (int i = 0; i < 7; ++i)
    {
        Transform* branch = NewNode(root, index++);
        for (int j = 0; j < 6; ++j)
            NewNode(branch, index++);
    }
    return root;
}

void InstantiateHierarchy(benchmark::State& state)
{
    EnsureClasses();
    Transform* prefab = BuildPrefab();
    Quarn::GameObject& source = prefab->GetGameObject();
    const Quaternionf rotation(0.0f, 0.0f, 0.0f, 1.0f);
    for (auto _ : state)
    {
        Object* copy = InstantiateObject(&source, Vector3f(1.0f, 2.0f, 3.0f), rotation);
        benchmark::DoNotOptimize(copy);
        state.PauseTiming();
        DestroyGameObjectHierarchy(*static_cast<Quarn::GameObject*>(copy));
        GetTemporaryArena().Reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 100);
    DestroyGameObjectHierarchy(source);
}
BENCHMARK(InstantiateHierarchy);
} // namespace
