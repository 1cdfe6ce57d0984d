// A scene: one discrete dynamics world of the simulation library, stepped on the
// calling thread, plus what the kit adds around it: materials, group filtering,
// report bookkeeping and exact queries.
#pragma once

#include <functional>
#include <vector>

#include "External/PhysicsKit/NxMaterial.h"
#include "External/PhysicsKit/NxScene.h"
#include "External/PhysicsKit/Source/KitCommon.h"

struct NxContactStreamData
{
    struct Point
    {
        NxVec3 point;
        NxReal separation;
        NxReal normalForce;
    };
    struct Patch
    {
        NxVec3 normal;
        NxU32 firstPoint, numPoints;
    };
    struct ShapePair
    {
        NxShape* shapes[2];
        void* cores[2];    // the kit's shapes behind them
        NxU16 flags;
        NxU32 firstPatch, numPatches;
    };
    std::vector<ShapePair> pairs;
    std::vector<Patch> patches;
    std::vector<Point> points;

    void clear() { pairs.clear(); patches.clear(); points.clear(); }
};

namespace kit
{

class MaterialImpl final : public NxMaterial, public KitObject
{
public:
    MaterialImpl(SceneImpl& scene, NxMaterialIndex index, const NxMaterialDesc& desc) : m_Scene(scene), m_Index(index), m_Desc(desc) {}

    NxMaterialIndex getMaterialIndex() override { return m_Index; }
    void loadFromDesc(const NxMaterialDesc& desc) override;
    void saveToDesc(NxMaterialDesc& desc) const override { desc = m_Desc; }
    NxScene& getScene() const override;
    void setDynamicFriction(NxReal value) override { m_Desc.dynamicFriction = value; }
    NxReal getDynamicFriction() const override { return m_Desc.dynamicFriction; }
    void setStaticFriction(NxReal value) override { m_Desc.staticFriction = value; }
    NxReal getStaticFriction() const override { return m_Desc.staticFriction; }
    void setRestitution(NxReal value) override { m_Desc.restitution = btClamped(value, 0.0f, 1.0f); }
    NxReal getRestitution() const override { return m_Desc.restitution; }
    void setDynamicFrictionV(NxReal value) override { m_Desc.dynamicFrictionV = value; }
    NxReal getDynamicFrictionV() const override { return m_Desc.dynamicFrictionV; }
    void setStaticFrictionV(NxReal value) override { m_Desc.staticFrictionV = value; }
    NxReal getStaticFrictionV() const override { return m_Desc.staticFrictionV; }
    void setDirOfAnisotropy(const NxVec3& direction) override { m_Desc.dirOfAnisotropy = direction; }
    NxVec3 getDirOfAnisotropy() const override { return m_Desc.dirOfAnisotropy; }
    void setFlags(NxU32 flags) override { m_Desc.flags = flags; }
    NxU32 getFlags() const override { return m_Desc.flags; }
    void setFrictionCombineMode(NxCombineMode mode) override { m_Desc.frictionCombineMode = mode; }
    NxCombineMode getFrictionCombineMode() const override { return m_Desc.frictionCombineMode; }
    void setRestitutionCombineMode(NxCombineMode mode) override { m_Desc.restitutionCombineMode = mode; }
    NxCombineMode getRestitutionCombineMode() const override { return m_Desc.restitutionCombineMode; }

    const NxMaterialDesc& desc() const { return m_Desc; }

private:
    SceneImpl& m_Scene;
    NxMaterialIndex m_Index;
    NxMaterialDesc m_Desc;
};

// A query hit with the kit's shape, in world space.
struct QueryHit
{
    ShapeCore* shape = nullptr;
    btScalar distance = 0;
    btVector3 point, normal;
    NxU32 face = 0;
    btScalar u = 0, v = 0;
};

// Decides which shapes a query looks at (besides its type and group filters).
using ShapeFilter = std::function<bool(const ShapeCore&)>;

// Installs the simulation library's global hooks the kit relies on (material
// combination per contact, group filtering inside compounds).
void installCallbacks();

// The scene's broadphase. What is added or moved between two steps gets its
// pairs once, at the next step, from one pass over the whole tree: building a
// level adds and places thousands of static boxes between two steps, and each
// looking through the growing, not yet balanced tree made the build
// quadratic. A step that follows no such change looks only around the boxes
// that leave their margin in it, as the library does: a pass over the whole
// tree in every step cost a settled scene more than the rest of its broadphase.
class Broadphase final : public btDbvtBroadphase
{
public:
    Broadphase() { m_deferedcollide = true; }
    btBroadphaseProxy* createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int shapeType, void* userPtr, int collisionFilterGroup,
                                   int collisionFilterMask, btDispatcher* dispatcher) override
    {
        m_deferedcollide = true;
        return btDbvtBroadphase::createProxy(aabbMin, aabbMax, shapeType, userPtr, collisionFilterGroup, collisionFilterMask, dispatcher);
    }
    void setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax, btDispatcher* dispatcher) override
    {
        if (!m_Stepping)
            m_deferedcollide = true;
        btDbvtBroadphase::setAabb(proxy, aabbMin, aabbMax, dispatcher);
    }
    void calculateOverlappingPairs(btDispatcher* dispatcher) override
    {
        btDbvtBroadphase::calculateOverlappingPairs(dispatcher);
        m_deferedcollide = false;
    }
    // Set around a step: the boxes it moves are looked around as they move.
    void setStepping(bool stepping) { m_Stepping = stepping; }

private:
    bool m_Stepping = false;
};

class SceneImpl final : public NxScene, public KitObject
{
public:
    SceneImpl(SdkImpl& sdk, const NxSceneDesc& desc);
    ~SceneImpl() override;

    // NxScene
    NxPhysicsSDK& getPhysicsSDK() override;
    void setGravity(const NxVec3& gravity) override;
    void getGravity(NxVec3& gravity) override;
    void setTiming(NxReal maxTimestep, NxU32 maxIter, NxTimeStepMethod method) override;
    void getTiming(NxReal& maxTimestep, NxU32& maxIter, NxTimeStepMethod& method) const override;
    void simulate(NxReal elapsedTime) override;
    bool checkResults(NxSimulationStatus, bool) override { return true; }
    bool fetchResults(NxSimulationStatus status, bool block, NxU32* errorState) override;
    void flushStream() override {}
    void flushCaches() override {}
    NxActor* createActor(const NxActorDesc& desc) override;
    void releaseActor(NxActor& actor) override;
    NxU32 getNbActors() const override { return NxU32(m_Actors.size()); }
    NxActor** getActors() override;
    NxU32 getNbStaticShapes() const override;
    NxU32 getNbDynamicShapes() const override;
    NxJoint* createJoint(const NxJointDesc& desc) override;
    void releaseJoint(NxJoint& joint) override;
    NxU32 getNbJoints() const override { return NxU32(m_Joints.size()); }
    NxMaterial* createMaterial(const NxMaterialDesc& desc) override;
    void releaseMaterial(NxMaterial& material) override;
    NxMaterial* getMaterialFromIndex(NxMaterialIndex index) override;
    NxU32 getNbMaterials() const override;
    void setGroupCollisionFlag(NxCollisionGroup a, NxCollisionGroup b, bool collide) override;
    bool getGroupCollisionFlag(NxCollisionGroup a, NxCollisionGroup b) const override;
    void setActorGroupPairFlags(NxActorGroup a, NxActorGroup b, NxU32 flags) override;
    NxU32 getActorGroupPairFlags(NxActorGroup a, NxActorGroup b) const override;
    void setUserContactReport(NxUserContactReport* report) override { m_ContactReport = report; }
    NxUserContactReport* getUserContactReport() const override { return m_ContactReport; }
    void setUserTriggerReport(NxUserTriggerReport* report) override { m_TriggerReport = report; }
    NxUserTriggerReport* getUserTriggerReport() const override { return m_TriggerReport; }
    void setUserNotify(NxUserNotify* notify) override { m_Notify = notify; }
    NxUserNotify* getUserNotify() const override { return m_Notify; }
    NxShape* raycastClosestShape(const NxRay& worldRay, NxShapesType shapeType, NxRaycastHit& hit, NxU32 groups,
                                 NxReal maxDist, NxU32 hintFlags, const NxGroupsMask* groupsMask, NxShape** cache) const override;
    bool raycastAnyShape(const NxRay& worldRay, NxShapesType shapeType, NxU32 groups, NxReal maxDist,
                         const NxGroupsMask* groupsMask, NxShape** cache) const override;

    // Inside the kit
    SdkImpl& sdk() { return m_Sdk; }
    btDiscreteDynamicsWorld& world() { return *m_World; }
    btCollisionShape* emptyShape() { return m_EmptyShape; }
    NxUserOutputStream* output() const;
    NxUserAllocator* allocator() const;
    const MaterialImpl& material(NxMaterialIndex index) const;
    NxU32 groupRow(NxCollisionGroup group) const { return group < 32 ? m_GroupCollide[group] : 0; }
    bool groupsCollide(NxU32 bitsA, NxU32 bitsB) const;
    // The groups that collide with every group.
    NxU32 groupsMeetingAll() const { return m_GroupsMeetingAll; }
    bool dispatching() const { return m_Dispatching; }
    NxU32 nextSerial() { return ++m_Serial; }

    // Actors register their dynamic bodies for the per-step work.
    void addDynamic(ActorImpl& actor);
    void removeDynamic(ActorImpl& actor);
    // Forget everything pending that refers to a released actor or shape.
    void forgetActor(ActorImpl& actor);
    void forgetShape(ShapeCore& shape);
    // Actors count the trigger objects they put into the world and take out.
    void triggerEntered() { ++m_TriggersInWorld; }
    void triggerLeft() { --m_TriggersInWorld; }
    // Wakes the bodies touching an object that is about to go.
    void wakeTouching(const btCollisionObject& object);
    // A shape released during the reports: freed once they are over.
    void keepReleased(ShapeCore& shape);
    void addController(ControllerImpl& controller) { m_Controllers.push_back(&controller); }
    void removeController(ControllerImpl& controller);
    // The joint solve, for the benchmarks that compare its methods on one scene.
    ConstraintSolver& constraintSolver() { return *m_Solver; }

    // Closest hit of a ray (unit dir) among shapes that pass the filter; false for none.
    bool raycast(const btVector3& origin, const btVector3& dir, btScalar maxDist, NxU32 groups, NxShapesType type,
                 const ShapeFilter& filter, bool any, QueryHit& hit) const;
    // Closest hit of a capsule (along Y, rotated by rotation) swept from -> to.
    bool sweepCapsule(btScalar radius, btScalar height, const btTransform& from, const btVector3& to,
                      const ShapeFilter& filter, QueryHit& hit) const;

private:
    struct PairKey
    {
        uint64_t key;
        void* a;
        void* b;
        NxU32 first, count;    // contacts: the pair's run in m_Manifolds
        bool operator<(const PairKey& other) const { return key < other.key; }
    };
    struct ContactEvent
    {
        ActorImpl* actors[2];
        bool deleted[2];
        NxU32 events;
        NxVec3 normalForce, frictionForce;
        size_t stream;
    };
    struct TriggerEvent
    {
        ShapeCore* trigger;
        ShapeCore* other;
        NxTriggerFlag status;
    };
    struct ContactManifold
    {
        uint64_t key;
        ActorImpl* lo;
        ActorImpl* hi;
        const btPersistentManifold* manifold;
    };

    void step(btScalar dt);
    void beforeStep(btScalar dt);
    void afterStep(btScalar dt);
    void gatherContacts(btScalar dt);
    void gatherTriggers();
    void gatherJointBreaks();
    void gatherSleepChange(ActorImpl& actor);
    void fillStream(NxContactStreamData& stream, const ContactManifold* first, const ContactManifold* last,
                    NxVec3& normalForce, NxVec3& frictionForce, btScalar dt) const;
    void freeReleased();

    SdkImpl& m_Sdk;
    btDefaultCollisionConfiguration* m_Configuration = nullptr;
    btCollisionDispatcher* m_Dispatcher = nullptr;
    Broadphase* m_Broadphase = nullptr;
    ConstraintSolver* m_Solver = nullptr;
    btDiscreteDynamicsWorld* m_World = nullptr;
    btOverlapFilterCallback* m_Filter = nullptr;
    btCollisionShape* m_EmptyShape = nullptr;

    btVector3 m_Gravity;
    NxReal m_MaxTimestep;
    NxU32 m_MaxIter;
    NxTimeStepMethod m_Method;
    NxReal m_Accumulator = 0;
    NxU32 m_Serial = 0;
    NxU32 m_TriggersInWorld = 0;

    std::vector<ActorImpl*> m_Actors;
    std::vector<NxActor*> m_ActorFaces;
    std::vector<ActorImpl*> m_Dynamics;
    std::vector<JointCore*> m_Joints;
    std::vector<MaterialImpl*> m_Materials;
    std::vector<ControllerImpl*> m_Controllers;
    NxU32 m_GroupCollide[32];
    NxU32 m_GroupsMeetingAll = 0xffffffffu;
    std::vector<std::pair<NxU32, NxU32>> m_PairFlags;    // (a << 16 | b, flags), both orders

    NxUserContactReport* m_ContactReport = nullptr;
    NxUserTriggerReport* m_TriggerReport = nullptr;
    NxUserNotify* m_Notify = nullptr;

    // Report bookkeeping: pairs touching after the last step, and what waits for fetchResults.
    std::vector<PairKey> m_Touching, m_TouchingNow;
    std::vector<PairKey> m_Overlapping, m_OverlappingNow;
    std::vector<ContactManifold> m_Manifolds;
    std::vector<ContactEvent> m_ContactEvents;
    std::vector<NxContactStreamData> m_Streams;
    size_t m_StreamsUsed = 0;
    std::vector<TriggerEvent> m_TriggerEvents;
    std::vector<std::pair<JointCore*, NxReal>> m_Breaks;
    std::vector<NxActor*> m_Woken, m_Slept;
    bool m_Dispatching = false;
    std::vector<ActorImpl*> m_ReleasedActors;
    std::vector<ShapeCore*> m_ReleasedShapes;
};

}  // namespace kit
