#pragma once

// Bit-packed arrays: items of one bit width stored back to back in a byte
// array, lowest bit first (item i of width b takes stream bits i*b to
// (i+1)*b - 1; stream bit k is bit k % 8 of byte k / 8). The stored form of
// compressed meshes and compressed rotation curves.
//
// Three forms share one in-memory record and differ in what they store:
//   float form        real values quantised between m_Start and m_Start + m_Range
//   integer form      unsigned integers, m_BitSize bits each
//   quaternion form   unit quaternions, 32 bits each (3-bit header + 9 + 10 + 10)
// All three are serialized under the type name "PackedBitVector".
//
// Readers trust nothing a file says: an unpack stops where the byte array
// ends, whatever m_NumItems claims, and a bit size above 32 unpacks nothing.

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <cstddef>
#include <cstring>
#include <vector>

enum class PackedBitVectorForm
{
    kFloat,
    kInt,
    kQuaternion,
};

template<PackedBitVectorForm Form>
struct PackedBitVector
{
    DECLARE_SERIALIZE_NO_PPTR(PackedBitVector)

    UInt32 m_NumItems = 0;
    // Float form only: largest value - smallest, and the smallest.
    float m_Range = 0.0f;
    float m_Start = 0.0f;
    std::vector<UInt8> m_Data;
    // Bits per item (the quaternion form always takes 32 and stores none).
    UInt8 m_BitSize = 0;
};

typedef PackedBitVector<PackedBitVectorForm::kFloat> PackedFloatVector;
typedef PackedBitVector<PackedBitVectorForm::kInt> PackedIntVector;
typedef PackedBitVector<PackedBitVectorForm::kQuaternion> PackedQuatVector;

template<PackedBitVectorForm Form>
template<class TransferFunction>
void PackedBitVector<Form>::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_NumItems);
    if constexpr (Form == PackedBitVectorForm::kFloat)
    {
        TRANSFER(m_Range);
        TRANSFER(m_Start);
    }
    TRANSFER(m_Data); // a byte vector: aligns itself
    if constexpr (Form != PackedBitVectorForm::kQuaternion)
    {
        TRANSFER(m_BitSize);
        transfer.Align();
    }
}

// Bytes that count items of bitSize bits take: ceil(count * bitSize / 8).
size_t PackedByteCount(size_t count, int bitSize);

// How many of the vector's items its byte array really holds (at most
// m_NumItems). A bit size of 0 holds any number of zero items; a bit size
// above 32 holds none.
size_t PackedItemsAvailable(UInt32 numItems, int bitSize, size_t byteCount);

// Float form. Quantises count values to bitSize bits between their smallest
// and largest. With adjustBitSize the bit size grows (or shrinks) by
// ceil(log2(range)), so that the step stays the same whatever the range. The
// bit size always ends within 1..32; a constant set of values (range 0)
// stores code 0 for each and unpacks to exactly m_Start.
void PackFloats(PackedFloatVector& vector, const float* values, size_t count, int bitSize, bool adjustBitSize);
// Unpacks count values (-1: all) from item firstItem on into out, stopping
// where the data ends. Returns how many were written.
size_t UnpackFloats(const PackedFloatVector& vector, float* out, size_t firstItem = 0, long long count = -1);
// Tests: with plainOnly floats unpack without the wide vector instructions
// even where the processor has them, so both forms can be checked on one
// machine. Not for use while other threads unpack.
void SetPackedFloatsPlainUnpackOnly(bool plainOnly);

// Integer form: each value with just enough bits for the largest (0 bits and
// no bytes when every value is 0).
void PackInts(PackedIntVector& vector, const UInt32* values, size_t count);
void PackInts(PackedIntVector& vector, const UInt16* values, size_t count);
// Unpacks every item the data holds into out (which has room for
// PackedItemsAvailable items); UInt16 keeps the low 16 bits. Returns the count.
size_t UnpackInts(const PackedIntVector& vector, UInt32* out);
size_t UnpackInts(const PackedIntVector& vector, UInt16* out);
// The item of `bits` bits (at most 32) at stream bit `position`: one 8-byte
// little-endian window (the stream's own byte order on this target), so an
// item costs one load whatever bytes it spans. The item must lie inside the
// size bytes of data; only the window may reach past them.
inline UInt32 PackedReadBits(const UInt8* data, size_t size, UInt64 position, int bits)
{
    const size_t byte = static_cast<size_t>(position >> 3);
    UInt64 window = 0;
    // A constant-size copy is one load; only the last few bytes take the
    // bounded one.
    if (size - byte >= 8)
        std::memcpy(&window, data + byte, 8);
    else
        std::memcpy(&window, data + byte, size - byte);
    return static_cast<UInt32>((window >> (position & 7)) & ((UInt64(1) << bits) - 1));
}

// Item index alone; 0 past what the data holds.
inline UInt32 UnpackIntAt(const PackedIntVector& vector, size_t index)
{
    const int bits = vector.m_BitSize;
    const UInt64 end = UInt64(index + 1) * static_cast<UInt64>(bits);
    if (bits == 0 || bits > 32 || index >= vector.m_NumItems || end > UInt64(vector.m_Data.size()) * 8)
        return 0;
    return PackedReadBits(vector.m_Data.data(), vector.m_Data.size(), end - static_cast<UInt64>(bits), bits);
}

// Quaternion form: the largest component (the earlier one on ties) is left
// out and rebuilt from the other three; its index and sign make the header.
void PackQuaternions(PackedQuatVector& vector, const Quaternionf* quaternions, size_t count);
// Unpacks every quaternion the data holds into out; returns the count.
size_t UnpackQuaternions(const PackedQuatVector& vector, Quaternionf* out);
