#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// A growable array of bits packed into 32-bit words: bit n lives in word n >> 5
// at bit n & 31. The bits past the count in the last word are always clear, so
// whole words can be compared and counted. Not locked: an owner that shares one
// between threads fills it first and only reads it afterwards.
class DynamicBitset
{
public:
    typedef std::uint32_t Word;
    static constexpr std::size_t kBitsPerWord = 32;

    // Names one bit, so that `bits[n] = true` reads like an array store.
    class Reference
    {
    public:
        Reference(DynamicBitset& bits, std::size_t index) : m_Bits(bits), m_Index(index) {}
        Reference& operator=(bool value) { m_Bits.Set(m_Index, value); return *this; }
        Reference& operator=(const Reference& other) { return *this = static_cast<bool>(other); }
        operator bool() const { return m_Bits.Test(m_Index); }

    private:
        DynamicBitset& m_Bits;
        std::size_t m_Index;
    };

    constexpr DynamicBitset() = default;
    // bitCount bits, all clear; no storage for 0 bits.
    explicit DynamicBitset(std::size_t bitCount);
    DynamicBitset(const DynamicBitset& other);
    DynamicBitset& operator=(const DynamicBitset& other);
    DynamicBitset(DynamicBitset&& other) noexcept;
    DynamicBitset& operator=(DynamicBitset&& other) noexcept;
    ~DynamicBitset() = default;

    // Changes the count to bitCount. Bits below both counts keep their values;
    // every bit that is new gets fill. 0 frees the storage.
    void Resize(std::size_t bitCount, bool fill = false);

    // index must be below Size ().
    bool Test(std::size_t index) const { return (m_Words[index >> 5] >> (index & 31)) & 1u; }
    void Set(std::size_t index, bool value)
    {
        Word mask = Word(1) << (index & 31);
        if (value)
            m_Words[index >> 5] |= mask;
        else
            m_Words[index >> 5] &= ~mask;
    }
    bool operator[](std::size_t index) const { return Test(index); }
    Reference operator[](std::size_t index) { return Reference(*this, index); }

    std::size_t Size() const { return m_BitCount; }
    std::size_t WordCount() const { return m_WordCount; }
    const Word* Words() const { return m_Words.get(); }

    static constexpr std::size_t WordsForBits(std::size_t bitCount) { return (bitCount + kBitsPerWord - 1) / kBitsPerWord; }

private:
    void ClearUnusedBits();

    std::unique_ptr<Word[]> m_Words;
    std::size_t m_BitCount = 0;
    std::size_t m_WordCount = 0;
};
