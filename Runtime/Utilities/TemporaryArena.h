#pragma once

#include <cstddef>
#include <vector>

#include "Runtime/Utilities/BaseAllocator.h"

// A bump-pointer arena of heap blocks for scratch memory. Nothing taken from it
// is freed on its own: Reset takes everything back at once. Not locked: one
// thread uses an arena (the process-wide one is the main thread's).
class TemporaryArena
{
public:
    // Bytes of a block, unless a request needs more.
    static const size_t kDefaultBlockSize = 0x20000;

    constexpr TemporaryArena() = default;
    // Frees every block.
    ~TemporaryArena();

    TemporaryArena(const TemporaryArena&) = delete;
    TemporaryArena& operator=(const TemporaryArena&) = delete;

    // size bytes aligned to alignment (a power of two), from the last block or
    // from a block added for it; null only when the heap has no memory.
    void* Allocate(size_t size, size_t alignment);
    // Appends a block of max (size, kDefaultBlockSize) usable bytes; new
    // requests are served from it from now on.
    void AddBlock(size_t size);
    // Frees every block but the first and rewinds the first to its start: all
    // memory taken so far is invalid afterwards.
    void Reset();

    size_t GetBlockCount() const;

private:
    // A block's header sits in front of its bytes; 16-aligned, so the bytes are
    // too (the heap returns 16-aligned memory).
    struct alignas(16) Block
    {
        Block* next;
        char* current;
        char* end;
        char* Start() { return reinterpret_cast<char*>(this + 1); }
    };

    Block* m_First = nullptr;
    Block* m_Last = nullptr;
};

// The process-wide per-frame arena: the player loop resets it once per frame, so
// memory taken from it is valid until the end of the frame in which it was
// taken. Main thread only. Usable from any static initialiser on.
TemporaryArena& GetTemporaryArena();

// Allocates from an arena; Deallocate does nothing (the arena's owner takes
// everything back at once). Blocks are aligned for any object.
class TemporaryAllocator : public BaseAllocator
{
public:
    explicit TemporaryAllocator(TemporaryArena& arena) : m_Arena(&arena) {}
    void* Allocate(size_t size) override;
    void Deallocate(void* p) override;

private:
    TemporaryArena* m_Arena;
};

// Standard-container storage from the process-wide arena, so per-frame scratch
// containers touch no heap in a steady frame. Old storage is simply abandoned
// to the arena when a container grows. Main thread only; valid until the
// frame's reset.
template<class T>
class TemporaryStlAllocator
{
public:
    typedef T value_type;

    TemporaryStlAllocator() = default;
    template<class U>
    TemporaryStlAllocator(const TemporaryStlAllocator<U>&) {}

    T* allocate(size_t count)
    {
        const size_t alignment = alignof(T) < 4 ? 4 : alignof(T);
        return static_cast<T*>(GetTemporaryArena().Allocate(count * sizeof(T), alignment));
    }
    void deallocate(T*, size_t) {}

    template<class U>
    bool operator==(const TemporaryStlAllocator<U>&) const { return true; }
    template<class U>
    bool operator!=(const TemporaryStlAllocator<U>&) const { return false; }
};

// A vector of words or pairs for per-frame scratch lists.
template<class T>
using TemporaryVector = std::vector<T, TemporaryStlAllocator<T>>;
