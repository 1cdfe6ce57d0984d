#pragma once

// Lights: the component, the level's light list that per-object light
// selection walks, and the one attenuation curve that both the selection
// score and the built-in attenuation texture follow.
//
// A light is in its level's LightManager (held by the RenderSettings)
// exactly while it is enabled on an active game object. The device
// parameters it hands to GfxDevice::SetLight are computed lazily and cached
// until the transform, the colour or an Awake invalidates them.
//
// Main thread only.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Utilities/BitField.h"

#include <vector>

class Texture;
class Flare;
class Light;

enum LightType
{
    kLightSpot = 0,
    kLightDirectional = 1,
    kLightPoint = 2,
};

enum LightRenderMode
{
    kLightRenderAuto = 0,
    kLightRenderImportant = 1,
    kLightRenderNotImportant = 2,
};

enum LightmappingMode
{
    kLightmappingRealtimeOnly = 0,
    kLightmappingAuto = 1,
    kLightmappingBakedOnly = 2,
};

// Shadows are not drawn here: a non-zero m_Type only raises a directional
// light's selection score; the rest is stored and clamped.
struct ShadowSettings
{
    DECLARE_SERIALIZE(ShadowSettings)
    int m_Type = 0;
    int m_Resolution = -1;
    float m_Strength = 1.0f;
    int m_Projection = 1;
    float m_Bias = 0.05f;
    float m_Softness = 4.0f;
    float m_SoftnessFade = 1.0f;
};

template<class TransferFunction>
void ShadowSettings::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Type, "m_Type", 0x800);
    TRANSFER(m_Resolution);
    TRANSFER(m_Strength);
    TRANSFER(m_Projection);
    TRANSFER(m_Bias);
    TRANSFER(m_Softness);
    TRANSFER(m_SoftnessFade);
}

// 25 / range^2: the quadratic term the device and the selection score use.
float GetQuadraticAttenuation(float range);

// One slot of the light list; a null light marks a free slot.
struct LightListEntry
{
    AABB bounds;
    Light* light = nullptr;
};

// The level's enabled lights in stable slots: removing frees a slot, adding
// takes the first free one before appending.
class LightManager
{
public:
    int AddLight(Light* light);
    void RemoveLight(Light* light, int slot);
    void UpdateLight(Light* light, int slot);

    const std::vector<LightListEntry>& GetEntries() const { return m_Entries; }

private:
    static void Fill(LightListEntry& entry, Light* light);
    std::vector<LightListEntry> m_Entries;
};

// The level's light list (inside the level's render settings), or null.
LightManager* GetLightManagerPtr();

class Light : public Behaviour
{
    DECLARE_OBJECT_CLASS(Light, Behaviour, 108)
public:
    Light(BaseAllocator* allocator, ObjectCreationMode mode);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Awake(int mode) override;
    void CheckConsistency() override;
    void SetDefaults() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // Handler of "OnTransformChanged".
    void TransformChanged(int changeMask);
    static void InitializeClass();

    // ---- Values ----
    int GetType() const { return m_Type; }
    void SetType(int type) { m_Type = type; m_DeviceParamsValid = false; }
    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBAf& color);
    float GetIntensity() const { return m_Intensity; }
    void SetIntensity(float intensity) { m_Intensity = intensity; m_DeviceParamsValid = false; }
    // World units.
    float GetRange() const { return m_Range; }
    void SetRange(float range) { m_Range = range; m_DeviceParamsValid = false; }
    // The full cone in degrees; RefreshDerived recomputes the cotangent.
    float GetSpotAngle() const { return m_SpotAngle; }
    void SetSpotAngle(float angle) { m_SpotAngle = angle; m_DeviceParamsValid = false; }
    float GetCotanHalfSpotAngle() const { return m_CotanHalfSpotAngle; }
    int GetRenderMode() const { return m_RenderMode; }
    void SetRenderMode(int mode) { m_RenderMode = mode; }
    UInt32 GetCullingMask() const { return m_CullingMask.m_Bits; }
    void SetCullingMask(UInt32 mask) { m_CullingMask.m_Bits = mask; }
    int GetLightmappingMode() const { return m_Lightmapping; }
    void SetLightmappingMode(int mode) { m_Lightmapping = mode; }
    void SetActuallyLightmapped(bool baked) { m_ActuallyLightmapped = baked; }
    ShadowSettings& GetShadows() { return m_Shadows; }
    const ShadowSettings& GetShadows() const { return m_Shadows; }
    bool GetDrawHalo() const { return m_DrawHalo; }
    void SetDrawHalo(bool draw) { m_DrawHalo = draw; }
    PPtr<Flare>& GetFlareReference() { return m_Flare; }
    PPtr<Texture>& GetCookieReference() { return m_Cookie; }
    float GetCookieSize() const { return m_CookieSize; }
    void SetCookieSize(float size) { m_CookieSize = size; }

    // m_Lightmapping while the light was baked, else realtime only.
    int GetEffectiveLightmapping() const { return m_ActuallyLightmapped ? m_Lightmapping : kLightmappingRealtimeOnly; }
    // 1 / (1 + 25 / range^2 * squared distance).
    float GetAttenuation(float squaredDistance) const;
    const Matrix4x4f& GetWorldToLocalMatrix() const { return m_WorldToLocal; }
    // The world position and forward (+z) direction of the light's transform.
    Vector3f GetWorldPosition() const;
    Vector3f GetForward() const;

    int GetLightListSlot() const { return m_Slot; }
    int GetHaloHandle() const { return m_HaloHandle; }
    int GetFlareHandle() const { return m_FlareHandle; }

    // ---- Device ----
    void ComputeLightParams(LightParams& out) const;
    // Sets the light as device light index, from the cache (rebuilt first
    // when something it depends on changed).
    void SetupDeviceLight(int index);
    const LightParams& GetCachedLightParams() const { return m_DeviceParams; }
    bool AreDeviceParamsValid() const { return m_DeviceParamsValid; }

    // Spot cotangent, halo, flare.
    void RefreshDerived();
    void PrecalcSpotCotangent();
    void UpdateHalo();
    void UpdateFlare();

protected:
    ~Light() override;

private:
    void RefreshWorldToLocal();
    bool ShinesNow() const { return GetEnabled() && IsActive(); }
    int LayerBit() const;

    Matrix4x4f m_WorldToLocal;
    ShadowSettings m_Shadows;
    ColorRGBAf m_Color { 1.0f, 1.0f, 1.0f, 1.0f };
    PPtr<Flare> m_Flare;
    PPtr<Texture> m_Cookie;
    BitField m_CullingMask { 0xFFFFFFFFu };
    float m_Intensity = 1.0f;
    float m_Range = 10.0f;
    float m_SpotAngle = 30.0f;
    float m_CookieSize = 10.0f;
    float m_CotanHalfSpotAngle = 0.0f;
    int m_RenderMode = kLightRenderAuto;
    int m_Lightmapping = kLightmappingAuto;
    int m_Type = kLightPoint;
    bool m_DrawHalo = false;
    bool m_ActuallyLightmapped = false;
    int m_Slot = -1;
    int m_HaloHandle = 0;
    int m_FlareHandle = -1;
    LightParams m_DeviceParams;
    bool m_DeviceParamsValid = false;
};

template<class TransferFunction>
void Light::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Type, "m_Type", 0x800);
    transfer.Transfer(m_Color, "m_Color", 0x800);
    TRANSFER(m_Intensity);
    transfer.Transfer(m_Range, "m_Range", 0x800);
    transfer.Transfer(m_SpotAngle, "m_SpotAngle", 0x800);
    TRANSFER(m_CookieSize);
    TRANSFER(m_Shadows);
    TRANSFER(m_Cookie);
    transfer.Transfer(m_DrawHalo, "m_DrawHalo", 0x800);
    TRANSFER(m_ActuallyLightmapped);
    transfer.Align();
    TRANSFER(m_Flare);
    TRANSFER(m_RenderMode);
    TRANSFER(m_CullingMask);
    TRANSFER(m_Lightmapping);
}
