/*
 * Keeps a kit box shape in step with a size, a centre and the Transform's scale. Create makes the
 * shape; after that SetSize and ScaleChanged rewrite its dimensions, while a new centre or pose
 * runs through TransformChanged to PlaceShape. The dimensions come from GetScaledExtents on each
 * of these paths, so they agree. The setters store their value even without a shape, and Create
 * uses it later.
 */
#include "Runtime/Dynamics/BoxCollider.h"

#include "External/PhysicsKit/NxPhysics.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PhysicsMath.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Filters/Mesh/GameObjectBounds.h"
#include "Runtime/Graphics/Transform/Transform.h"

#include <cmath>

namespace
{
// The box's corners (x, y, z signs) and its twelve triangles, outward.
const float kCornerSigns[8][3] = {
    { 1, -1, -1 }, { 1, -1, 1 }, { 1, 1, -1 }, { 1, 1, 1 }, { -1, -1, -1 }, { -1, -1, 1 }, { -1, 1, -1 }, { -1, 1, 1 },
};
// A corner's index adds 4 for -x, 2 for +y and 1 for +z, so 6 is (-1, 1, -1). Reordering
// kCornerSigns would scramble these triangles.
const UInt32 kBoxTriangles[12][3] = {
    { 0, 1, 3 }, { 0, 3, 2 }, { 3, 7, 6 }, { 3, 6, 2 }, { 1, 5, 7 }, { 1, 7, 3 },
    { 4, 6, 7 }, { 4, 7, 5 }, { 1, 0, 4 }, { 5, 1, 4 }, { 4, 0, 2 }, { 4, 2, 6 },
};
} // namespace

BoxCollider::BoxCollider(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode)
    , m_Center(Vector3f::zero)
    , m_Size(Vector3f::one)
{
}

IMPLEMENT_OBJECT_CLASS(BoxCollider)

void BoxCollider::SetDefaults()
{
    Super::SetDefaults();
    m_Center = Vector3f::zero;
    m_Size = Vector3f::one;
}

void BoxCollider::FitDefaultsToGameObject()
{
    Super::FitDefaultsToGameObject();
    AABB bounds;
    Quarn::GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr && CalculateLocalAABB(*gameObject, &bounds))
    {
        // An AABB's extent is half an edge, m_Size a whole one.
        SetSize(bounds.m_Extent * 2.0f);
        SetCenter(bounds.m_Center);
    }
    else
    {
        SetSize(Vector3f::one);
        SetCenter(Vector3f::zero);
    }
}

void BoxCollider::Awake(int mode)
{
    // Transfer writes the fields directly, past the setters, so without these calls a live shape
    // could keep its old box.
    if (m_Shape != nullptr)
    {
        SetSize(m_Size);
        SetCenter(m_Center);
    }
    Super::Awake(mode);
}

Vector3f BoxCollider::GetScaledExtents() const
{
    const Transform* transform = QueryComponent<Transform>();
    const Vector3f scale = transform != nullptr ? transform->GetWorldScaleLossy() : Vector3f::one;
    // A mirrored axis must not give a negative extent: size 2 under scale -3 makes -6 * 0.5 = -3,
    // returned as 3.
    const Vector3f extents = Scale(scale, m_Size) * 0.5f;
    return Vector3f(std::fabs(extents.x), std::fabs(extents.y), std::fabs(extents.z));
}

void BoxCollider::SetSize(const Vector3f& size)
{
    if (size != m_Size)
        m_Size = size;
    if (m_Shape == nullptr)
        return;
    m_Shape->isBox()->setDimensions(ToNx(GetScaledExtents()));
    UpdateRigidbodyMass();
}

void BoxCollider::SetCenter(const Vector3f& center)
{
    if (center != m_Center)
        m_Center = center;
    // There is no scale bit, so the handler below skips ScaleChanged and only places the shape
    // again.
    if (m_Shape != nullptr)
        TransformChanged(static_cast<int>(kColliderOwnChange | kPositionChanged | kRotationChanged));
}

void BoxCollider::Create(Rigidbody* disregard)
{
    if (m_Shape != nullptr)
        ReleaseShape();
    NxBoxShapeDesc desc;
    desc.dimensions = ToNx(GetScaledExtents());
    CreateShape(desc, true, disregard);
}

void BoxCollider::ScaleChanged()
{
    if (m_Shape == nullptr)
        return;
    // The same size makes the same shape: leave the broadphase alone.
    const NxVec3 dimensions = ToNx(GetScaledExtents());
    if (!(m_Shape->isBox()->getDimensions() == dimensions))
        m_Shape->isBox()->setDimensions(dimensions);
}

bool BoxCollider::GetRelativePose(Transform& own, Transform& body, Matrix4x4f& pose)
{
    return GetRelativePoseWithCenter(own, body, m_Center, pose);
}

void BoxCollider::GetGlobalPose()
{
    GetGlobalPoseWithCenter(m_Center);
}

void BoxCollider::TransformChanged(int changeMask)
{
    UInt32 mask = static_cast<UInt32>(changeMask);
    // A static box that stays static under its new parent keeps its actor:
    // it takes the world size and pose it has now. A level's thousands of
    // boxes moved under a container would otherwise each be made again.
    if ((mask & kParentChanged) != 0 && m_Shape != nullptr && m_Shape->getActor().userData == nullptr &&
        FindAttachedRigidbody(nullptr) == nullptr)
        mask = (mask & ~static_cast<UInt32>(kParentChanged)) | kScaleChanged | kPositionChanged | kRotationChanged;
    // The base handler gets the rewritten mask, without the parent bit. A box that has a body, or
    // finds one under its new parent, keeps that bit.
    Super::TransformChanged(static_cast<int>(mask));
    if (m_Shape == nullptr)
        return;
    // The new size first, so that the body's mass follows the box as it is now.
    if ((mask & kScaleChanged) != 0)
        ScaleChanged();
    PlaceShape(mask, true);
}

NxCCDSkeleton* BoxCollider::CreateCCDSkeleton(float factor)
{
    // The corners are in the object's own units, before the Transform's scale. The factor scales
    // the box about its centre, because m_Center is added afterwards: size 2 and factor 0.5 put
    // the corners 0.5 from the centre on that axis.
    const Vector3f half = m_Size * (0.5f * factor);
    Vector3f corners[8];
    for (int i = 0; i < 8; ++i)
        corners[i] = Vector3f(kCornerSigns[i][0] * half.x, kCornerSigns[i][1] * half.y, kCornerSigns[i][2] * half.z) + m_Center;
    return CreateSkeleton(corners, 8, kBoxTriangles, 12);
}
