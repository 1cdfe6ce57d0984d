/*
 * Keeps the scene's light list and each light's derived state: its list slot, halo, flare,
 * world-to-local matrix, spot cotangent and device parameters. Becoming active takes the slot and
 * handles, and RemoveFromManager returns them. Changes arrive through Awake, TransformChanged or
 * SetColor, which refresh the derived values and clear m_DeviceParamsValid. The device parameters
 * are rebuilt only when SetupDeviceLight next needs them. Code that changes a field behind any of
 * these values must go through the same refresh.
 */
#include "Runtime/Camera/Light.h"

#include "Runtime/Camera/FlareManager.h"
#include "Runtime/Camera/HaloManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>

IMPLEMENT_OBJECT_CLASS(Light)

namespace
{
// Extent of a directional light's box around the origin, large enough that ordinary scene bounds
// fall inside it.
const float kDirectionalExtent = 1e6f;
} // namespace

float GetQuadraticAttenuation(float range)
{
    // Makes the falloff 1 / (1 + 25) at the range itself: range 10 gives 0.25, and 0.25 * 100 is
    // 25.
    return 25.0f / (range * range);
}

// ---- LightManager ----

void LightManager::Fill(LightListEntry& entry, Light* light)
{
    entry.light = light;
    if (light->GetType() == kLightDirectional)
        entry.bounds = AABB(Vector3f(0, 0, 0), Vector3f(kDirectionalExtent, kDirectionalExtent, kDirectionalExtent));
    else
    {
        const float range = light->GetRange();
        entry.bounds = AABB(light->GetWorldPosition(), Vector3f(range, range, range));
    }
}

int LightManager::AddLight(Light* light)
{
    // Takes the lowest free slot, so with lights in 0 and 2 a new one gets 1. Entries are not
    // moved or erased, which keeps the slot numbers held by other lights valid.
    size_t slot = 0;
    while (slot < m_Entries.size() && m_Entries[slot].light != nullptr)
        ++slot;
    if (slot == m_Entries.size())
        m_Entries.emplace_back();
    Fill(m_Entries[slot], light);
    return static_cast<int>(slot);
}

void LightManager::RemoveLight(Light* light, int slot)
{
    // The slot is cleared only if it still holds this light, so an outdated number cannot drop
    // another one. The entry stays as a null that readers of the list must skip.
    if (slot >= 0 && slot < static_cast<int>(m_Entries.size()) && m_Entries[static_cast<size_t>(slot)].light == light)
        m_Entries[static_cast<size_t>(slot)].light = nullptr;
}

void LightManager::UpdateLight(Light* light, int slot)
{
    // Unlike RemoveLight this does not compare the light: Fill overwrites the entry, so callers
    // must pass their own slot.
    if (slot >= 0 && slot < static_cast<int>(m_Entries.size()))
        Fill(m_Entries[static_cast<size_t>(slot)], light);
}

// ---- Light ----

Light::Light(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode)
{
    PrecalcSpotCotangent();
}

// A light deleted without leaving its manager (a low-level delete) must not
// stay in the list the selection walks.
Light::~Light()
{
    RemoveFromManager();
}

void Light::InitializeClass()
{
    REGISTER_MESSAGE(Light, kTransformChanged, TransformChanged, int);
}

void Light::SetDefaults()
{
    m_Shadows = ShadowSettings();
    m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    m_Intensity = 1.0f;
    m_Range = 10.0f;
    m_SpotAngle = 30.0f;
    m_CookieSize = 10.0f;
    m_RenderMode = kLightRenderAuto;
    m_Lightmapping = kLightmappingAuto;
    m_Type = kLightPoint;
    m_DrawHalo = false;
    m_CullingMask.m_Bits = 0xFFFFFFFFu;
    // Must follow the assignment of m_SpotAngle, from which the cotangent is computed.
    PrecalcSpotCotangent();
}

void Light::CheckConsistency()
{
    Super::CheckConsistency();
    if (Texture* cookie = m_Cookie.Resolve())
    {
        const bool cube = cookie->IsDerivedFrom(Cubemap::GetClassIDStatic());
        // A point light keeps only a cubemap cookie, the other types only one that is not a
        // cubemap. A spot light also needs it square, so 256 by 128 is dropped there but kept on a
        // directional light.
        if (m_Type == kLightPoint ? !cube : cube)
            m_Cookie = PPtr<Texture>();
        else if (m_Type == kLightSpot && cookie->GetDataWidth() != cookie->GetDataHeight())
        {
            ErrorStringObject("Spotlight cookies must be square (width and height must be equal)", this);
            m_Cookie = PPtr<Texture>();
        }
    }
    m_Range = std::max(m_Range, 0.0f);
    // Keeps the half angle between 0.5 and 89.5 degrees, so the sine that PrecalcSpotCotangent
    // divides by is never zero.
    m_SpotAngle = std::max(std::min(m_SpotAngle, 179.0f), 1.0f);
    m_CookieSize = std::max(m_CookieSize, 0.0f);
    m_Shadows.m_Bias = std::clamp(m_Shadows.m_Bias, 0.0f, 10.0f);
    m_Shadows.m_Softness = std::clamp(m_Shadows.m_Softness, 1.0f, 8.0f);
    m_Shadows.m_SoftnessFade = std::clamp(m_Shadows.m_SoftnessFade, 0.1f, 5.0f);
}

void Light::Awake(int mode)
{
    Super::Awake(mode);
    // After a load from file the manager entry is not touched here; AddToManager fills it. The
    // lines after this block run in either case.
    if ((mode & kAwakeLoadedFromFile) == 0 && ShinesNow())
    {
        RefreshWorldToLocal();
        if (LightManager* manager = GetLightManagerPtr(); manager != nullptr && m_Slot != -1)
            manager->UpdateLight(this, m_Slot);
        UpdateHalo();
        UpdateFlare();
    }
    m_DeviceParamsValid = false;
    RefreshDerived();
}

void Light::AddToManager()
{
    // Without a manager m_Slot keeps its value, but the halo and flare are still updated.
    if (LightManager* manager = GetLightManagerPtr())
        m_Slot = manager->AddLight(this);
    RefreshWorldToLocal();
    UpdateHalo();
    UpdateFlare();
}

void Light::RemoveFromManager()
{
    // Each handle is tested against its own empty value, -1 for slot and flare but 0 for the halo,
    // and reset after release. A second call therefore does nothing, which the destructor relies
    // on after a normal removal.
    if (m_Slot != -1)
    {
        if (LightManager* manager = GetLightManagerPtr())
            manager->RemoveLight(this, m_Slot);
        m_Slot = -1;
    }
    if (m_HaloHandle != 0)
    {
        if (HaloManager* halos = GetHaloManagerPtr())
            halos->DeleteHalo(m_HaloHandle);
        m_HaloHandle = 0;
    }
    if (m_FlareHandle != -1)
    {
        GetFlareManager().DeleteFlare(m_FlareHandle);
        m_FlareHandle = -1;
    }
}

void Light::TransformChanged(int)
{
    if (IsAddedToManager())
    {
        RefreshWorldToLocal();
        // The entry's bounds are centred on the light's position, so they must be filled again
        // after a move.
        if (LightManager* manager = GetLightManagerPtr(); manager != nullptr && m_Slot != -1)
            manager->UpdateLight(this, m_Slot);
        RefreshDerived();
    }
    // Cleared even when the light is not in the manager, since the cached parameters hold its old
    // position or direction.
    m_DeviceParamsValid = false;
}

void Light::SetColor(const ColorRGBAf& color)
{
    m_Color = color;
    m_DeviceParamsValid = false;
    // Halo and flare hold colours computed from m_Color, so they need a refresh too.
    RefreshDerived();
}

void Light::RefreshDerived()
{
    PrecalcSpotCotangent();
    UpdateHalo();
    UpdateFlare();
}

void Light::PrecalcSpotCotangent()
{
    // Half the cone angle in radians. An angle of 90 gives a cotangent of 1, the default 30 about
    // 3.73.
    const float half = m_SpotAngle * 0.5f * (3.14159265358979f / 180.0f);
    m_CotanHalfSpotAngle = std::cos(half) / std::sin(half);
}

float Light::GetAttenuation(float squaredDistance) const
{
    // Takes the squared distance, which spares callers a square root. With range 10, distance 5
    // gives 1 / (1 + 0.25 * 25), about 0.14; at the range about 0.04 remains, so the falloff does
    // not reach zero there.
    return 1.0f / (1.0f + GetQuadraticAttenuation(m_Range) * squaredDistance);
}

void Light::RefreshWorldToLocal()
{
    // Without a Transform the matrix keeps its previous value.
    if (const Transform* transform = QueryComponent<Transform>())
        m_WorldToLocal = transform->GetWorldToLocalMatrixNoScale();
}

Vector3f Light::GetWorldPosition() const
{
    const Transform* transform = QueryComponent<Transform>();
    return transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
}

Vector3f Light::GetForward() const
{
    const Transform* transform = QueryComponent<Transform>();
    return transform != nullptr ? transform->TransformDirection(Vector3f(0, 0, 1)) : Vector3f(0, 0, 1);
}

int Light::LayerBit() const
{
    const Quarn::GameObject* gameObject = GetGameObjectPtr();
    // Layer 3 gives 8; a light without a game object counts as layer 0.
    return gameObject != nullptr ? 1 << gameObject->GetLayer() : 1;
}

void Light::ComputeLightParams(LightParams& out) const
{
    out.type = m_Type;
    switch (m_Type)
    {
    case kLightDirectional:
    {
        const Vector3f forward = GetForward();
        // w is 0 for a direction and 1 for a point, which is how the same field serves every type.
        out.position = Vector4f(forward.x, forward.y, forward.z, 0.0f);
        out.spotDirection = Vector4f(1.0f, 0.0f, 0.0f, 0.0f);
        // A zero factor removes the distance falloff, and the spot angle of -1 below marks a light
        // without a cone.
        out.quadAtten = 0.0f;
        out.spotAngle = -1.0f;
        break;
    }
    case kLightPoint:
    {
        const Vector3f position = GetWorldPosition();
        out.position = Vector4f(position.x, position.y, position.z, 1.0f);
        out.spotDirection = Vector4f(1.0f, 0.0f, 0.0f, 0.0f);
        out.spotAngle = -1.0f;
        out.quadAtten = GetQuadraticAttenuation(m_Range);
        break;
    }
    case kLightSpot:
    {
        const Vector3f position = GetWorldPosition();
        const Vector3f forward = GetForward();
        out.position = Vector4f(position.x, position.y, position.z, 1.0f);
        out.spotDirection = Vector4f(forward.x, forward.y, forward.z, 0.0f);
        out.spotAngle = m_SpotAngle;
        out.quadAtten = GetQuadraticAttenuation(m_Range);
        break;
    }
    default:
        // Position, direction and attenuation keep what out held before; colour and range are
        // still written below.
        ErrorStringObject("Unsupported light type", this);
        break;
    }
    out.color = Vector4f(m_Color.r * m_Intensity, m_Color.g * m_Intensity, m_Color.b * m_Intensity, m_Color.a * m_Intensity);
    out.range = m_Range;
}

void Light::SetupDeviceLight(int index)
{
    // The parameters are computed once and reused for any index until a change clears the flag.
    if (!m_DeviceParamsValid)
    {
        ComputeLightParams(m_DeviceParams);
        m_DeviceParamsValid = true;
    }
    if (gGfxDevice != nullptr)
        gGfxDevice->SetLight(index, m_DeviceParams);
}

void Light::UpdateHalo()
{
    if (m_DrawHalo && ShinesNow())
    {
        HaloManager* halos = GetHaloManagerPtr();
        if (halos == nullptr)
            return;
        // An existing handle is reused, so a moved or recoloured light keeps its entry and its
        // place in the draw order.
        if (m_HaloHandle == 0)
            m_HaloHandle = halos->AddHalo();
        if (m_HaloHandle == 0)
            return;
        const RenderSettings* settings = GetRenderSettingsPtr();
        // Without render settings the strength is 0, which makes both the colour and the size of
        // the halo zero.
        const float strength = settings != nullptr ? settings->GetHaloStrength() : 0.0f;
        // Strength 0.5, intensity 1 and colour (1, 0.5, 0, 1) give k = 0.5 and a halo colour of
        // (0.5, 0.25, 0, 0.5). With range 10 its size is 5. As k contains alpha, the halo's own
        // alpha depends on the square of the light's.
        const float k = strength * m_Intensity * m_Color.a;
        const ColorRGBA32 color = PackColorRGBA(ColorRGBAf(m_Color.r * k, m_Color.g * k, m_Color.b * k, m_Color.a * k));
        halos->UpdateHalo(m_HaloHandle, GetWorldPosition(), color, strength * m_Range, static_cast<UInt32>(LayerBit()));
    }
    else if (m_HaloHandle != 0)
    {
        if (HaloManager* halos = GetHaloManagerPtr())
            halos->DeleteHalo(m_HaloHandle);
        m_HaloHandle = 0;
    }
}

void Light::UpdateFlare()
{
    Flare* flare = m_Flare.Resolve();
    if (flare != nullptr && ShinesNow())
    {
        FlareManager& flares = GetFlareManager();
        // A directional light passes its forward axis instead of a point, and the flag in the
        // UpdateFlare call tells the manager which it is.
        const Vector3f position = m_Type == kLightDirectional ? GetForward() : GetWorldPosition();
        if (m_FlareHandle == -1)
            m_FlareHandle = flares.AddFlare();
        const RenderSettings* settings = GetRenderSettingsPtr();
        // Missing settings leave the flare at full brightness, unlike the halo, which falls to
        // zero. Intensity goes into the colour, not into this value.
        const float brightness = settings != nullptr ? settings->GetFlareStrength() : 1.0f;
        const ColorRGBAf color(m_Color.r * m_Intensity, m_Color.g * m_Intensity, m_Color.b * m_Intensity, m_Color.a * m_Intensity);
        flares.UpdateFlare(m_FlareHandle, flare, position, m_Type == kLightDirectional, brightness, color, static_cast<UInt32>(LayerBit()), 6u);
    }
    else if (m_FlareHandle != -1)
    {
        GetFlareManager().DeleteFlare(m_FlareHandle);
        m_FlareHandle = -1;
    }
}
