// Loads the thread-local library (QUARN_LOADED_TLS_LIBRARY) with its block
// placed 16 bytes into a page of the sanitizer's heap, where the leak checker
// once took the allocator's chunk header for the block's bounds and died
// scanning them at exit. Prints where the block landed; exit code 0 unless
// the library cannot be used (2) or the checker fails at exit.

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main()
{
    void* library = dlopen(QUARN_LOADED_TLS_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    auto use = library != nullptr ? reinterpret_cast<void* (*)()>(dlsym(library, "UseLoadedThreadLocal")) : nullptr;
    if (use == nullptr)
    {
        std::fprintf(stderr, "cannot use %s: %s\n", QUARN_LOADED_TLS_LIBRARY, dlerror());
        return 2;
    }
    // Blocks of the thread-local block's size class come in address order
    // from a page-aligned region: take them until the next one starts 16
    // bytes into a page.
    const std::uintptr_t kPage = 4096;
    const std::uintptr_t kWanted = 16;
    std::vector<void*> taken;
    taken.reserve(4096);
    std::uintptr_t last = 0;
    for (int i = 0; i < 4096; ++i)
    {
        void* block = std::malloc(24);
        taken.push_back(block);
        const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(block);
        const std::uintptr_t step = at - last;
        last = at;
        if (taken.size() > 1 && (at + step) % kPage == kWanted)
            break;
    }
    const std::uintptr_t block = reinterpret_cast<std::uintptr_t>(use());
    std::printf("thread-local block at page offset %u\n", static_cast<unsigned>(block % kPage));
    // Said before the checker runs, which ends the process its own way.
    std::fflush(stdout);
    for (void* taken_block : taken)
        std::free(taken_block);
    return 0;
}
