/*
 * Swaps a buffer word by word in a width chosen at run time; units other than 2, 4 and 8 leave it
 * unchanged.
 */
#include "Runtime/Serialize/SerializeTraits.h"

namespace
{
template<class Word>
void SwapEndianWords(UInt8* p, size_t bytes)
{
    // A tail shorter than one word is left alone: of 10 bytes, UInt32 swaps 8.
    for (size_t i = 0; i + sizeof(Word) <= bytes; i += sizeof(Word))
    {
        Word v;
        memcpy(&v, p + i, sizeof(Word));
        SwapEndianBytes(v);
        memcpy(p + i, &v, sizeof(Word));
    }
}
} // namespace

void SwapEndianArray(void* data, size_t bytes, int unit)
{
    UInt8* p = static_cast<UInt8*>(data);
    switch (unit)
    {
    case 2:
        SwapEndianWords<UInt16>(p, bytes);
        break;
    case 4:
        SwapEndianWords<UInt32>(p, bytes);
        break;
    case 8:
        SwapEndianWords<UInt64>(p, bytes);
        break;
    default:
        break;
    }
}
