#pragma once

// The fixed-function state of one shader pass: depth, blend and raster state,
// the constant colour, the lighting material, fog, and the pass's GPU program
// sets. Values may be literals or shader properties; properties are read from
// the table of the thing being drawn each time the state is applied.
//
// The device state objects are made from the descriptions kept here, for the
// device that applies the state (found again when another device applies
// it), so a state can be built before any device exists. Main thread.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Shaders/PropertyTable.h"

class ChannelBindings;
struct BlendStateObject;
struct DepthStateObject;
struct RasterStateObject;

namespace Matscript
{
class ProgramVariantSet;
struct ParserState;

// The fog mode of passes that follow the render settings (fog mode -1): the
// render settings' mode while their fog is on, else 0 (off).
void SetGlobalFogMode(int mode);
int GetGlobalFogMode();

class ShaderState
{
public:
    enum
    {
        kProgramSlotCount = 3, // 0 never used, 1 vertex, 2 fragment
    };

    // The descriptions' own defaults, the literal values listed with the
    // fields, no programs.
    ShaderState();
    // Releases the program sets.
    ~ShaderState();
    ShaderState(const ShaderState&) = delete;
    ShaderState& operator=(const ShaderState&) = delete;

    // Fills the state from the parser's record (part of the shader's
    // construction).
    void Build(const ParserState& state);

    // Sets fog, lighting, material, colour, blend, depth and raster state on
    // the graphics device, values read against table. Nothing without a device.
    void Apply(const PropertyTable* table);
    // Whether the device can blend as the state asks (false once a program
    // block left the state unsupported).
    bool IsBlendSupported() const;
    // Whether a present program set was compiled for the shadow keywords.
    bool HasShadowPrograms() const;
    // Keeps set (retained) in slot when it is usable and merges its programs'
    // channels into channels; otherwise the state becomes unsupported.
    void SetProgramSet(int slot, ProgramVariantSet* set, ChannelBindings& channels);
    void ReleaseProgramSets();
    ProgramVariantSet* GetProgramSet(int slot) const { return slot > 0 && slot < kProgramSlotCount ? m_ProgramSets[slot] : nullptr; }

    const BlendStateDesc& GetBlend() const { return m_Blend; }
    const DepthStateDesc& GetDepth() const { return m_Depth; }
    const RasterStateDesc& GetRaster() const { return m_Raster; }
    void SetBlend(const BlendStateDesc& desc);
    void SetDepth(const DepthStateDesc& desc);
    void SetRaster(const RasterStateDesc& desc);

    FloatValue alphaRef { 0.0f };
    FloatValue shininess { 0.0f };
    bool lighting = false;
    bool alphaToMask = false;
    VectorValue color { Vector4f(0.0f, 0.0f, 0.0f, 1.0f) };
    VectorValue diffuse { Vector4f(0.0f, 0.0f, 0.0f, 1.0f) };
    VectorValue ambient { Vector4f(0.0f, 0.0f, 0.0f, 1.0f) };
    VectorValue specular { Vector4f(0.0f, 0.0f, 0.0f, 1.0f) };
    VectorValue emission { Vector4f(0.0f, 0.0f, 0.0f, 1.0f) };
    bool separateSpecular = false;
    FloatValue fogStart { 0.0f };
    FloatValue fogEnd { 1.0f };
    FloatValue fogDensity { 1.0f };
    VectorValue fogColor { Vector4f(0.0f, 0.0f, 0.0f, 0.0f) };
    int fogMode = kFogDisabled; // FogMode; -1: the global fog mode
    int colorMaterial = kColorMaterialDisabled;
    // Set when a program block of the pass yields no usable program.
    bool unsupported = false;

private:
    // The values the last Apply evaluated against its table and handed the
    // device. The fog values count only while fogMode is on, the material
    // colours only while material is set.
    struct Evaluated
    {
        int fogMode = kFogDisabled;
        int colorMaterial = 0;
        bool lighting = false;
        bool material = false; // the material colours below are sent
        float alphaRef = 0.0f;
        Vector4f color;
        Vector4f fogColor;
        float fogStart = 0.0f, fogEnd = 0.0f, fogDensity = 0.0f;
        Vector4f ambient, diffuse, specular, emission;
        float shininess = 0.0f;
    };

    void FindDeviceObjects();

    BlendStateDesc m_Blend;
    DepthStateDesc m_Depth;
    RasterStateDesc m_Raster;
    const BlendStateObject* m_BlendState = nullptr;
    const DepthStateObject* m_DepthState = nullptr;
    const RasterStateObject* m_RasterState = nullptr;
    unsigned m_DeviceSerial = 0; // the device the objects above belong to; 0: none yet
    // What the last Apply sent and the device's fixed-function generation
    // right after it: while the generation stays there, GL still holds it, and
    // an Apply that evaluates the same values sends nothing.
    Evaluated m_Applied;
    uint64_t m_AppliedGeneration = 0;
    ProgramVariantSet* m_ProgramSets[kProgramSlotCount] = {};
};
} // namespace Matscript
