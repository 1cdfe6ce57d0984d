#pragma once

// A joint for the limbs of articulated figures: its body may twist about the
// axis between a low and a high limit and swing about the two axes across it
// (the swing axis and the axis normal to both) within two symmetric limits;
// it cannot move linearly. A kit six-axis joint with the linear motions
// locked and the angular ones limited. Its rotation drive aims at the pose
// the body had when the kit joint was made; the drives keep type 0, so it
// holds nothing while nothing sets their type. Limits are in degrees here,
// radians in the kit. Built but left out of the player's class registry.
//
// Main thread only.

#include "Runtime/Dynamics/Joint.h"
#include "Runtime/Math/Quaternion.h"

// A limit with a soft edge: an angle in degrees (a distance in metres for a
// linear limit), and how it bounces and springs back past the edge.
struct SoftJointLimit
{
    DECLARE_SERIALIZE_NO_PPTR(SoftJointLimit)

    float limit = 0.0f;
    float bounciness = 0.0f;
    float spring = 0.0f;
    float damper = 0.0f;
};

template<class TransferFunction>
void SoftJointLimit::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(limit, "limit", 0x800);
    transfer.Transfer(bounciness, "bounciness", 0x800);
    transfer.Transfer(spring, "spring", 0x800);
    transfer.Transfer(damper, "damper", 0x800);
}

struct NxJointLimitSoftDesc;

// The kit's soft limit of a limit record; its angle converted to radians when angular.
void SoftJointLimitToKit(const SoftJointLimit& limit, bool angular, NxJointLimitSoftDesc& desc);

class CharacterJoint : public Joint
{
    DECLARE_OBJECT_CLASS(CharacterJoint, Joint, 144)
public:
    CharacterJoint(BaseAllocator* allocator, ObjectCreationMode mode);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Twist limits to [-180, 180] degrees, swing limits to [0, 180].
    void CheckConsistency() override;
    // Twist -20 to 70, swing 40 about the swing axis and 0 about the third axis.
    void SetDefaults() override;
    void SetAxis(const Vector3f& axis) override;
    void SetAnchor(const Vector3f& anchor) override;
    // The normal is the swing axis; also stores the joint frame's rotation
    // relative to the Transform's.
    void GetGlobalFrame(Vector3f& anchor, Vector3f& axis, Vector3f& normal) override;
    void CreateJoint() override;
    // Stores the swing axis (local space); a live kit joint takes it at once.
    virtual void SetSwingAxis(const Vector3f& axis);

    // Aims the kit joint's drive at the rotation the body had when it was made.
    void UpdateTargetRotation();

    const Vector3f& GetSwingAxis() const { return m_SwingAxis; }
    const SoftJointLimit& GetLowTwistLimit() const { return m_LowTwistLimit; }
    const SoftJointLimit& GetHighTwistLimit() const { return m_HighTwistLimit; }
    const SoftJointLimit& GetSwing1Limit() const { return m_Swing1Limit; }
    const SoftJointLimit& GetSwing2Limit() const { return m_Swing2Limit; }
    // The four take effect on the next CreateJoint.
    void SetLowTwistLimit(const SoftJointLimit& limit) { m_LowTwistLimit = limit; }
    void SetHighTwistLimit(const SoftJointLimit& limit) { m_HighTwistLimit = limit; }
    void SetSwing1Limit(const SoftJointLimit& limit) { m_Swing1Limit = limit; }
    void SetSwing2Limit(const SoftJointLimit& limit) { m_Swing2Limit = limit; }

protected:
    ~CharacterJoint() override = default;

private:
    UInt8 m_RotationDriveType;
    Quaternionf m_InitialRotation;
    Vector3f m_TargetAngularVelocity;
    Quaternionf m_JointFrameRotation;
    Vector3f m_SwingAxis;
    float m_DriveSpring;
    float m_DriveDamper;
    float m_DriveMaximumForce;
    SoftJointLimit m_LowTwistLimit;
    SoftJointLimit m_HighTwistLimit;
    SoftJointLimit m_Swing1Limit;
    SoftJointLimit m_Swing2Limit;
};

template<class TransferFunction>
void CharacterJoint::Transfer(TransferFunction& transfer)
{
    TransferFirstHalf(transfer, true, true);
    transfer.SetVersion(1);
    transfer.Transfer(m_SwingAxis, "m_SwingAxis");
    transfer.Transfer(m_LowTwistLimit, "m_LowTwistLimit");
    transfer.Transfer(m_HighTwistLimit, "m_HighTwistLimit");
    transfer.Transfer(m_Swing1Limit, "m_Swing1Limit");
    transfer.Transfer(m_Swing2Limit, "m_Swing2Limit");
    TransferSecondHalf(transfer);
}
