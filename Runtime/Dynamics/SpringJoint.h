#pragma once

// Keeps the anchor of its body within a band of distances from the connected
// body's anchor point (or the world point), pulled back by a spring outside
// it: a kit distance joint. The axis is not stored. Built but left out of the
// player's class registry.
//
// Main thread only.

#include "Runtime/Dynamics/Joint.h"

class SpringJoint : public Joint
{
    DECLARE_OBJECT_CLASS(SpringJoint, Joint, 145)
public:
    SpringJoint(BaseAllocator* allocator, ObjectCreationMode mode);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void SetDefaults() override;
    void SetAxis(const Vector3f& axis) override;
    void SetAnchor(const Vector3f& anchor) override;
    void CreateJoint() override;

    float GetMinDistance() const { return m_MinDistance; }
    float GetMaxDistance() const { return m_MaxDistance; }
    float GetSpring() const { return m_Spring; }
    float GetDamper() const { return m_Damper; }
    // All four take effect on the next CreateJoint.
    void SetMinDistance(float distance) { m_MinDistance = distance; }
    void SetMaxDistance(float distance) { m_MaxDistance = distance; }
    void SetSpring(float spring) { m_Spring = spring; }
    void SetDamper(float damper) { m_Damper = damper; }

protected:
    ~SpringJoint() override = default;

private:
    float m_MinDistance;
    float m_MaxDistance;
    float m_Spring;
    float m_Damper;
};

template<class TransferFunction>
void SpringJoint::Transfer(TransferFunction& transfer)
{
    TransferFirstHalf(transfer, true, false);
    transfer.SetVersion(1);
    transfer.Transfer(m_Spring, "m_Spring", 0x800);
    transfer.Transfer(m_Damper, "m_Damper", 0x800);
    transfer.Transfer(m_MinDistance, "m_MinDistance", 0x800);
    transfer.Transfer(m_MaxDistance, "m_MaxDistance", 0x800);
    TransferSecondHalf(transfer);
}
