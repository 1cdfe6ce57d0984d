/*
 * Packs values into a byte buffer as one run of bits, most significant bit of a byte first, and
 * takes them out again. Writes append at m_BitsUsed and reads advance m_ReadOffset on their own,
 * so one stream can be filled and then read. Nothing in the buffer marks types or widths: the
 * reader must ask for the same fields in the same order as the writer. Typed values, addresses and
 * strings are built from the bit and byte calls. A read that finds too few bits left returns
 * false.
 */
#include "External/NetworkKit/NetworkKit.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace NetKit
{


BitStream::BitStream(const std::uint8_t* data, std::size_t byteCount)
    : m_Data(data, data + byteCount), m_BitsUsed(byteCount * 8)
{
}

// For data whose last byte is only partly used. The bit count is clamped to what the bytes hold: 3
// bytes with a count of 20 give 20 readable bits, with a count of 30 they give 24.
BitStream::BitStream(const std::uint8_t* data, std::size_t byteCount, std::size_t bitCount)
    : m_Data(data, data + byteCount), m_BitsUsed(std::min(bitCount, byteCount * 8))
{
}

void BitStream::Reset()
{
    // Clearing drops the size to 0, so the resize in Grow fills the buffer with zeros again and no
    // old bytes lie past the new end.
    m_Data.clear();
    m_BitsUsed = 0;
    m_ReadOffset = 0;
}

void BitStream::Grow(std::size_t byteCount)
{
    // The buffer grows ahead of the writes, with a word of zeros past the
    // end, so a stream of small writes grows it a few times rather than once
    // per write, and a field can be stored as one whole word. The bytes past
    // the bits used stay zero: every write clears what it does not set.
    m_Data.resize(std::max(byteCount + kSlackBytes, m_Data.size() * 2), 0);
}

void BitStream::WriteBit(bool bit)
{
    Reserve(1);
    const std::size_t byte = m_BitsUsed >> 3;
    const unsigned shift = 7 - static_cast<unsigned>(m_BitsUsed & 7);
    // A zero bit must be stored too: a stream built from data with a partial last byte can hold
    // set bits past its end.
    if (bit)
        m_Data[byte] = static_cast<std::uint8_t>(m_Data[byte] | (1u << shift));
    else
        m_Data[byte] = static_cast<std::uint8_t>(m_Data[byte] & ~(1u << shift));
    ++m_BitsUsed;
}

bool BitStream::ReadBit(bool& bit)
{
    if (GetNumberOfUnreadBits() < 1)
        return false;
    bit = (m_Data[m_ReadOffset >> 3] >> (7 - (m_ReadOffset & 7))) & 1u;
    ++m_ReadOffset;
    return true;
}

// Reserves nothing itself: the caller must have made room. With 6 bits used in the byte, an 8-bit
// value puts its top 2 bits there (room 2, shift 0) and its low 6 at the top of the next byte
// (room 8, shift 2).
void BitStream::WriteChunk(unsigned value, unsigned count)
{
    // The low count bits of value (at most 8), most significant first, in at
    // most two pieces: what fits in the current byte, then the rest.
    while (count > 0)
    {
        const std::size_t byte = m_BitsUsed >> 3;
        const unsigned room = 8 - static_cast<unsigned>(m_BitsUsed & 7);
        const unsigned take = count < room ? count : room;
        const unsigned bits = (value >> (count - take)) & ((1u << take) - 1);
        const unsigned shift = room - take;
        const unsigned mask = ((1u << take) - 1) << shift;
        m_Data[byte] = static_cast<std::uint8_t>((m_Data[byte] & ~mask) | (bits << shift));
        m_BitsUsed += take;
        count -= take;
    }
}

// Checks no bounds, so callers compare the count with the unread bits first. Pieces are joined
// from the left: each one shifts the earlier bits up by its own size.
unsigned BitStream::ReadChunk(unsigned count)
{
    unsigned value = 0;
    while (count > 0)
    {
        const std::size_t byte = m_ReadOffset >> 3;
        const unsigned room = 8 - static_cast<unsigned>(m_ReadOffset & 7);
        const unsigned take = count < room ? count : room;
        const unsigned bits = (static_cast<unsigned>(m_Data[byte]) >> (room - take)) & ((1u << take) - 1);
        value = (value << take) | bits;
        m_ReadOffset += take;
        count -= take;
    }
    return value;
}

void BitStream::WriteMSBSlow(std::uint32_t value, unsigned bitCount)
{
    // Besides saving work, this keeps the shift below defined: at a byte boundary with no bits, 64
    // - total would be 64, the full width of acc.
    if (bitCount == 0)
        return;
    Reserve(bitCount);
    if ((m_BitsUsed >> 3) + 8 <= m_Data.size())
    {
        WriteMSBWord(value, bitCount);
        return;
    }
    // Near the end of the buffer: the same word, stored byte by byte.
    std::uint8_t* p = m_Data.data() + (m_BitsUsed >> 3);
    const unsigned used = static_cast<unsigned>(m_BitsUsed & 7);
    const unsigned total = used + bitCount;
    // The field is lined up in acc just after the bits already used. With 3 used and 5 to write,
    // total is 8 and the value moves up by 56, filling the low 5 bits of the first byte.
    std::uint64_t acc = (static_cast<std::uint64_t>(value) & ((std::uint64_t(1) << bitCount) - 1)) << (64 - total);
    // Brings back the bits already written in the first byte, since the loop stores that byte
    // whole. For used = 3 the mask keeps 0xE0, the top three bits.
    if (used != 0)
        acc |= static_cast<std::uint64_t>(p[0] & (0xFF00u >> used)) << 56;
    const unsigned bytes = (total + 7) / 8;
    for (unsigned i = 0; i < bytes; ++i)
        p[i] = static_cast<std::uint8_t>(acc >> (56 - 8 * i));
    m_BitsUsed += bitCount;
}

bool BitStream::ReadMSBSlow(std::uint32_t& value, unsigned bitCount)
{
    if (GetNumberOfUnreadBits() < bitCount)
        return false;
    // Zero bits succeed with the value 0; going on would shift by 64, which is undefined.
    if (bitCount == 0)
    {
        value = 0;
        return true;
    }
    const std::uint8_t* p = m_Data.data() + (m_ReadOffset >> 3);
    const unsigned used = static_cast<unsigned>(m_ReadOffset & 7);
    // Only bytes that hold wanted bits are touched, because a stream made from received data has
    // no spare bytes after it. At offset 3 a 7-bit field spans (3 + 7 + 7) / 8 = 2 bytes.
    const unsigned bytes = (used + bitCount + 7) / 8;
    std::uint64_t acc = 0;
    for (unsigned i = 0; i < bytes; ++i)
        acc |= static_cast<std::uint64_t>(p[i]) << (56 - 8 * i);
    // The left shift pushes out the bits already read, the right shift those after the field.
    value = static_cast<std::uint32_t>((acc << used) >> (64 - bitCount));
    m_ReadOffset += bitCount;
    return true;
}

void BitStream::WriteBits(const std::uint8_t* data, std::size_t bitCount)
{
    Reserve(bitCount);
    const std::size_t whole = bitCount / 8;
    for (std::size_t i = 0; i < whole; ++i)
        WriteChunk(data[i], 8);
    // A partial last byte is taken from its low bits: for 12 bits, data[0] whole and then the low
    // 4 bits of data[1]. ReadBits puts them back the same way, with the upper bits zero.
    const unsigned rest = static_cast<unsigned>(bitCount % 8);
    if (rest != 0)
        WriteChunk(data[whole] & ((1u << rest) - 1), rest);
}

bool BitStream::ReadBits(std::uint8_t* out, std::size_t bitCount)
{
    if (GetNumberOfUnreadBits() < bitCount)
        return false;
    const std::size_t whole = bitCount / 8;
    for (std::size_t i = 0; i < whole; ++i)
        out[i] = static_cast<std::uint8_t>(ReadChunk(8));
    const unsigned rest = static_cast<unsigned>(bitCount % 8);
    if (rest != 0)
        out[whole] = static_cast<std::uint8_t>(ReadChunk(rest));
    return true;
}

void BitStream::WriteBytes(const void* data, std::size_t byteCount)
{
    if (byteCount == 0)
        return;
    const std::uint8_t* bytes = static_cast<const std::uint8_t*>(data);
    // On a byte boundary a plain copy gives the same bits as WriteBits, only faster.
    if ((m_BitsUsed & 7) == 0)
    {
        Reserve(byteCount * 8);
        std::memcpy(m_Data.data() + m_BitsUsed / 8, bytes, byteCount);
        m_BitsUsed += byteCount * 8;
        return;
    }
    WriteBits(bytes, byteCount * 8);
}

bool BitStream::ReadBytes(void* out, std::size_t byteCount)
{
    if (GetNumberOfUnreadBits() < byteCount * 8)
        return false;
    if (byteCount == 0)
        return true;
    if ((m_ReadOffset & 7) == 0)
    {
        std::memcpy(out, m_Data.data() + m_ReadOffset / 8, byteCount);
        m_ReadOffset += byteCount * 8;
        return true;
    }
    return ReadBits(static_cast<std::uint8_t*>(out), byteCount * 8);
}

namespace
{
template<class T>
void WriteNetworkOrder(BitStream& stream, T value)
{
    std::uint8_t bytes[sizeof(T)];
    // Shifting by value makes the result independent of the machine's byte order: 0x1234 is sent
    // as 0x12, then 0x34.
    for (std::size_t i = 0; i < sizeof(T); ++i)
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * (sizeof(T) - 1 - i)));
    stream.WriteBytes(bytes, sizeof(T));
}

template<class T>
bool ReadNetworkOrder(BitStream& stream, T& value)
{
    std::uint8_t bytes[sizeof(T)];
    if (!stream.ReadBytes(bytes, sizeof(T)))
        return false;
    T result = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        result = static_cast<T>((result << 8) | bytes[i]);
    // Assigned only after a complete read, so a failed one leaves the caller's value alone.
    value = result;
    return true;
}
} // namespace

void BitStream::Write(std::uint16_t value) { WriteNetworkOrder(*this, value); }
void BitStream::Write(std::uint32_t value) { WriteNetworkOrder(*this, value); }
void BitStream::Write(std::uint64_t value) { WriteNetworkOrder(*this, value); }
void BitStream::Write(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    WriteNetworkOrder(*this, bits);
}
bool BitStream::Read(std::uint16_t& value) { return ReadNetworkOrder(*this, value); }
bool BitStream::Read(std::uint32_t& value) { return ReadNetworkOrder(*this, value); }
bool BitStream::Read(std::uint64_t& value) { return ReadNetworkOrder(*this, value); }
bool BitStream::Read(std::int32_t& value)
{
    std::uint32_t bits;
    if (!ReadNetworkOrder(*this, bits))
        return false;
    value = static_cast<std::int32_t>(bits);
    return true;
}
bool BitStream::Read(float& value)
{
    std::uint32_t bits;
    if (!ReadNetworkOrder(*this, bits))
        return false;
    std::memcpy(&value, &bits, 4);
    return true;
}

void BitStream::Write(const SystemAddress& address)
{
    // The address goes out inverted and in its memory order, not through WriteNetworkOrder as the
    // port does; Read must undo exactly this.
    const std::uint32_t complement = ~address.binaryAddress;
    WriteBits(reinterpret_cast<const std::uint8_t*>(&complement), 32);
    Write(address.port);
}

bool BitStream::Read(SystemAddress& address)
{
    // Checks the 32 address bits and 16 port bits together, so the two reads below cannot fail and
    // address is never half filled.
    if (GetNumberOfUnreadBits() < 48)
        return false;
    std::uint32_t complement = 0;
    ReadBits(reinterpret_cast<std::uint8_t*>(&complement), 32);
    std::uint16_t port = 0;
    Read(port);
    address.binaryAddress = ~complement;
    address.port = port;
    return true;
}

void BitStream::Write(const BitStream& other)
{
    const std::size_t bits = other.GetNumberOfBitsUsed();
    // WriteBits takes a partial byte from its low bits, but a stream keeps its last bits at the
    // top of the byte. So of 13 bits, 8 go through WriteBits and 5 one by one.
    WriteBits(other.GetData(), bits - bits % 8);
    for (std::size_t i = bits - bits % 8; i < bits; ++i)
        WriteBit((other.GetData()[i >> 3] >> (7 - (i & 7))) & 1u);
}

void BitStream::WriteUnread(const BitStream& other)
{
    // Goes bit by bit because the read offset may lie inside a byte; other's own offset does not
    // move.
    for (std::size_t i = other.GetReadOffset(); i < other.GetNumberOfBitsUsed(); ++i)
        WriteBit((other.GetData()[i >> 3] >> (7 - (i & 7))) & 1u);
}

void BitStream::IgnoreBits(std::size_t bitCount)
{
    m_ReadOffset = std::min(m_ReadOffset + bitCount, m_BitsUsed);
}

void EncodeString(const std::string& text, std::size_t maxCharacters, BitStream& stream)
{
    // Longer text is cut without notice, and 0xFFFF is the most the 16-bit length can tell.
    const std::size_t length = std::min<std::size_t>({ text.size(), maxCharacters, 0xFFFF });
    stream.Write(static_cast<std::uint16_t>(length));
    stream.WriteBytes(text.data(), length);
}

bool DecodeString(std::string& text, std::size_t maxCharacters, BitStream& stream)
{
    std::uint16_t length = 0;
    if (!stream.Read(length))
        return false;
    // The length comes from the stream, so it is checked before anything is allocated for it. On
    // failure text is unchanged, but the 16 length bits have been consumed.
    if (length > maxCharacters || stream.GetNumberOfUnreadBits() < std::size_t(length) * 8)
        return false;
    std::string result(length, '\0');
    stream.ReadBytes(result.data(), length);
    text = std::move(result);
    return true;
}

std::uint64_t GetTimeMS()
{
    using namespace std::chrono;
    // A steady clock never steps back, so differences such as the handshake time-out hold when the
    // system time is changed. The value is no date.
    return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void Sleep(unsigned ms)
{
    if (ms == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace NetKit
