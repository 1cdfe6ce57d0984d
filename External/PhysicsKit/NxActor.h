// Actors: static actors (no body) and dynamic ones (with a body, possibly kinematic),
// each carrying any number of shapes. An actor's pose is its own frame; the body's
// centre of mass and principal axes sit at the mass local pose within that frame.
#pragma once

#include <vector>

#include "External/PhysicsKit/NxFoundation.h"

class NxScene;
class NxShape;
class NxShapeDesc;

enum NxBodyFlag
{
    NX_BF_DISABLE_GRAVITY = 1,
    NX_BF_FROZEN_POS_X = 2,     // world axes
    NX_BF_FROZEN_POS_Y = 4,
    NX_BF_FROZEN_POS_Z = 8,
    NX_BF_FROZEN_ROT_X = 16,
    NX_BF_FROZEN_ROT_Y = 32,
    NX_BF_FROZEN_ROT_Z = 64,
    NX_BF_FROZEN_POS = 14,
    NX_BF_FROZEN_ROT = 112,
    NX_BF_FROZEN = 126,
    NX_BF_KINEMATIC = 128,      // moved only by the caller (moveGlobal*), infinite mass
};

enum NxForceMode
{
    NX_FORCE = 0,                   // newtons, over the next step
    NX_IMPULSE = 1,                 // newton seconds, at once
    NX_VELOCITY_CHANGE = 2,         // metres per second, at once, mass ignored
    NX_SMOOTH_IMPULSE = 3,          // newton seconds, spread over the next step
    NX_SMOOTH_VELOCITY_CHANGE = 4,  // metres per second, spread over the next step
    NX_ACCELERATION = 5,            // metres per second squared, over the next step, mass ignored
};

class NxBodyDesc
{
public:
    NxMat34 massLocalPose;          // centre of mass and principal axes in the actor's frame
    NxVec3 massSpaceInertia;        // principal moments, each >= 0 (0: no rotation about that axis)
    NxReal mass;                    // > 0, or 0 to take the mass from the shapes and the actor's density
    NxVec3 linearVelocity;
    NxVec3 angularVelocity;
    NxReal wakeUpCounter;           // seconds the body stays awake at least; 0 creates it asleep
    NxReal linearDamping;           // >= 0: each step scales the velocity by 1 / (1 + damping * dt)
    NxReal angularDamping;          // >= 0, likewise
    NxReal maxAngularVelocity;      // radians per second; < 0: the SDK's NX_MAX_ANGULAR_VELOCITY
    NxReal sleepLinearVelocity;     // metres per second; < 0: the SDK's default
    NxReal sleepAngularVelocity;    // radians per second; < 0: the SDK's default
    NxU32 solverIterationCount;     // 1..255
    NxU32 flags;                    // NxBodyFlag

    NxBodyDesc() { setToDefault(); }
    void setToDefault();
    bool isValid() const;
};

class NxActorDescBase
{
public:
    NxBodyDesc* body;       // null: a static actor. The description is copied.
    NxReal density;         // for the mass of a body whose mass is 0
    NxActorGroup group;     // contact-report group
    void* userData;
    const char* name;
    NxMat34 globalPose;

    NxActorDescBase() { setToDefault(); }
    void setToDefault();
};

class NxActorDesc : public NxActorDescBase
{
public:
    std::vector<NxShapeDesc*> shapes;    // copied at creation; the caller keeps ownership

    NxActorDesc() { setToDefault(); }
    void setToDefault() { NxActorDescBase::setToDefault(); shapes.clear(); }
    bool isValid() const;
};

// A live actor, created and released through its scene; user data is the caller's.
// Operations that need a body report NXE_INVALID_OPERATION on a static actor and do
// nothing (getters then return zero values).
class NxActor
{
public:
    void* userData = nullptr;

    virtual NxScene& getScene() const = 0;
    virtual bool isDynamic() const = 0;

    // Teleports (no velocity is derived from the jump; a sleeping body stays asleep).
    virtual void setGlobalPose(const NxMat34& pose) = 0;
    virtual void setGlobalPosition(const NxVec3& position) = 0;
    virtual void setGlobalOrientation(const NxMat33& orientation) = 0;
    virtual void setGlobalOrientationQuat(const NxQuat& orientation) = 0;
    virtual NxMat34 getGlobalPose() const = 0;
    virtual NxVec3 getGlobalPosition() const = 0;
    virtual NxMat33 getGlobalOrientation() const = 0;
    virtual NxQuat getGlobalOrientationQuat() const = 0;
    // Kinematic targets: the body travels to the pose during the next simulation step,
    // with the velocity that takes it there. Only for kinematic bodies.
    virtual void moveGlobalPose(const NxMat34& pose) = 0;
    virtual void moveGlobalPosition(const NxVec3& position) = 0;
    virtual void moveGlobalOrientation(const NxMat33& orientation) = 0;
    virtual void moveGlobalOrientationQuat(const NxQuat& orientation) = 0;

    // The new shape is owned by the actor; shape descriptions are copied. The mass is
    // not updated (call updateMassFromShapes).
    virtual NxShape* createShape(const NxShapeDesc& desc) = 0;
    virtual void releaseShape(NxShape& shape) = 0;
    virtual NxU32 getNbShapes() const = 0;
    virtual NxShape* const* getShapes() const = 0;

    virtual void setGroup(NxActorGroup group) = 0;
    virtual NxActorGroup getGroup() const = 0;

    virtual void setCMassOffsetLocalPose(const NxMat34& pose) = 0;
    virtual void setCMassOffsetLocalPosition(const NxVec3& position) = 0;
    virtual NxMat34 getCMassLocalPose() const = 0;
    virtual NxVec3 getCMassLocalPosition() const = 0;
    virtual NxVec3 getCMassGlobalPosition() const = 0;
    virtual void setMass(NxReal mass) = 0;
    virtual NxReal getMass() const = 0;
    virtual void setMassSpaceInertiaTensor(const NxVec3& inertia) = 0;
    virtual NxVec3 getMassSpaceInertiaTensor() const = 0;
    // Mass, centre of mass and inertia from the shapes that are neither triggers nor
    // wheels: totalMass > 0 distributes that mass by shape density x volume; else
    // density > 0 gives each shape density x volume. False when neither is positive or
    // no shape has volume.
    virtual bool updateMassFromShapes(NxReal density, NxReal totalMass) = 0;

    virtual void setLinearDamping(NxReal damping) = 0;
    virtual NxReal getLinearDamping() const = 0;
    virtual void setAngularDamping(NxReal damping) = 0;
    virtual NxReal getAngularDamping() const = 0;

    virtual void setLinearVelocity(const NxVec3& velocity) = 0;
    virtual void setAngularVelocity(const NxVec3& velocity) = 0;
    virtual NxVec3 getLinearVelocity() const = 0;
    virtual NxVec3 getAngularVelocity() const = 0;
    virtual void setMaxAngularVelocity(NxReal maxVelocity) = 0;
    virtual NxReal getMaxAngularVelocity() const = 0;
    // Velocity of the body at a world point.
    virtual NxVec3 getPointVelocity(const NxVec3& point) const = 0;

    // Forces and torques act at the centre of mass; the local forms take the vector in
    // the actor's frame. Ignored (without a report) by kinematic bodies.
    virtual void addForce(const NxVec3& force, NxForceMode mode = NX_FORCE, bool wakeup = true) = 0;
    virtual void addLocalForce(const NxVec3& force, NxForceMode mode = NX_FORCE, bool wakeup = true) = 0;
    virtual void addTorque(const NxVec3& torque, NxForceMode mode = NX_FORCE, bool wakeup = true) = 0;
    virtual void addLocalTorque(const NxVec3& torque, NxForceMode mode = NX_FORCE, bool wakeup = true) = 0;

    virtual bool isSleeping() const = 0;
    virtual void wakeUp(NxReal wakeCounterValue = NX_SLEEP_INTERVAL) = 0;
    virtual void putToSleep() = 0;

    virtual void raiseBodyFlag(NxBodyFlag flag) = 0;
    virtual void clearBodyFlag(NxBodyFlag flag) = 0;
    virtual bool readBodyFlag(NxBodyFlag flag) const = 0;

    virtual void setSolverIterationCount(NxU32 count) = 0;
    virtual NxU32 getSolverIterationCount() const = 0;

    // The body's whole state (pose in the description's sense excluded: mass pose, mass,
    // inertia, velocities, damping, sleep state, limits, flags).
    virtual bool saveBodyToDesc(NxBodyDesc& desc) = 0;

protected:
    virtual ~NxActor() {}
};
