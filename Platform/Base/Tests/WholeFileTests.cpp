/*
 * Checks ReadRegularFile and DescribeByteCount, the former against real paths: files, folders,
 * links and a FIFO made in a scratch folder, and a few kernel paths. The first test walks a table
 * whose cases put different things at one shared path, then compares the outcome, the problem text
 * and the bytes. The others cover the byte bound at its edge and the wording of byte counts.
 */
#include "Platform/Base/WholeFile.h"
#include "cmake/ScratchFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace WholeFileTests
{
// The temporary stream is closed at the end of the statement, so the bytes are in the file before
// a test reads it.
void Write(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// Whatever can stand at a path, and what reading it whole comes to. Tests
// run as root, whom permissions do not keep out: the files that cannot be
// read are a link in a circle (the open fails) and /proc/self/mem (a regular
// file whose first read fails).
TEST(WholeFile, EveryKindOfPathGivesItsBytesOrOneReasonAndNeverWaits)
{
    const ScratchFolder scratch;
    const std::filesystem::path folder = scratch.Path();
    // Shared by most cases, which is why the loop clears it before each one.
    const std::filesystem::path at = folder / "at";
    struct Case
    {
        const char* name;
        // Run in the loop and not while the table is built, since the cases would otherwise
        // overwrite one another at the shared path.
        std::function<std::string()> make; // the path to read
        FileReadResult::Outcome outcome;
        std::string problem;
        std::string bytes;
    };
    // The length is given because a string made from the literal alone would stop at the NUL: 11
    // bytes up to and including the newline, 1 for the NUL and 6 for "second" make 18.
    const std::string text = std::string("first line\n\0second", 18);
    const Case cases[] = {
        { "a file", [&] { Write(at, text); return at.string(); }, FileReadResult::kRead, "", text },
        { "an empty file", [&] { Write(at, ""); return at.string(); }, FileReadResult::kRead, "", "" },
        { "nothing", [&] { return at.string(); }, FileReadResult::kMissing, "is missing", "" },
        { "a link that leads nowhere", [&] { std::filesystem::create_symlink(folder / "gone", at); return at.string(); },
          FileReadResult::kMissing, "is missing", "" },
        { "a path through a file", [&] { Write(at, "x"); return (at / "inside").string(); }, FileReadResult::kMissing, "is missing", "" },
        { "a folder", [&] { std::filesystem::create_directory(at); return at.string(); }, FileReadResult::kRefused,
          "is not a regular file (a folder)", "" },
        { "a link to a folder", [&] { std::filesystem::create_directory_symlink(folder, at); return at.string(); },
          FileReadResult::kRefused, "is not a regular file (a folder)", "" },
        { "a FIFO without a writer", [&] { ::mkfifo(at.c_str(), 0600); return at.string(); }, FileReadResult::kRefused,
          "is not a regular file (a FIFO)", "" },
        { "a device", [&] { return std::string("/dev/zero"); }, FileReadResult::kRefused, "is not a regular file (a device)", "" },
        { "a link in a circle",
          [&] {
              // Each link names the other, so following them never ends. A link may be made before
              // its target exists, which allows the first of the two.
              std::filesystem::create_symlink(folder / "other", at);
              std::filesystem::create_symlink(at, folder / "other");
              return at.string();
          },
          FileReadResult::kRefused, "could not be opened (Too many levels of symbolic links)", "" },
        { "a regular file whose read fails", [&] { return std::string("/proc/self/mem"); }, FileReadResult::kRefused,
          "could not be read (Input/output error)", "" },
        { "no name at all", [&] { return std::string(); }, FileReadResult::kRefused, "is no path (an empty name)", "" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::error_code error;
        // Removal takes a link itself and does not follow it, so the link to the scratch folder
        // goes while the folder stays.
        std::filesystem::remove_all(at, error);
        std::filesystem::remove(folder / "other", error);
        const std::string path = c.make();
        // Old content, so that the check of bytes below shows that a failed read empties the
        // string and a good one replaces it.
        std::string bytes = "left from before";
        const auto start = std::chrono::steady_clock::now();
        const FileReadResult read = ReadRegularFile(path, bytes);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_EQ(read.outcome, c.outcome);
        EXPECT_EQ(read.problem, c.problem);
        // The conversion to bool is false for kMissing as well as for kRefused.
        EXPECT_EQ(static_cast<bool>(read), c.outcome == FileReadResult::kRead);
        EXPECT_EQ(bytes, c.bytes);
        if (!read)
        {
            EXPECT_EQ(read.Describe(path), path + " " + c.problem);
        }
    }
}

// The bound is the caller's: a file of exactly the bound is read, one byte
// more is refused before anything is read, and a kernel file whose size says
// 0 is read to its end all the same.
TEST(WholeFile, TheCallersBoundHoldsAndTheSizeIsOnlyAHint)
{
    const ScratchFolder scratch;
    const std::filesystem::path path = std::filesystem::path(scratch.Path()) / "ten";
    Write(path, "0123456789");
    std::string bytes;
    EXPECT_TRUE(ReadRegularFile(path.string(), bytes, 10));
    EXPECT_EQ(bytes, "0123456789");
    const FileReadResult tooLarge = ReadRegularFile(path.string(), bytes, 9);
    EXPECT_EQ(tooLarge.outcome, FileReadResult::kRefused);
    EXPECT_EQ(tooLarge.problem, "is 10 bytes long; such a file may have at most 9 bytes");
    // The digits of the successful read above must be gone after the refusal.
    EXPECT_EQ(bytes, "");

    // /proc files report a size of 0.
    struct stat status = {};
    // Asserted, because the reads below say something about the size as a hint only if the kernel
    // does report 0 here.
    ASSERT_EQ(::stat("/proc/self/status", &status), 0);
    ASSERT_EQ(status.st_size, 0);
    ASSERT_TRUE(ReadRegularFile("/proc/self/status", bytes));
    // Searching backwards from position 0 can match only at the very start, so this tests what the
    // text begins with.
    EXPECT_EQ(bytes.rfind("Name:", 0), 0u) << bytes;
    // A size of 0 passes the check made on opening, so the bound of 16 takes hold only once the
    // bytes arrive, hence the different message.
    const FileReadResult grew = ReadRegularFile("/proc/self/status", bytes, 16);
    EXPECT_EQ(grew.problem, "grew while it was read; such a file may have at most 16 bytes");
}

TEST(WholeFile, ByteCountsReadAsAPersonWouldSayThem)
{
    // The cases sit at the edges: 1023 and 1024 on either side of the first unit, 1000 MiB as four
    // digits without an exponent, and 5 << 50, which is past the largest unit and so becomes 5 *
    // 1024 = 5120 TiB.
    const std::pair<unsigned long long, const char*> cases[] = {
        { 0, "0 bytes" }, { 1, "1 byte" }, { 1023, "1023 bytes" }, { 1024, "1 KiB" }, { 1536, "1.5 KiB" },
        { 16u << 20, "16 MiB" }, { 1000u << 20, "1000 MiB" }, { 3ull << 30, "3 GiB" }, { 5ull << 50, "5120 TiB" },
    };
    for (const auto& [bytes, said] : cases)
        EXPECT_EQ(DescribeByteCount(bytes), said) << bytes;
}
} // namespace WholeFileTests
