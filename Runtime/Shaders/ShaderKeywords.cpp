/*
 * Numbers keyword names from one map, built on first use and guarded by one lock. A lookup that
 * finds no map starts the registration, which in turn numbers the built-in names through that same
 * lookup. Cleanup forgets all the numbers, so names added later may be numbered differently
 * afterwards.
 */
#include "Runtime/Shaders/ShaderKeywords.h"

#include "Runtime/Threads/Mutex.h"

#include <map>

namespace
{
// Shared with nothing else; recursive, since the built-in registration runs
// through GetShaderKeywordIndex while the lock is held.
Mutex gKeywordLock;
std::map<std::string, int>* gKeywords = nullptr;

const char* const kBuiltinKeywords[] = {
    "SPOT", "DIRECTIONAL", "DIRECTIONAL_COOKIE", "POINT", "POINT_COOKIE",
    "SHADOWS_OFF", "SHADOWS_DEPTH", "SHADOWS_SCREEN", "SHADOWS_CUBE", "SHADOWS_SOFT", "SHADOWS_NATIVE",
    "LIGHTMAP_OFF", "LIGHTMAP_ON", "VERTEXLIGHT_ON", "SOFTPARTICLES_ON",
};
const int kMaxStoredKeywords = 31;
}

std::uint32_t gShaderKeywordMask = 0;

void InitShaderKeywords()
{
    Mutex::AutoLock lock(gKeywordLock);
    if (gKeywords != nullptr)
        return;
    // Set before the loop, so the nested lookups find a map and do not start the registration
    // again.
    gKeywords = new std::map<std::string, int>();
    for (const char* keyword : kBuiltinKeywords)
        GetShaderKeywordIndex(keyword);
}

int GetShaderKeywordIndex(const std::string& name)
{
    Mutex::AutoLock lock(gKeywordLock);
    if (gKeywords == nullptr)
        InitShaderKeywords();
    auto found = gKeywords->find(name);
    if (found != gKeywords->end())
        return found->second;
    const int count = static_cast<int>(gKeywords->size());
    // After the built-ins, new names get 15, 16 and so on up to 30; the next one finds 31 stored
    // and gets 31.
    if (count >= kMaxStoredKeywords)
        return kMaxStoredKeywords;
    gKeywords->emplace(name, count);
    return count;
}

void CleanupShaderKeywords()
{
    Mutex::AutoLock lock(gKeywordLock);
    delete gKeywords;
    gKeywords = nullptr;
}
