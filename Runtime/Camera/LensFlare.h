#pragma once

// A lens-flare source placed by a component: while enabled on an active game
// object it holds a slot of the flare manager with its flare, colour and
// brightness, at its Transform's position (or, directional, along its
// forward axis, as for a sun). It does not follow the Transform: the values
// are taken when it is enabled and when it is woken again by code. Built but
// not registered: no data holds one. Main thread.

#include "Runtime/Utilities/BitField.h"
#include "Runtime/Camera/FlareManager.h"
#include "Runtime/GameCode/Behaviour.h"

class LensFlare : public Behaviour
{
    DECLARE_OBJECT_CLASS(LensFlare, Behaviour, 123)
public:
    LensFlare(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Awake(int mode) override;
    void SetDefaults() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // Hands the current values to the flare manager's slot.
    void UpdateFlare();

    void SetFlare(Flare* flare) { m_Flare = flare; }
    void SetColor(const ColorRGBAf& color) { m_Color = color; }
    void SetBrightness(float brightness) { m_Brightness = brightness; }
    void SetDirectional(bool directional) { m_Directional = directional; }
    void SetIgnoreLayers(UInt32 bits) { m_IgnoreLayers.m_Bits = bits; }
    // The manager slot, -1 while not added.
    int GetHandle() const { return m_Handle; }

protected:
    ~LensFlare() override = default;

private:
    PPtr<Flare> m_Flare;
    ColorRGBAf m_Color { 1.0f, 1.0f, 1.0f, 0.0f };
    float m_Brightness = 1.0f;
    BitField m_IgnoreLayers { 6u };
    int m_Handle = -1;
    bool m_Directional = false;
};

template<class TransferFunction>
void LensFlare::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Flare, "m_Flare", 0x800);
    transfer.Transfer(m_Color, "m_Color", 0x800);
    TRANSFER(m_Brightness);
    TRANSFER(m_IgnoreLayers);
    TRANSFER(m_Directional);
}
