/*
 * Interns property names into integer ids and turns ids back into names. One registry, guarded by
 * one lock, holds a map from text to id and an array from counter id to text, both pointing at the
 * same heap copies. Built-in names are entered in the map but not in the array, because their text
 * comes from the device's tables.
 */
#include "Runtime/Shaders/FastPropertyName.h"

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Threads/Mutex.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

namespace
{
struct CStringLess
{
    // Orders by text and not by address, so a caller's pointer finds the registry's own copy.
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};

// Keys are heap copies owned by the registry; counter ids index byCounter.
struct NameRegistry
{
    std::map<const char*, int, CStringLess> ids;
    std::vector<const char*> byCounter;
};

// constexpr-constructed, so usable from any static initialiser.
Mutex gNameLock;
NameRegistry* gNames = nullptr;
int gCounter = 0;

const char kNonInit[] = "<noninit>";

int BuiltinIdOf(const char* name, int counter)
{
    int index = 0;
    if (IsBuiltinVectorName(name, &index))
        return kFastPropertyVectorKind | index;
    if (IsBuiltinMatrixName(name, &index))
        return kFastPropertyMatrixKind | index;
    if (IsBuiltinTextureName(name, &index))
        return kFastPropertyTextureKind | index;
    return counter;
}
}

void FastPropertyName::Init(const char* name)
{
    if (name == nullptr)
        name = "";
    Mutex::AutoLock lock(gNameLock);
    if (gNames == nullptr)
        gNames = new NameRegistry();
    auto found = gNames->ids.find(name);
    if (found != gNames->ids.end())
    {
        index = found->second;
        return;
    }
    index = BuiltinIdOf(name, gCounter);
    const size_t size = std::strlen(name) + 1;
    char* copy = static_cast<char*>(std::malloc(size));
    std::memcpy(copy, name, size);
    gNames->ids.emplace(copy, index);
    // Built-in ids have a top bit set and so differ from the counter; only a counter id takes an
    // array slot and advances the counter.
    if (index == gCounter)
    {
        // The array may lag behind the counter: after a Cleanup at counter 5, the next new name
        // resizes it to 6 and leaves slots 0 to 4 null.
        gNames->byCounter.resize(static_cast<size_t>(gCounter) + 1, nullptr);
        gNames->byCounter[gCounter] = copy;
        ++gCounter;
    }
}

const char* FastPropertyName::GetName() const
{
    // Tested before the switch because -1 has both top bits set and would pass for a texture id.
    if (index == -1)
        return kNonInit;
    switch (index & kFastPropertyKindMask)
    {
        case kFastPropertyTextureKind: return GetBuiltinTextureName(index & kFastPropertyIndexMask);
        case kFastPropertyVectorKind: return GetBuiltinVectorName(index & kFastPropertyIndexMask);
        case kFastPropertyMatrixKind: return GetBuiltinMatrixName(index & kFastPropertyIndexMask);
        default: break;
    }
    Mutex::AutoLock lock(gNameLock);
    // Counter ids older than a Cleanup have no name (the counter never restarts).
    if (gNames == nullptr || index >= static_cast<int>(gNames->byCounter.size()) || gNames->byCounter[index] == nullptr)
        return kNonInit;
    return gNames->byCounter[index];
}

void FastPropertyName::Cleanup()
{
    Mutex::AutoLock lock(gNameLock);
    if (gNames == nullptr)
        return;
    for (auto& entry : gNames->ids)
        std::free(const_cast<char*>(entry.first));
    delete gNames;
    gNames = nullptr;
}
