#pragma once

// The name of a networked object on the wire. Scene IDs are given to views
// that come with a scene (numbered alike on every peer, under the level
// prefix they were loaded with); allocated IDs come from the batches the
// server hands out, so their number tells their owner.

#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/SerializeTypes.h"

#include <string>

namespace NetKit
{
class BitStream;
}

class NetworkViewID
{
    DECLARE_SERIALIZE_NO_PPTR(NetworkViewID)
public:
    enum
    {
        kAllocatedID = 0,
        kSceneID = 1,
    };

    NetworkViewID() = default;
    NetworkViewID(UInt32 levelPrefix, UInt32 id, UInt32 type) : m_LevelPrefix(levelPrefix), m_ID(id), m_Type(type) {}

    static NetworkViewID GetUnassignedViewID() { return NetworkViewID(); }
    static NetworkViewID Scene(UInt32 levelPrefix, UInt32 id) { return NetworkViewID(levelPrefix, id, kSceneID); }
    static NetworkViewID Allocated(UInt32 id) { return NetworkViewID(0, id, kAllocatedID); }

    bool IsSceneID() const { return m_Type == kSceneID; }
    bool IsUnassigned() const { return m_LevelPrefix == 0 && m_ID == 0 && m_Type == 0; }
    UInt32 GetIDNumber() const { return m_ID; }
    UInt32 GetLevelPrefix() const { return m_LevelPrefix; }
    UInt32 GetType() const { return m_Type; }
    void SetLevelPrefix(UInt32 prefix) { m_LevelPrefix = prefix; }

    bool operator==(const NetworkViewID& o) const { return m_LevelPrefix == o.m_LevelPrefix && m_ID == o.m_ID && m_Type == o.m_Type; }
    bool operator!=(const NetworkViewID& o) const { return !(*this == o); }

    // The packed form: 16 bits when the short form fits, else 32. An ID
    // beyond every form writes nothing and returns false.
    bool Write(NetKit::BitStream& stream) const;
    // Zeroes the ID first; false (and all zero) when the stream is short.
    // The reserved 64-bit form reads as all zero.
    bool Read(NetKit::BitStream& stream);

    std::string ToString() const;

private:
    UInt32 m_LevelPrefix = 0;
    UInt32 m_ID = 0;
    UInt32 m_Type = 0;
};

// "NetworkViewID": "m_ID" and "m_Type"; the level prefix is not stored.
template<class TransferFunction>
void NetworkViewID::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_ID, "m_ID");
    transfer.Transfer(m_Type, "m_Type");
}
