#pragma once

// A system library the audio kit loads the first time one of its functions is
// called rather than when a process starts: every process that links the kit
// would otherwise map it and its dependencies and pay for their relocations,
// and many never decode a sound or open a device. The forwarding functions
// carry the library's own names, so the kit calls them as usual; without the
// library they give its failure answers and one line says why. Any thread.

#include <dlfcn.h>

#include <cstdio>
#include <mutex>

namespace AudioKit
{
struct LazyLibrary
{
    // subject names the kit's part in the line ("Audio decoding"), consequence
    // what goes without the library.
    LazyLibrary(const char* subjectName, const char* fileName, const char* failureConsequence)
        : subject(subjectName), file(fileName), consequence(failureConsequence)
    {
    }

    const char* subject;
    const char* file;
    const char* consequence;
    std::once_flag once;
    void* handle = nullptr;

    void* Get()
    {
        std::call_once(once, [this] {
            handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
            if (handle == nullptr)
            {
                const char* why = dlerror();
                std::fprintf(stderr, "%s: cannot load %s (%s); %s\n", subject, file, why ? why : "unknown reason", consequence);
            }
        });
        return handle;
    }
};

// The library's function <name>, or null without the library.
template <typename Function>
Function ResolveLazy(LazyLibrary& library, const char* name)
{
    void* handle = library.Get();
    return handle ? reinterpret_cast<Function>(dlsym(handle, name)) : nullptr;
}
} // namespace AudioKit

// In a forwarding function named after the library's own: function is the
// library's, resolved once, or null.
#define QUARN_LAZY_FUNCTION(library, name) static const auto function = ::AudioKit::ResolveLazy<decltype(&::name)>(library, #name)
