/*
 * Turns the stored limits, motor and spring into a kit revolute description whenever CreateJoint
 * runs, while the axis and anchor setters just refresh the frames of a live joint.
 */
#include "Runtime/Dynamics/HingeJoint.h"

#include "External/PhysicsKit/NxPhysics.h"

#include <utility>

HingeJoint::HingeJoint(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode)
    , m_UseLimits(0)
    , m_UseMotor(0)
    , m_UseSpring(0)
{
}

IMPLEMENT_OBJECT_CLASS(HingeJoint)

void HingeJoint::SetAxis(const Vector3f& axis)
{
    m_Axis = axis;
    RefreshFrames<NxRevoluteJointDesc>(kFrameAxis);
}

void HingeJoint::SetAnchor(const Vector3f& anchor)
{
    m_Anchor = anchor;
    RefreshFrames<NxRevoluteJointDesc>(kFrameAnchor);
}

void HingeJoint::CreateJoint()
{
    NxRevoluteJointDesc desc;
    CreateJointFrom(desc, [this](NxRevoluteJointDesc& d) {
        // JointRadians(90) is 0.25 x 2 x 3.1415927, about 1.5708.
        d.motor.velTarget = JointRadians(m_Motor.targetVelocity);
        d.motor.maxForce = m_Motor.force;
        d.motor.freeSpin = m_Motor.freeSpin != 0;

        d.limit.low.value = JointRadians(m_Limits.min);
        d.limit.low.restitution = m_Limits.minBounce;
        d.limit.low.hardness = m_Limits.minHardness;
        d.limit.high.value = JointRadians(m_Limits.max);
        d.limit.high.restitution = m_Limits.maxBounce;
        d.limit.high.hardness = m_Limits.maxHardness;
        // A min of 45 and a max of -10 arrive reversed. Whole limits are swapped, so bounce and
        // hardness stay with their angle.
        if (d.limit.low.value > d.limit.high.value)
            std::swap(d.limit.low, d.limit.high);

        d.spring.spring = m_Spring.spring;
        d.spring.damper = m_Spring.damper;
        d.spring.targetValue = JointRadians(m_Spring.targetPosition);

        // Assigned rather than added, so an option switched off is also cleared from a description
        // read back from the live joint.
        d.flags = (m_UseLimits != 0 ? NxU32(NX_RJF_LIMIT_ENABLED) : 0u) | (m_UseMotor != 0 ? NxU32(NX_RJF_MOTOR_ENABLED) : 0u) |
                  (m_UseSpring != 0 ? NxU32(NX_RJF_SPRING_ENABLED) : 0u);
    });
}
