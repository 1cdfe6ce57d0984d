/*
 * Checks DynamicBitset's size, stored words, resizing, bit references and copies. Pattern supplies
 * known contents, and StoredBits reads the raw words, so bits past the count are checked as well:
 * they must stay zero.
 */
#include "Runtime/Utilities/DynamicBitset.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Bits 0, 3, 6 ... set: a pattern that shows both kept and lost bits.
DynamicBitset Pattern(std::size_t count)
{
    DynamicBitset bits(count);
    for (std::size_t i = 0; i < count; i += 3)
        bits[i] = true;
    return bits;
}

// Every bit of the storage, including the unused ones past the count.
std::vector<bool> StoredBits(const DynamicBitset& bits)
{
    std::vector<bool> out;
    for (std::size_t w = 0; w < bits.WordCount(); ++w)
        for (int b = 0; b < 32; ++b)
            out.push_back((bits.Words()[w] >> b) & 1u);
    return out;
}
} // namespace

TEST(DynamicBitset, ConstructionClearsAllBitsAndZeroBitsHasNoStorage)
{
    DynamicBitset none(0);
    EXPECT_EQ(none.Size(), 0u);
    EXPECT_EQ(none.WordCount(), 0u);
    EXPECT_EQ(none.Words(), nullptr);

    DynamicBitset bits(33);
    EXPECT_EQ(bits.WordCount(), 2u);
    // Covers all 64 stored bits, the 31 unused ones included.
    for (bool b : StoredBits(bits))
        EXPECT_FALSE(b);
}

TEST(DynamicBitset, ResizeKeepsOldBitsFillsNewOnesAndClearsUnusedHighBits)
{
    struct Case
    {
        const char* name;
        std::size_t from, to;
        bool fill;
    };
    const Case cases[] = {
        {"grow within the last word, ones", 40, 60, true},
        {"grow across words, ones", 40, 100, true},
        {"grow across words, zeros", 40, 100, false},
        {"grow from a whole word, ones", 64, 70, true},
        {"grow from empty, ones", 0, 45, true},
        {"shrink within the last word", 100, 90, true},
        {"shrink across words", 100, 33, true},
        {"shrink to a whole word", 100, 64, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DynamicBitset bits = Pattern(c.from);
        bits.Resize(c.to, c.fill);
        ASSERT_EQ(bits.Size(), c.to);
        ASSERT_EQ(bits.WordCount(), (c.to + 31) / 32);
        std::vector<bool> stored = StoredBits(bits);
        for (std::size_t i = 0; i < stored.size(); ++i)
        {
            // Growing from 40 to 100 with ones keeps the pattern in bits 0 to 39, sets 40 to 99
            // and leaves 100 to 127 of the fourth word zero.
            bool expected = i >= c.to ? false : i < c.from ? (i % 3 == 0) : c.fill;
            EXPECT_EQ(stored[i], expected) << "bit " << i;
        }
    }
}

TEST(DynamicBitset, ResizeToZeroFreesAndToTheSameCountChangesNothing)
{
    DynamicBitset bits = Pattern(50);
    bits.Resize(50, true);
    // The pattern leaves bit 1 clear, so a fill wrongly applied to old bits would show here.
    EXPECT_FALSE(bits.Test(1));
    EXPECT_TRUE(bits.Test(48));

    bits.Resize(0, true);
    EXPECT_EQ(bits.Size(), 0u);
    EXPECT_EQ(bits.Words(), nullptr);
}

TEST(DynamicBitset, ReferenceSetsAndClearsOneBit)
{
    DynamicBitset bits(70);
    bits[69] = true;
    bits[31] = true;
    // Assigning one reference to another must copy the bit's value, not make it refer to bit 69.
    bits[32] = bits[69];
    EXPECT_EQ(bits.Words()[0], 0x80000000u);
    EXPECT_EQ(bits.Words()[1], 0x1u);
    // Bit 69 is bit 5 of word 2, hence 0x20.
    EXPECT_EQ(bits.Words()[2], 0x20u);
    bits[69] = false;
    EXPECT_FALSE(bits[69]);
    EXPECT_TRUE(bits[32]);
}

TEST(DynamicBitset, CopiesAreIndependent)
{
    DynamicBitset a = Pattern(40);
    DynamicBitset b = a;
    b[1] = true;
    EXPECT_FALSE(a[1]);
    EXPECT_TRUE(b[1]);
    DynamicBitset c = std::move(b);
    EXPECT_TRUE(c[1]);
    // A moved-from set is expected to be empty, not just unspecified.
    EXPECT_EQ(b.Size(), 0u);
}
