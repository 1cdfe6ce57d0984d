/*
 * Checks the path string helpers on fixed inputs, mostly through tables whose rows hold the inputs
 * and the expected results. Each loop streams its row's input into the failure message, so a
 * failing row can be told from the others. Paths here are plain strings; no file is opened.
 */
#include "Runtime/Utilities/PathNameUtility.h"

#include <gtest/gtest.h>

namespace
{
TEST(PathNameUtility, AppendPathNameJoinsWithExactlyOneSlash)
{
    const struct
    {
        const char* a;
        const char* b;
        const char* joined;
    } cases[] = {
        {"a/", "/b", "a/b"},
        {"a", "b", "a/b"},
        {"a/", "b", "a/b"},
        {"a", "/b", "a/b"},
        {"", "b", "b"},
        {"a", "", "a"},
        {"", "", ""},
        {"/", "/", "/"},
        {"Data", "Managed", "Data/Managed"},
    };
    // Two slashes at the seam become one, so "/" and "/" give "/". An empty side adds no slash:
    // "a" and "" give "a".
    for (const auto& c : cases)
        EXPECT_EQ(AppendPathName(c.a, c.b), c.joined) << c.a << " + " << c.b;

    std::string joined;
    AppendPathNameWithSeparator("c:", "windows", '\\', joined);
    EXPECT_EQ(joined, "c:\\windows");
    // The output may be one of the inputs.
    std::string path = "Data";
    // Here path is both first input and output, so clearing the output before reading the inputs
    // would lose "Data".
    AppendPathNameWithSeparator(path, "mainData", '/', path);
    EXPECT_EQ(path, "Data/mainData");
}

TEST(PathNameUtility, ExtensionsAndComponents)
{
    EXPECT_EQ(AppendPathNameExtension("level0", "assets"), "level0.assets");
    EXPECT_EQ(AppendPathNameExtension("level0", ""), "level0");

    const struct
    {
        const char* path;
        const char* withoutExtension;
        const char* last;
        const char* parent;
    } cases[] = {
        {"dir/file.txt", "dir/file", "file.txt", "dir"},
        {"dir.old/file", "dir.old/file", "file", "dir.old"},
        {"file.tar.gz", "file.tar", "file.tar.gz", ""},
        {"noextension", "noextension", "noextension", ""},
        {"a/b/", "a/b/", "", "a/b"},
        {"/root", "/root", "root", ""},
        {"", "", "", ""},
    };
    // A dot counts as an extension just in the last component, so "dir.old/file" stays whole, and
    // "file.tar.gz" loses ".gz" alone. A trailing slash leaves an empty last component.
    for (const auto& c : cases)
    {
        EXPECT_EQ(DeletePathNameExtension(c.path), c.withoutExtension) << c.path;
        EXPECT_EQ(GetLastPathNameComponent(c.path), c.last) << c.path;
        EXPECT_EQ(GetParentPathName(c.path), c.parent) << c.path;
    }
}

TEST(PathNameUtility, SeparatorsAndSplitting)
{
    std::string path = "a\\b\\c/d";
    ConvertSeparatorsToSlash(path);
    EXPECT_EQ(path, "a/b/c/d");
    EXPECT_EQ(ToPlatformPath("Data/mainData"), "Data/mainData");

    // Empty pieces from leading, doubled or trailing separators are dropped.
    EXPECT_EQ(SplitString("//a//b/", '/'), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(SplitString("a.b.c", '.'), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(SplitString("", '/').empty());
    EXPECT_TRUE(SplitString("///", '/').empty());
    EXPECT_EQ(SplitString("single", '/'), std::vector<std::string>{"single"});
}
}
