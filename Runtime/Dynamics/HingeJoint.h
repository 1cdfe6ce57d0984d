#pragma once

// A joint that lets its body turn about one axis through the anchor, like a
// door on its hinge: optionally a spring towards a target angle, a motor
// towards a target angular velocity and angle limits with bounce. Angles are
// in degrees here and radians in the kit. Changes of the limits, motor or
// spring reach the kit on the next CreateJoint (Awake runs it).
//
// Main thread only.

#include "Runtime/Dynamics/Joint.h"
#include "Runtime/Dynamics/JointSpring.h"

struct JointLimits
{
    DECLARE_SERIALIZE_NO_PPTR(JointLimits)

    float min = 0.0f;
    float minBounce = 0.0f;
    float minHardness = 0.0f;
    float max = 0.0f;
    float maxBounce = 0.0f;
    float maxHardness = 0.0f;
};

template<class TransferFunction>
void JointLimits::Transfer(TransferFunction& transfer)
{
    // The hardness values are not stored and stay as they are.
    transfer.Transfer(min, "min", 0x800);
    transfer.Transfer(max, "max", 0x800);
    transfer.Transfer(minBounce, "minBounce", 0x800);
    transfer.Transfer(maxBounce, "maxBounce", 0x800);
}

struct JointMotor
{
    DECLARE_SERIALIZE_NO_PPTR(JointMotor)

    float targetVelocity = 0.0f;  // degrees per second
    float force = 0.0f;           // the largest torque the motor may apply
    int freeSpin = 0;             // the motor never brakes a faster joint
};

template<class TransferFunction>
void JointMotor::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(targetVelocity, "targetVelocity", 0x800);
    transfer.Transfer(force, "force");
    transfer.Transfer(freeSpin, "freeSpin", 0x100);
}

class HingeJoint : public Joint
{
    DECLARE_OBJECT_CLASS(HingeJoint, Joint, 59)
public:
    HingeJoint(BaseAllocator* allocator, ObjectCreationMode mode);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void SetAxis(const Vector3f& axis) override;
    void SetAnchor(const Vector3f& anchor) override;
    void CreateJoint() override;

    const JointLimits& GetLimits() const { return m_Limits; }
    const JointSpring& GetSpring() const { return m_Spring; }
    const JointMotor& GetMotor() const { return m_Motor; }
    bool GetUseLimits() const { return m_UseLimits != 0; }
    bool GetUseMotor() const { return m_UseMotor != 0; }
    bool GetUseSpring() const { return m_UseSpring != 0; }
    void SetLimits(const JointLimits& limits) { m_Limits = limits; }
    void SetSpring(const JointSpring& spring) { m_Spring = spring; }
    void SetMotor(const JointMotor& motor) { m_Motor = motor; }
    void SetUseLimits(bool use) { m_UseLimits = use ? 1 : 0; }
    void SetUseMotor(bool use) { m_UseMotor = use ? 1 : 0; }
    void SetUseSpring(bool use) { m_UseSpring = use ? 1 : 0; }

protected:
    ~HingeJoint() override = default;

private:
    JointLimits m_Limits;
    JointSpring m_Spring;
    JointMotor m_Motor;
    UInt8 m_UseLimits;
    UInt8 m_UseMotor;
    UInt8 m_UseSpring;
};

template<class TransferFunction>
void HingeJoint::Transfer(TransferFunction& transfer)
{
    TransferFirstHalf(transfer, true, true);
    transfer.SetVersion(1);
    transfer.Transfer(m_UseSpring, "m_UseSpring");
    transfer.Align();
    transfer.Transfer(m_Spring, "m_Spring");
    transfer.Transfer(m_UseMotor, "m_UseMotor");
    transfer.Align();
    transfer.Transfer(m_Motor, "m_Motor");
    transfer.Transfer(m_UseLimits, "m_UseLimits");
    transfer.Align();
    transfer.Transfer(m_Limits, "m_Limits");
    TransferSecondHalf(transfer);
}
