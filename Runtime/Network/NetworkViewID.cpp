#include "Runtime/Network/NetworkViewID.h"

#include "External/NetworkKit/NetworkKit.h"
#include "Runtime/Utilities/Word.h"

namespace
{
void WriteField(NetKit::BitStream& stream, UInt32 value, int bits)
{
    // The kit's right-aligned write of the value's little-endian bytes.
    const UInt8 bytes[4] = { UInt8(value), UInt8(value >> 8), UInt8(value >> 16), UInt8(value >> 24) };
    stream.WriteBits(bytes, static_cast<std::size_t>(bits));
}

UInt32 ReadField(NetKit::BitStream& stream, int bits)
{
    UInt8 bytes[4] = {};
    stream.ReadBits(bytes, static_cast<std::size_t>(bits));
    return UInt32(bytes[0]) | (UInt32(bytes[1]) << 8) | (UInt32(bytes[2]) << 16) | (UInt32(bytes[3]) << 24);
}
} // namespace

bool NetworkViewID::Write(NetKit::BitStream& stream) const
{
    if (m_Type == kSceneID)
    {
        if (m_ID < 1024 && m_LevelPrefix <= 15)
        {
            stream.Write0();
            stream.Write0();
            WriteField(stream, m_LevelPrefix, 4);
            WriteField(stream, m_ID, 10);
            return true;
        }
        if (m_ID < 16384 && m_LevelPrefix < 32768)
        {
            stream.Write1();
            stream.Write0();
            stream.Write0();
            WriteField(stream, m_LevelPrefix, 15);
            WriteField(stream, m_ID, 14);
            return true;
        }
        return false;
    }
    if (m_ID < 16384)
    {
        stream.Write0();
        stream.Write1();
        WriteField(stream, m_ID, 14);
        return true;
    }
    if (m_ID <= 536870911u)
    {
        stream.Write1();
        stream.Write0();
        stream.Write1();
        WriteField(stream, m_ID, 29);
        return true;
    }
    return false;
}

bool NetworkViewID::Read(NetKit::BitStream& stream)
{
    *this = NetworkViewID();
    if (stream.GetNumberOfUnreadBits() < 16)
        return false;
    bool isLong = false, bit = false;
    stream.ReadBit(isLong);
    if (isLong)
    {
        bool wide = false;
        stream.ReadBit(wide);
        if (stream.GetNumberOfUnreadBits() < (wide ? 62u : 30u))
            return false;
        stream.ReadBit(bit);
        if (wide)
            return true;
        m_Type = bit ? kAllocatedID : kSceneID;
        if (m_Type == kSceneID)
            m_LevelPrefix = ReadField(stream, 15);
        m_ID = ReadField(stream, m_Type == kSceneID ? 14 : 29);
        return true;
    }
    stream.ReadBit(bit);
    m_Type = bit ? kAllocatedID : kSceneID;
    if (m_Type == kSceneID)
        m_LevelPrefix = ReadField(stream, 4);
    m_ID = ReadField(stream, m_Type == kSceneID ? 10 : 14);
    return true;
}

std::string NetworkViewID::ToString() const
{
    if (m_Type == kSceneID)
        return Format("SceneID: %d Level Prefix: %d", static_cast<int>(m_ID), static_cast<int>(m_LevelPrefix));
    return Format("AllocatedID: %d", static_cast<int>(m_ID));
}
