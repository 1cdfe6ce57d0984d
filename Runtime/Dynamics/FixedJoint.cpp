/*
 * Builds the weld by locking all six motions of a kit joint and leaving bodies, frames and break
 * limits to Joint.
 */
#include "Runtime/Dynamics/FixedJoint.h"

#include "External/PhysicsKit/NxPhysics.h"

IMPLEMENT_OBJECT_CLASS(FixedJoint)

void FixedJoint::SetAxis(const Vector3f& axis)
{
    m_Axis = axis;
    RefreshFrames<NxD6JointDesc>(kFrameAxis);
}

void FixedJoint::SetAnchor(const Vector3f& anchor)
{
    m_Anchor = anchor;
    RefreshFrames<NxD6JointDesc>(kFrameAnchor);
}

void FixedJoint::CreateJoint()
{
    NxD6JointDesc desc;
    desc.xMotion = desc.yMotion = desc.zMotion = NX_D6JOINT_MOTION_LOCKED;
    desc.swing1Motion = desc.swing2Motion = desc.twistMotion = NX_D6JOINT_MOTION_LOCKED;
    // Nothing is left to fill, as the locks are set above.
    CreateJointFrom(desc, [](NxD6JointDesc&) {});
}
