#include "Runtime/Utilities/BaseAllocator.h"

#include <cstdlib>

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
