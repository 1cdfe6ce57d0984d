/*
 * Finds shaders by name through two maps: shader to name, which is the stored one, and name to
 * shaders, which is derived from it. Adding changes the first and rebuilds the second, while
 * removing edits both in place. A lookup tries the listed names first and turns to the fixed table
 * of old names only when that gives no shader. The free functions at the end fetch the manager
 * from the global manager table.
 */
#include "Runtime/Shaders/ScriptMapper.h"

#include "Runtime/Shaders/Shader.h"

#include <cstring>

namespace
{
// The names older content used for the built-in shaders; the leading blanks
// are part of the old names.
const char* const kOldShaderNames[][2] = {
    { " VertexLit", "VertexLit" },
    { " Diffuse", "Diffuse" },
    { " Glossy", "Specular" },
    { " Bumped", "Bumped Diffuse" },
    { " BumpedSpecular", "Bumped Specular" },
    { "ParallaxBump/Diffuse", "Parallax Diffuse" },
    { "ParallaxBump/Specular", "Parallax Specular" },
    { "Alpha/VertexLit", "Transparent/VertexLit" },
    { "Alpha/Diffuse", "Transparent/Diffuse" },
    { "Alpha/Glossy", "Transparent/Specular" },
    { "Alpha/Bumped", "Transparent/Bumped Diffuse" },
    { "Alpha/BumpedSpecular", "Transparent/Bumped Specular" },
    { "ParallaxBump/AlphaDiffuse", "Transparent/Parallax Diffuse" },
    { "ParallaxBump/AlphaSpecular", "Transparent/Parallax Specular" },
    { "Reflective/Glossy", "Reflective/Specular" },
    { "Reflective/Bumped", "Reflective/Bumped Diffuse" },
    { "Reflective/BumpedSpecular", "Reflective/Bumped Specular" },
    { "ParallaxBump/ReflectDiffuse", "Reflective/Parallax Diffuse" },
    { "ParallaxBump/ReflectSpecular", "Reflective/Parallax Specular" },
    { "Lightmapped/Glossy", "Legacy Shaders/Lightmapped/Specular" },
    { "Lightmapped/Bumped", "Legacy Shaders/Lightmapped/Bumped Diffuse" },
    { "Lightmapped/BumpedSpecular", "Legacy Shaders/Lightmapped/Bumped Specular" },
    { "Lightmapped/VertexLit", "Legacy Shaders/Lightmapped/VertexLit" },
    { "Lightmapped/Diffuse", "Legacy Shaders/Lightmapped/Diffuse" },
    { "Lightmapped/Specular", "Legacy Shaders/Lightmapped/Specular" },
    { "Lightmapped/Bumped Diffuse", "Legacy Shaders/Lightmapped/Bumped Diffuse" },
    { "Lightmapped/Bumped Specular", "Legacy Shaders/Lightmapped/Bumped Specular" },
    { "Diffuse Fast", "Legacy Shaders/Diffuse Fast" },
    { "Self-Illumin/Glossy", "Self-Illumin/Specular" },
    { "Self-Illumin/Bumped", "Self-Illumin/Bumped Diffuse" },
    { "Self-Illumin/BumpedSpecular", "Self-Illumin/Bumped Specular" },
    { "ParallaxBump/IlluminDiffuse", "Self-Illumin/Parallax Diffuse" },
    { "ParallaxBump/IlluminSpecular", "Self-Illumin/Parallax Specular" },
    { " DiffuseDetail", "Diffuse Detail" },
    { " Diffuse (fast)", "Legacy Shaders/Diffuse Fast" },
    { " Decal", "Decal" },
};
static_assert(std::size(kOldShaderNames) == 36);
}

void NameToObjectMap::Add(Shader* shader, const std::string& name)
{
    // emplace leaves an existing entry alone and reports false, so a second name for the same
    // shader changes nothing and costs no rebuild.
    if (m_ObjectToName.emplace(PPtr<Shader>(shader), name).second)
        RebuildNameIndex();
}

Shader* NameToObjectMap::Find(const std::string& name) const
{
    Shader* result = nullptr;
    auto range = m_NameIndex.equal_range(name);
    for (auto it = range.first; it != range.second; ++it)
    {
        Shader* shader = it->second.Resolve();
        if (shader == nullptr)
            continue;
        // Both bits of a partly set mask are not enough: a shader counts as hidden only with the
        // whole mask set. A visible one replaces any earlier result, a hidden one just fills an
        // empty result. Hidden A, visible B, hidden C gives B; hidden A, hidden C gives A.
        const int hidden = kHideFlagsHideAndDontSave;
        if ((shader->GetHideFlags() & hidden) != hidden || result == nullptr)
            result = shader;
    }
    return result;
}

bool NameToObjectMap::Remove(int instanceID)
{
    bool removed = false;
    // The index is keyed by name, so finding an ID takes a walk over the whole of it. erase hands
    // back the next entry, which is why only the other branch advances.
    for (auto it = m_NameIndex.begin(); it != m_NameIndex.end();)
    {
        if (it->second.GetInstanceID() == instanceID)
        {
            it = m_NameIndex.erase(it);
            removed = true;
        }
        else
            ++it;
    }
    m_ObjectToName.erase(PPtr<Shader>::FromInstanceID(instanceID));
    return removed;
}

void NameToObjectMap::RebuildNameIndex()
{
    // Equal keys of a multimap keep their insertion order, so walking the shader map in its own
    // order fixes which of several namesakes Find meets last.
    m_NameIndex.clear();
    for (const auto& [shader, name] : m_ObjectToName)
        m_NameIndex.emplace(name, shader);
}

Shader* ScriptMapper::FindShader(const std::string& name) const
{
    if (Shader* shader = m_Shaders.Find(name))
        return shader;
    // The match is exact, blanks and case included: " Glossy" leads to "Specular", "Glossy" to
    // nothing. The first matching row ends the search, even when its new name is not listed.
    for (const auto& row : kOldShaderNames)
    {
        if (std::strcmp(row[0], name.c_str()) == 0)
            return m_Shaders.Find(row[1]);
    }
    return nullptr;
}

bool ScriptMapper::RemoveShader(Shader& shader)
{
    return m_Shaders.Remove(shader.GetInstanceID());
}

IMPLEMENT_OBJECT_CLASS(ScriptMapper)

ScriptMapper& GetScriptMapper()
{
    // Needs the manager to exist, since the pointer is not checked. Code that can run without it,
    // such as a shader's destructor, uses the pointer form.
    return *GetScriptMapperPtr();
}

ScriptMapper* GetScriptMapperPtr()
{
    return static_cast<ScriptMapper*>(GetManagerFromTableOrNull(kScriptMapperManager));
}
