/*
 * Passes the component's values to a flare manager slot, which it takes in AddToManager and gives
 * back in RemoveFromManager.
 */
#include "Runtime/Camera/LensFlare.h"

#include "Runtime/Graphics/Transform/Transform.h"

IMPLEMENT_OBJECT_CLASS(LensFlare)

void LensFlare::SetDefaults()
{
    m_Flare = nullptr;
    m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 0.0f);
    m_Brightness = 1.0f;
    m_IgnoreLayers.m_Bits = 6u;
    m_Directional = false;
}

void LensFlare::Awake(int mode)
{
    Super::Awake(mode);
    // Skipped for a load from file and while no slot is held; AddToManager sends the values
    // itself.
    if ((mode & kAwakeLoadedFromFile) == 0 && m_Handle != -1)
        UpdateFlare();
}

void LensFlare::AddToManager()
{
    m_Handle = GetFlareManager().AddFlare();
    UpdateFlare();
}

void LensFlare::RemoveFromManager()
{
    GetFlareManager().DeleteFlare(m_Handle);
    m_Handle = -1;
}

void LensFlare::UpdateFlare()
{
    const Transform* transform = QueryComponent<Transform>();
    Vector3f position(0.0f, 0.0f, 0.0f);
    // For a directional flare, position carries a world direction instead of a point.
    if (transform != nullptr)
        position = m_Directional ? transform->TransformDirection(Vector3f(0.0f, 0.0f, 1.0f)) : transform->GetPosition();
    const Quarn::GameObject* gameObject = GetGameObjectPtr();
    // Layer 5 gives bit 32; without a game object layer 0 is assumed, giving 1.
    const UInt32 layerBit = 1u << (gameObject != nullptr ? gameObject->GetLayer() : 0);
    GetFlareManager().UpdateFlare(m_Handle, m_Flare.Resolve(), position, m_Directional, m_Brightness, m_Color, layerBit, m_IgnoreLayers.m_Bits);
}
