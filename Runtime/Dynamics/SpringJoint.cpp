/*
 * Describes a kit distance joint from the stored band, spring and damper. CreateJoint fills the
 * descriptor through the base class's CreateJointFrom; the axis and anchor setters store their
 * value and refresh only that part of the joint's frames.
 */
#include "Runtime/Dynamics/SpringJoint.h"

#include "External/PhysicsKit/NxPhysics.h"

namespace
{
const float kSpringJointMinDistance = 0.0f;
const float kSpringJointMaxDistance = 0.5f;
const float kSpringJointSpring = 2.0f;
const float kSpringJointDamper = 0.2f;
} // namespace

SpringJoint::SpringJoint(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode)
    , m_MinDistance(kSpringJointMinDistance)
    , m_MaxDistance(kSpringJointMaxDistance)
    , m_Spring(kSpringJointSpring)
    , m_Damper(kSpringJointDamper)
{
}

IMPLEMENT_OBJECT_CLASS(SpringJoint)

void SpringJoint::SetDefaults()
{
    Super::SetDefaults();
    m_MinDistance = kSpringJointMinDistance;
    m_MaxDistance = kSpringJointMaxDistance;
    m_Spring = kSpringJointSpring;
    m_Damper = kSpringJointDamper;
}

void SpringJoint::SetAxis(const Vector3f& axis)
{
    m_Axis = axis;
    RefreshFrames<NxDistanceJointDesc>(kFrameAxis);
}

void SpringJoint::SetAnchor(const Vector3f& anchor)
{
    m_Anchor = anchor;
    RefreshFrames<NxDistanceJointDesc>(kFrameAnchor);
}

void SpringJoint::CreateJoint()
{
    NxDistanceJointDesc desc;
    CreateJointFrom(desc, [this](NxDistanceJointDesc& d) {
        d.spring.spring = m_Spring;
        d.spring.damper = m_Damper;
        // The band in order, whichever way round it was given.
        const bool ordered = m_MinDistance < m_MaxDistance;
        // A minimum of 3 and a maximum of 1 become the band 1 to 3. Equal values take the swapped
        // branch, which gives the same band of no width.
        d.minDistance = ordered ? m_MinDistance : m_MaxDistance;
        d.maxDistance = ordered ? m_MaxDistance : m_MinDistance;
        // Added with |= so that flags already on the descriptor survive.
        d.flags |= NX_DJF_MAX_DISTANCE_ENABLED | NX_DJF_MIN_DISTANCE_ENABLED | NX_DJF_SPRING_ENABLED;
    });
}
