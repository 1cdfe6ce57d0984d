#include "Runtime/Network/NetworkViewID.h"

#include "External/NetworkKit/NetworkKit.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// A field of n bits in the kit's right-aligned order (the value's low byte
// first, each group most significant bit first), as one n-bit number whose
// first bit on the wire is its most significant.
UInt32 FieldBits(UInt32 value, unsigned n)
{
    UInt32 out = 0;
    unsigned shift = 0;
    for (; n >= 8; n -= 8, shift += 8)
        out = (out << 8) | ((value >> shift) & 0xFFu);
    if (n > 0)
        out = (out << n) | ((value >> shift) & ((1u << n) - 1));
    return out;
}

// The inverse: n bits as read, most significant first, back to the value.
UInt32 FieldValue(UInt32 bits, unsigned n)
{
    const unsigned whole = n / 8, rest = n % 8;
    UInt32 value = 0;
    for (unsigned i = 0; i < whole; ++i)
        value |= ((bits >> (n - 8 * (i + 1))) & 0xFFu) << (8 * i);
    if (rest > 0)
        value |= (bits & ((1u << rest) - 1)) << (8 * whole);
    return value;
}
} // namespace

bool NetworkViewID::Write(NetKit::BitStream& stream) const
{
    // Leading bits, then the fields, all in one word of at most 32 bits.
    if (m_Type == kSceneID)
    {
        if (m_ID < 1024 && m_LevelPrefix <= 15)
        {
            stream.WriteMSB((FieldBits(m_LevelPrefix, 4) << 10) | FieldBits(m_ID, 10), 16);
            return true;
        }
        if (m_ID < 16384 && m_LevelPrefix < 32768)
        {
            stream.WriteMSB((4u << 29) | (FieldBits(m_LevelPrefix, 15) << 14) | FieldBits(m_ID, 14), 32);
            return true;
        }
        return false;
    }
    if (m_ID < 16384)
    {
        stream.WriteMSB((1u << 14) | FieldBits(m_ID, 14), 16);
        return true;
    }
    if (m_ID <= 536870911u)
    {
        stream.WriteMSB((5u << 29) | FieldBits(m_ID, 29), 32);
        return true;
    }
    return false;
}

bool NetworkViewID::Read(NetKit::BitStream& stream)
{
    *this = NetworkViewID();
    // Every form starts with 16 bits: the whole short form, or the long
    // form's leading bits and first fields.
    UInt32 head = 0;
    if (!stream.ReadMSB(head, 16))
        return false;
    if ((head & 0x8000u) == 0)
    {
        m_Type = (head & 0x4000u) ? kAllocatedID : kSceneID;
        if (m_Type == kSceneID)
        {
            m_LevelPrefix = FieldValue((head >> 10) & 0xFu, 4);
            m_ID = FieldValue(head & 0x3FFu, 10);
        }
        else
            m_ID = FieldValue(head & 0x3FFFu, 14);
        return true;
    }
    const bool wide = (head & 0x4000u) != 0;
    if (stream.GetNumberOfUnreadBits() < (wide ? 48u : 16u))
        return false;
    if (wide)
    {
        // The reserved form: its three leading bits only, no fields.
        stream.SetReadOffset(stream.GetReadOffset() - 13);
        return true;
    }
    UInt32 tail = 0;
    stream.ReadMSB(tail, 16);
    const UInt32 bits = ((head & 0x1FFFu) << 16) | tail;
    m_Type = (head & 0x2000u) ? kAllocatedID : kSceneID;
    if (m_Type == kSceneID)
    {
        m_LevelPrefix = FieldValue(bits >> 14, 15);
        m_ID = FieldValue(bits & 0x3FFFu, 14);
    }
    else
        m_ID = FieldValue(bits, 29);
    return true;
}

std::string NetworkViewID::ToString() const
{
    if (m_Type == kSceneID)
        return Format("SceneID: %d Level Prefix: %d", static_cast<int>(m_ID), static_cast<int>(m_LevelPrefix));
    return Format("AllocatedID: %d", static_cast<int>(m_ID));
}
