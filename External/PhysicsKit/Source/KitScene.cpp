/*
 * Runs a scene on a Bullet dynamics world and turns what happens in it into reports for the user.
 * simulate() splits the caller's time into steps; a step prepares actors and joints, lets Bullet
 * solve, then queues events by comparing this step's touching pairs with those of the step before.
 * The collision callbacks decide which pairs may meet and with what friction, and they note which
 * child shapes touched. fetchResults() delivers the queues, and while it does, m_Dispatching
 * refuses new steps and delays the deletion of released actors and shapes. The scene owns its
 * actors, joints and materials, and the end of the code checks descriptions and walks the contact
 * streams handed to reports.
 */
#include "External/PhysicsKit/Source/KitScene.h"

#include <algorithm>

#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionShapes/btEmptyShape.h>

#include "External/PhysicsKit/NxActor.h"
#include "External/PhysicsKit/Source/KitActor.h"
#include "External/PhysicsKit/Source/KitController.h"
#include "External/PhysicsKit/Source/KitJoint.h"
#include "External/PhysicsKit/Source/KitSdk.h"
#include "External/PhysicsKit/Source/KitShape.h"
#include "External/PhysicsKit/Source/KitSolver.h"

namespace kit
{

namespace
{

// Contacts slower than this along the surface hold with static friction.
constexpr btScalar kSlideSpeed = btScalar(0.005);

// For a trigger object both fields are set, actor being the trigger's owner, so code that wants
// solid bodies has to test trigger as well. An object that is not the kit's leaves both null.
struct ObjectInfo
{
    ActorImpl* actor = nullptr;
    ShapeCore* trigger = nullptr;
};

ObjectInfo objectInfo(const btCollisionObject* object)
{
    ObjectInfo info;
    // The user index must be read first: it says which type the untyped user pointer was stored
    // as.
    switch (object->getUserIndex()) {
    case kActorObject:
        info.actor = static_cast<ActorImpl*>(object->getUserPointer());
        break;
    case kTriggerObject:
        info.trigger = static_cast<ShapeCore*>(object->getUserPointer());
        info.actor = &info.trigger->m_Actor;
        break;
    }
    return info;
}

// Which object pairs the broadphase keeps: never two parts of one actor, never two
// triggers, never two objects that cannot move; groups are checked every step.
class OverlapFilter : public btOverlapFilterCallback
{
public:
    // Bullet asks this when two boxes begin to overlap and then keeps the pair. That suits facts
    // about the actors, but not group flags, which may change while the pair lives.
    bool needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const override
    {
        ObjectInfo a = objectInfo(static_cast<btCollisionObject*>(proxy0->m_clientObject));
        ObjectInfo b = objectInfo(static_cast<btCollisionObject*>(proxy1->m_clientObject));
        // Objects that are not the kit's follow Bullet's usual rule: each one's group must be in
        // the other's mask.
        if (!a.actor || !b.actor)
            return (proxy0->m_collisionFilterGroup & proxy1->m_collisionFilterMask) && (proxy1->m_collisionFilterGroup & proxy0->m_collisionFilterMask);
        if (a.actor == b.actor || (a.trigger && b.trigger))
            return false;
        // A body without children has nothing to touch with. The test skips trigger objects, which
        // carry a shape of their own even when their actor has no children.
        if ((!a.trigger && a.actor->m_Children.empty()) || (!b.trigger && b.actor->m_Children.empty()))
            return false;
        // One dynamic actor is enough here, so a static trigger notices a dynamic body but makes
        // no pair with a wall.
        if (a.trigger || b.trigger)
            return a.actor->m_Dynamic || b.actor->m_Dynamic;
        return a.actor->simulated() || b.actor->simulated();
    }
};

// Empties the points but keeps the pair's algorithm and manifolds, so the pair can collide again
// next step without new allocations.
void clearContacts(btBroadphasePair& pair)
{
    // A pair has no algorithm until it is first let through to the default near callback, and then
    // there are no contacts to clear.
    if (!pair.m_algorithm)
        return;
    // Kept between calls: a steady step allocates nothing.
    static thread_local btManifoldArray manifolds;
    // getAllContactManifolds() appends, so the entries of the last call must go first. resize(0)
    // drops them and keeps the memory.
    manifolds.resize(0);
    pair.m_algorithm->getAllContactManifolds(manifolds);
    for (int i = 0; i < manifolds.size(); ++i)
        manifolds[i]->clearManifold();
}

// The scene's dispatcher, through which the near callback finds the scene.
class Dispatcher final : public btCollisionDispatcher
{
public:
    // The scene passes itself while still under construction, so the reference is stored here and
    // not used.
    Dispatcher(btCollisionConfiguration* configuration, const SceneImpl& scene) : btCollisionDispatcher(configuration), m_Scene(scene) {}
    const SceneImpl& scene() const { return m_Scene; }

private:
    const SceneImpl& m_Scene;
};

bool isKitObject(int role)
{
    return role == kActorObject || role == kTriggerObject;
}

// The groups and triggers of a pair of the kit's objects: false when the pair
// is to get no contacts this step.
__attribute__((noinline)) bool admitPair(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btCollisionObject* object0,
                                         const btCollisionObject* object1, int role0, int role1)
{
    // The cast holds because the scene's constructor installs nearCallback on a Dispatcher and on
    // no other kind.
    const SceneImpl& scene = static_cast<const Dispatcher&>(dispatcher).scene();
    // The second user index holds an object's groups as bits, so a body may belong to several at
    // once. This asks whether any group of one meets any of the other.
    if (!scene.groupsCollide(NxU32(object0->getUserIndex2()), NxU32(object1->getUserIndex2()))) {
        // Contacts of a pair whose groups stopped colliding must not linger.
        clearContacts(pair);
        return false;
    }
    // A trigger's contact points live for one step: kept points would follow a
    // body that passes through with their first normal and never leave.
    // (Pairs the library skips, such as a sleeping body in a static trigger, keep theirs.)
    if ((role0 == kTriggerObject || role1 == kTriggerObject) && dispatcher.needsCollision(object0, object1))
        clearContacts(pair);
    return true;
}

// Bullet calls this for each overlapping pair in each step. Returning before defaultNearCallback()
// gives the pair no new contacts, though the pair itself stays for the next step.
void nearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info)
{
    const btCollisionObject* object0 = static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    const btCollisionObject* object1 = static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    const int role0 = object0->getUserIndex(), role1 = object1->getUserIndex();
    if (isKitObject(role0) && isKitObject(role1)) {
        // Most pairs are two bodies, one of them in a group that meets every group.
        const NxU32 groups0 = NxU32(object0->getUserIndex2()), groups1 = NxU32(object1->getUserIndex2());
        // If a group of object0 meets all groups, any nonempty groups1 must collide: with
        // groupsMeetingAll() at 0x1, groups 0x1 against 0x20 pass at once. Zero bits meet nothing,
        // hence the groups1 test. When just object1 has such a group, admitPair() finds the same
        // answer the longer way.
        const bool plain = role0 == kActorObject && role1 == kActorObject && groups1 != 0 &&
                           (groups0 & static_cast<const Dispatcher&>(dispatcher).scene().groupsMeetingAll()) != 0;
        if (!plain && !admitPair(pair, dispatcher, object0, object1, role0, role1))
            return;
    }
    btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
}

// Group filtering between the shapes inside compounds.
bool childPairFilter(const btCollisionShape* shape0, const btCollisionShape* shape1)
{
    // admitPair() judges whole bodies, so an admitted pair can still hold children that must not
    // meet. If a body has shapes in groups 1 and 2 and group 3 collides with 1 alone, this drops
    // the pairs of 2 and 3.
    const ShapeCore* a = static_cast<const ShapeCore*>(shape0->getUserPointer());
    const ShapeCore* b = static_cast<const ShapeCore*>(shape1->getUserPointer());
    // A shape without a kit shape behind it has no group to test, so it collides.
    if (!a || !b)
        return true;
    return a->m_Actor.m_Scene.groupsCollide(groupBit(a->m_Group), groupBit(b->m_Group));
}

// The kit shape a contact point belongs to, and its child index in a compound.
ShapeCore* contactShape(const btCollisionObjectWrapper* wrapper, int& child)
{
    // Wrappers link from the innermost part, such as one triangle of a mesh, up to the whole
    // object. The root tells whether the object is a compound.
    const btCollisionObjectWrapper* root = wrapper;
    while (root->m_parent)
        root = root->m_parent;
    const btCollisionShape* shape = root->m_shape;
    child = 0;
    if (shape->isCompound()) {
        const btCollisionObjectWrapper* w = wrapper;
        // Stops at the wrapper right below the root, which is the compound's child. For triangle
        // 17 of a mesh that is child 2, this climbs from the triangle to the mesh and yields 2,
        // not 17.
        while (w->m_parent && w->m_parent != root)
            w = w->m_parent;
        if (w != root) {
            child = w->m_index;
            shape = w->m_shape;
        }
    }
    return static_cast<ShapeCore*>(shape->getUserPointer());
}

// For 0.2 and 0.6 the minimum is 0.2, the product 0.12, the maximum 0.6 and the average, which is
// the default case, 0.4.
btScalar combine(btScalar a, btScalar b, NxCombineMode mode)
{
    switch (mode) {
    case NX_CM_MIN: return btMin(a, b);
    case NX_CM_MULTIPLY: return a * b;
    case NX_CM_MAX: return btMax(a, b);
    default: return (a + b) / 2;
    }
}

btVector3 velocityAt(const btCollisionObject* object, const btVector3& point)
{
    // An object that is no rigid body counts as standing still.
    const btRigidBody* body = btRigidBody::upcast(object);
    if (!body)
        return btVector3(0, 0, 0);
    // Bullet wants the offset from the centre of mass, not a world point, and adds the part of the
    // velocity that comes from spin.
    return body->getVelocityInLocalPoint(point - body->getCenterOfMassPosition());
}

// Every new or refreshed contact point: the friction and restitution of the two
// shapes' materials (static friction while the surfaces hold, dynamic friction while
// they slide), and the shapes' compound child indices for the reports.
bool contactAdded(btManifoldPoint& point, const btCollisionObjectWrapper* wrapper0, int, int,
                  const btCollisionObjectWrapper* wrapper1, int, int)
{
    int child0, child1;
    ShapeCore* shape0 = contactShape(wrapper0, child0);
    ShapeCore* shape1 = contactShape(wrapper1, child1);
    // The part ids are taken over to carry child indices from here to fillStream() and
    // gatherTriggers(), which look the shapes up again through child().
    point.m_partId0 = child0;
    point.m_partId1 = child1;
    // Without two kit shapes there are no materials to read, so the friction and restitution
    // Bullet worked out stay.
    if (!shape0 || !shape1)
        return false;
    SceneImpl& scene = shape0->m_Actor.m_Scene;
    const NxMaterialDesc& m0 = scene.material(shape0->m_Material).desc();
    const NxMaterialDesc& m1 = scene.material(shape1->m_Material).desc();

    if ((m0.flags | m1.flags) & NX_MF_DISABLE_FRICTION) {
        point.m_combinedFriction = 0;
    } else {
        // When the materials disagree, the mode with the greater enum value wins: a material set
        // to average yields to one set to maximum.
        NxCombineMode mode = NxCombineMode(btMax(int(m0.frictionCombineMode), int(m1.frictionCombineMode)));
        const btScalar holding = combine(m0.staticFriction, m1.staticFriction, mode);
        const btScalar sliding = combine(m0.dynamicFriction, m1.dynamicFriction, mode);
        // Materials whose two frictions agree (the default ones do) need not
        // know whether the surfaces slide.
        point.m_combinedFriction = holding;
        // Where the two values agree, the velocities of both bodies need not be worked out for the
        // point.
        if (sliding != holding) {
            btVector3 relative = velocityAt(wrapper0->getCollisionObject(), point.getPositionWorldOnA()) -
                                 velocityAt(wrapper1->getCollisionObject(), point.getPositionWorldOnB());
            const btVector3& n = point.m_normalWorldOnB;
            // Taking away the part along the normal leaves the sliding velocity. Squares are
            // compared to save a root: sliding at 0.01 gives 0.0001, above 0.000025, so dynamic
            // friction applies.
            if ((relative - n * n.dot(relative)).length2() > kSlideSpeed * kSlideSpeed)
                point.m_combinedFriction = sliding;
        }
    }
    NxCombineMode mode = NxCombineMode(btMax(int(m0.restitutionCombineMode), int(m1.restitutionCombineMode)));
    point.m_combinedRestitution = combine(m0.restitution, m1.restitution, mode);
    return true;
}

template <class T, class Pred>
void eraseIf(std::vector<T>& v, Pred pred)
{
    // remove_if keeps the order of what stays. m_Touching and m_Overlapping depend on it, because
    // the merges in the gather methods need them sorted by key.
    v.erase(std::remove_if(v.begin(), v.end(), pred), v.end());
}

}  // namespace

void installCallbacks()
{
    // These hooks are global to Bullet and shared by all scenes of the process. The functions
    // therefore find their scene through the shapes, and installing them again changes nothing.
    gContactAddedCallback = contactAdded;
    gCompoundChildShapePairCallback = childPairFilter;
}

void MaterialImpl::loadFromDesc(const NxMaterialDesc& desc)
{
    // A refused description leaves the old values in force. An accepted one reaches contacts as
    // contactAdded() next reads the material.
    if (!desc.isValid()) {
        KIT_REPORT(m_Scene.output(), NXE_INVALID_PARAMETER, "loadFromDesc: invalid material description");
        return;
    }
    m_Desc = desc;
}

NxScene& MaterialImpl::getScene() const
{
    return m_Scene;
}

namespace
{
// Each pooled contact is some 900 bytes laid out before the first frame (and,
// with the library's zeroing allocator, written twice); contacts past the
// pool come from the heap.
constexpr int kScenePoolSize = 64;
}

SceneImpl::SceneImpl(SdkImpl& sdk, const NxSceneDesc& desc)
    : m_Sdk(sdk), m_Gravity(toBt(desc.gravity)), m_MaxTimestep(desc.maxTimestep), m_MaxIter(desc.maxIter),
      m_Method(desc.timeStepMethod), m_ContactReport(desc.userContactReport), m_TriggerReport(desc.userTriggerReport),
      m_Notify(desc.userNotify)
{
    // Every scene lays out its contact and algorithm pools up front, and a
    // player makes several scenes before its first frame (the inactive one, the
    // main one, the main one again at each level load). The default pools of
    // 4096 each cost milliseconds a scene, and even 512 cost a few hundred
    // fresh pages a start; past these smaller ones the dispatcher allocates
    // from the heap, so a busy scene still works.
    btDefaultCollisionConstructionInfo pools;
    pools.m_defaultMaxPersistentManifoldPoolSize = kScenePoolSize;
    pools.m_defaultMaxCollisionAlgorithmPoolSize = kScenePoolSize;
    m_Configuration = new btDefaultCollisionConfiguration(pools);
    // Built from the bottom up: the dispatcher needs the configuration, and the world needs the
    // dispatcher, broadphase and solver. The destructor goes the other way.
    m_Dispatcher = new Dispatcher(m_Configuration, *this);
    m_Dispatcher->setNearCallback(nearCallback);
    m_Broadphase = new Broadphase();
    m_Filter = new OverlapFilter();
    m_Broadphase->getOverlappingPairCache()->setOverlapFilterCallback(m_Filter);
    m_Solver = new ConstraintSolver();
    m_World = new btDiscreteDynamicsWorld(m_Dispatcher, m_Broadphase, m_Solver, m_Configuration);
    m_World->setGravity(m_Gravity);
    // Bullet then refreshes the boxes of active objects alone, so one moved while inactive needs
    // its box updated separately.
    m_World->setForceUpdateAllAabbs(false);
    btContactSolverInfo& solver = m_World->getSolverInfo();
    // Friction solved together with its contact converges to Coulomb's law in the
    // few iterations a game gives the solver.
    solver.m_solverMode |= SOLVER_USE_2_FRICTION_DIRECTIONS | SOLVER_INTERLEAVE_CONTACT_AND_FRICTION_CONSTRAINTS;
    // Penetration is always corrected apart from the velocities, so sinking into the
    // ground in a step adds no speed to the bounce.
    solver.m_splitImpulse = 1;
    // At 0 even the shallowest penetration takes the split path; Bullet's default would leave
    // small ones mixed into the velocities.
    solver.m_splitImpulsePenetrationThreshold = 0;
    m_EmptyShape = new btEmptyShape();
    // A row holds one bit for each group that this group meets, so at the start all 32 meet each
    // other and themselves.
    for (NxU32& row : m_GroupCollide)
        row = 0xffffffffu;
    // Slot 0 is the default material and must stay filled as long as the scene lives: material()
    // falls back to it, createMaterial() starts at 1 and releaseMaterial() refuses 0.
    m_Materials.push_back(new (allocator(), "NxMaterial") MaterialImpl(*this, 0, NxMaterialDesc()));
}

SceneImpl::~SceneImpl()
{
    // Walks a copy, so a controller may take itself off m_Controllers on the way.
    for (ControllerImpl* controller : std::vector<ControllerImpl*>(m_Controllers))
        controller->sceneGone();
    // Joints go before the actors whose bodies they connect.
    for (JointCore* joint : m_Joints)
        joint->destroy();
    m_Joints.clear();
    for (ActorImpl* actor : m_Actors)
        delete actor;
    m_Actors.clear();
    freeReleased();
    for (MaterialImpl* material : m_Materials)
        delete material;
    // The world goes first because its destructor still cleans up through the broadphase and
    // dispatcher. Those use the configuration's pools, so it outlives both.
    delete m_World;
    delete m_Solver;
    delete m_Filter;
    delete m_Broadphase;
    delete m_Dispatcher;
    delete m_Configuration;
    delete m_EmptyShape;
}

NxPhysicsSDK& SceneImpl::getPhysicsSDK()
{
    return m_Sdk;
}

NxUserOutputStream* SceneImpl::output() const
{
    return m_Sdk.output();
}

NxUserAllocator* SceneImpl::allocator() const
{
    return m_Sdk.allocator();
}

void SceneImpl::setGravity(const NxVec3& gravity)
{
    // One NaN here would reach the velocity of each falling body, so the old gravity is kept
    // instead.
    if (!gravity.isFinite()) {
        KIT_REPORT(output(), NXE_INVALID_PARAMETER, "setGravity: not finite");
        return;
    }
    m_Gravity = toBt(gravity);
    // Bullet hands its own copy of the gravity to bodies, so changing m_Gravity alone would have
    // no effect on them.
    m_World->setGravity(m_Gravity);
}

void SceneImpl::getGravity(NxVec3& gravity)
{
    gravity = toNx(m_Gravity);
}

void SceneImpl::setTiming(NxReal maxTimestep, NxU32 maxIter, NxTimeStepMethod method)
{
    // Refused as a whole: one bad value keeps all three old ones. Time left in m_Accumulator
    // carries over and is then counted in steps of the new length.
    if (!(maxTimestep > 0) || maxIter < 1 || (method != NX_TIMESTEP_FIXED && method != NX_TIMESTEP_VARIABLE)) {
        KIT_REPORT(output(), NXE_INVALID_PARAMETER, "setTiming: invalid timing");
        return;
    }
    m_MaxTimestep = maxTimestep;
    m_MaxIter = maxIter;
    m_Method = method;
}

void SceneImpl::getTiming(NxReal& maxTimestep, NxU32& maxIter, NxTimeStepMethod& method) const
{
    maxTimestep = m_MaxTimestep;
    maxIter = m_MaxIter;
    method = m_Method;
}

void SceneImpl::simulate(NxReal elapsedTime)
{
    if (!(elapsedTime >= 0) || !std::isfinite(elapsedTime)) {
        KIT_REPORT(output(), NXE_INVALID_PARAMETER, "simulate: elapsed time must be finite and not negative");
        return;
    }
    // The event queues and streams are being read during a report, and a step would write to them.
    if (m_Dispatching) {
        KIT_REPORT(output(), NXE_INVALID_OPERATION, "simulate: called from a report");
        return;
    }
    // Variable timing takes the whole time as one step. Zero is left out because forces are later
    // found by dividing impulses by dt.
    if (m_Method == NX_TIMESTEP_VARIABLE) {
        if (elapsedTime > 0)
            step(elapsedTime);
        return;
    }
    // Time short of a full step waits for the next call. With steps of 1/60, 0.04 seconds make 2.4
    // steps: two are run and about 0.0067 seconds stay.
    m_Accumulator += elapsedTime;
    // Rounding must not lose a step that the caller's times add up to.
    NxU32 steps = NxU32(m_Accumulator / m_MaxTimestep + 1e-4f);
    // All due steps are taken off, including those the loop below leaves out. The small allowance
    // in the count can take slightly more than there is, hence the clamp at zero.
    m_Accumulator = std::max(0.0f, m_Accumulator - steps * m_MaxTimestep);
    // Steps past m_MaxIter are dropped, not caught up later, so one slow frame cannot make the
    // next ones slower. Half a second at 1/60 is 30 steps; with a limit of 8 the other 22 are
    // lost.
    for (NxU32 i = 0; i < std::min(steps, m_MaxIter); ++i)
        step(m_MaxTimestep);
}

void SceneImpl::step(btScalar dt)
{
    // The kit's own work around the library's step meets the same values: a
    // body held awake whose spin has died away squares it there.
    SubnormalsFlushed flushed;
    // Forces, iteration counts and cleared joint feedback must be in place before Bullet runs, and
    // the events can be read from its manifolds just after.
    beforeStep(dt);
    m_Broadphase->setStepping(true);
    // With zero substeps Bullet runs exactly one step of dt and keeps no time of its own, so
    // m_Accumulator is the single place where time is saved up.
    m_World->stepSimulation(dt, 0, dt);
    m_Broadphase->setStepping(false);
    afterStep(dt);
}

void SceneImpl::beforeStep(btScalar dt)
{
    btContactSolverInfo& solver = m_World->getSolverInfo();
    // The parameter is a negative speed and Bullet wants a positive one: -2 becomes 2, and a
    // positive value becomes 0.
    solver.m_restitutionVelocityThreshold = btMax(btScalar(0), btScalar(-m_Sdk.parameter(NX_BOUNCE_THRESHOLD)));
    // The library has one iteration count per world: the largest any awake body asks for.
    NxU32 iterations = 1;
    for (ActorImpl* actor : m_Dynamics) {
        // Sleeping bodies are not solved, so their demands should not slow the step for the rest.
        if (actor->simulated() && actor->m_Body->isActive())
            iterations = std::max(iterations, actor->getSolverIterationCount());
        actor->beforeStep(dt);
    }
    solver.m_numIterations = int(iterations);
    for (JointCore* joint : m_Joints) {
        // Bullet writes feedback for the constraints it solves. Without the reset, a joint between
        // sleeping bodies would still show the forces of an earlier step.
        if (joint->m_Feedback)
            *joint->m_Feedback = btJointFeedback();
        joint->beforeStep(dt);
    }
}

void SceneImpl::afterStep(btScalar dt)
{
    // Nothing in an actor's own work after the step, nor in the joints' breaks,
    // wakes or puts a body to sleep: one pass over the bodies does both.
    for (ActorImpl* actor : m_Dynamics) {
        actor->afterStep();
        gatherSleepChange(*actor);
    }
    gatherJointBreaks();
    gatherContacts(dt);
    gatherTriggers();
}

void SceneImpl::gatherJointBreaks()
{
    for (JointCore* joint : m_Joints) {
        NxReal magnitude;
        // The break is just noted here; fetchResults() asks the user whether the joint goes. A
        // joint may be noted in several steps before that, so a noted joint can be gone by the
        // time its entry is read.
        if (joint->m_State == NX_JS_SIMULATING && joint->checkBreak(magnitude))
            m_Breaks.emplace_back(joint, magnitude);
    }
}

void SceneImpl::gatherSleepChange(ActorImpl& actor)
{
    if (!actor.simulated())
        return;
    bool sleeping = !actor.m_Body->isActive();
    // Changes alone are reported, judged by the state after the previous step. A body that wakes
    // and falls asleep again within one step makes no event.
    if (sleeping == actor.m_WasSleeping)
        return;
    // Kept up to date without a listener too.
    actor.m_WasSleeping = sleeping;
    if (m_Notify)
        (sleeping ? m_Slept : m_Woken).push_back(&actor);
}

void SceneImpl::gatherContacts(btScalar dt)
{
    m_Manifolds.clear();
    // No pair of groups asks for reports: nothing touches as far as they go.
    if (m_PairFlags.empty()) {
        // Forgetting the old pairs means no end events follow when reporting comes back into use.
        m_Touching.clear();
        return;
    }
    int count = m_Dispatcher->getNumManifolds();
    btPersistentManifold** manifolds = m_Dispatcher->getInternalManifoldPointer();
    for (int i = 0; i < count; ++i) {
        const btPersistentManifold* manifold = manifolds[i];
        // Bullet keeps a manifold while two boxes overlap, even with no points in it.
        if (manifold->getNumContacts() == 0)
            continue;
        ObjectInfo a = objectInfo(manifold->getBody0());
        ObjectInfo b = objectInfo(manifold->getBody1());
        if (!a.actor || !b.actor || a.trigger || b.trigger)
            continue;
        // Checked before the points are read, so pairs nobody asked about cost little.
        if (!getActorGroupPairFlags(a.actor->getGroup(), b.actor->getGroup()))
            continue;
        // Touching: the surfaces meet, or the solver had to push them apart this step.
        bool touching = false;
        for (int p = 0; p < manifold->getNumContacts() && !touching; ++p) {
            const btManifoldPoint& point = manifold->getContactPoint(p);
            // Points may exist at a small positive distance, which alone is not touching.
            touching = point.getDistance() <= 0 || point.getAppliedImpulse() > 0;
        }
        if (!touching)
            continue;
        // Bullet may put either body first, so the actors are ordered by serial to give a pair the
        // same key in each step. Serials 7 and 3 make 3 in the upper half and 7 in the lower,
        // whichever way they come.
        ActorImpl* lo = a.actor->m_Serial < b.actor->m_Serial ? a.actor : b.actor;
        ActorImpl* hi = lo == a.actor ? b.actor : a.actor;
        m_Manifolds.push_back({(uint64_t(lo->m_Serial) << 32) | hi->m_Serial, lo, hi, manifold});
    }
    // Two actors with several shapes can share several manifolds; sorting brings those of a pair
    // together and orders the pairs for the merge below.
    std::sort(m_Manifolds.begin(), m_Manifolds.end(), [](const ContactManifold& x, const ContactManifold& y) { return x.key < y.key; });

    m_TouchingNow.clear();
    for (size_t i = 0; i < m_Manifolds.size();) {
        size_t j = i;
        while (j < m_Manifolds.size() && m_Manifolds[j].key == m_Manifolds[i].key)
            ++j;
        // Notes where the pair's run of manifolds begins and how long it is. Keys A, A, B become A
        // from 0 with 2 and B from 2 with 1.
        m_TouchingNow.push_back({m_Manifolds[i].key, m_Manifolds[i].lo, m_Manifolds[i].hi, NxU32(i), NxU32(j - i)});
        i = j;
    }

    auto emit = [&](const PairKey& pair, NxU32 events, bool touching) {
        ActorImpl* lo = static_cast<ActorImpl*>(pair.a);
        ActorImpl* hi = static_cast<ActorImpl*>(pair.b);
        // The flags are read anew because groups or flags may have changed since an old pair was
        // noted. What the user did not ask for falls away.
        events &= getActorGroupPairFlags(lo->getGroup(), hi->getGroup());
        if (!events || !m_ContactReport)
            return;
        // Streams are reused from one fetch to the next, so their buffers need not grow again. The
        // list gets longer when more events wait than ever before.
        if (m_StreamsUsed == m_Streams.size())
            m_Streams.emplace_back();
        NxContactStreamData& stream = m_Streams[m_StreamsUsed];
        stream.clear();
        // The event keeps the stream's index, not its address, since m_Streams may move when it
        // grows.
        ContactEvent event{{lo, hi}, {false, false}, events, NxVec3(), NxVec3(), m_StreamsUsed++};
        // A pair that parted has no manifolds in this step, and its first and count belong to an
        // older list, so its stream stays empty.
        if (touching)
            fillStream(stream, &m_Manifolds[pair.first], &m_Manifolds[pair.first] + pair.count, event.normalForce, event.frictionForce, dt);
        m_ContactEvents.push_back(event);
    };
    size_t i = 0, j = 0;
    // Merges two lists sorted by key. With A and C touching now and A and B before, A gets a touch
    // event, B an end and C a start together with a touch.
    while (i < m_TouchingNow.size() || j < m_Touching.size()) {
        if (j == m_Touching.size() || (i < m_TouchingNow.size() && m_TouchingNow[i].key < m_Touching[j].key)) {
            emit(m_TouchingNow[i++], NX_NOTIFY_ON_START_TOUCH | NX_NOTIFY_ON_TOUCH, true);
        } else if (i == m_TouchingNow.size() || m_Touching[j].key < m_TouchingNow[i].key) {
            emit(m_Touching[j++], NX_NOTIFY_ON_END_TOUCH, false);
        } else {
            emit(m_TouchingNow[i++], NX_NOTIFY_ON_TOUCH, true);
            ++j;
        }
    }
    // This step's pairs become the old ones for the next step, and the swap lets both lists keep
    // their memory.
    std::swap(m_Touching, m_TouchingNow);
}

void SceneImpl::fillStream(NxContactStreamData& stream, const ContactManifold* first, const ContactManifold* last,
                           NxVec3& normalForce, NxVec3& frictionForce, btScalar dt) const
{
    btVector3 normalSum(0, 0, 0), frictionSum(0, 0, 0);
    for (const ContactManifold* m = first; m != last; ++m) {
        const btPersistentManifold& manifold = *m->manifold;
        // Normals and forces are told for the pair's first actor.
        bool loIsBody0 = objectInfo(manifold.getBody0()).actor == m->lo;
        // Bullet's normal points from its second body to its first. Flipping it when lo is the
        // second makes the normals and forces of a pair add up in one direction.
        btScalar sign = loIsBody0 ? 1 : -1;
        // The caller passes no empty manifolds, so point 0 exists. Its part ids, written by
        // contactAdded(), name the children for the whole manifold.
        const btManifoldPoint& firstPoint = manifold.getContactPoint(0);
        ShapeCore* loShape = m->lo->child(loIsBody0 ? firstPoint.m_partId0 : firstPoint.m_partId1);
        ShapeCore* hiShape = m->hi->child(loIsBody0 ? firstPoint.m_partId1 : firstPoint.m_partId0);
        // The stored child index no longer leads to a shape, so the manifold adds neither points
        // nor force.
        if (!loShape || !hiShape)
            continue;
        // Each manifold becomes one shape pair with one patch. The first patch and first point are
        // the sizes of the lists before anything is added to them.
        NxContactStreamData::ShapePair pair{{&loShape->m_Face, &hiShape->m_Face}, {loShape, hiShape}, 0, NxU32(stream.patches.size()), 1};
        stream.pairs.push_back(pair);
        NxContactStreamData::Patch patch{NxVec3(), NxU32(stream.points.size()), NxU32(manifold.getNumContacts())};
        btVector3 normal(0, 0, 0);
        for (int p = 0; p < manifold.getNumContacts(); ++p) {
            const btManifoldPoint& point = manifold.getContactPoint(p);
            normal += point.m_normalWorldOnB * sign;
            // An impulse spread over the step is a force: 0.5 over 1/60 of a second is 30.
            btScalar force = point.getAppliedImpulse() / dt;
            normalSum += point.m_normalWorldOnB * (sign * force);
            frictionSum += (point.m_lateralFrictionDir1 * point.m_appliedImpulseLateral1 +
                            point.m_lateralFrictionDir2 * point.m_appliedImpulseLateral2) * (sign / dt);
            // The midpoint between the two surfaces, which differ by the separation stored with
            // it.
            NxVec3 position = toNx((point.getPositionWorldOnA() + point.getPositionWorldOnB()) * 0.5f);
            stream.points.push_back({position, point.getDistance(), force});
        }
        // Opposing normals can cancel out, and normalizing such a sum would divide by about zero.
        // It is then left as it is.
        if (normal.length2() > SIMD_EPSILON)
            normal.normalize();
        patch.normal = toNx(normal);
        stream.patches.push_back(patch);
    }
    normalForce = toNx(normalSum);
    frictionForce = toNx(frictionSum);
}

void SceneImpl::gatherTriggers()
{
    // Without triggers in the world no pair can overlap one.
    if (m_TriggersInWorld == 0 && m_Overlapping.empty())
        return;
    m_OverlappingNow.clear();
    int count = m_Dispatcher->getNumManifolds();
    btPersistentManifold** manifolds = m_Dispatcher->getInternalManifoldPointer();
    for (int i = 0; i < count; ++i) {
        const btPersistentManifold* manifold = manifolds[i];
        ObjectInfo a = objectInfo(manifold->getBody0());
        ObjectInfo b = objectInfo(manifold->getBody1());
        // Comparing the two negations skips pairs with no trigger and pairs with two, so exactly
        // one side is a trigger from here on.
        if (!a.actor || !b.actor || !a.trigger == !b.trigger)
            continue;
        bool triggerIsBody0 = a.trigger != nullptr;
        ShapeCore* trigger = triggerIsBody0 ? a.trigger : b.trigger;
        ActorImpl* other = triggerIsBody0 ? b.actor : a.actor;
        for (int p = 0; p < manifold->getNumContacts(); ++p) {
            const btManifoldPoint& point = manifold->getContactPoint(p);
            // Real overlap is needed here: a point at distance 0 counts as touching for contacts
            // but not as being inside a trigger.
            if (point.getDistance() >= 0)
                continue;
            ShapeCore* shape = other->child(triggerIsBody0 ? point.m_partId1 : point.m_partId0);
            if (shape)
                m_OverlappingNow.push_back({(uint64_t(trigger->m_Serial) << 32) | shape->m_Serial, trigger, shape, 0, 0});
            // One overlapping point settles the manifold, so the rest need not be read.
            break;
        }
    }
    std::sort(m_OverlappingNow.begin(), m_OverlappingNow.end());
    // Several manifolds can name the same trigger and shape. Without this the merge would send a
    // second event for one pair.
    m_OverlappingNow.erase(std::unique(m_OverlappingNow.begin(), m_OverlappingNow.end(),
                                       [](const PairKey& x, const PairKey& y) { return x.key == y.key; }),
                           m_OverlappingNow.end());

    auto emit = [&](const PairKey& pair, NxTriggerFlag status) {
        ShapeCore* trigger = static_cast<ShapeCore*>(pair.a);
        // The status doubles as the flag bit, so a trigger that asked just for enter gets no stay
        // or leave.
        if (m_TriggerReport && (trigger->m_Flags & status))
            m_TriggerEvents.push_back({trigger, static_cast<ShapeCore*>(pair.b), status});
    };
    size_t i = 0, j = 0;
    // The same merge as for contacts: new pairs enter, missing ones leave and those in both lists
    // stay.
    while (i < m_OverlappingNow.size() || j < m_Overlapping.size()) {
        if (j == m_Overlapping.size() || (i < m_OverlappingNow.size() && m_OverlappingNow[i].key < m_Overlapping[j].key)) {
            emit(m_OverlappingNow[i++], NX_TRIGGER_STATUS_ENTER);
        } else if (i == m_OverlappingNow.size() || m_Overlapping[j].key < m_OverlappingNow[i].key) {
            emit(m_Overlapping[j++], NX_TRIGGER_STATUS_LEAVE);
        } else {
            emit(m_OverlappingNow[i++], NX_TRIGGER_STATUS_STAY);
            ++j;
        }
    }
    std::swap(m_Overlapping, m_OverlappingNow);
}

bool SceneImpl::fetchResults(NxSimulationStatus, bool, NxU32* errorState)
{
    if (errorState)
        *errorState = 0;
    // A fetch from inside a report returns at once, so the queues are not delivered twice.
    if (m_Dispatching)
        return true;
    m_Dispatching = true;

    // A callback may release joints, and releaseJoint() edits m_Breaks, so the loop works on a
    // list of its own. The clear() gives the moved-from vector a known state.
    auto breaks = std::move(m_Breaks);
    m_Breaks.clear();
    for (auto& [joint, magnitude] : breaks) {
        // An earlier callback may have destroyed this joint. Its address is looked up in m_Joints
        // before anything in it is read.
        if (std::find(m_Joints.begin(), m_Joints.end(), joint) == m_Joints.end())
            continue;
        // A true answer asks for the joint to be released. The second search is for callbacks that
        // released it themselves before answering.
        if (m_Notify && m_Notify->onJointBreak(magnitude, joint->m_Face) &&
            std::find(m_Joints.begin(), m_Joints.end(), joint) != m_Joints.end())
            releaseJoint(joint->m_Face);
    }
    if (m_Notify) {
        // Moved out because releasing an actor in a callback erases from m_Woken and m_Slept,
        // which would shift the array the user is still reading.
        auto woken = std::move(m_Woken);
        auto slept = std::move(m_Slept);
        m_Woken.clear();
        m_Slept.clear();
        if (!woken.empty())
            m_Notify->onWake(woken.data(), NxU32(woken.size()));
        if (!slept.empty())
            m_Notify->onSleep(slept.data(), NxU32(slept.size()));
    }
    m_Woken.clear();
    m_Slept.clear();

    for (size_t i = 0; i < m_TriggerEvents.size(); ++i) {
        // Neither forgetActor() nor forgetShape() removes trigger events during delivery. The
        // released marks tell instead, and can be read because released shapes are freed later.
        TriggerEvent event = m_TriggerEvents[i];
        if (m_TriggerReport && !event.trigger->m_Released && !event.other->m_Released)
            m_TriggerReport->onTrigger(event.trigger->m_Face, event.other->m_Face, event.status);
    }
    m_TriggerEvents.clear();

    for (size_t i = 0; i < m_ContactEvents.size(); ++i) {
        ContactEvent& event = m_ContactEvents[i];
        // The deletion flags are set right before each report, so they include shapes released by
        // the reports before it.
        NxContactStreamData& stream = m_Streams[event.stream];
        for (NxContactStreamData::ShapePair& pair : stream.pairs)
            for (int s = 0; s < 2; ++s)
                if (pair.cores[s] && static_cast<ShapeCore*>(pair.cores[s])->m_Released)
                    pair.flags |= s == 0 ? NX_CONTACT_SHAPE0_DELETED : NX_CONTACT_SHAPE1_DELETED;
        NxContactPair pair;
        for (int s = 0; s < 2; ++s) {
            pair.actors[s] = event.actors[s];
            // A released actor is still allocated here, so its pointer can be passed along with
            // the mark.
            pair.isDeletedActor[s] = event.deleted[s] || event.actors[s]->m_Released;
        }
        pair.stream = &stream;
        pair.sumNormalForce = event.normalForce;
        pair.sumFrictionForce = event.frictionForce;
        if (m_ContactReport)
            m_ContactReport->onContactNotify(pair, event.events);
    }
    m_ContactEvents.clear();
    // From now on the streams may be cleared and filled again, so a report must not keep
    // pair.stream beyond its own call.
    m_StreamsUsed = 0;

    m_Dispatching = false;
    // Runs after delivery, when no queued event can name these objects any more.
    freeReleased();
    return true;
}

void SceneImpl::freeReleased()
{
    // Shapes go first because they hold references to their actors.
    for (ShapeCore* shape : m_ReleasedShapes)
        destroyShape(shape);
    m_ReleasedShapes.clear();
    for (ActorImpl* actor : m_ReleasedActors)
        delete actor;
    m_ReleasedActors.clear();
}

NxActor* SceneImpl::createActor(const NxActorDesc& desc)
{
    if (!desc.isValid()) {
        KIT_REPORT(output(), NXE_INVALID_PARAMETER, "createActor: invalid actor description");
        return nullptr;
    }
    ActorImpl* actor = new (allocator(), "NxActor") ActorImpl(*this, desc);
    if (!actor) {
        KIT_REPORT(output(), NXE_OUT_OF_MEMORY, "createActor: out of memory");
        return nullptr;
    }
    // A failed init() deletes the actor before it enters a list, so no other clean-up is needed.
    if (!actor->init(desc)) {
        delete actor;
        return nullptr;
    }
    // The slot is the actor's index in m_Actors and m_ActorFaces alike. The two lists must change
    // together; the second exists so that getActors() can return a plain array of the public type.
    actor->m_SceneSlot = m_Actors.size();
    m_Actors.push_back(actor);
    m_ActorFaces.push_back(actor);
    return actor;
}

void SceneImpl::releaseActor(NxActor& face)
{
    ActorImpl* actor = static_cast<ActorImpl*>(&face);
    // A level's static colliders come and go by the ten thousand: the last
    // actor takes the released one's place instead of the list closing up.
    size_t slot = actor->m_SceneSlot;
    // Looking in the slot finds the actor without a search. It also refuses actors of other
    // scenes.
    if (slot >= m_Actors.size() || m_Actors[slot] != actor) {
        KIT_REPORT(output(), NXE_INVALID_PARAMETER, "releaseActor: not an actor of this scene");
        return;
    }
    // Releasing B from A, B, C, D leaves A, D, C with D in slot 1. If the actor is itself the
    // last, these lines copy it onto itself, which is why its own slot is cleared after them.
    m_Actors[slot] = m_Actors.back();
    m_ActorFaces[slot] = m_ActorFaces.back();
    m_Actors[slot]->m_SceneSlot = slot;
    m_Actors.pop_back();
    m_ActorFaces.pop_back();
    actor->m_SceneSlot = size_t(-1);
    // Must come before the body leaves the world, as its contacts, which show who touches it, go
    // with it.
    wakeTouching(*actor->m_Body);
    // A copy, since a joint may take itself off the actor's list while it is told.
    for (JointCore* joint : std::vector<JointCore*>(actor->m_Joints))
        joint->actorGone(*actor);
    actor->removeFromWorld();
    if (actor->m_Dynamic)
        removeDynamic(*actor);
    forgetActor(*actor);
    // Queued events still point at the actor during delivery, so it is marked and freed at the end
    // of fetchResults().
    if (m_Dispatching) {
        actor->m_Released = true;
        m_ReleasedActors.push_back(actor);
    } else {
        delete actor;
    }
}

NxActor** SceneImpl::getActors()
{
    // Points into the scene's own list: creating or releasing an actor may move or reorder it.
    return m_ActorFaces.data();
}

NxU32 SceneImpl::getNbStaticShapes() const
{
    NxU32 count = 0;
    for (ActorImpl* actor : m_Actors)
        if (!actor->m_Dynamic)
            count += actor->getNbShapes();
    return count;
}

NxU32 SceneImpl::getNbDynamicShapes() const
{
    NxU32 count = 0;
    for (ActorImpl* actor : m_Actors)
        if (actor->m_Dynamic)
            count += actor->getNbShapes();
    return count;
}

void SceneImpl::addDynamic(ActorImpl& actor)
{
    // Listed actors get their work before and after each step whether awake or asleep.
    m_Dynamics.push_back(&actor);
}

void SceneImpl::removeDynamic(ActorImpl& actor)
{
    eraseIf(m_Dynamics, [&](ActorImpl* a) { return a == &actor; });
}

void SceneImpl::forgetActor(ActorImpl& actor)
{
    // Dropping the pair here means that no end event will follow for an actor that is gone.
    auto ofActor = [&](const PairKey& p) { return p.a == &actor || p.b == &actor; };
    eraseIf(m_Touching, ofActor);
    auto shapeOfActor = [&](const PairKey& p) {
        // This reads the shapes themselves, so the list must not hold freed ones; forgetShape()
        // takes a shape out.
        return &static_cast<ShapeCore*>(p.a)->m_Actor == &actor || &static_cast<ShapeCore*>(p.b)->m_Actor == &actor;
    };
    eraseIf(m_Overlapping, shapeOfActor);
    eraseIf(m_Woken, [&](NxActor* a) { return a == &actor; });
    eraseIf(m_Slept, [&](NxActor* a) { return a == &actor; });
    if (m_Dispatching)
        return;    // events under way keep the actor, marked as deleted
    // The streams of erased events stay counted as used until the next fetch, so the indices in
    // the other events remain right.
    eraseIf(m_ContactEvents, [&](const ContactEvent& e) { return e.actors[0] == &actor || e.actors[1] == &actor; });
    eraseIf(m_TriggerEvents, [&](const TriggerEvent& e) { return &e.trigger->m_Actor == &actor || &e.other->m_Actor == &actor; });
}

void SceneImpl::forgetShape(ShapeCore& shape)
{
    eraseIf(m_Overlapping, [&](const PairKey& p) { return p.a == &shape || p.b == &shape; });
    if (m_Dispatching)
        return;
    eraseIf(m_TriggerEvents, [&](const TriggerEvent& e) { return e.trigger == &shape || e.other == &shape; });
    for (const ContactEvent& event : m_ContactEvents)
        for (NxContactStreamData::ShapePair& pair : m_Streams[event.stream].pairs)
            for (int s = 0; s < 2; ++s)
                if (pair.cores[s] == &shape) {
                    // The contact event stays, since its actors may both live on. The pointers are
                    // emptied so that the report sees a null shape with its deleted flag and
                    // fetchResults() does not read a freed one.
                    pair.cores[s] = nullptr;
                    pair.shapes[s] = nullptr;
                    pair.flags |= s == 0 ? NX_CONTACT_SHAPE0_DELETED : NX_CONTACT_SHAPE1_DELETED;
                }
}

void SceneImpl::keepReleased(ShapeCore& shape)
{
    // Takes over the shape: the mark is what the reports still to come look at, and freeReleased()
    // destroys it.
    shape.m_Released = true;
    m_ReleasedShapes.push_back(&shape);
}

void SceneImpl::wakeTouching(const btCollisionObject& object)
{
    int count = m_Dispatcher->getNumManifolds();
    btPersistentManifold** manifolds = m_Dispatcher->getInternalManifoldPointer();
    for (int i = 0; i < count; ++i) {
        const btCollisionObject* other = nullptr;
        if (manifolds[i]->getBody0() == &object)
            other = manifolds[i]->getBody1();
        else if (manifolds[i]->getBody1() == &object)
            other = manifolds[i]->getBody0();
        // Bullet does not wake sleepers when their support disappears, so they would hang in the
        // air. Manifolds without points count too, so a body that was merely close may wake as
        // well.
        if (other && !other->isStaticOrKinematicObject())
            const_cast<btCollisionObject*>(other)->activate(true);
    }
}

void SceneImpl::removeController(ControllerImpl& controller)
{
    // Takes the controller off the list and does not delete it.
    eraseIf(m_Controllers, [&](ControllerImpl* c) { return c == &controller; });
}

NxJoint* SceneImpl::createJoint(const NxJointDesc& desc)
{
    // A null actor is allowed and not looked up. Others must be in this scene, since a Bullet
    // constraint works between bodies of one world.
    for (NxActor* actor : desc.actor)
        if (actor && std::find(m_ActorFaces.begin(), m_ActorFaces.end(), actor) == m_ActorFaces.end()) {
            KIT_REPORT(output(), NXE_INVALID_PARAMETER, "createJoint: an actor is not in this scene");
            return nullptr;
        }
    JointCore* joint = kit::createJoint(*this, desc);
    if (!joint)
        return nullptr;
    m_Joints.push_back(joint);
    return &joint->m_Face;
}

void SceneImpl::releaseJoint(NxJoint& face)
{
    JointCore* joint = core(face);
    auto it = std::find(m_Joints.begin(), m_Joints.end(), joint);
    // The joint is compared by address and not read until it has been found, so one already
    // released gets a report.
    if (!joint || it == m_Joints.end()) {
        KIT_REPORT(output(), NXE_INVALID_PARAMETER, "releaseJoint: not a joint of this scene");
        return;
    }
    m_Joints.erase(it);
    // A break still waiting would otherwise name a destroyed joint.
    eraseIf(m_Breaks, [&](const std::pair<JointCore*, NxReal>& b) { return b.first == joint; });
    joint->destroy();
}

NxMaterial* SceneImpl::createMaterial(const NxMaterialDesc& desc)
{
    if (!desc.isValid()) {
        KIT_REPORT(output(), NXE_INVALID_PARAMETER, "createMaterial: invalid material description");
        return nullptr;
    }
    size_t index = 1;
    // Takes the lowest free slot, so the index of a released material is given out again. With
    // slots 0, 1 and 3 filled the new one is 2.
    while (index < m_Materials.size() && m_Materials[index])
        ++index;
    if (index > 0xffff) {
        KIT_REPORT(output(), NXE_INVALID_OPERATION, "createMaterial: no material index left");
        return nullptr;
    }
    MaterialImpl* material = new (allocator(), "NxMaterial") MaterialImpl(*this, NxMaterialIndex(index), desc);
    if (!material) {
        KIT_REPORT(output(), NXE_OUT_OF_MEMORY, "createMaterial: out of memory");
        return nullptr;
    }
    // The search ran past the end, so there was no gap to fill.
    if (index == m_Materials.size())
        m_Materials.push_back(material);
    else
        m_Materials[index] = material;
    return material;
}

void SceneImpl::releaseMaterial(NxMaterial& face)
{
    MaterialImpl* material = static_cast<MaterialImpl*>(&face);
    NxMaterialIndex index = material->getMaterialIndex();
    if (index == 0 || index >= m_Materials.size() || m_Materials[index] != material) {
        KIT_REPORT(output(), NXE_INVALID_PARAMETER, "releaseMaterial: not a releasable material of this scene");
        return;
    }
    // The slot is emptied, not removed, because shapes refer to materials by index and the later
    // ones must keep theirs. Shapes that still use this index get the default until it is given
    // out again.
    m_Materials[index] = nullptr;
    delete material;
}

NxMaterial* SceneImpl::getMaterialFromIndex(NxMaterialIndex index)
{
    return index < m_Materials.size() ? m_Materials[index] : nullptr;
}

NxU32 SceneImpl::getNbMaterials() const
{
    return NxU32(std::count_if(m_Materials.begin(), m_Materials.end(), [](MaterialImpl* m) { return m != nullptr; }));
}

const MaterialImpl& SceneImpl::material(NxMaterialIndex index) const
{
    // A reference must be returned, so an unknown or emptied index leads to the default material.
    if (index < m_Materials.size() && m_Materials[index])
        return *m_Materials[index];
    return *m_Materials[0];
}

void SceneImpl::setGroupCollisionFlag(NxCollisionGroup a, NxCollisionGroup b, bool collide)
{
    // Both numbers are used as shift counts and row indices, so they are checked before either
    // use.
    if (a >= 32 || b >= 32) {
        KIT_REPORT(output(), NXE_INVALID_PARAMETER, "setGroupCollisionFlag: groups are 0..31");
        return;
    }
    if (collide) {
        // Both rows are changed to keep the table symmetric, which lets groupsCollide() test from
        // one side alone.
        m_GroupCollide[a] |= 1u << b;
        m_GroupCollide[b] |= 1u << a;
    } else {
        m_GroupCollide[a] &= ~(1u << b);
        m_GroupCollide[b] &= ~(1u << a);
    }
    // Rebuilt from the table for the short cut in nearCallback(). Parting groups 2 and 5 in a full
    // table leaves their rows short of one bit each, so those two groups drop out of it.
    m_GroupsMeetingAll = 0;
    for (NxU32 group = 0; group < 32; ++group)
        if (m_GroupCollide[group] == 0xffffffffu)
            m_GroupsMeetingAll |= 1u << group;
    // Sleeping bodies that may now fall through (or onto) something must look again.
    for (ActorImpl* actor : m_Dynamics)
        if (actor->simulated() && actor->isSleeping() && (actor->m_GroupBits & ((1u << a) | (1u << b))))
            actor->m_Body->activate(true);
}

bool SceneImpl::getGroupCollisionFlag(NxCollisionGroup a, NxCollisionGroup b) const
{
    return a < 32 && b < 32 && (m_GroupCollide[a] & (1u << b)) != 0;
}

bool SceneImpl::groupsCollide(NxU32 bitsA, NxU32 bitsB) const
{
    // Each round takes the lowest set bit and then clears it: bits 101 try rows 0 and 2. Zero on
    // either side gives false, and the bit count is not taken of zero, for which it is undefined.
    for (NxU32 bits = bitsA; bits; bits &= bits - 1)
        if (m_GroupCollide[__builtin_ctz(bits)] & bitsB)
            return true;
    return false;
}

void SceneImpl::setActorGroupPairFlags(NxActorGroup a, NxActorGroup b, NxU32 flags)
{
    // Stored in both orders, so a lookup needs no sorting of its arguments: groups 1 and 2 give
    // 0x10002 and 0x20001. For equal groups the second round finds the first one's entry.
    for (NxU32 key : {(NxU32(a) << 16) | b, (NxU32(b) << 16) | a}) {
        auto it = std::find_if(m_PairFlags.begin(), m_PairFlags.end(), [&](const auto& e) { return e.first == key; });
        // Flags of 0 are stored like others, so the list does not shrink again.
        if (it != m_PairFlags.end())
            it->second = flags;
        else
            m_PairFlags.emplace_back(key, flags);
    }
}

NxU32 SceneImpl::getActorGroupPairFlags(NxActorGroup a, NxActorGroup b) const
{
    NxU32 key = (NxU32(a) << 16) | b;
    for (const auto& entry : m_PairFlags)
        if (entry.first == key)
            return entry.second;
    // Pairs that were never set ask for no reports.
    return 0;
}

}  // namespace kit

using namespace kit;

void NxSceneDesc::setToDefault()
{
    // A scene falls freely nowhere until the caller gives it a gravity.
    gravity.zero();
    userNotify = nullptr;
    userTriggerReport = nullptr;
    userContactReport = nullptr;
    maxTimestep = 1.0f / 60.0f;
    maxIter = 8;
    timeStepMethod = NX_TIMESTEP_FIXED;
    flags = NX_SF_SIMULATE_SEPARATE_THREAD;
}

bool NxSceneDesc::isValid() const
{
    // A NaN step fails the first comparison, and an infinite one, which would pass it, needs the
    // second.
    return gravity.isFinite() && maxTimestep > 0 && std::isfinite(maxTimestep) && maxIter >= 1 &&
           (timeStepMethod == NX_TIMESTEP_FIXED || timeStepMethod == NX_TIMESTEP_VARIABLE);
}

void NxMaterialDesc::setToDefault()
{
    // Equal frictions let contactAdded() skip the sliding test for materials left as they are.
    dynamicFriction = 0.5f;
    staticFriction = 0.5f;
    restitution = 0;
    dynamicFrictionV = 0;
    staticFrictionV = 0;
    dirOfAnisotropy.set(1, 0, 0);
    flags = 0;
    frictionCombineMode = NX_CM_AVERAGE;
    restitutionCombineMode = NX_CM_AVERAGE;
}

bool NxMaterialDesc::isValid() const
{
    // The comparisons are negated so that NaN, for which they are all false, is refused as well.
    if (!(dynamicFriction >= 0) || !(staticFriction >= 0) || !(dynamicFrictionV >= 0) || !(staticFrictionV >= 0))
        return false;
    // Above 1 a bounce would return more speed than it met.
    if (!(restitution >= 0 && restitution <= 1))
        return false;
    if (frictionCombineMode < NX_CM_AVERAGE || frictionCombineMode > NX_CM_MAX)
        return false;
    if (restitutionCombineMode < NX_CM_AVERAGE || restitutionCombineMode > NX_CM_MAX)
        return false;
    // The direction counts only with the flag set, and its length may then be off by a thousandth
    // to allow for rounding.
    if ((flags & NX_MF_ANISOTROPIC) && std::fabs(dirOfAnisotropy.magnitude() - 1) > 1e-3f)
        return false;
    return true;
}

// Three nested positions, where -1 means that nothing is chosen yet on that level. Step to a pair
// first, then a patch, then a point; the stream is borrowed and must outlive the iterator.
NxContactStreamIterator::NxContactStreamIterator(NxConstContactStream stream) : m_Stream(stream) {}

bool NxContactStreamIterator::goNextPair()
{
    // At the end the position stays on the last pair, so its values can still be read.
    if (!m_Stream || m_Pair + 1 >= int(m_Stream->pairs.size()))
        return false;
    ++m_Pair;
    // Patches and points are counted within their parent, so a new pair starts both over.
    m_Patch = -1;
    m_Point = -1;
    return true;
}

bool NxContactStreamIterator::goNextPatch()
{
    if (m_Pair < 0 || m_Patch + 1 >= int(m_Stream->pairs[m_Pair].numPatches))
        return false;
    ++m_Patch;
    m_Point = -1;
    return true;
}

bool NxContactStreamIterator::goNextPoint()
{
    if (m_Patch < 0)
        return false;
    // m_Patch counts within the pair and firstPatch turns it into an index of the shared list:
    // patch 1 of a pair that begins at 4 is entry 5.
    const auto& patch = m_Stream->patches[m_Stream->pairs[m_Pair].firstPatch + m_Patch];
    if (m_Point + 1 >= int(patch.numPoints))
        return false;
    ++m_Point;
    return true;
}

NxU32 NxContactStreamIterator::getNumPairs() const
{
    return m_Stream ? NxU32(m_Stream->pairs.size()) : 0;
}

NxShape* NxContactStreamIterator::getShape(NxU32 index) const
{
    // Null also stands for a shape released before the report; getShapeFlags() then has its
    // deleted bit.
    return m_Pair >= 0 && index < 2 ? m_Stream->pairs[m_Pair].shapes[index] : nullptr;
}

NxU16 NxContactStreamIterator::getShapeFlags() const
{
    return m_Pair >= 0 ? m_Stream->pairs[m_Pair].flags : 0;
}

NxU32 NxContactStreamIterator::getNumPatches() const
{
    return m_Pair >= 0 ? m_Stream->pairs[m_Pair].numPatches : 0;
}

NxU32 NxContactStreamIterator::getNumPatchesRemaining() const
{
    // Before the first patch the whole number remains; on the first of three, 3 - 1 leaves 2.
    return m_Pair >= 0 ? m_Stream->pairs[m_Pair].numPatches - NxU32(m_Patch + 1) : 0;
}

const NxVec3& NxContactStreamIterator::getPatchNormal() const
{
    // Unlike the counts this has no check: goNextPatch() must have succeeded for the current pair.
    return m_Stream->patches[m_Stream->pairs[m_Pair].firstPatch + m_Patch].normal;
}

NxU32 NxContactStreamIterator::getNumPoints() const
{
    return m_Patch >= 0 ? m_Stream->patches[m_Stream->pairs[m_Pair].firstPatch + m_Patch].numPoints : 0;
}

NxU32 NxContactStreamIterator::getNumPointsRemaining() const
{
    // Counts the points after the current one, so it can bound a loop over goNextPoint().
    return m_Patch >= 0 ? getNumPoints() - NxU32(m_Point + 1) : 0;
}

const NxVec3& NxContactStreamIterator::getPoint() const
{
    // Needs a current point, so goNextPoint() must have returned true for this patch. The
    // separation and force below depend on the same.
    const auto& patch = m_Stream->patches[m_Stream->pairs[m_Pair].firstPatch + m_Patch];
    return m_Stream->points[patch.firstPoint + m_Point].point;
}

NxReal NxContactStreamIterator::getSeparation() const
{
    const auto& patch = m_Stream->patches[m_Stream->pairs[m_Pair].firstPatch + m_Patch];
    // Negative while the surfaces overlap and positive across a gap.
    return m_Stream->points[patch.firstPoint + m_Point].separation;
}

NxReal NxContactStreamIterator::getPointNormalForce() const
{
    const auto& patch = m_Stream->patches[m_Stream->pairs[m_Pair].firstPatch + m_Patch];
    // The force of this one point along the normal, already divided by the step's length in
    // fillStream().
    return m_Stream->points[patch.firstPoint + m_Point].normalForce;
}
