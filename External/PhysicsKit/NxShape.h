// Shapes: the collision geometry of actors, their descriptions and live objects.
// Sizes are in metres; a shape's local pose is relative to its actor's frame.
#pragma once

#include "External/PhysicsKit/NxFoundation.h"

class NxActor;
class NxTriangleMesh;
class NxConvexMesh;
class NxCCDSkeleton;
class NxBoxShape;
class NxSphereShape;
class NxCapsuleShape;
class NxConvexShape;
class NxTriangleMeshShape;
class NxWheelShape;

enum NxShapeType
{
    NX_SHAPE_SPHERE = 1,
    NX_SHAPE_BOX = 2,
    NX_SHAPE_CAPSULE = 3,
    NX_SHAPE_WHEEL = 4,
    NX_SHAPE_CONVEX = 5,
    NX_SHAPE_MESH = 6,
};

enum NxShapeFlag
{
    NX_TRIGGER_ON_ENTER = 1,          // any of the three makes the shape a trigger:
    NX_TRIGGER_ON_LEAVE = 2,          // it does not collide, it reports overlaps
    NX_TRIGGER_ON_STAY = 4,
    NX_TRIGGER_ENABLE = 7,
    NX_SF_DISABLE_RAYCASTING = 0x40,  // ray casts pass through the shape
    NX_SF_DYNAMIC_DYNAMIC_CCD = 0x2000,
};

enum NxCapsuleShapeFlag
{
    NX_SWEPT_SHAPE = 1,
};

enum NxMeshShapeFlag
{
    NX_MESH_SMOOTH_SPHERE_COLLISIONS = 1,
};

// A spring: force = spring * (target - position) - damper * velocity.
struct NxSpringDesc
{
    NxReal spring = 0;
    NxReal damper = 0;
    NxReal targetValue = 0;
    NxSpringDesc() {}
    NxSpringDesc(NxReal s, NxReal d, NxReal target) : spring(s), damper(d), targetValue(target) {}
    bool isValid() const { return spring >= 0 && damper >= 0; }
};

// Tire force against slip: rises from (0, 0) to (extremumSlip, extremumValue), falls
// to (asymptoteSlip, asymptoteValue) and stays there; the value times stiffnessFactor
// is a force in newtons. Slip: see NxWheelShape.
struct NxTireFunctionDesc
{
    NxReal extremumSlip = 1.0f;
    NxReal extremumValue = 0.02f;
    NxReal asymptoteSlip = 2.0f;
    NxReal asymptoteValue = 0.01f;
    NxReal stiffnessFactor = 1000000.0f;

    void setToDefault() { *this = NxTireFunctionDesc(); }
    bool isValid() const;
    // The curve at slip s (s >= 0), without the stiffness factor.
    NxReal hermiteEval(NxReal s) const;
};

class NxShapeDesc
{
public:
    NxMat34 localPose;            // pose in the actor's frame
    NxU32 shapeFlags;             // NxShapeFlag
    NxCollisionGroup group;       // 0..31
    NxMaterialIndex materialIndex;
    NxCCDSkeleton* ccdSkeleton;   // may be null; the caller keeps it alive
    NxReal density;               // > 0, for NxActor::updateMassFromShapes
    NxReal mass;                  // unused by this kit (masses follow from density)
    NxReal skinWidth;             // unused by this kit (the SDK's skin width counts)
    void* userData;
    const char* name;

    virtual ~NxShapeDesc() {}
    NxShapeType getType() const { return m_Type; }
    virtual void setToDefault();
    virtual bool isValid() const;

protected:
    explicit NxShapeDesc(NxShapeType type) : m_Type(type) { NxShapeDesc::setToDefault(); }

private:
    NxShapeType m_Type;
};

class NxBoxShapeDesc : public NxShapeDesc
{
public:
    NxVec3 dimensions;    // half extents, each >= 0

    NxBoxShapeDesc() : NxShapeDesc(NX_SHAPE_BOX) { setToDefault(); }
    void setToDefault() override { NxShapeDesc::setToDefault(); dimensions.zero(); }
    bool isValid() const override;
};

class NxSphereShapeDesc : public NxShapeDesc
{
public:
    NxReal radius;

    NxSphereShapeDesc() : NxShapeDesc(NX_SHAPE_SPHERE) { setToDefault(); }
    void setToDefault() override { NxShapeDesc::setToDefault(); radius = 1.0f; }
    bool isValid() const override;
};

// A capsule along its local Y axis: two half-spheres of radius joined by a cylinder
// of the given height (the distance between the half-spheres' centres).
class NxCapsuleShapeDesc : public NxShapeDesc
{
public:
    NxReal radius;
    NxReal height;
    NxU32 flags;    // NxCapsuleShapeFlag

    NxCapsuleShapeDesc() : NxShapeDesc(NX_SHAPE_CAPSULE) { setToDefault(); }
    void setToDefault() override { NxShapeDesc::setToDefault(); radius = 1.0f; height = 1.0f; flags = 0; }
    bool isValid() const override;
};

class NxConvexShapeDesc : public NxShapeDesc
{
public:
    NxConvexMesh* meshData;    // required
    NxU32 meshFlags;           // NxMeshShapeFlag

    NxConvexShapeDesc() : NxShapeDesc(NX_SHAPE_CONVEX) { setToDefault(); }
    void setToDefault() override { NxShapeDesc::setToDefault(); meshData = nullptr; meshFlags = 0; }
    bool isValid() const override;
};

class NxTriangleMeshShapeDesc : public NxShapeDesc
{
public:
    NxTriangleMesh* meshData;  // required
    NxU32 meshFlags;           // NxMeshShapeFlag
    NxU32 meshPagingMode;      // kept; this kit has no paging

    NxTriangleMeshShapeDesc() : NxShapeDesc(NX_SHAPE_MESH) { setToDefault(); }
    void setToDefault() override { NxShapeDesc::setToDefault(); meshData = nullptr; meshFlags = 0; meshPagingMode = 0; }
    bool isValid() const override;
};

// A wheel: a ray along the local -Y axis from the local pose's origin, as long as the
// suspension travel plus the radius. The wheel rolls along local Z; its axle is local
// X; steerAngle (radians) turns it about local Y. Only on dynamic actors.
class NxWheelShapeDesc : public NxShapeDesc
{
public:
    NxReal radius;
    NxReal suspensionTravel;
    NxSpringDesc suspension;   // targetValue: rest position as a fraction 0..1 of the travel
    NxTireFunctionDesc longitudalTireForceFunction;
    NxTireFunctionDesc lateralTireForceFunction;
    NxReal inverseWheelMass;
    NxU32 wheelFlags;
    NxReal motorTorque;        // newton metres, drives the wheel forward
    NxReal brakeTorque;        // newton metres, >= 0
    NxReal steerAngle;

    NxWheelShapeDesc() : NxShapeDesc(NX_SHAPE_WHEEL) { setToDefault(); }
    void setToDefault() override;
    bool isValid() const override;
};

// A live shape. Created and released through its actor; user data is the caller's.
class NxShape
{
public:
    void* userData = nullptr;

    virtual NxActor& getActor() const = 0;
    virtual NxShapeType getType() const = 0;
    virtual NxBoxShape* isBox() { return nullptr; }
    virtual NxSphereShape* isSphere() { return nullptr; }
    virtual NxCapsuleShape* isCapsule() { return nullptr; }
    virtual NxConvexShape* isConvexMesh() { return nullptr; }
    virtual NxTriangleMeshShape* isTriangleMesh() { return nullptr; }
    virtual NxWheelShape* isWheel() { return nullptr; }

    virtual void setGroup(NxCollisionGroup group) = 0;
    virtual NxCollisionGroup getGroup() const = 0;
    // Sets or clears the flag bits (several at once are allowed, e.g. NX_TRIGGER_ENABLE).
    virtual void setFlag(NxShapeFlag flag, bool value) = 0;
    // The flag bits of the argument that are set.
    virtual NxU32 getFlag(NxShapeFlag flag) const = 0;
    virtual NxU32 getFlags() const = 0;
    virtual void setMaterial(NxMaterialIndex index) = 0;
    virtual NxMaterialIndex getMaterial() const = 0;
    virtual void setLocalPose(const NxMat34& pose) = 0;
    virtual NxMat34 getLocalPose() const = 0;
    // Moves the shape relative to its actor so that it lands at this world pose.
    virtual void setGlobalPose(const NxMat34& pose) = 0;
    virtual NxMat34 getGlobalPose() const = 0;
    virtual void getWorldBounds(NxBounds3& dest) const = 0;
    virtual NxCCDSkeleton* getCCDSkeleton() const = 0;
    virtual void setCCDSkeleton(NxCCDSkeleton* skeleton) = 0;

protected:
    virtual ~NxShape() {}
};

class NxBoxShape : public NxShape
{
public:
    virtual void setDimensions(const NxVec3& halfExtents) = 0;
    virtual NxVec3 getDimensions() const = 0;
};

class NxSphereShape : public NxShape
{
public:
    virtual void setRadius(NxReal radius) = 0;
    virtual NxReal getRadius() const = 0;
};

class NxCapsuleShape : public NxShape
{
public:
    virtual void setDimensions(NxReal radius, NxReal height) = 0;
    virtual void setRadius(NxReal radius) = 0;
    virtual NxReal getRadius() const = 0;
    virtual void setHeight(NxReal height) = 0;
    virtual NxReal getHeight() const = 0;
    virtual NxU32 getCapsuleFlags() const = 0;
};

class NxConvexShape : public NxShape
{
public:
    virtual NxConvexMesh& getConvexMesh() = 0;
    virtual bool saveToDesc(NxConvexShapeDesc& desc) const = 0;
};

class NxTriangleMeshShape : public NxShape
{
public:
    virtual NxTriangleMesh& getTriangleMesh() = 0;
    virtual bool saveToDesc(NxTriangleMeshShapeDesc& desc) const = 0;
};

// What a wheel touches, after the last simulation step.
struct NxWheelContactData
{
    NxVec3 contactPoint;
    NxVec3 contactNormal;
    NxVec3 longitudalDirection;
    NxVec3 lateralDirection;
    NxReal contactForce = 0;        // suspension force, newtons
    NxReal longitudalSlip = 0;
    NxReal lateralSlip = 0;         // radians
    NxReal longitudalImpulse = 0;
    NxReal lateralImpulse = 0;
    NxMaterialIndex otherShapeMaterialIndex = 0;
    NxReal contactPosition = 0;     // distance from the wheel's origin to the ground along the ray
};

// Slip: lateral slip is the angle (radians) between the wheel's rolling direction and
// the ground velocity at the contact. The wheels of this kit roll without spinning
// against the ground: the motor torque pushes and the brake torque holds through the
// longitudinal tire function's extremum (the grip), longitudinal slip stays 0 and the
// axle speed is the rolling speed (see NxPhysics.h).
class NxWheelShape : public NxShape
{
public:
    virtual void setRadius(NxReal radius) = 0;
    virtual NxReal getRadius() const = 0;
    virtual void setSuspensionTravel(NxReal travel) = 0;
    virtual NxReal getSuspensionTravel() const = 0;
    virtual void setSuspension(const NxSpringDesc& spring) = 0;
    virtual NxSpringDesc getSuspension() const = 0;
    virtual void setLongitudalTireForceFunction(const NxTireFunctionDesc& function) = 0;
    virtual NxTireFunctionDesc getLongitudalTireForceFunction() const = 0;
    virtual void setLateralTireForceFunction(const NxTireFunctionDesc& function) = 0;
    virtual NxTireFunctionDesc getLateralTireForceFunction() const = 0;
    virtual void setInverseWheelMass(NxReal inverseMass) = 0;
    virtual NxReal getInverseWheelMass() const = 0;
    virtual void setWheelFlags(NxU32 flags) = 0;
    virtual NxU32 getWheelFlags() const = 0;
    virtual void setMotorTorque(NxReal torque) = 0;
    virtual NxReal getMotorTorque() const = 0;
    virtual void setBrakeTorque(NxReal torque) = 0;
    virtual NxReal getBrakeTorque() const = 0;
    virtual void setSteerAngle(NxReal angle) = 0;
    virtual NxReal getSteerAngle() const = 0;
    // Rotation speed of the wheel about its axle, radians per second.
    virtual NxReal getAxleSpeed() const = 0;
    // The shape the wheel stands on (null when in the air), with the contact's data.
    virtual NxShape* getContact(NxWheelContactData& dest) const = 0;
};
