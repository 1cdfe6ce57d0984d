#include "Runtime/BaseClasses/InstanceIDToObjectMap.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstring>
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
    const std::int32_t stored = ~key;
    for (std::size_t step = 1;; ++step)
    {
        std::int32_t held = m_Buckets[bucket].key;
        if (held == kStoredEmpty)
            return ProbeResult{kNotFound, insertAt != kNotFound ? insertAt : bucket};
        if (m_Deleted != 0 && held == kStoredDeleted)
        {
            if (insertAt == kNotFound)
                insertAt = bucket;
        }
        else if (held == stored)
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
    if (bucket.key == kStoredDeleted)
        --m_Deleted;
    else
        ++m_Occupied;
    bucket.key = ~instanceID;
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
    m_Buckets[probe.found] = Bucket{kStoredDeleted, nullptr};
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
    if (mapped != 0)
        munmap(buckets, mapped);
    else
        ::operator delete(buckets, std::align_val_t(alignment));
}

// Buckets past this many bytes go on huge pages and are probed through their
// tags. The engine's starting table (131,072 buckets, one huge page's worth)
// is still covered by the translation cache and fits a core's second-level
// cache; a huge page can cost a compaction when it is first touched.
static const std::size_t kLargeTableBytes = std::size_t(2) << 20;

// Tables from this many bytes are taken as fresh pages, zero until touched.
static const std::size_t kMappedTableBytes = std::size_t(64) << 10;

// bytes of fresh zero pages at a multiple of alignment (a power of two, at
// least a page), or null.
static void* MapZeroedPages(std::size_t bytes, std::size_t alignment)
{
    const std::size_t slack = alignment > 4096 ? alignment : 0;
    void* mapping = mmap(nullptr, bytes + slack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED)
        return nullptr;
    // The pages before the aligned start and past its end go back at once.
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(mapping);
    const std::uintptr_t aligned = slack != 0 ? (start + alignment - 1) & ~(std::uintptr_t(alignment) - 1) : start;
    if (aligned > start)
        munmap(mapping, aligned - start);
    if (start + slack > aligned)
        munmap(reinterpret_cast<void*>(aligned + bytes), start + slack - aligned);
    return reinterpret_cast<void*>(aligned);
}

std::unique_ptr<InstanceIDToObjectMap::Bucket[], InstanceIDToObjectMap::FreeBuckets> InstanceIDToObjectMap::AllocateBuckets(std::size_t count)
{
    const std::size_t kHugePage = std::size_t(2) << 20;
    const std::size_t bytes = count * sizeof(Bucket);
    const std::size_t alignment = bytes > kLargeTableBytes ? kHugePage : 64;
    if (bytes >= kMappedTableBytes)
    {
        if (void* pages = MapZeroedPages(bytes, alignment))
        {
            if (alignment == kHugePage)
                madvise(pages, bytes, MADV_HUGEPAGE);
            return std::unique_ptr<Bucket[], FreeBuckets>(static_cast<Bucket*>(pages), FreeBuckets(alignment, bytes));
        }
    }
    void* memory = ::operator new(bytes, std::align_val_t(alignment));
    if (alignment == kHugePage)
        madvise(memory, bytes, MADV_HUGEPAGE);
    std::memset(memory, 0, bytes);
    return std::unique_ptr<Bucket[], FreeBuckets>(static_cast<Bucket*>(memory), FreeBuckets(alignment, 0));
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
        const Bucket entry = *it;
        const std::uint32_t hash = HashInstanceID(entry.key);
        std::size_t bucket = hash & mask;
        for (std::size_t step = 1; m_Tags[bucket] != kEmptyTag; ++step)
            bucket = (bucket + step) & mask;
        m_Buckets[bucket] = Bucket{ ~entry.key, entry.value };
        m_Tags[bucket] = LiveTag(hash);
        MarkLive(bucket);
        ++m_Occupied;
    }
    m_PeakLive = m_Occupied;
}
