/*
 * Holds a level's fog, ambient, halo and flare values and pushes them to the graphics device.
 * Awake sends fog and the halo texture; the setters only store, so a later change reaches the
 * device when the matching apply method runs. Device work is skipped while there is no device.
 */
#include "Runtime/Camera/RenderSettings.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderState.h"

#include <algorithm>
#include <cmath>

IMPLEMENT_OBJECT_CLASS(RenderSettings)

namespace
{
void SetBuiltinVector(BuiltinShaderParams& params, const char* name, float x, float y, float z, float w)
{
    // The name must belong to a built-in vector, since its index directly picks the four floats
    // written here.
    float* v = params.GetVector(FastPropertyName(name).GetBuiltinIndex());
    v[0] = x;
    v[1] = y;
    v[2] = z;
    v[3] = w;
}
} // namespace

void RenderSettings::InitializeClass()
{
    CreateBuiltinTextures();
}

void RenderSettings::CleanupClass()
{
    CleanupBuiltinTextures();
}

void RenderSettings::SetDefaults()
{
    m_AmbientLight = ColorRGBAf(0.2f, 0.2f, 0.2f, 1.0f);
    m_HaloStrength = 0.5f;
    m_FlareStrength = 1.0f;
    m_Fog = false;
    m_FogMode = 3;
    m_FogColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
    m_LinearFogStart = 0.0f;
    m_LinearFogEnd = 300.0f;
    m_FogDensity = 0.01f;
}

// The setters do not clamp, so a density or halo strength set out of range stays that way until
// this runs. Flare strength and the linear fog distances are left as they are.
void RenderSettings::CheckConsistency()
{
    Super::CheckConsistency();
    m_FogDensity = std::clamp(m_FogDensity, 0.0f, 1.0f);
    m_HaloStrength = std::clamp(m_HaloStrength, 0.0f, 1.0f);
}

void RenderSettings::Awake(int mode)
{
    Super::Awake(mode);
    ApplyFogToBuiltinParams();
    ApplyHaloTexture();
    if (gGfxDevice != nullptr)
        gGfxDevice->DisableLights(0);
    // Halos and flares depend on the strengths held here, so a wake other than a load from file
    // rebuilds them for the lights that already exist.
    if ((mode & kAwakeLoadedFromFile) == 0)
        RefreshLightHalosAndFlares();
}

void RenderSettings::ApplyFogToBuiltinParams() const
{
    // Set ahead of the device check, so the global fog mode is right even without a device.
    Matscript::SetGlobalFogMode(m_Fog ? m_FogMode : kFogDisabled);
    if (gGfxDevice == nullptr)
        return;
    BuiltinShaderParams& params = gGfxDevice->GetBuiltinParams();
    SetBuiltinVector(params, "quarn_FogStart", m_LinearFogStart, m_LinearFogStart, m_LinearFogStart, m_LinearFogStart);
    SetBuiltinVector(params, "quarn_FogEnd", m_LinearFogEnd, m_LinearFogEnd, m_LinearFogEnd, m_LinearFogEnd);
    SetBuiltinVector(params, "quarn_FogDensity", m_FogDensity, m_FogDensity, m_FogDensity, m_FogDensity);
    SetBuiltinVector(params, "quarn_FogColor", m_FogColor.r, m_FogColor.g, m_FogColor.b, m_FogColor.a);
}

void RenderSettings::ApplyHaloTexture() const
{
    if (gGfxDevice == nullptr)
        return;
    // The built-in falloff stands in both when no texture was set and when the one set no longer
    // resolves.
    Texture2D* texture = m_HaloTexture.Resolve();
    if (texture == nullptr)
        texture = GetHaloFalloffTexture();
    BuiltinShaderParams& params = gGfxDevice->GetBuiltinParams();
    params.GetTexEnv(kBuiltinTexHaloFalloff).SetTexture(texture, params.GetTexelSizeVector(kBuiltinTexHaloFalloff));
}

void RenderSettings::SetupAmbient() const
{
    if (gGfxDevice != nullptr)
        gGfxDevice->SetAmbient(Vector4f(m_AmbientLight.r * 0.5f, m_AmbientLight.g * 0.5f, m_AmbientLight.b * 0.5f, m_AmbientLight.a * 0.5f));
}

float RenderSettings::CalcFogFactor(float z) const
{
    if (!m_Fog)
        return 0.0f;
    // With the default density of 0.01, z = 100 gives 1 - exp(-1), about 0.63. Squaring makes the
    // sign of z irrelevant.
    return 1.0f - std::exp(-(m_FogDensity * m_FogDensity * z * z));
}

void RenderSettings::RefreshLightHalosAndFlares() const
{
    std::vector<int> lights;
    Object::FindAllDerivedObjectIDs(Light::GetClassIDStatic(), &lights);
    for (int instanceID : lights)
    {
        if (Light* light = static_cast<Light*>(ResolveInstanceIDAs(instanceID, Light::GetClassIDStatic())))
        {
            light->UpdateHalo();
            light->UpdateFlare();
        }
    }
}

Quarn::Material* RenderSettings::GetSkyboxMaterial() const
{
    return m_SkyboxMaterial.Resolve();
}

void RenderSettings::SetSkyboxMaterial(Quarn::Material* material)
{
    m_SkyboxMaterial = material;
}

void RenderSettings::SetHaloTexture(Texture2D* texture)
{
    m_HaloTexture = texture;
}

RenderSettings* GetRenderSettingsPtr()
{
    return static_cast<RenderSettings*>(GetManagerFromTableOrNull(kRenderSettingsManager));
}

// The light manager is a member of the settings object, so the pointer is good only as long as
// those settings live.
LightManager* GetLightManagerPtr()
{
    RenderSettings* settings = GetRenderSettingsPtr();
    return settings != nullptr ? &settings->GetLightManager() : nullptr;
}
