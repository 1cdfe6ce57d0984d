#pragma once

// A parsed shader: its subshaders in order (the source's, then its
// fallback's), each a list of passes with tags and a level of detail; the
// shader's property defaults, its fallback and dependencies, and what
// rendering reads without searching: the subshader serving each rendering
// path, the render queue and whether projectors may draw on it.
//
// The shader construction builds it (ShaderConstruction.h), appends the
// fallback and resolves the dependencies; the shader asset runs PostParse
// after every parse. Subshaders are owned; passes are shared and counted
// (MatscriptPass.h). Main thread.

#include "Runtime/GfxDevice/ChannelBindings.h"
#include "Runtime/Shaders/ShaderTags.h"

#include <string>
#include <utility>
#include <vector>

namespace Matscript
{
class Pass;
class PropertyTable;

// Rendering paths, and their bits in a subshader's path mask.
enum RenderingPath
{
    kPathVertexLit = 0,
    kPathVertexLitLightmaps = 1,
    kPathForward = 2,
    kPathPrePass = 3,
    kPathCount = 4
};

class SubShader
{
public:
    // No passes, no tags, level of detail 0.
    SubShader();
    // Shares other's passes (each retained) and copies its tags, channels and
    // level of detail; the pass count is the number of passes, the path
    // mask 0 until the shader's post-parse.
    SubShader(const SubShader& other);
    SubShader& operator=(const SubShader&) = delete;
    // Releases every pass.
    ~SubShader();

    // Takes over the caller's reference to pass; the count grows by one.
    void AddPass(Pass* pass);
    // Appends to destination (retained) every pass named name (exact
    // comparison); returns how many, which the destination's count grows by.
    int AddPassesNamed(const std::string& name, SubShader& destination) const;

    // Drops what the device cannot run (against the shader's defaults): an
    // unsupported shadow pass stays but is not counted, an unsupported
    // "VertexLMRGBM" pass goes; any other unsupported pass makes the whole
    // subshader unusable (false).
    bool RemoveUnsupportedPasses(const PropertyTable* defaults);
    // The union of the passes' channel bindings, each completed first.
    void ComputeChannelBindings(const PropertyTable* defaults);
    // The rendering paths the passes' light modes serve.
    void ComputePathMask();
    // Whether pass is tagged as a shadow caster or collector.
    static bool HasShadowLightMode(const Pass& pass);

    // The passes that render (see RemoveUnsupportedPasses).
    int GetPassCount() const { return m_PassCount; }
    int GetPassVectorSize() const { return static_cast<int>(m_Passes.size()); }
    Pass& GetPass(int index) const { return *m_Passes[static_cast<size_t>(index)]; }
    int GetPathMask() const { return m_PathMask; }
    int GetLOD() const { return m_LOD; }
    void SetLOD(int lod) { m_LOD = lod; }
    ShaderTagMap& GetTags() { return m_Tags; }
    const ShaderTagMap& GetTags() const { return m_Tags; }
    // The value id of a tag name id, -1 when absent.
    int GetTag(int nameID) const;
    const ChannelBindings& GetChannels() const { return m_Channels; }

private:
    std::vector<Pass*> m_Passes;
    int m_PassCount = 0;
    ShaderTagMap m_Tags;
    ChannelBindings m_Channels;
    int m_LOD = 0;
    int m_PathMask = 0;
};

class IntShader
{
public:
    // No subshaders, an empty default table, queue 2000.
    IntShader();
    IntShader(const IntShader&) = delete;
    IntShader& operator=(const IntShader&) = delete;
    ~IntShader();

    // Appends copies of the fallback shader's subshaders (found by name);
    // a missing one is reported on the console.
    void AppendFallback();
    // Looks the dependencies up (reporting missing ones), drops the
    // subshaders the device cannot run and computes the channel bindings.
    void ResolveDependencies();
    // Path masks, the subshader of each path, render queue and the
    // projector flag. Needs at least one subshader.
    void PostParse();

    // A tag's value id from the first subshader (firstOnly) or from the first
    // subshader that has the tag; -1 when absent.
    int GetTag(int nameID, bool firstOnly) const;
    // A copy of the defaults; the caller owns it.
    PropertyTable* MakeDefaultPropertyTable() const;

    std::vector<SubShader*>& GetSubShaders() { return m_SubShaders; }
    const std::vector<SubShader*>& GetSubShaders() const { return m_SubShaders; }
    int GetSubShaderCount() const { return static_cast<int>(m_SubShaders.size()); }
    SubShader& GetSubShader(int index) const { return *m_SubShaders[static_cast<size_t>(index)]; }
    // The subshader serving a RenderingPath, -1 when none does.
    int GetPathSubShaderIndex(int path) const { return m_PathSubShaders[path]; }
    int GetRenderQueue() const { return m_RenderQueue; }
    int GetMaximumLOD() const { return m_MaximumLOD; }
    bool GetIgnoreProjector() const { return m_IgnoreProjector; }
    PropertyTable& GetDefaultProperties() { return *m_Defaults; }
    const PropertyTable& GetDefaultProperties() const { return *m_Defaults; }

    const std::string& GetFallbackName() const { return m_FallbackName; }
    void SetFallbackName(const std::string& name) { m_FallbackName = name; }
    std::vector<std::pair<std::string, std::string>>& GetDependencies() { return m_Dependencies; }
    // Instance IDs of the shaders the fallback and dependencies resolved to.
    std::vector<int>& GetUsedShaders() { return m_UsedShaders; }
    const std::vector<int>& GetUsedShaders() const { return m_UsedShaders; }

private:
    std::vector<SubShader*> m_SubShaders;
    int m_PathSubShaders[kPathCount] = { -1, -1, -1, -1 };
    int m_RenderQueue = 2000;
    int m_MaximumLOD = -1; // -1: the language's global maximum
    bool m_IgnoreProjector = false;
    PropertyTable* m_Defaults;
    std::string m_FallbackName;
    std::vector<std::pair<std::string, std::string>> m_Dependencies;
    std::vector<int> m_UsedShaders;
};

// The queue a "Queue" tag value names: "Background" 1000, "Geometry" 2000,
// "AlphaTest" 2450, "Transparent" 3000 or "Overlay" 4000 (any letter case),
// optionally followed by a signed offset ("Geometry+1", "Transparent-10",
// "Geometry 5"). False, nothing written, for anything else.
bool ParseRenderQueue(const std::string& value, int& queue);

// The parsed form of the shader the shader name map lists under name, and
// its instance ID; null and 0 when none (the shader being parsed counts as
// none). The parser's current shader name survives the lookup.
IntShader* FindParsedShaderByName(const std::string& name, int* instanceID = nullptr);
} // namespace Matscript
