#pragma once

// The one serializer of values in RPCs, instantiations and state updates:
// writes to or reads from a kit bit stream, plainly or, with a new-state
// buffer, as deltas against the state sent (or received) last time. Lives on
// the stack for one message; the stream and the buffers are borrowed.
//
// Delta mode: each value is compared with the old one at the same place in
// the previous state (zero where the previous state is short); a changed
// value goes out as a 1 bit and the value, an unchanged one as a 0 bit. The
// new state receives every value as it ends up, so an unchanged float keeps
// its old value there and small drifts add up until they cross the threshold.

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Network/NetworkViewID.h"

#include <string>
#include <vector>

namespace NetKit
{
class BitStream;
struct SystemAddress;
}

class BitstreamPacker
{
public:
    // newState: null for plain packing. previousState/previousSize: the
    // baseline of delta mode, may be null.
    BitstreamPacker(NetKit::BitStream& stream, std::vector<UInt8>* newState, const UInt8* previousState, int previousSize,
                    bool reading);
    // Plain packing.
    BitstreamPacker(NetKit::BitStream& stream, bool reading);

    void Serialize(bool& value);
    void Serialize(char& value);
    void Serialize(UInt32& value);
    void Serialize(SInt32& value);
    void Serialize(float& value, float maxDelta);
    void Serialize(Vector3f& value, float maxDelta);
    void Serialize(Quaternionf& value, float maxDelta);
    void Serialize(NetworkViewID& value);
    // Plain mode only: exactly byteCount bytes, the length is the caller's.
    void Serialize(char* bytes, int byteCount);

    bool IsReading() const { return m_IsReading; }
    bool IsWriting() const { return !m_IsReading; }
    bool HasChanged() const { return m_HasChanged; }
    bool HasReadOutOfBounds() const { return !m_ReadOK; }
    bool ReadOK() const { return m_ReadOK; }
    NetKit::BitStream& GetBitStream() { return m_Stream; }

private:
    // The old value's bytes (zero past the previous state); advances.
    void TakeOld(void* out, int width);
    void AppendNew(const void* value, int width);
    // count (at most 4) floats of one value.
    void SerializeFloats(float* values, int count, float maxDelta);

    NetKit::BitStream& m_Stream;
    const UInt8* m_PreviousState;
    int m_PreviousSize;
    int m_PreviousReadPos = 0;
    std::vector<UInt8>* m_NewState;
    int m_NewWritePos = 0;
    bool m_HasChanged = false;
    bool m_IsReading;
    bool m_ReadOK = true;
};

// The typed single-value helpers of the message code, in network order.
void WriteInt32(NetKit::BitStream& stream, SInt32 value);
bool ReadInt32(NetKit::BitStream& stream, SInt32& value);
void WriteUInt32(NetKit::BitStream& stream, UInt32 value);
bool ReadUInt32(NetKit::BitStream& stream, UInt32& value);
void WriteUInt16(NetKit::BitStream& stream, UInt16 value);
bool ReadUInt16(NetKit::BitStream& stream, UInt16& value);
void WriteFloat(NetKit::BitStream& stream, float value);
bool ReadFloat(NetKit::BitStream& stream, float& value);
void WriteUInt64(NetKit::BitStream& stream, UInt64 value);
bool ReadUInt64(NetKit::BitStream& stream, UInt64& value);
void WriteSystemAddress(NetKit::BitStream& stream, const NetKit::SystemAddress& value);
bool ReadSystemAddress(NetKit::BitStream& stream, NetKit::SystemAddress& value);
