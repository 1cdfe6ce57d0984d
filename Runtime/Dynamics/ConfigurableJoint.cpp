/*
 * Translates the joint's stored fields into the kit's six-axis description. Most setters only
 * store; CreateJoint passes FillDesc to the base's CreateJointFrom, and the values reach the kit
 * there. The axis, anchor and secondary axis setters also call RefreshFrames, so a live joint
 * follows them without being rebuilt. GetGlobalFrame turns the stored anchor and axes into a
 * world-space frame.
 */
#include "Runtime/Dynamics/ConfigurableJoint.h"

#include "External/PhysicsKit/NxPhysics.h"
#include "Runtime/Dynamics/PhysicsMath.h"
#include "Runtime/Graphics/Transform/Transform.h"

#include <utility>

namespace
{
const float kConfigurableJointMinimumAxisSqr = 0.00001f;
const float kConfigurableJointProjectionDistance = 0.1f;
const float kConfigurableJointProjectionAngle = 5.0f;

void ConfigurableJointDriveToKit(const JointDrive& drive, NxJointDriveDesc& desc)
{
    // The mode is cast as it is, so its numbers must stay those of the kit's drive types.
    desc.driveType = static_cast<NxU32>(drive.mode);
    desc.spring = drive.positionSpring;
    desc.damping = drive.positionDamper;
    desc.forceLimit = drive.maximumForce;
}
} // namespace

// The limits and drives are missing from this list because their own member initialisers already
// zero them and leave the force cap at the largest float.
ConfigurableJoint::ConfigurableJoint(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode)
    , m_XMotion(kFree)
    , m_YMotion(kFree)
    , m_ZMotion(kFree)
    , m_AngularXMotion(kFree)
    , m_AngularYMotion(kFree)
    , m_AngularZMotion(kFree)
    , m_ProjectionMode(0)
    , m_ProjectionDistance(kConfigurableJointProjectionDistance)
    , m_ProjectionAngle(kConfigurableJointProjectionAngle)
    , m_RotationDriveMode(0)
    , m_ConfiguredInWorldSpace(false)
    , m_TargetPosition(Vector3f::zero)
    , m_TargetRotation(Quaternionf::identity)
    , m_TargetVelocity(Vector3f::zero)
    , m_TargetAngularVelocity(Vector3f::zero)
    , m_SecondaryAxis(Vector3f::yAxis)
{
}

IMPLEMENT_OBJECT_CLASS(ConfigurableJoint)

void ConfigurableJoint::SetDefaults()
{
    // Repeats the constructor's values, so resetting a used joint gives these fields the state of
    // a new one. Change both together.
    Super::SetDefaults();
    m_XMotion = m_YMotion = m_ZMotion = kFree;
    m_AngularXMotion = m_AngularYMotion = m_AngularZMotion = kFree;
    m_LinearLimit = m_LowAngularXLimit = m_HighAngularXLimit = m_AngularYLimit = m_AngularZLimit = SoftJointLimit();
    m_XDrive = m_YDrive = m_ZDrive = m_AngularYZDrive = m_AngularXDrive = m_SlerpDrive = JointDrive();
    m_ProjectionMode = 0;
    m_ProjectionDistance = kConfigurableJointProjectionDistance;
    m_ProjectionAngle = kConfigurableJointProjectionAngle;
    m_RotationDriveMode = 0;
    m_ConfiguredInWorldSpace = false;
    m_TargetPosition = Vector3f::zero;
    m_TargetRotation = Quaternionf::identity;
    m_TargetVelocity = Vector3f::zero;
    m_TargetAngularVelocity = Vector3f::zero;
    m_SecondaryAxis = Vector3f::yAxis;
}

void ConfigurableJoint::SetAxis(const Vector3f& axis)
{
    // Stored as given, neither normalised nor made perpendicular; GetGlobalFrame does that on its
    // own copies.
    m_Axis = axis;
    RefreshFrames<NxD6JointDesc>(kFrameAxis);
}

void ConfigurableJoint::SetAnchor(const Vector3f& anchor)
{
    m_Anchor = anchor;
    RefreshFrames<NxD6JointDesc>(kFrameAnchor);
}

void ConfigurableJoint::SetSecondaryAxis(const Vector3f& axis)
{
    m_SecondaryAxis = axis;
    // The same flag as for SetAxis, because the two axes together define one frame.
    RefreshFrames<NxD6JointDesc>(kFrameAxis);
}

void ConfigurableJoint::SetMotion(int index, int motion)
{
    // The table order is the public index order, so index 4 is angular Y. An index outside 0 to 5
    // is ignored.
    int* motions[] = { &m_XMotion, &m_YMotion, &m_ZMotion, &m_AngularXMotion, &m_AngularYMotion, &m_AngularZMotion };
    if (index >= 0 && index < 6)
        *motions[index] = motion;
}

void ConfigurableJoint::SetAngularXLimits(const SoftJointLimit& low, const SoftJointLimit& high)
{
    // The two may come in either order; FillDesc sorts them.
    m_LowAngularXLimit = low;
    m_HighAngularXLimit = high;
}

void ConfigurableJoint::SetDrive(int index, const JointDrive& drive)
{
    // The angular entries are ordered differently from the motions: 3 is angular YZ and 4 angular
    // X here, while motion 3 is angular X.
    JointDrive* drives[] = { &m_XDrive, &m_YDrive, &m_ZDrive, &m_AngularYZDrive, &m_AngularXDrive, &m_SlerpDrive };
    if (index >= 0 && index < 6)
        *drives[index] = drive;
}

void ConfigurableJoint::SetProjection(int mode, float distance, float angleDegrees)
{
    m_ProjectionMode = mode;
    m_ProjectionDistance = distance;
    m_ProjectionAngle = angleDegrees;
}

void ConfigurableJoint::GetGlobalFrame(Vector3f& anchor, Vector3f& axis, Vector3f& normal)
{
    // Works on copies so the stored axes keep what the user entered. An axis too short to give a
    // direction falls back to X before the pair is made perpendicular and of unit length.
    Vector3f a = m_Axis;
    if (SqrMagnitude(a) < kConfigurableJointMinimumAxisSqr)
        a = Vector3f::xAxis;
    Vector3f n = m_SecondaryAxis;
    OrthoNormalize(a, n);
    const Transform* transform = QueryComponent<Transform>();
    // The anchor is taken as local even in world-space configuration; only the two directions
    // change their meaning.
    anchor = transform != nullptr ? transform->TransformPoint(m_Anchor) : m_Anchor;
    if (m_ConfiguredInWorldSpace || transform == nullptr)
    {
        axis = a;
        normal = n;
        return;
    }
    axis = transform->TransformDirection(a);
    normal = transform->TransformDirection(n);
}

void ConfigurableJoint::FillDesc(NxD6JointDesc& d) const
{
    // The joint's X axis is the kit's twist, Y its first swing and Z its second. The casts need
    // Motion to keep the kit's numbering.
    d.xMotion = static_cast<NxD6JointMotion>(m_XMotion);
    d.yMotion = static_cast<NxD6JointMotion>(m_YMotion);
    d.zMotion = static_cast<NxD6JointMotion>(m_ZMotion);
    d.twistMotion = static_cast<NxD6JointMotion>(m_AngularXMotion);
    d.swing1Motion = static_cast<NxD6JointMotion>(m_AngularYMotion);
    d.swing2Motion = static_cast<NxD6JointMotion>(m_AngularZMotion);

    // The linear limit is a distance, so it passes false and skips the conversion to radians.
    SoftJointLimitToKit(m_LinearLimit, false, d.linearLimit);
    SoftJointLimitToKit(m_LowAngularXLimit, true, d.twistLimit.low);
    SoftJointLimitToKit(m_HighAngularXLimit, true, d.twistLimit.high);
    // Limits entered as low 30 and high -10 become -10 to 30. Whole records are exchanged, so each
    // angle keeps its own spring, damper and bounciness.
    if (d.twistLimit.low.value > d.twistLimit.high.value)
        std::swap(d.twistLimit.low, d.twistLimit.high);
    SoftJointLimitToKit(m_AngularYLimit, true, d.swing1Limit);
    SoftJointLimitToKit(m_AngularZLimit, true, d.swing2Limit);

    ConfigurableJointDriveToKit(m_XDrive, d.xDrive);
    ConfigurableJointDriveToKit(m_YDrive, d.yDrive);
    ConfigurableJointDriveToKit(m_ZDrive, d.zDrive);
    ConfigurableJointDriveToKit(m_AngularXDrive, d.twistDrive);
    ConfigurableJointDriveToKit(m_AngularYZDrive, d.swingDrive);
    ConfigurableJointDriveToKit(m_SlerpDrive, d.slerpDrive);

    d.drivePosition = ToNx(m_TargetPosition);
    d.driveOrientation = ToNx(m_TargetRotation);
    d.driveLinearVelocity = ToNx(m_TargetVelocity);
    d.driveAngularVelocity = ToNx(m_TargetAngularVelocity);

    d.projectionMode = static_cast<NxJointProjectionMode>(m_ProjectionMode);
    d.projectionDistance = m_ProjectionDistance;
    d.projectionAngle = JointRadians(m_ProjectionAngle);
    // Any mode but 0 selects the slerp drive, which turns about all angular axes at once in place
    // of separate twist and swing drives.
    d.flags = m_RotationDriveMode != 0 ? NxU32(NX_D6JOINT_SLERP_DRIVE) : 0u;
}

void ConfigurableJoint::CreateJoint()
{
    // In world space the own body takes the second slot; the base computes the
    // frames into the slots the bodies are in, so they need no exchange here.
    NxD6JointDesc desc;
    // desc is declared outside the call so that the remake below can use it again.
    CreateJointFrom(desc, [this](NxD6JointDesc& d) { FillDesc(d); });
    // A kit joint that stayed broken after the load is made anew.
    if (m_Joint != nullptr && m_Joint->getState() == NX_JS_BROKEN)
    {
        // The broken joint is released first, since the assignment that follows overwrites the
        // only pointer held here.
        ReleaseJoint();
        m_Joint = CreateKitJoint(desc);
    }
}
