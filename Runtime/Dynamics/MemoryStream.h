#pragma once

// The physics kit's byte stream over memory: cooked meshes are written into
// one and the SDK reads them back from it. Values go in and out in the
// machine's byte order.
//
// A stream made with caller memory only reads it (the caller keeps it alive
// and frees it); one made without owns a block of the system allocator that
// grows as it is written: by 4096 bytes for writes up to 4096 bytes, else by
// twice the write, whenever a write would reach the end of the block.
//
// One thread at a time.

#include "External/PhysicsKit/NxCooking.h"

#include <cstddef>

class MemoryStream : public NxStream
{
public:
    // data null: an owned block of size bytes (zeroed). Both positions start at 0.
    explicit MemoryStream(const void* data = nullptr, size_t size = 0);
    ~MemoryStream() override;
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;

    NxU8 readByte() const override;
    NxU16 readWord() const override;
    NxU32 readDword() const override;
    NxF32 readFloat() const override;
    NxF64 readDouble() const override;
    // Past the capacity nothing is copied and the position stays.
    void readBuffer(void* buffer, NxU32 size) const override;
    NxStream& storeByte(NxU8 value) override;
    NxStream& storeWord(NxU16 value) override;
    NxStream& storeDword(NxU32 value) override;
    NxStream& storeFloat(NxF32 value) override;
    NxStream& storeDouble(NxF64 value) override;
    // A stream over caller memory refuses writes (nothing changes).
    NxStream& storeBuffer(const void* buffer, NxU32 size) override;

    size_t GetCapacity() const { return m_Capacity; }
    size_t GetWritePosition() const { return m_WritePosition; }
    size_t GetReadPosition() const { return m_ReadPosition; }
    const unsigned char* GetData() const { return m_Buffer; }

private:
    template<class T>
    T ReadValue() const
    {
        T value {};
        readBuffer(&value, sizeof(T));
        return value;
    }

    bool m_OwnsBuffer;
    mutable size_t m_ReadPosition;
    size_t m_WritePosition;
    size_t m_Capacity;
    unsigned char* m_Buffer;
};
