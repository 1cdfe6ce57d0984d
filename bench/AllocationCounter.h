#pragma once

// Counts the calls of the global operator new, for benchmarks that show a
// path allocates nothing. It replaces the program's operator new and delete,
// so exactly one source of a benchmark includes it.

#include <atomic>
#include <cstdlib>
#include <new>

// Calls of operator new while counting is on; a benchmark resets it.
inline std::atomic<long> gAllocations{ 0 };
// On unless a benchmark switches it off around what it does not measure.
inline std::atomic<bool> gCountAllocations{ true };

void* operator new(std::size_t size)
{
    if (gCountAllocations.load(std::memory_order_relaxed))
        gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* memory = std::malloc(size != 0 ? size : 1))
        return memory;
    throw std::bad_alloc();
}

// The memory comes from malloc above, whatever the compiler infers.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* memory) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}
#pragma GCC diagnostic pop
