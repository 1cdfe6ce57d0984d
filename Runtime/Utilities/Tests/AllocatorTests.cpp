/*
 * Checks the fixed-size MemoryPool, the default heap allocator and the bump-pointer TemporaryArena
 * through their public calls. Addresses are compared as numbers to show alignment, order and
 * reuse, and chunk or block counts show when memory is added. The threaded tests fill the memory
 * they take with marks through FillMark and look for damage later through HasMark, counting broken
 * marks per thread and judging the counts only after every thread is joined.
 */
#include "Runtime/Utilities/BaseAllocator.h"
#include "Runtime/Utilities/MemoryPool.h"
#include "Runtime/Utilities/TemporaryArena.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Threads/Mutex.h"

namespace
{
uintptr_t Address(const void* p)
{
    return reinterpret_cast<uintptr_t>(p);
}

// Takes a plain function pointer, so a lambda passed here cannot capture; whatever the caller
// checks inside it must be built inside it too.
std::string Printed(void (*run)())
{
    ::testing::internal::CaptureStdout();
    run();
    return ::testing::internal::GetCapturedStdout();
}

TEST(MemoryPool, BlockSizeHoldsAnAlignedLink)
{
    // The expected sizes are the request rounded up to a multiple of an 8-byte pointer and never
    // less than one pointer: 20 becomes 24, 28 becomes 32, and 0 still gives room for a link.
    const struct
    {
        int requested;
        size_t blockSize;
    } cases[] = {
        {0, sizeof(void*)},
        {2, sizeof(void*)},
        {4, sizeof(void*)},
        {16, 16},
        {20, 24},
        {24, 24},
        {28, 32},
        {56, 56},
    };
    for (const auto& c : cases)
    {
        MemoryPool pool(true, "test", c.requested, 0x4000);
        EXPECT_EQ(pool.GetBlockSize(), c.blockSize) << c.requested;
        // The division drops the remainder: 0x4000 bytes hold 682 blocks of 24, and the last 16
        // bytes stay unused.
        EXPECT_EQ(pool.GetBlocksPerChunk(), 0x4000 / c.blockSize) << c.requested;
        // No block has been taken yet, so this chunk must come from the constructor.
        EXPECT_EQ(pool.GetChunkCount(), 1u);
        EXPECT_EQ(Address(pool.AllocateBlock()) % alignof(void*), 0u);
    }
    // A chunk smaller than a block still holds one block.
    MemoryPool tiny(true, "test", 64, 10);
    EXPECT_EQ(tiny.GetBlocksPerChunk(), 1u);
    void* first = tiny.AllocateBlock();
    void* second = tiny.AllocateBlock();
    EXPECT_NE(first, nullptr);
    EXPECT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(tiny.GetChunkCount(), 2u);
}

TEST(MemoryPool, FreshChunkAscendsAndTheLastFreedComesBackFirst)
{
    MemoryPool pool(false, "test", 16, 16 * 4);
    ASSERT_EQ(pool.GetBlocksPerChunk(), 4u);
    std::vector<void*> blocks;
    for (int i = 0; i < 4; ++i)
        blocks.push_back(pool.AllocateBlock());
    // Fresh blocks must lie side by side in the order they are handed out, 16 bytes apart, with no
    // header between them.
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(Address(blocks[i]), Address(blocks[i - 1]) + 16);
    EXPECT_EQ(pool.GetChunkCount(), 1u);

    // One more than a chunk holds: a second chunk, kept until the pool dies.
    void* fifth = pool.AllocateBlock();
    EXPECT_EQ(pool.GetChunkCount(), 2u);
    EXPECT_EQ(std::count(blocks.begin(), blocks.end(), fifth), 0);
    void* sixth = pool.AllocateBlock();
    EXPECT_EQ(Address(sixth), Address(fifth) + 16);

    // Frees block 2, then block 0, so the free list must return 0 first and 2 second; the null in
    // between must not enter the list.
    pool.Deallocate(blocks[2]);
    pool.Deallocate(blocks[0]);
    pool.Deallocate(nullptr);
    EXPECT_EQ(pool.AllocateBlock(), blocks[0]);
    EXPECT_EQ(pool.AllocateBlock(), blocks[2]);
    pool.Deallocate(fifth);
    pool.Deallocate(sixth);
    pool.Deallocate(blocks[3]);
    // Both blocks taken from the second chunk are free again, yet the chunk must remain.
    EXPECT_EQ(pool.GetChunkCount(), 2u);
}

TEST(MemoryPool, OversizedRequestIsLoggedAndRefused)
{
    const std::string printed = Printed([] {
        MemoryPool pool(true, "test", 24, 0x1000);
        EXPECT_EQ(pool.Allocate(pool.GetBlockSize() + 1), nullptr);
        void* exact = pool.Allocate(pool.GetBlockSize());
        EXPECT_NE(exact, nullptr);
        // Writes the block to its last byte, since a request of exactly the block size is the
        // largest one allowed.
        std::memset(exact, 0xAB, pool.GetBlockSize());
    });
    // The text includes the source line of the log call, so moving that call within MemoryPool.cpp
    // means changing the number here.
    EXPECT_EQ(printed, "requested larger amount than block size!\n \n(Filename: Runtime/Utilities/MemoryPool.cpp Line: 121)\n\n");
}

// Blocks in use are filled with their owner's mark; a block handed out twice,
// or a free-list link written into a block in use, breaks a mark.
struct Marked
{
    uint32_t* block;
    uint32_t mark;
};

void FillMark(uint32_t* block, size_t words, uint32_t mark)
{
    for (size_t i = 0; i < words; ++i)
        block[i] = mark;
}

bool HasMark(const uint32_t* block, size_t words, uint32_t mark)
{
    for (size_t i = 0; i < words; ++i)
        if (block[i] != mark)
            return false;
    return true;
}

// Allocates and frees in an irregular pattern, checking every block's mark.
int ChurnPool(MemoryPool& pool, uint32_t seed, int rounds, Mutex* lock)
{
    // The size is in 32-bit words, so the marks cover the whole block: 6 words for a block of 24
    // bytes.
    const size_t words = pool.GetBlockSize() / sizeof(uint32_t);
    std::vector<Marked> live;
    uint32_t state = seed;
    int broken = 0;
    for (int i = 0; i < rounds; ++i)
    {
        // Unsigned arithmetic wraps at 2^32 on purpose. The choices below use shifted bits because
        // the low bits of such a generator repeat after very few steps.
        state = state * 1664525u + 1013904223u;
        // About two rounds in three allocate, so the live set keeps growing: 20000 rounds leave
        // roughly 6700 blocks for the final loop to check. An empty set forces an allocation,
        // which also keeps the modulo below from dividing by zero.
        const bool allocate = live.empty() || (state >> 16) % 3 != 0;
        if (allocate)
        {
            void* p;
            {
                if (lock != nullptr)
                    lock->Lock();
                p = pool.AllocateBlock();
                if (lock != nullptr)
                    lock->Unlock();
            }
            // The generator runs through all 2^32 states before repeating one, so no two live
            // blocks of a call share a mark, and a block handed out twice shows up.
            Marked m = {static_cast<uint32_t*>(p), seed ^ state};
            FillMark(m.block, words, m.mark);
            live.push_back(m);
        }
        else
        {
            const size_t index = (state >> 8) % live.size();
            // The mark must be read before the block goes back, because a free block may hold the
            // pool's link. No lock is needed for it: until then the block belongs to this thread
            // alone.
            if (!HasMark(live[index].block, words, live[index].mark))
                ++broken;
            if (lock != nullptr)
                lock->Lock();
            pool.Deallocate(live[index].block);
            if (lock != nullptr)
                lock->Unlock();
            // Fills the gap with the last entry, so removal moves one element; order does not
            // matter here.
            live[index] = live.back();
            live.pop_back();
        }
    }
    for (const Marked& m : live)
    {
        if (!HasMark(m.block, words, m.mark))
            ++broken;
        if (lock != nullptr)
            lock->Lock();
        pool.Deallocate(m.block);
        if (lock != nullptr)
            lock->Unlock();
    }
    return broken;
}

TEST(MemoryPool, PoolsOnSeveralThreadsStayIntact)
{
    // Each thread with its own pool, all at once.
    const int kThreads = 4;
    // Starts at -1 so that a thread that never stored its result fails the check. Each thread
    // writes only its own element, so the vector needs no lock.
    std::vector<int> broken(kThreads, -1);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &broken] {
            MemoryPool pool(true, "per thread", 20 + 8 * t, 0x800);
            broken[t] = ChurnPool(pool, 17u + t, 20000, nullptr);
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(broken[t], 0) << "thread " << t;

    // One pool shared under its owner's lock.
    MemoryPool shared(true, "shared", 24, 0x400);
    Mutex lock;
    // Allowed only after the joins above: destroying a std::thread that is still joinable ends the
    // process.
    threads.clear();
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &broken, &shared, &lock] { broken[t] = ChurnPool(shared, 99u + t, 20000, &lock); });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(broken[t], 0) << "shared, thread " << t;
}

TEST(MemoryPool, PooledContainerNodes)
{
    std::map<int, int, std::less<int>, MemoryPoolAllocator<std::pair<const int, int>>> map;
    for (int round = 0; round < 3; ++round)
    {
        // 7 and 5000 share no factor, so i * 7 % 5000 reaches each key from 0 to 4999 once, in
        // scattered order; 715, for example, gives key 5. Later rounds build the map again from
        // nodes freed by the erasures and the clear.
        for (int i = 0; i < 5000; ++i)
            map[i * 7 % 5000] = i;
        int expectedKey = 0;
        for (const auto& entry : map)
            EXPECT_EQ(entry.first, expectedKey++);
        for (int i = 0; i < 5000; i += 2)
            map.erase(i);
        EXPECT_EQ(map.size(), 2500u);
        map.clear();
    }
    std::set<int, std::less<int>, MemoryPoolAllocator<int>> set = {3, 1, 2};
    EXPECT_EQ(*set.begin(), 1);
}

TEST(Allocators, DefaultAllocatorIsTheHeap)
{
    BaseAllocator& allocator = GetDefaultAllocator();
    EXPECT_EQ(&allocator, &GetDefaultAllocator());
    void* p = allocator.Allocate(100);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Address(p) % alignof(std::max_align_t), 0u);
    std::memset(p, 1, 100);
    allocator.Deallocate(p);
    allocator.Deallocate(nullptr);
    EXPECT_EQ(allocator.GetAllocatedBytes(), 0u);
}

TEST(TemporaryArena, AlignsAndBumpsWithinABlock)
{
    TemporaryArena arena;
    EXPECT_EQ(arena.GetBlockCount(), 0u);
    char* a = static_cast<char*>(arena.Allocate(3, 1));
    char* b = static_cast<char*>(arena.Allocate(4, 4));
    char* c = static_cast<char*>(arena.Allocate(1, 1));
    char* d = static_cast<char*>(arena.Allocate(8, 64));
    EXPECT_EQ(arena.GetBlockCount(), 1u);
    EXPECT_EQ(Address(a) % 16, 0u);
    // a takes bytes 0 to 2, so the next multiple of 4 is offset 4. b ends at 8, where c follows
    // without a gap.
    EXPECT_EQ(b, a + 4);
    EXPECT_EQ(c, b + 4);
    EXPECT_EQ(Address(d) % 64, 0u);
    EXPECT_GT(d, c);
}

TEST(TemporaryArena, GrowsByBlocksAndResetKeepsOnlyTheFirst)
{
    TemporaryArena arena;
    char* first = static_cast<char*>(arena.Allocate(0x10000, 4));
    // Does not fit in what is left: a new block, the rest of the first is not reused.
    char* second = static_cast<char*>(arena.Allocate(0x18000, 4));
    EXPECT_EQ(arena.GetBlockCount(), 2u);
    char* third = static_cast<char*>(arena.Allocate(0x100, 4));
    // The second block has 0x20000 bytes, of which 0x18000 are taken, so 0x100 more still fit
    // behind them.
    EXPECT_EQ(third, second + 0x18000);

    // A request larger than a default block gets a block of its own size; writing
    // all of it stays inside (the sanitizer build checks the bounds).
    const size_t large = TemporaryArena::kDefaultBlockSize * 3 + 5;
    char* big = static_cast<char*>(arena.Allocate(large, 4));
    std::memset(big, 0x5A, large);
    EXPECT_EQ(arena.GetBlockCount(), 3u);
    // A larger alignment than a block start has is still honoured at full size.
    char* aligned = static_cast<char*>(arena.Allocate(large, 256));
    // The big request filled its block exactly, and its end is no multiple of 256, so aligning
    // moves past the end; the arena must notice that and add a block.
    EXPECT_EQ(Address(aligned) % 256, 0u);
    std::memset(aligned, 0x5B, large);

    arena.Reset();
    EXPECT_EQ(arena.GetBlockCount(), 1u);
    // The same address as the very first request shows that the first block was kept and rewound.
    EXPECT_EQ(arena.Allocate(16, 4), first);
    arena.Reset();
    arena.Reset();
    EXPECT_EQ(arena.GetBlockCount(), 1u);
}

TEST(TemporaryArena, AllocatorAlignsForAnyObjectAndFreesNothing)
{
    TemporaryArena arena;
    TemporaryAllocator allocator(arena);
    BaseAllocator& base = allocator;
    void* a = base.Allocate(1);
    // One byte was taken before, so the pointer has to be rounded up again for b.
    void* b = base.Allocate(1);
    EXPECT_EQ(Address(a) % alignof(std::max_align_t), 0u);
    EXPECT_EQ(Address(b) % alignof(std::max_align_t), 0u);
    base.Deallocate(a);
    // Freeing gave nothing back: the next request does not reuse a.
    EXPECT_GT(base.Allocate(1), b);
}

TEST(TemporaryArena, VectorsDrawFromTheFrameArena)
{
    TemporaryArena& arena = GetTemporaryArena();
    // Starts from a rewound first block. Even with the storage abandoned at each growth, 1000
    // pairs of 8 bytes need far less than its 0x20000 bytes, so the addresses compared below lie
    // in one block.
    arena.Reset();
    char* before = static_cast<char*>(arena.Allocate(1, 1));
    TemporaryVector<std::pair<int, int>> pairs;
    for (int i = 0; i < 1000; ++i)
        pairs.push_back({i, -i});
    char* after = static_cast<char*>(arena.Allocate(1, 1));
    const char* data = reinterpret_cast<const char*>(pairs.data());
    EXPECT_GT(data, before);
    EXPECT_LT(data, after);
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(pairs[i].second, -i);
}

TEST(TemporaryArena, ArenasOnSeveralThreadsStayIntact)
{
    const int kThreads = 4;
    std::vector<int> broken(kThreads, -1);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &broken] {
            TemporaryArena arena;
            broken[t] = 0;
            uint32_t state = 7u + t;
            for (int frame = 0; frame < 20; ++frame)
            {
                std::vector<Marked> taken;
                std::vector<size_t> sizes;
                for (int i = 0; i < 200; ++i)
                {
                    state = state * 1664525u + 1013904223u;
                    // Between 1 and 2048 words, about 4 KB on average, so 200 requests spread over
                    // several blocks in each frame.
                    const size_t words = 1 + (state >> 20) % 2048;
                    Marked m = {static_cast<uint32_t*>(arena.Allocate(words * 4, 4)), state};
                    FillMark(m.block, words, m.mark);
                    taken.push_back(m);
                    sizes.push_back(words);
                }
                // Checked only once the whole frame is taken, so a later request that overlaps an
                // earlier one is caught.
                for (size_t i = 0; i < taken.size(); ++i)
                    if (!HasMark(taken[i].block, sizes[i], taken[i].mark))
                        ++broken[t];
                arena.Reset();
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(broken[t], 0) << "thread " << t;
}
}
