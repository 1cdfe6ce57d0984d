#pragma once

// A 128-bit identifier held as four 32-bit words, stored as they are.

#include "Runtime/Serialize/SerializeTraits.h"

struct GUID
{
    DECLARE_SERIALIZE_OPTIMIZE_TRANSFER(GUID)

    UInt32 data[4] = {};

    constexpr bool operator==(const GUID& other) const
    {
        return data[0] == other.data[0] && data[1] == other.data[1] && data[2] == other.data[2] && data[3] == other.data[3];
    }
    constexpr bool operator!=(const GUID& other) const { return !(*this == other); }
};

static_assert(sizeof(GUID) == 16, "a GUID is four 32-bit words");

// "GUID": UInt32 "data[0]" to "data[3]".
template<class TransferFunction>
void GUID::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(data[0], "data[0]");
    transfer.Transfer(data[1], "data[1]");
    transfer.Transfer(data[2], "data[2]");
    transfer.Transfer(data[3], "data[3]");
}
