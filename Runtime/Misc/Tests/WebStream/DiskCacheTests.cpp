// The disk cache: "__info" files, the cache's entries, expiry and eviction,
// and web streams decoded into cache folders, also from directories that a
// careless or hostile writer made.

#include "Runtime/Misc/CachingManager.h"
#include "Runtime/Misc/CompressedFileStreamDiskCache.h"
#include "Runtime/Misc/QuarnWebStream.h"
#include "Runtime/Misc/Tests/WebStream/WebStreamContainer.h"
#include "Runtime/Utilities/File.h"
#include "cmake/ScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/file.h>

#include <filesystem>

namespace WebStreamTest::DiskCacheTests
{
namespace fs = std::filesystem;

namespace
{
// A file that cannot be opened reads as "", so a missing file shows up as a failed comparison and
// not as an exception.
std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces what the file held. The temporary stream closes at the end of its statement, so the
// text can be read back right after the call.
void WriteText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Each test has documents of its own (tests run side by side) and no cache
// left over from another.
class DiskCacheTest : public ::testing::Test
{
protected:
    // The caches root follows XDG_DATA_HOME, so the variable is set before the root is asked for.
    // If the root lies elsewhere the ASSERT keeps the test body from running; without it the tests
    // would write and delete in the user's own documents.
    void SetUp() override
    {
        m_Home = TestScratchFolder().Path();
        const char* previous = std::getenv("XDG_DATA_HOME");
        // Copied, since setenv may invalidate the pointer that getenv gave. An unset variable and
        // an empty one both become "", and TearDown unsets the variable for both.
        m_PreviousData = previous ? previous : "";
        setenv("XDG_DATA_HOME", m_Home.c_str(), 1);
        m_Root = GetCachesRoot();
        ASSERT_EQ(m_Root, m_Home + "/quarn/Documents/Quarn");
    }
    void TearDown() override
    {
        GetCachingManager().Clear();
        if (m_PreviousData.empty())
            unsetenv("XDG_DATA_HOME");
        else
            setenv("XDG_DATA_HOME", m_PreviousData.c_str(), 1);
    }

    // The manager owns the cache, so the reference holds only until the manager drops or replaces
    // it. The name must match the "Downloads" folder that CachedFolder writes in.
    Cache& UseCache(std::int64_t maximumBytes, int expirySeconds = 3600)
    {
        GetCachingManager().SetCurrentCache(std::make_unique<Cache>("Downloads", maximumBytes, expirySeconds));
        return *GetCachingManager().GetCurrentCache();
    }

    // A folder inside the cache written at `time`, with size bytes of content.
    std::string CachedFolder(const std::string& name, std::time_t time)
    {
        // "__info" is the one file written here; the bytes a folder counts for are the number its
        // test passes to AddEntry.
        const std::string folder = m_Root + "/Downloads/" + name;
        fs::create_directories(folder);
        EXPECT_GT(WriteCacheInfoFile(folder, { "file" }, time), 0);
        return folder;
    }

    // Decodes container as a cached download; the stream's error or "".
    std::string DecodeCached(const std::string& container, size_t piece = 50000)
    {
        QuarnWebStream* stream = new QuarnWebStream("http://example.invalid/game.quarnweb", 3);
        stream->Retain();
        for (size_t at = 0; at < container.size(); at += piece)
        {
            // The last piece carries the complete flag: 120000 bytes in pieces of 50000 go as
            // 50000, 50000 and 20000, with the flag on the third.
            const size_t n = std::min(piece, container.size() - at);
            stream->FeedDownloadedData(reinterpret_cast<const UInt8*>(container.data()) + at, n, at + n == container.size());
        }
        stream->WaitForDecoder();
        EXPECT_TRUE(stream->GetSink().IsDiskCache());
        // Read after the decoder has finished and copied before Release, which may destroy the
        // stream.
        const std::string error = stream->GetError() ? stream->GetError() : "";
        const int completed = stream->GetCompletedLevels();
        stream->Release();
        // The containers fed here declare one level each, so a decode without error completes 1
        // and a failed one 0.
        EXPECT_EQ(completed, error.empty() ? 1 : 0);
        return error;
    }

    // Work folders left in "Temp".
    size_t WorkFolders() const
    {
        const fs::path temporary = m_Root + "/Temp";
        // directory_iterator throws on a missing folder, and a test may get here before anything
        // has made "Temp".
        if (!fs::exists(temporary))
            return 0;
        return static_cast<size_t>(std::distance(fs::directory_iterator(temporary), fs::directory_iterator()));
    }

    std::string m_Home;
    std::string m_Root;
    std::string m_PreviousData;
};

TEST_F(DiskCacheTest, InfoFilesAreLinesOfText)
{
    const std::string folder = m_Home + "/info";
    fs::create_directories(folder);
    // The result is the file's size: "-1", "1000", "2", "a" and "b" with their line ends are 3 + 5
    // + 2 + 2 + 2 = 14 bytes.
    ASSERT_EQ(WriteCacheInfoFile(folder, { "a", "b" }, 1000), 14);
    EXPECT_EQ(ReadText(folder + "/__info"), "-1\n1000\n2\na\nb\n");
    std::time_t time = 0;
    std::vector<std::string> names;
    ASSERT_TRUE(ReadCacheInfoFile(folder, &time, &names));
    EXPECT_EQ(time, 1000);
    EXPECT_EQ(names, (std::vector<std::string> { "a", "b" }));

    struct Case
    {
        const char* name;
        std::string text;
        bool withNames;
        bool readable;
    };
    // The lines are a negative number, the time, the count and then the names. The count is held
    // against the names only when the caller asks for them, so "2" with no names passes in one
    // case and fails in another. Asking for names also needs a line after the count, even when the
    // count is 0.
    const Case cases[] = {
        { "first line 0", "0\n1000\n0\n", false, false },
        { "first line positive", "5\n1000\n0\nx\n", true, false },
        { "empty lines dropped", "-1\n\n1000\n\n1\n\nonly\n", true, true },
        { "a name missing", "-1\n1000\n2\na\n", true, false },
        { "names not asked", "-1\n1000\n2\n", false, true },
        { "no count line", "-1\n1000\n", false, false },
        { "no files, nothing after", "-1\n1000\n0\n", true, false },
        { "no files, a line after", "-1\n1000\n0\nx\n", true, true },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        WriteText(folder + "/__info", c.text);
        std::vector<std::string> read;
        EXPECT_EQ(ReadCacheInfoFile(folder, nullptr, c.withNames ? &read : nullptr), c.readable);
    }
    EXPECT_FALSE(ReadCacheInfoFile(m_Home + "/nowhere", &time, nullptr));
}

TEST_F(DiskCacheTest, WorkFoldersAreNamedByUniqueBytes)
{
    const std::uint8_t bytes[16] = { 0x1F, 0xA0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0xFF };
    // Each byte gives its low half first: 0x1F becomes "f1" and 0xA0 becomes "0a". Sixteen bytes
    // make the 32 characters checked below.
    EXPECT_EQ(CacheFolderNameFromBytes(bytes), "f10a00102030405060708090a0b0c0ff");
    const std::string a = MakeTemporaryCacheFolder();
    const std::string b = MakeTemporaryCacheFolder();
    EXPECT_EQ(a.substr(0, m_Root.size() + 6), m_Root + "/Temp/");
    EXPECT_EQ(fs::path(a).filename().string().size(), 32u);
    EXPECT_NE(a, b);
    EXPECT_TRUE(fs::is_directory(a));
}

TEST_F(DiskCacheTest, EntriesKeepTheirVersionAndExpire)
{
    // Entries expire after 100 seconds here, so the folders 10 and 20 seconds old stay and the one
    // 1000 seconds old goes, from the disk as well as from the list.
    Cache& cache = UseCache(1000, 100);
    const std::time_t now = std::time(nullptr);
    cache.AddEntry(CachedFolder("game@3", now - 10), 100);
    cache.AddEntry(CachedFolder("other", now - 20), 50);
    const std::string expired = CachedFolder("old@1", now - 1000);
    cache.AddEntry(expired, 400);
    // Without "__info" its time is 0: kept, oldest of all.
    const std::string unknown = m_Root + "/Downloads/unknown@x";
    fs::create_directories(unknown);
    cache.AddEntry(unknown, 1);

    EXPECT_FALSE(fs::exists(expired));
    // Oldest first, whatever the order of adding: time 0, then 20 seconds ago, then 10 seconds
    // ago.
    const std::vector<Cache::Entry> entries = cache.GetEntries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(fs::path(entries[0].path).filename(), "unknown@x");
    // The version is the number after '@'. "x" is no number and "other" has no '@', so both give
    // 0.
    EXPECT_EQ(entries[0].version, 0);
    EXPECT_EQ(fs::path(entries[1].path).filename(), "other");
    EXPECT_EQ(entries[1].version, 0);
    EXPECT_EQ(fs::path(entries[2].path).filename(), "game@3");
    EXPECT_EQ(entries[2].version, 3);
    // 100 + 50 + 1; the 400 bytes of the expired folder are not counted.
    EXPECT_EQ(cache.GetBytesUsed(), 151);
}

TEST_F(DiskCacheTest, EvictionTakesTheOldestFoldersNotInUse)
{
    Cache& cache = UseCache(1000);
    const std::time_t now = std::time(nullptr);
    const std::string oldest = CachedFolder("oldest", now - 40);
    const std::string locked = CachedFolder("locked", now - 30);
    const std::string middle = CachedFolder("middle", now - 20);
    const std::string newest = CachedFolder("newest", now - 10);
    // Added out of age order, so that eviction by age cannot be mistaken for eviction by order of
    // adding. The sum of 1200 is over the limit of 1000 and stays so: adding does not evict these
    // folders.
    for (const std::string& folder : { newest, middle, oldest, locked })
        cache.AddEntry(folder, 300);
    EXPECT_EQ(cache.GetBytesUsed(), 1200);

    // Another holder's lock keeps a folder.
    WriteText(locked + "/file", "in use");
    File holder;
    ASSERT_TRUE(holder.Open(locked + "/file", kReadPermission));
    ASSERT_TRUE(holder.Lock(kFileLockExclusive, false));

    // Room for 350 under a limit of 1000 means at most 650 in use. Dropping the oldest leaves 900,
    // the locked folder is passed over, and dropping the middle one leaves 600, so the newest can
    // stay.
    EXPECT_TRUE(cache.FreeSpace(350));
    EXPECT_FALSE(fs::exists(oldest));
    EXPECT_TRUE(fs::exists(locked));
    EXPECT_FALSE(fs::exists(middle));
    EXPECT_TRUE(fs::exists(newest));
    EXPECT_EQ(cache.GetBytesUsed(), 600);

    // A folder already gone only gives its bytes back.
    fs::remove_all(newest);
    // Only the locked folder's 300 bytes remain, and 300 + 800 is over 1000, so the call fails but
    // keeps what it gained. Once the holder closes its file the same request succeeds.
    EXPECT_FALSE(cache.FreeSpace(800));
    EXPECT_EQ(cache.GetBytesUsed(), 300);
    EXPECT_TRUE(fs::exists(locked));
    holder.Close();
    EXPECT_TRUE(cache.FreeSpace(800));
    EXPECT_TRUE(cache.GetEntries().empty());
}

TEST_F(DiskCacheTest, ACompleteDownloadMovesIntoTheCache)
{
    Cache& cache = UseCache(10 << 20);
    // Both files cross an output block; the second sorts first, so it waits
    // in its block until the first is closed.
    const std::vector<ContainedFile> files = { { "b-level", NoiseBytes(0x40000, 1) }, { "a-assets", NoiseBytes(0x40000, 2) },
                                               { "c-small", "tiny" } };
    // The "cached to" line is printed while the stream is decoded and finished, so the capture has
    // to surround the whole of DecodeCached.
    testing::internal::CaptureStdout();
    const std::string error = DecodeCached(MakeContainer(files));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(error, "");

    const std::string destination = m_Root + "/Downloads/<unsupported>";
    EXPECT_NE(printed.find("http://example.invalid/game.quarnweb cached to " + destination + "\n"), std::string::npos) << printed;
    for (const ContainedFile& file : files)
        EXPECT_TRUE(ReadText(destination + "/" + file.name) == file.bytes) << file.name;
    std::vector<std::string> names;
    ASSERT_TRUE(ReadCacheInfoFile(destination, nullptr, &names));
    // Sorted by name, not in the container's order of b, a, c.
    EXPECT_EQ(names, (std::vector<std::string> { "a-assets", "b-level", "c-small" }));
    EXPECT_FALSE(fs::exists(destination + "/__lock"));
    EXPECT_EQ(WorkFolders(), 0u);
    ASSERT_EQ(cache.GetEntries().size(), 1u);
    EXPECT_EQ(cache.GetEntries()[0].path, destination);
    // "__info" counts towards the cache's use too. Its length is taken from the disk because it
    // holds the time of writing.
    EXPECT_EQ(cache.GetBytesUsed(), static_cast<std::int64_t>(2 * 0x40000 + 4 + ReadText(destination + "/__info").size()));

    // The next download of it replaces it.
    EXPECT_EQ(DecodeCached(MakeContainer({ { "only", "again" } })), "");
    // The same address leads to the same folder. That "b-level" is gone shows the old folder was
    // replaced and not merged with the new files.
    EXPECT_EQ(ReadText(destination + "/only"), "again");
    EXPECT_FALSE(fs::exists(destination + "/b-level"));
}

TEST_F(DiskCacheTest, FailedDownloadsLeaveNothingBehind)
{
    const std::string payload = MakePayload({ { "a", "aaaa" } });
    // Entries that overlap: the first stays open past the block while the
    // second waits for it.
    std::string overlapping;
    // Each entry is a name, a start and a size. "x" covers 30 to 300030 and "y" 100 to 200, inside
    // it. The directory's 24 bytes and 300100 of noise reach past both ends, so the overlap is the
    // only thing wrong.
    PutWord(overlapping, 2);
    overlapping += std::string("x") + '\0';
    PutWord(overlapping, 30);
    PutWord(overlapping, 300000);
    overlapping += std::string("y") + '\0';
    PutWord(overlapping, 100);
    PutWord(overlapping, 100);
    overlapping += NoiseBytes(300100, 9);
    auto container = [](const std::string& data) {
        return MakeHeader({ static_cast<std::uint32_t>(data.size()) }, ContainerOptions()) + CompressWithXz(data);
    };

    struct Case
    {
        const char* name;
        std::int64_t cacheBytes; // 0: no cache
        std::string container;
        const char* error;
    };
    // The header is 55 bytes, so the container cut to 60 keeps 5 bytes of LZMA data, less than the
    // 13 bytes of the LZMA header.
    const Case cases[] = {
        { "no cache", 0, MakeContainer({ { "a", "aaaa" } }), "No cache is set up for this download." },
        { "no room", 10, MakeContainer({ { "a", "aaaa" } }), "Not enough space in cache to write file." },
        { "cut short", 1 << 20, container(payload).substr(0, 60), "Bad file length." },
        { "overlapping entries", 1 << 20, container(overlapping), "Invalid Quarn Web File (Can't read Directory)." },
        { "a name out of the folder", 1 << 20, MakeContainer({ { "../escape", "x" } }), "Invalid Quarn Web File (Can't read Directory)." },
        { "a name of the cache's own", 1 << 20, MakeContainer({ { "__info", "x" } }), "Invalid Quarn Web File (Can't read Directory)." },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Without this the "no cache" case could find a cache set up earlier.
        GetCachingManager().Clear();
        if (c.cacheBytes > 0)
            UseCache(c.cacheBytes);
        EXPECT_EQ(DecodeCached(c.container), c.error);
        // This counts whatever lies directly in "Temp", so it would also notice "../escape"
        // written from inside a work folder.
        EXPECT_EQ(WorkFolders(), 0u);
        EXPECT_FALSE(fs::exists(m_Root + "/Downloads/<unsupported>"));
        EXPECT_FALSE(fs::exists(m_Root + "/escape"));
    }
}
} // namespace
} // namespace WebStreamTest::DiskCacheTests
