#include "Runtime/Dynamics/PhysicsReports.h"

#include "External/PhysicsKit/NxPhysics.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Dynamics/Joint.h"
#include "Runtime/Dynamics/PhysicsMath.h"
#include "Runtime/Dynamics/Rigidbody.h"

namespace
{
// A shape's collider; null for a shape the kit marks as released during the
// reports (its collider may be gone with it).
Collider* ShapeCollider(const NxContactStreamIterator& stream, NxU32 index, NxU16 deletedFlag)
{
    if ((stream.getShapeFlags() & deletedFlag) != 0)
        return nullptr;
    NxShape* shape = stream.getShape(index);
    return shape != nullptr ? static_cast<Collider*>(shape->userData) : nullptr;
}
// The velocity a side is reported with. The kit tells a contact after its
// solver acted on it, when a body that struck something has already lost
// its speed: a simulated body is told with the velocity it entered the step
// with. A kinematic body (or a controller's capsule) moves during the step
// with the velocity it has now; a static actor stands still.
Vector3f ReportedVelocity(const NxActor& actor, const Rigidbody* body)
{
    if (!actor.isDynamic())
        return Vector3f::zero;
    if (body != nullptr && !actor.readBodyFlag(NX_BF_KINEMATIC))
        return body->GetVelocityBeforeStep();
    return FromNx(actor.getLinearVelocity());
}
} // namespace

void ContactMessage::OnContactNotify(NxContactPair& pair, NxU32 events)
{
    ContactRecord& record = m_Records.emplace_back();
    record.events = events;
    Rigidbody** bodies[2] = { &record.rigidbodyA, &record.rigidbodyB };
    Collider** colliders[2] = { &record.colliderA, &record.colliderB };
    Vector3f velocities[2];
    for (int side = 0; side < 2; ++side)
    {
        // A side the kit released during the reports stays null: its body and
        // colliders may already be destroyed, so neither its user data nor its
        // shapes are read.
        const NxActor* actor = pair.actors[side];
        if (actor == nullptr || pair.isDeletedActor[side])
            continue;
        Rigidbody* body = static_cast<Rigidbody*>(actor->userData);
        *bodies[side] = body;
        if (actor->getNbShapes() != 0)
            *colliders[side] = static_cast<Collider*>(actor->getShapes()[0]->userData);
        velocities[side] = ReportedVelocity(*actor, body);
    }
    record.normalForce = FromNx(pair.sumNormalForce);
    record.frictionForce = FromNx(pair.sumFrictionForce);
    record.relativeVelocity = velocities[0] - velocities[1];

    record.pointStorage = &m_Points;
    record.firstContact = static_cast<UInt32>(m_Points.size());
    if (pair.stream == nullptr)
        return;
    NxContactStreamIterator stream(pair.stream);
    while (stream.goNextPair())
    {
        Collider* colliderA = ShapeCollider(stream, 0, NX_CONTACT_SHAPE0_DELETED);
        Collider* colliderB = ShapeCollider(stream, 1, NX_CONTACT_SHAPE1_DELETED);
        while (stream.goNextPatch())
        {
            const Vector3f normal = FromNx(stream.getPatchNormal());
            while (stream.goNextPoint())
                m_Points.push_back(ContactPointRecord{ colliderA, colliderB, FromNx(stream.getPoint()), normal });
        }
    }
    record.contactCount = static_cast<UInt32>(m_Points.size()) - record.firstContact;
}

void TriggerMessage::OnTrigger(NxShape& triggerShape, NxShape& otherShape, UInt32 status)
{
    m_Records.push_back(TriggerRecord{ status, static_cast<Collider*>(triggerShape.userData), static_cast<Collider*>(otherShape.userData) });
}

bool BrokenJointMessage::OnJointBreak(float breakingForce, NxJoint& joint)
{
    // The kit joint's user data is its engine joint component. The kit lets
    // go of the joint when this returns, so the component forgets it first:
    // nothing may keep or release it again.
    Object* engineJoint = static_cast<Object*>(joint.userData);
    if (engineJoint != nullptr && engineJoint->IsDerivedFrom(Joint::GetClassIDStatic()))
        static_cast<Joint*>(engineJoint)->ForgetKitJoint();
    m_Records.push_back(JointBreakRecord{ breakingForce, engineJoint != nullptr ? engineJoint->GetInstanceID() : 0 });
    return true;
}
