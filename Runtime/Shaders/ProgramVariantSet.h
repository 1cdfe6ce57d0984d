#pragma once

// GPU program variants of a pass: each "Program" block becomes a set of
// programs, one per combination of shader keywords, each tagged with the
// keyword mask it was compiled for. The OpenGL ES 1.1 device runs no GPU
// programs, so every program offered here is refused and every set ends up
// unusable; the pass state that is offered one is then unsupported and only
// fixed-function passes render. Main thread.

#include "Runtime/GfxDevice/ChannelBindings.h"
#include "Runtime/GfxDevice/GpuProgram.h"

#include <cstdint>
#include <string>
#include <vector>

class ShaderMessageList;

namespace Matscript
{
class PropertyTable;

// One compiled variant: the parameters the program declares, its channel
// bindings and the device's program record (null when the device made none).
class Program
{
public:
    Program() = default;
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Starts over (no parameters, no bindings) and takes the device's shared
    // program record for source; the device reports an unrecognised source
    // to messages.
    void Create(const std::string& source, ShaderMessageList& messages);

    GpuProgramParameters& GetParameters() { return m_Parameters; }
    const GpuProgramParameters& GetParameters() const { return m_Parameters; }
    ChannelBindings& GetChannels() { return m_Channels; }
    GpuProgram* GetGpuProgram() const { return m_GpuProgram; }

private:
    GpuProgramParameters m_Parameters;
    ChannelBindings m_Channels;
    GpuProgram* m_GpuProgram = nullptr;
};

class ProgramVariantSet
{
public:
    // Room for capacity programs; one reference.
    explicit ProgramVariantSet(int capacity);
    ProgramVariantSet(const ProgramVariantSet&) = delete;
    ProgramVariantSet& operator=(const ProgramVariantSet&) = delete;

    void Retain() { ++m_References; }
    // The last release destroys the set and its programs.
    void Release();

    // Takes program (null changes nothing). It is kept only when the device
    // built and supports it; otherwise it is destroyed and the set marked
    // as having refused one.
    void AddProgram(Program* program, std::uint32_t keywordMask);
    // Has programs and refused none.
    bool IsUsable() const { return m_HasPrograms && !m_Rejected; }
    bool HasPrograms() const { return m_HasPrograms; }
    bool IsRejected() const { return m_Rejected; }
    int GetCount() const { return static_cast<int>(m_Programs.size()); }

    // Whether a stored program was compiled for a shadow keyword
    // ("SHADOWS_DEPTH", "SHADOWS_CUBE", "SHADOWS_SCREEN").
    void UpdateShadowKeywords();
    bool UsesShadowKeywords() const { return m_UsesShadowKeywords; }
    // UpdateShadowKeywords, then every program's bindings into bindings.
    void MergeChannelBindings(ChannelBindings& bindings);
    // The texture coordinates each program's texture parameters need, by the
    // texgen mode of their properties in table.
    void AddTextureChannels(ChannelBindings& bindings, const PropertyTable* table) const;

private:
    ~ProgramVariantSet();

    std::vector<Program*> m_Programs;
    std::vector<std::uint32_t> m_KeywordMasks;
    int m_References = 1;
    bool m_HasPrograms = false;
    bool m_Rejected = false;
    bool m_UsesShadowKeywords = false;
};
} // namespace Matscript
