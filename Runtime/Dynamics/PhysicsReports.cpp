#include "Runtime/Dynamics/PhysicsReports.h"

// The adapters are in place with every main scene; what they are told is
// recorded here once the collision messages exist. Until then a report is
// dropped, and a broken joint is let go by the kit.

void ContactMessage::OnContactNotify(NxContactPair& pair, NxU32 events)
{
    (void)pair;
    (void)events;
}

void TriggerMessage::OnTrigger(NxShape& triggerShape, NxShape& otherShape, UInt32 status)
{
    (void)triggerShape;
    (void)otherShape;
    (void)status;
}

bool BrokenJointMessage::OnJointBreak(float breakingForce, NxJoint& joint)
{
    (void)breakingForce;
    (void)joint;
    return true;
}
