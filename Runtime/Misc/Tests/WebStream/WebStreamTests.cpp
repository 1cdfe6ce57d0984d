// Web streams from containers that xz compressed: the header as it arrives,
// decoding in chunks on the decoder thread, levels and the ready flag, the
// directory, and every way a container can be wrong.

#include "Runtime/Misc/CompressedFileStream.h"
#include "Runtime/Misc/QuarnWebStream.h"
#include "Runtime/Misc/Tests/WebStream/WebStreamContainer.h"
#include "Runtime/Utilities/File.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace WebStreamTest::WebStreamTests
{

namespace
{
typedef QuarnWebStream::ParseResult Parse;

// Points into text, which must outlive each use of the pointer.
const UInt8* Bytes(const std::string& text)
{
    return reinterpret_cast<const UInt8*>(text.data());
}

// A stream that the test holds one reference on.
struct StreamHolder
{
    QuarnWebStream* stream = new QuarnWebStream(nullptr, 0);
    StreamHolder() { stream->Retain(); }
    ~StreamHolder() { stream->Release(); }
    QuarnWebStream* operator->() const { return stream; }

    // Feeds data in pieces of `piece` bytes, the last one marked complete.
    void Feed(const std::string& data, size_t piece = 5000, bool complete = true)
    {
        // With complete false no piece is marked as the last, so the stream stays open and a later
        // Feed can go on with the same download.
        for (size_t at = 0; at < data.size(); at += piece)
        {
            const size_t n = std::min(piece, data.size() - at);
            stream->FeedDownloadedData(Bytes(data) + at, n, complete && at + n == data.size());
        }
        // Empty data never enters the loop, so the end of the download has to be told separately.
        if (data.empty() && complete)
            stream->FeedDownloadedData(nullptr, 0, true);
    }
};

// The cast is unchecked: it holds for streams made as StreamHolder makes them, whose sink keeps
// its data in memory, and not for one that decodes into the disk cache.
CompressedFileStreamMemory& Memory(QuarnWebStream* stream)
{
    return static_cast<CompressedFileStreamMemory&>(stream->GetSink());
}

// A contained file's bytes as the memory sink keeps them.
std::string FileFromBlocks(QuarnWebStream* stream, const std::string& name)
{
    const CompressedFileStream::Directory& directory = Memory(stream).GetDirectory();
    auto found = directory.find(name);
    // A marker and not "", so that a file missing from the directory differs from one that is
    // listed and empty.
    if (found == directory.end())
        return "<not listed>";
    std::string out;
    // start and end are offsets in the whole decoded data, not in one block. The quotient picks
    // the block and the remainder the byte in it, so a file may cross from one block into the
    // next.
    for (UInt32 i = found->second.start; i < found->second.end; ++i)
        out += static_cast<char>(found->second.data[i / CompressedFileStreamMemory::kBlockSize][i % CompressedFileStreamMemory::kBlockSize]);
    return out;
}

// As a payload: the directory takes 36 bytes, "mainData" goes from 48 to 3051, and "level1" from
// 3056, the next multiple of 16, to 3071.
const std::vector<ContainedFile> kTwoFiles = { { "mainData", std::string(3000, 'm') + "end" }, { "level1", "the first level" } };

TEST(WebStreamHeader, ParsesAsTheBytesArrive)
{
    const std::string v2 = MakeHeader({ 100, 200 }, ContainerOptions());
    ContainerOptions v1Options;
    v1Options.version = 1;
    const std::string v1 = MakeHeader({ 100, 200 }, v1Options);
    // Version 2 has one more word at the end of its fields, which MakeHeader writes as 0.
    ASSERT_EQ(v2.size(), v1.size() + 4);

    // Every prefix needs more, the whole header is complete.
    for (size_t n = 0; n < v2.size(); ++n)
    {
        QuarnWebStream::Header header;
        // The end pointer alone moves, so each call sees a download cut after n bytes. A parser
        // that took a cut string or word for a whole one would fail at that n.
        ASSERT_EQ(QuarnWebStream::ParseHeader(header, Bytes(v2), Bytes(v2) + n), QuarnWebStream::kParseNeedMoreData) << n;
        EXPECT_FALSE(header.parsed);
    }
    for (const std::string* whole : { &v1, &v2 })
    {
        QuarnWebStream::Header header;
        ASSERT_EQ(QuarnWebStream::ParseHeader(header, Bytes(*whole), Bytes(*whole) + whole->size()), QuarnWebStream::kParseComplete);
        EXPECT_TRUE(header.parsed);
        EXPECT_EQ(header.streamVersion, whole == &v1 ? 1u : 2u);
        EXPECT_EQ(header.playerVersion, "3.3.0f4");
        EXPECT_EQ(header.engineVersion, "3.x.x");
        EXPECT_EQ(header.sizeWord, 0x1234u);
        EXPECT_EQ(header.headerSize, whole->size());
        EXPECT_EQ(header.levelsNeeded, 1u);
        ASSERT_EQ(header.levels.size(), 2u);
        EXPECT_EQ(header.levels[0].first, 7u);
        EXPECT_EQ(header.levels[1].uncompressedEnd, 200u);
        // Version 1 has no such word and version 2 holds 0 in it, so both read as 0.
        EXPECT_EQ(header.completeSize, 0u);
    }
    // The header is complete only once header size bytes are there.
    ContainerOptions padded;
    padded.padding = 40;
    const std::string withPadding = MakeHeader({ 100 }, padded);
    QuarnWebStream::Header header;
    // Every field has arrived here and one byte of padding is missing. Were this called complete,
    // the caller would look for the compressed data before its start had arrived.
    EXPECT_EQ(QuarnWebStream::ParseHeader(header, Bytes(withPadding), Bytes(withPadding) + withPadding.size() - 1),
        QuarnWebStream::kParseNeedMoreData);
}

TEST(WebStreamHeader, TellsOtherDataApart)
{
    ContainerOptions wrongSignature;
    wrongSignature.signature = "QuarnWeX";
    ContainerOptions tooFewLevels;
    // MakeHeader is given two levels below, so a need for three could not be met by any amount of
    // data.
    tooFewLevels.levelsNeeded = 3;
    std::string hugeCount = MakeHeader({ 1 }, ContainerOptions());
    // The level count word: after the signature, version, two strings, size
    // word, header size and levels needed.
    hugeCount.replace(9 + 4 + 8 + 6 + 4 + 4 + 4, 4, "\xFF\xFF\xFF\xFF");
    struct Case
    {
        const char* name;
        std::string bytes;
        Parse expected;
    };
    // A prefix that may still become a header asks for more data, and one that cannot is turned
    // down at once: "Quarn" may go on, while "QuarnWebs" has a letter where the signature's zero
    // byte belongs. The huge count also asks for more, since its level entries have not arrived.
    const Case cases[] = {
        { "another signature", MakeHeader({ 1 }, wrongSignature), QuarnWebStream::kParseNotAWebStream },
        { "fewer levels than needed", MakeHeader({ 1, 2 }, tooFewLevels), QuarnWebStream::kParseNotAWebStream },
        { "a PNG", "\x89PNG\r\n\x1a\n", QuarnWebStream::kParseNotAWebStream },
        { "the signature's start", "Quarn", QuarnWebStream::kParseNeedMoreData },
        { "the signature without its end", "QuarnWebs", QuarnWebStream::kParseNotAWebStream },
        { "nothing", "", QuarnWebStream::kParseNeedMoreData },
        { "billions of levels", hugeCount, QuarnWebStream::kParseNeedMoreData },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        QuarnWebStream::Header header;
        EXPECT_EQ(QuarnWebStream::ParseHeader(header, Bytes(c.bytes), Bytes(c.bytes) + c.bytes.size()), c.expected);
    }
}

TEST(WebStream, DecodesIntoMemoryWhateverThePieces)
{
    ContainerOptions v1;
    v1.version = 1;
    // A header that ends a few bytes before the first chunk's end, so the
    // LZMA properties straddle two chunks.
    ContainerOptions straddling;
    straddling.padding = 0;
    const std::string probe = MakeHeader({ 0 }, straddling);
    // The probe has one level, as the real container will, so both headers have the same fixed
    // part. With this padding the header ends 5 bytes before the chunk does: of the 13 bytes of
    // LZMA header, 5 fall in the first chunk and 8 in the second.
    straddling.padding = static_cast<std::uint32_t>(QuarnWebStream::kChunkSize - 5 - probe.size());
    const std::vector<ContainedFile> big = { { "a", NoiseBytes(300000, 7) }, { "b", "bee" } };
    struct Case
    {
        const char* name;
        std::vector<ContainedFile> files;
        ContainerOptions options;
        size_t piece;
    };
    // The piece is how much each call feeds, apart from the chunks the decoder works in. 7 bytes
    // splits even the header's words, and 1 << 20 is more than the small container holds, so it
    // arrives in one call.
    const Case cases[] = {
        { "version 2, small pieces", kTwoFiles, ContainerOptions(), 7 },
        { "version 1, one piece", kTwoFiles, v1, 1 << 20 },
        { "several chunks, a short last one", big, ContainerOptions(), 40000 },
        { "properties across chunks", big, straddling, 0x8000 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string container = MakeContainer(c.files, {}, c.options);
        StreamHolder holder;
        holder.Feed(container, c.piece);
        holder->WaitForDecoder();
        EXPECT_EQ(holder->GetError(), nullptr) << holder->GetError();
        EXPECT_TRUE(holder->IsDecodingComplete());
        EXPECT_TRUE(holder->IsReady());
        EXPECT_EQ(holder->GetCompletedLevels(), 1);
        EXPECT_EQ(holder->GetHeader().streamVersion, c.options.version);
        // Consumed bytes are counted from the end of the header, so a finished stream has used all
        // that follows it, the short last chunk included.
        EXPECT_EQ(holder->GetConsumedBytes(), static_cast<int>(container.size() - holder->GetHeader().headerSize));
        for (const ContainedFile& file : c.files)
            EXPECT_TRUE(FileFromBlocks(holder.stream, file.name) == file.bytes) << file.name;
    }
}

TEST(WebStream, LevelsCompleteAsTheirFilesAreDecoded)
{
    // Level 1 is small and comes first; level 2 is noise that decodes only
    // as it arrives.
    const std::vector<ContainedFile> files = { { "mainData", "first level data" }, { "level1", NoiseBytes(700000, 3) } };
    ContainerOptions options;
    options.levelsNeeded = 1;
    const std::string container = MakeContainer(files, { 1, 1 }, options);
    StreamHolder holder;
    // Taken after the holder was made, so this stream is already in the count. That is why the
    // last check expects one less although the holder still has its reference.
    const int liveBefore = QuarnWebStream::GetLiveStreamCount();

    // Two full chunks reach the decoder; the rest has not arrived.
    holder.Feed(container.substr(0, 2 * QuarnWebStream::kChunkSize), QuarnWebStream::kChunkSize, false);
    // WaitForDecoder is kept for the finished download, so this polls. At the deadline the loop
    // just ends, and the checks below fail instead of the test hanging.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto decodedBoth = [&] {
        // The header must be parsed before its size means anything, hence the order. Consumed
        // bytes leave the header out, so it is added to compare with the two chunks fed.
        return holder->IsHeaderParsed() &&
               holder->GetConsumedBytes() + static_cast<int>(holder->GetHeader().headerSize) == 2 * QuarnWebStream::kChunkSize;
    };
    while (!decodedBoth() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // With the download still open, the per-frame update is what brings the level count and the
    // ready flag up to date with the decoder.
    UpdateAllWebStreams();
    EXPECT_TRUE(holder->IsReady());
    EXPECT_EQ(holder->GetCompletedLevels(), 1);
    EXPECT_FALSE(holder->IsDecodingComplete());
    // A file is listed only once it is decoded completely.
    EXPECT_EQ(FileFromBlocks(holder.stream, "mainData"), "first level data");
    EXPECT_EQ(FileFromBlocks(holder.stream, "level1"), "<not listed>");
    EXPECT_EQ(QuarnWebStream::GetLiveStreamCount(), liveBefore);

    holder.Feed(container.substr(2 * QuarnWebStream::kChunkSize));
    holder->WaitForDecoder();
    EXPECT_EQ(holder->GetCompletedLevels(), 2);
    EXPECT_TRUE(FileFromBlocks(holder.stream, "level1") == files[1].bytes);
    // Every level complete: no more per-frame updates for it.
    EXPECT_EQ(QuarnWebStream::GetLiveStreamCount(), liveBefore - 1);
}

TEST(WebStream, ReadyWaitsForTheLevelsNeeded)
{
    ContainerOptions options;
    options.levelsNeeded = 2;
    StreamHolder holder;
    holder.Feed(MakeContainer(kTwoFiles, { 1, 1 }, options));
    holder->WaitForDecoder();
    EXPECT_TRUE(holder->IsReady());
    EXPECT_EQ(holder->GetCompletedLevels(), 2);

    // The same data with a third level past its end never gets ready.
    const std::string payload = MakePayload(kTwoFiles);
    // The levels end at 10, 3071 and 3072, and the data at 3071. Two levels complete and the third
    // lacks one byte, which is no error: the data decodes to its declared size, but the three
    // levels needed are not reached.
    const std::string beyond = MakeHeader({ 10, static_cast<std::uint32_t>(payload.size()), static_cast<std::uint32_t>(payload.size()) + 1 },
                                   [] {
                                       ContainerOptions o;
                                       o.levelsNeeded = 3;
                                       return o;
                                   }()) +
                               CompressWithXz(payload);
    StreamHolder partial;
    partial.Feed(beyond);
    partial->WaitForDecoder();
    EXPECT_EQ(partial->GetError(), nullptr);
    EXPECT_EQ(partial->GetCompletedLevels(), 2);
    EXPECT_FALSE(partial->IsReady());
}

TEST(WebStream, BadContainersEndWithTheirError)
{
    const std::string payload = MakePayload({ { "mainData", NoiseBytes(20000, 5) }, { "level1", "the first level" } });
    const std::string header = MakeHeader({ static_cast<std::uint32_t>(payload.size()) }, ContainerOptions());
    const std::string lzma = CompressWithXz(payload);
    // The noise hardly compresses. This makes sure that the range damaged below, bytes 100 to
    // 1999, lies inside the compressed data.
    ASSERT_GT(lzma.size(), 20000u);

    std::string unknownSize = lzma;
    // Bytes 5 to 12 of the LZMA header are the uncompressed size, low byte first. All 0xFF is how
    // the format says that the size is unknown.
    unknownSize.replace(5, 8, std::string(8, '\xFF'));
    std::string tooLarge = lzma;
    // 0x80000000, one more than a signed 32-bit integer holds. The length is passed because the
    // literal contains zero bytes, which would otherwise end the string.
    tooLarge.replace(5, 8, std::string("\x00\x00\x00\x80\x00\x00\x00\x00", 8));
    std::string hugeDictionary = lzma;
    // Bytes 1 to 4 are the dictionary size, low byte first: 0x80000000 is 2 GiB.
    hugeDictionary.replace(1, 4, std::string("\x00\x00\x00\x80", 4));
    std::string overTheMemoryLimit = lzma;
    // 0x20000001, one byte more than 512 MiB. It fits a signed 32-bit integer, so it gets past the
    // check that stops the 2 GB size and ends with an error of its own.
    overTheMemoryLimit.replace(5, 8, std::string("\x01\x00\x00\x20\x00\x00\x00\x00", 8));
    std::string badProperties = lzma;
    // The first byte packs three LZMA parameters and is at most 224, so 255 stands for no valid
    // set.
    badProperties[0] = '\xFF';
    std::string corrupt = lzma;
    // Starts at 100 to leave the 13-byte LZMA header whole, so that the failure comes from
    // decompressing and not from the properties.
    for (size_t i = 100; i < 2000; ++i)
        corrupt[i] = static_cast<char>(corrupt[i] ^ 0x5A);
    ContainerOptions longHeader;
    longHeader.padding = QuarnWebStream::kChunkSize;
    // A directory that names more files than it holds.
    std::string shortDirectory = payload;
    // The directory's words have their high byte first, so this says 9 files where 2 are listed.
    // What follows the second entry is alignment and file data.
    shortDirectory.replace(0, 4, std::string("\x00\x00\x00\x09", 4));
    // A file that would end past the declared data.
    std::string pastTheEnd = payload;
    // Offset 17 is the first entry's size: 4 bytes of count, 9 of "mainData" with its zero, 4 of
    // start. It becomes 0x100000, about 1 MB, in a payload of 20063 bytes.
    pastTheEnd.replace(4 + 9 + 4, 4, std::string("\x00\x10\x00\x00", 4));

    struct Case
    {
        const char* name;
        std::string container;
        const char* error;
    };
    const Case cases[] = {
        { "cut short", header + lzma.substr(0, lzma.size() / 2), "Bad file length." },
        { "nothing after the header", header, "Bad file length." },
        { "a header longer than a chunk", MakeHeader({ 10 }, longHeader) + lzma, "Invalid Quarn Web File (Can't parse header)." },
        { "size unknown", header + unknownSize, "Invalid Quarn Web File (Couldn't Decode Properties)." },
        { "size of 2 GB", header + tooLarge, "Invalid Quarn Web File (Couldn't Decode Properties)." },
        { "a 2 GiB dictionary", header + hugeDictionary, "Invalid Quarn Web File (Dictionary too large)." },
        { "more than memory holds", header + overTheMemoryLimit, "Invalid Quarn Web File (Declared size too large)." },
        { "bad properties", header + badProperties, "Invalid Quarn Web File (Couldn't Decode Properties)." },
        { "corrupt data", header + corrupt, "Invalid Quarn Web File (Decompression Failure)." },
        { "short directory", header + CompressWithXz(shortDirectory), "Invalid Quarn Web File (Can't read Directory)." },
        { "file past the end", header + CompressWithXz(pastTheEnd), "Invalid Quarn Web File (Can't read Directory)." },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        StreamHolder holder;
        holder.Feed(c.container);
        holder->WaitForDecoder();
        // An ASSERT, because the comparison after it means nothing without an error text.
        ASSERT_NE(holder->GetError(), nullptr);
        EXPECT_STREQ(holder->GetError(), c.error);
        EXPECT_FALSE(holder->IsReady());
        EXPECT_EQ(holder->GetCompletedLevels(), 0);
        UpdateAllWebStreams(); // progress stops
        EXPECT_EQ(holder->GetCompletedLevels(), 0);
    }
}

// A 78-byte download that asks for a 2 GiB dictionary fails before the
// decoder allocates anything, whatever the pieces it arrives in.
TEST(WebStream, AHostileDictionaryFailsTheStream)
{
    std::string container;
    ASSERT_TRUE(ReadWholeFile(container, QUARN_SOURCE_DIR "/Runtime/Misc/Tests/WebStream/Fixtures/lzma-dictionary-2GiB.bin"));
    // One byte at a time, an odd size that splits the fields, and everything in one call.
    for (size_t piece : { size_t(1), size_t(7), container.size() })
    {
        StreamHolder holder;
        holder.Feed(container, piece);
        holder->WaitForDecoder();
        EXPECT_STREQ(holder->GetError(), "Invalid Quarn Web File (Dictionary too large).") << piece;
    }
}

TEST(WebStream, DataPastTheDeclaredSizeIsIgnored)
{
    // The level and the LZMA size are those of the two files alone. Three chunks of noise make
    // sure that whole chunks, not just the rest of one, come after the declared end.
    const std::string container = MakeContainer(kTwoFiles) + NoiseBytes(3 * QuarnWebStream::kChunkSize, 11);
    StreamHolder holder;
    holder.Feed(container, 50000);
    holder->WaitForDecoder();
    EXPECT_EQ(holder->GetError(), nullptr);
    EXPECT_EQ(FileFromBlocks(holder.stream, "level1"), "the first level");
}

TEST(WebStream, TheDirectoryMustFitTheFirstBlock)
{
    // Enough long names that the directory runs past 102400 bytes.
    std::vector<ContainedFile> files;
    // An entry takes the name, its zero and 8 bytes, here 260 to 262 bytes, so 500 of them come to
    // 130894 with the count.
    for (int i = 0; i < 500; ++i)
        files.push_back({ std::string(250, 'a') + std::to_string(i), "x" });
    StreamHolder holder;
    holder.Feed(MakeContainer(files));
    holder->WaitForDecoder();
    EXPECT_STREQ(holder->GetError(), "Invalid Quarn Web File (Can't read Directory).");
    EXPECT_EQ(holder->GetCompletedLevels(), 0);
}

TEST(WebStream, ReleasingStopsAnUnfinishedDecoder)
{
    // Taken before the holder exists, so a live stream shows as one more.
    const int liveBefore = QuarnWebStream::GetLiveStreamCount();
    {
        StreamHolder holder;
        // The 55-byte header and at most 45 bytes of LZMA data, not marked complete: the decoder
        // is left waiting for more. Leaving the scope must end it without the rest, or the test
        // would hang here.
        holder.Feed(MakeContainer(kTwoFiles).substr(0, 100), 100, false);
        EXPECT_EQ(QuarnWebStream::GetLiveStreamCount(), liveBefore + 1);
    }
    EXPECT_EQ(QuarnWebStream::GetLiveStreamCount(), liveBefore);
}
} // namespace
} // namespace WebStreamTest::WebStreamTests
