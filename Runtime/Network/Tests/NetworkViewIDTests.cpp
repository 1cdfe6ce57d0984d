/*
 * Checks how a NetworkViewID is packed into a bit stream, read back and turned into text. The
 * first test writes IDs on both sides of each range limit, compares the exact bits through
 * ViewIDBits, then reads the same stream back. The second feeds hand-written bit strings to Read,
 * among them streams that end too early. The last one looks at the text and at inequality between
 * forms.
 */
#include "External/NetworkKit/NetworkKit.h"
#include "Runtime/Network/BitstreamPacker.h"
#include "Runtime/Network/NetworkViewID.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// Renders the used bits from a given position as '0' and '1', highest bit of each byte first, so
// that layouts can be compared as text.
std::string ViewIDBits(const NetKit::BitStream& s, std::size_t from = 0)
{
    std::string out;
    for (std::size_t i = from; i < s.GetNumberOfBitsUsed(); ++i)
        out += ((s.GetData()[i / 8] >> (7 - i % 8)) & 1) ? '1' : '0';
    return out;
}
} // namespace

TEST(NetworkViewID, EachFormAtItsEdgesAndPastTheLast)
{
    struct Case
    {
        const char* name;
        NetworkViewID id;
        const char* bits; // null: no encoding, nothing written
    };
    // Numbers go low byte first, then their remaining high bits. Scene ID 1024 is 0x400, so the
    // long form holds "00000000" and then "000100", which is 4 times 256. Short forms take 16
    // bits, long ones 32.
    const Case cases[] = {
        { "scene prefix 1 id 5", NetworkViewID::Scene(1, 5), "00" "0001" "00000101" "00" },
        { "scene short at its edge", NetworkViewID::Scene(15, 1023), "00" "1111" "11111111" "11" },
        { "scene prefix 16 goes long", NetworkViewID::Scene(16, 1),
          "100" "00010000" "0000000" "00000001" "000000" },
        { "scene id 1024 goes long", NetworkViewID::Scene(0, 1024),
          "100" "00000000" "0000000" "00000000" "000100" },
        { "scene long at its edge", NetworkViewID::Scene(32767, 16383),
          "100" "11111111" "1111111" "11111111" "111111" },
        { "scene id past the last", NetworkViewID::Scene(0, 16384), nullptr },
        { "scene prefix past the last", NetworkViewID::Scene(32768, 1), nullptr },
        { "allocated short at its edge", NetworkViewID::Allocated(16383), "01" "11111111" "111111" },
        { "allocated 16384 goes long", NetworkViewID::Allocated(16384),
          "101" "00000000" "01000000" "00000000" "00000" },
        { "allocated long at its edge", NetworkViewID::Allocated(536870911),
          "101" "11111111" "11111111" "11111111" "11111" },
        { "allocated past the last", NetworkViewID::Allocated(536870912), nullptr },
        { "unassigned is allocated 0", NetworkViewID(), "01" "00000000" "000000" },
    };
    for (const Case& c : cases)
    {
        // Mid-byte: three bits ahead of the ID.
        NetKit::BitStream s;
        s.Write1();
        s.Write0();
        s.Write1();
        const bool written = c.id.Write(s);
        EXPECT_EQ(written, c.bits != nullptr) << c.name;
        if (c.bits == nullptr)
        {
            // A refused ID must leave the stream at the three lead bits.
            EXPECT_EQ(s.GetNumberOfBitsUsed(), 3u) << c.name;
            continue;
        }
        EXPECT_EQ(ViewIDBits(s, 3), c.bits) << c.name;
        s.IgnoreBits(3);
        // Starts from a different value, so a Read that left the fields alone would fail the
        // comparison.
        NetworkViewID back(9, 9, 9);
        ASSERT_TRUE(back.Read(s)) << c.name;
        EXPECT_EQ(back, c.id) << c.name;
        EXPECT_EQ(s.GetNumberOfUnreadBits(), 0u) << c.name;
    }
}

TEST(NetworkViewID, ShortStreamsAndTheReservedFormReadAsZero)
{
    struct Case
    {
        const char* name;
        const char* bits;
        bool ok;
    };
    const Case cases[] = {
        { "15 bits", "010000000000001", false },
        { "exactly 16 bits, short form", "0100000000000001", true },
        { "31 bits of a long form", "1010000000000000000000000000000", false },
        { "reserved 64-bit form", "111" "0000000000000000000000000000000000000000000000000000000000000", true },
        { "reserved form with 63 bits", "111" "000000000000000000000000000000000000000000000000000000000000", false },
    };
    for (const Case& c : cases)
    {
        NetKit::BitStream s;
        for (const char* b = c.bits; *b != '\0'; ++b)
            s.WriteBit(*b == '1');
        // Starts assigned, so that IsUnassigned below shows Read cleared it, on failure as well.
        NetworkViewID id(3, 4, 1);
        EXPECT_EQ(id.Read(s), c.ok) << c.name;
        // The exempt case reads low byte 0 and high bits 000001, which is allocated ID 256.
        EXPECT_TRUE(id.IsUnassigned() || std::strcmp(c.name, "exactly 16 bits, short form") == 0) << c.name;
    }
}

TEST(NetworkViewID, TextNamesTheForm)
{
    EXPECT_EQ(NetworkViewID::Scene(0, 3).ToString(), "SceneID: 3 Level Prefix: 0");
    EXPECT_EQ(NetworkViewID::Scene(2, 7).ToString(), "SceneID: 7 Level Prefix: 2");
    EXPECT_EQ(NetworkViewID::Allocated(120).ToString(), "AllocatedID: 120");
    EXPECT_NE(NetworkViewID::Scene(1, 2), NetworkViewID::Scene(2, 2));
    // Number and prefix agree here, so the form alone must tell the two apart.
    EXPECT_NE(NetworkViewID::Scene(0, 2), NetworkViewID::Allocated(2));
}
