#pragma once

// A box that marks view volumes (where cameras may be) and target volumes
// (what may be seen) for the tool that computes a level's visibility data.
// The player only carries its stored form: the class is not in the start-up
// list, so files cannot create it here.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/SerializeMathTypes.h"

class OcclusionArea : public Quarn::Component
{
    DECLARE_OBJECT_CLASS(OcclusionArea, Quarn::Component, 192)
public:
    OcclusionArea(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}

    // Size (1, 1, 1), centre 0, both volume kinds, target resolution 0.
    void SetDefaults() override;

    // "m_Size", "m_Center", "m_IsViewVolume", "m_IsTargetVolume", then
    // (aligned) "m_TargetResolution"; version 2.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // In the game object's space.
    Vector3f m_Size = Vector3f::one;
    Vector3f m_Center;
    // Target cells per side along the longest axis; 0 lets the tool choose.
    SInt32 m_TargetResolution = 0;
    bool m_IsViewVolume = true;
    bool m_IsTargetVolume = true;

protected:
    ~OcclusionArea() override = default;
};

template<class TransferFunction>
void OcclusionArea::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    TRANSFER(m_Size);
    TRANSFER(m_Center);
    TRANSFER(m_IsViewVolume);
    TRANSFER(m_IsTargetVolume);
    transfer.Align();
    TRANSFER(m_TargetResolution);
}
