// Instance-ID lookups: every persistent-pointer dereference and every script
// object conversion does one. Hits and misses at 10k and 100k live objects,
// against the standard hash map holding the same entries.

#include "Runtime/BaseClasses/InstanceIDToObjectMap.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

namespace
{
Object* FakeObject(std::int32_t id)
{
    return reinterpret_cast<Object*>(static_cast<std::uintptr_t>(0x100000) + static_cast<std::uint32_t>(id) * 8u);
}

// Run-time IDs as the engine hands them out, and as many IDs that are absent
// (file IDs never loaded), both in a shuffled order so that the lookups do not
// walk the table in step.
struct IDs
{
    std::vector<std::int32_t> present;
    std::vector<std::int32_t> absent;
};

IDs MakeIDs(std::int64_t count)
{
    IDs ids;
    for (std::int32_t i = 0; i < count; ++i)
    {
        ids.present.push_back(-12 - 2 * i);
        ids.absent.push_back(2 + 2 * i);
    }
    std::mt19937 random(7);
    std::shuffle(ids.present.begin(), ids.present.end(), random);
    std::shuffle(ids.absent.begin(), ids.absent.end(), random);
    return ids;
}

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

void InstanceIDMapLookup(benchmark::State& state, bool hits)
{
    IDs ids = MakeIDs(state.range(0));
    InstanceIDToObjectMap map(0x20000); // the engine's map starts this size
    for (std::int32_t id : ids.present)
        map.Insert(id, FakeObject(id));
    RunLookups(state, hits ? ids.present : ids.absent, [&](std::int32_t id) { return map.Find(id); });
}

void StdUnorderedMapLookup(benchmark::State& state, bool hits)
{
    IDs ids = MakeIDs(state.range(0));
    std::unordered_map<std::int32_t, Object*> map;
    map.reserve(0x10000);
    for (std::int32_t id : ids.present)
        map.emplace(id, FakeObject(id));
    RunLookups(state, hits ? ids.present : ids.absent, [&](std::int32_t id) {
        auto it = map.find(id);
        return it != map.end() ? it->second : nullptr;
    });
}
} // namespace

BENCHMARK_CAPTURE(InstanceIDMapLookup, Hit, true)->Arg(10000)->Arg(100000);
BENCHMARK_CAPTURE(InstanceIDMapLookup, Miss, false)->Arg(10000)->Arg(100000);
BENCHMARK_CAPTURE(StdUnorderedMapLookup, Hit, true)->Arg(10000)->Arg(100000);
BENCHMARK_CAPTURE(StdUnorderedMapLookup, Miss, false)->Arg(10000)->Arg(100000);
