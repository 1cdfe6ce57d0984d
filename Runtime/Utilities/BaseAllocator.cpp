#include "Runtime/Utilities/BaseAllocator.h"

#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace
{
// Constant-initialised, so ready before any static initialiser asks for it, and
// never destroyed, so objects freed by exit-time destructors still find it.
union DefaultAllocatorStorage
{
    constexpr DefaultAllocatorStorage() : allocator() {}
    ~DefaultAllocatorStorage() {}
    QuarnDefaultAllocator allocator;
};
constinit DefaultAllocatorStorage gDefaultAllocator;

// Loading allocates and frees blocks of hundreds of kilobytes to megabytes
// (a mesh's arrays, packed channels, decoded images). Under the C library's
// defaults such blocks are mapped fresh from the system, or the heap is
// given back to it after every free, and each use pays a page fault per
// 4 KB. The heap keeps up to this much free memory instead; only blocks
// larger than a level's biggest asset are mapped on their own.
const int kHeapKeptBytes = 64 << 20;
const int kHeapMappedBlockBytes = 32 << 20;

bool ConfigureHeap()
{
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, kHeapMappedBlockBytes);
    mallopt(M_TRIM_THRESHOLD, kHeapKeptBytes);
#endif
    return true;
}
[[maybe_unused]] const bool gHeapConfigured = ConfigureHeap();
}

void* QuarnDefaultAllocator::Allocate(size_t size)
{
    return std::malloc(size);
}

void QuarnDefaultAllocator::Deallocate(void* p)
{
    std::free(p);
}

BaseAllocator& GetDefaultAllocator()
{
    return gDefaultAllocator.allocator;
}
