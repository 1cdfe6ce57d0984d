#include "Runtime/BaseClasses/InstanceIDToObjectMap.h"

#include <sys/mman.h>

#include <new>

// The load factors are applied in single precision (32 buckets: grow at 16).
static const float kGrowFactor = 0.5f;
// A shrink is considered below an eighth live and leaves the peak filling at
// most a quarter: half the grow limit, so that the entries can double again.
static const float kShrinkFactor = 0.125f;
static const float kShrunkLoad = 0.25f;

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
    m_Tags[probe.insertAt] = LiveTag(HashInstanceID(instanceID));
    MarkLive(probe.insertAt);
    if (Size() > m_PeakLive)
        m_PeakLive = Size();
    return true;
}

std::size_t InstanceIDToObjectMap::Erase(std::int32_t instanceID)
{
    ProbeResult probe = Probe(instanceID);
    if (probe.found == kNotFound)
        return 0;
    m_Buckets[probe.found] = Bucket{kDeletedKey, nullptr};
    m_Tags[probe.found] = kDeletedTag;
    MarkUnused(probe.found);
    ++m_Deleted;
    m_ConsiderShrink = true;
    return 1;
}

void InstanceIDToObjectMap::MaybeShrink()
{
    const std::size_t live = Size();
    std::size_t size = m_BucketCount;
    if (live < m_ShrinkThreshold)
    {
        while (size / 2 >= kMinBuckets && static_cast<float>(m_PeakLive) < static_cast<float>(size / 2) * kShrunkLoad)
            size /= 2;
    }
    // A table that keeps its size still drops its erased buckets once they
    // outnumber the live entries and fill an eighth of it (a level's objects
    // unloaded): every probe would otherwise walk past them until it grows.
    if (size < m_BucketCount || (m_Deleted > live && m_Deleted >= m_ShrinkThreshold))
        Rebuild(size);
}

void InstanceIDToObjectMap::FreeBuckets::operator()(Bucket* buckets) const
{
    ::operator delete(buckets, std::align_val_t(alignment));
}

// Buckets past this many bytes go on huge pages and are probed through their
// tags. The engine's starting table (131,072 buckets, one huge page's worth)
// is still covered by the translation cache and fits a core's second-level
// cache; a huge page can cost a compaction when it is first touched.
static const std::size_t kLargeTableBytes = std::size_t(2) << 20;

std::unique_ptr<InstanceIDToObjectMap::Bucket[], InstanceIDToObjectMap::FreeBuckets> InstanceIDToObjectMap::AllocateBuckets(std::size_t count)
{
    const std::size_t kHugePage = std::size_t(2) << 20;
    const std::size_t bytes = count * sizeof(Bucket);
    const std::size_t alignment = bytes > kLargeTableBytes ? kHugePage : 64;
    void* memory = ::operator new(bytes, std::align_val_t(alignment));
    if (alignment == kHugePage)
        madvise(memory, bytes, MADV_HUGEPAGE);
    Bucket* buckets = static_cast<Bucket*>(memory);
    for (std::size_t i = 0; i < count; ++i)
        buckets[i] = Bucket{kEmptyKey, nullptr};
    return std::unique_ptr<Bucket[], FreeBuckets>(buckets, FreeBuckets(alignment));
}

void InstanceIDToObjectMap::Rebuild(std::size_t bucketCount)
{
    std::unique_ptr<Bucket[], FreeBuckets> old = std::move(m_Buckets);
    const std::unique_ptr<std::uint64_t[]> oldLive = std::move(m_Live);
    const std::size_t oldCount = m_BucketCount;

    m_Buckets = AllocateBuckets(bucketCount);
    m_Tags = std::make_unique<std::uint8_t[]>(bucketCount); // zeroed: every tag empty
    m_Live = std::make_unique<std::uint64_t[]>((bucketCount + 63) / 64);
    m_BucketCount = bucketCount;
    m_ProbeTags = bucketCount * sizeof(Bucket) > kLargeTableBytes;
    m_Occupied = 0;
    m_Deleted = 0;
    SetThresholds();

    // Keys are unique and the new table holds no erased buckets, so every live
    // entry goes to the first empty bucket of its probe sequence. The old
    // entries are found through their bitmap (in bucket order, as a walk of
    // every bucket would): the engine's table shrinks from its large start
    // while only a few objects live.
    const std::size_t mask = bucketCount - 1;
    for (const_iterator it(old.get(), oldLive.get(), 0, oldCount), end(old.get(), oldLive.get(), oldCount, oldCount); it != end; ++it)
    {
        const Bucket& entry = *it;
        const std::uint32_t hash = HashInstanceID(entry.key);
        std::size_t bucket = hash & mask;
        for (std::size_t step = 1; m_Tags[bucket] != kEmptyTag; ++step)
            bucket = (bucket + step) & mask;
        m_Buckets[bucket] = entry;
        m_Tags[bucket] = LiveTag(hash);
        MarkLive(bucket);
        ++m_Occupied;
    }
    m_PeakLive = m_Occupied;
}
