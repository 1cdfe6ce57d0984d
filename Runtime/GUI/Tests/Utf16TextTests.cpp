// UTF-8 decoding against Python's strict codec, and the 16-bit text value.

#include "Runtime/GUI/Utf16Text.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
struct Utf8Golden
{
    const char* name;
    int byteCount;
    unsigned char bytes[32];
    bool ok;
    UInt16 units[32];
    int unitCount;
};

#include "Runtime/GUI/Tests/Utf8Golden.inc"
} // namespace

TEST(Utf8ToUtf16, AgreesWithStrictDecoding)
{
    for (const Utf8Golden& c : kUtf8Golden)
    {
        SCOPED_TRACE(c.name);
        std::vector<UInt16> out(static_cast<size_t>(c.byteCount) + 1, 0xBEEF);
        int count = -1;
        EXPECT_EQ(c.ok, Utf8ToUtf16(reinterpret_cast<const char*>(c.bytes), c.byteCount, out.data(), count));
        ASSERT_EQ(c.unitCount, count);
        EXPECT_EQ(std::vector<UInt16>(c.units, c.units + c.unitCount), std::vector<UInt16>(out.begin(), out.begin() + count));
        // The output never needs more room than one unit per byte.
        EXPECT_EQ(0xBEEF, out[static_cast<size_t>(c.byteCount)]);

        GrowableArray<UInt16> array;
        array.push_back(7);
        const std::string text(reinterpret_cast<const char*>(c.bytes), static_cast<size_t>(c.byteCount));
        EXPECT_EQ(c.ok, Utf8StringToUtf16(text, array));
        EXPECT_EQ(std::vector<UInt16>(c.units, c.units + c.unitCount), std::vector<UInt16>(array.begin(), array.end()));
    }
}

// A pair that needs two units stops the decode when only one is left;
// everything before it stays converted.
TEST(Utf8ToUtf16, SurrogatePairNeedsTwoUnitsOfRoom)
{
    const char text[] = "a\xf0\x9f\x98\x80";
    UInt16 out[2] = {};
    int count = 0;
    EXPECT_EQ(kUtf8OutputFull, DecodeUtf8(text, 5, out, 2, count));
    EXPECT_EQ(1, count);
    EXPECT_EQ(0x61, out[0]);
}

TEST(Utf16Text, CopiesOwnAndCompareByUnits)
{
    const UInt16 score[] = { '1', '2', '0' };
    const UInt16 same[] = { '1', '2', '0' };
    const UInt16 other[] = { '1', '2', '1' };

    Utf16Text view(score, 3);
    EXPECT_FALSE(view.owned);
    EXPECT_TRUE(Utf16Text::Equals(view, Utf16Text(same, 3)));
    EXPECT_FALSE(Utf16Text::Equals(view, Utf16Text(other, 3)));
    EXPECT_FALSE(Utf16Text::Equals(view, Utf16Text(same, 2)));

    Utf16Text copy = Utf16Text::Copy(view);
    EXPECT_TRUE(copy.owned);
    EXPECT_NE(view.chars, copy.chars);
    EXPECT_TRUE(Utf16Text::Equals(view, copy));

    Utf16Text moved = std::move(copy);
    EXPECT_TRUE(moved.owned);
    EXPECT_EQ(nullptr, copy.chars);
    EXPECT_TRUE(Utf16Text::Equals(moved, view));

    // Empty views, null strings and copies of empties are one and the same.
    Utf16Text emptyCopy = Utf16Text::Copy(Utf16Text());
    EXPECT_EQ(nullptr, emptyCopy.chars);
    EXPECT_FALSE(emptyCopy.owned);
    EXPECT_TRUE(Utf16Text::Equals(Utf16Text(score, 0), emptyCopy));
    EXPECT_TRUE(Utf16Text::Equals(Utf16Text::FromScriptString(nullptr), emptyCopy));
}
