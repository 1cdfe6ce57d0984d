#include "Runtime/BaseClasses/InstanceIDToObjectMap.h"

// The load factors are applied in single precision, so that the thresholds of
// every size are exactly the ones the table has always had (32 buckets: 16 and 6).
static const float kGrowFactor = 0.5f;
static const float kShrinkFactor = 0.2f;

InstanceIDToObjectMap::InstanceIDToObjectMap(std::size_t wantedBuckets)
{
    Rebuild(MinimumSize(0, wantedBuckets));
}

std::size_t InstanceIDToObjectMap::MinimumSize(std::size_t elements, std::size_t wanted)
{
    std::size_t size = kMinBuckets;
    while (size < wanted || static_cast<float>(elements) >= static_cast<float>(size) * kGrowFactor)
        size *= 2;
    return size;
}

void InstanceIDToObjectMap::SetThresholds()
{
    m_GrowThreshold = static_cast<std::size_t>(static_cast<float>(m_BucketCount) * kGrowFactor);
    m_ShrinkThreshold = static_cast<std::size_t>(static_cast<float>(m_BucketCount) * kShrinkFactor);
}

InstanceIDToObjectMap::ProbeResult InstanceIDToObjectMap::Probe(std::int32_t key) const
{
    const std::size_t mask = m_BucketCount - 1;
    std::size_t bucket = HashInstanceID(key) & mask;
    std::size_t insertAt = kNotFound;
    for (std::size_t step = 1;; ++step)
    {
        std::int32_t held = m_Buckets[bucket].key;
        if (held == kEmptyKey)
            return ProbeResult{kNotFound, insertAt != kNotFound ? insertAt : bucket};
        if (m_Deleted != 0 && held == kDeletedKey)
        {
            if (insertAt == kNotFound)
                insertAt = bucket;
        }
        else if (held == key)
            return ProbeResult{bucket, kNotFound};
        // Offsets 1, 3, 6, 10 ... from the start: with a power-of-two size these
        // visit every bucket, and the table is never more than half full.
        bucket = (bucket + step) & mask;
    }
}

Object* InstanceIDToObjectMap::Find(std::int32_t instanceID) const
{
    ProbeResult probe = Probe(instanceID);
    return probe.found != kNotFound ? m_Buckets[probe.found].value : nullptr;
}

bool InstanceIDToObjectMap::Insert(std::int32_t instanceID, Object* object)
{
    // The marker keys would make the table lie about its buckets.
    if (instanceID == kEmptyKey || instanceID == kDeletedKey)
        return false;

    if (m_ConsiderShrink)
    {
        MaybeShrink();
        m_ConsiderShrink = false;
    }
    if (m_Occupied + 1 > m_GrowThreshold && MinimumSize(m_Occupied + 1, 0) > m_BucketCount)
        Rebuild(MinimumSize(Size() + 1, 0));

    ProbeResult probe = Probe(instanceID);
    if (probe.found != kNotFound)
        return false;
    Bucket& bucket = m_Buckets[probe.insertAt];
    if (bucket.key == kDeletedKey)
        --m_Deleted;
    else
        ++m_Occupied;
    bucket.key = instanceID;
    bucket.value = object;
    return true;
}

std::size_t InstanceIDToObjectMap::Erase(std::int32_t instanceID)
{
    ProbeResult probe = Probe(instanceID);
    if (probe.found == kNotFound)
        return 0;
    m_Buckets[probe.found] = Bucket{kDeletedKey, nullptr};
    ++m_Deleted;
    m_ConsiderShrink = true;
    return 1;
}

void InstanceIDToObjectMap::MaybeShrink()
{
    std::size_t live = Size();
    if (live >= m_ShrinkThreshold || m_BucketCount <= kMinBuckets)
        return;
    std::size_t size = m_BucketCount / 2;
    while (size > kMinBuckets && static_cast<float>(live) < static_cast<float>(size) * kShrinkFactor)
        size /= 2;
    Rebuild(MinimumSize(live, size));
}

void InstanceIDToObjectMap::Rebuild(std::size_t bucketCount)
{
    std::unique_ptr<Bucket[]> old = std::move(m_Buckets);
    std::size_t oldCount = m_BucketCount;

    m_Buckets.reset(new Bucket[bucketCount]);
    for (std::size_t i = 0; i < bucketCount; ++i)
        m_Buckets[i] = Bucket{kEmptyKey, nullptr};
    m_BucketCount = bucketCount;
    m_Occupied = 0;
    m_Deleted = 0;
    SetThresholds();

    // Keys are unique and the new table holds no erased buckets, so every live
    // entry goes to the first empty bucket of its probe sequence.
    const std::size_t mask = bucketCount - 1;
    for (std::size_t i = 0; i < oldCount; ++i)
    {
        const Bucket& entry = old[i];
        if (entry.key == kEmptyKey || entry.key == kDeletedKey)
            continue;
        std::size_t bucket = HashInstanceID(entry.key) & mask;
        for (std::size_t step = 1; m_Buckets[bucket].key != kEmptyKey; ++step)
            bucket = (bucket + step) & mask;
        m_Buckets[bucket] = entry;
        ++m_Occupied;
    }
}
