/*
 * Ties a game object to a dynamic actor of the physics kit. The members hold the wanted settings
 * and the setters mirror them to the actor, so a body without one keeps its values until
 * CreateActor builds it. The actor lives in the main scene while the body is active and in the
 * inactive scene otherwise; changing scenes means saving the body state, releasing the actor and
 * creating another. Poses flow in from scripts through Teleport and Move, and from the Transform
 * through TransformChanged and FollowTransform, with m_TransformDriven recording which of them
 * last steered a kinematic body.
 */
#include "Runtime/Dynamics/Rigidbody.h"

#include "External/PhysicsKit/NxPhysics.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PhysicsMath.h"
#include "Runtime/Graphics/Transform/Transform.h"

#include <vector>

namespace
{
// The body flags a Rigidbody controls through its constraints.
const SInt32 kConstraintFlags = NX_BF_FROZEN;
// Seconds a body stays awake after gravity is switched back on.
const float kGravityWakeUp = 0.4f;
// Used when there is no PhysicsManager to ask.
const SInt32 kSolverIterationsWithoutManager = 6;
// The "OnTransformChanged" bit of a change made by an animation that moves
// with physics.
const UInt32 kMovedByPhysicsAnimation = 0x10;

NxMat33 ToNxRotation(const Quaternionf& rotation)
{
    return NxMat33(ToNx(rotation));
}

// The colliders whose shapes the actor carries, taken before any changes them.
std::vector<Collider*> CollidersOf(const NxActor& actor)
{
    // A copy is needed because releasing or rebuilding a shape changes the actor's own array
    // during the walk. Shapes without a collider in userData are left out.
    std::vector<Collider*> colliders;
    const NxU32 count = actor.getNbShapes();
    NxShape* const* shapes = actor.getShapes();
    for (NxU32 i = 0; i < count; ++i)
        if (Collider* collider = static_cast<Collider*>(shapes[i]->userData))
            colliders.push_back(collider);
    return colliders;
}
} // namespace

// A pose value of the kit with the actor's teleport and its kinematic move.
template<class Value>
struct KitMotion
{
    // Puts the actor at the value at once.
    void (NxActor::*teleport)(const Value&);
    // Sets the target that the next step carries a kinematic actor to.
    void (NxActor::*move)(const Value&);
};

namespace
{
// Pairing both calls by value type lets Teleport, Move and FollowTransform be written once. The
// position and rotation pairs leave the other half of the actor's pose alone.
const KitMotion<NxVec3> kPositionMotion{ &NxActor::setGlobalPosition, &NxActor::moveGlobalPosition };
const KitMotion<NxQuat> kRotationMotion{ &NxActor::setGlobalOrientationQuat, &NxActor::moveGlobalOrientationQuat };
const KitMotion<NxMat33> kOrientationMotion{ &NxActor::setGlobalOrientation, &NxActor::moveGlobalOrientation };
const KitMotion<NxMat34> kPoseMotion{ &NxActor::setGlobalPose, &NxActor::moveGlobalPose };
} // namespace

Rigidbody::Rigidbody(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode)
    , m_DepthNode(this)
    , m_Actor(nullptr)
    , m_Mass(1.0f)
    , m_Drag(0.0f)
    , m_AngularDrag(0.05f)
    , m_InMainScene(false)
    , m_UseGravity(true)
    , m_IsKinematic(false)
    , m_Constraints(0)
    , m_CollisionDetection(kDiscreteCollision)
    , m_AppliedCollisionDetection(kDiscreteCollision)
    , m_Interpolate(kNoInterpolation)
    , m_TransformDriven(false)
    , m_InterpolationNode(nullptr)
{
}

Rigidbody::~Rigidbody()
{
    // The colliders lose their shapes along with the actor and are not rebuilt, since this body is
    // going away.
    ReleaseActor(false);
}

IMPLEMENT_OBJECT_CLASS(Rigidbody)

void Rigidbody::InitializeClass()
{
    REGISTER_MESSAGE(Rigidbody, kTransformChanged, TransformChanged, int);
}

void Rigidbody::SetDefaults()
{
    Super::SetDefaults();
    // With an actor the setters are used so that the kit follows; without one the members are
    // enough, as CreateActor reads them later.
    if (m_Actor != nullptr)
    {
        SetMass(1.0f);
        SetAngularDrag(0.05f);
        SetDrag(0.0f);
        SetConstraints(0);
        SetIsKinematic(false);
        SetUseGravity(true);
        SetCollisionDetectionMode(kDiscreteCollision);
    }
    else
    {
        m_Mass = 1.0f;
        m_AngularDrag = 0.05f;
        m_Drag = 0.0f;
        m_Constraints = 0;
        m_IsKinematic = false;
        m_UseGravity = true;
        m_CollisionDetection = kDiscreteCollision;
        m_AppliedCollisionDetection = kDiscreteCollision;
    }
    m_Interpolate = kNoInterpolation;
}

void Rigidbody::Awake(int mode)
{
    Super::Awake(mode);
    const bool active = IsActive();
    // This must come before the setters and the pose, which need an actor to reach the kit. It
    // does nothing if the actor is already in the right scene.
    CreateActor(active);
    if ((mode & kAwakeLoadedFromFile) == 0)
    {
        // A new actor gets its values from the descriptor in CreateActor, but one that existed
        // before may lag behind the members, so they are pushed again. The collision mode rebuilds
        // shapes only if it differs from the applied one.
        SetIsKinematic(m_IsKinematic);
        SetMass(m_Mass);
        SetDrag(m_Drag);
        SetAngularDrag(m_AngularDrag);
        SetUseGravity(m_UseGravity);
        SetCollisionDetectionMode(m_CollisionDetection);
        SetConstraints(m_Constraints);
    }
    UpdateInterpolationNode();
    if (active)
        SetPoseFromTransform();
    if (!m_IsKinematic)
        m_TransformDriven = false;
    if ((mode & kAwakeActivated) != 0)
    {
        // Colliders here and below rebuild their shapes on this body's actor.
        if (Transform* transform = QueryComponent<Transform>())
        {
            MessageData data;
            transform->SendMessageToHierarchy(kForceRecreateCollider, data);
        }
    }
    // Comes last because it needs the finished actor, and because releasing an old actor takes the
    // node off the list.
    UpdateDepthOrder();
}

void Rigidbody::Deactivate(DeactivateMode mode)
{
    Super::Deactivate(mode);
    // A body that is only switched off keeps its state in an actor of the inactive scene. When the
    // whole game object is being destroyed that move would be wasted, and the destructor releases
    // the actor.
    if (mode != kWillDestroyGameObjectDeactivate)
        CreateActor(false);
    m_DepthNode.RemoveFromList();
}

void Rigidbody::SetSupportedMessages(UInt32 mask)
{
    // The actor's group decides which contacts are reported, so it is derived from the messages
    // the game object listens to.
    if (m_Actor != nullptr)
        m_Actor->setGroup(ContactReportGroup(mask));
}

// ---- Queries ----

Vector3f Rigidbody::GetPosition() const
{
    return m_Actor != nullptr ? FromNx(m_Actor->getGlobalPosition()) : Vector3f::zero;
}

Quaternionf Rigidbody::GetRotation() const
{
    return m_Actor != nullptr ? FromNx(m_Actor->getGlobalOrientationQuat()) : Quaternionf();
}

Vector3f Rigidbody::GetVelocity() const
{
    return m_Actor != nullptr ? FromNx(m_Actor->getLinearVelocity()) : Vector3f::zero;
}

Vector3f Rigidbody::GetAngularVelocity() const
{
    return m_Actor != nullptr ? FromNx(m_Actor->getAngularVelocity()) : Vector3f::zero;
}

float Rigidbody::GetMass() const
{
    return m_Actor != nullptr ? m_Actor->getMass() : m_Mass;
}

bool Rigidbody::IsSleeping() const
{
    return m_Actor != nullptr && m_Actor->isSleeping();
}

bool Rigidbody::GetIsKinematic() const
{
    return m_Actor != nullptr ? m_Actor->readBodyFlag(NX_BF_KINEMATIC) : m_IsKinematic;
}

// ---- Setters ----

void Rigidbody::SetMass(float mass)
{
    m_Mass = mass;
    // The mass can't simply be set, because the inertia and centre of mass depend on the shapes as
    // well.
    UpdateMassDistribution();
}

void Rigidbody::SetDrag(float drag)
{
    m_Drag = drag;
    if (m_Actor != nullptr)
        m_Actor->setLinearDamping(drag);
}

void Rigidbody::SetAngularDrag(float drag)
{
    m_AngularDrag = drag;
    if (m_Actor != nullptr)
        m_Actor->setAngularDamping(drag);
}

void Rigidbody::SetUseGravity(bool useGravity)
{
    if (m_Actor != nullptr)
    {
        if (useGravity)
        {
            m_Actor->clearBodyFlag(NX_BF_DISABLE_GRAVITY);
            // Clearing the flag doesn't wake a sleeping body, which would stay hanging in the air.
            m_Actor->wakeUp(kGravityWakeUp);
        }
        else
            m_Actor->raiseBodyFlag(NX_BF_DISABLE_GRAVITY);
    }
    m_UseGravity = useGravity;
}

void Rigidbody::SetConstraints(SInt32 constraints)
{
    // Bits outside the freeze flags are dropped, so a caller can't switch gravity or the kinematic
    // flag through here.
    const SInt32 kept = constraints & kConstraintFlags;
    if (m_Actor != nullptr)
    {
        // Raising only adds bits. Going from fully frozen to frozen rotation needs the clear
        // first, or the position would stay locked.
        m_Actor->clearBodyFlag(NX_BF_FROZEN);
        m_Actor->raiseBodyFlag(static_cast<NxBodyFlag>(kept));
    }
    m_Constraints = kept;
}

void Rigidbody::SetIsKinematic(bool kinematic)
{
    if (m_Actor != nullptr)
    {
        if (kinematic)
            m_Actor->raiseBodyFlag(NX_BF_KINEMATIC);
        else
            m_Actor->clearBodyFlag(NX_BF_KINEMATIC);
    }
    m_IsKinematic = kinematic;
    UpdateInterpolationNode();
    // A target set before the switch no longer counts as coming from the Transform.
    m_TransformDriven = false;
}

void Rigidbody::SetCollisionDetectionMode(SInt32 mode)
{
    if (mode == m_AppliedCollisionDetection)
        return;
    // Both members change before the shapes are rebuilt, so the rebuild finds the new mode on this
    // body.
    m_CollisionDetection = mode;
    m_AppliedCollisionDetection = mode;
    if (m_Actor == nullptr)
        return;
    // The shapes' continuous-collision data is made with the shapes.
    for (Collider* collider : CollidersOf(*m_Actor))
        collider->RecreateShape();
}

void Rigidbody::SetInterpolation(int mode)
{
    m_Interpolate = static_cast<UInt8>(mode);
    // Switching between two interpolating modes keeps the existing node; only going to or from no
    // interpolation deletes or makes one.
    UpdateInterpolationNode();
}

// ---- Motion ----

void Rigidbody::SetPosition(const Vector3f& position)
{
    Teleport(kPositionMotion, ToNx(position));
}

void Rigidbody::SetRotation(const Quaternionf& rotation)
{
    Teleport(kRotationMotion, ToNx(rotation));
}

void Rigidbody::MovePosition(const Vector3f& position)
{
    Move(kPositionMotion, ToNx(position));
}

void Rigidbody::MoveRotation(const Quaternionf& rotation)
{
    Move(kOrientationMotion, ToNxRotation(rotation));
}

template<class Value>
void Rigidbody::Teleport(const KitMotion<Value>& motion, const Value& value)
{
    if (m_Actor == nullptr)
        return;
    (m_Actor->*motion.teleport)(value);
    // A kinematic actor may still have an older target, and the next step would pull it back
    // there; giving it the new value as target as well holds it in place.
    if (m_IsKinematic)
    {
        (m_Actor->*motion.move)(value);
        m_TransformDriven = false;
    }
    else if (m_InterpolationNode != nullptr)
        m_InterpolationNode->skip = true;
}

template<class Value>
void Rigidbody::Move(const KitMotion<Value>& motion, const Value& value)
{
    if (m_Actor == nullptr)
        return;
    // Only kinematic actors take a target. Others are placed at once, but unlike in Teleport the
    // interpolation node is not told to skip.
    if (m_IsKinematic)
    {
        (m_Actor->*motion.move)(value);
        m_TransformDriven = false;
    }
    else
        (m_Actor->*motion.teleport)(value);
}

void Rigidbody::SetVelocity(const Vector3f& velocity)
{
    if (m_Actor != nullptr)
        m_Actor->setLinearVelocity(ToNx(velocity));
}

void Rigidbody::SetAngularVelocity(const Vector3f& velocity)
{
    if (m_Actor != nullptr)
        m_Actor->setAngularVelocity(ToNx(velocity));
}

void Rigidbody::AddForce(const Vector3f& force, int mode)
{
    Push(&NxActor::addForce, force, mode);
}

void Rigidbody::AddRelativeForce(const Vector3f& force, int mode)
{
    Push(&NxActor::addLocalForce, force, mode);
}

void Rigidbody::AddTorque(const Vector3f& torque, int mode)
{
    Push(&NxActor::addTorque, torque, mode);
}

void Rigidbody::AddRelativeTorque(const Vector3f& torque, int mode)
{
    Push(&NxActor::addLocalTorque, torque, mode);
}

void Rigidbody::Push(KitPush push, const Vector3f& vector, int mode)
{
    // Kinematic bodies ignore forces. The mode is cast unchanged, so callers must pass the kit's
    // force mode numbers; the final true wakes a sleeping actor.
    if (m_Actor != nullptr && !m_IsKinematic)
        (m_Actor->*push)(ToNx(vector), static_cast<NxForceMode>(mode), true);
}

// ---- The actor ----

void Rigidbody::CreateActor(bool inMainScene)
{
    // Without an actor the scene flag means nothing, so a creation that failed earlier is tried
    // again.
    if (m_Actor != nullptr && m_InMainScene == inMainScene)
        return;
    NxScene* scene = inMainScene ? GetMainPhysicsScene() : GetInactivePhysicsScene();
    // An existing actor is left where it is when the wanted scene is absent.
    if (scene == nullptr)
        return;

    PhysicsManager* manager = GetPhysicsManager();
    NxBodyDesc body;
    body.setToDefault();
    body.solverIterationCount = static_cast<NxU32>(manager != nullptr ? manager->GetSolverIterationCount() : kSolverIterationsWithoutManager);
    NxActorDesc actorDesc;
    actorDesc.setToDefault();
    if (m_Actor != nullptr)
    {
        // Moving between the scenes: the body state travels along.
        m_Actor->saveBodyToDesc(body);
        // The state has to be saved before this line, which destroys the actor. The colliders are
        // rebuilt while m_Actor is null, so they can't attach to the actor that is going.
        ReleaseActor(true);
    }
    else
    {
        // The actor starts without shapes, so the kit can't work out an inertia and must be given
        // one together with the mass.
        body.massSpaceInertia = NxVec3(1.0f, 1.0f, 1.0f);
        body.mass = m_Mass;
        body.linearDamping = m_Drag;
        body.angularDamping = m_AngularDrag;
        if (!m_UseGravity)
            body.flags |= NX_BF_DISABLE_GRAVITY;
        if (m_IsKinematic)
            body.flags |= NX_BF_KINEMATIC;
        // The constraints are stored as kit body flags, so they can be merged without translation.
        body.flags |= static_cast<NxU32>(m_Constraints);
    }
    // The body descriptor is what makes the actor dynamic; without it the kit would create a
    // static one.
    actorDesc.body = &body;
    actorDesc.userData = this;

    m_Actor = scene->createActor(actorDesc);
    m_InMainScene = inMainScene;
    if (m_Actor != nullptr && inMainScene)
    {
        if (Quarn::GameObject* gameObject = GetGameObjectPtr())
            SetSupportedMessages(GetSupportedMessagesOf(*gameObject));
    }
    // Releasing the old actor deleted the node, so it is made again here if the new actor is in
    // the main scene and interpolation is on.
    UpdateInterpolationNode();
}

void Rigidbody::ReleaseActor(bool recreateColliders)
{
    std::vector<Collider*> colliders;
    if (m_Actor != nullptr)
    {
        // The list is taken first, as each ReleaseShape shortens the actor's own, and the shapes
        // go before the actor that carries them.
        colliders = CollidersOf(*m_Actor);
        for (Collider* collider : colliders)
            collider->ReleaseShape();
        m_Actor->getScene().releaseActor(*m_Actor);
        m_Actor = nullptr;
    }
    if (recreateColliders)
    {
        // Passing this body lets the colliders disregard it when they look for a place for their
        // new shapes.
        for (Collider* collider : colliders)
            collider->CreateIfActive(this);
    }
    DeleteInterpolationNode();
    // No shape made with the old mode is left on this body, so the wanted mode counts as applied.
    m_AppliedCollisionDetection = m_CollisionDetection;
    m_DepthNode.RemoveFromList();
}

void Rigidbody::UpdateMassDistribution()
{
    if (m_Actor == nullptr)
        return;
    const NxU32 count = m_Actor->getNbShapes();
    NxShape* const* shapes = m_Actor->getShapes();
    for (NxU32 i = 0; i < count; ++i)
    {
        const Collider* collider = static_cast<const Collider*>(shapes[i]->userData);
        // Triggers and raycast colliders weigh nothing; one other shape is enough to let the kit
        // do the calculation.
        const bool trigger = shapes[i]->getFlag(NX_TRIGGER_ENABLE) != 0;
        if (trigger || (collider != nullptr && collider->IsDerivedFrom(kRaycastColliderClassID)))
            continue;
        // Density 0 makes the kit use the total mass: a body of mass 5 with a trigger and a box
        // passes over the trigger and, on reaching the box, has the 5 distributed by the kit.
        m_Actor->updateMassFromShapes(0.0f, m_Mass);
        return;
    }
    // With no shape that has weight, the body acts as a point at its origin with unit inertia, so
    // it can still be moved and turned.
    m_Actor->setMass(m_Mass);
    m_Actor->setCMassOffsetLocalPosition(NxVec3(0.0f, 0.0f, 0.0f));
    m_Actor->setMassSpaceInertiaTensor(NxVec3(1.0f, 1.0f, 1.0f));
}

void Rigidbody::SetPoseFromTransform()
{
    Transform* transform = QueryComponent<Transform>();
    if (m_Actor == nullptr || transform == nullptr)
        return;
    Vector3f position;
    Quaternionf rotation;
    transform->GetPositionAndRotation(position, rotation);
    const NxMat34 pose = ToNxPose(position, rotation);
    m_Actor->setGlobalPose(pose);
    if (m_IsKinematic)
    {
        // The target is set to the same pose, so that the next step doesn't carry the body off to
        // an older one.
        m_Actor->moveGlobalPose(pose);
        m_TransformDriven = true;
    }
}

void Rigidbody::UpdateInterpolationNode()
{
    // A node exists only for an interpolating body whose actor is in the main scene, as bodies in
    // the inactive scene have no simulated motion to smooth.
    if (m_Interpolate == kNoInterpolation || m_Actor == nullptr || !m_InMainScene)
    {
        DeleteInterpolationNode();
        return;
    }
    if (m_InterpolationNode != nullptr)
        return;
    m_InterpolationNode = new RigidbodyInterpolationNode(this);
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->AddToInterpolationList(*m_InterpolationNode);
}

void Rigidbody::DeleteInterpolationNode()
{
    // The body owns its node. Clearing the pointer keeps later skip requests from touching freed
    // memory.
    delete m_InterpolationNode;
    m_InterpolationNode = nullptr;
}

void Rigidbody::UpdateDepthOrder()
{
    // Unlinking first means a repeated call moves the node to its current depth instead of linking
    // it twice. A body that fails the test below stays off the list.
    m_DepthNode.RemoveFromList();
    PhysicsManager* manager = GetPhysicsManager();
    Transform* transform = QueryComponent<Transform>();
    if (m_Actor != nullptr && m_InMainScene && manager != nullptr && transform != nullptr)
        manager->AddToDepthOrder(transform->GetDepth(), m_DepthNode);
}

void Rigidbody::TransformChanged(int changeMask)
{
    if (m_Actor == nullptr)
        return;
    const UInt32 mask = static_cast<UInt32>(changeMask);
    PhysicsManager* manager = GetPhysicsManager();
    // The manager is writing simulated poses itself: only bodies that follow
    // their Transforms (kinematic ones, sleeping ones carried by a parent)
    // take the change.
    if (manager != nullptr && !manager->GetTransformMessagesEnabled() && !m_IsKinematic && !m_Actor->isSleeping())
        return;
    // The step writing this body's own pose: the actor is there already and
    // its target may stay, so only the Transform now drives a kinematic body.
    if (manager != nullptr && manager->IsWritingBack(*this))
    {
        m_TransformDriven = m_IsKinematic;
        return;
    }
    Transform* transform = QueryComponent<Transform>();
    if (transform == nullptr)
        return;

    Vector3f position;
    Quaternionf rotation;
    transform->GetPositionAndRotation(position, rotation);
    const UInt32 positionAndRotation = kPositionChanged | kRotationChanged;
    // A position change alone leaves the actor's rotation untouched, and the reverse. Both
    // together, or a change of scale, send the whole pose in one call.
    if ((mask & positionAndRotation) == positionAndRotation || (mask & kScaleChanged) != 0)
        FollowTransform(kPoseMotion, ToNxPose(position, rotation), mask);
    else if ((mask & kRotationChanged) != 0)
        FollowTransform(kRotationMotion, ToNx(rotation), mask);
    else if ((mask & kPositionChanged) != 0)
        FollowTransform(kPositionMotion, ToNx(position), mask);
}

template<class Value>
void Rigidbody::FollowTransform(const KitMotion<Value>& motion, const Value& value, UInt32 mask)
{
    // The caller has checked the actor, so it is used here without a test.
    if (!m_IsKinematic)
    {
        (m_Actor->*motion.teleport)(value);
        if (m_InterpolationNode != nullptr)
            m_InterpolationNode->skip = true;
        return;
    }
    // A kinematic body moved by an animation that runs with physics only
    // gets the target: the step carries it there.
    if ((mask & kMovedByPhysicsAnimation) == 0)
        (m_Actor->*motion.teleport)(value);
    (m_Actor->*motion.move)(value);
    // Move and Teleport clear this flag for kinematic bodies, so it tells a target taken from the
    // Transform from one set by a script.
    m_TransformDriven = true;
}
