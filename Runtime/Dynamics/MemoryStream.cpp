/*
 * Keeps separate read and write positions over one memory block. The typed stores end in
 * storeBuffer and the typed reads in readBuffer, so bounds, growth and refusal are decided in
 * those two places.
 */
#include "Runtime/Dynamics/MemoryStream.h"

#include <cstdlib>
#include <cstring>

MemoryStream::MemoryStream(const void* data, size_t size)
    : m_OwnsBuffer(data == nullptr)
    , m_ReadPosition(0)
    , m_WritePosition(0)
    , m_Capacity(size)
    , m_Buffer(nullptr)
{
    if (data != nullptr)
        m_Buffer = static_cast<unsigned char*>(const_cast<void*>(data));
    else if (size != 0)
    {
        // Zeroed: a reader that strays past what was written reads no stale memory.
        m_Buffer = static_cast<unsigned char*>(std::calloc(size, 1));
        // With no capacity, reads are refused and the next store allocates afresh.
        if (m_Buffer == nullptr)
            m_Capacity = 0;
    }
}

MemoryStream::~MemoryStream()
{
    if (m_OwnsBuffer)
        std::free(m_Buffer);
}

NxU8 MemoryStream::readByte() const
{
    return ReadValue<NxU8>();
}

NxU16 MemoryStream::readWord() const
{
    return ReadValue<NxU16>();
}

NxU32 MemoryStream::readDword() const
{
    return ReadValue<NxU32>();
}

NxF32 MemoryStream::readFloat() const
{
    return ReadValue<NxF32>();
}

NxF64 MemoryStream::readDouble() const
{
    return ReadValue<NxF64>();
}

void MemoryStream::readBuffer(void* buffer, NxU32 size) const
{
    // The bound is the capacity, not the write position. Four bytes wanted at position 6 of 8 are
    // refused, and ReadValue then returns zero.
    if (size == 0 || m_ReadPosition + size > m_Capacity)
        return;
    std::memcpy(buffer, m_Buffer + m_ReadPosition, size);
    m_ReadPosition += size;
}

NxStream& MemoryStream::storeByte(NxU8 value)
{
    return storeBuffer(&value, sizeof(value));
}

NxStream& MemoryStream::storeWord(NxU16 value)
{
    return storeBuffer(&value, sizeof(value));
}

NxStream& MemoryStream::storeDword(NxU32 value)
{
    return storeBuffer(&value, sizeof(value));
}

NxStream& MemoryStream::storeFloat(NxF32 value)
{
    return storeBuffer(&value, sizeof(value));
}

NxStream& MemoryStream::storeDouble(NxF64 value)
{
    return storeBuffer(&value, sizeof(value));
}

NxStream& MemoryStream::storeBuffer(const void* buffer, NxU32 size)
{
    if (!m_OwnsBuffer || size == 0)
        return *this;
    // An exact fit grows too. On an empty block a 4-byte store adds 4096 bytes and a 5000-byte
    // store adds 10000, so one growth is enough for the write.
    if (m_WritePosition + size >= m_Capacity)
    {
        const size_t growth = size < 4097 ? 4096 : 2 * static_cast<size_t>(size);
        unsigned char* grown = static_cast<unsigned char*>(std::calloc(m_Capacity + growth, 1));
        // Out of memory: the write is dropped; the cooked data then fails its check.
        if (grown == nullptr)
            return *this;
        // With nothing written there may be no old block to copy from.
        if (m_WritePosition != 0)
            std::memcpy(grown, m_Buffer, m_WritePosition);
        // Pointers handed out by GetData before this are invalid from here on.
        std::free(m_Buffer);
        m_Buffer = grown;
        m_Capacity += growth;
    }
    std::memcpy(m_Buffer + m_WritePosition, buffer, size);
    m_WritePosition += size;
    return *this;
}
