/*
 * Checks the string helpers at the edges where they could slip: characters next to the letter
 * ranges, bytes above 0x7F, strings that end early, and output longer than the formatting buffers.
 * Expected values are written out or computed from kMaxFormattedLength, so changing that limit
 * moves the cut-off checks with it.
 */
#include "Runtime/Utilities/Word.h"

#include <gtest/gtest.h>

namespace
{
TEST(Word, CaseMappingTouchesAsciiLettersOnly)
{
    // '@', '[', '`' and '{' sit directly outside 'A'-'Z' and 'a'-'z', so a range one character too
    // wide would change one of them.
    const std::string mixed = "aZ09_@[`{\xC3\xA9\x80Q";
    EXPECT_EQ(ToLower(mixed), "az09_@[`{\xC3\xA9\x80q");
    EXPECT_EQ(ToUpper(mixed), "AZ09_@[`{\xC3\xA9\x80Q");
    std::string inPlace = "abc.Def";
    ToUpperInPlace(inPlace);
    EXPECT_EQ(inPlace, "ABC.DEF");
    EXPECT_EQ(ToLowerChar('\xC9'), '\xC9');
    EXPECT_EQ(ToUpperChar('\xE9'), '\xE9');
}

TEST(Word, StrICmpOrdersLowerCasedSignedBytes)
{
    const struct
    {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"ABC", "abc", 0},
        {"", "", 0},
        {"abc", "abd", 'c' - 'd'},
        {"Queue", "queuE", 0},
        {"ab", "abc", -'c'},
        {"abc", "AB", 'c'},
        // '_' (0x5F) lies between the cases: compared against the lower case.
        {"_", "A", '_' - 'a'},
        // Bytes above 0x7F compare as negative signed chars.
        {"\xE9", "a", static_cast<signed char>('\xE9') - 'a'},
    };
    // A string that ends first contributes its terminator: "ab" against "abc" gives 0 - 'c', or
    // -99. '_' against "A" gives 95 - 97 = -2; upper-casing instead would give a positive 30.
    for (const auto& c : cases)
        EXPECT_EQ(StrICmp(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

TEST(Word, BeginsWithComparesThePrefixLength)
{
    EXPECT_TRUE(BeginsWith("library/quarn default resources", "library/"));
    EXPECT_TRUE(BeginsWith(std::string("abc"), ""));
    EXPECT_TRUE(BeginsWith(std::string("abc"), "abc"));
    EXPECT_FALSE(BeginsWith("ab", "abc"));
    EXPECT_FALSE(BeginsWith(std::string("Abc"), "abc"));
}

TEST(Word, FormatStringCutsAtItsBufferSize)
{
    EXPECT_EQ(FormatString("ClassID: %d is already registered.", 114), "ClassID: 114 is already registered.");
    EXPECT_EQ(Format("%s|%5.2f", "x", 1.5), "x| 1.50");

    // This length just fits; the longer string below must lose exactly its last 100 characters.
    const std::string exact(kMaxFormattedLength, 'a');
    EXPECT_EQ(FormatString("%s", exact.c_str()), exact);
    const std::string longer(kMaxFormattedLength + 100, 'b');
    EXPECT_EQ(FormatString("%s", longer.c_str()), longer.substr(0, kMaxFormattedLength));
    EXPECT_EQ(Format("%s", longer.c_str()).size(), size_t(kMaxFormattedLength));
}

TEST(Word, FormatIntAndStringToInt)
{
    EXPECT_EQ(FormatInt(-42, "%i"), "-42");
    EXPECT_EQ(FormatInt(7, "%03d"), "007");
    // The format asks for 300 characters, but the 255-byte buffer holds 254 and the terminator.
    EXPECT_EQ(FormatInt(1, "%0300d").size(), 254u);
    EXPECT_EQ(StringToInt("123abc"), 123);
    EXPECT_EQ(StringToInt("  -8"), -8);
    EXPECT_EQ(StringToInt("abc"), 0);
    EXPECT_EQ(StringToInt(""), 0);
}

TEST(Word, ConcatCStrings)
{
    EXPECT_EQ(ConcatCStrings("Default-Diffuse", " (Instance)"), "Default-Diffuse (Instance)");
    EXPECT_EQ(ConcatCStrings("", ""), "");
}
}
