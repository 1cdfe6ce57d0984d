/*
 * Pins down the bit layout that BitStream puts on the wire and checks that values survive the way
 * back. Expected layouts are spelled as '0'/'1' text and compared through BitText, so a failure
 * shows the exact bit that moved. Many tests write a leading bit first, which pushes what follows
 * off the byte boundary, where shifting mistakes would show. Failed reads must leave their target
 * unchanged.
 */
#include "External/NetworkKit/NetworkKit.h"

#include <gtest/gtest.h>

#include <string>

namespace NetKit::BitStreamTests
{

namespace
{
// The stream's used bits as '0'/'1' text.
std::string BitText(const BitStream& s)
{
    std::string out;
    // Bit 0 is the top bit of byte 0; bit 9 is in byte 1, shifted down by 6.
    for (std::size_t i = 0; i < s.GetNumberOfBitsUsed(); ++i)
        out += ((s.GetData()[i / 8] >> (7 - i % 8)) & 1) ? '1' : '0';
    return out;
}
} // namespace

TEST(KitBitStream, TypedValuesGoInNetworkOrderFromAnyBitPosition)
{
    struct Case
    {
        const char* name;
        bool leadingBit;
        void (*write)(BitStream&);
        const char* bits;
    };
    // After one leading bit, 0x8001 gives 17 bits: the 1, then 1000000000000001. In the last case
    // v lies in memory as 05 02, so 00000101 comes first and then 10, the low two bits of 02.
    const Case cases[] = {
        { "int32 1 on a byte boundary", false, [](BitStream& s) { s.Write(std::int32_t(1)); },
          "00000000000000000000000000000001" },
        { "uint16 after one bit", true, [](BitStream& s) { s.Write(std::uint16_t(0x8001)); }, "11000000000000001" },
        { "float 1.0", false, [](BitStream& s) { s.Write(1.0f); }, "00111111100000000000000000000000" },
        { "a bool is one bit", false, [](BitStream& s) { s.Write(true); }, "1" },
        { "10 right-aligned bits of 0x205: low byte, then the two high bits", false,
          [](BitStream& s) { const std::uint16_t v = 0x205; s.WriteBits(reinterpret_cast<const std::uint8_t*>(&v), 10); },
          "0000010110" },
    };
    for (const Case& c : cases)
    {
        BitStream s;
        if (c.leadingBit)
            s.Write1();
        c.write(s);
        EXPECT_EQ(BitText(s), c.bits) << c.name;
    }
}

TEST(KitBitStream, ValuesReadBackAndShortReadsFailLeavingTheTarget)
{
    BitStream s;
    s.Write1();
    s.Write(std::uint64_t(0x0102030405060708ull));
    s.Write(-2.5f);
    s.Write(std::int32_t(-7));
    bool bit = false;
    std::uint64_t big = 0;
    float f = 0;
    std::int32_t i = 0;
    ASSERT_TRUE(s.Read(bit));
    ASSERT_TRUE(s.Read(big));
    ASSERT_TRUE(s.Read(f));
    ASSERT_TRUE(s.Read(i));
    EXPECT_TRUE(bit);
    EXPECT_EQ(big, 0x0102030405060708ull);
    EXPECT_EQ(f, -2.5f);
    EXPECT_EQ(i, -7);
    std::uint32_t untouched = 99;
    // The 1 + 64 + 32 + 32 = 129 bits written are used up; the 7 spare bits of the last byte must
    // not count as data.
    EXPECT_FALSE(s.Read(untouched));
    EXPECT_EQ(untouched, 99u);

    BitStream shortStream;
    shortStream.WriteBits(reinterpret_cast<const std::uint8_t*>(&untouched), 31);
    EXPECT_FALSE(shortStream.Read(untouched));
    EXPECT_EQ(untouched, 99u);
}

TEST(KitBitStream, SystemAddressIsTheComplementedAddressThenThePort)
{
    SystemAddress a;
    ASSERT_TRUE(a.SetBinaryAddress("10.1.2.3"));
    a.port = 0x1234;
    BitStream s;
    s.Write0();
    s.Write(a);
    EXPECT_EQ(s.GetNumberOfBitsUsed(), 49u);
    // After the leading 0, 10 (00001010) appears as 11110101 and 3 (00000011) as 11111100. The
    // port follows uncomplemented, high byte first.
    EXPECT_EQ(BitText(s), "0" "11110101" "11111110" "11111101" "11111100" "00010010" "00110100");
    bool skip;
    s.Read(skip);
    SystemAddress back;
    ASSERT_TRUE(s.Read(back));
    EXPECT_EQ(back, a);
    EXPECT_EQ(back.ToString(), "10.1.2.3:4660");
    SystemAddress local;
    ASSERT_TRUE(local.SetBinaryAddress("localhost"));
    EXPECT_EQ(local.ToString(false), "127.0.0.1");
}

TEST(KitBitStream, TextsRoundTripAndMalformedOnesFail)
{
    struct Case
    {
        const char* name;
        std::string text;
        std::size_t limit;
        bool ok;
    };
    const Case cases[] = {
        { "empty", "", 4096, true },
        { "plain", "OnHit", 4096, true },
        { "at the limit", std::string(16, 'x'), 16, true },
    };
    for (const Case& c : cases)
    {
        BitStream s;
        s.Write1();
        EncodeString(c.text, c.limit, s);
        bool b;
        s.Read(b);
        // Starts non-empty so that the empty case proves DecodeString really assigns its result.
        std::string back = "unchanged";
        EXPECT_EQ(DecodeString(back, c.limit, s), c.ok) << c.name;
        EXPECT_EQ(back, c.text) << c.name;
    }
    // A length the limit refuses, and one the stream cannot hold.
    BitStream tooLong;
    // Encoded under a larger limit, so the refusal of 17 characters comes from the decoder. The
    // truncated stream announces 10 bytes and holds 3.
    EncodeString(std::string(17, 'x'), 4096, tooLong);
    std::string back = "unchanged";
    EXPECT_FALSE(DecodeString(back, 16, tooLong));
    BitStream truncated;
    truncated.Write(std::uint16_t(10));
    truncated.WriteBytes("abc", 3);
    EXPECT_FALSE(DecodeString(back, 4096, truncated));
    EXPECT_EQ(back, "unchanged");
}

TEST(KitBitStream, UnreadBitsOfAnotherStreamCopyBitForBit)
{
    BitStream source;
    source.Write1();
    source.Write0();
    source.Write(std::uint8_t(0xA5));
    source.Write1();
    bool b;
    source.Read(b);
    BitStream copy;
    copy.WriteUnread(source);
    // The source holds 1, 0, 10100101, 1; with the first bit read, ten remain. Copying them must
    // not move the source's read offset.
    EXPECT_EQ(BitText(copy), "0101001011");
    EXPECT_EQ(source.GetReadOffset(), 1u);
}

// Fields of every width from every bit position, written into a fresh stream
// (room to spare) and into one made from bytes (no room past its end): the
// bits on the wire are the field's, most significant first, the bits written
// before stay, and each field reads back from either stream.
TEST(KitBitStream, MostSignificantFirstFieldsFromEveryBitPosition)
{
    const std::uint32_t value = 0xA5C3E1F7u;
    const unsigned widths[] = { 1, 7, 8, 9, 16, 17, 31, 32 };
    for (unsigned width : widths)
    {
        for (unsigned lead = 0; lead < 8; ++lead)
        {
            std::string expected;
            for (unsigned i = 0; i < lead; ++i)
                expected += (i % 2) ? '0' : '1';
            // Counts down from the field's top bit; testing before the decrement ends the unsigned
            // loop at 0. Width 7 takes the low bits of 0xF7, 1110111.
            for (unsigned i = width; i-- > 0;)
                expected += ((value >> i) & 1) ? '1' : '0';
            // The closing 1 shows that the field took exactly its width.
            expected += '1';

            // The set bits lie past the stream's used length of 0, so any that WriteMSB fails to
            // overwrite show up where a 0 is expected.
            const std::uint8_t junk[1] = { 0xFF };
            BitStream fresh;
            BitStream fromBytes(junk, 1, 0);
            for (BitStream* s : { &fresh, &fromBytes })
            {
                for (unsigned i = 0; i < lead; ++i)
                    s->WriteBit(i % 2 == 0);
                s->WriteMSB(value, width);
                s->Write1();
                EXPECT_EQ(BitText(*s), expected) << "width " << width << " after " << lead;

                BitStream copy(s->GetData(), s->GetNumberOfBytesUsed(), s->GetNumberOfBitsUsed());
                for (BitStream* r : { s, &copy })
                {
                    r->SetReadOffset(lead);
                    std::uint32_t back = 0;
                    EXPECT_TRUE(r->ReadMSB(back, width));
                    // Shifting a 32-bit value by 32 is undefined, so the full width has its own
                    // mask.
                    const std::uint32_t mask = width == 32 ? 0xFFFFFFFFu : ((1u << width) - 1);
                    EXPECT_EQ(back, value & mask) << "width " << width << " after " << lead;
                    // Only the closing bit is left, so asking for two must fail even where the
                    // last byte has padding.
                    EXPECT_FALSE(r->ReadMSB(back, 2));
                }
            }
        }
    }
}
} // namespace NetKit::BitStreamTests
