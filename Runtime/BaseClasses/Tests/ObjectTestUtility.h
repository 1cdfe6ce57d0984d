#pragma once

// What the test programs and the benchmarks (bench/) all do with the object
// model: start the class registry with the classes they need, clear away the
// objects a test made, read and write an object's stored fields. Header-only:
// every test folder is its own executable and a benchmark links only
// quarn_runtime, so this is included by path and compiled where it is used.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/SerializeTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/StartupSteps.h"

#include <string>
#include <vector>

// The start-up steps after Object::InitializeAllClasses that a test's classes
// need, as bits; they run in the engine's start-up order whatever the order of
// the bits.
enum TestClassSetupSteps : unsigned
{
    kSetUpRegistryOnly = 0,
    // Message identifiers first; the post-initialize callbacks and the message
    // handler last, after the steps below.
    kSetUpMessages = 1u << 0,
    // The manager table's class IDs, from the registered class names.
    kSetUpManagerTable = 1u << 1,
    // The built-in tags and layers.
    kSetUpDefaultTagsAndLayers = 1u << 2,
};

// The class registry's start-up: the calling thread becomes the main thread,
// game objects reach their transforms' hierarchy (the start-up list's
// InstallTransformHierarchyHooks), the registry is 200 class IDs wide,
// registerClasses runs (its RegisterObjectClass lines), the registry is
// built, then the steps asked. Once per process for a given set of classes:
// see SetUpTestClassesOnce.
inline void SetUpTestClasses(void (*registerClasses)(), unsigned steps)
{
    SetMainThreadID(CurrentThreadID());
    InstallTransformHierarchyHooks();
    Object::SetMaxClassID(200);
    registerClasses();
    Object::InitializeAllClasses();
    if (steps & kSetUpMessages)
        Quarn::GameObject::InitializeMessageIdentifiers();
    if (steps & kSetUpManagerTable)
        InitManagerTableClassIDs(GetManagerTable());
    if (steps & kSetUpDefaultTagsAndLayers)
        TagManager::RegisterDefaultTagsAndLayers();
    if (steps & kSetUpMessages)
    {
        Object::CallPostInitializeClasses();
        Quarn::GameObject::InitializeMessageHandlers();
    }
}

// SetUpTestClasses the first time since the engine's last clean-up (a
// player's end, or another suite's in the same process, clears the class
// registry and, with the engine's start-up steps, done). The caller keeps
// done in a function-local static. True when the start-up ran now.
inline bool SetUpTestClassesOnce(bool& done, void (*registerClasses)(), unsigned steps)
{
    if (!BeginStartupStep(done))
        return false;
    SetUpTestClasses(registerClasses, steps);
    return true;
}

// Produces a run-time object of T (a registered, concrete class).
template<class T>
T* NewObject()
{
    return static_cast<T*>(Object::Produce(T::GetClassIDStatic()));
}

// A new manager of class T in its slot of the manager table, with its
// defaults, awoken as made at run time.
template<class T>
T& InstallTestManager(int slot)
{
    T* manager = NewObject<T>();
    GetManagerTable().managers[slot] = manager;
    manager->SetDefaults();
    manager->Awake(kAwakeCreatedAtRunTime);
    return *manager;
}

class Transform;
// The game object's Transform, null without one. A template, so that this
// header needs no Transform: the type is complete where a test calls it.
template<class T = Transform>
T* TransformOf(Quarn::GameObject& gameObject)
{
    return gameObject.QueryComponent<T>();
}

// A run-time game object with defaults and a name, awoken, and activated when asked.
inline Quarn::GameObject* NewRunTimeGameObject(const char* name, bool active = true)
{
    Quarn::GameObject* gameObject = NewObject<Quarn::GameObject>();
    gameObject->SetDefaults();
    gameObject->SetName(name);
    gameObject->Awake(kAwakeCreatedAtRunTime);
    if (active)
        gameObject->Activate();
    return gameObject;
}

// Deletes every live game object with its components, then every component
// left without a game object. Nothing is destroyed in a file.
inline void DeleteAllGameObjectsAndComponents()
{
    std::vector<Object*> gameObjects;
    Object::FindAllDerivedObjects(Quarn::GameObject::GetClassIDStatic(), &gameObjects);
    for (Object* gameObject : gameObjects)
        DeleteGameObjectAndComponents(*static_cast<Quarn::GameObject*>(gameObject));
    std::vector<Object*> components;
    Object::FindAllDerivedObjects(Quarn::Component::GetClassIDStatic(), &components);
    for (Object* component : components)
        DeleteObjectLowLevel(component);
}

// Deletes every live object one by one, each made not persistent first:
// deleting a test's objects is not destroying them in their files.
inline void DeleteAllObjectsKeepingFiles()
{
    std::vector<Object*> objects;
    Object::FindAllDerivedObjects(Object::GetClassIDStatic(), &objects);
    for (Object* object : objects)
    {
        object->SetIsPersistent(false);
        DeleteObjectLowLevel(object);
    }
}

// The live game object of that name (the first one found), or null.
inline Quarn::GameObject* FindLiveGameObject(const std::string& name)
{
    std::vector<Object*> gameObjects;
    Object::FindAllDerivedObjects(Quarn::GameObject::GetClassIDStatic(), &gameObjects);
    for (Object* object : gameObjects)
    {
        if (name == object->GetName())
            return static_cast<Quarn::GameObject*>(object);
    }
    return nullptr;
}

// An object's fields as the write family stores them (instance IDs kept as they are).
inline std::vector<UInt8> WriteObjectBytes(Object& object)
{
    std::vector<UInt8> bytes;
    MemoryCacher cache(bytes);
    BinaryWriteTransfer transfer;
    transfer.Begin(cache);
    object.TransferBinaryWrite(transfer);
    transfer.End();
    return bytes;
}

// Reads bytes into object; false when the read failed or left bytes unread.
inline bool ReadObjectBytes(Object& object, std::vector<UInt8>& bytes)
{
    MemoryCacher cache(bytes);
    BinaryReadTransfer transfer;
    transfer.Init(cache, 0, static_cast<int>(bytes.size()));
    object.TransferBinaryRead(transfer);
    const int end = transfer.End();
    return !transfer.DidReadFail() && end == static_cast<int>(bytes.size());
}

// The top-level fields of object's stored form in order, as "name:type", and
// (when asked) its type tree's version.
inline std::vector<std::string> StoredFieldNames(Object& object, int* version = nullptr)
{
    TypeTree tree;
    GenerateObjectTypeTree(object, tree);
    if (version != nullptr)
        *version = tree.m_Version;
    std::vector<std::string> names;
    for (const TypeTree& child : tree.m_Children)
        names.push_back(child.m_Name + ":" + child.m_Type);
    return names;
}

// Write, read into a new object of the same class (with its defaults), write
// again: whether the two writes give the same bytes.
inline bool StoredBytesRoundTrip(Object& object)
{
    const std::vector<UInt8> written = WriteObjectBytes(object);
    Object* copy = Object::Produce(object.GetClassIDVirtual());
    if (copy == nullptr)
        return false;
    copy->SetDefaults();
    std::vector<UInt8> bytes = written;
    const bool same = ReadObjectBytes(*copy, bytes) && WriteObjectBytes(*copy) == written;
    DeleteObjectLowLevel(copy);
    return same;
}

// What a test of a class's stored form checks: its fields ("name:type", in
// order), its type tree's version and whether its bytes round-trip.
struct StoredForm
{
    std::vector<std::string> fields;
    int version = 0;
    bool roundTrips = false;
};

// The stored form of a new object of className with its defaults, changed by
// fill first; false when the class cannot be produced.
template<class Fill>
inline bool DescribeStoredForm(const char* className, Fill fill, StoredForm& form)
{
    Object* object = Object::Produce(Object::StringToClassID(className));
    if (object == nullptr)
        return false;
    object->SetDefaults();
    fill(*object);
    form.fields = StoredFieldNames(*object, &form.version);
    form.roundTrips = StoredBytesRoundTrip(*object);
    DeleteObjectLowLevel(object);
    return true;
}
