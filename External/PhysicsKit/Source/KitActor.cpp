/*
 * Implements an actor over a Bullet rigid body: static, dynamic or kinematic, with its shapes,
 * mass, velocities and triggers. The body's origin is the mass frame (for a static actor, its lone
 * solid shape's frame), so poses pass through a body offset on the way in and out. A change to the
 * shapes or the mass frame goes through rebuildCollision, which takes the body out of the world,
 * sorts the shapes, gives the body its new collision shape and adds it again. Forces act on the
 * body at once or are gathered until beforeStep turns them into forces; afterStep limits the spin
 * and moves the triggers along. The description checks at the end accept or reject the input that
 * init builds from.
 */
#include "External/PhysicsKit/Source/KitActor.h"

#include "External/PhysicsKit/NxShape.h"
#include "External/PhysicsKit/Source/KitController.h"
#include "External/PhysicsKit/Source/KitJoint.h"
#include "External/PhysicsKit/Source/KitMesh.h"
#include "External/PhysicsKit/Source/KitScene.h"
#include "External/PhysicsKit/Source/KitSdk.h"
#include "External/PhysicsKit/Source/KitShape.h"

namespace kit
{

namespace
{

// Tells whether a shape can stand directly on the body without a compound. The tolerance of 1e-6
// absorbs the rounding left by multiplying a pose with its inverse offset.
bool nearlyIdentity(const btTransform& t)
{
    const btScalar eps = btScalar(1e-6);
    if (t.getOrigin().length2() > eps * eps)
        return false;
    const btMatrix3x3& b = t.getBasis();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (btFabs(b[r][c] - (r == c ? 1 : 0)) > eps)
                return false;
    return true;
}

// Bullet expects a pure rotation in a transform, so the basis is orthonormalized before it reaches
// any body or shape pose.
btTransform rigid(const NxMat34& pose)
{
    return btTransform(orthonormalized(toBt(pose.M)), toBt(pose.t));
}

// The world inertia tensor of a body applied to v.
btVector3 worldInertiaTimes(const btRigidBody& body, const btVector3& inertia, const btVector3& v)
{
    // The moments are diagonal only in the mass frame: v is turned into that frame, scaled per
    // axis and turned back, which is R * I * R^T * v.
    const btMatrix3x3& r = body.getWorldTransform().getBasis();
    btVector3 local = r.transpose() * v;
    return r * (local * inertia);
}

}  // namespace

// Copies the description's settings but creates no Bullet body: that is left to init, which can
// fail and say so. A static actor leaves the body settings alone and starts with an identity
// offset.
ActorImpl::ActorImpl(SceneImpl& scene, const NxActorDescBase& desc)
    : m_Scene(scene), m_Serial(scene.nextSerial()), m_Dynamic(desc.body != nullptr), m_Group(desc.group)
{
    userData = desc.userData;
    m_BodyOffset.setIdentity();
    m_InvBodyOffset.setIdentity();
    m_Target.setIdentity();
    if (const NxBodyDesc* body = desc.body) {
        m_Mass = body->mass;
        m_Inertia = toBt(body->massSpaceInertia);
        m_BodyFlags = body->flags;
        m_LinearDamping = body->linearDamping;
        m_AngularDamping = body->angularDamping;
        m_MaxAngularVelocity = body->maxAngularVelocity;
        m_SleepLinear = body->sleepLinearVelocity;
        m_SleepAngular = body->sleepAngularVelocity;
        m_SolverIterations = body->solverIterationCount;
        setBodyOffset(rigid(body->massLocalPose));
    }
}

// Takes the actor apart in order: out of the world first, then joints and controller learn that it
// is gone, and the shapes are destroyed last, when the body no longer refers to them.
ActorImpl::~ActorImpl()
{
    removeFromWorld();
    if (m_Dynamic)
        m_Scene.removeDynamic(*this);
    // Walks a copy, because a joint that lets go of the actor may call detachJoint and change
    // m_Joints during the loop.
    for (JointCore* joint : std::vector<JointCore*>(m_Joints))
        joint->actorGone(*this);
    if (m_Controller)
        m_Controller->actorGone();
    // The body is moved to the scene's empty shape before its own shapes and compound are deleted,
    // so it does not hold a dangling pointer in between.
    if (m_Body)
        m_Body->setCollisionShape(m_Scene.emptyShape());
    destroyShapes();
    delete m_Compound;
    delete m_Body;
}

// Creates the body, then the shapes, then the mass, and puts the result into the world. Returns
// false when a shape cannot be made or no mass can be worked out; the destructor copes with an
// actor left half built.
bool ActorImpl::init(const NxActorDesc& desc)
{
    btTransform actorPose = rigid(desc.globalPose);
    // The body starts with zero mass and the empty shape; the real mass, flags and collision shape
    // are set by rebuildCollision and addToWorld.
    btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, m_Scene.emptyShape(), btVector3(0, 0, 0));
    info.m_startWorldTransform = actorPose * m_BodyOffset;
    m_Body = new btRigidBody(info);
    m_Body->setUserPointer(this);
    // The user index tells what the user pointer refers to: an ActorImpl here, a ShapeCore on the
    // trigger objects made in rebuildCollision.
    m_Body->setUserIndex(kActorObject);
    m_Body->setCollisionFlags(m_Body->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);

    for (const NxShapeDesc* shapeDesc : desc.shapes) {
        ShapeCore* shape = kit::createShape(*this, *shapeDesc);
        if (!shape)
            return false;
        m_Shapes.push_back(shape);
        m_Faces.push_back(&shape->m_Face);
    }

    if (m_Dynamic) {
        const NxBodyDesc& body = *desc.body;
        // Three cases. No mass: mass and inertia come from the shapes and desc.density. A mass
        // without inertia: the shapes supply the inertia for that mass. Both given: they are used
        // as they are. In the first two the mass frame found from the shapes replaces
        // massLocalPose.
        if (body.mass <= 0) {
            if (!updateMassFromShapes(desc.density, 0))
                return false;
        } else if (body.massSpaceInertia.isZero() && !desc.shapes.empty()) {
            if (!updateMassFromShapes(0, body.mass))
                return false;
        }
        m_Body->setLinearVelocity(toBt(body.linearVelocity));
        m_Body->setAngularVelocity(toBt(body.angularVelocity));
    }
    rebuildCollision();
    if (m_Dynamic) {
        m_Scene.addDynamic(*this);
        // A zero wake counter starts the body asleep, and putToSleep also clears the velocities
        // set above. A kinematic body has no sleep state to set.
        if (!kinematic()) {
            if (desc.body->wakeUpCounter <= 0)
                putToSleep();
            else
                wakeUp(desc.body->wakeUpCounter);
        }
        m_WasSleeping = isSleeping();
    }
    return true;
}

NxScene& ActorImpl::getScene() const
{
    return m_Scene;
}

// Maps a child index of the compound to its shape; m_Children has the order in which
// rebuildCollision adds the children. An index out of range, as -1 for a body without a compound,
// gives the first child, and null comes back when there is no solid shape.
ShapeCore* ActorImpl::child(int index) const
{
    if (index >= 0 && size_t(index) < m_Children.size())
        return m_Children[index];
    return m_Children.empty() ? nullptr : m_Children.front();
}

// Guards operations that make sense only with a mass. Kinematic actors pass too, so callers that
// need a simulated body also test kinematic().
bool ActorImpl::requireBody(const char* operation) const
{
    if (m_Dynamic)
        return true;
    KIT_REPORT(m_Scene.output(), NXE_INVALID_OPERATION, "%s: the actor is static", operation);
    return false;
}

// Keeps the offset and its inverse in step: one leads from the actor's frame to the body's, the
// other back. It does not move the body; callers that want the actor to stay put read its pose
// first and set the body's transform afterwards.
void ActorImpl::setBodyOffset(const btTransform& offset)
{
    m_BodyOffset = offset;
    m_InvBodyOffset = offset.inverse();
}

// May be called repeatedly: the body is guarded by m_InWorld, the triggers by their broadphase
// handle. The trigger objects themselves are kept for the next rebuild.
void ActorImpl::removeFromWorld()
{
    btDiscreteDynamicsWorld& world = m_Scene.world();
    if (m_InWorld) {
        world.removeRigidBody(m_Body);
        m_InWorld = false;
    }
    for (ShapeCore* shape : m_Shapes)
        if (shape->m_TriggerObject && shape->m_TriggerObject->getBroadphaseHandle()) {
            world.removeCollisionObject(shape->m_TriggerObject);
            // Pairs with triggerEntered in rebuildCollision, so the scene's account of triggers
            // stays balanced.
            m_Scene.triggerLeft();
        }
}

void ActorImpl::applyMassToBody()
{
    if (!m_Dynamic)
        return;
    // Bullet takes zero mass as immovable, which is what a kinematic body needs. m_Mass and
    // m_Inertia keep the real values, so they return when the kinematic flag is cleared.
    if (kinematic())
        m_Body->setMassProps(0, btVector3(0, 0, 0));
    else
        m_Body->setMassProps(m_Mass, m_Inertia);
    // setMassProps changes only the local moments; the world tensor has to be derived again from
    // the body's rotation.
    m_Body->updateInertiaTensor();
}

void ActorImpl::applyFlagsToBody()
{
    if (!m_Dynamic)
        return;
    // The other collision flags, such as the custom material callback set in init, must survive,
    // so only the kinematic bit is replaced.
    int flags = m_Body->getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT;
    if (kinematic())
        flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    m_Body->setCollisionFlags(flags);
    // A factor of 0 stops forces and impulses from moving the body along that world axis; the
    // angular factor below does the same for turning.
    m_Body->setLinearFactor(btVector3((m_BodyFlags & NX_BF_FROZEN_POS_X) ? 0 : 1,
                                      (m_BodyFlags & NX_BF_FROZEN_POS_Y) ? 0 : 1,
                                      (m_BodyFlags & NX_BF_FROZEN_POS_Z) ? 0 : 1));
    m_Body->setAngularFactor(btVector3((m_BodyFlags & NX_BF_FROZEN_ROT_X) ? 0 : 1,
                                       (m_BodyFlags & NX_BF_FROZEN_ROT_Y) ? 0 : 1,
                                       (m_BodyFlags & NX_BF_FROZEN_ROT_Z) ? 0 : 1));
    if (m_BodyFlags & NX_BF_DISABLE_GRAVITY) {
        // Two steps are needed: the flag keeps the world from handing its gravity to the body when
        // it is added, and the zero vector removes what the body already has.
        m_Body->setFlags(m_Body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        m_Body->setGravity(btVector3(0, 0, 0));
    } else {
        m_Body->setFlags(m_Body->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        m_Body->setGravity(m_Scene.world().getGravity());
    }
    SdkImpl& sdk = m_Scene.sdk();
    // A negative threshold means the SDK's default, which is stored squared: a parameter of 0.0225
    // gives 0.15 m/s. btMax keeps a negative parameter out of the square root.
    btScalar linear = m_SleepLinear >= 0 ? m_SleepLinear : btSqrt(btMax(btScalar(0), sdk.parameter(NX_DEFAULT_SLEEP_LIN_VEL_SQUARED)));
    btScalar angular = m_SleepAngular >= 0 ? m_SleepAngular : btSqrt(btMax(btScalar(0), sdk.parameter(NX_DEFAULT_SLEEP_ANG_VEL_SQUARED)));
    m_Body->setSleepingThresholds(linear, angular);

    // Continuous collision: a swept sphere inside the smallest skeleton of the body.
    btScalar sweptRadius = 0;
    if (sdk.parameter(NX_CONTINUOUS_CD) != 0)
        for (ShapeCore* shape : m_Children)
            if (shape->m_Skeleton && shape->m_Skeleton->innerRadius() > 0)
                sweptRadius = sweptRadius > 0 ? btMin(sweptRadius, shape->m_Skeleton->innerRadius()) : shape->m_Skeleton->innerRadius();
    // The smallest positive inner radius wins: skeletons of 0.3 and 0.1 give 0.1. With none, or
    // with continuous collision switched off, the radius stays 0, which turns Bullet's swept test
    // off for the body.
    m_Body->setCcdMotionThreshold(sweptRadius);
    m_Body->setCcdSweptSphereRadius(sweptRadius);
}

// Mass and flags come before addRigidBody, because Bullet reads them there to choose the collision
// filter and to decide whether the body gets gravity.
void ActorImpl::addToWorld()
{
    applyMassToBody();
    applyFlagsToBody();
    m_Scene.world().addRigidBody(m_Body);
    m_InWorld = true;
    // Has to follow addRigidBody: Bullet lays bodies of zero mass to sleep when they are added,
    // and a kinematic body must stay active.
    if (kinematic())
        m_Body->forceActivationState(DISABLE_DEACTIVATION);
}

// Brings the body, its compound and the trigger objects in line with m_Shapes while the actor
// keeps its world pose. Call it after a change to the shape list, a local pose, the kinematic
// state or the mass frame.
void ActorImpl::rebuildCollision()
{
    // Read before the offset can change: a static actor's body may move to another shape below,
    // and the actor itself must not move with it.
    btTransform actorPose = pose();
    btTransform oldOffset = m_BodyOffset;
    wakeAround();
    removeFromWorld();

    m_Children.clear();
    m_Wheels.clear();
    for (ShapeCore* shape : m_Shapes) {
        // Solid shapes take part in the body's collision and wheels are simulated apart. Triggers
        // land in neither list and get their own objects further down.
        if (shape->isSolid())
            m_Children.push_back(shape);
        else if (shape->m_Type == NX_SHAPE_WHEEL)
            m_Wheels.push_back(shape);
    }
    groupsChanged();
    // A static actor's body sits on its single solid shape, so the common static
    // collider needs no compound.
    if (!m_Dynamic)
        setBodyOffset(m_Children.size() == 1 ? rigid(m_Children.front()->m_LocalPose) : btTransform::getIdentity());
    for (ShapeCore* shape : m_Shapes)
        shape->m_BodyRelative = m_InvBodyOffset * rigid(shape->m_LocalPose);

    // The old compound stays alive until the body has its new collision shape, since the body
    // still points to it.
    btCompoundShape* oldCompound = m_Compound;
    m_Compound = nullptr;
    btCollisionShape* collision = m_Scene.emptyShape();
    // A lone shape whose frame matches the body's serves directly, which saves a compound. The
    // leftover rounding error is then set to an exact identity.
    if (m_Children.size() == 1 && nearlyIdentity(m_Children.front()->m_BodyRelative)) {
        m_Children.front()->m_BodyRelative.setIdentity();
        collision = m_Children.front()->m_BtShape;
    } else if (!m_Children.empty()) {
        // The first argument gives the compound a tree over its children: 9 solid shapes get one,
        // 8 are simply tested in turn.
        m_Compound = new btCompoundShape(m_Children.size() > 8, int(m_Children.size()));
        for (ShapeCore* shape : m_Children)
            m_Compound->addChildShape(shape->m_BodyRelative, shape->m_BtShape);
        collision = m_Compound;
    }
    m_Body->setCollisionShape(collision);
    delete oldCompound;

    btTransform bodyPose = actorPose * m_BodyOffset;
    // Both transforms are set, so Bullet sees no movement between the old body frame and the new
    // one.
    m_Body->setWorldTransform(bodyPose);
    m_Body->setInterpolationWorldTransform(bodyPose);
    addToWorld();

    // Each trigger with geometry has a collision object of its own, without contact response. It
    // is reused over rebuilds and re-added here because removeFromWorld took it out.
    for (ShapeCore* shape : m_Shapes) {
        if (shape->isTrigger() && shape->m_BtShape) {
            if (!shape->m_TriggerObject) {
                shape->m_TriggerObject = new btCollisionObject();
                shape->m_TriggerObject->setUserPointer(shape);
                shape->m_TriggerObject->setUserIndex(kTriggerObject);
            }
            btCollisionObject* object = shape->m_TriggerObject;
            object->setCollisionShape(shape->m_BtShape);
            object->setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK |
                                      (m_Dynamic ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT));
            object->setWorldTransform(actorPose * rigid(shape->m_LocalPose));
            m_Scene.world().addCollisionObject(object);
            m_Scene.triggerEntered();
            // Bullet skips a pair when both objects are inactive. A moving actor's trigger
            // therefore stays active, or it would miss bodies that sleep inside it.
            if (m_Dynamic)
                object->forceActivationState(DISABLE_DEACTIVATION);
        } else if (shape->m_TriggerObject) {
            // The shape is no trigger any more. Its object left the world in removeFromWorld
            // above, so it can be deleted.
            delete shape->m_TriggerObject;
            shape->m_TriggerObject = nullptr;
        }
    }
    // groupsChanged set the bits earlier, but trigger objects created in the loop above did not
    // exist then.
    refreshCollisionBits();
    // Joint frames are kept in the body's frame.
    if (!(oldOffset == m_BodyOffset))
        for (JointCore* joint : std::vector<JointCore*>(m_Joints))
            joint->refreshFrames();
}

// The body carries the combined bits of its solid shapes' groups. Triggers are left out, as each
// has its own group on its own object.
void ActorImpl::groupsChanged()
{
    m_GroupBits = 0;
    for (ShapeCore* shape : m_Children)
        m_GroupBits |= groupBit(shape->m_Group);
    refreshCollisionBits();
}

void ActorImpl::setCollisionEnabled(bool enabled)
{
    m_CollisionEnabled = enabled;
    refreshCollisionBits();
}

// User index 2 holds the group bits of a collision object. With collision disabled it is 0, so the
// object belongs to no group while its shapes keep their settings.
void ActorImpl::refreshCollisionBits()
{
    if (m_Body)
        m_Body->setUserIndex2(int(m_CollisionEnabled ? m_GroupBits : 0));
    for (ShapeCore* shape : m_Shapes)
        if (shape->m_TriggerObject)
            shape->m_TriggerObject->setUserIndex2(int(m_CollisionEnabled ? groupBit(shape->m_Group) : 0));
}

// Chooses the cheapest way to follow a new local pose: nothing for a wheel, a move of the object
// for a trigger, a move of the body for a static actor's lone collider, and a full rebuild
// otherwise.
void ActorImpl::shapePoseChanged(ShapeCore& shape)
{
    if (shape.m_Type == NX_SHAPE_WHEEL)
        return;
    if (shape.isTrigger()) {
        syncTriggers();
        return;
    }
    // A static collider moved: its body follows without a rebuild.
    if (!m_Dynamic && m_Children.size() == 1 && m_Children.front() == &shape && !m_Compound) {
        m_Scene.wakeTouching(*m_Body);
        const btTransform offset = rigid(shape.m_LocalPose);
        // Told of the pose it already has (its collider re-parented in
        // place, say): the body, its bounds and its joints stay as they are.
        if (offset == m_BodyOffset)
            return;
        // The actor's pose must be read before setBodyOffset, because the body's transform is
        // still expressed with the old offset.
        btTransform actorPose = pose();
        setBodyOffset(offset);
        btTransform bodyPose = actorPose * m_BodyOffset;
        m_Body->setWorldTransform(bodyPose);
        m_Body->setInterpolationWorldTransform(bodyPose);
        if (m_InWorld)
            m_Scene.world().updateSingleAabb(m_Body);
        for (JointCore* joint : std::vector<JointCore*>(m_Joints))
            joint->refreshFrames();
        return;
    }
    rebuildCollision();
}

// Does nothing once the body is out of the world, so it must run before removeFromWorld.
void ActorImpl::wakeAround()
{
    // Whatever rested on the old shapes must look again.
    if (!m_InWorld)
        return;
    m_Scene.wakeTouching(*m_Body);
    if (simulated())
        m_Body->activate(true);
}

// Replaces a shape's Bullet geometry after a change of size. The conditions of the short way make
// sure that the body uses this one shape directly, with no compound or trigger object to update;
// if no new geometry can be made, the full rebuild follows.
void ActorImpl::shapeGeometryChanged(ShapeCore& shape)
{
    // The lone shape of a static actor changes size in place: its body keeps
    // its broadphase entry and only the contacts cached for the old size go.
    // (Level geometry sizes thousands of boxes as it is built.)
    if (!m_Dynamic && m_InWorld && !m_Compound && m_Shapes.size() == 1 && m_Children.size() == 1 &&
        m_Children.front() == &shape && !shape.m_TriggerObject && m_Body->getCollisionShape() == shape.m_BtShape) {
        btCollisionShape* replaced = shape.m_BtShape;
        btCollisionShape* resized = shape.createBtShape();
        if (resized) {
            wakeAround();
            resized->setUserPointer(&shape);
            shape.m_BtShape = resized;
            // The body changes over before the old shape is deleted, and the cached pairs go too,
            // since they hold contacts worked out from the old geometry. The bounds are then
            // refreshed for the new size.
            m_Body->setCollisionShape(resized);
            btDiscreteDynamicsWorld& world = m_Scene.world();
            world.getBroadphase()->getOverlappingPairCache()->cleanProxyFromPairs(m_Body->getBroadphaseHandle(), world.getDispatcher());
            world.updateSingleAabb(m_Body);
            delete replaced;
            return;
        }
    }
    // Done here because rebuildCollision comes too late for it: by then the body is out of the
    // world and its own wakeAround returns at once.
    wakeAround();
    removeFromWorld();
    shape.rebuildBtShape();
    rebuildCollision();
}

void ActorImpl::syncTriggers()
{
    // Most actors have no trigger: their pose is not worked out for nothing.
    btTransform actorPose;
    bool posed = false;
    for (ShapeCore* shape : m_Shapes) {
        btCollisionObject* object = shape->m_TriggerObject;
        if (!object)
            continue;
        if (!posed) {
            actorPose = pose();
            posed = true;
        }
        // Trigger objects are placed in the actor's frame, not the body's, so the body offset
        // plays no part here.
        object->setWorldTransform(actorPose * rigid(shape->m_LocalPose));
        if (object->getBroadphaseHandle())
            m_Scene.world().updateSingleAabb(object);
    }
}

// Puts the actor at a new pose at once. Callers hand over an actor pose, which is turned into the
// body's; a kinematic move still pending is dropped. A sleeping dynamic body is not woken.
void ActorImpl::teleport(const btTransform& actorPose)
{
    if (!isFinite(actorPose)) {
        KIT_REPORT(m_Scene.output(), NXE_INVALID_PARAMETER, "setGlobalPose: pose not finite");
        return;
    }
    // Bodies resting on a static actor must be woken before it moves, while they still touch it.
    if (!m_Dynamic)
        m_Scene.wakeTouching(*m_Body);
    btTransform bodyPose = actorPose * m_BodyOffset;
    m_Body->setWorldTransform(bodyPose);
    // Setting the interpolation transform as well makes this a jump: Bullet derives no velocity
    // from the distance.
    m_Body->setInterpolationWorldTransform(bodyPose);
    m_HasTarget = false;
    if (m_InWorld)
        m_Scene.world().updateSingleAabb(m_Body);
    syncTriggers();
}

void ActorImpl::setGlobalPose(const NxMat34& pose)
{
    teleport(rigid(pose));
}

void ActorImpl::setGlobalPosition(const NxVec3& position)
{
    btTransform t = pose();
    t.setOrigin(toBt(position));
    teleport(t);
}

void ActorImpl::setGlobalOrientation(const NxMat33& orientation)
{
    btTransform t = pose();
    t.setBasis(orthonormalized(toBt(orientation)));
    teleport(t);
}

void ActorImpl::setGlobalOrientationQuat(const NxQuat& orientation)
{
    // normalize works on a copy, and a length of 0 means that there is no rotation to take from
    // the quaternion.
    NxQuat q = orientation;
    if (q.normalize() == 0) {
        KIT_REPORT(m_Scene.output(), NXE_INVALID_PARAMETER, "setGlobalOrientationQuat: zero quaternion");
        return;
    }
    btTransform t = pose();
    t.setRotation(toBt(q));
    teleport(t);
}

NxQuat ActorImpl::getGlobalOrientationQuat() const
{
    btQuaternion q;
    pose().getBasis().getRotation(q);
    return toNx(q);
}

// Stores where a kinematic body shall be at the next step; beforeStep carries it out. The target
// is kept as a body pose, so readers multiply by m_InvBodyOffset to get the actor's.
void ActorImpl::setTarget(const btTransform& actorPose)
{
    if (!requireBody("moveGlobalPose"))
        return;
    if (!kinematic()) {
        KIT_REPORT(m_Scene.output(), NXE_INVALID_OPERATION, "moveGlobalPose: the body is not kinematic");
        return;
    }
    if (!isFinite(actorPose)) {
        KIT_REPORT(m_Scene.output(), NXE_INVALID_PARAMETER, "moveGlobalPose: pose not finite");
        return;
    }
    m_Target = actorPose * m_BodyOffset;
    m_HasTarget = true;
}

void ActorImpl::moveGlobalPose(const NxMat34& pose)
{
    setTarget(rigid(pose));
}

void ActorImpl::moveGlobalPosition(const NxVec3& position)
{
    // Starts from a pending target if there is one, so that a position and an orientation set
    // before the same step add up. Starting from the current pose would make the second call undo
    // the first.
    btTransform t = m_HasTarget ? m_Target * m_InvBodyOffset : pose();
    t.setOrigin(toBt(position));
    setTarget(t);
}

void ActorImpl::moveGlobalOrientation(const NxMat33& orientation)
{
    btTransform t = m_HasTarget ? m_Target * m_InvBodyOffset : pose();
    t.setBasis(orthonormalized(toBt(orientation)));
    setTarget(t);
}

void ActorImpl::moveGlobalOrientationQuat(const NxQuat& orientation)
{
    NxQuat q = orientation;
    if (q.normalize() == 0) {
        KIT_REPORT(m_Scene.output(), NXE_INVALID_PARAMETER, "moveGlobalOrientationQuat: zero quaternion");
        return;
    }
    btTransform t = m_HasTarget ? m_Target * m_InvBodyOffset : pose();
    t.setRotation(toBt(q));
    setTarget(t);
}

NxShape* ActorImpl::createShape(const NxShapeDesc& desc)
{
    if (desc.getType() == NX_SHAPE_WHEEL && !m_Dynamic) {
        KIT_REPORT(m_Scene.output(), NXE_INVALID_OPERATION, "createShape: wheel shapes need a dynamic actor");
        return nullptr;
    }
    // Qualified with kit::, as the member function of the same name would hide it.
    ShapeCore* shape = kit::createShape(*this, desc);
    if (!shape)
        return nullptr;
    m_Shapes.push_back(shape);
    // m_Faces mirrors m_Shapes as the public view of the list; both must be changed together.
    m_Faces.push_back(&shape->m_Face);
    rebuildCollision();
    return &shape->m_Face;
}

void ActorImpl::releaseShape(NxShape& face)
{
    ShapeCore* shape = core(face);
    auto it = std::find(m_Shapes.begin(), m_Shapes.end(), shape);
    if (!shape || it == m_Shapes.end()) {
        KIT_REPORT(m_Scene.output(), NXE_INVALID_PARAMETER, "releaseShape: the shape is not one of the actor's");
        return;
    }
    // The neighbours are woken while the body is still in the world, before the shape they may
    // rest on goes.
    m_Scene.wakeTouching(*m_Body);
    removeFromWorld();
    m_Shapes.erase(it);
    m_Faces.erase(std::find(m_Faces.begin(), m_Faces.end(), &face));
    m_Scene.forgetShape(*shape);
    // The shape is off the list already, so the rebuild moves the body onto the remaining geometry
    // before the shape is destroyed. For the same reason the rebuild no longer looks after its
    // trigger object, which is deleted below.
    rebuildCollision();
    if (shape->m_TriggerObject) {
        delete shape->m_TriggerObject;
        shape->m_TriggerObject = nullptr;
    }
    // While the scene is dispatching, the shape is handed to the scene instead of being destroyed
    // on the spot.
    if (m_Scene.dispatching())
        m_Scene.keepReleased(*shape);
    else
        destroyShape(shape);
}

void ActorImpl::destroyShapes()
{
    for (ShapeCore* shape : m_Shapes)
        destroyShape(shape);
    m_Shapes.clear();
    m_Faces.clear();
    m_Children.clear();
    m_Wheels.clear();
}

void ActorImpl::setCMassOffsetLocalPose(const NxMat34& pose)
{
    if (!requireBody("setCMassOffsetLocalPose"))
        return;
    if (!pose.isFinite()) {
        KIT_REPORT(m_Scene.output(), NXE_INVALID_PARAMETER, "setCMassOffsetLocalPose: not finite");
        return;
    }
    // The actor keeps its place and the body moves to the new mass frame: the pose is read with
    // the old offset and applied with the new one.
    btTransform actorPose = this->pose();
    setBodyOffset(rigid(pose));
    btTransform bodyPose = actorPose * m_BodyOffset;
    m_Body->setCenterOfMassTransform(bodyPose);
    rebuildCollision();
}

void ActorImpl::setCMassOffsetLocalPosition(const NxVec3& position)
{
    // Takes over the present offset so that the orientation of the mass frame is kept.
    NxMat34 pose = toNx(m_BodyOffset);
    pose.t = position;
    setCMassOffsetLocalPose(pose);
}

NxMat34 ActorImpl::getCMassLocalPose() const
{
    // A static actor's m_BodyOffset is the pose of its lone collider, not a mass frame, so
    // identity is returned instead.
    return toNx(m_Dynamic ? m_BodyOffset : btTransform::getIdentity());
}

NxVec3 ActorImpl::getCMassLocalPosition() const
{
    return m_Dynamic ? toNx(m_BodyOffset.getOrigin()) : NxVec3();
}

NxVec3 ActorImpl::getCMassGlobalPosition() const
{
    return m_Dynamic ? toNx(m_Body->getCenterOfMassPosition()) : getGlobalPosition();
}

void ActorImpl::setMass(NxReal mass)
{
    if (!requireBody("setMass"))
        return;
    // Written as a negated comparison so that NaN is refused as well. The moments of inertia are
    // not rescaled with the mass.
    if (!(mass > 0) || !std::isfinite(mass)) {
        KIT_REPORT(m_Scene.output(), NXE_INVALID_PARAMETER, "setMass: mass must be positive");
        return;
    }
    m_Mass = mass;
    applyMassToBody();
}

void ActorImpl::setMassSpaceInertiaTensor(const NxVec3& inertia)
{
    if (!requireBody("setMassSpaceInertiaTensor"))
        return;
    // Zero is allowed: Bullet takes a zero moment as infinite, so the body does not turn about
    // that axis.
    if (!(inertia.x >= 0 && inertia.y >= 0 && inertia.z >= 0) || !inertia.isFinite()) {
        KIT_REPORT(m_Scene.output(), NXE_INVALID_PARAMETER, "setMassSpaceInertiaTensor: moments must not be negative");
        return;
    }
    m_Inertia = toBt(inertia);
    applyMassToBody();
}

// Derives mass, moments and mass frame from the solid shapes that have volume. A positive total
// mass takes precedence and uses each shape's own density; otherwise the given density counts for
// all of them. On failure the old mass is kept.
bool ActorImpl::updateMassFromShapes(NxReal density, NxReal totalMass)
{
    if (!requireBody("updateMassFromShapes"))
        return false;
    if (!(totalMass > 0) && !(density > 0)) {
        KIT_REPORT(m_Scene.output(), NXE_INVALID_PARAMETER, "updateMassFromShapes: density or total mass must be positive");
        return false;
    }
    std::vector<MassPart> parts;
    for (ShapeCore* shape : m_Shapes) {
        MassProps props;
        if (!shape->isSolid() || !shape->massProps(props) || !(props.volume > 0))
            continue;
        parts.push_back({props, totalMass > 0 ? btScalar(shape->m_Density) : btScalar(density), rigid(shape->m_LocalPose)});
    }
    BodyMass mass;
    if (!combineMass(parts, totalMass, mass)) {
        KIT_REPORT(m_Scene.output(), NXE_INVALID_OPERATION, "updateMassFromShapes: no shape with volume");
        return false;
    }
    m_Mass = mass.mass;
    m_Inertia = mass.inertia;
    NxMat34 offset = toNx(mass.massLocalPose);
    // Also rebuilds the collision, which applies the m_Mass and m_Inertia just stored to the body.
    setCMassOffsetLocalPose(offset);
    return true;
}

void ActorImpl::setLinearDamping(NxReal damping)
{
    if (!requireBody("setLinearDamping"))
        return;
    if (!(damping >= 0) || !std::isfinite(damping)) {
        KIT_REPORT(m_Scene.output(), NXE_INVALID_PARAMETER, "setLinearDamping: damping must not be negative");
        return;
    }
    m_LinearDamping = damping;
    // No step has a length of -1, so beforeStep converts the damping again.
    m_DampingStep = -1;
}

void ActorImpl::setAngularDamping(NxReal damping)
{
    if (!requireBody("setAngularDamping"))
        return;
    if (!(damping >= 0) || !std::isfinite(damping)) {
        KIT_REPORT(m_Scene.output(), NXE_INVALID_PARAMETER, "setAngularDamping: damping must not be negative");
        return;
    }
    m_AngularDamping = damping;
    m_DampingStep = -1;
}

void ActorImpl::setLinearVelocity(const NxVec3& velocity)
{
    if (!requireBody("setLinearVelocity") || kinematic())
        return;
    if (!velocity.isFinite()) {
        KIT_REPORT(m_Scene.output(), NXE_INVALID_PARAMETER, "setLinearVelocity: not finite");
        return;
    }
    // The factor clears frozen axes: with Y frozen, (3, 4, 5) becomes (3, 0, 5). A zero velocity
    // does not wake the body.
    m_Body->setLinearVelocity(toBt(velocity) * m_Body->getLinearFactor());
    if (!velocity.isZero())
        m_Body->activate(true);
}

void ActorImpl::setAngularVelocity(const NxVec3& velocity)
{
    if (!requireBody("setAngularVelocity") || kinematic())
        return;
    if (!velocity.isFinite()) {
        KIT_REPORT(m_Scene.output(), NXE_INVALID_PARAMETER, "setAngularVelocity: not finite");
        return;
    }
    m_Body->setAngularVelocity(toBt(velocity) * m_Body->getAngularFactor());
    if (!velocity.isZero())
        m_Body->activate(true);
}

NxVec3 ActorImpl::getLinearVelocity() const
{
    return m_Dynamic ? toNx(m_Body->getLinearVelocity()) : NxVec3();
}

NxVec3 ActorImpl::getAngularVelocity() const
{
    return m_Dynamic ? toNx(m_Body->getAngularVelocity()) : NxVec3();
}

void ActorImpl::setMaxAngularVelocity(NxReal maxVelocity)
{
    if (requireBody("setMaxAngularVelocity") && !std::isnan(maxVelocity))
        m_MaxAngularVelocity = maxVelocity;
}

NxReal ActorImpl::getMaxAngularVelocity() const
{
    // A negative value stands for the SDK's parameter, which is looked up at each call and so
    // follows later changes.
    return m_MaxAngularVelocity >= 0 ? m_MaxAngularVelocity : m_Scene.sdk().parameter(NX_MAX_ANGULAR_VELOCITY);
}

NxVec3 ActorImpl::getPointVelocity(const NxVec3& point) const
{
    if (!m_Dynamic)
        return NxVec3();
    // Bullet wants the offset from the centre of mass along world axes and returns v + w x r.
    // Turning at (0, 0, 2) about a resting centre, a point 1 m along X moves at (0, 2, 0).
    return toNx(m_Body->getVelocityInLocalPoint(toBt(point) - m_Body->getCenterOfMassPosition()));
}

void ActorImpl::applyForce(const btVector3& force, NxForceMode mode, bool wakeup)
{
    if (!requireBody("addForce") || kinematic())
        return;
    if (!std::isfinite(force.x()) || !std::isfinite(force.y()) || !std::isfinite(force.z())) {
        KIT_REPORT(m_Scene.output(), NXE_INVALID_PARAMETER, "addForce: force not finite");
        return;
    }
    // Bullet takes forces and impulses, so the modes that ignore mass are multiplied by it: for 10
    // kg, an acceleration of 3 becomes 30 N and a velocity change of 3 an impulse of 30 N s. The
    // smooth modes are summed as velocity changes for beforeStep.
    switch (mode) {
    case NX_FORCE: m_Body->applyCentralForce(force); break;
    case NX_ACCELERATION: m_Body->applyCentralForce(force * m_Mass); break;
    case NX_IMPULSE: m_Body->applyCentralImpulse(force); break;
    case NX_VELOCITY_CHANGE: m_Body->applyCentralImpulse(force * m_Mass); break;
    case NX_SMOOTH_IMPULSE: m_SmoothLinear += force / m_Mass; m_Smoothing = true; break;
    case NX_SMOOTH_VELOCITY_CHANGE: m_SmoothLinear += force; m_Smoothing = true; break;
    default:
        KIT_REPORT(m_Scene.output(), NXE_INVALID_PARAMETER, "addForce: unknown force mode %d", int(mode));
        return;
    }
    if (wakeup)
        m_Body->activate(true);
}

void ActorImpl::applyTorque(const btVector3& torque, NxForceMode mode, bool wakeup)
{
    if (!requireBody("addTorque") || kinematic())
        return;
    if (!std::isfinite(torque.x()) || !std::isfinite(torque.y()) || !std::isfinite(torque.z())) {
        KIT_REPORT(m_Scene.output(), NXE_INVALID_PARAMETER, "addTorque: torque not finite");
        return;
    }
    switch (mode) {
    case NX_FORCE: m_Body->applyTorque(torque); break;
    // For turning, the inertia takes the place of the mass; it depends on direction, hence the
    // world tensor instead of a single factor.
    case NX_ACCELERATION: m_Body->applyTorque(worldInertiaTimes(*m_Body, m_Inertia, torque)); break;
    case NX_IMPULSE: m_Body->applyTorqueImpulse(torque); break;
    case NX_VELOCITY_CHANGE: m_Body->applyTorqueImpulse(worldInertiaTimes(*m_Body, m_Inertia, torque)); break;
    case NX_SMOOTH_IMPULSE: m_SmoothAngular += m_Body->getInvInertiaTensorWorld() * torque; m_Smoothing = true; break;
    case NX_SMOOTH_VELOCITY_CHANGE: m_SmoothAngular += torque; m_Smoothing = true; break;
    default:
        KIT_REPORT(m_Scene.output(), NXE_INVALID_PARAMETER, "addTorque: unknown force mode %d", int(mode));
        return;
    }
    if (wakeup)
        m_Body->activate(true);
}

void ActorImpl::addForce(const NxVec3& force, NxForceMode mode, bool wakeup)
{
    applyForce(toBt(force), mode, wakeup);
}

void ActorImpl::addLocalForce(const NxVec3& force, NxForceMode mode, bool wakeup)
{
    // Local means the actor's axes, not those of the mass frame. Only the direction is turned; the
    // force still acts at the centre of mass.
    applyForce(pose().getBasis() * toBt(force), mode, wakeup);
}

void ActorImpl::addTorque(const NxVec3& torque, NxForceMode mode, bool wakeup)
{
    applyTorque(toBt(torque), mode, wakeup);
}

void ActorImpl::addLocalTorque(const NxVec3& torque, NxForceMode mode, bool wakeup)
{
    applyTorque(pose().getBasis() * toBt(torque), mode, wakeup);
}

bool ActorImpl::isSleeping() const
{
    return simulated() && !m_Body->isActive();
}

// Keeps the body awake for at least about wakeCounterValue seconds of calm. With a deactivation
// time of 2 s, a value of 0.4 sets the timer to 1.6, leaving 0.4 s; larger values make the timer
// negative.
void ActorImpl::wakeUp(NxReal wakeCounterValue)
{
    if (!requireBody("wakeUp") || kinematic())
        return;
    // Must come before the timer is set, because Bullet's activate resets the timer to 0.
    m_Body->activate(true);
    // The body sleeps once it has been calm for the library's deactivation time.
    m_Body->setDeactivationTime(gDeactivationTime - btMax(btScalar(0), btScalar(wakeCounterValue)));
}

// Velocities and forces are cleared too, so that the body does not carry on with its old motion
// when it is woken.
void ActorImpl::putToSleep()
{
    if (!requireBody("putToSleep") || kinematic())
        return;
    m_Body->setLinearVelocity(btVector3(0, 0, 0));
    m_Body->setAngularVelocity(btVector3(0, 0, 0));
    m_Body->clearForces();
    m_Body->forceActivationState(ISLAND_SLEEPING);
}

void ActorImpl::raiseBodyFlag(NxBodyFlag flag)
{
    if (!requireBody("raiseBodyFlag"))
        return;
    NxU32 old = m_BodyFlags;
    m_BodyFlags |= flag;
    // Only a real change of the kinematic bit needs the rebuild, since mass, collision filter and
    // activation depend on it. Raising a flag that is set already, or any other flag, just
    // reapplies the flags.
    if ((old ^ m_BodyFlags) & NX_BF_KINEMATIC) {
        m_HasTarget = false;
        m_Body->setLinearVelocity(btVector3(0, 0, 0));
        m_Body->setAngularVelocity(btVector3(0, 0, 0));
        rebuildCollision();
    } else {
        applyFlagsToBody();
    }
}

void ActorImpl::clearBodyFlag(NxBodyFlag flag)
{
    if (!requireBody("clearBodyFlag"))
        return;
    NxU32 old = m_BodyFlags;
    m_BodyFlags &= ~NxU32(flag);
    if ((old ^ m_BodyFlags) & NX_BF_KINEMATIC) {
        m_HasTarget = false;
        m_Body->setLinearVelocity(btVector3(0, 0, 0));
        m_Body->setAngularVelocity(btVector3(0, 0, 0));
        rebuildCollision();
        // The kinematic state had deactivation disabled. Bullet's plain setter does not leave that
        // state, so it is forced, and the body can fall asleep again.
        m_Body->forceActivationState(ACTIVE_TAG);
        m_Body->setDeactivationTime(0);
    } else {
        applyFlagsToBody();
    }
}

void ActorImpl::setSolverIterationCount(NxU32 count)
{
    // Keeps the range that NxBodyDesc::isValid demands: 0 becomes 1 and 1000 becomes 255.
    if (requireBody("setSolverIterationCount"))
        m_SolverIterations = btClamped(count, NxU32(1), NxU32(255));
}

bool ActorImpl::saveBodyToDesc(NxBodyDesc& desc)
{
    if (!m_Dynamic)
        return false;
    desc.massLocalPose = toNx(m_BodyOffset);
    desc.massSpaceInertia = toNx(m_Inertia);
    desc.mass = m_Mass;
    desc.linearVelocity = getLinearVelocity();
    desc.angularVelocity = getAngularVelocity();
    // The reverse of wakeUp: with a deactivation time of 2 s and a timer at 1.6, 0.4 s remain. A
    // sleeping body gives 0, which makes init start the copy asleep.
    desc.wakeUpCounter = isSleeping() ? 0 : btMax(btScalar(0), gDeactivationTime - m_Body->getDeactivationTime());
    desc.linearDamping = m_LinearDamping;
    desc.angularDamping = m_AngularDamping;
    desc.maxAngularVelocity = m_MaxAngularVelocity;
    desc.sleepLinearVelocity = m_SleepLinear;
    desc.sleepAngularVelocity = m_SleepAngular;
    desc.solverIterationCount = m_SolverIterations;
    desc.flags = m_BodyFlags;
    return true;
}

void ActorImpl::detachJoint(JointCore& joint)
{
    m_Joints.erase(std::remove(m_Joints.begin(), m_Joints.end(), &joint), m_Joints.end());
}

// Prepares the body for a step of dt seconds, which must be positive as the conversions divide by
// it. A kinematic body just takes its target; a simulated one gets damping, gathered smooth forces
// and wheel forces.
void ActorImpl::beforeStep(btScalar dt)
{
    if (kinematic()) {
        // The interpolation transform is left at the old pose, unlike in teleport, so Bullet can
        // derive the velocity with which the body pushes others.
        if (m_HasTarget)
            m_Body->setWorldTransform(m_Target);
        return;
    }
    // The conversion depends on dt and costs powers, so it is repeated only when dt or a damping
    // value has changed.
    if (m_DampingStep != dt) {
        // Damping d scales the velocity by 1 / (1 + d dt) per step; the library scales
        // it by (1 - b)^dt.
        auto convert = [dt](btScalar d) { return d > 0 ? 1 - btPow(1 / (1 + d * dt), 1 / dt) : btScalar(0); };
        // For d = 0.5 and dt = 0.02 the step's factor is 1 / 1.01 = 0.9901, so b = 1 - 0.9901^50,
        // about 0.392; Bullet's (1 - b)^0.02 gives 0.9901 again.
        m_Body->setDamping(convert(m_LinearDamping), convert(m_AngularDamping));
        m_DampingStep = dt;
    }
    if (m_Smoothing) {
        m_Smoothing = false;
        if (!m_SmoothLinear.isZero() || !m_SmoothAngular.isZero()) {
            // Spreads the gathered velocity change over the step as a force. An impulse of 20 N s
            // on 10 kg was stored as 2 m/s; with dt = 0.02 it becomes 1000 N, which over the step
            // is 20 N s again.
            m_Body->applyCentralForce(m_SmoothLinear * (m_Mass / dt));
            m_Body->applyTorque(worldInertiaTimes(*m_Body, m_Inertia, m_SmoothAngular / dt));
            m_SmoothLinear.setZero();
            m_SmoothAngular.setZero();
        }
    }
    if (!m_Wheels.empty())
        simulateWheels(dt);
}

void ActorImpl::afterStep()
{
    if (kinematic()) {
        if (m_HasTarget) {
            // A target counts for one step; without a new one the body stays where it is.
            m_HasTarget = false;
        }
        syncTriggers();
        return;
    }
    if (!m_Body->isActive())
        return;
    btScalar limit = getMaxAngularVelocity();
    btVector3 w = m_Body->getAngularVelocity();
    // Shortens the spin and keeps its axis: with a limit of 7, a speed of 10 is scaled by 0.7. A
    // negative limit means none.
    if (limit >= 0 && w.length2() > limit * limit)
        m_Body->setAngularVelocity(w * (limit / w.length()));
    syncTriggers();
}

}  // namespace kit

using namespace kit;

void NxBodyDesc::setToDefault()
{
    massLocalPose.id();
    massSpaceInertia.zero();
    mass = 0;
    linearVelocity.zero();
    angularVelocity.zero();
    wakeUpCounter = NX_SLEEP_INTERVAL;
    linearDamping = 0;
    angularDamping = 0.05f;
    // The three values of -1 mean that the SDK's parameters apply, see getMaxAngularVelocity and
    // applyFlagsToBody.
    maxAngularVelocity = -1;
    sleepLinearVelocity = -1;
    sleepAngularVelocity = -1;
    solverIterationCount = 4;
    flags = 0;
}

bool NxBodyDesc::isValid() const
{
    // A rotation has determinant 1. The check refuses scaled matrices and mirrored ones, whose
    // determinant is negative; rigid() removes the small errors it lets through.
    if (!massLocalPose.isFinite() || std::fabs(toBt(massLocalPose.M).determinant() - 1) > 1e-3f)
        return false;
    // Zero mass is valid here, as it asks for the mass to be worked out from the shapes;
    // NxActorDesc::isValid checks that this is possible.
    if (!(mass >= 0) || !std::isfinite(mass) || !massSpaceInertia.isFinite())
        return false;
    if (massSpaceInertia.x < 0 || massSpaceInertia.y < 0 || massSpaceInertia.z < 0)
        return false;
    if (!linearVelocity.isFinite() || !angularVelocity.isFinite())
        return false;
    // Comparisons with NaN are false, so a NaN in any of these numbers makes the description
    // invalid.
    return wakeUpCounter >= 0 && linearDamping >= 0 && angularDamping >= 0 && solverIterationCount >= 1 && solverIterationCount <= 255;
}

void NxActorDescBase::setToDefault()
{
    body = nullptr;
    density = 0;
    group = 0;
    userData = nullptr;
    name = nullptr;
    globalPose.id();
}

bool NxActorDesc::isValid() const
{
    if (!globalPose.isFinite() || std::fabs(toBt(globalPose.M).determinant() - 1) > 1e-3f)
        return false;
    for (const NxShapeDesc* shape : shapes)
        if (!shape)
            return false;
    if (body) {
        if (!body->isValid())
            return false;
        // Without a mass the body needs both a positive density and at least one shape, or init
        // would have nothing to compute it from.
        if (body->mass == 0 && (!(density > 0) || shapes.empty()))
            return false;
    }
    return true;
}
