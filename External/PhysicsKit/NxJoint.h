// Joints between two actors, or between one actor and the world (a null actor).
// Frames are given per actor in that actor's frame: an anchor point, an axis and a
// normal orthogonal to it; for a null actor they are world values.
#pragma once

#include "External/PhysicsKit/NxFoundation.h"
#include "External/PhysicsKit/NxShape.h"

class NxActor;
class NxScene;
class NxRevoluteJoint;
class NxD6Joint;
class NxDistanceJoint;

enum NxJointType
{
    NX_JOINT_REVOLUTE = 1,
    NX_JOINT_DISTANCE = 2,
    NX_JOINT_D6 = 3,
};

enum NxJointState
{
    NX_JS_UNBOUND = 0,      // an actor it needs is gone; reload a description to bind it again
    NX_JS_SIMULATING = 1,
    NX_JS_BROKEN = 2,
};

enum NxJointFlag
{
    NX_JF_COLLISION_ENABLED = 1,    // the two actors keep colliding with each other
};

enum NxJointProjectionMode
{
    NX_JPM_NONE = 0,
    NX_JPM_POINT_MINDIST = 1,
    NX_JPM_LINEAR_MINDIST = 2,
};

class NxJointDesc
{
public:
    NxActor* actor[2];
    NxVec3 localNormal[2];
    NxVec3 localAxis[2];
    NxVec3 localAnchor[2];
    NxReal maxForce;     // newtons; the joint breaks above it (NX_MAX_REAL: never)
    NxReal maxTorque;    // newton metres, about the anchor
    void* userData;
    const char* name;
    NxU32 jointFlags;    // NxJointFlag

    virtual ~NxJointDesc() {}
    NxJointType getType() const { return m_Type; }
    virtual void setToDefault();
    // At least one actor, both frames finite with unit axes, the actors distinct,
    // break limits positive.
    virtual bool isValid() const;

protected:
    explicit NxJointDesc(NxJointType type) : m_Type(type) { NxJointDesc::setToDefault(); }

private:
    NxJointType m_Type;
};

struct NxJointLimitDesc
{
    NxReal value = 0;          // radians
    NxReal restitution = 0;    // 0..1
    NxReal hardness = 1;       // kept; see NxPhysics.h
};

struct NxJointLimitPairDesc
{
    NxJointLimitDesc low, high;
};

struct NxMotorDesc
{
    NxReal velTarget = 0;      // radians per second
    NxReal maxForce = 0;       // newton metres
    bool freeSpin = false;     // the motor only drives, never brakes a faster joint
};

enum NxRevoluteJointFlag
{
    NX_RJF_LIMIT_ENABLED = 1,
    NX_RJF_MOTOR_ENABLED = 2,
    NX_RJF_SPRING_ENABLED = 4,
};

// Rotation about the axis through the anchor. The angle is that of actor 0 relative
// to actor 1, right-handed about actor 0's axis.
class NxRevoluteJointDesc : public NxJointDesc
{
public:
    NxJointLimitPairDesc limit;
    NxMotorDesc motor;
    NxSpringDesc spring;       // targetValue: angle, radians
    NxReal projectionDistance;
    NxReal projectionAngle;
    NxU32 flags;               // NxRevoluteJointFlag
    NxJointProjectionMode projectionMode;

    NxRevoluteJointDesc() : NxJointDesc(NX_JOINT_REVOLUTE) { setToDefault(); }
    void setToDefault() override;
    bool isValid() const override;
};

enum NxD6JointMotion
{
    NX_D6JOINT_MOTION_LOCKED = 0,
    NX_D6JOINT_MOTION_LIMITED = 1,
    NX_D6JOINT_MOTION_FREE = 2,
};

enum NxD6JointDriveType
{
    NX_D6JOINT_DRIVE_POSITION = 1,
    NX_D6JOINT_DRIVE_VELOCITY = 2,
};

enum NxD6JointFlag
{
    NX_D6JOINT_SLERP_DRIVE = 1,    // the slerp drive moves the rotation instead of the swing and twist drives
};

struct NxJointDriveDesc
{
    NxU32 driveType = 0;           // NxD6JointDriveType bits
    NxReal spring = 0;
    NxReal damping = 0;
    NxReal forceLimit = NX_MAX_REAL;
};

struct NxJointLimitSoftDesc
{
    NxReal value = 0;
    NxReal restitution = 0;
    NxReal spring = 0;
    NxReal damping = 0;
};

struct NxJointLimitSoftPairDesc
{
    NxJointLimitSoftDesc low, high;
};

// Six degrees of freedom in the joint frame (x = axis, y = normal, z = axis x
// normal): linear x, y, z; twist about x, swing 1 about y, swing 2 about z.
class NxD6JointDesc : public NxJointDesc
{
public:
    NxD6JointMotion xMotion, yMotion, zMotion;
    NxD6JointMotion swing1Motion, swing2Motion, twistMotion;
    NxJointLimitSoftDesc linearLimit;      // metres, for every limited linear motion
    NxJointLimitSoftDesc swing1Limit;      // radians, symmetric
    NxJointLimitSoftDesc swing2Limit;
    NxJointLimitSoftPairDesc twistLimit;   // radians
    NxJointDriveDesc xDrive, yDrive, zDrive;
    NxJointDriveDesc swingDrive, twistDrive, slerpDrive;
    NxVec3 drivePosition;
    NxQuat driveOrientation;
    NxVec3 driveLinearVelocity;
    NxVec3 driveAngularVelocity;
    NxJointProjectionMode projectionMode;
    NxReal projectionDistance;
    NxReal projectionAngle;
    NxU32 flags;                           // NxD6JointFlag

    NxD6JointDesc() : NxJointDesc(NX_JOINT_D6) { setToDefault(); }
    // All motions free, no drives.
    void setToDefault() override;
    bool isValid() const override;
};

enum NxDistanceJointFlag
{
    NX_DJF_MAX_DISTANCE_ENABLED = 1,
    NX_DJF_MIN_DISTANCE_ENABLED = 2,
    NX_DJF_SPRING_ENABLED = 4,     // the enabled limits become soft: the spring pulls back
};

// Keeps the distance between the two anchors within [minDistance, maxDistance].
class NxDistanceJointDesc : public NxJointDesc
{
public:
    NxReal maxDistance;
    NxReal minDistance;
    NxSpringDesc spring;
    NxU32 flags;                   // NxDistanceJointFlag

    NxDistanceJointDesc() : NxJointDesc(NX_JOINT_DISTANCE) { setToDefault(); }
    void setToDefault() override;
    bool isValid() const override;
};

// A live joint, created and released through its scene; user data is the caller's.
class NxJoint
{
public:
    void* userData = nullptr;

    virtual NxJointType getType() const = 0;
    virtual NxJointState getState() = 0;
    virtual NxScene& getScene() const = 0;
    virtual void getActors(NxActor** actor1, NxActor** actor2) = 0;
    virtual void setBreakable(NxReal maxForce, NxReal maxTorque) = 0;
    virtual void getBreakable(NxReal& maxForce, NxReal& maxTorque) = 0;
    virtual NxRevoluteJoint* isRevoluteJoint() { return nullptr; }
    virtual NxD6Joint* isD6Joint() { return nullptr; }
    virtual NxDistanceJoint* isDistanceJoint() { return nullptr; }

protected:
    virtual ~NxJoint() {}
};

// loadFromDesc replaces the whole description (a broken joint is bound again);
// saveToDesc gives back the description as last loaded.
class NxRevoluteJoint : public NxJoint
{
public:
    virtual void loadFromDesc(const NxRevoluteJointDesc& desc) = 0;
    virtual void saveToDesc(NxRevoluteJointDesc& desc) = 0;
    // Current angle (radians, -pi..pi) and angular velocity (radians per second).
    virtual NxReal getAngle() = 0;
    virtual NxReal getVelocity() = 0;
};

class NxD6Joint : public NxJoint
{
public:
    virtual void loadFromDesc(const NxD6JointDesc& desc) = 0;
    virtual void saveToDesc(NxD6JointDesc& desc) = 0;
    virtual void setDrivePosition(const NxVec3& position) = 0;
    virtual void setDriveOrientation(const NxQuat& orientation) = 0;
    virtual void setDriveLinearVelocity(const NxVec3& velocity) = 0;
    virtual void setDriveAngularVelocity(const NxVec3& velocity) = 0;
};

class NxDistanceJoint : public NxJoint
{
public:
    virtual void loadFromDesc(const NxDistanceJointDesc& desc) = 0;
    virtual void saveToDesc(NxDistanceJointDesc& desc) = 0;
};
