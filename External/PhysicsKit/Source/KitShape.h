// Live shapes. ShapeCore holds what every kind shares and what the scene needs (its
// collision shape, its trigger object, its exact ray test, its mass); ShapeImpl puts
// the public interface of a kind on top of it.
#pragma once

#include "External/PhysicsKit/NxShape.h"
#include "External/PhysicsKit/Source/KitCommon.h"
#include "External/PhysicsKit/Source/KitMass.h"

namespace kit
{

// An exact ray hit in the shape's own frame.
struct LocalHit
{
    btScalar t = 0;
    btVector3 normal = btVector3(0, 0, 0);
    NxU32 face = 0;
    btScalar u = 0, v = 0;
};

// A wheel's settings and its state after the last step.
struct WheelState
{
    NxReal radius = 1;
    NxReal suspensionTravel = 1;
    NxSpringDesc suspension;
    NxTireFunctionDesc longitudal;
    NxTireFunctionDesc lateral;
    NxReal inverseWheelMass = 1;
    NxU32 wheelFlags = 0;
    NxReal motorTorque = 0;
    NxReal brakeTorque = 0;
    NxReal steerAngle = 0;

    ShapeCore* ground = nullptr;
    NxWheelContactData contact;
    btScalar axleSpeed = 0;
};

class ShapeCore
{
public:
    ShapeCore(ActorImpl& actor, const NxShapeDesc& desc, NxShape& face);
    virtual ~ShapeCore();

    ActorImpl& m_Actor;
    NxShape& m_Face;
    const NxShapeType m_Type;
    const NxU32 m_Serial;
    NxMat34 m_LocalPose;
    NxU32 m_Flags;
    NxCollisionGroup m_Group;
    NxMaterialIndex m_Material;
    SkeletonImpl* m_Skeleton = nullptr;
    NxReal m_Density;
    // The simulation library's shape (owned; null for wheels); its user pointer is this.
    btCollisionShape* m_BtShape = nullptr;
    // A trigger's own collision object (owned, while the shape is a trigger).
    btCollisionObject* m_TriggerObject = nullptr;
    // Pose relative to the actor's body frame.
    btTransform m_BodyRelative;
    bool m_Released = false;

    bool isTrigger() const { return (m_Flags & NX_TRIGGER_ENABLE) != 0; }
    bool isSolid() const { return !isTrigger() && m_Type != NX_SHAPE_WHEEL; }
    bool raycastable() const { return m_Type != NX_SHAPE_WHEEL && !(m_Flags & NX_SF_DISABLE_RAYCASTING); }
    btTransform worldTransform() const;
    void setSkeleton(NxCCDSkeleton* skeleton);
    // Makes m_BtShape (again) from the kind's current dimensions.
    void rebuildBtShape();

    virtual btCollisionShape* createBtShape() = 0;
    // Unit-density mass; false for kinds without volume.
    virtual bool massProps(MassProps& props) const = 0;
    // Ray from origin along unit dir, in the shape's frame; a ray that starts inside
    // the shape does not hit it.
    virtual bool raycastLocal(const btVector3& origin, const btVector3& dir, btScalar maxT, LocalHit& hit) const = 0;
    virtual void worldBounds(btVector3& lo, btVector3& hi) const;
    virtual WheelState* wheel() { return nullptr; }
    // Frees the whole shape object.
    virtual void destroy() = 0;
};

// Finds the kit's shape behind a public shape.
ShapeCore* core(NxShape& shape);
// Makes the live shape of a description's kind; null (with a report) when invalid.
ShapeCore* createShape(ActorImpl& actor, const NxShapeDesc& desc);
void destroyShape(ShapeCore* shape);

}  // namespace kit
