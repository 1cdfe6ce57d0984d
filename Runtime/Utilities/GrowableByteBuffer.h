#pragma once

// A block of bytes that only grows (doubling, or to twice what one
// allocation needs when doubling is not enough) and keeps its memory until
// it dies. Allocate may move the block: keep offsets, not addresses, across
// allocations. The owner empties it by setting the used size back.

#include <cstddef>
#include <cstdlib>
#include <cstring>

class GrowableByteBuffer
{
public:
    explicit GrowableByteBuffer(size_t initialCapacity = 0) { Reserve(initialCapacity); }
    ~GrowableByteBuffer() { std::free(m_Data); }
    GrowableByteBuffer(const GrowableByteBuffer&) = delete;
    GrowableByteBuffer& operator=(const GrowableByteBuffer&) = delete;

    // The address of n new bytes (uninitialised) at the old used size.
    void* Allocate(size_t n)
    {
        if (m_Capacity < m_Used + n)
        {
            size_t capacity = m_Capacity * 2;
            if (capacity < m_Used + n)
                capacity = (m_Used + n) * 2;
            Reserve(capacity);
        }
        void* at = m_Data + m_Used;
        m_Used += n;
        return at;
    }

    unsigned char* GetData() { return m_Data; }
    const unsigned char* GetData() const { return m_Data; }
    size_t GetUsed() const { return m_Used; }
    void SetUsed(size_t used) { m_Used = used; }
    size_t GetCapacity() const { return m_Capacity; }

private:
    void Reserve(size_t capacity)
    {
        if (capacity <= m_Capacity)
            return;
        // Out of memory leaves the old block in place; the caller's write
        // would then fail, so stop here as the allocator of last resort does.
        void* grown = std::realloc(m_Data, capacity);
        if (grown == nullptr)
            std::abort();
        m_Data = static_cast<unsigned char*>(grown);
        m_Capacity = capacity;
    }

    unsigned char* m_Data = nullptr;
    size_t m_Capacity = 0;
    size_t m_Used = 0;
};
