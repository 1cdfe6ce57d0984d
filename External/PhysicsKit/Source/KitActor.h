// A live actor: one rigid body of the simulation library (static ones have mass 0),
// whose collision shape is its single solid shape or a compound of them; trigger
// shapes ride along as collision objects of their own.
#pragma once

#include <vector>

#include "External/PhysicsKit/NxActor.h"
#include "External/PhysicsKit/Source/KitCommon.h"

namespace kit
{

class ActorImpl final : public NxActor, public KitObject
{
public:
    ActorImpl(SceneImpl& scene, const NxActorDescBase& desc);
    ~ActorImpl() override;
    // Creates the body and the description's shapes and enters the world; false (with
    // a report) when a shape cannot be made.
    bool init(const NxActorDesc& desc);

    // NxActor
    NxScene& getScene() const override;
    bool isDynamic() const override { return m_Dynamic; }
    void setGlobalPose(const NxMat34& pose) override;
    void setGlobalPosition(const NxVec3& position) override;
    void setGlobalOrientation(const NxMat33& orientation) override;
    void setGlobalOrientationQuat(const NxQuat& orientation) override;
    NxMat34 getGlobalPose() const override { return toNx(pose()); }
    NxVec3 getGlobalPosition() const override { return toNx(pose().getOrigin()); }
    NxMat33 getGlobalOrientation() const override { return toNx(pose().getBasis()); }
    NxQuat getGlobalOrientationQuat() const override;
    void moveGlobalPose(const NxMat34& pose) override;
    void moveGlobalPosition(const NxVec3& position) override;
    void moveGlobalOrientation(const NxMat33& orientation) override;
    void moveGlobalOrientationQuat(const NxQuat& orientation) override;
    NxShape* createShape(const NxShapeDesc& desc) override;
    void releaseShape(NxShape& shape) override;
    NxU32 getNbShapes() const override { return NxU32(m_Faces.size()); }
    NxShape* const* getShapes() const override { return m_Faces.data(); }
    void setGroup(NxActorGroup group) override { m_Group = group; }
    NxActorGroup getGroup() const override { return m_Group; }
    void setCMassOffsetLocalPose(const NxMat34& pose) override;
    void setCMassOffsetLocalPosition(const NxVec3& position) override;
    NxMat34 getCMassLocalPose() const override;
    NxVec3 getCMassLocalPosition() const override;
    NxVec3 getCMassGlobalPosition() const override;
    void setMass(NxReal mass) override;
    NxReal getMass() const override { return m_Dynamic ? m_Mass : 0; }
    void setMassSpaceInertiaTensor(const NxVec3& inertia) override;
    NxVec3 getMassSpaceInertiaTensor() const override { return m_Dynamic ? toNx(m_Inertia) : NxVec3(); }
    bool updateMassFromShapes(NxReal density, NxReal totalMass) override;
    void setLinearDamping(NxReal damping) override;
    NxReal getLinearDamping() const override { return m_LinearDamping; }
    void setAngularDamping(NxReal damping) override;
    NxReal getAngularDamping() const override { return m_AngularDamping; }
    void setLinearVelocity(const NxVec3& velocity) override;
    void setAngularVelocity(const NxVec3& velocity) override;
    NxVec3 getLinearVelocity() const override;
    NxVec3 getAngularVelocity() const override;
    void setMaxAngularVelocity(NxReal maxVelocity) override;
    NxReal getMaxAngularVelocity() const override;
    NxVec3 getPointVelocity(const NxVec3& point) const override;
    void addForce(const NxVec3& force, NxForceMode mode, bool wakeup) override;
    void addLocalForce(const NxVec3& force, NxForceMode mode, bool wakeup) override;
    void addTorque(const NxVec3& torque, NxForceMode mode, bool wakeup) override;
    void addLocalTorque(const NxVec3& torque, NxForceMode mode, bool wakeup) override;
    bool isSleeping() const override;
    void wakeUp(NxReal wakeCounterValue) override;
    void putToSleep() override;
    void raiseBodyFlag(NxBodyFlag flag) override;
    void clearBodyFlag(NxBodyFlag flag) override;
    bool readBodyFlag(NxBodyFlag flag) const override { return (m_BodyFlags & flag) != 0; }
    void setSolverIterationCount(NxU32 count) override;
    NxU32 getSolverIterationCount() const override { return m_SolverIterations; }
    bool saveBodyToDesc(NxBodyDesc& desc) override;

    // Inside the kit
    SceneImpl& m_Scene;
    const NxU32 m_Serial;
    const bool m_Dynamic;
    btRigidBody* m_Body = nullptr;
    btCompoundShape* m_Compound = nullptr;
    std::vector<ShapeCore*> m_Shapes;
    std::vector<NxShape*> m_Faces;
    std::vector<ShapeCore*> m_Children;    // the solid shapes, in the order of the compound's children
    std::vector<ShapeCore*> m_Wheels;
    NxU32 m_GroupBits = 0;                 // bits of the solid shapes' groups
    std::vector<JointCore*> m_Joints;
    ControllerImpl* m_Controller = nullptr;
    bool m_WasSleeping = false;
    bool m_Released = false;
    // Where the scene lists this actor, so a release finds it at once.
    size_t m_SceneSlot = size_t(-1);

    bool collisionEnabled() const { return m_CollisionEnabled; }
    void setCollisionEnabled(bool enabled);
    bool kinematic() const { return (m_BodyFlags & NX_BF_KINEMATIC) != 0; }
    // A body the solver moves: dynamic and not kinematic.
    bool simulated() const { return m_Dynamic && !kinematic(); }
    // The actor's pose (its own frame, not the body's).
    btTransform pose() const { return m_Body->getWorldTransform() * m_InvBodyOffset; }
    const btTransform& bodyOffset() const { return m_BodyOffset; }
    // The solid shape behind a compound child index (the first for anything else).
    ShapeCore* child(int index) const;

    // Shapes call these when they change.
    void rebuildCollision();
    void shapePoseChanged(ShapeCore& shape);
    void shapeGeometryChanged(ShapeCore& shape);
    void groupsChanged();

    // The scene's step.
    void beforeStep(btScalar dt);
    void afterStep();
    void syncTriggers();
    void removeFromWorld();
    void detachJoint(JointCore& joint);
    // A released shape in the scene's hands (its memory is freed after the reports).
    void destroyShapes();

private:
    bool requireBody(const char* operation) const;
    void wakeAround();
    void teleport(const btTransform& actorPose);
    void setTarget(const btTransform& actorPose);
    void setBodyOffset(const btTransform& offset);
    void applyMassToBody();
    void applyFlagsToBody();
    void addToWorld();
    // The group bits the body and the trigger objects collide as (ObjectRole).
    void refreshCollisionBits();
    void applyForce(const btVector3& force, NxForceMode mode, bool wakeup);
    void applyTorque(const btVector3& torque, NxForceMode mode, bool wakeup);
    void simulateWheels(btScalar dt);

    btTransform m_BodyOffset;
    btTransform m_InvBodyOffset;
    NxActorGroup m_Group;
    btScalar m_Mass = 0;
    btVector3 m_Inertia = btVector3(0, 0, 0);
    NxU32 m_BodyFlags = 0;
    btScalar m_LinearDamping = 0;
    btScalar m_AngularDamping = 0;
    btScalar m_DampingStep = -1;      // the step the simulation library's damping was computed for
    btScalar m_MaxAngularVelocity = -1;
    btScalar m_SleepLinear = -1;
    btScalar m_SleepAngular = -1;
    NxU32 m_SolverIterations = 4;
    bool m_HasTarget = false;
    btTransform m_Target;             // body frame
    btVector3 m_SmoothLinear = btVector3(0, 0, 0);     // velocity change spread over the next step
    btVector3 m_SmoothAngular = btVector3(0, 0, 0);
    bool m_Smoothing = false;        // a smooth impulse was added since the last step
    bool m_InWorld = false;
    bool m_CollisionEnabled = true;

    friend class SceneImpl;
};

}  // namespace kit
