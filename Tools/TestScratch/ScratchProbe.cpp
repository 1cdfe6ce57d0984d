// Tests for Tests/test_scratch.py to pick by GTEST_FILTER: what a test writes
// into its scratch folders goes with it, passed or failed; what it writes
// into the temporary folder itself fails its process.

#include "cmake/ScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace
{
bool Exists(const std::string& path)
{
    return std::filesystem::exists(path);
}
}

TEST(ScratchProbe, FailsAfterWritingIntoItsFolders)
{
    TestScratchFolder().Write("deep/in/the/test/s/folder.txt", "one");
    const ScratchFolder own("probe");
    own.Write("locked/file.txt", "two");
    // A folder the test locked itself out of goes too.
    ::chmod((own / "locked").c_str(), 0);
    FAIL() << "failing on purpose, with files written";
}

TEST(ScratchProbe, LeavesAFileInTheTemporaryFolder)
{
    std::ofstream(std::filesystem::temp_directory_path() / "quarn-leftover.json") << "{}";
}

TEST(ScratchProbe, KeepsAFunctionsFolderUntilTheProcessEnds)
{
    static const ScratchFolder kept("kept");
    kept.Write("file.txt", "kept until the end");
    EXPECT_TRUE(Exists(kept / "file.txt"));
}

// The suite's folder outlives each test's, and each test's is its own.
class ScratchProbeSuite : public ::testing::Test
{
public:
    static void SetUpTestSuite() { s_Suite = TestScratchFolder().Write("suite.txt", "for every test"); }
    static std::string s_Suite;
    static std::string s_FirstTests;
};
std::string ScratchProbeSuite::s_Suite;
std::string ScratchProbeSuite::s_FirstTests;

TEST_F(ScratchProbeSuite, First)
{
    EXPECT_TRUE(Exists(s_Suite));
    s_FirstTests = TestScratchFolder().Write("first.txt", "mine");
    EXPECT_NE(std::filesystem::path(s_FirstTests).parent_path(), std::filesystem::path(s_Suite).parent_path());
}

TEST_F(ScratchProbeSuite, Second)
{
    EXPECT_TRUE(Exists(s_Suite));
    EXPECT_FALSE(s_FirstTests.empty());
    EXPECT_FALSE(Exists(s_FirstTests)) << "the first test's folder went with it";
    EXPECT_FALSE(Exists(TestScratchFolder() / "first.txt"));
}
