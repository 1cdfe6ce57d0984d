/*
 * These tests pin down how the block stores behind serialized reads hand out, evict, grow and
 * refuse blocks. They write known byte patterns to scratch files or memory and compare what comes
 * back, and captured log lines show which failures were reported. A block is locked to get a begin
 * and end pointer, used, then unlocked; a failed lock is not followed by an unlock. Many expected
 * numbers depend on the order of the locks before them, so steps within a test can't be moved
 * freely.
 */
#include "Runtime/Serialize/FileCacher.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/ResourceImage.h"
#include "Runtime/Utilities/Tests/LogCapture.h"
#include "cmake/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <unistd.h>

#include <numeric>

namespace BlockStoreTests
{

namespace
{
// The value at index i is (i * 7 + 3) modulo 256, so index 64 holds 451 - 256 = 195. Because 7 is
// odd, values repeat only after 256 bytes, which lets a comparison notice data taken from a wrong
// nearby offset.
std::vector<UInt8> CountingBytes(int size)
{
    std::vector<UInt8> bytes(static_cast<size_t>(size));
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<UInt8>(i * 7 + 3);
    return bytes;
}

// A failed write is recorded as a test failure but doesn't stop the test; the path is returned
// either way.
std::string MakeFile(const ScratchFolder& folder, const std::string& name, const std::vector<UInt8>& bytes)
{
    const std::string path = folder / name;
    EXPECT_TRUE(WriteWholeFile(bytes.data(), static_cast<int>(bytes.size()), path));
    return path;
}
} // namespace

TEST(FileCacherRead, LastBlockEndsAtTheFileEnd)
{
    ScratchFolder folder;
    const std::vector<UInt8> bytes = CountingBytes(100);
    FileCacherRead cacher(MakeFile(folder, "f", bytes), 64, 4);
    EXPECT_EQ(100, cacher.GetFileLength());

    UInt8* begin;
    UInt8* end;
    ASSERT_TRUE(cacher.LockCacheBlock(1, &begin, &end));
    // With 64-byte blocks, block 1 covers bytes 64 to 99 of the 100, hence 36.
    EXPECT_EQ(36, end - begin);
    EXPECT_TRUE(std::equal(begin, end, bytes.begin() + 64));
    cacher.UnlockCacheBlock(1);

    // A block past the end is empty, not an error.
    ASSERT_TRUE(cacher.LockCacheBlock(5, &begin, &end));
    // Block 5 would start at byte 320. The lock still succeeds and is counted, so it needs its
    // unlock like any other.
    EXPECT_EQ(begin, end);
    cacher.UnlockCacheBlock(5);
}

TEST(FileCacherRead, EvictsTheLeastRecentlyUsedUnlockedBlock)
{
    ScratchFolder folder;
    FileCacherRead cacher(MakeFile(folder, "f", CountingBytes(64 * 8)), 64, 2);
    UInt8* begin;
    UInt8* end;

    // Every block locked: the cache grows past its maximum.
    for (int block = 0; block < 3; ++block)
        ASSERT_TRUE(cacher.LockCacheBlock(block, &begin, &end));
    EXPECT_EQ(3, cacher.GetCachedBlockCount());

    // The first unlock evicts the least recently used unlocked block: itself.
    cacher.UnlockCacheBlock(1);
    // Blocks 0 and 2 are still locked here, so block 1 is the one candidate for bringing the count
    // from 3 back to the maximum of 2.
    EXPECT_EQ(2, cacher.GetCachedBlockCount());
    EXPECT_FALSE(cacher.IsBlockCached(1));
    // The cache is now at its maximum, so these two unlocks evict nothing. Their order matches the
    // lock order, which leaves block 0 the older of the two for the next step.
    cacher.UnlockCacheBlock(0);
    cacher.UnlockCacheBlock(2);
    EXPECT_EQ(2, cacher.GetCachedBlockCount());

    // Block 2 was used after block 0, so loading block 5 evicts block 0.
    ASSERT_TRUE(cacher.LockCacheBlock(5, &begin, &end));
    cacher.UnlockCacheBlock(5);
    EXPECT_TRUE(cacher.IsBlockCached(2));
    EXPECT_TRUE(cacher.IsBlockCached(5));
    EXPECT_FALSE(cacher.IsBlockCached(0));
}

TEST(FileCacherRead, SixthFileTakesTheOldestHandleWhichIsReopenedOnDemand)
{
    ScratchFolder folder;
    std::vector<std::unique_ptr<FileCacherRead>> cachers;
    // Each file has four 64-byte blocks and room for eight, so no block is evicted for lack of
    // space. Later results therefore depend on file handles alone.
    for (int i = 0; i < 6; ++i)
        cachers.emplace_back(new FileCacherRead(MakeFile(folder, "f" + std::to_string(i), CountingBytes(256)), 64, 8));

    UInt8* begin;
    UInt8* end;
    ASSERT_TRUE(cachers[0]->LockCacheBlock(0, &begin, &end));
    cachers[0]->UnlockCacheBlock(0);
    // While its handle is open, the first file reads even after it is unlinked.
    unlink((folder / "f0").c_str());
    // Block 1 was not cached yet, so this lock needs the file itself. An unlinked file stays
    // readable through a descriptor that is already open, whereas opening it again by path would
    // fail.
    ASSERT_TRUE(cachers[0]->LockCacheBlock(1, &begin, &end));
    cachers[0]->UnlockCacheBlock(1);

    // Five more files take every slot; the first file's handle is closed.
    for (int i = 1; i < 6; ++i)
    {
        ASSERT_TRUE(cachers[i]->LockCacheBlock(0, &begin, &end));
        cachers[i]->UnlockCacheBlock(0);
    }

    // Its cached blocks still serve; a new block must reopen the file, which is gone.
    LogCapture log;
    ASSERT_TRUE(cachers[0]->LockCacheBlock(1, &begin, &end));
    cachers[0]->UnlockCacheBlock(1);
    EXPECT_EQ(0, log.Total());
    // A failed lock sets begin to null and leaves no cached entry behind, as the checks below
    // confirm.
    EXPECT_FALSE(cachers[0]->LockCacheBlock(2, &begin, &end));
    EXPECT_EQ(nullptr, begin);
    EXPECT_EQ(1, log.Count("Could not open file " + (folder / "f0") + " for read"));
    EXPECT_EQ(1, log.Count("Reading failed because the file was not opened"));
    EXPECT_FALSE(cachers[0]->IsBlockCached(2));

    // The file whose handle the reopen attempt took reopens on its next block.
    ASSERT_TRUE(cachers[1]->LockCacheBlock(1, &begin, &end));
    // Byte 64 is the first of block 1. This file was never unlinked, so opening it by path works
    // again.
    EXPECT_EQ(CountingBytes(256)[64], *begin);
    cachers[1]->UnlockCacheBlock(1);
}

TEST(FileCacherRead, ShortReadFailsTheBlockAndIsNeverHandedOut)
{
    ScratchFolder folder;
    const std::string path = MakeFile(folder, "f", CountingBytes(200));
    FileCacherRead cacher(path, 64, 4);
    // The file shrinks after its size was taken.
    ASSERT_EQ(0, truncate(path.c_str(), 100));

    LogCapture log;
    UInt8* begin;
    UInt8* end;
    ASSERT_TRUE(cacher.LockCacheBlock(0, &begin, &end));
    cacher.UnlockCacheBlock(0);
    // Block 1 wants bytes 64 to 127 but the file now stops at 100, so only 36 could arrive. Block
    // 2 starts at 128 and gets none. Block 0 lies wholly inside what is left and still loads.
    EXPECT_FALSE(cacher.LockCacheBlock(1, &begin, &end));
    EXPECT_FALSE(cacher.LockCacheBlock(2, &begin, &end));
    EXPECT_EQ(2, log.Count("Failed to read"));
    EXPECT_FALSE(cacher.IsBlockCached(1));

    std::vector<UInt8> out(64);
    // The range ends at 128, within the 200 bytes measured at opening, so the size check can't
    // refuse it; the short read has to.
    EXPECT_FALSE(cacher.DirectRead(out.data(), 64, 64));
}

TEST(FileCacherRead, DirectReadPastTheSizeIsRefused)
{
    ScratchFolder folder;
    const std::vector<UInt8> bytes = CountingBytes(100);
    FileCacherRead cacher(MakeFile(folder, "f", bytes), 64, 4);
    std::vector<UInt8> out(100);
    ASSERT_TRUE(cacher.DirectRead(out.data(), 10, 90));
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 90, bytes.begin() + 10));

    LogCapture log;
    // Only 80 bytes follow position 20, fewer than the 90 asked for. The call above ends exactly
    // at byte 100 and is accepted.
    EXPECT_FALSE(cacher.DirectRead(out.data(), 20, 90));
    EXPECT_EQ(1, log.Count("m_FileSize - position < size"));
}

TEST(ReadFromBlockStore, CopiesRangesAcrossBlocks)
{
    std::vector<UInt8> bytes = CountingBytes(MemoryCacherReadBlocks::kCacheSize * 2 + 10);
    // The pointers lead into the vector's own storage, so bytes must not be resized while the
    // store is in use. The third block holds just the 10 leftover bytes.
    UInt8* blocks[3] = { bytes.data(), bytes.data() + MemoryCacherReadBlocks::kCacheSize, bytes.data() + 2 * MemoryCacherReadBlocks::kCacheSize };
    MemoryCacherReadBlocks store(blocks, static_cast<int>(bytes.size()));

    struct Case { const char* name; int position; int size; bool ok; };
    const int block = MemoryCacherReadBlocks::kCacheSize;
    // The longest valid case ends at 7 + 2 * block + 3, exactly the length of 2 * block + 10; the
    // one past the end reaches 2 * block + 11. In the last case position + size exceeds the int
    // range, so a plain sum could not be relied on to refuse it.
    const Case cases[] = {
        { "inside one block", 5, 20, true },
        { "across one boundary", block - 3, 6, true },
        { "across two boundaries to the end", 7, 2 * block + 3, true },
        { "empty", 17, 0, true },
        { "one past the end", 2 * block + 5, 6, false },
        { "negative position", -1, 4, false },
        { "overflowing size", 4, 0x7fffffff, false },
    };
    for (const Case& c : cases)
    {
        // Refused cases get an empty buffer, so the store must reject them before it writes a
        // byte. It also avoids allocating 2 GB for the overflowing size.
        std::vector<UInt8> out(c.ok ? c.size : 0);
        EXPECT_EQ(c.ok, store.DirectRead(out.data(), c.position, c.size)) << c.name;
        if (c.ok)
        {
            EXPECT_TRUE(std::equal(out.begin(), out.end(), bytes.begin() + c.position)) << c.name;
        }
    }
}

TEST(MemoryCacher, GrowsForWritesAndClipsReads)
{
    std::vector<UInt8> bytes;
    MemoryCacher cacher(bytes);
    UInt8* begin;
    UInt8* end;
    cacher.LockCacheBlockForWrite(2, &begin, &end);
    // Locking block 2 for writing extends the caller's vector to the end of that block, 768 bytes;
    // setting the length afterwards trims it to 600.
    EXPECT_EQ(3u * 256, bytes.size());
    EXPECT_EQ(256, end - begin);
    cacher.UnlockCacheBlock(2);
    EXPECT_TRUE(cacher.SetFileLength(600));
    EXPECT_EQ(600u, bytes.size());

    ASSERT_TRUE(cacher.LockCacheBlock(2, &begin, &end));
    // Block 2 starts at 512, so a read lock sees 88 bytes rather than 256.
    EXPECT_EQ(600 - 512, end - begin);
    EXPECT_EQ(1, cacher.GetLockCount());
    cacher.UnlockCacheBlock(2);
    EXPECT_EQ(0, cacher.GetLockCount());
    ASSERT_TRUE(cacher.LockCacheBlock(9, &begin, &end));
    EXPECT_EQ(begin, end);
    cacher.UnlockCacheBlock(9);
}

TEST(BlockMemoryCacher, KeepsBlocksForItsLengthAndReadsAcrossThem)
{
    BlockMemoryCacher cacher;
    for (int block = 0; block < 3; ++block)
    {
        UInt8* begin;
        UInt8* end;
        cacher.LockCacheBlockForWrite(block, &begin, &end);
        // The start value is 0 for each block, since block * 256 wraps to 0 in a UInt8. The
        // pattern thus runs on across block borders, and byte n of the store holds n modulo 256.
        std::iota(begin, end, static_cast<UInt8>(block * 256));
        cacher.UnlockCacheBlock(block);
    }
    EXPECT_TRUE(cacher.SetFileLength(700));
    std::vector<UInt8> out(300);
    // Bytes 250 to 549 take 6 from block 0, all 256 of block 1 and 38 from block 2.
    ASSERT_TRUE(cacher.DirectRead(out.data(), 250, 300));
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(static_cast<UInt8>(250 + i), out[i]);
    // 500 + 201 is one byte past the length of 700, although block 2 has memory up to 768.
    EXPECT_FALSE(cacher.DirectRead(out.data(), 500, 201));
    EXPECT_EQ("MemoryStream", cacher.GetPathName());
}

// Counts what it hands out and takes back, in order.
class CountingAllocator : public BaseAllocator
{
public:
    // live holds outstanding pointers in allocation order, while sizes also keeps those of memory
    // already given back.
    void* Allocate(size_t size) override
    {
        void* p = GetDefaultAllocator().Allocate(size);
        live.push_back(p);
        sizes.push_back(size);
        return p;
    }
    // Null must leave before the search, because erase needs an element that was found. For the
    // same reason p has to be a pointer from Allocate that is still outstanding.
    void Deallocate(void* p) override
    {
        if (p == nullptr)
            return;
        returned.push_back(p);
        live.erase(std::find(live.begin(), live.end(), p));
        GetDefaultAllocator().Deallocate(p);
    }
    std::vector<void*> live;
    std::vector<size_t> sizes;
    std::vector<void*> returned;
};

TEST(BlockMemoryCacher, TakesBlocksAndItsTableFromItsAllocator)
{
    // Declared outside the inner scope so that it outlives the cacher, whose destructor still
    // returns memory to it.
    CountingAllocator allocator;
    {
        BlockMemoryCacher cacher(allocator);
        // The table, room for 256 blocks, comes first.
        ASSERT_EQ(1u, allocator.live.size());
        EXPECT_EQ(256 * sizeof(UInt8*), allocator.sizes[0]);

        UInt8* begin;
        UInt8* end;
        // Past 256 blocks the table doubles, keeping the blocks it had.
        cacher.LockCacheBlockForWrite(299, &begin, &end);
        std::fill(begin, end, UInt8(7));
        cacher.UnlockCacheBlock(299);
        EXPECT_EQ(300, cacher.GetBlockCount());
        // Locking block 299 also creates every block before it: 300 blocks plus the current table.
        EXPECT_EQ(1u + 300u, allocator.live.size());
        EXPECT_EQ(std::count(allocator.sizes.begin(), allocator.sizes.end(), 512 * sizeof(UInt8*)), 1);
        EXPECT_EQ(1u, allocator.returned.size()) << "the first table";
        EXPECT_EQ(0, cacher.GetLockCount());
        allocator.returned.clear();

        // Shrinking returns the blocks beyond, the last one first.
        const std::vector<void*> before = allocator.live;
        ASSERT_TRUE(cacher.SetFileLength(300));
        EXPECT_EQ(2, cacher.GetBlockCount());
        // 300 bytes need two 256-byte blocks, so 298 of the 300 go back. The exact count also
        // shows that the enlarged table is kept.
        ASSERT_EQ(298u, allocator.returned.size());
        EXPECT_EQ(before.back(), allocator.returned.front());
        allocator.returned.clear();
    }
    // The destructor returns the rest, blocks last first, then the table.
    EXPECT_TRUE(allocator.live.empty());
    // Two remaining blocks and the table.
    ASSERT_EQ(3u, allocator.returned.size());
}

TEST(ResourceImage, LoadsWholeOrNothing)
{
    ScratchFolder folder;
    const std::vector<UInt8> bytes = CountingBytes(300);
    ResourceImage image(MakeFile(folder, "f.resourceImage", bytes), false);
    ASSERT_NE(nullptr, image.GetData());
    EXPECT_EQ(300, image.GetSize());
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), image.GetData()));
    EXPECT_TRUE(image.ContainsRange(100, 200));
    // 101 + 200 is 301, one past the image's 300 bytes.
    EXPECT_FALSE(image.ContainsRange(101, 200));

    LogCapture log;
    ResourceImage missing(folder / "missing", false);
    EXPECT_EQ(nullptr, missing.GetData());
    EXPECT_EQ(0, missing.GetSize());
    EXPECT_EQ(1, log.Count("Resource image couldn't be loaded completely"));

    ResourceImage streamed(folder / "s.streamingResourceImage", true);
    // Constructed with true, the image holds no data, just the path.
    EXPECT_EQ(nullptr, streamed.GetData());
    EXPECT_EQ(folder / "s.streamingResourceImage", streamed.GetPath());
}
} // namespace BlockStoreTests
