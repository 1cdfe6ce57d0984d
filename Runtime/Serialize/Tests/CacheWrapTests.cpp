/*
 * Reads and writes bytes through block-wise wrappers and compares the result with stores whose
 * contents are known. A reader is bound to a byte range with Init, moved with Skip, Align or a
 * read, and closed with End, which gives its final position; a writer runs from Begin to End. The
 * stores are vectors in memory or scratch files, and many cases make a run cross a block end.
 * Range errors are seen through the failed flag, zeroed outputs and a log capture, which must
 * exist before the reader that is to fail.
 */
#include "Runtime/Serialize/CacheWrap.h"
#include "Runtime/Serialize/FileCacher.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/ResourceImage.h"
#include "Runtime/Utilities/Tests/LogCapture.h"
#include "cmake/ScratchFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
const char* const kCorrupted = "is corrupted! Remove it and launch quarn again!\n[Position out of bounds!]";

std::vector<UInt8> CountingCacheBytes(int size)
{
    // Byte i holds i modulo 256: offset 255 holds 255 and offset 256 holds 0 again. A read from
    // the wrong place shows up unless it is off by a multiple of 256.
    std::vector<UInt8> bytes(static_cast<size_t>(size));
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<UInt8>(i);
    return bytes;
}
} // namespace

TEST(CacheWrapReader, ReadAcrossABlockEndContinuesInTheNextBlock)
{
    std::vector<UInt8> bytes = CountingCacheBytes(600);
    MemoryCacher cache(bytes);
    CacheWrapReader reader;
    reader.Init(cache, 0, 600);
    // Two bytes are left in the first 256-byte block, so the read of four takes 254 and 255 from
    // it and 0 and 1 from the next.
    reader.Skip(254);
    UInt8 four[4];
    reader.Read(four, 4);
    EXPECT_EQ((std::vector<UInt8>{ 254, 255, 0, 1 }), std::vector<UInt8>(four, four + 4));
    EXPECT_EQ(258, reader.GetPosition());
    // The next read is served from the new block's fast path.
    UInt8 next;
    reader.Read(next);
    EXPECT_EQ(2, next);
    EXPECT_EQ(259, reader.End());
    EXPECT_EQ(0, cache.GetLockCount());
}

TEST(CacheWrapReader, ReadPastTheRangeReportsAndYieldsZeros)
{
    struct Case
    {
        const char* name;
        int storeSize;
        int expectedReports;  // the range test, plus the length test when the store ends there
    };
    const Case cases[] = {
        { "range ends inside the store", 100, 1 },
        { "range ends with the store", 40, 2 },
    };
    for (const Case& c : cases)
    {
        std::vector<UInt8> bytes(static_cast<size_t>(c.storeSize), 0xAB);
        MemoryCacher cache(bytes);
        LogCapture log;
        CacheWrapReader reader;
        reader.Init(cache, 0, 40);
        reader.Skip(39);
        UInt8 last = 0;
        reader.Read(last);
        EXPECT_EQ(0xAB, last) << c.name;
        EXPECT_EQ(0, log.Total()) << c.name;

        // Starts non-zero so that the 0 afterwards proves that the failed read wrote to its output
        // rather than leaving it alone.
        UInt8 beyond = 0x55;
        reader.Read(beyond);
        EXPECT_EQ(0, beyond) << c.name;
        EXPECT_EQ(c.expectedReports, log.Count(std::string("The file 'MemoryStream' ") + kCorrupted)) << c.name;
        EXPECT_TRUE(reader.HasFailed()) << c.name;

        // Reported once: later reads are silent zeros.
        SInt32 more = 7;
        reader.Read(more);
        reader.ReadDirect(&more, 4);
        EXPECT_EQ(0, more) << c.name;
        EXPECT_EQ(c.expectedReports, log.Total()) << c.name;
    }
}

TEST(CacheWrapReader, EveryBlockIsClippedToTheObjectsRange)
{
    // Two objects side by side: the first is [0, 300), so its range ends inside block 1.
    std::vector<UInt8> bytes(600, 0x11);
    // The neighbour's bytes differ from the first object's, so a block clipped to its own end
    // instead of the range would show as 0xEE.
    std::fill(bytes.begin() + 300, bytes.end(), 0xEE);
    MemoryCacher cache(bytes);
    LogCapture log;
    CacheWrapReader reader;
    reader.Init(cache, 0, 300);
    reader.Skip(296);
    SInt32 inside = 0;
    reader.Read(inside);
    EXPECT_EQ(0x11111111, inside);
    EXPECT_EQ(0, log.Total());

    // Any read that would reach the neighbour, fast or not, fails instead.
    UInt8 neighbour = 0x42;
    reader.Read(neighbour);
    EXPECT_EQ(0, neighbour);
    EXPECT_TRUE(reader.HasFailed());
    EXPECT_EQ(1, log.Count(kCorrupted));
}

TEST(CacheWrapReader, ObjectStartingInsideABlockReadsOnlyItsRange)
{
    std::vector<UInt8> bytes = CountingCacheBytes(1024);
    MemoryCacher cache(bytes);
    CacheWrapReader reader;
    // The range [500, 600) takes its first 12 bytes from block 1, which ends at 512, and the other
    // 88 from block 2. Positions are those of the store, not of the range, hence 600 from End.
    reader.Init(cache, 500, 100);
    std::vector<UInt8> out(100);
    reader.ReadDirect(out.data(), 100);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), bytes.begin() + 500));
    EXPECT_EQ(600, reader.End());
    EXPECT_FALSE(reader.HasFailed());
}

TEST(CacheWrapReader, ReadDirectTakesWholeBlocksFromTheStore)
{
    ScratchFolder folder;
    const std::vector<UInt8> bytes = CountingCacheBytes(1000);
    ASSERT_TRUE(WriteWholeFile(bytes.data(), 1000, folder / "f"));
    FileCacherRead cache(folder / "f", 64, 2);
    CacheWrapReader reader;
    reader.Init(cache, 0, 1000);
    // With 64-byte blocks the run [10, 910) takes 54 bytes from block 0, 832 bytes from the whole
    // blocks 1 to 13 and 14 bytes from block 14.
    reader.Skip(10);
    std::vector<UInt8> out(900);
    reader.ReadDirect(out.data(), 900);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), bytes.begin() + 10));
    UInt8 after = 0;
    reader.Read(after);
    EXPECT_EQ(bytes[910], after);
    EXPECT_EQ(911, reader.End());
    // Only the blocks at the run's two ends went through the block cache.
    EXPECT_LE(cache.GetCachedBlockCount(), 2);
}

// A run is mapped only from a file store that allows it, only when the run
// lies inside the object's range (the extra bytes after it need only lie in
// the file); otherwise nothing moves and the caller reads the run as usual.
TEST(CacheWrapReader, MapDirectMapsARunInsideTheRangeFromAMappingStoreOnly)
{
    ScratchFolder folder;
    const std::vector<UInt8> bytes = CountingCacheBytes(1000);
    ASSERT_TRUE(WriteWholeFile(bytes.data(), 1000, folder / "f"));
    struct Case
    {
        const char* name;
        bool storeMaps;
        int rangeEnd;
        int run;
        // Bytes wanted after the run. With a run of 900 and 4 extra the mapping ends at 914, past
        // the range end of 910 but inside the 1000-byte file, so it is made; with a run of 988 it
        // would end at 1002 and is refused.
        int extra;
        bool mapped;
    };
    // Every case starts at position 10 of a range [0, rangeEnd).
    const Case cases[] = {
        { "inside the range", true, 1000, 900, 0, true },
        { "extra bytes past the range, inside the file", true, 910, 900, 4, true },
        { "extra bytes past the file", true, 1000, 988, 4, false },
        { "run leaves the range", true, 900, 900, 0, false },
        { "store does not map", false, 1000, 900, 0, false },
        { "empty run", true, 1000, 0, 0, false },
    };
    for (const Case& c : cases)
    {
        FileCacherRead cache(folder / "f", 64, 2, c.storeMaps);
        CacheWrapReader reader;
        reader.Init(cache, 0, c.rangeEnd);
        reader.Skip(10);
        MappedFileRange mapping;
        EXPECT_EQ(c.mapped, reader.MapDirect(c.run, c.extra, mapping)) << c.name;
        EXPECT_EQ(c.mapped, mapping.IsMapped()) << c.name;
        // A refused mapping must not set the failed flag, because that would turn the ordinary
        // read that follows into zeros.
        EXPECT_FALSE(reader.HasFailed()) << c.name;
        if (c.mapped)
        {
            EXPECT_TRUE(std::equal(mapping.GetData(), mapping.GetData() + c.run + c.extra, bytes.begin() + 10)) << c.name;
            EXPECT_EQ(10 + c.run, reader.GetPosition()) << c.name;
        }
        else
            EXPECT_EQ(10, reader.GetPosition()) << c.name;
        reader.End();
    }
}

TEST(CacheWrapReader, AFailedBlockFailsTheReadAndIsNeverUsed)
{
    ScratchFolder folder;
    const std::vector<UInt8> bytes(256, 0x77);
    ASSERT_TRUE(WriteWholeFile(bytes.data(), 256, folder / "f"));
    FileCacherRead cache(folder / "f", 64, 4);
    // Shrinks the file after the cache was opened on 256 bytes. Block 1 covers 64 to 127 but the
    // file now ends at 100, so its load comes up short.
    ASSERT_EQ(0, truncate((folder / "f").c_str(), 100));

    LogCapture log;
    CacheWrapReader reader;
    reader.Init(cache, 0, 256);
    std::vector<UInt8> out(200, 0x55);
    for (int i = 0; i < 200; i += 4)
        reader.Read(&out[i], 4);
    EXPECT_TRUE(reader.HasFailed());
    EXPECT_TRUE(std::all_of(out.begin(), out.begin() + 64, [](UInt8 b) { return b == 0x77; }));
    // Bytes 64 to 99 are still on disk, yet come out as 0: a block that loaded partly is not used
    // at all. The 34 reads from there on share one report.
    EXPECT_TRUE(std::all_of(out.begin() + 64, out.end(), [](UInt8 b) { return b == 0; }));
    EXPECT_EQ(1, log.Count("Failed to read"));
}

TEST(CacheWrapReader, CountsAreCheckedAgainstTheBytesLeft)
{
    // Blocks of the store are 256 bytes: the range [0, 64) lies in one block,
    // [200, 600) goes on past the first block's end, and the range [0, 600)
    // runs to the store's end.
    std::vector<UInt8> bytes(600);
    MemoryCacher cache(bytes);
    struct Case { const char* name; int start; int size; SInt64 count; SInt64 itemSize; bool ok; };
    const Case cases[] = {
        { "fits exactly", 0, 64, 15, 4, true },
        { "one item too many", 0, 64, 16, 4, false },
        { "negative", 0, 64, -1, 1, false },
        { "huge", 0, 64, 0x7fffffff, 16, false },
        { "none", 0, 64, 0, 4, true },
        { "none, item size 0", 0, 64, 5, 0, true },
        { "past the block, inside the range", 200, 400, 100, 3, true },
        { "to the range end across blocks", 200, 400, 99, 4, true },
        { "one past the range end across blocks", 200, 400, 397, 1, false },
        { "past the range, inside the store", 200, 300, 300, 1, false },
        { "past the store", 0, 600, 150, 4, false },
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        CacheWrapReader reader;
        reader.Init(cache, c.start, c.size);
        // Four bytes are used up first, so [0, 64) has 60 left: 15 items of 4 fit and 16 do not.
        // From 204 the range up to 600 has 396 left, so 99 items of 4 fit and 397 single bytes do
        // not. The huge case asks for 0x7fffffff * 16 bytes, which would wrap to -16 in 32 bits.
        reader.Skip(4);
        EXPECT_EQ(c.ok, reader.CheckAvailable(c.count, c.itemSize)) << c.name;
        EXPECT_EQ(!c.ok, reader.HasFailed()) << c.name;
        EXPECT_EQ(c.ok ? 0 : 1, log.Count(kCorrupted) > 0 ? 1 : 0) << c.name;
    }
}

TEST(CacheWrapReader, RangeOutsideTheStoreFailsAtOnce)
{
    std::vector<UInt8> bytes(64);
    MemoryCacher cache(bytes);
    LogCapture log;
    CacheWrapReader reader;
    // The range [32, 96) runs past the 64-byte store, so Init itself fails. No block is locked
    // then, which is why the lock count is 0 without a call to End.
    reader.Init(cache, 32, 64);
    EXPECT_TRUE(reader.HasFailed());
    EXPECT_EQ(1, log.Count(kCorrupted));
    SInt32 value = 3;
    reader.Read(value);
    EXPECT_EQ(0, value);
    EXPECT_EQ(0, cache.GetLockCount());
}

TEST(CacheWrapReader, AlignSkipsToTheNextMultipleOfFour)
{
    std::vector<UInt8> bytes = CountingCacheBytes(32);
    MemoryCacher cache(bytes);
    CacheWrapReader reader;
    reader.Init(cache, 0, 32);
    reader.Align();
    EXPECT_EQ(0, reader.GetPosition());
    reader.Skip(5);
    reader.Align();
    EXPECT_EQ(8, reader.GetPosition());
    reader.Align();
    EXPECT_EQ(8, reader.GetPosition());
}

TEST(CacheWrapReader, ResourceImageDataMustLieInsideTheImage)
{
    ScratchFolder folder;
    const std::vector<UInt8> bytes = CountingCacheBytes(64);
    ASSERT_TRUE(WriteWholeFile(bytes.data(), 64, folder / "img"));
    ResourceImage image(folder / "img", false);
    std::vector<UInt8> stream(16);
    MemoryCacher cache(stream);

    LogCapture log;
    CacheWrapReader reader;
    reader.Init(cache, 0, 16);
    // No image is selected yet, so even a request that would fit gets null and a report; the
    // second report comes from the request below that ends at 65.
    EXPECT_EQ(nullptr, reader.FetchResourceImageData(0, 4));
    reader.SetSelectedResourceImage(&image);
    // Offsets are checked against the 64-byte image and not the 16-byte stream: 60 + 4 ends
    // exactly at the image's end and is allowed, 60 + 5 is not.
    EXPECT_EQ(image.GetData() + 60, reader.FetchResourceImageData(60, 4));
    EXPECT_EQ(nullptr, reader.FetchResourceImageData(60, 5));
    EXPECT_EQ(2, log.Count("Resource image for 'MemoryStream' couldn't be loaded!"));

    ResourceImageRange range;
    ASSERT_TRUE(reader.GetResourceImageRange(8, 16, range));
    EXPECT_EQ(8, range.offset);
    EXPECT_EQ(16, range.size);
}

TEST(CacheWrapWriter, WriteThatFillsTheBlockMovesToTheNextOne)
{
    std::vector<UInt8> bytes;
    MemoryCacher cache(bytes);
    CacheWrapWriter writer;
    writer.Begin(cache);
    const std::vector<UInt8> filler(252, 9);
    writer.Write(filler.data(), filler.size());
    EXPECT_EQ(256u, bytes.size());
    const UInt32 word = 0x04030201;
    writer.Write(word);
    EXPECT_EQ(256, writer.GetPosition());
    // The block-crossing path locked the next block (growing the vector) already.
    EXPECT_EQ(512u, bytes.size());
    ASSERT_TRUE(writer.End());
    // End cuts the store back to the written length, dropping the block that was locked ahead.
    EXPECT_EQ(256u, bytes.size());
    EXPECT_EQ(0x01, bytes[252]);
    EXPECT_EQ(0x04, bytes[255]);
    EXPECT_EQ(0, cache.GetLockCount());
}

TEST(CacheWrapWriter, LongRunsAndAlignmentRoundTrip)
{
    std::vector<UInt8> bytes;
    MemoryCacher cache(bytes);
    CacheWrapWriter writer;
    writer.Begin(cache);
    const UInt8 one = 0xCC;
    writer.Write(one);
    // Pads the single byte with three zeros; the second call finds position 4 aligned and adds
    // nothing. The run of 1000 then makes 1004 bytes and passes over three block ends.
    writer.Align();
    EXPECT_EQ(4, writer.GetPosition());
    writer.Align();
    EXPECT_EQ(4, writer.GetPosition());
    const std::vector<UInt8> run = CountingCacheBytes(1000);
    writer.Write(run.data(), run.size());
    ASSERT_TRUE(writer.End());
    ASSERT_EQ(1004u, bytes.size());
    EXPECT_EQ((std::vector<UInt8>{ 0xCC, 0, 0, 0 }), std::vector<UInt8>(bytes.begin(), bytes.begin() + 4));
    EXPECT_TRUE(std::equal(run.begin(), run.end(), bytes.begin() + 4));
}

TEST(CacheWrapWriter, AReadOnlyStoreTakesNothingAndRefusesTheLength)
{
    ScratchFolder folder;
    const std::vector<UInt8> bytes = CountingCacheBytes(16);
    ASSERT_TRUE(WriteWholeFile(bytes.data(), 16, folder / "f"));
    FileCacherRead cache(folder / "f", 64, 2);
    CacheWrapWriter writer;
    writer.Begin(cache);
    const SInt32 value = 5;
    writer.Write(value);
    writer.Align();
    // The refusal is expected from End, after a Write and an Align that simply have to return; the
    // writer's caller learns from this result whether the data was stored.
    EXPECT_FALSE(writer.End());
}
