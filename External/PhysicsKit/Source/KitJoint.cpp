/*
 * Builds joints between two actors, or an actor and the world, as constraints in the Bullet world.
 * Creation validates the description, picks the class for its type and calls bind(), which turns
 * anchors and axes into body frames, lets the class make its constraint and adds it to the world.
 * The description stored in the joint is what a constraint is built from, so loading a new one or
 * refreshing the frames goes through bind() again. Springs of revolute and distance joints act as
 * torques or forces applied before a step. checkBreak() compares the solver's feedback with the
 * limits and drops the constraint when one is exceeded.
 */
#include "External/PhysicsKit/Source/KitJoint.h"

#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>

#include "External/PhysicsKit/Source/KitActor.h"
#include "External/PhysicsKit/Source/KitScene.h"

namespace kit
{

namespace
{

// The values are the axis indices of the six-axis constraint, 0 to 2 linear and 3 to 5 angular, so
// they must keep this order.
enum Dof
{
    kLinearX = 0, kLinearY, kLinearZ, kTwist, kSwing1, kSwing2
};

// The library's Euler decomposition keeps its middle angle within +-pi/2.
constexpr btScalar kMaxMiddleAngle = SIMD_HALF_PI - btScalar(0.01);

// The library's angular coordinates of a six-axis constraint run against the right-hand
// rule about the joint axes; the kit's angles, limits and drive speeds follow it, so
// they change sign on the way (an orientation target goes through the library's own
// decomposition and needs none).

bool validVector(const NxVec3& v)
{
    return v.isFinite();
}

// The joint frame of an actor: origin at the anchor, x along the axis, y along the
// normal made orthogonal to it.
btTransform jointFrame(const NxVec3& anchor, const NxVec3& axis, const NxVec3& normal)
{
    btVector3 x = toBt(axis);
    // An axis without length falls back to x, as it could not be normalised.
    if (x.length2() < SIMD_EPSILON)
        x = btVector3(1, 0, 0);
    x.normalize();
    // Takes out the part along the axis: for axis (1, 0, 0), the normal (1, 1, 0) becomes (0, 1,
    // 0).
    btVector3 y = toBt(normal) - x * x.dot(toBt(normal));
    // A normal parallel to the axis, or zero, leaves nothing over; a perpendicular direction is
    // picked instead.
    if (y.length2() < SIMD_EPSILON) {
        btVector3 z;
        btPlaneSpace1(x, y, z);
    }
    y.normalize();
    btVector3 z = x.cross(y);
    // The constructor takes its values row by row, so this order makes x, y and z the columns.
    btMatrix3x3 basis(x.x(), y.x(), z.x(), x.y(), y.y(), z.y(), x.z(), y.z(), z.z());
    return btTransform(basis, toBt(anchor));
}

// The library reads the motion from the two limits: equal values lock the axis, low above high
// frees it, and low below high is a range. That is why a free axis gets 1 and -1.
void setMotion(btGeneric6DofSpring2Constraint& c, int dof, NxD6JointMotion motion, btScalar low, btScalar high, btScalar bounce)
{
    switch (motion) {
    case NX_D6JOINT_MOTION_LOCKED: c.setLimit(dof, 0, 0); break;
    case NX_D6JOINT_MOTION_LIMITED: c.setLimit(dof, low, high); break;
    case NX_D6JOINT_MOTION_FREE: c.setLimit(dof, 1, -1); break;
    }
    c.setBounce(dof, btClamped(bounce, btScalar(0), btScalar(1)));
}

// Position and velocity drives are separate switches and may both be on. Each is set in both
// directions, so calling this again with a changed description also turns a drive off. The force
// limit applies to the motor part.
void setDrive(btGeneric6DofSpring2Constraint& c, int dof, const NxJointDriveDesc& drive, btScalar position, btScalar velocity)
{
    bool spring = (drive.driveType & NX_D6JOINT_DRIVE_POSITION) != 0;
    bool motor = (drive.driveType & NX_D6JOINT_DRIVE_VELOCITY) != 0;
    c.enableSpring(dof, spring);
    if (spring) {
        c.setStiffness(dof, drive.spring);
        c.setDamping(dof, drive.damping);
        c.setEquilibriumPoint(dof, position);
    }
    c.enableMotor(dof, motor);
    if (motor) {
        c.setTargetVelocity(dof, velocity);
        c.setMaxMotorForce(dof, drive.forceLimit);
    }
}

// Keeps the distance between two anchors within a band: one row along the line
// between them, pushing or pulling only when the band is left.
class DistanceConstraint : public btTypedConstraint
{
public:
    // The pivots are in the bodies' centre of mass frames. The type tag is one of the library's
    // own; the rows come from the overrides below.
    DistanceConstraint(btRigidBody& a, btRigidBody& b, const btVector3& pivotA, const btVector3& pivotB)
        : btTypedConstraint(POINT2POINT_CONSTRAINT_TYPE, a, b), m_PivotA(pivotA), m_PivotB(pivotB) {}

    // Which ends of the band are hard limits, and where they lie; DistanceJointImpl fills these in
    // after construction.
    bool m_MinOn = false, m_MaxOn = false;
    btScalar m_Min = 0, m_Max = 0;

    // Gives the current distance and, where asked, the unit direction from A's anchor to B's and
    // the anchors' arms from the centres of mass. Coincident anchors have no direction, so x
    // stands in to keep the vector at unit length.
    btScalar distance(btVector3* direction = nullptr, btVector3* relA = nullptr, btVector3* relB = nullptr) const
    {
        btVector3 a = m_rbA.getCenterOfMassTransform()(m_PivotA);
        btVector3 b = m_rbB.getCenterOfMassTransform()(m_PivotB);
        btVector3 delta = b - a;
        btScalar d = delta.length();
        if (direction)
            *direction = d > SIMD_EPSILON ? delta / d : btVector3(1, 0, 0);
        if (relA)
            *relA = a - m_rbA.getCenterOfMassPosition();
        if (relB)
            *relB = b - m_rbB.getCenterOfMassPosition();
        return d;
    }

    void getInfo1(btConstraintInfo1* info) override
    {
        btScalar d = distance();
        // A row exists just while the band is broken; at exactly the limit, or inside, the solver
        // gets nothing to do.
        info->m_numConstraintRows = ((m_MaxOn && d > m_Max) || (m_MinOn && d < m_Min)) ? 1 : 0;
        info->nub = 5;
    }

    // Relies on getInfo1() having asked for a row: if the maximum is not exceeded, the else branch
    // takes it that the minimum is broken.
    void getInfo2(btConstraintInfo2* info) override
    {
        btVector3 n, ra, rb;
        btScalar d = distance(&n, &ra, &rb);
        // Row along n (from A's anchor to B's): J v is the rate of change of the distance.
        btVector3 angularA = -ra.cross(n);
        btVector3 angularB = rb.cross(n);
        for (int i = 0; i < 3; ++i) {
            info->m_J1linearAxis[i] = -n[i];
            info->m_J1angularAxis[i] = angularA[i];
            info->m_J2linearAxis[i] = n[i];
            info->m_J2angularAxis[i] = angularB[i];
        }
        // Turns a distance error into a correction speed. At 60 steps a second and an erp of 0.2
        // the factor is 12, so 0.1 beyond the maximum asks for -1.2, which closes the gap.
        btScalar k = info->fps * info->erp;
        if (m_MaxOn && d > m_Max) {
            info->m_constraintError[0] = k * (m_Max - d);
            info->m_lowerLimit[0] = -SIMD_INFINITY;
            // Past the maximum the row may pull but not push. When both ends meet, the joint is a
            // rigid rod and may do both.
            info->m_upperLimit[0] = (m_MinOn && m_Min >= m_Max) ? SIMD_INFINITY : 0;
        } else {
            info->m_constraintError[0] = k * (m_Min - d);
            // The mirror case: below the minimum the row pushes, and pulls as well just for a rod.
            info->m_lowerLimit[0] = (m_MaxOn && m_Max <= m_Min) ? -SIMD_INFINITY : 0;
            info->m_upperLimit[0] = SIMD_INFINITY;
        }
    }

    // The base class declares these pure virtual; this constraint has no parameters to set through
    // them.
    void setParam(int, btScalar, int) override {}
    btScalar getParam(int, int) const override { return 0; }

private:
    btVector3 m_PivotA, m_PivotB;
};

// What the joint kinds share: the public interface, the stored description and the calls that read
// or replace it. A concrete joint adds createConstraint() and, if it has a spring, beforeStep().
template <class I, class Desc>
class JointImpl : public I, public JointCore, public KitObject
{
public:
    // JointCore gets this same object as its public face and just stores the reference, so nothing
    // is used before it is built.
    JointImpl(SceneImpl& scene, const Desc& desc) : JointCore(scene, *this), m_Desc(desc) {}

    NxJointType getType() const override { return m_Desc.getType(); }
    NxJointState getState() override { return m_State; }
    NxScene& getScene() const override { return m_Scene; }
    void getActors(NxActor** actor1, NxActor** actor2) override
    {
        if (actor1)
            *actor1 = m_Desc.actor[0];
        if (actor2)
            *actor2 = m_Desc.actor[1];
    }
    // Changes the description alone; checkBreak() reads the limits there, so no rebind is needed.
    // The negated tests also refuse NaN.
    void setBreakable(NxReal maxForce, NxReal maxTorque) override
    {
        if (!(maxForce > 0) || !(maxTorque > 0)) {
            KIT_REPORT(m_Scene.output(), NXE_INVALID_PARAMETER, "setBreakable: limits must be positive");
            return;
        }
        m_Desc.maxForce = maxForce;
        m_Desc.maxTorque = maxTorque;
    }
    void getBreakable(NxReal& maxForce, NxReal& maxTorque) override
    {
        maxForce = m_Desc.maxForce;
        maxTorque = m_Desc.maxTorque;
    }

    void loadFromDesc(const Desc& desc) override
    {
        if (!desc.isValid()) {
            KIT_REPORT(m_Scene.output(), NXE_INVALID_PARAMETER, "loadFromDesc: invalid joint description");
            return;
        }
        m_Desc = desc;
        // Rebuilds the constraint from the new description. If bind() refuses it, the description
        // is kept and the joint stays unbound.
        bind();
    }
    void saveToDesc(Desc& desc) override
    {
        desc = m_Desc;
        // The public field may have been changed since the description was loaded, so the live
        // value is saved.
        desc.userData = this->userData;
    }

    const NxJointDesc& desc() const override { return m_Desc; }
    NxJointDesc& mutableDesc() override { return m_Desc; }
    void destroy() override { delete this; }

protected:
    Desc m_Desc;
};

// Revolute joints use the library's hinge, whose rows converge well in few solver
// iterations; its spring is ours, applied as a torque before each step.
class RevoluteJointImpl final : public JointImpl<NxRevoluteJoint, NxRevoluteJointDesc>
{
public:
    using JointImpl::JointImpl;

    NxRevoluteJoint* isRevoluteJoint() override { return this; }

    // Reports 0 while there is no constraint, that is when the joint is unbound or broken.
    NxReal getAngle() override
    {
        auto* c = static_cast<btHingeConstraint*>(m_Constraint);
        return c ? kHingeSign * c->getHingeAngle() : 0;
    }

    // Turning speed of B relative to A about the joint axis. bind() makes actor 0 body B, so the
    // result is positive when that actor turns right-handed relative to actor 1.
    NxReal getVelocity() override
    {
        auto* c = static_cast<btHingeConstraint*>(m_Constraint);
        if (!c)
            return 0;
        return (c->getRigidBodyB().getAngularVelocity() - c->getRigidBodyA().getAngularVelocity()).dot(worldAxis(*c));
    }

    void beforeStep(btScalar dt) override
    {
        auto* c = static_cast<btHingeConstraint*>(m_Constraint);
        if (!c)
            return;
        const NxRevoluteJointDesc& d = m_Desc;
        if (d.flags & NX_RJF_MOTOR_ENABLED) {
            // A free-spinning motor only drives: it lets go while the joint turns faster.
            NxReal velocity = getVelocity();
            // Faster means further in the target's own direction: for a target of -2, a speed of
            // -3 is faster.
            bool faster = d.motor.velTarget >= 0 ? velocity > d.motor.velTarget : velocity < d.motor.velTarget;
            // The hinge takes the largest impulse for one step, hence the force times dt.
            c->enableAngularMotor(!(d.motor.freeSpin && faster), kHingeSign * d.motor.velTarget, d.motor.maxForce * dt);
        }
        if ((d.flags & NX_RJF_SPRING_ENABLED) && (d.spring.spring > 0 || d.spring.damper > 0)) {
            btRigidBody& a = c->getRigidBodyA();
            btRigidBody& b = c->getRigidBodyB();
            btVector3 axis = worldAxis(*c);
            // Sum of both bodies' inverse inertia about the axis. A body that cannot turn adds
            // zero; if neither can, the spring has nothing to act on and the division below must
            // not happen.
            btScalar inverse = axis.dot(a.getInvInertiaTensorWorld() * axis) + axis.dot(b.getInvInertiaTensorWorld() * axis);
            if (inverse <= SIMD_EPSILON)
                return;
            // An explicit spring is stable only below these; stiffer ones act as stiff as that.
            btScalar inertia = 1 / inverse;
            // For an inertia of 1 and a dt of 0.01 the caps are a stiffness of 0.25 / 0.0001 =
            // 2500 and, below, a damper of 0.5 / 0.01 = 50.
            btScalar k = btMin(btScalar(d.spring.spring), btScalar(0.25) * inertia / (dt * dt));
            btScalar damper = btMin(btScalar(d.spring.damper), btScalar(0.5) * inertia / dt);
            btVector3 torque = axis * (k * (d.spring.targetValue - getAngle()) - damper * getVelocity());
            // B turns towards the target and A gets the opposite torque, so the spring adds no net
            // rotation to the pair.
            b.applyTorque(torque);
            a.applyTorque(-torque);
            // Bodies are woken just while the spring pushes, so a joint at rest may fall asleep.
            if (!torque.fuzzyZero()) {
                b.activate();
                a.activate();
            }
        }
    }

protected:
    btTypedConstraint* createConstraint(btRigidBody& a, btRigidBody& b, const btTransform& frameA, const btTransform& frameB) override
    {
        // The hinge turns about the frames' z axis: (normal, binormal, axis).
        auto hingeFrame = [](const btTransform& f) {
            // The joint axis is in the x column and the hinge wants it in z. Moving the columns
            // around in a cycle, (y, z, x), keeps the frame right-handed.
            const btMatrix3x3& m = f.getBasis();
            btVector3 x = m.getColumn(0), y = m.getColumn(1), z = m.getColumn(2);
            return btTransform(btMatrix3x3(y.x(), z.x(), x.x(), y.y(), z.y(), x.y(), y.z(), z.z(), x.z()), f.getOrigin());
        };
        auto* c = new btHingeConstraint(a, b, hingeFrame(frameA), hingeFrame(frameB));
        const NxRevoluteJointDesc& d = m_Desc;
        if (d.flags & NX_RJF_LIMIT_ENABLED) {
            // The sign change swaps the ends: limits of -0.2 and 0.5 become 0.2 and -0.5, so min
            // and max restore the order as -0.5 to 0.2.
            btScalar low = kHingeSign * d.limit.low.value, high = kHingeSign * d.limit.high.value;
            // The hinge has one bounce value for both ends, so the larger restitution is used.
            btScalar bounce = btClamped(btMax(d.limit.low.restitution, d.limit.high.restitution), 0.0f, 1.0f);
            c->setLimit(btMin(low, high), btMax(low, high), btScalar(0.9), btScalar(0.3), bounce);
        }
        return c;
    }

private:
    // The library's hinge angle runs against the kit's right-hand rule.
    static constexpr btScalar kHingeSign = -1;

    // The z column of A's hinge frame, turned into world space; this is the joint axis that
    // createConstraint() put there.
    static btVector3 worldAxis(const btHingeConstraint& c)
    {
        return c.getRigidBodyA().getCenterOfMassTransform().getBasis() * c.getAFrame().getBasis().getColumn(2);
    }
};

// A joint with each of its six axes locked, limited or free, plus drives. Its drives belong to the
// constraint and are solved with it, so it needs no beforeStep().
class D6JointImpl final : public JointImpl<NxD6Joint, NxD6JointDesc>
{
public:
    using JointImpl::JointImpl;

    NxD6Joint* isD6Joint() override { return this; }

    void setDrivePosition(const NxVec3& position) override { setDriveTarget(m_Desc.drivePosition, position); }
    void setDriveOrientation(const NxQuat& orientation) override { setDriveTarget(m_Desc.driveOrientation, orientation); }
    void setDriveLinearVelocity(const NxVec3& velocity) override { setDriveTarget(m_Desc.driveLinearVelocity, velocity); }
    void setDriveAngularVelocity(const NxVec3& velocity) override { setDriveTarget(m_Desc.driveAngularVelocity, velocity); }

protected:
    btTypedConstraint* createConstraint(btRigidBody& a, btRigidBody& b, const btTransform& frameA, const btTransform& frameB) override
    {
        auto* c = new btGeneric6DofSpring2Constraint(a, b, frameA, frameB);
        const NxD6JointDesc& d = m_Desc;
        // The three linear axes share one limit, used symmetrically from -value to +value.
        const NxD6JointMotion linear[3] = {d.xMotion, d.yMotion, d.zMotion};
        for (int i = 0; i < 3; ++i)
            setMotion(*c, kLinearX + i, linear[i], -d.linearLimit.value, d.linearLimit.value, d.linearLimit.restitution);
        // Negating the angles swaps the ends: a twist from -0.5 to 1.0 is passed as -1.0 to 0.5.
        setMotion(*c, kTwist, d.twistMotion, -d.twistLimit.high.value, -d.twistLimit.low.value,
                  btMax(d.twistLimit.low.restitution, d.twistLimit.high.restitution));
        // Swing 1 is the middle angle of the decomposition and cannot reach a quarter turn, so
        // wider limits are cut to just below it.
        btScalar swing1 = btMin(btScalar(d.swing1Limit.value), kMaxMiddleAngle);
        setMotion(*c, kSwing1, d.swing1Motion, -swing1, swing1, d.swing1Limit.restitution);
        setMotion(*c, kSwing2, d.swing2Motion, -d.swing2Limit.value, d.swing2Limit.value, d.swing2Limit.restitution);
        // applyDrives() works on m_Constraint, so it has to be set here, before bind() stores the
        // same pointer.
        m_Constraint = c;
        applyDrives();
        return c;
    }

private:
    // A drive target moves the joint's drives at once.
    template <class T>
    void setDriveTarget(T& target, const T& value)
    {
        target = value;
        applyDrives();
    }

    // Copies targets and drives from the description to the constraint. Without a constraint it
    // does nothing; the values wait in the description until the next createConstraint().
    void applyDrives()
    {
        auto* c = static_cast<btGeneric6DofSpring2Constraint*>(m_Constraint);
        if (!c)
            return;
        const NxD6JointDesc& d = m_Desc;
        const NxJointDriveDesc* linear[3] = {&d.xDrive, &d.yDrive, &d.zDrive};
        for (int i = 0; i < 3; ++i)
            setDrive(*c, kLinearX + i, *linear[i], d.drivePosition[i], d.driveLinearVelocity[i]);
        NxQuat q = d.driveOrientation;
        // A zero quaternion cannot be normalised and counts as no rotation.
        if (q.normalize() == 0)
            q.id();
        btVector3 angles;
        // The target goes through the library's own decomposition, so these angles already have
        // its sign, while the velocities below are negated.
        btGeneric6DofSpring2Constraint::matrixToEulerXYZ(btMatrix3x3(toBt(q)), angles);
        // A slerp drive replaces the twist and swing drives with one setting for the three angular
        // axes.
        bool slerp = (d.flags & NX_D6JOINT_SLERP_DRIVE) != 0;
        setDrive(*c, kTwist, slerp ? d.slerpDrive : d.twistDrive, angles.x(), -d.driveAngularVelocity.x);
        setDrive(*c, kSwing1, slerp ? d.slerpDrive : d.swingDrive, angles.y(), -d.driveAngularVelocity.y);
        setDrive(*c, kSwing2, slerp ? d.slerpDrive : d.swingDrive, angles.z(), -d.driveAngularVelocity.z);
    }
};

// Keeps two anchors within a distance band, in one of two ways: hard limits solved by
// DistanceConstraint, or a spring applied here before the step.
class DistanceJointImpl final : public JointImpl<NxDistanceJoint, NxDistanceJointDesc>
{
public:
    using JointImpl::JointImpl;

    NxDistanceJoint* isDistanceJoint() override { return this; }

    // With the spring on, a limit is soft: outside the band the spring pulls back.
    void beforeStep(btScalar) override
    {
        auto* c = static_cast<DistanceConstraint*>(m_Constraint);
        if (!c || !(m_Desc.flags & NX_DJF_SPRING_ENABLED))
            return;
        btVector3 n, ra, rb;
        btScalar d = c->distance(&n, &ra, &rb);
        // Positive beyond the maximum, negative below the minimum and zero inside the band, where
        // neither spring nor damper acts.
        btScalar stretch = 0;
        if ((m_Desc.flags & NX_DJF_MAX_DISTANCE_ENABLED) && d > m_Desc.maxDistance)
            stretch = d - m_Desc.maxDistance;
        else if ((m_Desc.flags & NX_DJF_MIN_DISTANCE_ENABLED) && d < m_Desc.minDistance)
            stretch = d - m_Desc.minDistance;
        if (stretch == 0)
            return;
        btRigidBody& a = c->getRigidBodyA();
        btRigidBody& b = c->getRigidBodyB();
        // How fast the anchors move apart along the line between them; negative while they
        // approach.
        btScalar rate = (b.getVelocityInLocalPoint(rb) - a.getVelocityInLocalPoint(ra)).dot(n);
        // At a maximum of 2, a distance of 2.5 and a spring of 100, A is pulled towards B with 50
        // and B towards A with the same, plus the damper's share.
        btVector3 force = n * (m_Desc.spring.spring * stretch + m_Desc.spring.damper * rate);
        // The force pulls B towards A when stretched, and pushes it away when squeezed.
        if (!a.isStaticOrKinematicObject()) {
            a.applyForce(force, ra);
            a.activate();
        }
        if (!b.isStaticOrKinematicObject()) {
            b.applyForce(-force, rb);
            b.activate();
        }
    }

protected:
    btTypedConstraint* createConstraint(btRigidBody& a, btRigidBody& b, const btTransform& frameA, const btTransform& frameB) override
    {
        // Just the frames' origins matter, since a distance does not depend on orientation.
        auto* c = new DistanceConstraint(a, b, frameA.getOrigin(), frameB.getOrigin());
        // With the spring on, both hard limits stay off, so getInfo1() asks for no rows and the
        // solver does not fight the spring.
        bool soft = (m_Desc.flags & NX_DJF_SPRING_ENABLED) != 0;
        c->m_MaxOn = !soft && (m_Desc.flags & NX_DJF_MAX_DISTANCE_ENABLED);
        c->m_MinOn = !soft && (m_Desc.flags & NX_DJF_MIN_DISTANCE_ENABLED);
        c->m_Max = m_Desc.maxDistance;
        c->m_Min = m_Desc.minDistance;
        return c;
    }
};

// Allocates a joint and binds it; a joint that cannot be bound is destroyed again and null
// returned. The cast needs a description of exactly this joint's kind, which createJoint() ensures
// by its switch on the type.
template <class Impl, class Desc>
JointCore* make(SceneImpl& scene, const NxJointDesc& desc)
{
    Impl* joint = new (scene.allocator(), "NxJoint") Impl(scene, static_cast<const Desc&>(desc));
    if (!joint) {
        KIT_REPORT(scene.output(), NXE_OUT_OF_MEMORY, "createJoint: out of memory");
        return nullptr;
    }
    if (!joint->bind()) {
        joint->destroy();
        return nullptr;
    }
    return joint;
}

}  // namespace

JointCore::JointCore(SceneImpl& scene, NxJoint& face) : m_Scene(scene), m_Face(face)
{
    m_FrameA.setIdentity();
    m_FrameB.setIdentity();
}

JointCore::~JointCore()
{
    // The derived joint is already destroyed here, so unbind() must not call desc() or another
    // virtual of it. The feedback goes last because the constraint points to it.
    unbind();
    delete m_Feedback;
}

// Builds the constraint from the description. It may be called again at any time: the old
// constraint goes first, so two are not in the world together. If a check fails, the joint is left
// unbound.
bool JointCore::bind()
{
    unbind();
    const NxJointDesc& d = desc();
    m_Face.userData = d.userData;
    ActorImpl* actors[2] = {static_cast<ActorImpl*>(d.actor[0]), static_cast<ActorImpl*>(d.actor[1])};
    for (ActorImpl* actor : actors)
        if (actor && (&actor->m_Scene != &m_Scene || actor->m_Released)) {
            KIT_REPORT(m_Scene.output(), NXE_INVALID_PARAMETER, "joint: an actor belongs to another scene");
            return false;
        }
    // A missing actor stands for the world. With no dynamic actor on either side there would be
    // nothing to move.
    if ((!actors[0] || !actors[0]->m_Dynamic) && (!actors[1] || !actors[1]->m_Dynamic)) {
        KIT_REPORT(m_Scene.output(), NXE_INVALID_PARAMETER, "joint: at least one actor must be dynamic");
        return false;
    }

    btTransform frames[2];
    for (int i = 0; i < 2; ++i) {
        frames[i] = jointFrame(d.localAnchor[i], d.localAxis[i], d.localNormal[i]);
        // Anchors are given in the actor's space, while the constraint wants them relative to the
        // body's centre of mass. Without an actor the frame stays as given, in world space.
        if (actors[i])
            frames[i] = actors[i]->bodyOffset().inverse() * frames[i];
    }
    // The order is swapped: actor 1 becomes body A and actor 0 body B. The frames below,
    // checkBreak() and the signs of the revolute joint depend on this.
    btRigidBody& bodyA = actors[1] ? *actors[1]->m_Body : btTypedConstraint::getFixedBody();
    btRigidBody& bodyB = actors[0] ? *actors[0]->m_Body : btTypedConstraint::getFixedBody();
    m_FrameA = frames[1];
    m_FrameB = frames[0];
    m_Constraint = createConstraint(bodyA, bodyB, m_FrameA, m_FrameB);
    // Made once and reused by later binds; the destructor frees it.
    if (!m_Feedback)
        m_Feedback = new btJointFeedback();
    m_Constraint->setJointFeedback(m_Feedback);
    int iterations = 0;
    for (ActorImpl* actor : actors)
        if (actor) {
            actor->m_Joints.push_back(this);
            // The constraint gets the higher iteration count of its actors.
            iterations = btMax(iterations, int(actor->getSolverIterationCount()));
            if (actor->simulated())
                actor->m_Body->activate(true);
        }
    m_Constraint->setOverrideNumSolverIterations(iterations);
    // Must name the same actors the joint was just added to, as unbind() detaches from these.
    m_Actors[0] = actors[0];
    m_Actors[1] = actors[1];
    // The library's argument disables collisions between the linked bodies, hence the negated
    // flag.
    m_Scene.world().addConstraint(m_Constraint, !(d.jointFlags & NX_JF_COLLISION_ENABLED));
    m_State = NX_JS_SIMULATING;
    return true;
}

// Undoes bind() and may be called when nothing is bound. The constraint leaves the world before it
// is deleted. After a break the constraint is already gone, but the actors are still linked and
// are detached here.
void JointCore::unbind()
{
    if (m_Constraint) {
        m_Scene.world().removeConstraint(m_Constraint);
        delete m_Constraint;
        m_Constraint = nullptr;
    }
    for (ActorImpl*& actor : m_Actors) {
        if (actor)
            actor->detachJoint(*this);
        actor = nullptr;
    }
    m_State = NX_JS_UNBOUND;
}

// Unbinds while the actor can still be detached from, then clears it from the description so a
// later bind() cannot use a stale pointer.
void JointCore::actorGone(ActorImpl& actor)
{
    unbind();
    NxJointDesc& d = mutableDesc();
    for (NxActor*& a : d.actor)
        if (a == &actor)
            a = nullptr;
}

void JointCore::refreshFrames()
{
    // A broken or unbound joint must not come back to life just because a frame changed.
    if (m_State == NX_JS_SIMULATING)
        bind();
}

// Returns true and removes the constraint when the force or, failing that, the torque is over its
// limit; magnitude then holds the one that broke it and is otherwise left as it was.
bool JointCore::checkBreak(NxReal& magnitude)
{
    const NxJointDesc& d = desc();
    // With both limits at the maximum the joint is unbreakable and the feedback need not be read.
    if (!m_Constraint || (d.maxForce >= NX_MAX_REAL && d.maxTorque >= NX_MAX_REAL))
        return false;
    // The force and torque on a real body of the joint; the torque is taken about the anchor.
    bool useB = m_Actors[0] != nullptr;
    btVector3 force = useB ? m_Feedback->m_appliedForceBodyB : m_Feedback->m_appliedForceBodyA;
    btVector3 torque = useB ? m_Feedback->m_appliedTorqueBodyB : m_Feedback->m_appliedTorqueBodyA;
    const btRigidBody& body = useB ? m_Constraint->getRigidBodyB() : m_Constraint->getRigidBodyA();
    btVector3 anchor = body.getCenterOfMassTransform()((useB ? m_FrameB : m_FrameA).getOrigin());
    // Moves the torque from the centre of mass to the anchor. With the anchor 2 along x and a
    // force of 3 along y, the force alone makes a torque of 6 about z; taking it off keeps a plain
    // pull from counting as twist.
    torque -= (anchor - body.getCenterOfMassPosition()).cross(force);
    btScalar f = force.length(), t = torque.length();
    if (f > d.maxForce)
        magnitude = f;
    else if (t > d.maxTorque)
        magnitude = t;
    else
        return false;
    // Not done through unbind(): the actors stay linked, and the state must read broken rather
    // than unbound.
    m_Scene.world().removeConstraint(m_Constraint);
    delete m_Constraint;
    m_Constraint = nullptr;
    m_State = NX_JS_BROKEN;
    return true;
}

// The public interface and JointCore are separate bases of one object, so a dynamic cast is needed
// to get across; it gives null if the object has no JointCore.
JointCore* core(NxJoint& joint)
{
    return dynamic_cast<JointCore*>(&joint);
}

JointCore* createJoint(SceneImpl& scene, const NxJointDesc& desc)
{
    if (!desc.isValid()) {
        KIT_REPORT(scene.output(), NXE_INVALID_PARAMETER, "createJoint: invalid joint description");
        return nullptr;
    }
    // The type decides both the class and the description it is cast to, so the two must match in
    // each case.
    switch (desc.getType()) {
    case NX_JOINT_REVOLUTE: return make<RevoluteJointImpl, NxRevoluteJointDesc>(scene, desc);
    case NX_JOINT_D6: return make<D6JointImpl, NxD6JointDesc>(scene, desc);
    case NX_JOINT_DISTANCE: return make<DistanceJointImpl, NxDistanceJointDesc>(scene, desc);
    }
    return nullptr;
}

}  // namespace kit

using namespace kit;

// Leaves both actors null, so the description is not valid until one is set. The maximum limits
// mean unbreakable.
void NxJointDesc::setToDefault()
{
    for (int i = 0; i < 2; ++i) {
        actor[i] = nullptr;
        localAnchor[i].zero();
        localAxis[i].set(0, 0, 1);
        localNormal[i].set(1, 0, 0);
    }
    maxForce = NX_MAX_REAL;
    maxTorque = NX_MAX_REAL;
    userData = nullptr;
    name = nullptr;
    jointFlags = 0;
}

bool NxJointDesc::isValid() const
{
    if (!actor[0] && !actor[1])
        return false;
    // Also refuses a joint from an actor to itself; one null actor is allowed and means the world.
    if (actor[0] == actor[1])
        return false;
    for (int i = 0; i < 2; ++i) {
        if (!validVector(localAnchor[i]) || !validVector(localAxis[i]) || !validVector(localNormal[i]))
            return false;
        // Refuses axes shorter than 0.001, as the limit is on the squared length. A poor normal is
        // allowed, because jointFrame() finds a substitute.
        if (localAxis[i].magnitudeSquared() < 1e-6f)
            return false;
    }
    return maxForce > 0 && maxTorque > 0;
}

void NxRevoluteJointDesc::setToDefault()
{
    NxJointDesc::setToDefault();
    limit = NxJointLimitPairDesc();
    motor = NxMotorDesc();
    spring = NxSpringDesc();
    projectionDistance = 1.0f;
    projectionAngle = 0.0872f;
    flags = 0;
    projectionMode = NX_JPM_NONE;
}

bool NxRevoluteJointDesc::isValid() const
{
    if (!NxJointDesc::isValid() || !spring.isValid() || motor.maxForce < 0)
        return false;
    // Equal limits pass; the negated comparison also refuses NaN. Limits are ignored while the
    // flag is off.
    if ((flags & NX_RJF_LIMIT_ENABLED) && !(limit.low.value <= limit.high.value))
        return false;
    return true;
}

void NxD6JointDesc::setToDefault()
{
    NxJointDesc::setToDefault();
    // With all six axes free the default joint holds nothing until the caller locks or limits
    // some.
    xMotion = yMotion = zMotion = NX_D6JOINT_MOTION_FREE;
    swing1Motion = swing2Motion = twistMotion = NX_D6JOINT_MOTION_FREE;
    linearLimit = swing1Limit = swing2Limit = NxJointLimitSoftDesc();
    twistLimit = NxJointLimitSoftPairDesc();
    xDrive = yDrive = zDrive = swingDrive = twistDrive = slerpDrive = NxJointDriveDesc();
    drivePosition.zero();
    driveOrientation.id();
    driveLinearVelocity.zero();
    driveAngularVelocity.zero();
    projectionMode = NX_JPM_NONE;
    projectionDistance = 0.1f;
    projectionAngle = 0.0872f;
    flags = 0;
}

bool NxD6JointDesc::isValid() const
{
    if (!NxJointDesc::isValid())
        return false;
    // The order of the twist limits matters just when the twist is limited; the limits below must
    // not be negative whatever the motions are.
    if (twistMotion == NX_D6JOINT_MOTION_LIMITED && !(twistLimit.low.value <= twistLimit.high.value))
        return false;
    return linearLimit.value >= 0 && swing1Limit.value >= 0 && swing2Limit.value >= 0;
}

void NxDistanceJointDesc::setToDefault()
{
    NxJointDesc::setToDefault();
    maxDistance = 0;
    minDistance = 0;
    spring = NxSpringDesc();
    // No flag is set, so the zero distances above have no effect until a limit is enabled.
    flags = 0;
}

bool NxDistanceJointDesc::isValid() const
{
    if (!NxJointDesc::isValid() || !spring.isValid() || minDistance < 0 || maxDistance < 0)
        return false;
    // The order matters just when both ends are on; equal distances are allowed and make a rigid
    // rod.
    if ((flags & NX_DJF_MAX_DISTANCE_ENABLED) && (flags & NX_DJF_MIN_DISTANCE_ENABLED) && maxDistance < minDistance)
        return false;
    return true;
}
