/*
 * Loads a shared library on first use and looks up symbols in it; every lookup goes through the
 * load.
 */
#include "Runtime/Utilities/LazyLibrary.h"

#include "Runtime/Utilities/LogAssert.h"

#include <dlfcn.h>

#include <string>

LazyLibrary::LazyLibrary(const char* fileName, const char* withoutIt)
    : m_FileName(fileName)
    , m_WithoutIt(withoutIt)
{
}

bool LazyLibrary::Load()
{
    // A failed attempt also uses up the once flag, so later calls neither retry nor report again.
    std::call_once(m_Once, [this] {
        void* handle = dlopen(m_FileName, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
        {
            // Reading dlerror clears it, so one call serves both test and text.
            const char* reason = dlerror();
            ErrorString(std::string("cannot load ") + m_FileName + " (" + (reason ? reason : "unknown reason") + "): " + m_WithoutIt);
        }
        m_Handle.store(handle, std::memory_order_release);
    });
    return IsLoaded();
}

void* LazyLibrary::Find(const char* name)
{
    return Load() ? dlsym(m_Handle.load(std::memory_order_acquire), name) : nullptr;
}
