/*
 * Gathers the compiled variants of a pass and reports which vertex channels they need.
 * Program::Create attaches a device program to a variant, AddProgram then takes ownership and
 * keeps or destroys it, and the channel methods walk the kept ones. Programs and keyword masks sit
 * in parallel vectors, so entry i of one belongs to entry i of the other.
 */
#include "Runtime/Shaders/ProgramVariantSet.h"

#include "Runtime/Shaders/PropertyTable.h"
#include "Runtime/Shaders/ShaderKeywords.h"

namespace Matscript
{
Program::~Program()
{
    if (m_GpuProgram != nullptr)
        GpuProgram::Release(m_GpuProgram);
}

void Program::Create(const std::string& source, ShaderMessageList& messages)
{
    if (m_GpuProgram != nullptr)
        GpuProgram::Release(m_GpuProgram);
    m_Parameters = GpuProgramParameters();
    m_Channels = ChannelBindings();
    m_GpuProgram = CreateGpuProgram(source, messages);
}

ProgramVariantSet::ProgramVariantSet(int capacity)
{
    if (capacity > 0)
    {
        m_Programs.reserve(static_cast<size_t>(capacity));
        m_KeywordMasks.reserve(static_cast<size_t>(capacity));
    }
}

ProgramVariantSet::~ProgramVariantSet()
{
    for (Program* program : m_Programs)
        delete program;
}

void ProgramVariantSet::Release()
{
    if (--m_References == 0)
        delete this;
}

void ProgramVariantSet::AddProgram(Program* program, std::uint32_t keywordMask)
{
    if (program == nullptr)
        return;
    // Set before the check, so a set whose programs were all refused is told apart from one that
    // was offered none.
    m_HasPrograms = true;
    if (program->GetGpuProgram() == nullptr || !IsGpuProgramSupported())
    {
        delete program;
        m_Rejected = true;
        return;
    }
    m_Programs.push_back(program);
    m_KeywordMasks.push_back(keywordMask);
}

void ProgramVariantSet::UpdateShadowKeywords()
{
    // Worked out once, on the first call. Indices outside 0 to 31 have no bit in the mask and are
    // skipped.
    static const std::uint32_t shadowBits = [] {
        std::uint32_t bits = 0;
        for (const char* keyword : { "SHADOWS_DEPTH", "SHADOWS_CUBE", "SHADOWS_SCREEN" })
        {
            const int index = GetShaderKeywordIndex(keyword);
            if (index >= 0 && index < 32)
                bits |= 1u << index;
        }
        return bits;
    }();
    m_UsesShadowKeywords = false;
    for (std::uint32_t mask : m_KeywordMasks)
    {
        if ((mask & shadowBits) != 0)
            m_UsesShadowKeywords = true;
    }
}

void ProgramVariantSet::MergeChannelBindings(ChannelBindings& bindings)
{
    UpdateShadowKeywords();
    for (Program* program : m_Programs)
        bindings.MergeFrom(program->GetChannels());
}

void ProgramVariantSet::AddTextureChannels(ChannelBindings& bindings, const PropertyTable* table) const
{
    for (const Program* program : m_Programs)
    {
        const auto& textures = program->GetParameters().GetTextureParams();
        for (size_t i = 0; i < textures.size(); ++i)
        {
            int dimension = -1;
            int texGen = -1;
            PropertyTable::GetTextureDimensionAndTexGen(table, textures[i].name, dimension, texGen);
            if (texGen == kTexGenObject)
                continue;
            // These modes need the normal. Otherwise, also for a texGen of -1 when no slot was
            // found, texture i reads the first coordinate set into its own target: i = 2 goes to
            // kVertexTargetTexCoord0 + 2.
            if (texGen == kTexGenSphereMap || texGen == kTexGenCubeReflect || texGen == kTexGenCubeNormal)
                bindings.Bind(kVertexChannelNormal, kVertexTargetNormal);
            else
                bindings.Bind(kVertexChannelTexCoord0, kVertexTargetTexCoord0 + static_cast<int>(i));
        }
    }
}
} // namespace Matscript
