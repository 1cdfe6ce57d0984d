#pragma once

#include <cstddef>
#include <vector>

// A pool of fixed-size blocks for small records made and freed in large
// numbers. It grows by whole chunks from the heap and gives memory back only
// when destroyed. Allocating and freeing a block are a few pointer operations
// (a heap call only when a chunk is added). Not locked: one thread at a time
// uses a pool, or its owner's lock guards it.
class MemoryPool
{
public:
    // blockSize is raised to hold and align the free-list link (a pointer) and
    // rounded up to a multiple of the pointer's alignment; chunkSize bytes are
    // taken from the heap per growth step (at least one block's worth). The first
    // chunk is allocated at once. threadCheck and name are the caller's notes
    // and are not kept.
    MemoryPool(bool threadCheck, const char* name, int blockSize, int chunkSize);
    ~MemoryPool();

    MemoryPool(const MemoryPool&) = delete;
    MemoryPool& operator=(const MemoryPool&) = delete;

    // A block for size bytes, or null (logged) when size exceeds the block size
    // or the heap has no memory. The block freed last is handed out first; a
    // fresh chunk hands out its blocks in ascending address order.
    void* Allocate(size_t size);
    // Allocate (block size).
    void* AllocateBlock();
    // Gives a block back to the pool; null does nothing. Each block goes back
    // once, to the pool it came from.
    void Deallocate(void* block);

    size_t GetBlockSize() const { return m_BlockSize; }
    size_t GetBlocksPerChunk() const { return m_BlocksPerChunk; }
    size_t GetChunkCount() const { return m_Chunks.size(); }

private:
    struct FreeBlock
    {
        FreeBlock* next;
    };

    void AllocateChunk();

    size_t m_BlockSize;
    size_t m_ChunkSize;
    size_t m_BlocksPerChunk;
    std::vector<void*> m_Chunks;
    FreeBlock* m_FreeList;
};

// The process-wide pool for blocks of Size bytes (chunks of 0x8000 bytes),
// made once, on first use, before any container takes a node from it, and
// destroyed once at exit with its chunks. A container with static storage
// made before the pool outlives it: its nodes went with the chunks, so what
// it gives back afterwards is dropped (and what it takes comes from the heap).
// Main-thread containers only.
template<size_t Size>
struct SharedNodePool
{
    static MemoryPool* Get()
    {
        struct Holder
        {
            MemoryPool pool{ true, "mempoolalloc", static_cast<int>(Size), 0x8000 };
            ~Holder() { s_Destroyed = true; }
        };
        if (s_Destroyed)
            return nullptr;
        static Holder holder;
        return &holder.pool;
    }
    // Constant-initialised, never destroyed: readable after the pool went.
    static inline bool s_Destroyed = false;
};

template<size_t Size>
MemoryPool& GetSharedNodePool()
{
    return *SharedNodePool<Size>::Get();
}

// Standard-container storage with one node per allocation from the shared pool
// of the node's size (ordered maps, sets and lists); anything else from the
// heap. Main-thread containers only, like the shared pools.
template<class T>
class MemoryPoolAllocator
{
public:
    typedef T value_type;

    MemoryPoolAllocator() = default;
    template<class U>
    MemoryPoolAllocator(const MemoryPoolAllocator<U>&) {}

    T* allocate(size_t count)
    {
        if (count == 1)
        {
            if (MemoryPool* pool = SharedNodePool<sizeof(T)>::Get())
                return static_cast<T*>(pool->AllocateBlock());
        }
        return static_cast<T*>(::operator new(count * sizeof(T)));
    }
    void deallocate(T* p, size_t count)
    {
        if (count != 1)
            ::operator delete(p);
        else if (MemoryPool* pool = SharedNodePool<sizeof(T)>::Get())
            pool->Deallocate(p);
    }

    template<class U>
    bool operator==(const MemoryPoolAllocator<U>&) const { return true; }
    template<class U>
    bool operator!=(const MemoryPoolAllocator<U>&) const { return false; }
};
