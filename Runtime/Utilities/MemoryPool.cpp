/*
 * Cuts heap chunks into equal blocks and chains the unused ones through a link stored inside each
 * block. Allocate pops the head of that chain and adds a chunk only when the chain is empty;
 * Deallocate pushes onto the head. Chunks are recorded separately, and the destructor frees them
 * whole, so blocks still handed out die with the pool.
 */
#include "Runtime/Utilities/MemoryPool.h"

#include <cstdlib>

#include "Runtime/Utilities/LogAssert.h"

namespace
{
const char kMemoryPoolSourceFile[] = "Runtime/Utilities/MemoryPool.cpp";
const int kOutOfMemoryLine = 102;
const int kTooLargeLine = 121;

size_t PoolBlockSize(int requested)
{
    // A free block holds the link to the next one, so it must fit and align a
    // pointer; every block then lies on a pointer boundary.
    size_t size = requested > 0 ? static_cast<size_t>(requested) : 0;
    if (size < sizeof(void*))
        size = sizeof(void*);
    const size_t alignment = alignof(void*);
    // Rounds up to the next multiple: with 8-byte pointers, 20 becomes (20 + 7) / 8 * 8 = 24.
    return (size + alignment - 1) / alignment * alignment;
}
}

MemoryPool::MemoryPool(bool, const char*, int blockSize, int chunkSize)
    : m_BlockSize(PoolBlockSize(blockSize))
    , m_ChunkSize(chunkSize > 0 ? static_cast<size_t>(chunkSize) : 0)
    , m_BlocksPerChunk(0)
    , m_FreeList(nullptr)
{
    // A chunk smaller than a block would add nothing and loop on empty chunks.
    if (m_ChunkSize < m_BlockSize)
        m_ChunkSize = m_BlockSize;
    // At least 1, because the chunk was raised to a block's size above; AllocateChunk relies on
    // that when it subtracts 1. A remainder stays unused: 100 bytes hold four blocks of 24.
    m_BlocksPerChunk = m_ChunkSize / m_BlockSize;
    AllocateChunk();
}

MemoryPool::~MemoryPool()
{
    for (void* chunk : m_Chunks)
        std::free(chunk);
    m_Chunks.clear();
    m_Chunks.shrink_to_fit();
    m_FreeList = nullptr;
}

void MemoryPool::AllocateChunk()
{
    char* chunk = static_cast<char*>(std::malloc(m_ChunkSize));
    if (chunk == nullptr)
    {
        LogDebugMessage("out of memory!", 0, kMemoryPoolSourceFile, kOutOfMemoryLine, kError);
        return;
    }
    m_Chunks.push_back(chunk);

    for (size_t i = 0; i + 1 < m_BlocksPerChunk; ++i)
        reinterpret_cast<FreeBlock*>(chunk + i * m_BlockSize)->next = reinterpret_cast<FreeBlock*>(chunk + (i + 1) * m_BlockSize);
    // The last block leads on to whatever was free before, null when the list had run out.
    reinterpret_cast<FreeBlock*>(chunk + (m_BlocksPerChunk - 1) * m_BlockSize)->next = m_FreeList;
    m_FreeList = reinterpret_cast<FreeBlock*>(chunk);
}

void* MemoryPool::Allocate(size_t size)
{
    if (size > m_BlockSize)
    {
        LogDebugMessage("requested larger amount than block size!", 0, kMemoryPoolSourceFile, kTooLargeLine, kError);
        return nullptr;
    }
    if (m_FreeList == nullptr)
    {
        AllocateChunk();
        // A failed AllocateChunk leaves the list empty, which is how the heap's failure shows
        // here.
        if (m_FreeList == nullptr)
            return nullptr;
    }
    FreeBlock* block = m_FreeList;
    m_FreeList = block->next;
    return block;
}

void* MemoryPool::AllocateBlock()
{
    return Allocate(m_BlockSize);
}

void MemoryPool::Deallocate(void* block)
{
    if (block == nullptr)
        return;
    // The link overwrites the block's first bytes, so its old contents must not be read after
    // this.
    FreeBlock* freed = static_cast<FreeBlock*>(block);
    freed->next = m_FreeList;
    m_FreeList = freed;
}
