// Ray-cast wheels: before every step each wheel of a body casts its suspension ray,
// pushes the body up with its spring and damper, and holds it sideways and along its
// rolling direction through its tire functions.
#include "External/PhysicsKit/Source/KitActor.h"
#include "External/PhysicsKit/Source/KitScene.h"
#include "External/PhysicsKit/Source/KitShape.h"

namespace kit
{

// Forces are only added up on the bodies here, and Bullet turns them into motion in its next step.
// Velocities therefore stay fixed during the loop, and each wheel must limit itself to its share:
// with four wheels, 0.25 of the slip each.
void ActorImpl::simulateWheels(btScalar dt)
{
    btTransform actorPose = pose();
    btVector3 centre = m_Body->getCenterOfMassPosition();
    // Each wheel may cancel only its share of the body's slip in one step.
    btScalar share = btScalar(1) / btScalar(m_Wheels.size());
    for (ShapeCore* shape : m_Wheels) {
        WheelState& w = *shape->wheel();
        // Cleared before the ray is cast, because a miss skips the rest of the loop and would
        // otherwise leave the last step's ground and contact in place.
        w.ground = nullptr;
        w.contact = NxWheelContactData();

        btTransform frame = actorPose * toBt(shape->m_LocalPose);
        // The steering turn is multiplied on the right, so it acts about the wheel's own y axis:
        // axle and forward swing, while up and the ray stay as they were.
        btMatrix3x3 basis = frame.getBasis() * btMatrix3x3(btQuaternion(btVector3(0, 1, 0), w.steerAngle));
        btVector3 axle = basis.getColumn(0), up = basis.getColumn(1), forward = basis.getColumn(2);
        btScalar reach = w.suspensionTravel + w.radius;
        // Without the test on the actor, the ray could stop at the body's own shapes.
        ShapeFilter filter = [this](const ShapeCore& other) { return &other.m_Actor != this && !other.isTrigger(); };
        QueryHit hit;
        if (!m_Scene.raycast(frame.getOrigin(), -up, reach, m_Scene.groupRow(shape->m_Group), NX_ALL_SHAPES, filter, false, hit))
            continue;

        btVector3 point = hit.point;
        btVector3 n = hit.normal;
        btVector3 r = point - centre;
        // Velocity of the contact point relative to the ground, so a wheel standing on a moving
        // body has no slip when both move alike.
        btVector3 velocity = m_Body->getVelocityInLocalPoint(r);
        ActorImpl& groundActor = hit.shape->m_Actor;
        if (groundActor.m_Dynamic)
            velocity -= groundActor.m_Body->getVelocityInLocalPoint(point - groundActor.m_Body->getCenterOfMassPosition());

        // Suspension: compression 0 with the wheel hanging fully out, the whole travel
        // when the wheel's top touches; beyond that the tire itself is squeezed.
        btScalar compression = reach - hit.distance;
        // Positive while the body sinks along up, so the damper adds load on the way down and
        // takes it away on the rebound. The load is cut off at 0 because the spring must not pull
        // the body towards the ground.
        btScalar rate = -velocity.dot(up);
        btScalar target = w.suspension.targetValue * w.suspensionTravel;
        btScalar load = btMax(btScalar(0), w.suspension.spring * (compression - target) + w.suspension.damper * rate);
        btVector3 force = up * load;

        // Tire: directions along the ground.
        btVector3 longitudinal = forward - n * n.dot(forward);
        btVector3 lateral = axle - n * n.dot(axle);
        // When forward or axle is nearly parallel to the normal, its projection vanishes and
        // cannot be normalized; only the suspension force then acts.
        if (longitudinal.length2() > SIMD_EPSILON && lateral.length2() > SIMD_EPSILON) {
            longitudinal.normalize();
            lateral.normalize();
            btScalar vLong = velocity.dot(longitudinal), vLat = velocity.dot(lateral);
            // Slip is an angle from 0 (pure rolling) to pi/2 (pure sideways); equal speeds of 1
            // and 1 give about 0.785.
            btScalar slip = (btFabs(vLat) > SIMD_EPSILON || btFabs(vLong) > SIMD_EPSILON) ? btAtan2(btFabs(vLat), btFabs(vLong)) : 0;
            btScalar lateralMass = share / m_Body->computeImpulseDenominator(point, lateral);
            btScalar lateralMax = w.lateral.hermiteEval(slip) * w.lateral.stiffnessFactor;
            btScalar lateralForce = btClamped(-vLat * lateralMass / dt, -lateralMax, lateralMax);

            btScalar grip = w.longitudal.extremumValue * w.longitudal.stiffnessFactor;
            btScalar longMass = share / m_Body->computeImpulseDenominator(point, longitudinal);
            btScalar drive = w.motorTorque / w.radius;
            // The brake is capped at the force that would use up this wheel's share of the rolling
            // speed in one step, so it cannot push the body backwards.
            if (w.brakeTorque > 0 && btFabs(vLong) > SIMD_EPSILON)
                drive -= btMin(w.brakeTorque / w.radius, btFabs(vLong) * longMass / dt) * (vLong > 0 ? 1 : -1);
            btScalar longForce = btClamped(drive, -grip, grip);

            force += lateral * lateralForce + longitudinal * longForce;
            w.axleSpeed = vLong / w.radius;
            w.contact.longitudalDirection = toNx(longitudinal);
            w.contact.lateralDirection = toNx(lateral);
            w.contact.lateralSlip = slip;
            w.contact.longitudalImpulse = longForce * dt;
            w.contact.lateralImpulse = lateralForce * dt;
        }
        m_Body->applyForce(force, r);
        m_Body->activate();
        // The ground body gets the opposite force at the same point, taken relative to its own
        // centre of mass.
        if (groundActor.simulated()) {
            groundActor.m_Body->applyForce(-force, point - groundActor.m_Body->getCenterOfMassPosition());
            groundActor.m_Body->activate();
        }

        w.ground = hit.shape;
        w.contact.contactPoint = toNx(point);
        w.contact.contactNormal = toNx(n);
        w.contact.contactForce = load;
        w.contact.contactPosition = hit.distance;
        w.contact.otherShapeMaterialIndex = hit.shape->m_Material;
    }
}

}  // namespace kit
