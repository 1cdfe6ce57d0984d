#pragma once

// The level's global look: fog, ambient light, the default skybox, the
// strengths of light halos and flares and the halo falloff texture, and the
// level's light list. Fog reaches the device as built-in shader values and
// the global fog-mode word on Awake only; the ambient colour is set per
// object by the render loop. Main thread.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Math/Color.h"

class Texture2D;
namespace Quarn
{
class Material;
}

class RenderSettings : public LevelGameManager
{
    DECLARE_OBJECT_CLASS(RenderSettings, LevelGameManager, 104)
public:
    RenderSettings(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Awake(int mode) override;
    // Fog density and halo strength clamped to 0..1.
    void CheckConsistency() override;
    void SetDefaults() override;

    // The class's start-up callback: the device's built-in textures.
    static void InitializeClass();
    static void CleanupClass();

    // Fog vectors to the built-in values; the fog-mode word is m_FogMode
    // while fog is on, else 0.
    void ApplyFogToBuiltinParams() const;
    // m_HaloTexture, or the built-in falloff, as "_HaloFalloff".
    void ApplyHaloTexture() const;
    // Half the ambient colour (all four channels) to the device.
    void SetupAmbient() const;
    // 1 - exp(-(density * z)^2) while fog is on, whatever the mode; else 0.
    float CalcFogFactor(float z) const;
    // Halos and flares of every live light, for new strengths.
    void RefreshLightHalosAndFlares() const;

    LightManager& GetLightManager() { return m_LightManager; }
    Quarn::Material* GetSkyboxMaterial() const;
    void SetSkyboxMaterial(Quarn::Material* material);

    bool GetUseFog() const { return m_Fog; }
    void SetUseFog(bool fog) { m_Fog = fog; }
    int GetFogMode() const { return m_FogMode; }
    void SetFogMode(int mode) { m_FogMode = mode; }
    const ColorRGBAf& GetFogColor() const { return m_FogColor; }
    void SetFogColor(const ColorRGBAf& color) { m_FogColor = color; }
    float GetFogDensity() const { return m_FogDensity; }
    void SetFogDensity(float density) { m_FogDensity = density; }
    float GetLinearFogStart() const { return m_LinearFogStart; }
    float GetLinearFogEnd() const { return m_LinearFogEnd; }
    void SetLinearFog(float start, float end) { m_LinearFogStart = start; m_LinearFogEnd = end; }
    const ColorRGBAf& GetAmbientLight() const { return m_AmbientLight; }
    void SetAmbientLight(const ColorRGBAf& color) { m_AmbientLight = color; }
    float GetHaloStrength() const { return m_HaloStrength; }
    void SetHaloStrength(float strength) { m_HaloStrength = strength; }
    float GetFlareStrength() const { return m_FlareStrength; }
    void SetFlareStrength(float strength) { m_FlareStrength = strength; }
    void SetHaloTexture(Texture2D* texture);

protected:
    ~RenderSettings() override = default;

private:
    LightManager m_LightManager;
    ColorRGBAf m_AmbientLight { 0.2f, 0.2f, 0.2f, 1.0f };
    float m_HaloStrength = 0.5f;
    float m_FlareStrength = 1.0f;
    bool m_Fog = false;
    int m_FogMode = 3;
    ColorRGBAf m_FogColor { 0.5f, 0.5f, 0.5f, 1.0f };
    float m_LinearFogStart = 0.0f;
    float m_LinearFogEnd = 300.0f;
    float m_FogDensity = 0.01f;
    PPtr<Texture2D> m_SpotCookie;
    PPtr<Texture2D> m_HaloTexture;
    PPtr<Quarn::Material> m_SkyboxMaterial;
};

template<class TransferFunction>
void RenderSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(1);
    transfer.Transfer(m_Fog, "m_Fog", 0x800);
    transfer.Align();
    transfer.Transfer(m_FogColor, "m_FogColor", 0x800);
    transfer.Transfer(m_FogMode, "m_FogMode", 0x800);
    transfer.Transfer(m_FogDensity, "m_FogDensity", 0x800);
    transfer.Transfer(m_LinearFogStart, "m_LinearFogStart", 0x800);
    transfer.Transfer(m_LinearFogEnd, "m_LinearFogEnd", 0x800);
    transfer.Transfer(m_AmbientLight, "m_AmbientLight", 0x800);
    transfer.Transfer(m_SkyboxMaterial, "m_SkyboxMaterial", 0x800);
    TRANSFER(m_HaloStrength);
    TRANSFER(m_FlareStrength);
    TRANSFER(m_HaloTexture);
    TRANSFER(m_SpotCookie);
}

// The level's render settings (manager-table slot 18), or null.
RenderSettings* GetRenderSettingsPtr();
