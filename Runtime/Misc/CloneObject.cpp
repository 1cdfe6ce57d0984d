/*
 * Makes a clone in stages that share one CloneMap of instance-ID pairs. CloneObjectImpl gathers
 * the sources, produces an empty copy for each, streams each source's serialized data into its
 * copy and then redirects references between the copies. The public entry points add the name and,
 * for the Instantiate pair, the placement, and AwakeClonedObjects comes last because the copies
 * should be complete before their awake code runs. The map holds IDs rather than pointers, so each
 * stage looks its objects up again and skips those it cannot find. Delayed destruction is separate
 * and goes through the delayed-call manager.
 */
#include "Runtime/Misc/CloneObject.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Serialize/AwakeQueue.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/SerializeTransfer.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace
{
// Dropped references are cleared (4); the 2 has no meaning to the remap.
const int kCloneRemapOptions = 6;
// The collection vector's first size: a typical hierarchy fits.
const size_t kCollectReserve = 64;

// The object in memory, or loaded from its file.
Object* InMemory(int instanceID)
{
    if (Object* object = Object::IDToPointer(instanceID))
        return object;
    return ReadObjectByInstanceID(instanceID);
}

// Null for an object that is neither a game object nor a component, and for a component that has
// no game object; CloneObjectImpl then copies the object alone.
Quarn::GameObject* GameObjectOf(Object* object)
{
    if (Quarn::GameObject* gameObject = dynamic_cast<Quarn::GameObject*>(object))
        return gameObject;
    if (Quarn::Component* component = dynamic_cast<Quarn::Component*>(object))
        return component->GetGameObjectPtr();
    return nullptr;
}

void DestroyDelayedCallback(Object* object, void* userData)
{
    (void)userData;
    DestroyObjectImmediately(object, false);
}
} // namespace

void CollectHierarchyForClone(Transform& transform, TemporaryVector<Object*>& objects)
{
    Quarn::GameObject* gameObject = transform.GetGameObjectPtr();
    if (gameObject != nullptr)
    {
        // The transform is not pushed by itself: it arrives as one of its game object's
        // components, and a second entry would produce two copies of it.
        objects.push_back(gameObject);
        for (int i = 0; i < gameObject->GetComponentCount(); ++i)
        {
            if (Quarn::Component* component = gameObject->GetComponentPtrAtIndex(i))
                objects.push_back(component);
        }
    }
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
    {
        if (Transform* child = transform.GetChild(i))
            CollectHierarchyForClone(*child, objects);
    }
}

Object* CloneObjectImpl(Object* source, CloneMap& cloneMap)
{
    cloneMap.clear();
    if (source == nullptr)
        return nullptr;

    TemporaryVector<Object*> sources;
    sources.reserve(kCollectReserve);
    Quarn::GameObject* gameObject = GameObjectOf(source);
    if (gameObject == nullptr)
        sources.push_back(source);
    else if (Transform* transform = gameObject->QueryComponent<Transform>())
        CollectHierarchyForClone(*transform, sources);
    else
    {
        // Without a Transform there are no children to walk, so the game object and its components
        // are the whole clone.
        sources.push_back(gameObject);
        for (int i = 0; i < gameObject->GetComponentCount(); ++i)
        {
            if (Quarn::Component* component = gameObject->GetComponentPtrAtIndex(i))
                sources.push_back(component);
        }
    }

    // All copies enter the map under one lock: a loading thread never sees
    // half of a clone.
    cloneMap.reserve(sources.size());
    {
        ObjectCreationLock lock;
        for (Object* object : sources)
        {
            // The class ID comes from the object's real class, not from the Object pointer. The
            // creation lock is already held by this scope, hence the no-lock flag.
            Object* copy = Object::Produce(object->GetClassIDVirtual(), 0, nullptr, kCreateObjectNoLock);
            if (copy == nullptr)
            {
                // The source gets no pair and the rest are still cloned. If it was the object
                // asked for, the lookup at the end finds nothing and returns null.
                ErrorString("Could not make a copy of " + object->GetClassName() + " while cloning.");
                continue;
            }
            cloneMap.emplace_back(object->GetInstanceID(), copy->GetInstanceID());
        }
    }
    // The binary search below needs this order. Pairs (30,71), (10,72), (20,73) become (10,72),
    // (20,73), (30,71), so later loops run by source ID, not by hierarchy.
    std::sort(cloneMap.begin(), cloneMap.end());

    {
        TemporaryAllocator allocator(GetTemporaryArena());
        BlockMemoryCacher stream(allocator);
        for (const std::pair<SInt32, SInt32>& pair : cloneMap)
        {
            Object* original = InMemory(pair.first);
            Object* copy = Object::IDToPointer(pair.second);
            if (original == nullptr || copy == nullptr)
                continue;

            // Without options a reference is written as its instance ID, so the
            // copy's references name what the source's named.
            BinaryWriteTransfer write;
            write.Begin(stream);
            original->TransferBinaryWrite(write);
            // Bounds the read that follows, which starts again at offset 0 of the stream all the
            // objects share.
            const int size = write.GetCachedWriter().GetPosition();
            const bool written = write.End();

            BinaryReadTransfer read;
            read.Init(stream, 0, size);
            copy->TransferBinaryRead(read);
            read.End();
            if (!written || read.DidReadFail())
                ErrorString("Error while copying the serialized data of " + original->GetClassName() + " for a clone.");

            // Every copy is active, whatever its source was; it joins the
            // active lists when it is awoken.
            if (Quarn::GameObject* copiedGameObject = dynamic_cast<Quarn::GameObject*>(copy))
                copiedGameObject->SetActiveFlagInternal(true);
        }
    }

    // Must follow the reads, which fill the copies with the sources' IDs. With the pair (20,73), a
    // copy that read a reference to 20 ends up naming 73.
    for (const std::pair<SInt32, SInt32>& pair : cloneMap)
    {
        if (Object* copy = Object::IDToPointer(pair.second))
            RemapObjectPPtrs(*copy, cloneMap.data(), cloneMap.size(), kCloneRemapOptions);
    }

    const int sourceID = source->GetInstanceID();
    // INT32_MIN is the lowest second value, so the search lands on the source's own pair if there
    // is one: (20,INT32_MIN) falls after (10,72) and before (20,73). Otherwise it lands on a
    // higher ID or the end, hence the check.
    auto found = std::lower_bound(cloneMap.begin(), cloneMap.end(), std::make_pair(sourceID, SInt32(INT32_MIN)));
    if (found == cloneMap.end() || found->first != sourceID)
        return nullptr;
    return PPtr<Object>::FromInstanceID(found->second).Resolve();
}

namespace
{
// The suffix is added each time, so a clone of "Box(Clone)" is named "Box(Clone)(Clone)".
void NameClone(Object& copy)
{
    const std::string name = std::string(copy.GetName()) + "(Clone)";
    copy.SetName(name.c_str());
}
} // namespace

Object* CloneObject(Object* source)
{
    CloneMap cloneMap;
    Object* copy = CloneObjectImpl(source, cloneMap);
    if (copy != nullptr)
        NameClone(*copy);
    // Runs even when copy is null, since other objects of the hierarchy may have been copied; for
    // a null source the map is empty.
    AwakeClonedObjects(cloneMap);
    return copy;
}

Object* InstantiateObjectNoAwake(Object* source, const Vector3f& position, const Quaternionf& rotation, CloneMap& cloneMap)
{
    Object* copy = CloneObjectImpl(source, cloneMap);
    if (copy == nullptr)
        return nullptr;
    NameClone(*copy);
    // A copy without a game object, such as a material, ignores position and rotation and is still
    // returned.
    if (Quarn::GameObject* gameObject = GameObjectOf(copy))
    {
        if (Transform* transform = gameObject->QueryComponent<Transform>())
        {
            transform->SetPosition(position);
            transform->SetRotation(rotation);
        }
    }
    return copy;
}

Object* InstantiateObject(Object* source, const Vector3f& position, const Quaternionf& rotation)
{
    CloneMap cloneMap;
    Object* copy = InstantiateObjectNoAwake(source, position, rotation, cloneMap);
    AwakeClonedObjects(cloneMap);
    return copy;
}

void AwakeClonedObjects(const CloneMap& cloneMap)
{
    AwakeQueue queue;
    queue.Reserve(static_cast<int>(cloneMap.size()));
    for (const std::pair<SInt32, SInt32>& pair : cloneMap)
    {
        Object* copy = InMemory(pair.second);
        if (copy == nullptr)
            continue;
        copy->SetHideFlags(0);
        queue.Add(*copy);
    }
    // Awakening waits until the whole map is queued, so the order holds across the entire clone
    // and no awake code runs before every copy's hide flags are cleared.
    queue.Awake(kAwakeCreatedAtRunTime);
}

void DestroyObjectDelayed(Object* object, float delay)
{
    if (object == nullptr)
        return;
    // The target is handed over as a PPtr, which names it by instance ID, because a raw pointer
    // could dangle by the time the delay ends.
    CallDelayed(&DestroyDelayedCallback, PPtr<Object>(object), delay, nullptr, 0.0f, nullptr,
                kDelayedCallFixedStep | kDelayedCallAfterUpdate);
}
