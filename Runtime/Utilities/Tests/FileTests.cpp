/*
 * Exercises the file layer on real files: positioned reads and writes through File, the whole-file
 * helpers, private mappings, folder listing and deletion, and lock detection. Most tests build
 * their input in a ScratchFolder through MakeFile, call the function under test, then compare
 * return values, positions and bytes. Where the reporting matters, a LogCapture counts the
 * messages. The base path is shared by the whole program, so a test that changes it keeps the
 * previous one and sets it back as its last step.
 */
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/Tests/LogCapture.h"
#include "cmake/ScratchFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

namespace
{
// The assertion inside leaves this helper only, not the calling test: a failed write marks the
// test as failed, but the caller runs on. The length is passed as an int, so the contents must
// stay below 2 GiB.
void MakeFile(const std::string& path, const std::string& contents)
{
    ASSERT_TRUE(WriteWholeFile(contents.data(), static_cast<int>(contents.size()), path));
}
} // namespace

TEST(File, OpenMissingReportsUnlessSilent)
{
    ScratchFolder folder;
    LogCapture log;
    File file;
    EXPECT_FALSE(file.Open(folder / "missing", kReadPermission));
    EXPECT_EQ(1, log.Count("Failed to open file at path: " + (folder / "missing")));
    EXPECT_FALSE(file.Open(folder / "missing", kReadPermission, kFileFlagSilent));
    // The total spans both attempts, so one message proves that the first open logged once and the
    // silent one added nothing.
    EXPECT_EQ(1, log.Total());
}

TEST(File, OpenMissingWithRetryTriesFiveTimesSilently)
{
    ScratchFolder folder;
    LogCapture log;
    File file;
    // A steady clock is needed because a change of the system time during the sleeps would distort
    // a wall-clock difference.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(file.Open(folder / "missing", kReadPermission, kFileFlagSilent | kFileFlagRetry));
    // The sleeps add up to 0.8 s, and the bound of 0.75 leaves a little slack for timing. There is
    // no upper bound, so a busy machine cannot fail the test.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Four sleeps of 0.2 s between five attempts.
    EXPECT_GE(seconds, 0.75);
    EXPECT_EQ(0, log.Total());
}

TEST(File, ReadAndWriteWithoutHandleReport)
{
    LogCapture log;
    File file;
    char buffer[4];
    // A read without a handle gives a count of 0, the same value as a read that finds no bytes, so
    // the log message is what tells them apart.
    EXPECT_EQ(0, file.Read(0, buffer, 4));
    EXPECT_FALSE(file.Write(0, buffer, 4));
    EXPECT_FALSE(file.Write(buffer, 4));
    EXPECT_EQ(1, log.Count("Reading failed because the file was not opened"));
    // Both forms of Write, with and without a position, report the same text, hence two.
    EXPECT_EQ(2, log.Count("Writing failed because the file was not opened"));
}

TEST(File, ReadsAtPositionsAndStopsShortAtTheEnd)
{
    ScratchFolder folder;
    MakeFile(folder / "data", "0123456789");
    File file;
    ASSERT_TRUE(file.Open(folder / "data", kReadPermission));
    char buffer[8] = {};
    // Three bytes from offset 4 are "456", and the position ends just behind them at 4 + 3 = 7.
    EXPECT_EQ(3, file.Read(4, buffer, 3));
    EXPECT_EQ(std::string("456"), std::string(buffer, 3));
    EXPECT_EQ(7, file.GetPosition());
    // A short read at the end is not an error at this level.
    EXPECT_EQ(2, file.Read(8, buffer, 8));
    // Eight bytes were asked for at offset 8 of a ten-byte file, so two came back and the position
    // stops at 10, not 16.
    EXPECT_EQ(std::string("89"), std::string(buffer, 2));
    EXPECT_EQ(10, file.GetPosition());
}

TEST(File, WritesAtPositionsAndAtTheCurrentPosition)
{
    ScratchFolder folder;
    File file;
    ASSERT_TRUE(file.Open(folder / "out", kWritePermission));
    EXPECT_TRUE(file.Write("abcd", 4));
    // A positioned write also moves the current position. "abcd" leaves it at 4, "XY" at 2 turns
    // the file into "abXY" and ends at 4 again, so the next "ef" lands at 4 and the file ends at
    // 6.
    EXPECT_TRUE(file.Write(2, "XY", 2));
    EXPECT_TRUE(file.Write("ef", 2));
    // An empty block (a serialized file's empty section) may come without a buffer.
    EXPECT_TRUE(file.Write(nullptr, 0));
    EXPECT_TRUE(file.Write(6, nullptr, 0));
    EXPECT_EQ(6, file.GetPosition());
    // Closing also clears the path, and the same object can be opened again, as the append step
    // below does.
    file.Close();
    EXPECT_TRUE(file.GetPath().empty());

    std::string contents;
    ASSERT_TRUE(ReadWholeFile(contents, folder / "out"));
    EXPECT_EQ("abXYef", contents);

    // Opening for append keeps the six bytes written before and starts behind them.
    ASSERT_TRUE(file.Open(folder / "out", kAppendPermission));
    EXPECT_EQ(6, file.GetPosition());
}

TEST(File, RelativePathsResolveAgainstTheBasePath)
{
    ScratchFolder folder;
    const std::string previous = GetBasePath();
    SetBasePath(folder.Path() + "/");
    // Written by its relative name and then looked up by its absolute one, so the check fails if
    // the file landed anywhere but in the scratch folder.
    MakeFile("relative.bin", "xyz");
    EXPECT_TRUE(IsFileCreated(folder / "relative.bin"));
    EXPECT_EQ(3, GetFileLength("relative.bin"));
    EXPECT_EQ(folder / "relative.bin", PathToAbsolutePath("relative.bin"));
    EXPECT_EQ("/abs/path", PathToAbsolutePath("/abs/path"));
    EXPECT_FALSE(IsAbsoluteFilePath(""));
    // The checks above are EXPECTs, which do not end the test, so this line is reached even when
    // one of them fails.
    SetBasePath(previous);
}

TEST(File, WholeFileHelpers)
{
    ScratchFolder folder;
    MakeFile(folder / "five", "12345");
    EXPECT_EQ(5, GetFileLength(folder / "five"));
    // A missing file has length 0 just like an empty one, so the length alone cannot tell whether
    // a file exists.
    EXPECT_EQ(0, GetFileLength(folder / "missing"));

    char bytes[8] = {};
    EXPECT_TRUE(ReadFileBytes(folder / "five", bytes, 4));
    EXPECT_EQ(std::string("1234"), std::string(bytes, 4));
    // The file must hold every byte asked for.
    EXPECT_FALSE(ReadFileBytes(folder / "five", bytes, 6));

    // Starts with content so that the check below shows a failed read clearing the string, not
    // leaving it as it was.
    std::string whole = "stale";
    LogCapture log;
    EXPECT_FALSE(ReadWholeFile(whole, folder / "missing"));
    EXPECT_TRUE(whole.empty());
}

// Whole files read only: every byte as the file holds it, an empty file read
// as empty, and nothing (not even an earlier file's bytes) when the path is
// no readable file, with why; a FIFO is refused at once, not waited on.
TEST(File, ReadOnlyFileBytesHoldTheWholeFileOrNothing)
{
    ScratchFolder folder;
    const std::string previous = GetBasePath();
    SetBasePath(folder.Path() + "/");
    // 12305 bytes: three blocks of 4096 and a partial one, so a reader that stops after the first
    // block or drops the tail is noticed.
    std::string large(3 * 4096 + 17, '\0');
    for (size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>(i * 7 + 3);
    MakeFile(folder / "large", large);
    MakeFile(folder / "empty", "");
    MakeFile(folder / "relative.bin", "xyz");
    ASSERT_TRUE(CreateFolder(folder / "folder"));
    // Nobody writes to this FIFO, so a plain blocking open for reading would wait forever and hang
    // the test.
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);

    struct Case
    {
        std::string path;
        bool read;
        std::string bytes;
        // Stays empty for the cases that succeed, since a successful open is expected to report no
        // problem text.
        std::string problem = "";
    };
    const Case cases[] = {
        { folder / "large", true, large },
        { folder / "empty", true, "" },
        { "relative.bin", true, "xyz" },
        { folder / "missing", false, "", "is missing" },
        { folder / "folder", false, "", "is not a regular file (a folder)" },
        { folder / "fifo", false, "", "is not a regular file (a FIFO)" },
        { "/dev/zero", false, "", "is not a regular file (a device)" },
    };
    for (const Case& c : cases)
    {
        // Each case opens after a file was read, so stale bytes would show.
        ReadOnlyFileBytes bytes;
        ASSERT_TRUE(bytes.Open(folder / "relative.bin"));
        const FileReadResult opened = bytes.Open(c.path);
        EXPECT_EQ(c.read, static_cast<bool>(opened)) << c.path;
        EXPECT_EQ(c.problem, opened.problem) << c.path;
        EXPECT_EQ(c.bytes.size(), bytes.Size()) << c.path;
        // Data() may be null when nothing is held, and building a std::string from a null pointer
        // is undefined, so an empty literal takes its place.
        EXPECT_EQ(c.bytes, std::string(bytes.Data() != nullptr ? bytes.Data() : "", bytes.Size())) << c.path;
        bytes.Close();
        EXPECT_EQ(0u, bytes.Size());
    }
    SetBasePath(previous);
}

// A mapped range holds the file's bytes from any offset, page-aligned or not,
// or nothing when the file does not hold the whole range; writes through it
// stay private (the file is unchanged), and a move hands the mapping over.
TEST(File, MappedFileRangeHoldsTheRangeOrNothingAndNeverWritesTheFile)
{
    ScratchFolder folder;
    std::string bytes(3 * 4096 + 17, '\0');
    // Neighbouring bytes differ by 7, so a range that starts one byte off compares unequal.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 + 3);
    MakeFile(folder / "file", bytes);
    ASSERT_TRUE(CreateFolder(folder / "folder"));
    const int64_t length = static_cast<int64_t>(bytes.size());

    struct Case
    {
        const char* name;
        std::string path;
        int64_t position;
        std::size_t size;
        bool mapped;
    };
    // The file is 12305 bytes long. The unaligned case starts 3 bytes before offset 4096 and ends
    // at 8193, one byte beyond the next multiple of 4096. From length - 5, five bytes end exactly
    // at the file's end and a sixth would lie outside.
    const Case cases[] = {
        { "whole file", folder / "file", 0, bytes.size(), true },
        { "across a page boundary, unaligned", folder / "file", 4093, 4100, true },
        { "ends at the file's end", folder / "file", length - 5, 5, true },
        { "one byte past the end", folder / "file", length - 5, 6, false },
        { "starts past the end", folder / "file", length + 1, 1, false },
        { "negative position", folder / "file", -1, 4, false },
        { "empty range", folder / "file", 0, 0, false },
        { "missing file", folder / "missing", 0, 1, false },
        { "a folder", folder / "folder", 0, 1, false },
    };
    for (const Case& c : cases)
    {
        MappedFileRange range;
        EXPECT_EQ(c.mapped, range.Map(c.path, c.position, c.size)) << c.name;
        EXPECT_EQ(c.mapped, range.IsMapped()) << c.name;
        if (c.mapped)
        {
            // GetData points at the requested position itself, although the system maps files from
            // page-aligned offsets only.
            const std::string held(reinterpret_cast<const char*>(range.GetData()), c.size);
            EXPECT_EQ(bytes.substr(static_cast<size_t>(c.position), c.size), held) << c.name;
        }
        else
            EXPECT_EQ(nullptr, range.GetData()) << c.name;
    }

    MappedFileRange range;
    ASSERT_TRUE(range.Map(folder / "file", 4093, 100));
    // Inverting the byte guarantees a value different from the file's. The cast is needed because
    // ~ works on an int.
    range.GetData()[0] = static_cast<unsigned char>(~bytes[4093]);
    MappedFileRange moved(std::move(range));
    EXPECT_FALSE(range.IsMapped());
    ASSERT_TRUE(moved.IsMapped());
    EXPECT_EQ(static_cast<unsigned char>(~bytes[4093]), moved.GetData()[0]);
    // The file is read back while the changed mapping is still alive in moved.
    std::string onDisk;
    ASSERT_TRUE(ReadWholeFile(onDisk, folder / "file"));
    EXPECT_EQ(bytes, onDisk);
}

TEST(File, ListFolderSkipsHiddenBackupAndScratchNames)
{
    ScratchFolder folder;
    for (const char* name : { ".hidden", "old~", "scratch.TMP", "keep.txt" })
        MakeFile(folder / name, "x");
    ASSERT_TRUE(CreateFolder(folder / "CVS"));

    std::set<std::string> entries;
    EXPECT_TRUE(ListFolder(folder.Path(), entries));
    // Entries are full paths, not bare names, and the CVS folder is left out along with the three
    // skipped files.
    EXPECT_EQ(std::set<std::string>{ folder / "keep.txt" }, entries);
    EXPECT_FALSE(ListFolder(folder / "missing", entries));
}

TEST(File, CreateAndDeleteFolders)
{
    ScratchFolder folder;
    MakeFile(folder / "plain", "x");
    EXPECT_FALSE(CreateFolder(folder / "plain"));
    EXPECT_TRUE(CreateFolder(folder / "sub"));
    // Creating a folder that already exists counts as success, while a plain file of that name, as
    // above, is a failure.
    EXPECT_TRUE(CreateFolder(folder / "sub"));
    EXPECT_TRUE(IsDirectoryCreated(folder / "sub"));
    EXPECT_FALSE(IsFileCreated(folder / "sub"));

    ASSERT_TRUE(CreateFolder(folder / "sub/deeper"));
    MakeFile(folder / "sub/deeper/file", "x");
    // A name that ListFolder skips must still be deleted, because a folder can be removed only
    // once it is empty.
    MakeFile(folder / "sub/.hidden", "x");
    EXPECT_TRUE(DeletePath(folder / "sub"));
    EXPECT_FALSE(IsDirectoryCreated(folder / "sub"));
    EXPECT_FALSE(DeletePath(folder / "sub"));
}

TEST(File, PathInUseWhenAnotherHolderLocksIt)
{
    ScratchFolder folder;
    ASSERT_TRUE(CreateFolder(folder / "cache"));
    MakeFile(folder / "cache/data", "x");
    EXPECT_FALSE(IsPathInUse(folder / "cache"));
    EXPECT_FALSE(IsPathInUse(folder / "nothing-here"));

    // flock locks belong to open file descriptions, so a second open conflicts
    // with this one as another process's would.
    const int fd = open((folder / "cache/data").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // An exclusive lock conflicts with a shared as well as an exclusive request from another
    // description.
    ASSERT_EQ(0, flock(fd, LOCK_EX));
    EXPECT_TRUE(IsPathInUse(folder / "cache/data"));
    // One locked file inside a folder is enough to make the folder count as in use.
    EXPECT_TRUE(IsPathInUse(folder / "cache"));
    flock(fd, LOCK_UN);
    close(fd);
    EXPECT_FALSE(IsPathInUse(folder / "cache/data"));
}

TEST(File, BundlePathIsTheExecutablesFolder)
{
    EXPECT_TRUE(IsDirectoryCreated(GetBundlePath()));
    EXPECT_TRUE(IsAbsoluteFilePath(GetBundlePath()));
}
