/*
 * Builds the game objects and transform hierarchies that the tests work on, and tears them down.
 * The classes must be registered before NewTransform runs, because it produces its objects by
 * class ID. Recorders append to one shared event list, which DestroyAllTransforms empties.
 */
#include "Runtime/Graphics/Transform/Tests/TransformTestSupport.h"

#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"

std::vector<TransformChangeRecorder::Event> TransformChangeRecorder::s_Events;

IMPLEMENT_OBJECT_CLASS(TransformChangeRecorder)

void TransformChangeRecorder::OnTransformChanged(int mask)
{
    // The event owns a copy of the name, so it stays readable after the game object is destroyed.
    s_Events.push_back({ GetName(), mask });
}

void TransformChangeRecorder::RegisterMessages()
{
    REGISTER_MESSAGE(TransformChangeRecorder, kTransformChanged, OnTransformChanged, int);
}

void EnsureTransformTestClassesInitialized()
{
    static bool initialized = false;
    SetUpTestClassesOnce(initialized, [] {
        RegisterObjectClass<Quarn::GameObject>();
        RegisterObjectClass<Transform>();
        RegisterObjectClass<TransformChangeRecorder>(&TransformChangeRecorder::RegisterMessages);
    }, kSetUpMessages);
}

Transform* NewTransform(const char* name, Transform* parent, bool withRecorder)
{
    Quarn::GameObject* gameObject = static_cast<Quarn::GameObject*>(Object::Produce(Quarn::GameObject::GetClassIDStatic()));
    gameObject->InitializeAfterCreation(name);
    Transform* transform = static_cast<Transform*>(Object::Produce(Transform::GetClassIDStatic()));
    transform->SetDefaults();
    gameObject->AddComponentInternal(transform);
    // Added before SetParent, which announces kAllTransformChanges, so a recorder can already hold
    // an event when the test starts.
    if (withRecorder)
        gameObject->AddComponentInternal(static_cast<Quarn::Component*>(Object::Produce(TransformChangeRecorder::GetClassIDStatic())));
    if (parent != nullptr)
        transform->SetParent(parent, false);
    return transform;
}

void DestroyAllTransforms()
{
    std::vector<Object*> transforms;
    Object::FindAllDerivedObjects(Transform::GetClassIDStatic(), &transforms);
    // IDs are looked up again before use, so a root that is already gone is skipped rather than
    // dereferenced.
    std::vector<int> roots;
    for (Object* object : transforms)
    {
        Transform* transform = static_cast<Transform*>(object);
        // Children go with their root: for A with child B, only A's ID is stored.
        if (transform->GetParent() == nullptr && transform->GetGameObjectPtr() != nullptr)
            roots.push_back(transform->GetGameObjectPtr()->GetInstanceID());
    }
    for (int id : roots)
    {
        if (Object* root = Object::IDToPointer(id))
            DestroyGameObjectHierarchy(*static_cast<Quarn::GameObject*>(root));
    }
    std::vector<Object*> rest;
    // Gathered afresh, since the earlier pointers may now dangle; this catches game objects
    // without a transform.
    Object::FindAllDerivedObjects(Quarn::GameObject::GetClassIDStatic(), &rest);
    for (Object* gameObject : rest)
        DeleteGameObjectAndComponents(*static_cast<Quarn::GameObject*>(gameObject));
    std::vector<Object*> loose;
    Object::FindAllDerivedObjects(Transform::GetClassIDStatic(), &loose);
    for (Object* transform : loose)
        DeleteObjectLowLevel(transform);
    // Cleared last, so events sent during destruction do not reach the next test.
    TransformChangeRecorder::s_Events.clear();
}
