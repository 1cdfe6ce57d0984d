/*
 * Moves values one at a time between memory and a bit stream, with the same Serialize calls for
 * both directions, so writer and reader must make them in the same order. With a new-state buffer,
 * a value first takes its old bytes from the previous state, then goes through the stream, and
 * last is appended to the new state. Both byte positions advance by the same width per value,
 * which keeps the two states in one layout. A failed read sets a lasting flag and does not stop
 * the calls that follow. Raw byte blocks go straight to the stream and touch neither state.
 */
#include "Runtime/Network/BitstreamPacker.h"

#include "External/NetworkKit/NetworkKit.h"

#include <cmath>
#include <cstring>

// The previous size is forced to 0 when there is no previous state, so TakeOld answers with zeros
// and does not copy from a null pointer.
BitstreamPacker::BitstreamPacker(NetKit::BitStream& stream, std::vector<UInt8>* newState, const UInt8* previousState,
                                 int previousSize, bool reading)
    : m_Stream(stream), m_PreviousState(previousState), m_PreviousSize(previousState != nullptr ? previousSize : 0),
      m_NewState(newState), m_IsReading(reading)
{
}

// A null new state is what selects plain mode in the Serialize methods; the other arguments then
// have no effect.
BitstreamPacker::BitstreamPacker(NetKit::BitStream& stream, bool reading)
    : BitstreamPacker(stream, nullptr, nullptr, 0, reading)
{
}

void BitstreamPacker::TakeOld(void* out, int width)
{
    // A value is taken whole or not at all. With 6 old bytes and two 4-byte values, the first gets
    // bytes 0 to 3; for the second 4 + 4 > 6, so it gets four zeros, not the two bytes left.
    if (m_PreviousReadPos + width <= m_PreviousSize)
        std::memcpy(out, m_PreviousState + m_PreviousReadPos, static_cast<size_t>(width));
    else
        std::memset(out, 0, static_cast<size_t>(width));
    // The position advances past the end as well, so that later values stay zero and in step with
    // the new state.
    m_PreviousReadPos += width;
}

void BitstreamPacker::AppendNew(const void* value, int width)
{
    const size_t needed = static_cast<size_t>(m_NewWritePos + width);
    // The buffer only grows here. One that arrives already long enough is overwritten from its
    // start and keeps its length.
    if (m_NewState->size() < needed)
        m_NewState->resize(needed);
    std::memcpy(m_NewState->data() + m_NewWritePos, value, static_cast<size_t>(width));
    m_NewWritePos += width;
}

namespace
{
// The steps shared by every value type but bool: differs(old, new) decides
// a delta write; write/read move one value through the stream.
template<class T, class Differs, class WriteFn, class ReadFn>
void SerializeValue(BitstreamPacker& packer, NetKit::BitStream& stream, std::vector<UInt8>* newState, T& value, bool& hasChanged,
                    bool& readOK, Differs differs, WriteFn write, ReadFn read, T old, bool reading)
{
    (void)packer;
    (void)newState;
    if (!reading)
    {
        if (newState == nullptr)
        {
            // Plain mode has no baseline to compare with, so no change bit is sent and any written
            // value counts as a change.
            write(value);
            hasChanged = true;
            return;
        }
        if (differs(old, value))
        {
            stream.Write1();
            write(value);
            hasChanged = true;
        }
        else
        {
            stream.Write0();
            value = old;
        }
        return;
    }
    if (newState == nullptr)
    {
        // The result is and-ed in, so one failed read stays recorded however many later reads
        // succeed.
        readOK &= read(value);
        return;
    }
    bool changed = false;
    readOK &= stream.ReadBit(changed);
    if (changed)
        readOK &= read(value);
    else
        value = old;
}
} // namespace

// Writing in delta mode leaves the caller's value alone: only the new state
// gets the old one when unchanged.
#define QUARN_PACK_VALUE(T, width, differsExpr, writeExpr, readExpr)                                                    \
    T old{};                                                                                                           \
    if (m_NewState != nullptr)                                                                                         \
        TakeOld(&old, width);                                                                                          \
    T current = value;                                                                                                 \
    SerializeValue<T>(                                                                                                 \
        *this, m_Stream, m_NewState, current, m_HasChanged, m_ReadOK, [&](const T& a, const T& b) { return differsExpr; }, \
        [&](const T& v) { writeExpr; }, [&](T& v) { return readExpr; }, old, m_IsReading);                             \
    if (m_IsReading)                                                                                                   \
        value = current;                                                                                               \
    if (m_NewState != nullptr)                                                                                         \
        AppendNew(&current, width);

void BitstreamPacker::Serialize(char& value)
{
    // The casts to an unsigned byte choose the same one-byte stream overload for writing and
    // reading.
    QUARN_PACK_VALUE(char, 1, a != b, m_Stream.Write(static_cast<std::uint8_t>(v)),
                     m_Stream.Read(reinterpret_cast<std::uint8_t&>(v)))
}

void BitstreamPacker::Serialize(UInt32& value)
{
    QUARN_PACK_VALUE(UInt32, 4, a != b, m_Stream.Write(v), m_Stream.Read(v))
}

void BitstreamPacker::Serialize(SInt32& value)
{
    // Signed values share the unsigned path: -1 travels as 0xFFFFFFFF and converts back to -1.
    // When writing, the value comes back as it went in.
    UInt32 bits = static_cast<UInt32>(value);
    Serialize(bits);
    value = static_cast<SInt32>(bits);
}

void BitstreamPacker::Serialize(float& value, float maxDelta)
{
    SerializeFloats(&value, 1, maxDelta);
}

// The 12 bytes are copied straight from and to the object's memory, so the width must match the
// size of NetworkViewID if that type changes. The form in the stream is the ID's own and need not
// match those bytes.
void BitstreamPacker::Serialize(NetworkViewID& value)
{
    // The state buffers hold prefix, id and type as three words.
    QUARN_PACK_VALUE(NetworkViewID, 12, a != b, v.Write(m_Stream), v.Read(m_Stream))
}

#undef QUARN_PACK_VALUE

void BitstreamPacker::Serialize(Vector3f& value, float maxDelta)
{
    // Each component has its own change bit in delta mode: if only x moved, the vector costs 33 +
    // 1 + 1 = 35 bits.
    float values[3] = { value.x, value.y, value.z };
    SerializeFloats(values, 3, maxDelta);
    value = Vector3f(values[0], values[1], values[2]);
}

void BitstreamPacker::Serialize(Quaternionf& value, float maxDelta)
{
    float values[4] = { value.x, value.y, value.z, value.w };
    SerializeFloats(values, 4, maxDelta);
    value = Quaternionf(values[0], values[1], values[2], values[3]);
}

// The floats of one value in a row, each as a float of its own would go.
// The change bit and the float's 32 bits (most significant first, which is
// the network order of the plain write) go out as word-sized fields, and
// the new state takes the whole value at once.
void BitstreamPacker::SerializeFloats(float* values, int count, float maxDelta)
{
    if (m_NewState == nullptr)
    {
        for (int i = 0; i < count; ++i)
        {
            if (m_IsReading)
                m_ReadOK &= m_Stream.Read(values[i]);
            else
                m_Stream.Write(values[i]);
        }
        if (!m_IsReading)
            m_HasChanged = true;
        return;
    }
    // Four is the size of a quaternion, the longest run passed in; a larger count would overrun
    // both arrays.
    float old[4];
    float current[4];
    for (int i = 0; i < count; ++i)
        TakeOld(&old[i], 4);
    for (int i = 0; i < count; ++i)
    {
        current[i] = values[i];
        if (!m_IsReading)
        {
            // The negated test makes a NaN count as changed, since any comparison with it is
            // false. With old 1.0 and maxDelta 0.1, 1.05 is not sent and the state keeps 1.0; a
            // later 1.12 is 0.12 away and is sent. A maxDelta of 0 sends even equal floats.
            if (!(std::fabs(old[i] - values[i]) < maxDelta))
            {
                UInt32 bits;
                std::memcpy(&bits, &values[i], 4);
                m_Stream.WriteMSB(1, 1);
                m_Stream.WriteMSB(bits, 32);
                m_HasChanged = true;
            }
            else
            {
                m_Stream.WriteMSB(0, 1);
                current[i] = old[i];
            }
            continue;
        }
        UInt32 changed = 0;
        if (!m_Stream.ReadMSB(changed, 1))
        {
            // Without its change bit the float falls back to the old value, so the new state still
            // gets all its bytes and later values keep their places.
            m_ReadOK = false;
            current[i] = old[i];
            continue;
        }
        if (changed == 0)
        {
            current[i] = old[i];
            continue;
        }
        UInt32 bits = 0;
        if (m_Stream.ReadMSB(bits, 32))
            std::memcpy(&current[i], &bits, 4);
        else
            m_ReadOK = false;
    }
    // Only a reader gets the results back; a writer's floats stay exact even where the state kept
    // the old ones.
    if (m_IsReading)
        for (int i = 0; i < count; ++i)
            values[i] = current[i];
    AppendNew(current, 4 * count);
}

void BitstreamPacker::Serialize(bool& value)
{
    // Always exactly one bit, the value itself; no change bit even in delta mode.
    char old = 0;
    // The old byte does not affect what is sent, but it must be taken to keep the read position in
    // step. It also decides whether a write counts as a change.
    if (m_NewState != nullptr)
        TakeOld(&old, 1);
    if (m_IsReading)
        m_ReadOK &= m_Stream.ReadBit(value);
    else
    {
        m_Stream.WriteBit(value);
        if (m_NewState == nullptr || (old != 0) != value)
            m_HasChanged = true;
    }
    if (m_NewState != nullptr)
    {
        // Stored as one byte of 0 or 1, the width TakeOld reads back next time, whatever size bool
        // has.
        const char stored = value ? 1 : 0;
        AppendNew(&stored, 1);
    }
}

void BitstreamPacker::Serialize(char* bytes, int byteCount)
{
    // A negative count must stop here, because the cast to size_t would turn it into a huge
    // length. An empty block does not count as a change.
    if (byteCount <= 0)
        return;
    if (m_IsReading)
        m_ReadOK &= m_Stream.ReadBytes(bytes, static_cast<size_t>(byteCount));
    else
    {
        m_Stream.WriteBytes(bytes, static_cast<size_t>(byteCount));
        m_HasChanged = true;
    }
}

// In these helpers the parameter's type picks the stream overload, so both ends must use the pair
// of the same name to agree on the width.
void WriteInt32(NetKit::BitStream& stream, SInt32 value) { stream.Write(value); }
bool ReadInt32(NetKit::BitStream& stream, SInt32& value) { return stream.Read(value); }
void WriteUInt32(NetKit::BitStream& stream, UInt32 value) { stream.Write(value); }
bool ReadUInt32(NetKit::BitStream& stream, UInt32& value) { return stream.Read(value); }
void WriteUInt16(NetKit::BitStream& stream, UInt16 value) { stream.Write(value); }
bool ReadUInt16(NetKit::BitStream& stream, UInt16& value) { return stream.Read(value); }
void WriteFloat(NetKit::BitStream& stream, float value) { stream.Write(value); }
bool ReadFloat(NetKit::BitStream& stream, float& value) { return stream.Read(value); }
void WriteUInt64(NetKit::BitStream& stream, UInt64 value) { stream.Write(static_cast<std::uint64_t>(value)); }
bool ReadUInt64(NetKit::BitStream& stream, UInt64& value)
{
    // The stream needs a reference to exactly std::uint64_t, which UInt64 need not be, so the
    // value passes through a local. On failure the caller's value is left alone.
    std::uint64_t v = 0;
    if (!stream.Read(v))
        return false;
    value = v;
    return true;
}
void WriteSystemAddress(NetKit::BitStream& stream, const NetKit::SystemAddress& value) { stream.Write(value); }
bool ReadSystemAddress(NetKit::BitStream& stream, NetKit::SystemAddress& value) { return stream.Read(value); }
