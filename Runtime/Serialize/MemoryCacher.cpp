/*
 * Implements three in-memory block stores behind the same lock and unlock interface: one over a
 * caller's vector, one over blocks it allocates itself, and a read-only one over a caller's block
 * array. Writers lock blocks for write, which grows the first two stores without changing their
 * stored length, and then call SetFileLength to fix the length that later read locks are bounded
 * by. Locks pin nothing here; the first two stores merely count them.
 */
#include "Runtime/Serialize/MemoryCacher.h"

#include <algorithm>
#include <cstring>

MemoryCacher::MemoryCacher(std::vector<UInt8>& data)
    : m_Data(data)
    , m_Length(static_cast<int>(data.size()))
{
}

bool MemoryCacher::LockCacheBlock(int block, UInt8** begin, UInt8** end)
{
    *begin = *end = nullptr;
    if (block < 0)
        return false;
    // The vector may hold less than the stored length while it is being written.
    const int length = std::min<int>(m_Length, static_cast<int>(m_Data.size()));
    // Clamped so that a block past the end gives an empty range at the end of the vector instead
    // of a pointer beyond it.
    const SInt64 start = std::min<SInt64>(static_cast<SInt64>(block) * kCacheSize, m_Data.size());
    *begin = m_Data.data() + start;
    *end = *begin + ValidBytesInBlock(block, kCacheSize, length);
    ++m_LockCount;
    return true;
}

void MemoryCacher::LockCacheBlockForWrite(int block, UInt8** begin, UInt8** end)
{
    // Writing block 3 needs 4 * 256 = 1024 bytes. The resize may move the vector's storage, so
    // pointers from earlier locks must not be used after it.
    const size_t needed = static_cast<size_t>(block + 1) * kCacheSize;
    if (m_Data.size() < needed)
        m_Data.resize(needed);
    *begin = m_Data.data() + static_cast<size_t>(block) * kCacheSize;
    *end = *begin + kCacheSize;
    ++m_LockCount;
}

void MemoryCacher::UnlockCacheBlock(int)
{
    --m_LockCount;
}

bool MemoryCacher::SetFileLength(int length)
{
    // Sets the length and the vector's size together, which cuts off the unused tail of the last
    // block written.
    m_Length = length;
    m_Data.resize(static_cast<size_t>(length));
    return true;
}

bool MemoryCacher::DirectRead(UInt8* destination, int position, int size)
{
    if (position < 0 || size < 0 || static_cast<SInt64>(position) + size > static_cast<SInt64>(m_Data.size()))
        return false;
    if (size > 0)
        memcpy(destination, m_Data.data() + position, static_cast<size_t>(size));
    return true;
}

const UInt8* MemoryCacher::GetContiguousBytes(SInt64 position, int size) const
{
    // Bounded by both sizes, because they differ between a write lock and SetFileLength. The
    // pointer lasts until the vector is next resized.
    if (position < 0 || size < 0 || position + size > static_cast<SInt64>(m_Data.size()) || position + size > m_Length)
        return nullptr;
    return m_Data.data() + position;
}

BlockMemoryCacher::BlockMemoryCacher(BaseAllocator& allocator)
    : m_Allocator(&allocator)
{
    m_Blocks = static_cast<UInt8**>(m_Allocator->Allocate(sizeof(UInt8*) * kInitialTableCapacity));
    // A failed allocation leaves capacity 0, and ResizeBlockTable then tries again for a table
    // when the first block is wanted.
    m_Capacity = m_Blocks != nullptr ? kInitialTableCapacity : 0;
}

BlockMemoryCacher::~BlockMemoryCacher()
{
    ResizeBlockTable(0);
    m_Allocator->Deallocate(m_Blocks);
}

// Can stop early when memory runs out, so callers must compare m_BlockCount with what they asked
// for. The count covers only blocks really allocated, which keeps the destructor's release exact.
void BlockMemoryCacher::ResizeBlockTable(int count)
{
    while (m_BlockCount > count)
        m_Allocator->Deallocate(m_Blocks[--m_BlockCount]);
    if (count > m_Capacity)
    {
        // Doubles until the count fits: 600 blocks take a table of 256 to 512 and then 1024.
        int capacity = m_Capacity > 0 ? m_Capacity : kInitialTableCapacity;
        while (capacity < count)
            capacity *= 2;
        UInt8** table = static_cast<UInt8**>(m_Allocator->Allocate(sizeof(UInt8*) * static_cast<size_t>(capacity)));
        if (table == nullptr)
            return;
        if (m_BlockCount > 0)
            memcpy(table, m_Blocks, sizeof(UInt8*) * static_cast<size_t>(m_BlockCount));
        // The old table goes only after its pointers are copied; had the new allocation failed,
        // the old one would still be in use.
        m_Allocator->Deallocate(m_Blocks);
        m_Blocks = table;
        m_Capacity = capacity;
    }
    while (m_BlockCount < count)
    {
        UInt8* block = static_cast<UInt8*>(m_Allocator->Allocate(kCacheSize));
        if (block == nullptr)
            return;
        m_Blocks[m_BlockCount++] = block;
    }
}

bool BlockMemoryCacher::LockCacheBlock(int block, UInt8** begin, UInt8** end)
{
    *begin = *end = nullptr;
    if (block < 0)
        return false;
    // A block that does not exist yields null pointers but still a successful, counted lock, which
    // needs its unlock.
    if (block < m_BlockCount)
    {
        *begin = m_Blocks[block];
        *end = *begin + ValidBytesInBlock(block, kCacheSize, m_Length);
    }
    ++m_LockCount;
    return true;
}

void BlockMemoryCacher::LockCacheBlockForWrite(int block, UInt8** begin, UInt8** end)
{
    // Counted before the allocation, so a lock that ends with null pointers must be unlocked too.
    ++m_LockCount;
    if (block >= m_BlockCount)
        ResizeBlockTable(block + 1);
    if (block >= m_BlockCount)
    {
        // Out of memory: the writer gets nowhere to write.
        *begin = *end = nullptr;
        return;
    }
    *begin = m_Blocks[block];
    *end = *begin + kCacheSize;
}

void BlockMemoryCacher::UnlockCacheBlock(int)
{
    --m_LockCount;
}

bool BlockMemoryCacher::SetFileLength(int length)
{
    m_Length = length;
    // Length 255 keeps one block and 256 keeps two, so the block at the end position is there as
    // well.
    ResizeBlockTable(length / kCacheSize + 1);
    return true;
}

bool BlockMemoryCacher::DirectRead(UInt8* destination, int position, int size)
{
    // The second bound matters when SetFileLength ran out of memory: the length is then larger
    // than the blocks can hold.
    if (position < 0 || size < 0 || static_cast<SInt64>(position) + size > m_Length ||
        static_cast<SInt64>(position) + size > static_cast<SInt64>(m_BlockCount) * kCacheSize)
        return false;
    while (size > 0)
    {
        // Copies block by block: position 250 and size 10 take 6 bytes from the end of block 0,
        // then 4 from the start of block 1.
        const int block = position / kCacheSize;
        const int offset = position - block * kCacheSize;
        const int count = std::min(size, kCacheSize - offset);
        memcpy(destination, m_Blocks[block] + offset, static_cast<size_t>(count));
        destination += count;
        position += count;
        size -= count;
    }
    return true;
}

MemoryCacherReadBlocks::MemoryCacherReadBlocks(UInt8** blocks, int length)
    : m_Blocks(blocks)
    , m_Length(length)
{
}

bool MemoryCacherReadBlocks::LockCacheBlock(int block, UInt8** begin, UInt8** end)
{
    *begin = *end = nullptr;
    if (block < 0)
        return false;
    // A block at or past the end may not exist in the caller's array.
    const int valid = ValidBytesInBlock(block, kCacheSize, m_Length);
    if (valid > 0)
    {
        *begin = m_Blocks[block];
        *end = *begin + valid;
    }
    return true;
}

void MemoryCacherReadBlocks::LockCacheBlockForWrite(int, UInt8** begin, UInt8** end)
{
    *begin = *end = nullptr;
}

bool MemoryCacherReadBlocks::DirectRead(UInt8* destination, int position, int size)
{
    return ReadFromBlockStore(*this, destination, position, size);
}

const UInt8* MemoryCacherReadBlocks::GetContiguousBytes(SInt64 position, int size) const
{
    // An empty range at the very end would name a block past the last one.
    if (position < 0 || size <= 0 || position + size > m_Length)
        return nullptr;
    const SInt64 block = position / kCacheSize;
    // Blocks are separate allocations, so a range must end inside its first one: position 102300
    // with size 200 ends at 102500, past 102400, and gives null.
    if (position + size > (block + 1) * kCacheSize)
        return nullptr;
    return m_Blocks[block] + (position - block * kCacheSize);
}
