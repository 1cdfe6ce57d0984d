/*
 * Manages the word block behind a packed bit array: copying, moving and resizing it. Resize
 * allocates a new block, carries over the words both sizes share, and ends in ClearUnusedBits,
 * which zeroes the bits past the count. Growing with zeros relies on that, as it leaves the old
 * last word untouched.
 */
#include "Runtime/Utilities/DynamicBitset.h"

#include <algorithm>
#include <cstring>

DynamicBitset::DynamicBitset(std::size_t bitCount)
{
    Resize(bitCount, false);
}

DynamicBitset::DynamicBitset(const DynamicBitset& other)
{
    *this = other;
}

DynamicBitset& DynamicBitset::operator=(const DynamicBitset& other)
{
    // Without this test the reset below would free the very words about to be copied.
    if (this == &other)
        return *this;
    m_Words.reset(other.m_WordCount != 0 ? new Word[other.m_WordCount] : nullptr);
    if (other.m_WordCount != 0)
        std::memcpy(m_Words.get(), other.m_Words.get(), other.m_WordCount * sizeof(Word));
    m_BitCount = other.m_BitCount;
    m_WordCount = other.m_WordCount;
    return *this;
}

DynamicBitset::DynamicBitset(DynamicBitset&& other) noexcept
    : m_Words(std::move(other.m_Words)), m_BitCount(other.m_BitCount), m_WordCount(other.m_WordCount)
{
    other.m_BitCount = 0;
    other.m_WordCount = 0;
}

DynamicBitset& DynamicBitset::operator=(DynamicBitset&& other) noexcept
{
    m_Words = std::move(other.m_Words);
    m_BitCount = other.m_BitCount;
    m_WordCount = other.m_WordCount;
    other.m_BitCount = 0;
    other.m_WordCount = 0;
    return *this;
}

void DynamicBitset::Resize(std::size_t bitCount, bool fill)
{
    if (bitCount == m_BitCount)
        return;
    if (bitCount == 0)
    {
        m_Words.reset();
        m_BitCount = 0;
        m_WordCount = 0;
        return;
    }

    std::size_t wordCount = WordsForBits(bitCount);
    std::unique_ptr<Word[]> words(new Word[wordCount]);
    std::size_t kept = std::min(wordCount, m_WordCount);
    if (kept != 0)
        std::memcpy(words.get(), m_Words.get(), kept * sizeof(Word));
    // Growing from 40 to 100 bits with ones keeps 2 words and fills words 2 and 3; the step below
    // then sets word 1 from bit 8 up.
    std::fill(words.get() + kept, words.get() + wordCount, fill ? ~Word(0) : Word(0));

    // The old last word may have room for some of the new bits; they were kept
    // clear while unused, so only a fill of ones has to reach them.
    if (bitCount > m_BitCount && fill && (m_BitCount & 31) != 0)
        words[m_BitCount >> 5] |= ~Word(0) << (m_BitCount & 31);

    m_Words = std::move(words);
    m_BitCount = bitCount;
    m_WordCount = wordCount;
    ClearUnusedBits();
}

void DynamicBitset::ClearUnusedBits()
{
    std::size_t used = m_BitCount & 31;
    // When used is 0 the last word is full, and the mask would wipe all of it.
    if (m_WordCount != 0 && used != 0)
        m_Words[m_WordCount - 1] &= ~(~Word(0) << used);
}
