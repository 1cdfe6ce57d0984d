#pragma once

#include <cstddef>

// Where engine objects get their memory, so that an object can be returned to
// the allocator that made it (every Object keeps a pointer to it).
class BaseAllocator
{
public:
    constexpr BaseAllocator() = default;
    virtual ~BaseAllocator() = default;

    // size bytes aligned for any object, or null when there is no memory.
    virtual void* Allocate(size_t size) = 0;
    // Returns memory obtained from this allocator; null does nothing.
    virtual void Deallocate(void* p) = 0;
    // Not tracked by the engine's allocators: 0.
    virtual size_t GetAllocatedBytes() const { return 0; }
};

// The heap: malloc and free. Thread-safe.
class QuarnDefaultAllocator : public BaseAllocator
{
public:
    constexpr QuarnDefaultAllocator() = default;
    void* Allocate(size_t size) override;
    void Deallocate(void* p) override;
};

// The process-wide default allocator: the allocator of every object made
// without an explicit one. Usable from any static initialiser on; never destroyed.
BaseAllocator& GetDefaultAllocator();
