#include "Runtime/Shaders/ShaderState.h"

#include "Runtime/GfxDevice/ChannelBindings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/Shaders/ProgramVariantSet.h"

namespace Matscript
{
namespace
{
int gGlobalFogMode = kFogDisabled;

bool IsConstantFactor(int factor)
{
    return factor >= kBlendConstantColor && factor <= kBlendOneMinusConstantAlpha;
}
}

void SetGlobalFogMode(int mode)
{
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

void ShaderState::FindDeviceObjects()
{
    GfxDevice& device = *gGfxDevice;
    m_BlendState = device.CreateBlendState(m_Blend);
    m_DepthState = device.CreateDepthState(m_Depth);
    m_RasterState = device.CreateRasterState(m_Raster);
    m_DeviceSerial = device.GetSerial();
}

void ShaderState::Apply(const PropertyTable* table)
{
    if (gGfxDevice == nullptr)
        return;
    GfxDevice& device = *gGfxDevice;
    if (m_DeviceSerial != device.GetSerial())
        FindDeviceObjects();

    const int mode = fogMode == -1 ? gGlobalFogMode : fogMode;
    if (mode != kFogDisabled)
    {
        FogParams fog;
        fog.fogMode = mode;
        fog.color = fogColor.Evaluate(table);
        fog.start = fogStart.Evaluate(table);
        fog.end = fogEnd.Evaluate(table);
        fog.density = fogDensity.Evaluate(table);
        device.EnableFog(fog);
    }
    else
        device.DisableFog();

    // The device has no separate specular colour; the flag stays with the state.
    device.SetLighting(lighting, colorMaterial);
    if (lighting || m_ProgramSets[1] != nullptr)
        device.SetMaterial(ambient.Evaluate(table), diffuse.Evaluate(table), specular.Evaluate(table), emission.Evaluate(table), shininess.Evaluate(table));
    device.SetColor(color.Evaluate(table));
    device.ApplyBlendState(m_BlendState, alphaRef.Evaluate(table));
    device.ApplyDepthState(m_DepthState);
    device.ApplyRasterState(m_RasterState);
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
