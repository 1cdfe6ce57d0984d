/*
 * Turns parsed subshaders into the answers rendering needs without a search. AppendFallback has to
 * run before ResolveDependencies so that the fallback's subshaders are tested against the device
 * too, and PostParse comes after both because it stores indices into the final subshader list.
 * Copied subshaders share their passes by reference count, while each IntShader deletes its own
 * SubShader objects. Tag names and values are compared as ids, with -1 standing for an absent tag.
 */
#include "Runtime/Shaders/IntShader.h"

#include "External/matscript/Library/MatscriptParser.h"
#include "Runtime/Shaders/MatscriptPass.h"
#include "Runtime/Shaders/PropertyTable.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace Matscript
{
namespace
{
const char kIntShaderSource[] = "External/matscript/Library/intshader";

struct QueueName
{
    const char* name;
    int queue;
};
const QueueName kQueueNames[] = {
    { "BACKGROUND", 1000 }, { "GEOMETRY", 2000 }, { "ALPHATEST", 2450 }, { "TRANSPARENT", 3000 }, { "OVERLAY", 4000 },
};

int FindTag(const ShaderTagMap& tags, int nameID)
{
    auto found = tags.find(nameID);
    return found != tags.end() ? found->second : -1;
}
}

// ---- SubShader ----

SubShader::SubShader() = default;

// The count restarts at the full number of passes, even if other's was lowered for uncounted
// shadow passes; RemoveUnsupportedPasses lowers it again for the copy. The path mask is left at 0.
SubShader::SubShader(const SubShader& other)
    : m_Passes(other.m_Passes)
    , m_PassCount(static_cast<int>(other.m_Passes.size()))
    , m_Tags(other.m_Tags)
    , m_Channels(other.m_Channels)
    , m_LOD(other.m_LOD)
{
    for (Pass* pass : m_Passes)
        pass->Retain();
}

SubShader::~SubShader()
{
    for (Pass* pass : m_Passes)
        pass->Release();
}

void SubShader::AddPass(Pass* pass)
{
    m_Passes.push_back(pass);
    ++m_PassCount;
}

int SubShader::AddPassesNamed(const std::string& name, SubShader& destination) const
{
    int added = 0;
    for (Pass* pass : m_Passes)
    {
        if (pass->GetName() == name)
        {
            // AddPass takes over a reference, so the destination needs one of its own; without it
            // both destructors would release the same one.
            pass->Retain();
            destination.AddPass(pass);
            ++added;
        }
    }
    return added;
}

int SubShader::GetTag(int nameID) const
{
    return FindTag(m_Tags, nameID);
}

bool SubShader::HasShadowLightMode(const Pass& pass)
{
    const int value = pass.GetTag(ShaderTagNameToID("LIGHTMODE"));
    return value != -1 && (value == ShaderTagNameToID("SHADOWCASTER") || value == ShaderTagNameToID("SHADOWCOLLECTOR"));
}

// Works in place and stops at the first pass that rules the subshader out, leaving earlier
// removals done; ResolveDependencies deletes the subshader in that case. With one supported pass
// and one unsupported shadow pass, the vector keeps 2 entries and the count becomes 1.
bool SubShader::RemoveUnsupportedPasses(const PropertyTable* defaults)
{
    const int lightModeTag = ShaderTagNameToID("LIGHTMODE");
    const int lightmapRGBM = ShaderTagNameToID("VertexLMRGBM");
    for (size_t i = 0; i < m_Passes.size();)
    {
        Pass* pass = m_Passes[i];
        if (pass->IsSupported(defaults))
        {
            ++i;
            continue;
        }
        if (HasShadowLightMode(*pass))
        {
            --m_PassCount;
            ++i;
            continue;
        }
        if (pass->GetTag(lightModeTag) == lightmapRGBM)
        {
            // The vector's reference is given up before the entry goes, since the destructor will
            // no longer see this pass. The index stays put because the next pass moves into this
            // position.
            pass->Release();
            m_Passes.erase(m_Passes.begin() + static_cast<std::ptrdiff_t>(i));
            --m_PassCount;
            continue;
        }
        return false;
    }
    return true;
}

void SubShader::ComputeChannelBindings(const PropertyTable* defaults)
{
    // Starts from empty bindings so that a repeated call does not keep those of passes that have
    // since gone.
    m_Channels = ChannelBindings();
    for (Pass* pass : m_Passes)
        pass->ComputeChannelBindings(m_Channels, defaults);
}

void SubShader::ComputePathMask()
{
    m_PathMask = 0;
    bool always = false;
    for (Pass* pass : m_Passes)
    {
        switch (pass->ParseLightMode())
        {
        case kLightModeVertex: m_PathMask |= 1 << kPathVertexLit; break;
        case kLightModeVertexLM:
        case kLightModeVertexLMRGBM: m_PathMask |= 1 << kPathVertexLitLightmaps; break;
        case kLightModeForwardBase: m_PathMask |= 1 << kPathForward; break;
        case kLightModePrePassBase:
        case kLightModePrePassFinal: m_PathMask |= 1 << kPathPrePass; break;
        case kLightModeAlways: always = true; break;
        default: break; // forward-add and shadow passes serve no path of their own
        }
    }
    // Passes marked "always" count only when no other pass names a path. Such a subshader gets
    // bits 0 and 2, a mask of 5; with one vertex pass beside them the mask is just 1.
    if (m_PathMask == 0 && always)
        m_PathMask = (1 << kPathVertexLit) | (1 << kPathForward);
}

// ---- IntShader ----

IntShader::IntShader()
    : m_Defaults(new PropertyTable())
{
}

IntShader::~IntShader()
{
    delete m_Defaults;
    for (SubShader* subShader : m_SubShaders)
        delete subShader;
}

void IntShader::AppendFallback()
{
    if (m_FallbackName.empty())
        return;
    int instanceID = 0;
    const IntShader* fallback = FindParsedShaderByName(m_FallbackName, &instanceID);
    if (fallback != nullptr)
    {
        // Copies are needed because both shaders delete the subshaders in their lists. They go to
        // the end, so the shader's own subshaders are preferred when PostParse searches from the
        // front.
        for (const SubShader* subShader : fallback->m_SubShaders)
            m_SubShaders.push_back(new SubShader(*subShader));
    }
    else
        ConsolePrintf("Shader '%s': fallback shader '%s' not found\n", GetCurrentShaderName().c_str(), m_FallbackName.c_str());
    if (instanceID != 0)
        m_UsedShaders.push_back(instanceID);
}

void IntShader::ResolveDependencies()
{
    for (const auto& [dependency, shaderName] : m_Dependencies)
    {
        int instanceID = 0;
        if (FindParsedShaderByName(shaderName, &instanceID) != nullptr && instanceID != 0)
            m_UsedShaders.push_back(instanceID);
        else
            ConsolePrintf("Shader '%s': dependency '%s' shader '%s' not found\n", GetCurrentShaderName().c_str(), dependency.c_str(), shaderName.c_str());
    }
    // Runs from the back so that an erase shifts only entries already visited. The decrement
    // inside the condition lets the unsigned index stop after 0 without wrapping round.
    for (size_t i = m_SubShaders.size(); i-- > 0;)
    {
        if (!m_SubShaders[i]->RemoveUnsupportedPasses(m_Defaults))
        {
            delete m_SubShaders[i];
            m_SubShaders.erase(m_SubShaders.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    // Done after the removal, so no work goes into subshaders that are about to be deleted.
    for (SubShader* subShader : m_SubShaders)
        subShader->ComputeChannelBindings(m_Defaults);
}

void IntShader::PostParse()
{
    for (SubShader* subShader : m_SubShaders)
        subShader->ComputePathMask();
    const int maximumLOD = m_MaximumLOD == -1 ? GetGlobalMaximumShaderLOD() : m_MaximumLOD;
    for (int path = 0; path < kPathCount; ++path)
    {
        int index = -1;
        for (size_t i = 0; i < m_SubShaders.size() && index == -1; ++i)
        {
            // The first subshader in list order wins, so a shader lists its preferred ones first.
            // One whose level of detail is above the maximum is passed over for every path.
            if (m_SubShaders[i]->GetLOD() <= maximumLOD && (m_SubShaders[i]->GetPathMask() & (1 << path)) != 0)
                index = static_cast<int>(i);
        }
        // A path is served only when no earlier path is served by an earlier
        // subshader; the lightmapped vertex-lit path stands on its own.
        if (path != kPathVertexLitLightmaps)
        {
            // If vertex-lit is served by subshader 0 and forward by subshader 1, forward becomes
            // -1; if both are served by 0, both stay. The lightmapped path is exempt itself but
            // still counts as an earlier path for forward and pre-pass. Paths are filled in
            // ascending order, so the entries read here belong to this run.
            for (int earlier = 0; earlier < path && index != -1; ++earlier)
            {
                if (m_PathSubShaders[earlier] != -1 && m_PathSubShaders[earlier] < index)
                    index = -1;
            }
        }
        m_PathSubShaders[path] = index;
    }

    // Reset first, so a shader parsed again does not keep the values of its previous source when a
    // tag is gone.
    m_RenderQueue = 2000;
    m_IgnoreProjector = false;
    if (m_SubShaders.empty())
        return;
    const SubShader& first = *m_SubShaders.front();
    const int queue = first.GetTag(ShaderTagNameToID("QUEUE"));
    if (queue != -1)
    {
        const std::string value = ShaderTagIDToName(queue);
        if (!ParseRenderQueue(value, m_RenderQueue))
        {
            LogDebugMessageString("Undefined Queue: '" + value + "'", 0, kIntShaderSource, __LINE__, kError);
            m_RenderQueue = 2000;
        }
    }
    const int ignoreProjector = first.GetTag(ShaderTagNameToID("IGNOREPROJECTOR"));
    m_IgnoreProjector = ignoreProjector != -1 && ignoreProjector == ShaderTagNameToID("true");
}

int IntShader::GetTag(int nameID, bool firstOnly) const
{
    for (const SubShader* subShader : m_SubShaders)
    {
        const int value = subShader->GetTag(nameID);
        // With firstOnly the first subshader's answer is final, even when it is -1.
        if (value != -1 || firstOnly)
            return value;
    }
    return -1;
}

PropertyTable* IntShader::MakeDefaultPropertyTable() const
{
    // A copy, so that changes made through a material leave the shader's defaults alone.
    return new PropertyTable(*m_Defaults);
}

// Matches a queue name as a prefix, then reads what follows as a number: "Transparent-10" leaves
// "-10" and gives 2990. "Geometry 5" gives 2005 because strtol skips leading spaces.
bool ParseRenderQueue(const std::string& value, int& queue)
{
    const std::string upper = ToUpper(value);
    for (const QueueName& entry : kQueueNames)
    {
        const size_t length = std::strlen(entry.name);
        if (upper.compare(0, length, entry.name) != 0)
            continue;
        if (upper.size() == length)
        {
            queue = entry.queue;
            return true;
        }
        const char* rest = upper.c_str() + length;
        char* end = nullptr;
        const long offset = std::strtol(rest, &end, 10);
        // No digits after the name means this entry does not match, and queue stays unwritten.
        if (end != rest)
        {
            // A huge offset stops at the int range instead of overflowing.
            const long long clamped = offset > INT_MAX ? INT_MAX : offset < INT_MIN ? INT_MIN : offset;
            // Added in 64 bits: an offset already held to the int maximum plus 4000 would not fit
            // in an int, so the sum is limited once more.
            const long long sum = entry.queue + clamped;
            queue = sum > INT_MAX ? INT_MAX : sum < INT_MIN ? INT_MIN : static_cast<int>(sum);
            return true;
        }
    }
    return false;
}
} // namespace Matscript
