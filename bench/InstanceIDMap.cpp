// Instance-ID lookups: every persistent-pointer dereference and every script
// object conversion does one. Hits and misses at 1,000, 100,000 and 1,000,000
// live objects in the engine's map (made at the size the engine makes it),
// measured beside two baselines holding the same keys and looked up in the
// same order:
//
// - a plain linear-probing table with the same bucket count, load limit and
//   hash (it calls the engine's HashInstanceID, so it follows any change
//   there), written here: what the lookup costs without anything around it.
//   Aim: the engine's map within 1.2 times of it.
// - the standard hash map. Aim: the engine's map no slower.
//
// IDs are handed out densely and inserted in that order, as the engine makes
// and loads objects; the lookups come in a shuffled order, as references are
// followed, so that no structure is walked in step with its memory.
//
// The map's hash is fixed. It spreads a dense run of IDs as a random hash
// would, so a third-full table leaves probe chains that a hit walks; the
// standard map's identity hash puts each ID of a run in a bucket of its own.
// A hash suited to dense IDs would keep a run in distinct buckets too: the
// same linear-probing table with such a hash (halve the ID by a rotation, stir
// its upper half into the lower one, multiply by an odd constant) shows how
// much of the engine map's distance from the standard map is the hash and
// not the table.

#include "Runtime/BaseClasses/InstanceIDToObjectMap.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <unordered_map>
#include <vector>

namespace
{
Object* FakeObject(std::int32_t id)
{
    return reinterpret_cast<Object*>(static_cast<std::uintptr_t>(0x100000) + static_cast<std::uint32_t>(id) * 8u);
}

// The engine's map starts this size.
const std::size_t kEngineStartBuckets = 0x20000;

// Run-time IDs as the engine hands them out, in that order; and the lookups:
// the same IDs shuffled, and as many IDs that are absent (file IDs never
// loaded), shuffled.
struct IDs
{
    std::vector<std::int32_t> present;
    std::vector<std::int32_t> hits;
    std::vector<std::int32_t> misses;
};

const IDs& MakeIDs(std::int64_t count)
{
    static std::unordered_map<std::int64_t, std::unique_ptr<IDs>> s_Made;
    std::unique_ptr<IDs>& ids = s_Made[count];
    if (ids)
        return *ids;
    ids = std::make_unique<IDs>();
    for (std::int32_t i = 0; i < count; ++i)
    {
        ids->present.push_back(-12 - 2 * i);
        ids->misses.push_back(2 + 2 * i);
    }
    ids->hits = ids->present;
    std::mt19937 random(7);
    std::shuffle(ids->hits.begin(), ids->hits.end(), random);
    std::shuffle(ids->misses.begin(), ids->misses.end(), random);
    return *ids;
}

// Spreads a dense run of IDs over distinct buckets of a table of 131,072 or
// more.
std::uint32_t DenseIDHash(std::int32_t instanceID)
{
    std::uint32_t a = static_cast<std::uint32_t>(instanceID);
    a = (a >> 1) | (a << 31);
    a ^= ((a >> 16) * 0x85ebca6bu) >> 16;
    return a * 0x9e3779b1u;
}

// The baseline: linear probing, nothing else.
template<std::uint32_t (*Hash)(std::int32_t)>
class LinearProbingTable
{
public:
    explicit LinearProbingTable(std::size_t bucketCount) : m_Buckets(bucketCount, Bucket{ kEmpty, nullptr }), m_Mask(bucketCount - 1) {}

    // The caller keeps the table at most half full, as the engine's map is.
    void Insert(std::int32_t key, Object* value)
    {
        std::size_t bucket = Hash(key) & m_Mask;
        while (m_Buckets[bucket].key != kEmpty)
            bucket = (bucket + 1) & m_Mask;
        m_Buckets[bucket] = Bucket{ key, value };
    }

    Object* Find(std::int32_t key) const
    {
        std::size_t bucket = Hash(key) & m_Mask;
        while (true)
        {
            const Bucket& held = m_Buckets[bucket];
            if (held.key == key)
                return held.value;
            if (held.key == kEmpty)
                return nullptr;
            bucket = (bucket + 1) & m_Mask;
        }
    }

private:
    static constexpr std::int32_t kEmpty = -1;
    struct Bucket
    {
        std::int32_t key;
        Object* value;
    };
    std::vector<Bucket> m_Buckets;
    std::size_t m_Mask;
};

template<class Lookup>
void RunLookups(benchmark::State& state, const std::vector<std::int32_t>& keys, Lookup lookup)
{
    std::size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(lookup(keys[i]));
        if (++i == keys.size())
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

const std::vector<std::int32_t>& Lookups(const IDs& ids, bool hits)
{
    return hits ? ids.hits : ids.misses;
}

void InstanceIDMapLookup(benchmark::State& state, bool hits)
{
    const IDs& ids = MakeIDs(state.range(0));
    InstanceIDToObjectMap map(kEngineStartBuckets);
    for (std::int32_t id : ids.present)
        map.Insert(id, FakeObject(id));
    state.counters["buckets"] = static_cast<double>(map.BucketCount());
    RunLookups(state, Lookups(ids, hits), [&](std::int32_t id) { return map.Find(id); });
}

template<std::uint32_t (*Hash)(std::int32_t)>
void LinearProbing(benchmark::State& state, bool hits)
{
    const IDs& ids = MakeIDs(state.range(0));
    // The bucket count the engine's map has for these entries.
    const std::size_t buckets = InstanceIDToObjectMap::MinimumSize(static_cast<std::size_t>(state.range(0)), kEngineStartBuckets);
    LinearProbingTable<Hash> table(buckets);
    for (std::int32_t id : ids.present)
        table.Insert(id, FakeObject(id));
    state.counters["buckets"] = static_cast<double>(buckets);
    RunLookups(state, Lookups(ids, hits), [&](std::int32_t id) { return table.Find(id); });
}

void LinearProbingLookup(benchmark::State& state, bool hits)
{
    LinearProbing<HashInstanceID>(state, hits);
}

void LinearProbingDenseHashLookup(benchmark::State& state, bool hits)
{
    LinearProbing<DenseIDHash>(state, hits);
}

void StdUnorderedMapLookup(benchmark::State& state, bool hits)
{
    const IDs& ids = MakeIDs(state.range(0));
    std::unordered_map<std::int32_t, Object*> map;
    for (std::int32_t id : ids.present)
        map.emplace(id, FakeObject(id));
    RunLookups(state, Lookups(ids, hits), [&](std::int32_t id) {
        auto it = map.find(id);
        return it != map.end() ? it->second : nullptr;
    });
}
} // namespace

BENCHMARK_CAPTURE(InstanceIDMapLookup, Hit, true)->Arg(1000)->Arg(100000)->Arg(1000000);
BENCHMARK_CAPTURE(LinearProbingLookup, Hit, true)->Arg(1000)->Arg(100000)->Arg(1000000);
BENCHMARK_CAPTURE(LinearProbingDenseHashLookup, Hit, true)->Arg(100000)->Arg(1000000);
BENCHMARK_CAPTURE(StdUnorderedMapLookup, Hit, true)->Arg(1000)->Arg(100000)->Arg(1000000);
BENCHMARK_CAPTURE(InstanceIDMapLookup, Miss, false)->Arg(1000)->Arg(100000)->Arg(1000000);
BENCHMARK_CAPTURE(LinearProbingLookup, Miss, false)->Arg(1000)->Arg(100000)->Arg(1000000);
BENCHMARK_CAPTURE(LinearProbingDenseHashLookup, Miss, false)->Arg(100000)->Arg(1000000);
BENCHMARK_CAPTURE(StdUnorderedMapLookup, Miss, false)->Arg(1000)->Arg(100000)->Arg(1000000);
