// GameObject::QueryComponentByClassID, the engine's most used query: a walk
// over the (class ID, reference) pairs with one derivation bit test each, the
// match resolved. Measured for the first entry, the last of eight, a class
// matched through derivation and a miss; dynamic_cast over the same list is
// measured beside it for scale.

#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"

#include <benchmark/benchmark.h>

namespace ComponentQueryBench
{
#define BENCH_COMPONENT(Name, Base, ID)                                                        \
    class Name : public Base                                                                   \
    {                                                                                          \
        DECLARE_OBJECT_CLASS(Name, Base, ID)                                                   \
    public:                                                                                    \
        Name(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}    \
    };

BENCH_COMPONENT(Transform, Quarn::Component, 4)
BENCH_COMPONENT(Renderer, Quarn::Component, 25)
BENCH_COMPONENT(MeshRenderer, Renderer, 23)
BENCH_COMPONENT(MeshFilter, Quarn::Component, 33)
BENCH_COMPONENT(Rigidbody, Quarn::Component, 54)
BENCH_COMPONENT(Collider, Quarn::Component, 56)
BENCH_COMPONENT(BoxCollider, Collider, 65)
BENCH_COMPONENT(TextMesh, Quarn::Component, 102)
BENCH_COMPONENT(Animation, Quarn::Component, 111)
BENCH_COMPONENT(AudioSource, Quarn::Component, 82)

IMPLEMENT_OBJECT_CLASS(Transform)
IMPLEMENT_ABSTRACT_OBJECT_CLASS(Renderer)
IMPLEMENT_OBJECT_CLASS(MeshRenderer)
IMPLEMENT_OBJECT_CLASS(MeshFilter)
IMPLEMENT_OBJECT_CLASS(Rigidbody)
IMPLEMENT_ABSTRACT_OBJECT_CLASS(Collider)
IMPLEMENT_OBJECT_CLASS(BoxCollider)
IMPLEMENT_OBJECT_CLASS(TextMesh)
IMPLEMENT_OBJECT_CLASS(Animation)
IMPLEMENT_OBJECT_CLASS(AudioSource)

// A game object with eight components, Transform first and AudioSource last.
Quarn::GameObject* MakeGameObject()
{
    static Quarn::GameObject* gameObject = nullptr;
    if (gameObject != nullptr)
        return gameObject;
    // None of these classes has a post-initialize callback.
    SetUpTestClasses([] {
        RegisterObjectClass<EditorExtension>();
        RegisterObjectClass<Quarn::GameObject>();
        RegisterObjectClass<Quarn::Component>();
        RegisterObjectClass<Transform>();
        RegisterObjectClass<MeshRenderer>();
        RegisterObjectClass<MeshFilter>();
        RegisterObjectClass<Rigidbody>();
        RegisterObjectClass<BoxCollider>();
        RegisterObjectClass<TextMesh>();
        RegisterObjectClass<Animation>();
        RegisterObjectClass<AudioSource>();
    }, kSetUpMessages);

    gameObject = static_cast<Quarn::GameObject*>(Object::Produce(Quarn::GameObject::GetClassIDStatic()));
    gameObject->InitializeAfterCreation("Bench");
    const int classes[] = { 4, 33, 23, 54, 65, 102, 111, 82 };
    for (int classID : classes)
        gameObject->AddComponentInternal(static_cast<Quarn::Component*>(Object::Produce(classID)));
    return gameObject;
}

void BM_QueryComponentByClassID(benchmark::State& state)
{
    Quarn::GameObject* go = MakeGameObject();
    const int classID = static_cast<int>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(go->QueryComponentByClassID(classID));
}
// First entry, a class matched through derivation (Collider), the last entry, a miss (Camera).
BENCHMARK(BM_QueryComponentByClassID)->ArgName("classID")->Arg(4)->Arg(56)->Arg(82)->Arg(20);

void BM_DynamicCastWalk(benchmark::State& state)
{
    Quarn::GameObject* go = MakeGameObject();
    for (auto _ : state)
    {
        AudioSource* found = nullptr;
        for (int i = 0; i < go->GetComponentCount() && found == nullptr; ++i)
            found = dynamic_cast<AudioSource*>(go->GetComponentPtrAtIndex(i));
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_DynamicCastWalk);
} // namespace ComponentQueryBench
