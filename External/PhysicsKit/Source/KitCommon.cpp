#include "External/PhysicsKit/Source/KitCommon.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace kit
{

namespace
{

class MallocAllocator : public NxUserAllocator
{
public:
    void* mallocDEBUG(size_t size, const char*, int) override { return std::malloc(size); }
    void* mallocDEBUG(size_t size, const char*, int, const char*, NxMemoryType) override { return std::malloc(size); }
    void* malloc(size_t size) override { return std::malloc(size); }
    void* malloc(size_t size, NxMemoryType) override { return std::malloc(size); }
    void* realloc(void* memory, size_t size) override { return std::realloc(memory, size); }
    void free(void* memory) override { std::free(memory); }
};

// The allocator is kept in front of the object; 16 bytes keep the object aligned
// as the allocator's block is.
constexpr size_t kHeader = 16;

}  // namespace

NxUserAllocator& defaultAllocator()
{
    static MallocAllocator allocator;
    return allocator;
}

void* KitObject::operator new(size_t size, NxUserAllocator* allocator, const char* className) noexcept
{
    if (!allocator)
        allocator = &defaultAllocator();
    char* block = static_cast<char*>(allocator->mallocDEBUG(size + kHeader, __FILE__, __LINE__, className, NX_MEMORY_PERSISTENT));
    if (!block)
        return nullptr;
    *reinterpret_cast<NxUserAllocator**>(block) = allocator;
    return block + kHeader;
}

void KitObject::operator delete(void* memory)
{
    if (!memory)
        return;
    char* block = static_cast<char*>(memory) - kHeader;
    NxUserAllocator* allocator = *reinterpret_cast<NxUserAllocator**>(block);
    allocator->free(block);
}

void KitObject::operator delete(void* memory, NxUserAllocator*, const char*)
{
    KitObject::operator delete(memory);
}

btMatrix3x3 orthonormalized(const btMatrix3x3& m)
{
    btQuaternion q;
    m.getRotation(q);
    if (q.length2() < SIMD_EPSILON)
        return btMatrix3x3::getIdentity();
    q.normalize();
    return btMatrix3x3(q);
}

bool isFinite(const btTransform& t)
{
    for (int r = 0; r < 3; ++r) {
        const btVector3& row = t.getBasis()[r];
        if (!std::isfinite(row.x()) || !std::isfinite(row.y()) || !std::isfinite(row.z()))
            return false;
    }
    const btVector3& o = t.getOrigin();
    return std::isfinite(o.x()) && std::isfinite(o.y()) && std::isfinite(o.z());
}

void report(NxUserOutputStream* stream, NxErrorCode code, const char* file, int line, const char* format, ...)
{
    if (!stream)
        return;
    char message[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    stream->reportError(code, message, file, line);
}

#if defined(__SSE__)
// The control word's flush-to-zero (bit 15) and denormals-are-zero (bit 6).
SubnormalsFlushed::SubnormalsFlushed() : m_Saved(_mm_getcsr())
{
    _mm_setcsr(unsigned(m_Saved) | 0x8040u);
}

SubnormalsFlushed::~SubnormalsFlushed()
{
    // The caller's own modes back, its flushes included, and the flags (the
    // low six bits) the step raised stay raised, as they would without the flush.
    _mm_setcsr((unsigned(m_Saved) & ~0x3fu) | (_mm_getcsr() & 0x3fu));
}
#else
// Elsewhere the mode stays as it is.
SubnormalsFlushed::SubnormalsFlushed() {}
SubnormalsFlushed::~SubnormalsFlushed() {}
#endif

}  // namespace kit
