#pragma once

// A 32-bit set of flags stored as one word: the native side of the managed
// LayerMask (bit n set = layer n included), laid out as it is.

#include "Runtime/Serialize/SerializeTraits.h"

struct BitField
{
    DECLARE_SERIALIZE_OPTIMIZE_TRANSFER(BitField)

    UInt32 m_Bits = 0;

    constexpr bool operator==(const BitField& other) const { return m_Bits == other.m_Bits; }
    constexpr bool operator!=(const BitField& other) const { return m_Bits != other.m_Bits; }
};

static_assert(sizeof(BitField) == 4, "a bit field is one 32-bit word");

// "BitField" (version 2): UInt32 "m_Bits".
template<class TransferFunction>
void BitField::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_Bits, "m_Bits", kHideInEditorMask);
}
