/*
 * Gives each collider one live kit shape and keeps it matched to the component's state.
 * EnsureShape, CreateIfActive and RecreateShape lead to the kind's Create, which hands a
 * description to CreateShape; that picks a body or makes a static actor and sets m_Shape. Later
 * steps tell the two cases apart by the actor's userData, and release, placement and contact
 * groups branch on it. While m_Shape is null the setters only store their values, and the next
 * creation reads them.
 */
#include "Runtime/Dynamics/Collider.h"

#include "External/PhysicsKit/NxPhysics.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PhysicsMath.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cmath>

namespace
{
const char* const kCouldNotCreateActor = "Could not create actor. Maybe you are using too many colliders or rigidbodies in your scene?";

// The rotation and translation entries and the last one.
bool IsFinitePose(const Matrix4x4f& m)
{
    // Tests 13 of the 16 entries: three rows in each of four columns, then the corner. The other
    // three of the bottom row are not looked at.
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 3; ++row)
            if (!std::isfinite(m.Get(row, column)))
                return false;
    return std::isfinite(m.Get(3, 3));
}

// own's world pose (position, rotation) in the space of body without scale.
bool RelativePose(Transform& body, const Vector3f& position, const Quaternionf& rotation, Matrix4x4f& pose)
{
    // The product order matters: own's pose is applied first, then the way into body's space. With
    // body at (10, 0, 0) and own at (12, 0, 0), both unrotated, the translation comes out as (2,
    // 0, 0). pose is written even when the result is false, so callers must test the return value
    // before using it.
    Matrix4x4f own;
    own.SetTR(position, rotation);
    const Matrix4x4f worldToBody = body.GetWorldToLocalMatrixNoScale();
    MultiplyMatrices4x4(&worldToBody, &own, &pose);
    if (IsFinitePose(pose))
        return true;
    ErrorString("Invalid parameter because it was infinity or nan.");
    return false;
}

void ReleaseSkeleton(NxCCDSkeleton* skeleton)
{
    // Either pointer may be null, so callers can pass on whatever the shape or description held.
    NxPhysicsSDK* sdk = GetPhysicsSDK();
    if (skeleton != nullptr && sdk != nullptr)
        sdk->releaseCCDSkeleton(*skeleton);
}
} // namespace

Collider::Collider(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode)
    , m_Shape(nullptr)
    , m_IsTrigger(false)
{
}

Collider::~Collider()
{
    // In a destructor the virtual call reaches this class's version, so a kind's override does not
    // run from here.
    ReleaseShape();
}

IMPLEMENT_ABSTRACT_OBJECT_CLASS(Collider)

void Collider::InitializeClass()
{
    REGISTER_MESSAGE(Collider, kTransformChanged, TransformChanged, int);
    REGISTER_MESSAGE_VOID(Collider, kLayersChanged, LayersChanged);
    REGISTER_MESSAGE_VOID(Collider, kForceRecreateCollider, ForceRecreate);
}

void Collider::Awake(int mode)
{
    Super::Awake(mode);
    if (!IsActive())
    {
        ReleaseShape();
        return;
    }
    // A shape that survived may be older than the fields, so both are pushed again. A shape made
    // by EnsureShape below needs no push, because CreateShape reads the same fields.
    if (m_Shape != nullptr)
    {
        SetMaterial(m_Material);
        SetIsTrigger(m_IsTrigger);
    }
    EnsureShape();
}

void Collider::Deactivate(DeactivateMode mode)
{
    Super::Deactivate(mode);
    ReleaseShape();
}

void Collider::SetSupportedMessages(UInt32 mask)
{
    // A body sets the group of its whole actor; a static actor is this
    // collider's own.
    if (m_Shape == nullptr || m_Shape->getActor().userData != nullptr)
        return;
    m_Shape->getActor().setGroup(ContactReportGroup(mask));
}

void Collider::LayersChanged()
{
    // Without a shape nothing is lost: CreateShape reads the layer itself.
    if (m_Shape != nullptr)
        m_Shape->setGroup(static_cast<NxCollisionGroup>(GetGameObject().GetLayer()));
}

void Collider::ForceRecreate()
{
    // The message reaches the whole hierarchy below a body that became
    // active, inactive game objects included; those stay without a shape.
    CreateIfActive(nullptr);
}

// ---- Slots ----

AABB Collider::GetWorldBounds()
{
    if (m_Shape != nullptr)
    {
        // The kit answers with two corners, the AABB takes centre and half size: corners (0, 0, 0)
        // and (2, 4, 6) give centre (1, 2, 3) and extent (1, 2, 3).
        NxBounds3 bounds;
        m_Shape->getWorldBounds(bounds);
        return AABB(FromNx((bounds.min + bounds.max) * 0.5f), FromNx((bounds.max - bounds.min) * 0.5f));
    }
    Transform* transform = QueryComponent<Transform>();
    return AABB(transform != nullptr ? transform->GetPosition() : Vector3f::zero, Vector3f::zero);
}

void Collider::ReleaseShape()
{
    if (m_Shape == nullptr)
        return;
    // The skeleton must be read while the shape still exists, and is released only after the shape
    // that used it is gone.
    NxCCDSkeleton* skeleton = m_Shape->getCCDSkeleton();
    NxActor& actor = m_Shape->getActor();
    // On a body only this shape goes and the actor stays with its Rigidbody. A static actor exists
    // for this shape alone, so releasing the actor takes the shape with it.
    if (actor.userData != nullptr)
        actor.releaseShape(*m_Shape);
    else
        actor.getScene().releaseActor(actor);
    ReleaseSkeleton(skeleton);
    m_Shape = nullptr;
}

void Collider::RecreateShape()
{
    // A missing shape stays missing, so this cannot give an inactive collider one. Create looks
    // for the body afresh, so the new shape may land on a different actor than the old one.
    if (m_Shape == nullptr)
        return;
    ReleaseShape();
    Create(nullptr);
}

bool Collider::GetRelativePose(Transform& own, Transform& body, Matrix4x4f& pose)
{
    // On the body's own game object the offset is exactly the identity, without the rounding of a
    // matrix product.
    if (&own == &body)
    {
        pose.SetIdentity();
        return true;
    }
    Vector3f position;
    Quaternionf rotation;
    own.GetPositionAndRotation(position, rotation);
    return RelativePose(body, position, rotation, pose);
}

bool Collider::GetRelativePoseWithCenter(Transform& own, Transform& body, const Vector3f& center, Matrix4x4f& pose)
{
    // There is no shortcut for own and body being the same Transform here: the centre still
    // offsets the shape from the body's origin, and an identity pose would drop it.
    return RelativePose(body, own.TransformPoint(center), own.GetRotation(), pose);
}

void Collider::TransformChanged(int mask)
{
    // A new parent can mean a different nearest body, and only a rebuild runs that search again.
    // Other changes are ignored at this level.
    if (m_Shape != nullptr && (mask & kParentChanged) != 0)
        RecreateShape();
}

void Collider::GetGlobalPose()
{
    // Despite its name this writes: the Transform's world pose goes to the shape.
    Transform* transform = QueryComponent<Transform>();
    if (m_Shape == nullptr || transform == nullptr)
        return;
    Vector3f position;
    Quaternionf rotation;
    transform->GetPositionAndRotation(position, rotation);
    m_Shape->setGlobalPose(ToNxPose(position, rotation));
}

void Collider::GetGlobalPoseWithCenter(const Vector3f& center)
{
    Transform* transform = QueryComponent<Transform>();
    if (m_Shape == nullptr || transform == nullptr)
        return;
    m_Shape->setGlobalPose(ToNxPose(transform->TransformPoint(center), transform->GetRotation()));
}

void Collider::PlaceShape(UInt32 mask, bool massFollows)
{
    if (m_Shape == nullptr)
        return;
    Rigidbody* body = static_cast<Rigidbody*>(m_Shape->getActor().userData);
    Transform* transform = QueryComponent<Transform>();
    Transform* bodyTransform = body != nullptr ? body->QueryComponent<Transform>() : nullptr;
    // GetGlobalPose is virtual, so a kind that overrides it also decides the placement here.
    if (body == nullptr || transform == nullptr || bodyTransform == nullptr)
    {
        GetGlobalPose();
        return;
    }
    Matrix4x4f pose;
    // A pose that is not finite is dropped and the shape keeps its former place.
    if (GetRelativePose(*transform, *bodyTransform, pose))
        m_Shape->setLocalPose(ToNxPose(pose));
    // When collider and body share a game object, a plain move carries both along and leaves the
    // shape where it was relative to the body, so the mass refresh is skipped. On a child object
    // any change may shift the shape against the body.
    if (massFollows && (body->GetGameObjectPtr() != GetGameObjectPtr() || (mask & (kColliderOwnChange | kScaleChanged)) != 0))
        UpdateRigidbodyMass();
}

NxCCDSkeleton* Collider::CreateSkeleton(const Vector3f* points, UInt32 pointCount, const UInt32 (*triangles)[3], UInt32 triangleCount)
{
    NxPhysicsSDK* sdk = GetPhysicsSDK();
    if (sdk == nullptr)
        return nullptr;
    // The description only points at the caller's arrays, so they must stay alive until
    // createCCDSkeleton returns. The strides are the byte steps between points and between index
    // triples.
    NxSimpleTriangleMesh mesh;
    mesh.setToDefault();
    mesh.numVertices = pointCount;
    mesh.numTriangles = triangleCount;
    mesh.pointStrideBytes = sizeof(Vector3f);
    mesh.triangleStrideBytes = sizeof(triangles[0]);
    mesh.points = points;
    mesh.triangles = triangles;
    mesh.flags = 0;
    return sdk->createCCDSkeleton(mesh);
}

NxCCDSkeleton* Collider::CreateCCDSkeleton(float factor)
{
    (void)factor;
    return nullptr;
}

// ---- Shared steps ----

NxShape* Collider::CreateShape(NxShapeDesc& desc, bool useMaterial, Rigidbody* disregard)
{
    // Checks come first, then the static path, then the body path. m_Shape is set here, not by the
    // caller.
    NxScene* scene = GetMainPhysicsScene();
    Quarn::GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = QueryComponent<Transform>();
    // Without a scene physics did not start, which was reported then.
    if (scene == nullptr || gameObject == nullptr || transform == nullptr)
        return nullptr;

    // Without a manager a trigger stays visible to ray casts, the same choice SetIsTrigger makes.
    if (m_IsTrigger)
    {
        desc.shapeFlags |= NX_TRIGGER_ENABLE;
        PhysicsManager* manager = GetPhysicsManager();
        if (manager != nullptr && !manager->GetRaycastsHitTriggers())
            desc.shapeFlags |= NX_SF_DISABLE_RAYCASTING;
    }
    Rigidbody* body = FindAttachedRigidbody(disregard);
    desc.userData = this;
    if (useMaterial)
        desc.materialIndex = GetMaterialIndex();
    desc.group = static_cast<NxCollisionGroup>(gameObject->GetLayer());
    // Tested before any skeleton or actor is made, so this return has nothing to undo.
    if (!desc.isValid())
    {
        ErrorStringObject("This collider has some illegal parameters. Choose 'Reset' in the component popup menu to fix it.", this);
        return nullptr;
    }

    if (body == nullptr)
    {
        NxActorDesc actorDesc;
        actorDesc.setToDefault();
        actorDesc.shapes.push_back(&desc);
        actorDesc.userData = nullptr;
        NxActor* actor = scene->createActor(actorDesc);
        if (actor == nullptr)
        {
            ErrorStringObject(kCouldNotCreateActor, this);
            return nullptr;
        }
        // The actor was described with one shape, so the first is ours. m_Shape must be set before
        // the next two calls, since both return at once without it.
        m_Shape = actor->getShapes()[0];
        GetGlobalPose();
        SetSupportedMessages(GetSupportedMessagesOf(*gameObject));
        return m_Shape;
    }

    // Only continuous modes need a skeleton; 0.5 asks for a hull at half the shape's size. A kind
    // without a hull returns null and goes on without one.
    if (body->GetCollisionDetectionMode() != kDiscreteCollision)
    {
        if (body->GetCollisionDetectionMode() == kContinuousDynamicCollision)
            desc.shapeFlags |= NX_SF_DYNAMIC_DYNAMIC_CCD;
        desc.ccdSkeleton = CreateCCDSkeleton(0.5f);
    }
    body->CreateActor(true);
    NxActor* actor = body->GetActor();
    Transform* bodyTransform = body->QueryComponent<Transform>();
    // The skeleton is not attached to anything yet, so it has to be released by hand.
    if (actor == nullptr || bodyTransform == nullptr)
    {
        ReleaseSkeleton(desc.ccdSkeleton);
        ErrorStringObject(kCouldNotCreateActor, this);
        return nullptr;
    }
    Matrix4x4f pose;
    if (GetRelativePose(*transform, *bodyTransform, pose))
    {
        desc.localPose = ToNxPose(pose);
        m_Shape = actor->createShape(desc);
    }
    // Once attached, the skeleton is found again through the shape in ReleaseShape. With no shape
    // to lead to it, it would leak.
    if (m_Shape == nullptr)
        ReleaseSkeleton(desc.ccdSkeleton);
    // The body keeps its mass; its centre of mass and inertia follow the shapes.
    if (!m_IsTrigger && !IsDerivedFrom(kRaycastColliderClassID))
        actor->updateMassFromShapes(0.0f, actor->getMass());
    return m_Shape;
}

Rigidbody* Collider::FindAttachedRigidbody(Rigidbody* disregard)
{
    Quarn::GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return nullptr;
    // The nearest active body wins. With bodies on an arm and a torso above it, a collider on the
    // hand gets the arm's, or the torso's when the arm's is passed as disregard or is inactive. A
    // null disregard excludes nothing.
    Rigidbody* own = gameObject->QueryComponent<Rigidbody>();
    if (own != nullptr && own->IsActive() && own != disregard)
        return own;
    Transform* transform = gameObject->QueryComponent<Transform>();
    for (Transform* parent = transform != nullptr ? transform->GetParent() : nullptr; parent != nullptr; parent = parent->GetParent())
    {
        Rigidbody* body = parent->QueryComponent<Rigidbody>();
        if (body != nullptr && body->IsActive() && body != disregard)
            return body;
    }
    return nullptr;
}

Rigidbody* Collider::GetRigidbody()
{
    // Reports where the shape sits now, without a new search, so it can differ from
    // FindAttachedRigidbody after bodies were added or switched off.
    return m_Shape != nullptr ? static_cast<Rigidbody*>(m_Shape->getActor().userData) : nullptr;
}

UInt16 Collider::GetMaterialIndex()
{
    const PhysicMaterial* material = m_Material.Resolve();
    // A negative index must not reach the cast: -1 would turn into 65535.
    if (material == nullptr || material->GetMaterialIndex() < 0)
        return 0;
    return static_cast<UInt16>(material->GetMaterialIndex());
}

void Collider::SetMaterial(const PPtr<PhysicMaterial>& material)
{
    if (m_Material != material)
        m_Material = material;
    // Pushed even when the reference is unchanged; Awake relies on this to refresh a live shape
    // with its own material.
    if (m_Shape != nullptr)
        m_Shape->setMaterial(GetMaterialIndex());
}

void Collider::SetIsTrigger(bool trigger)
{
    m_IsTrigger = trigger;
    if (m_Shape == nullptr)
        return;
    PhysicsManager* manager = GetPhysicsManager();
    const bool raycastsHitTriggers = manager == nullptr || manager->GetRaycastsHitTriggers();
    m_Shape->setFlag(NX_TRIGGER_ENABLE, trigger);
    // Written in both directions, so a collider that stops being a trigger can be hit by rays
    // again.
    m_Shape->setFlag(NX_SF_DISABLE_RAYCASTING, trigger && !raycastsHitTriggers);
    UpdateRigidbodyMass();
}

void Collider::UpdateRigidbodyMass()
{
    // A shape on a static actor has no body, and then there is nothing to refresh.
    if (Rigidbody* body = GetRigidbody())
        body->UpdateMassDistribution();
}

NxShape* Collider::EnsureShape()
{
    // The result can still be null, when the component is inactive or Create fails.
    if (m_Shape == nullptr && IsActive())
        Create(nullptr);
    return m_Shape;
}

void Collider::CreateIfActive(Rigidbody* disregard)
{
    // Unlike EnsureShape, a live shape does not stop the call to Create.
    if (IsActive())
        Create(disregard);
}
