/*
 * Sets up a kit six-degree joint as a ball joint with limited twist and swing and a drive on its
 * rotation. CreateJoint fills the description from the fields, then records the starting rotation
 * and has UpdateTargetRotation turn it into the drive's target. That target also needs
 * m_JointFrameRotation, which GetGlobalFrame stores while it works out the joint's world axes. The
 * setters store their value and refresh the frames.
 */
#include "Runtime/Dynamics/CharacterJoint.h"

#include "External/PhysicsKit/NxPhysics.h"
#include "Runtime/Dynamics/PhysicsMath.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Math/Matrix3x3.h"

#include <algorithm>
#include <utility>

namespace
{
// Compared with a squared length, so axes shorter than about 0.0032 count as zero.
const float kCharacterJointMinimumAxisSqr = 0.00001f;
const float kCharacterJointDriveSpring = 50.0f;
const float kCharacterJointDriveDamper = 5.0f;
const float kCharacterJointDriveMaximumForce = 20.0f;

SoftJointLimit CharacterJointLimit(float degrees)
{
    SoftJointLimit limit;
    limit.limit = degrees;
    return limit;
}

// Used by CreateJoint and handed to RefreshFrames by the setters, so both describe the same
// motions. A limit of 0 degrees still counts as limited, not locked.
void CharacterJointLimitMotions(NxD6JointDesc& desc)
{
    desc.swing1Motion = desc.swing2Motion = desc.twistMotion = NX_D6JOINT_MOTION_LIMITED;
}
} // namespace

// Only the limit value is converted, and only for angles: 90 degrees become about 1.571 radians,
// while a linear limit passes unchanged.
void SoftJointLimitToKit(const SoftJointLimit& limit, bool angular, NxJointLimitSoftDesc& desc)
{
    desc.value = angular ? JointRadians(limit.limit) : limit.limit;
    desc.restitution = limit.bounciness;
    desc.spring = limit.spring;
    desc.damping = limit.damper;
}

CharacterJoint::CharacterJoint(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode)
    , m_RotationDriveType(0)
    , m_InitialRotation(Quaternionf::identity)
    , m_TargetAngularVelocity(Vector3f::zero)
    , m_JointFrameRotation(Quaternionf::identity)
    , m_SwingAxis(Vector3f::yAxis)
    , m_DriveSpring(kCharacterJointDriveSpring)
    , m_DriveDamper(kCharacterJointDriveDamper)
    , m_DriveMaximumForce(kCharacterJointDriveMaximumForce)
    , m_LowTwistLimit(CharacterJointLimit(-20.0f))
    , m_HighTwistLimit(CharacterJointLimit(70.0f))
    , m_Swing1Limit(CharacterJointLimit(40.0f))
    , m_Swing2Limit(CharacterJointLimit(0.0f))
{
}

IMPLEMENT_OBJECT_CLASS(CharacterJoint)

void CharacterJoint::CheckConsistency()
{
    Super::CheckConsistency();
    // Twist may run either way from zero, swing is a half angle and starts at 0. Low and high are
    // not put in order here; CreateJoint does that.
    m_LowTwistLimit.limit = std::clamp(m_LowTwistLimit.limit, -180.0f, 180.0f);
    m_HighTwistLimit.limit = std::clamp(m_HighTwistLimit.limit, -180.0f, 180.0f);
    m_Swing1Limit.limit = std::clamp(m_Swing1Limit.limit, 0.0f, 180.0f);
    m_Swing2Limit.limit = std::clamp(m_Swing2Limit.limit, 0.0f, 180.0f);
}

void CharacterJoint::SetDefaults()
{
    Super::SetDefaults();
    m_DriveSpring = kCharacterJointDriveSpring;
    m_DriveDamper = kCharacterJointDriveDamper;
    m_DriveMaximumForce = kCharacterJointDriveMaximumForce;
    m_LowTwistLimit = CharacterJointLimit(-20.0f);
    m_HighTwistLimit = CharacterJointLimit(70.0f);
    m_Swing1Limit = CharacterJointLimit(40.0f);
    m_Swing2Limit = CharacterJointLimit(0.0f);
}

void CharacterJoint::SetAxis(const Vector3f& axis)
{
    m_Axis = axis;
    RefreshFrames<NxD6JointDesc>(kFrameAxis, CharacterJointLimitMotions);
}

void CharacterJoint::SetAnchor(const Vector3f& anchor)
{
    m_Anchor = anchor;
    RefreshFrames<NxD6JointDesc>(kFrameAnchor, CharacterJointLimitMotions);
}

void CharacterJoint::SetSwingAxis(const Vector3f& axis)
{
    m_SwingAxis = axis;
    // Shares the axis flag with SetAxis, because GetGlobalFrame derives the normal from both
    // vectors together.
    RefreshFrames<NxD6JointDesc>(kFrameAxis, CharacterJointLimitMotions);
}

void CharacterJoint::GetGlobalFrame(Vector3f& anchor, Vector3f& axis, Vector3f& normal)
{
    Vector3f a = m_Axis;
    // An axis this short has no usable direction: (0.003, 0, 0) has squared length 0.000009 and is
    // replaced by X, which here happens to agree.
    if (SqrMagnitude(a) < kCharacterJointMinimumAxisSqr)
        a = Vector3f::xAxis;
    Vector3f n = m_SwingAxis;
    // The axis keeps its direction and the swing axis gives way: (2, 0, 0) with (1, 1, 0) becomes
    // (1, 0, 0) and (0, 1, 0).
    OrthoNormalize(a, n);
    const Transform* transform = QueryComponent<Transform>();
    anchor = transform != nullptr ? transform->TransformPoint(m_Anchor) : m_Anchor;
    axis = transform != nullptr ? transform->TransformDirection(a) : a;
    normal = transform != nullptr ? transform->TransformDirection(n) : n;

    Matrix3x3f frame;
    // The cross product completes a right-handed basis, which the conversion to a quaternion
    // needs.
    frame.SetBasis(axis, normal, Cross(axis, normal));
    const Quaternionf rotation = transform != nullptr ? transform->GetRotation() : Quaternionf::identity;
    m_JointFrameRotation = QuaternionMultiply(MatrixToQuaternion(frame), Inverse(rotation));
}

void CharacterJoint::CreateJoint()
{
    NxD6JointDesc desc;
    CreateJointFrom(desc, [this](NxD6JointDesc& d) {
        // No linear movement, so the two anchor points stay together and only rotation is left.
        d.xMotion = d.yMotion = d.zMotion = NX_D6JOINT_MOTION_LOCKED;
        CharacterJointLimitMotions(d);

        SoftJointLimitToKit(m_LowTwistLimit, true, d.twistLimit.low);
        SoftJointLimitToKit(m_HighTwistLimit, true, d.twistLimit.high);
        // The kit gets the smaller angle as low. Whole limits change places, so spring and
        // bounciness stay with their angle: low 30 and high -10 go out as -10 and 30, while the
        // fields keep their order.
        if (d.twistLimit.low.value > d.twistLimit.high.value)
            std::swap(d.twistLimit.low, d.twistLimit.high);
        SoftJointLimitToKit(m_Swing1Limit, true, d.swing1Limit);
        SoftJointLimitToKit(m_Swing2Limit, true, d.swing2Limit);

        for (NxJointDriveDesc* drive : { &d.swingDrive, &d.twistDrive, &d.slerpDrive })
        {
            drive->driveType = m_RotationDriveType;
            drive->spring = m_DriveSpring;
            drive->damping = m_DriveDamper;
            drive->forceLimit = m_DriveMaximumForce;
        }
        d.driveAngularVelocity = ToNx(m_TargetAngularVelocity);
        // Selects the single slerp drive for the rotation; the swing and twist drives carry the
        // same values.
        d.flags = NX_D6JOINT_SLERP_DRIVE;
    });
    if (m_Joint == nullptr)
        return;
    const Transform* transform = QueryComponent<Transform>();
    const Quaternionf rotation = transform != nullptr ? transform->GetRotation() : Quaternionf::identity;
    // Taken only once the joint exists, as the pose that the target rotation is measured from.
    m_InitialRotation = NormalizeSafe(rotation);
    UpdateTargetRotation();
}

// Expresses the inverse of the starting rotation in the joint's frame, as frame x inverse(initial)
// x inverse(frame). An identity start gives an identity target; with an identity frame, a start of
// 30 degrees about Y gives -30 about Y. Does nothing without a six-degree joint.
void CharacterJoint::UpdateTargetRotation()
{
    NxD6Joint* d6 = m_Joint != nullptr ? m_Joint->isD6Joint() : nullptr;
    if (d6 == nullptr)
        return;
    const Quaternionf& frame = m_JointFrameRotation;
    const Quaternionf target = QuaternionMultiply(QuaternionMultiply(frame, Inverse(m_InitialRotation)), Inverse(frame));
    d6->setDriveOrientation(ToNx(target));
}
