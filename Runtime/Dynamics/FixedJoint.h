#pragma once

// Welds its body to the connected body (or to the world): a kit six-axis
// joint with every motion locked. Neither anchor nor axis is stored; they keep
// their defaults. Built but left out of the player's class registry.
//
// Main thread only.

#include "Runtime/Dynamics/Joint.h"

class FixedJoint : public Joint
{
    DECLARE_OBJECT_CLASS(FixedJoint, Joint, 138)
public:
    FixedJoint(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void SetAxis(const Vector3f& axis) override;
    void SetAnchor(const Vector3f& anchor) override;
    void CreateJoint() override;

protected:
    ~FixedJoint() override = default;
};

template<class TransferFunction>
void FixedJoint::Transfer(TransferFunction& transfer)
{
    TransferFirstHalf(transfer, false, false);
    transfer.SetVersion(1);
    TransferSecondHalf(transfer);
}
