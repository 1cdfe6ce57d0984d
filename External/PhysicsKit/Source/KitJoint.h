// Live joints. JointCore binds a description to a constraint of the simulation
// library between the two actors' bodies and watches its force for breaking;
// JointImpl (in the source) puts each kind's public interface on top.
#pragma once

#include "External/PhysicsKit/NxJoint.h"
#include "External/PhysicsKit/Source/KitCommon.h"

namespace kit
{

class JointCore
{
public:
    JointCore(SceneImpl& scene, NxJoint& face);
    virtual ~JointCore();

    SceneImpl& m_Scene;
    NxJoint& m_Face;
    // The library's bodies: A is actor 1's (or the world's), B is actor 0's, so that
    // the library's angles are those of actor 0 relative to actor 1.
    ActorImpl* m_Actors[2] = {nullptr, nullptr};
    btTypedConstraint* m_Constraint = nullptr;
    btJointFeedback* m_Feedback = nullptr;
    NxJointState m_State = NX_JS_UNBOUND;

    virtual const NxJointDesc& desc() const = 0;
    virtual NxJointDesc& mutableDesc() = 0;
    virtual void destroy() = 0;

    // (Re)creates the constraint from the description; false (with a report) when
    // the description's actors cannot be used.
    bool bind();
    void unbind();
    // One of the actors is being released: the joint stays, unbound.
    void actorGone(ActorImpl& actor);
    // An actor's body frame moved (its centre of mass changed).
    void refreshFrames();
    // After a step: true when the force or torque of the step exceeded the limits; the
    // constraint is then gone and the state broken.
    bool checkBreak(NxReal& magnitude);
    virtual void beforeStep(btScalar) {}

protected:
    // frameA/frameB: the joint frames in the library bodies' frames.
    virtual btTypedConstraint* createConstraint(btRigidBody& a, btRigidBody& b, const btTransform& frameA, const btTransform& frameB) = 0;
    btTransform m_FrameA, m_FrameB;
};

JointCore* core(NxJoint& joint);
// Null (with a report) for an invalid description.
JointCore* createJoint(SceneImpl& scene, const NxJointDesc& desc);

}  // namespace kit
