#pragma once

// A wheel: the kit's wheel shape, a ray down the local Y axis from m_Center
// as long as the suspension travel plus the radius, with a suspension spring
// and tire friction along and across the rolling direction. Only the
// Transform's Y scale sizes it. It works only below a Rigidbody (on its game
// object or an ancestor's) and is never a trigger; every change to a live
// wheel wakes its body. Built but left out of the player's class registry.
//
// Main thread only.

#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/JointSpring.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/SerializeMathTypes.h"

// Tire force against slip (the kit's curve): rises to the extremum, falls to
// the asymptote and stays; the value times stiffnessFactor is the force.
struct WheelFrictionCurve
{
    DECLARE_SERIALIZE_NO_PPTR(WheelFrictionCurve)

    float extremumSlip = 1.0f;
    float extremumValue = 0.02f;
    float asymptoteSlip = 2.0f;
    float asymptoteValue = 0.01f;
    float stiffnessFactor = 1000000.0f;

    bool operator==(const WheelFrictionCurve&) const = default;
};

template<class TransferFunction>
void WheelFrictionCurve::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(extremumSlip, "extremumSlip", 0x800);
    transfer.Transfer(extremumValue, "extremumValue", 0x800);
    transfer.Transfer(asymptoteSlip, "asymptoteSlip", 0x800);
    transfer.Transfer(asymptoteValue, "asymptoteValue", 0x800);
    transfer.Transfer(stiffnessFactor, "stiffnessFactor", 0x800);
}

class WheelCollider : public Collider
{
    DECLARE_OBJECT_CLASS(WheelCollider, Collider, 146)
public:
    WheelCollider(BaseAllocator* allocator, ObjectCreationMode mode);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Pushes every stored value to a live shape again, then the collider's awake.
    void Awake(int mode) override;
    void SetDefaults() override;
    // Centre, radius (the bounds' Y extent) and travel (a tenth of it) from
    // the local bounds; both friction curves to their defaults.
    void FitDefaultsToGameObject() override;

    // Without a Rigidbody above logs an error and makes nothing.
    void Create(Rigidbody* disregard) override;
    void ScaleChanged() override;
    void ReleaseShape() override;
    bool GetRelativePose(Transform& own, Transform& body, Matrix4x4f& pose) override;
    // A new parent keeps the shape; the pose is refreshed and the body woken.
    void TransformChanged(int mask) override;
    void GetGlobalPose() override;

    // |value x the world Y scale|, at least 0.00001.
    float GetScaledRadius() const;
    float GetScaledSuspensionDistance() const;

    const Vector3f& GetCenter() const { return m_Center; }
    float GetRadius() const { return m_Radius; }
    float GetSuspensionDistance() const { return m_SuspensionDistance; }
    const JointSpring& GetSuspensionSpring() const { return m_SuspensionSpring; }
    const WheelFrictionCurve& GetForwardFriction() const { return m_ForwardFriction; }
    const WheelFrictionCurve& GetSidewaysFriction() const { return m_SidewaysFriction; }
    float GetMass() const { return m_Mass; }
    // Each refreshes a live shape and wakes its body even when the value is unchanged.
    void SetCenter(const Vector3f& center);
    void SetRadius(float radius);
    void SetSuspensionDistance(float distance);
    void SetSuspensionSpring(const JointSpring& spring);
    void SetForwardFriction(const WheelFrictionCurve& curve);
    void SetSidewaysFriction(const WheelFrictionCurve& curve);
    // Stored at least 0.00001, so that the kit's inverse mass stays finite.
    void SetMass(float mass);

protected:
    ~WheelCollider() override = default;

private:
    void WakeBody();

    Vector3f m_Center;
    JointSpring m_SuspensionSpring;
    WheelFrictionCurve m_ForwardFriction;
    WheelFrictionCurve m_SidewaysFriction;
    float m_Radius;
    float m_SuspensionDistance;
    float m_Mass;
};

template<class TransferFunction>
void WheelCollider::Transfer(TransferFunction& transfer)
{
    // Neither material nor trigger: a wheel has its own frictionless material.
    Quarn::Component::Transfer(transfer);
    transfer.Transfer(m_Center, "m_Center");
    transfer.Transfer(m_Radius, "m_Radius", 0x800);
    transfer.Transfer(m_SuspensionDistance, "m_SuspensionDistance", 0x800);
    transfer.Transfer(m_SuspensionSpring, "m_SuspensionSpring", 0x800);
    transfer.Transfer(m_Mass, "m_Mass", 0x800);
    transfer.Transfer(m_ForwardFriction, "m_ForwardFriction");
    transfer.Transfer(m_SidewaysFriction, "m_SidewaysFriction");
}
