/*
 * Sorts objects into buckets by class and later walks the buckets in index order, calling each
 * object through its instance ID. The ID is turned into a pointer only when its entry's turn
 * comes, so both passes tolerate objects that have gone since Add. The passes leave the entries in
 * place: a second Awake calls the same objects again. Awake code must not Add to the queue being
 * walked, since a growing vector would invalidate the loop's iterators.
 */
#include "Runtime/Serialize/AwakeQueue.h"

#include "Runtime/BaseClasses/BaseObject.h"

#include <algorithm>

namespace
{
enum
{
    kAwakeQueueGameObjectClassID = 1,
    kAwakeQueueComponentClassID = 2,
    kAwakeQueueRigidbodyClassID = 54,
    kAwakeQueueMonoBehaviourClassID = 114,
    kAwakeQueueClassID156 = 156,
};
} // namespace

AwakeQueue::Bucket AwakeQueue::GetBucket(int classID)
{
    // The exact IDs come before the derivation test, which would otherwise take those that derive
    // from class 2: 54 gives bucket 1, not 2.
    if (classID == kAwakeQueueMonoBehaviourClassID)
        return kScriptBehaviourBucket;
    if (classID == kAwakeQueueClassID156)
        return kClass156Bucket;
    if (classID == kAwakeQueueRigidbodyClassID)
        return kRigidbodyBucket;
    if (classID == kAwakeQueueGameObjectClassID || Object::IsDerivedFromClassID(classID, kAwakeQueueComponentClassID))
        return kGameObjectAndComponentBucket;
    return kOtherBucket;
}

void AwakeQueue::Reserve(int count)
{
    // How the objects divide is unknown here, so each bucket gets room for all of them. A negative
    // count would become a huge size in the cast.
    for (std::vector<Entry>& bucket : m_Buckets)
        bucket.reserve(static_cast<size_t>(count));
}

void AwakeQueue::Add(Object& object, int value, bool flag)
{
    const int classID = object.GetClassIDVirtual();
    m_Buckets[GetBucket(classID)].push_back(Entry{object.GetInstanceID(), classID, value, flag});
}

void AwakeQueue::CheckConsistency()
{
    for (const std::vector<Entry>& bucket : m_Buckets)
        for (const Entry& entry : bucket)
            if (Object* object = Object::IDToPointer(entry.instanceID))
                object->CheckConsistency();
}

void AwakeQueue::Awake(int mode)
{
    for (const std::vector<Entry>& bucket : m_Buckets)
        for (const Entry& entry : bucket)
            if (Object* object = Object::IDToPointer(entry.instanceID))
                object->Awake(mode);
}

void AwakeQueue::SortByInstanceID()
{
    // Equal IDs compare as equivalent, and std::sort may swap such entries.
    auto less = [](const Entry& a, const Entry& b) { return a.instanceID < b.instanceID; };
    // A file read with one block of IDs queues its objects in order already.
    for (std::vector<Entry>& bucket : m_Buckets)
        if (!std::is_sorted(bucket.begin(), bucket.end(), less))
            std::sort(bucket.begin(), bucket.end(), less);
}

void AwakeQueue::AwakeSorted(int mode)
{
    SortByInstanceID();
    Awake(mode);
}

int AwakeQueue::GetCount() const
{
    size_t count = 0;
    for (const std::vector<Entry>& bucket : m_Buckets)
        count += bucket.size();
    return static_cast<int>(count);
}

void AwakeObjectFromLoad(Object& object, int mode)
{
    object.Awake(mode);
}
