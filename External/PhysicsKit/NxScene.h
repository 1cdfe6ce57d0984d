// Scenes: a world of actors, joints and materials simulated together, its report
// interfaces and its ray queries.
#pragma once

#include "External/PhysicsKit/NxFoundation.h"

class NxActor;
class NxActorDesc;
class NxJoint;
class NxJointDesc;
class NxMaterial;
class NxMaterialDesc;
class NxPhysicsSDK;
class NxShape;

enum NxTimeStepMethod
{
    NX_TIMESTEP_FIXED = 0,      // steps of maxTimestep, at most maxIter per simulate, remainder kept
    NX_TIMESTEP_VARIABLE = 1,   // one step of exactly the time given to simulate
};

enum NxSceneFlags
{
    NX_SF_SIMULATE_SEPARATE_THREAD = 4,    // accepted; this kit always simulates on the calling thread
};

enum NxSimulationStatus
{
    NX_RIGID_BODY_FINISHED = 1,
    NX_ALL_FINISHED = 0xffffffff,
};

enum NxShapesType
{
    NX_STATIC_SHAPES = 1,     // shapes of static actors
    NX_DYNAMIC_SHAPES = 2,    // shapes of dynamic actors (kinematic ones included)
    NX_ALL_SHAPES = 3,
};

// Contact events of an actor pair, set per pair of actor groups.
enum NxContactPairFlag
{
    NX_NOTIFY_ON_START_TOUCH = 2,
    NX_NOTIFY_ON_END_TOUCH = 4,
    NX_NOTIFY_ON_TOUCH = 8,
};

enum NxTriggerFlag
{
    NX_TRIGGER_STATUS_ENTER = 1,
    NX_TRIGGER_STATUS_LEAVE = 2,
    NX_TRIGGER_STATUS_STAY = 4,
};

enum NxRaycastBit
{
    NX_RAYCAST_SHAPE = 1,
    NX_RAYCAST_IMPACT = 2,
    NX_RAYCAST_NORMAL = 4,
    NX_RAYCAST_FACE_INDEX = 8,
    NX_RAYCAST_DISTANCE = 16,
    NX_RAYCAST_UV = 32,
    NX_RAYCAST_MATERIAL = 128,
};

// Filtering by groups masks is not part of this kit; queries take a null mask.
struct NxGroupsMask
{
    NxU32 bits0 = 0, bits1 = 0, bits2 = 0, bits3 = 0;
};

// faceID, u and v: on triangle-mesh shapes the triangle's index and the barycentric
// coordinates of the impact (impact = (1 - u - v) p0 + u p1 + v p2); on convex shapes
// the hull polygon's index and 0, 0; on boxes, spheres and capsules 0, 0, 0.
struct NxRaycastHit
{
    NxShape* shape = nullptr;
    NxVec3 worldImpact;
    NxVec3 worldNormal;
    NxU32 faceID = 0;
    NxU32 internalFaceID = 0;
    NxReal distance = 0;
    NxReal u = 0, v = 0;
    NxMaterialIndex materialIndex = 0;
    NxU32 flags = 0;    // NxRaycastBit: what was filled
};

// The contact points of an actor pair for one report, walked with
// NxContactStreamIterator. Valid during the onContactNotify call only.
typedef const struct NxContactStreamData* NxConstContactStream;

// Bits of NxContactStreamIterator::getShapeFlags.
enum NxContactStreamShapeFlag
{
    NX_CONTACT_SHAPE0_DELETED = 8,      // the first shape was released during the reports
    NX_CONTACT_SHAPE1_DELETED = 0x10,
};

// The stream holds shape pairs; a shape pair holds patches (points sharing one
// normal); a patch holds points. Each goNext* must be called before reading the first
// element at its level, as in:
//   NxContactStreamIterator i(stream);
//   while (i.goNextPair()) while (i.goNextPatch()) while (i.goNextPoint()) use(i.getPoint());
class NxContactStreamIterator
{
public:
    explicit NxContactStreamIterator(NxConstContactStream stream);
    bool goNextPair();
    bool goNextPatch();
    bool goNextPoint();
    NxU32 getNumPairs() const;
    NxShape* getShape(NxU32 index) const;
    NxU16 getShapeFlags() const;
    NxU32 getNumPatches() const;
    NxU32 getNumPatchesRemaining() const;
    // Unit normal pointing from the pair's second actor towards its first.
    const NxVec3& getPatchNormal() const;
    NxU32 getNumPoints() const;
    NxU32 getNumPointsRemaining() const;
    const NxVec3& getPoint() const;
    // Signed distance of the surfaces at the point (negative: penetration), metres.
    NxReal getSeparation() const;
    // Force along the patch normal at the point during the step, newtons.
    NxReal getPointNormalForce() const;

private:
    NxConstContactStream m_Stream;
    int m_Pair = -1, m_Patch = -1, m_Point = -1;
};

struct NxContactPair
{
    NxActor* actors[2] = {nullptr, nullptr};
    NxConstContactStream stream = nullptr;
    NxVec3 sumNormalForce;      // on actors[0] during the step, newtons
    NxVec3 sumFrictionForce;    // on actors[0]
    bool isDeletedActor[2] = {false, false};    // released during the reports
};

// Report interfaces. The kit calls them on the caller's thread inside fetchResults,
// after the step: actors, shapes and joints may be read and changed from them.
class NxUserContactReport
{
public:
    // events: NxContactPairFlag bits that happened this step and that the pair's
    // actor-group flags ask for.
    virtual void onContactNotify(NxContactPair& pair, NxU32 events) = 0;
protected:
    virtual ~NxUserContactReport() {}
};

class NxUserTriggerReport
{
public:
    virtual void onTrigger(NxShape& triggerShape, NxShape& otherShape, NxTriggerFlag status) = 0;
protected:
    virtual ~NxUserTriggerReport() {}
};

class NxUserNotify
{
public:
    // The joint exceeded its break force or torque this step and no longer acts;
    // breakingImpulse is the force (or, when the torque broke it, the torque) that
    // did it. Return true to have the kit release the joint right after the call.
    virtual bool onJointBreak(NxReal breakingImpulse, NxJoint& brokenJoint) = 0;
    virtual void onWake(NxActor** actors, NxU32 count) = 0;
    virtual void onSleep(NxActor** actors, NxU32 count) = 0;
protected:
    virtual ~NxUserNotify() {}
};

class NxSceneDesc
{
public:
    NxVec3 gravity;
    NxUserNotify* userNotify;
    NxUserTriggerReport* userTriggerReport;
    NxUserContactReport* userContactReport;
    NxReal maxTimestep;                 // seconds, > 0
    NxU32 maxIter;                      // >= 1
    NxTimeStepMethod timeStepMethod;
    NxU32 flags;                        // NxSceneFlags

    NxSceneDesc() { setToDefault(); }
    // No gravity, no reports, fixed steps of 1/60 s up to 8 per call, flags 4.
    void setToDefault();
    bool isValid() const;
};

// A scene. Everything runs on the calling thread: simulate() performs the step,
// fetchResults() delivers its reports. Not for use from several threads at once.
class NxScene
{
public:
    virtual NxPhysicsSDK& getPhysicsSDK() = 0;

    virtual void setGravity(const NxVec3& gravity) = 0;
    virtual void getGravity(NxVec3& gravity) = 0;
    virtual void setTiming(NxReal maxTimestep = 1.0f / 60.0f, NxU32 maxIter = 8, NxTimeStepMethod method = NX_TIMESTEP_FIXED) = 0;
    virtual void getTiming(NxReal& maxTimestep, NxU32& maxIter, NxTimeStepMethod& method) const = 0;

    // Advances the scene by elapsedTime seconds (>= 0; 0 does nothing).
    virtual void simulate(NxReal elapsedTime) = 0;
    virtual bool checkResults(NxSimulationStatus status, bool block = false) = 0;
    // Calls the report interfaces for what the steps since the last call produced.
    // Always true.
    virtual bool fetchResults(NxSimulationStatus status, bool block = false, NxU32* errorState = nullptr) = 0;
    virtual void flushStream() = 0;
    virtual void flushCaches() = 0;

    // Null (with a report) for an invalid description.
    virtual NxActor* createActor(const NxActorDesc& desc) = 0;
    virtual void releaseActor(NxActor& actor) = 0;
    virtual NxU32 getNbActors() const = 0;
    virtual NxActor** getActors() = 0;
    virtual NxU32 getNbStaticShapes() const = 0;
    virtual NxU32 getNbDynamicShapes() const = 0;

    virtual NxJoint* createJoint(const NxJointDesc& desc) = 0;
    virtual void releaseJoint(NxJoint& joint) = 0;
    virtual NxU32 getNbJoints() const = 0;

    virtual NxMaterial* createMaterial(const NxMaterialDesc& desc) = 0;
    virtual void releaseMaterial(NxMaterial& material) = 0;
    virtual NxMaterial* getMaterialFromIndex(NxMaterialIndex index) = 0;
    virtual NxU32 getNbMaterials() const = 0;

    // Whether shapes of groups a and b (0..31) collide; all pairs do at first.
    virtual void setGroupCollisionFlag(NxCollisionGroup a, NxCollisionGroup b, bool collide) = 0;
    virtual bool getGroupCollisionFlag(NxCollisionGroup a, NxCollisionGroup b) const = 0;
    // NxContactPairFlag bits reported for actor pairs of these groups (both orders); 0 at first.
    virtual void setActorGroupPairFlags(NxActorGroup a, NxActorGroup b, NxU32 flags) = 0;
    virtual NxU32 getActorGroupPairFlags(NxActorGroup a, NxActorGroup b) const = 0;

    virtual void setUserContactReport(NxUserContactReport* report) = 0;
    virtual NxUserContactReport* getUserContactReport() const = 0;
    virtual void setUserTriggerReport(NxUserTriggerReport* report) = 0;
    virtual NxUserTriggerReport* getUserTriggerReport() const = 0;
    virtual void setUserNotify(NxUserNotify* notify) = 0;
    virtual NxUserNotify* getUserNotify() const = 0;

    // The closest shape on the ray within maxDist (NX_MAX_F32: unlimited) whose group
    // bit is set in groups; null when none. Shapes with NX_SF_DISABLE_RAYCASTING and
    // wheel shapes are skipped; a ray that starts inside a shape does not hit it.
    virtual NxShape* raycastClosestShape(const NxRay& worldRay, NxShapesType shapeType, NxRaycastHit& hit,
                                         NxU32 groups = 0xffffffff, NxReal maxDist = NX_MAX_F32,
                                         NxU32 hintFlags = 0xffffffff, const NxGroupsMask* groupsMask = nullptr,
                                         NxShape** cache = nullptr) const = 0;
    virtual bool raycastAnyShape(const NxRay& worldRay, NxShapesType shapeType, NxU32 groups = 0xffffffff,
                                 NxReal maxDist = NX_MAX_F32, const NxGroupsMask* groupsMask = nullptr,
                                 NxShape** cache = nullptr) const = 0;

protected:
    virtual ~NxScene() {}
};
