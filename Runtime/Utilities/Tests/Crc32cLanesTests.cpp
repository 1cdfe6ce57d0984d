#include "Runtime/Utilities/Crc32cLanes.h"
#include "Runtime/Utilities/Tests/VaryingBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace
{
// A bit at a time, straight from the polynomial: no table, no words.
std::uint32_t ReferenceCrc32c(std::uint32_t crc, const std::string& bytes)
{
    for (unsigned char byte : bytes)
    {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1u) != 0 ? (crc >> 1) ^ 0x82F63B78u : crc >> 1;
    }
    return crc;
}

// The lanes as the header describes them, each lane's bytes gathered first.
std::string ReferenceLanes(const std::string& bytes)
{
    const std::size_t whole = bytes.size() / 32 * 32;
    std::string lanes[4];
    for (std::size_t word = 0; word < whole / 8; ++word)
        lanes[word % 4] += bytes.substr(word * 8, 8);
    lanes[0] += bytes.substr(whole);
    std::string hex;
    for (const std::string& lane : lanes)
    {
        char digits[9];
        std::snprintf(digits, sizeof(digits), "%08x", ~ReferenceCrc32c(0xFFFFFFFFu, lane));
        hex += digits;
    }
    return hex;
}
} // namespace

// The standard check value, and lengths around the 8-byte words and 32-byte
// groups (tails of every size) up to many groups, in both the processor's
// instruction (where it has one) and the portable code.
TEST(Crc32cLanes, FollowsTheLaneLayoutInBothForms)
{
    for (bool portableOnly : { false, true })
    {
        SetCrc32cLanesPortableOnly(portableOnly);
        EXPECT_EQ(Crc32cLanesHex(std::string("123456789")), "e3069283000000000000000000000000");
        EXPECT_EQ(Crc32cLanesHex(std::string()), "00000000000000000000000000000000");
        for (std::size_t size : { 1u, 7u, 8u, 31u, 32u, 33u, 63u, 64u, 65u, 95u, 100u, 1000u, 4096u, 100003u })
        {
            const std::string bytes = VaryingBytes(size);
            EXPECT_EQ(Crc32cLanesHex(bytes), ReferenceLanes(bytes)) << size << " bytes" << (portableOnly ? ", portable code" : "");
        }
    }
    SetCrc32cLanesPortableOnly(false);
}

// What the checksum is for: one flipped bit anywhere (each lane, the tail,
// the first and last byte) or one byte more or less gives another value.
TEST(Crc32cLanes, ChangesWithAnyFlippedBitOrLength)
{
    const std::string original = VaryingBytes(4099);
    const std::string checksum = Crc32cLanesHex(original);
    for (std::size_t position : { 0u, 1u, 8u, 16u, 24u, 31u, 2048u, 4095u, 4096u, 4098u })
        for (int bit : { 0, 7 })
        {
            std::string damaged = original;
            damaged[position] = static_cast<char>(damaged[position] ^ (1 << bit));
            EXPECT_NE(Crc32cLanesHex(damaged), checksum) << "bit " << bit << " of byte " << position;
        }
    EXPECT_NE(Crc32cLanesHex(original.substr(0, original.size() - 1)), checksum);
    EXPECT_NE(Crc32cLanesHex(original + '\0'), checksum);
}

// Bytes added in pieces give the checksum of the whole, wherever the pieces
// split the 8-byte words and 32-byte groups, in both forms.
TEST(Crc32cLanes, PiecesGiveTheChecksumOfTheWhole)
{
    struct Case
    {
        const char* name;
        std::size_t size;
        std::size_t piece;
    };
    const Case cases[] = {
        { "a byte at a time", 100, 1 },
        { "pieces inside a word", 200, 5 },
        { "pieces of one group less a byte", 1000, 31 },
        { "whole groups", 1024, 32 },
        { "pieces of one group and a byte", 1000, 33 },
        { "a tail left after whole pieces", 70001, 4096 },
        { "one piece larger than the bytes", 50, 64 },
    };
    for (bool portableOnly : { false, true })
    {
        SetCrc32cLanesPortableOnly(portableOnly);
        for (const Case& c : cases)
        {
            const std::string bytes = VaryingBytes(c.size);
            Crc32cLanes checksum;
            for (std::size_t at = 0; at < bytes.size(); at += c.piece)
                checksum.Add(bytes.data() + at, std::min(c.piece, bytes.size() - at));
            EXPECT_EQ(checksum.Hex(), Crc32cLanesHex(bytes)) << c.name << (portableOnly ? ", portable code" : "");
        }
    }
    SetCrc32cLanesPortableOnly(false);
    EXPECT_EQ(Crc32cLanes().Hex(), Crc32cLanesHex(std::string()));
}

// No bytes may come with no address (an empty file read whole): nothing is
// added, before a group is begun or in the middle of one (the checkers'
// build stops at a copy from null, even of nothing).
TEST(Crc32cLanes, NoBytesFromNowhereAddNothing)
{
    EXPECT_EQ(Crc32cLanesHex(nullptr, 0), Crc32cLanesHex(std::string()));
    const std::string bytes = VaryingBytes(45);
    Crc32cLanes checksum;
    checksum.Add(bytes.data(), 40);
    checksum.Add(nullptr, 0);
    checksum.Add(bytes.data() + 40, 5);
    EXPECT_EQ(checksum.Hex(), Crc32cLanesHex(bytes));
}
