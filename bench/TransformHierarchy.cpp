// Moving a root and reading a leaf's world matrix: the invalidation walk over
// the root's descendants (with the per-game-object message test) and the
// rebuild of the leaf's matrix up its father chain. A deep chain puts the cost
// in the rebuild, a flat tree in the walk.

#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/Graphics/Transform/Transform.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace TransformHierarchyBench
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
    gameObject->InitializeAfterCreation("node");
    Transform* transform = static_cast<Transform*>(Object::Produce(Transform::GetClassIDStatic()));
    transform->SetDefaults();
    gameObject->AddComponentInternal(transform);
    transform->SetParent(father, false);
    const float f = static_cast<float>(index % 7);
    transform->SetLocalTRS(Vector3f(0.1f * f, 1.0f, -0.2f), Normalize(Quaternionf(0.05f * f, 0.1f, 0.0f, 1.0f)), Vector3f(1.0f, 1.0f, 1.0f));
    return transform;
}

// A root and descendants in a chain (deep) or all directly below the root
// (flat); returns the root and the last node made.
std::pair<Transform*, Transform*> BuildHierarchy(int descendants, bool deep)
{
    EnsureClasses();
    Transform* root = NewNode(nullptr, 0);
    Transform* last = root;
    for (int i = 1; i <= descendants; ++i)
        last = NewNode(deep ? last : root, i);
    return { root, last };
}

void Destroy(Transform* root)
{
    DestroyGameObjectHierarchy(root->GetGameObject());
}

void MoveRootReadLeaf(benchmark::State& state, bool deep)
{
    auto [root, leaf] = BuildHierarchy(static_cast<int>(state.range(0)), deep);
    float x = 0.0f;
    for (auto _ : state)
    {
        x += 1.0f;
        root->SetPosition(Vector3f(x, 0.0f, 0.0f));
        benchmark::DoNotOptimize(leaf->GetLocalToWorldMatrix().m_Data[12]);
    }
    Destroy(root);
}

void MoveRootReadLeafDeep(benchmark::State& state)
{
    MoveRootReadLeaf(state, true);
}
BENCHMARK(MoveRootReadLeafDeep)->Arg(1)->Arg(8)->Arg(64)->Arg(512);

void MoveRootReadLeafFlat(benchmark::State& state)
{
    MoveRootReadLeaf(state, false);
}
BENCHMARK(MoveRootReadLeafFlat)->Arg(1)->Arg(8)->Arg(64)->Arg(512);

// The physics write-back: no messages, but the caches below are still dropped.
void MoveRootWithoutNotificationReadLeafDeep(benchmark::State& state)
{
    auto [root, leaf] = BuildHierarchy(static_cast<int>(state.range(0)), true);
    float x = 0.0f;
    for (auto _ : state)
    {
        x += 1.0f;
        root->SetPositionWithoutNotification(Vector3f(x, 0.0f, 0.0f));
        benchmark::DoNotOptimize(leaf->GetLocalToWorldMatrix().m_Data[12]);
    }
    Destroy(root);
}
BENCHMARK(MoveRootWithoutNotificationReadLeafDeep)->Arg(8)->Arg(64);

// A leaf read again without a change: the cached matrix.
void ReadCachedLeafDeep(benchmark::State& state)
{
    auto [root, leaf] = BuildHierarchy(static_cast<int>(state.range(0)), true);
    for (auto _ : state)
        benchmark::DoNotOptimize(leaf->GetLocalToWorldMatrix().m_Data[12]);
    Destroy(root);
}
BENCHMARK(ReadCachedLeafDeep)->Arg(64);
} // namespace TransformHierarchyBench
