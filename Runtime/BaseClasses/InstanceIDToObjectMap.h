#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class Object;

// Robert Jenkins' 32-bit integer mix, on unsigned 32-bit arithmetic. Instance IDs
// are small, even and dense; this spreads them over the whole word so that the
// low bits that pick a bucket are well mixed.
inline std::uint32_t HashInstanceID(std::int32_t instanceID)
{
    std::uint32_t a = static_cast<std::uint32_t>(instanceID);
    a = a * 4097u + 0x7ed55d16u;
    a = a ^ 0xc761c23cu ^ (a >> 19);
    a = a * 33u + 0x165667b1u;
    a = (a + 0xd3a2646cu) ^ (a << 9);
    a = a * 9u + 0xfd7046c5u;
    a = a ^ 0xb55a4f09u ^ (a >> 16);
    return a;
}

// The map from instance ID to live object: open addressing over a power-of-two
// bucket array (at least 32), triangular probing, no allocation per entry. -1
// marks an empty bucket and -2 an erased one, so neither can be stored; their
// buckets hold null. Erased buckets stay until the table is rebuilt; the table
// grows when an insert would fill half of it.
//
// A bucket holds its key's complement, so that an empty bucket is all zero
// bits: a large table is taken from the system as fresh pages, which are
// zero until first touched, and costs nothing to clear. The engine's table
// starts at 2 MiB; a start that writes every bucket pays a page fault for
// every 4 KiB of it before the first object exists.
//
// Shrinking has hysteresis, so that a level unloaded and loaded again does not
// shrink the table and grow it back: the table remembers the most entries it
// has held since it last changed size (its peak), and at the next insert after
// an erase it shrinks only when fewer than an eighth of its buckets are live,
// and then only to the smallest size that the peak fills less than a quarter:
// the entries that were there can come back without the table growing. A
// table that keeps its size drops its erased buckets at that point once they
// outnumber the live entries and fill an eighth of it.
//
// Not locked itself: the process-wide instance of the object model is guarded
// by the object-creation lock (see BaseObject.h).
class InstanceIDToObjectMap
{
public:
    static constexpr std::int32_t kEmptyKey = -1;
    static constexpr std::int32_t kDeletedKey = -2;
    static constexpr std::size_t kMinBuckets = 32;

    struct Bucket
    {
        std::int32_t key;
        Object* value;
    };

    // Visits the live entries in bucket order. The walk reads the table's
    // bitmap of live buckets, not every bucket: a search of all objects (for
    // every object of a class, say) costs the few it finds and a bit per
    // bucket, not the whole table, which starts at 2 MiB.
    class const_iterator
    {
    public:
        const_iterator(const Bucket* buckets, const std::uint64_t* live, std::size_t at, std::size_t count)
            : m_Buckets(buckets), m_Live(live), m_At(at), m_Count(count)
        {
            SkipUnused();
        }
        // The entry as stored, its key restored from the complement.
        Bucket operator*() const { return Bucket{ ~m_Buckets[m_At].key, m_Buckets[m_At].value }; }
        const_iterator& operator++()
        {
            ++m_At;
            SkipUnused();
            return *this;
        }
        bool operator==(const const_iterator& other) const { return m_At == other.m_At; }
        bool operator!=(const const_iterator& other) const { return m_At != other.m_At; }

    private:
        void SkipUnused()
        {
            if (m_At >= m_Count)
            {
                m_At = m_Count;
                return;
            }
            std::size_t word = m_At / 64;
            std::uint64_t bits = m_Live[word] & (~std::uint64_t(0) << (m_At % 64));
            while (bits == 0)
            {
                if (++word == (m_Count + 63) / 64)
                {
                    m_At = m_Count;
                    return;
                }
                bits = m_Live[word];
            }
            m_At = word * 64 + static_cast<std::size_t>(__builtin_ctzll(bits));
        }
        const Bucket* m_Buckets;
        const std::uint64_t* m_Live;
        std::size_t m_At;
        std::size_t m_Count;
    };

    // A table sized for wantedBuckets (rounded up to a power of two, at least 32).
    explicit InstanceIDToObjectMap(std::size_t wantedBuckets = 0);
    InstanceIDToObjectMap(const InstanceIDToObjectMap&) = delete;
    InstanceIDToObjectMap& operator=(const InstanceIDToObjectMap&) = delete;

    // The object stored under instanceID, or null. Inline: every persistent
    // pointer dereference and script-object conversion comes here.
    //
    // A table larger than the cache probes its byte of tag per bucket and
    // reads a bucket only where its tag matches: a miss then touches a
    // sixteenth of the memory that the buckets fill (256 KiB at 100,000
    // objects, which the cache holds, against 4 MiB), and a hit reads one
    // bucket beside its tag. A smaller table probes its buckets directly, as
    // a hit there would otherwise load two lines from the cache for one.
    //
    // Neither probe needs a test for erased buckets: their key (-2) matches
    // no stored ID and their tag no live one. A marker key asked for finds
    // null: a marker bucket's value, or no tag that matches its own.
    Object* Find(std::int32_t instanceID) const { return Find(instanceID, HashInstanceID(instanceID)); }
    // The same, for a caller that keeps the ID's hash (HashInstanceID).
    Object* Find(std::int32_t instanceID, std::uint32_t hash) const
    {
        const std::size_t mask = m_BucketCount - 1;
        std::size_t bucket = hash & mask;
        const std::int32_t stored = ~instanceID;
        if (!m_ProbeTags)
        {
            for (std::size_t step = 1;; ++step)
            {
                const Bucket& held = m_Buckets[bucket];
                if (held.key == stored)
                    return held.value;
                if (held.key == kStoredEmpty)
                    return nullptr;
                bucket = (bucket + step) & mask;
            }
        }
        const std::uint8_t tag = LiveTag(hash);
        for (std::size_t step = 1;; ++step)
        {
            const std::uint8_t held = m_Tags[bucket];
            if (held == tag)
            {
                const Bucket& entry = m_Buckets[bucket];
                if (entry.key == stored)
                    return entry.value;
            }
            else if (held == kEmptyTag)
                return nullptr;
            bucket = (bucket + step) & mask;
        }
    }

    // Starts loading the tag and the bucket where a Find of instanceID
    // begins. A walk that knows its next ID issues this one item ahead: on a
    // large table they are cache misses that the current item's work then hides.
    void Prefetch(std::int32_t instanceID) const { PrefetchHash(HashInstanceID(instanceID)); }
    // The same for a caller that keeps the ID's hash (HashInstanceID).
    void PrefetchHash(std::uint32_t hash) const
    {
        const std::size_t bucket = hash & (m_BucketCount - 1);
        __builtin_prefetch(&m_Tags[bucket]);
        __builtin_prefetch(&m_Buckets[bucket]);
    }

    // Stores (instanceID, object) unless instanceID is present already (the first
    // object stays) or is one of the two marker keys. True when it was stored.
    bool Insert(std::int32_t instanceID, Object* object);
    // 1 when instanceID was present and is now gone, else 0.
    std::size_t Erase(std::int32_t instanceID);

    // Live entries.
    std::size_t Size() const { return m_Occupied - m_Deleted; }
    bool Empty() const { return Size() == 0; }
    std::size_t BucketCount() const { return m_BucketCount; }
    // Erased buckets not yet reclaimed.
    std::size_t DeletedCount() const { return m_Deleted; }
    std::size_t GrowThreshold() const { return m_GrowThreshold; }
    std::size_t ShrinkThreshold() const { return m_ShrinkThreshold; }
    // The most live entries since the table last changed size.
    std::size_t PeakSize() const { return m_PeakLive; }

    const_iterator begin() const { return const_iterator(m_Buckets.get(), m_Live.get(), 0, m_BucketCount); }
    const_iterator end() const { return const_iterator(m_Buckets.get(), m_Live.get(), m_BucketCount, m_BucketCount); }

    // The smallest power of two s >= 32 with s >= wanted and elements < s * 0.5.
    static std::size_t MinimumSize(std::size_t elements, std::size_t wanted);

private:
    struct ProbeResult
    {
        std::size_t found;    // bucket of the key, or kNotFound
        std::size_t insertAt; // where the key would go when absent
    };
    static constexpr std::size_t kNotFound = ~std::size_t(0);

    // A bucket's tag: empty, erased, or for a live entry the high bit set
    // over the hash's top seven bits, which the bucket index (its low bits)
    // leaves free below 2^25 buckets; a probe then reads a bucket for about
    // one in 128 of the live tags it passes.
    // The marker keys as a bucket holds them (complemented).
    static constexpr std::int32_t kStoredEmpty = ~kEmptyKey;
    static constexpr std::int32_t kStoredDeleted = ~kDeletedKey;

    static constexpr std::uint8_t kEmptyTag = 0;
    static constexpr std::uint8_t kDeletedTag = 1;
    static std::uint8_t LiveTag(std::uint32_t hash) { return static_cast<std::uint8_t>(0x80u | (hash >> 25)); }

    struct FreeBuckets
    {
        FreeBuckets() : alignment(alignof(Bucket)) {}
        FreeBuckets(std::size_t bucketAlignment, std::size_t mappedBytes) : alignment(bucketAlignment), mapped(mappedBytes) {}
        void operator()(Bucket* buckets) const;
        std::size_t alignment;
        // Non-zero for pages taken from the system: their length.
        std::size_t mapped = 0;
    };
    // An array of count empty (all-zero) buckets; a large one in fresh pages
    // of the system's. One larger than the starting table goes on huge pages
    // where the system allows it: lookups land anywhere in it and would
    // otherwise also miss the address translation cache.
    static std::unique_ptr<Bucket[], FreeBuckets> AllocateBuckets(std::size_t count);

    ProbeResult Probe(std::int32_t key) const;
    void Rebuild(std::size_t bucketCount);
    void MaybeShrink();
    void SetThresholds();

    void MarkLive(std::size_t bucket) { m_Live[bucket / 64] |= std::uint64_t(1) << (bucket % 64); }
    void MarkUnused(std::size_t bucket) { m_Live[bucket / 64] &= ~(std::uint64_t(1) << (bucket % 64)); }

    std::unique_ptr<Bucket[], FreeBuckets> m_Buckets;
    // A tag per bucket, kept in step with the bucket's key.
    std::unique_ptr<std::uint8_t[]> m_Tags;
    // Whether Find goes through the tags (the buckets outgrow the cache).
    bool m_ProbeTags = false;
    // A bit per bucket, set while it holds a live entry; the bits past the
    // last bucket of the last word stay clear.
    std::unique_ptr<std::uint64_t[]> m_Live;
    std::size_t m_BucketCount = 0;
    std::size_t m_PeakLive = 0;
    std::size_t m_Occupied = 0; // live plus erased
    std::size_t m_Deleted = 0;
    std::size_t m_ShrinkThreshold = 0;
    std::size_t m_GrowThreshold = 0;
    bool m_ConsiderShrink = false;
};

// Starts loading the bucket where the object model's own map (the one behind
// Object::IDToPointer) begins its search for instanceID; no other effect.
void PrefetchInstanceIDLookup(std::int32_t instanceID);
