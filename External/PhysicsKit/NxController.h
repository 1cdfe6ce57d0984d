// Character controllers: upright capsules moved by the caller, not by the
// simulation. A move sweeps the capsule through the scene and slides it along what it
// touches, climbs steps up to the step offset and refuses slopes steeper than the
// slope limit. Each controller keeps a kinematic actor with a capsule shape in its
// scene so that bodies, triggers and ray casts meet it.
#pragma once

#include "External/PhysicsKit/NxFoundation.h"

class NxActor;
class NxController;
class NxScene;
class NxShape;
struct NxGroupsMask;

enum NxControllerType
{
    NX_CONTROLLER_BOX = 0,
    NX_CONTROLLER_CAPSULE = 1,
};

enum NxHeightFieldAxis
{
    NX_X = 0,
    NX_Y = 1,
    NX_Z = 2,
};

enum NxCCTInteractionFlag
{
    NXIF_INTERACTION_INCLUDE = 0,
    NXIF_INTERACTION_EXCLUDE = 1,
    NXIF_INTERACTION_USE_FILTER = 2,
};

enum NxControllerFlag
{
    NXCC_COLLISION_SIDES = 1,
    NXCC_COLLISION_UP = 2,
    NXCC_COLLISION_DOWN = 4,
};

enum NxControllerAction
{
    NX_ACTION_NONE = 0,
    NX_ACTION_PUSH = 1,
};

enum NxCapsuleClimbingMode
{
    CLIMB_EASY = 0,
    CLIMB_CONSTRAINED = 1,
};

// A shape the controller touched during a move.
struct NxControllerShapeHit
{
    NxController* controller = nullptr;
    NxShape* shape = nullptr;
    NxExtendedVec3 worldPos;    // contact point
    NxVec3 worldNormal;         // surface normal at the contact, towards the controller
    NxU32 id = 0;
    NxVec3 dir;                 // unit direction of the whole move
    NxF32 length = 0;           // length of the whole move
};

struct NxControllersHit
{
    NxController* controller = nullptr;
    NxController* other = nullptr;
};

// Called during NxController::move, on the caller's thread, once per shape (or other
// controller) touched, in the order they were touched. The result is not acted on:
// this kit's controllers push nothing.
class NxUserControllerHitReport
{
public:
    virtual NxControllerAction onShapeHit(const NxControllerShapeHit& hit) = 0;
    virtual NxControllerAction onControllerHit(const NxControllersHit& hit) = 0;
protected:
    virtual ~NxUserControllerHitReport() {}
};

class NxControllerDesc
{
public:
    NxExtendedVec3 position;              // centre of the capsule
    NxHeightFieldAxis upDirection;        // only NX_Y is supported
    NxF32 slopeLimit;                     // cosine of the steepest walkable slope; 0: no limit
    NxF32 skinWidth;                      // gap kept between the capsule and what it touches, metres
    NxF32 stepOffset;                     // highest step climbed, metres
    NxUserControllerHitReport* callback;  // may be null
    NxCCTInteractionFlag interactionFlag;
    void* userData;

    virtual ~NxControllerDesc() {}
    NxControllerType getType() const { return m_Type; }
    virtual void setToDefault();
    virtual bool isValid() const;

protected:
    explicit NxControllerDesc(NxControllerType type) : m_Type(type) { NxControllerDesc::setToDefault(); }

private:
    NxControllerType m_Type;
};

class NxCapsuleControllerDesc : public NxControllerDesc
{
public:
    NxF32 radius;     // > 0
    NxF32 height;     // > 0: distance between the centres of the two half-spheres
    NxCapsuleClimbingMode climbingMode;

    NxCapsuleControllerDesc() : NxControllerDesc(NX_CONTROLLER_CAPSULE) { setToDefault(); }
    void setToDefault() override;
    bool isValid() const override;
};

class NxController
{
public:
    void* userData = nullptr;

    // Moves by disp (metres), colliding with shapes whose group bit is set in
    // activeGroups. Moves shorter than minDist are not carried out. collisionFlags
    // receives NxControllerFlag bits. sharpness (0..1] smooths the filtered position
    // (1: none). groupsMask must be null.
    virtual void move(const NxVec3& disp, NxU32 activeGroups, NxF32 minDist, NxU32& collisionFlags,
                      NxF32 sharpness = 1.0f, const NxGroupsMask* groupsMask = nullptr) = 0;
    // Teleports the capsule's centre.
    virtual bool setPosition(const NxExtendedVec3& position) = 0;
    virtual const NxExtendedVec3& getPosition() const = 0;
    // The position smoothed by the sharpness of the moves, refreshed by
    // NxControllerManager::updateControllers.
    virtual const NxExtendedVec3& getFilteredPosition() const = 0;
    virtual NxActor* getActor() const = 0;
    virtual void setStepOffset(NxF32 offset) = 0;
    virtual void setInteraction(NxCCTInteractionFlag flag) = 0;
    virtual NxCCTInteractionFlag getInteraction() const = 0;
    // false: the controller's actor stops colliding and other controllers pass it.
    virtual void setCollision(bool enabled) = 0;
    // The kit keeps no caches between moves; kept for callers that announce changes.
    virtual void reportSceneChanged() = 0;
    virtual NxControllerType getType() const = 0;

protected:
    virtual ~NxController() {}
};

class NxCapsuleController : public NxController
{
public:
    virtual bool setRadius(NxF32 radius) = 0;
    virtual NxF32 getRadius() const = 0;
    virtual bool setHeight(NxF32 height) = 0;
    virtual NxF32 getHeight() const = 0;
    virtual void setClimbingMode(NxCapsuleClimbingMode mode) = 0;
    virtual NxCapsuleClimbingMode getClimbingMode() const = 0;
};

class NxControllerManager
{
public:
    virtual NxU32 getNbControllers() const = 0;
    virtual NxController* getController(NxU32 index) = 0;
    // Null (with a report to the scene's SDK output stream) for an invalid description.
    virtual NxController* createController(NxScene* scene, const NxControllerDesc& desc) = 0;
    virtual void releaseController(NxController& controller) = 0;
    virtual void purgeControllers() = 0;
    // Refreshes every controller's filtered position.
    virtual void updateControllers() = 0;

protected:
    virtual ~NxControllerManager() {}
};

// The allocator (may be null: the C heap) serves the manager and its controllers and
// must outlive them. Releasing the manager releases its controllers and their actors;
// a scene released first takes the actors with it and leaves the controllers inert.
NxControllerManager* NxCreateControllerManager(NxUserAllocator* allocator);
void NxReleaseControllerManager(NxControllerManager* manager);
