/*
 * One ordered map from tag string to id is the whole registry: a name is looked up by key, an id
 * by walking the entries, and a new id is the map's size, so entries leave together or not at all.
 */
#include "Runtime/Shaders/ShaderTags.h"

#include "Runtime/Utilities/Word.h"

namespace
{
struct CaseInsensitiveLess
{
    bool operator()(const std::string& a, const std::string& b) const { return StrICmp(a.c_str(), b.c_str()) < 0; }
};

std::map<std::string, int, CaseInsensitiveLess>& Tags()
{
    // Never destroyed: an engine cleaned up from a static object's destructor
    // at exit still reaches it (ClassRegistration.h).
    static std::map<std::string, int, CaseInsensitiveLess>* const tags = new std::map<std::string, int, CaseInsensitiveLess>();
    return *tags;
}
}

int ShaderTagNameToID(const std::string& tag)
{
    auto& tags = Tags();
    auto found = tags.find(tag);
    if (found != tags.end())
        return found->second;
    // Counted before the insertion: with "Queue" and "LightMode" registered, the next tag gets 2.
    const int id = static_cast<int>(tags.size());
    tags.emplace(tag, id);
    return id;
}

std::string ShaderTagIDToName(int id)
{
    for (const auto& entry : Tags())
    {
        if (entry.second == id)
            return entry.first;
    }
    return "<unknown tag>";
}

void CleanupShaderTags()
{
    Tags().clear();
}
