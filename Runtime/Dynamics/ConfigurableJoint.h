#pragma once

// The kit's six-axis joint almost field for field: each linear and angular
// motion locked, limited or free, soft limits, six drives towards target
// positions, rotations and velocities, projection, and a frame that may be
// given in world space. The fields reach the kit on every CreateJoint
// (Awake runs it). Angles are in degrees here, radians in the kit. Built but
// left out of the player's class registry.
//
// In world-space configuration the own body takes the kit joint's second
// slot; the axis and anchor setters keep to that order too, so a setter never
// swaps the two bodies' frames.
//
// Main thread only.

#include "Runtime/Dynamics/CharacterJoint.h"

// One of the kit's drives: mode is the kit's drive type (1 position, 2
// velocity, 3 both), the spring and damper pull towards the target, and
// maximumForce caps what it applies.
struct JointDrive
{
    DECLARE_SERIALIZE_NO_PPTR(JointDrive)

    int mode = 0;
    float positionSpring = 0.0f;
    float positionDamper = 0.0f;
    float maximumForce = 3.4028235e38f;
};

template<class TransferFunction>
void JointDrive::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(mode, "mode", 0x800);
    transfer.Transfer(positionSpring, "positionSpring", 0x800);
    transfer.Transfer(positionDamper, "positionDamper", 0x800);
    transfer.Transfer(maximumForce, "maximumForce", 0x800);
}

class ConfigurableJoint : public Joint
{
    DECLARE_OBJECT_CLASS(ConfigurableJoint, Joint, 153)
public:
    // The motion values.
    enum Motion
    {
        kLocked = 0,
        kLimited = 1,
        kFree = 2,
    };

    ConfigurableJoint(BaseAllocator* allocator, ObjectCreationMode mode);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Every motion free, no limits, no drives.
    void SetDefaults() override;
    void SetAxis(const Vector3f& axis) override;
    void SetAnchor(const Vector3f& anchor) override;
    // The normal is the secondary axis; both rotate with the Transform unless
    // the joint is configured in world space.
    void GetGlobalFrame(Vector3f& anchor, Vector3f& axis, Vector3f& normal) override;
    void CreateJoint() override;
    // Stores the secondary axis; a live kit joint takes it at once.
    virtual void SetSecondaryAxis(const Vector3f& axis);

    // Writes the serialized fields into the kit description (frames and bodies aside).
    void FillDesc(NxD6JointDesc& desc) const;

    // Motions are indexed X, Y, Z, angular X, Y, Z. All of these take effect
    // on the next CreateJoint.
    void SetMotion(int index, int motion);
    void SetLinearLimit(const SoftJointLimit& limit) { m_LinearLimit = limit; }
    void SetAngularXLimits(const SoftJointLimit& low, const SoftJointLimit& high);
    void SetAngularYLimit(const SoftJointLimit& limit) { m_AngularYLimit = limit; }
    void SetAngularZLimit(const SoftJointLimit& limit) { m_AngularZLimit = limit; }
    // Drives are indexed X, Y, Z, angular YZ, angular X, slerp.
    void SetDrive(int index, const JointDrive& drive);
    void SetTargetPosition(const Vector3f& position) { m_TargetPosition = position; }
    void SetTargetRotation(const Quaternionf& rotation) { m_TargetRotation = rotation; }
    void SetTargetVelocity(const Vector3f& velocity) { m_TargetVelocity = velocity; }
    void SetTargetAngularVelocity(const Vector3f& velocity) { m_TargetAngularVelocity = velocity; }
    void SetProjection(int mode, float distance, float angleDegrees);
    void SetRotationDriveMode(int mode) { m_RotationDriveMode = mode; }
    // A change of slots: the kit joint is made anew on the next CreateJoint.
    void SetConfiguredInWorldSpace(bool worldSpace) { m_ConfiguredInWorldSpace = worldSpace; }
    bool GetConfiguredInWorldSpace() const { return m_ConfiguredInWorldSpace; }
    const Vector3f& GetSecondaryAxis() const { return m_SecondaryAxis; }

protected:
    ~ConfigurableJoint() override = default;
    bool IsSlotSwapped() const override { return m_ConfiguredInWorldSpace; }

private:
    int m_XMotion, m_YMotion, m_ZMotion;
    int m_AngularXMotion, m_AngularYMotion, m_AngularZMotion;
    SoftJointLimit m_LinearLimit;
    SoftJointLimit m_LowAngularXLimit, m_HighAngularXLimit;
    SoftJointLimit m_AngularYLimit, m_AngularZLimit;
    JointDrive m_XDrive, m_YDrive, m_ZDrive;
    JointDrive m_AngularYZDrive, m_AngularXDrive, m_SlerpDrive;
    int m_ProjectionMode;
    float m_ProjectionDistance;
    float m_ProjectionAngle;  // degrees
    int m_RotationDriveMode;
    bool m_ConfiguredInWorldSpace;
    Vector3f m_TargetPosition;
    Quaternionf m_TargetRotation;
    Vector3f m_TargetVelocity;
    Vector3f m_TargetAngularVelocity;
    Vector3f m_SecondaryAxis;
};

template<class TransferFunction>
void ConfigurableJoint::Transfer(TransferFunction& transfer)
{
    TransferFirstHalf(transfer, true, true);
    transfer.SetVersion(1);
    transfer.Transfer(m_SecondaryAxis, "m_SecondaryAxis");
    transfer.Transfer(m_XMotion, "m_XMotion");
    transfer.Transfer(m_YMotion, "m_YMotion");
    transfer.Transfer(m_ZMotion, "m_ZMotion");
    transfer.Transfer(m_AngularXMotion, "m_AngularXMotion");
    transfer.Transfer(m_AngularYMotion, "m_AngularYMotion");
    transfer.Transfer(m_AngularZMotion, "m_AngularZMotion");
    transfer.Transfer(m_LinearLimit, "m_LinearLimit");
    transfer.Transfer(m_LowAngularXLimit, "m_LowAngularXLimit");
    transfer.Transfer(m_HighAngularXLimit, "m_HighAngularXLimit");
    transfer.Transfer(m_AngularYLimit, "m_AngularYLimit");
    transfer.Transfer(m_AngularZLimit, "m_AngularZLimit");
    transfer.Transfer(m_TargetPosition, "m_TargetPosition");
    transfer.Transfer(m_TargetVelocity, "m_TargetVelocity");
    transfer.Transfer(m_XDrive, "m_XDrive");
    transfer.Transfer(m_YDrive, "m_YDrive");
    transfer.Transfer(m_ZDrive, "m_ZDrive");
    transfer.Transfer(m_TargetRotation, "m_TargetRotation");
    transfer.Transfer(m_TargetAngularVelocity, "m_TargetAngularVelocity");
    transfer.Transfer(m_RotationDriveMode, "m_RotationDriveMode");
    transfer.Transfer(m_AngularXDrive, "m_AngularXDrive");
    transfer.Transfer(m_AngularYZDrive, "m_AngularYZDrive");
    transfer.Transfer(m_SlerpDrive, "m_SlerpDrive");
    transfer.Transfer(m_ProjectionMode, "m_ProjectionMode");
    transfer.Transfer(m_ProjectionDistance, "m_ProjectionDistance");
    transfer.Transfer(m_ProjectionAngle, "m_ProjectionAngle");
    transfer.Transfer(m_ConfiguredInWorldSpace, "m_ConfiguredInWorldSpace");
    transfer.Align();
    TransferSecondHalf(transfer);
}
