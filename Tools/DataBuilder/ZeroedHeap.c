/* A library the data tool preloads into the managed runtime's ahead-of-time
 * compiler (PrecompiledCode.cpp): every block the C heap hands out starts
 * zeroed, the part a reallocation adds too. The compiler skips the bytes
 * that align the constants it places after a method's code without writing
 * them, so without this they keep whatever the heap held there before (old
 * pointers among it), and the compiled code differs from run to run. */

#define _GNU_SOURCE
#include <errno.h>
#include <malloc.h>
#include <stddef.h>
#include <string.h>

extern void* __libc_malloc(size_t size);
extern void* __libc_realloc(void* block, size_t size);
extern void* __libc_memalign(size_t alignment, size_t size);

static void* Zeroed(void* block)
{
    if (block != NULL)
        memset(block, 0, malloc_usable_size(block));
    return block;
}

void* malloc(size_t size)
{
    return Zeroed(__libc_malloc(size));
}

void* realloc(void* block, size_t size)
{
    const size_t before = block != NULL ? malloc_usable_size(block) : 0;
    char* grown = __libc_realloc(block, size);
    if (grown != NULL)
    {
        const size_t after = malloc_usable_size(grown);
        if (after > before)
            memset(grown + before, 0, after - before);
    }
    return grown;
}

void* memalign(size_t alignment, size_t size)
{
    return Zeroed(__libc_memalign(alignment, size));
}

void* aligned_alloc(size_t alignment, size_t size)
{
    return memalign(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size)
{
    void* block = memalign(alignment, size);
    if (block == NULL)
        return ENOMEM;
    *out = block;
    return 0;
}
