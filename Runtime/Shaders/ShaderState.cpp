#include "Runtime/Shaders/ShaderState.h"

#include "Runtime/GfxDevice/ChannelBindings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/Shaders/ProgramVariantSet.h"
#include "Runtime/Utilities/StartupSteps.h"

namespace Matscript
{
namespace
{
int gGlobalFogMode = kFogDisabled;

// The fog is the loaded level's, set by its render settings: it ends with the
// engine start that set it, and the next start in the process draws without
// fog, as a fresh process does, until its own level sets one. Left standing,
// it fogged every pass of the next start that names no fog of its own.
bool gFogModeSet = false;

void ClearGlobalFogMode()
{
    gGlobalFogMode = kFogDisabled;
}

bool IsConstantFactor(int factor)
{
    return factor >= kBlendConstantColor && factor <= kBlendOneMinusConstantAlpha;
}
}

void SetGlobalFogMode(int mode)
{
    BeginStartupStep(gFogModeSet, &ClearGlobalFogMode);
    gGlobalFogMode = mode;
}

int GetGlobalFogMode()
{
    return gGlobalFogMode;
}

ShaderState::ShaderState() = default;

ShaderState::~ShaderState()
{
    ReleaseProgramSets();
}

void ShaderState::SetBlend(const BlendStateDesc& desc)
{
    m_Blend = desc;
    m_DeviceSerial = 0;
}

void ShaderState::SetDepth(const DepthStateDesc& desc)
{
    m_Depth = desc;
    m_DeviceSerial = 0;
}

void ShaderState::SetRaster(const RasterStateDesc& desc)
{
    m_Raster = desc;
    m_DeviceSerial = 0;
}

namespace
{
// Stores value in field; false when that changed it.
template<class T>
bool Keep(T& field, const T& value)
{
    if (field == value)
        return true;
    field = value;
    return false;
}
}

void ShaderState::FindDeviceObjects()
{
    GfxDevice& device = *gGfxDevice;
    m_BlendState = device.CreateBlendState(m_Blend);
    m_DepthState = device.CreateDepthState(m_Depth);
    m_RasterState = device.CreateRasterState(m_Raster);
    m_DeviceSerial = device.GetSerial();
    m_AppliedGeneration = 0;
}

void ShaderState::Apply(const PropertyTable* table)
{
    if (gGfxDevice == nullptr)
        return;
    GfxDevice& device = *gGfxDevice;
    if (m_DeviceSerial != device.GetSerial())
        FindDeviceObjects();

    // Evaluated straight into what the last Apply sent: unchanged values
    // and an unchanged device generation mean GL holds them all still. Two
    // materials of one shader alternating, or one pass drawn again, mostly
    // find it so.
    Evaluated& values = m_Applied;
    bool same = m_AppliedGeneration == device.GetFixedFunctionGeneration();
    same &= Keep(values.fogMode, fogMode == -1 ? gGlobalFogMode : fogMode);
    if (values.fogMode != kFogDisabled)
    {
        same &= Keep(values.fogColor, fogColor.Evaluate(table));
        same &= Keep(values.fogStart, fogStart.Evaluate(table));
        same &= Keep(values.fogEnd, fogEnd.Evaluate(table));
        same &= Keep(values.fogDensity, fogDensity.Evaluate(table));
    }
    same &= Keep(values.lighting, lighting);
    same &= Keep(values.colorMaterial, colorMaterial);
    same &= Keep(values.material, lighting || m_ProgramSets[1] != nullptr);
    if (values.material)
    {
        same &= Keep(values.ambient, ambient.Evaluate(table));
        same &= Keep(values.diffuse, diffuse.Evaluate(table));
        same &= Keep(values.specular, specular.Evaluate(table));
        same &= Keep(values.emission, emission.Evaluate(table));
        same &= Keep(values.shininess, shininess.Evaluate(table));
    }
    same &= Keep(values.color, color.Evaluate(table));
    same &= Keep(values.alphaRef, alphaRef.Evaluate(table));
    if (same)
        return;

    if (values.fogMode != kFogDisabled)
    {
        FogParams fog;
        fog.fogMode = values.fogMode;
        fog.color = values.fogColor;
        fog.start = values.fogStart;
        fog.end = values.fogEnd;
        fog.density = values.fogDensity;
        device.EnableFog(fog);
    }
    else
        device.DisableFog();

    // The device has no separate specular colour; the flag stays with the state.
    device.SetLighting(lighting, colorMaterial);
    if (values.material)
        device.SetMaterial(values.ambient, values.diffuse, values.specular, values.emission, values.shininess);
    device.SetColor(values.color);
    device.ApplyBlendState(m_BlendState, values.alphaRef);
    device.ApplyDepthState(m_DepthState);
    device.ApplyRasterState(m_RasterState);
    m_AppliedGeneration = device.GetFixedFunctionGeneration();
}

bool ShaderState::IsBlendSupported() const
{
    if (unsupported)
        return false;
    const GpuCapabilities& caps = gGpuCapabilities;
    const int src = m_Blend.srcBlend;
    const int dst = m_Blend.dstBlend;
    if ((IsConstantFactor(src) || IsConstantFactor(dst)) && !caps.hasBlendConstantFactors)
        return false;
    const bool ownColor = src == kBlendSrcColor || src == kBlendOneMinusSrcColor || dst == kBlendDstColor || dst == kBlendOneMinusDstColor;
    if (ownColor && !caps.hasBlendOwnColorFactors)
        return false;
    if (caps.hasSeparateAlphaBlend)
        return true;
    return m_Blend.srcBlendAlpha == src && m_Blend.dstBlendAlpha == dst;
}

bool ShaderState::HasShadowPrograms() const
{
    for (const ProgramVariantSet* set : m_ProgramSets)
    {
        if (set != nullptr && set->UsesShadowKeywords())
            return true;
    }
    return false;
}

void ShaderState::SetProgramSet(int slot, ProgramVariantSet* set, ChannelBindings& channels)
{
    if (set == nullptr || slot <= 0 || slot >= kProgramSlotCount || !set->IsUsable())
    {
        unsupported = true;
        return;
    }
    set->Retain();
    if (m_ProgramSets[slot] != nullptr)
        m_ProgramSets[slot]->Release();
    m_ProgramSets[slot] = set;
    set->MergeChannelBindings(channels);
}

void ShaderState::ReleaseProgramSets()
{
    for (ProgramVariantSet*& set : m_ProgramSets)
    {
        if (set != nullptr)
            set->Release();
        set = nullptr;
    }
}
} // namespace Matscript
