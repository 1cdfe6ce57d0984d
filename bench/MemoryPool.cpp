// Pooled blocks and per-frame arena memory against the heap, in the patterns the
// engine uses them: a burst of small records made and freed (container nodes,
// delayed calls) and a frame's worth of scratch taken and dropped at once.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "Runtime/Utilities/MemoryPool.h"
#include "Runtime/Utilities/TemporaryArena.h"

namespace
{
const size_t kBlockSize = 32;

void BM_MemoryPoolAllocateFree(benchmark::State& state)
{
    const size_t count = static_cast<size_t>(state.range(0));
    MemoryPool pool(true, "bench", kBlockSize, 0x8000);
    std::vector<void*> blocks(count);
    for (auto _ : state)
    {
        for (size_t i = 0; i < count; ++i)
            blocks[i] = pool.AllocateBlock();
        benchmark::DoNotOptimize(blocks.data());
        for (size_t i = 0; i < count; ++i)
            pool.Deallocate(blocks[i]);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_MemoryPoolAllocateFree)->Arg(16)->Arg(1024);

void BM_MallocFree(benchmark::State& state)
{
    const size_t count = static_cast<size_t>(state.range(0));
    std::vector<void*> blocks(count);
    for (auto _ : state)
    {
        for (size_t i = 0; i < count; ++i)
            blocks[i] = std::malloc(kBlockSize);
        benchmark::DoNotOptimize(blocks.data());
        for (size_t i = 0; i < count; ++i)
            std::free(blocks[i]);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_MallocFree)->Arg(16)->Arg(1024);

// A frame: count scratch requests of mixed small sizes, then the frame's reset.
void BM_TemporaryArenaFrame(benchmark::State& state)
{
    const size_t count = static_cast<size_t>(state.range(0));
    TemporaryArena arena;
    for (auto _ : state)
    {
        for (size_t i = 0; i < count; ++i)
            benchmark::DoNotOptimize(arena.Allocate(16 + (i & 7) * 8, 4));
        arena.Reset();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_TemporaryArenaFrame)->Arg(16)->Arg(1024);

void BM_MallocFrame(benchmark::State& state)
{
    const size_t count = static_cast<size_t>(state.range(0));
    std::vector<void*> blocks(count);
    for (auto _ : state)
    {
        for (size_t i = 0; i < count; ++i)
        {
            blocks[i] = std::malloc(16 + (i & 7) * 8);
            benchmark::DoNotOptimize(blocks[i]);
        }
        for (size_t i = 0; i < count; ++i)
            std::free(blocks[i]);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_MallocFrame)->Arg(16)->Arg(1024);
}
