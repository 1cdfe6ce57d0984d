/*
 * Keeps a physics kit sphere in step with a stored radius and centre and with the Transform's
 * world scale. The two fields travel separately: the radius goes to the shape through
 * GetScaledRadius, while the centre becomes part of the shape's pose through TransformChanged and
 * PlaceShape. Without a live shape the setters only store, and the next Create takes the radius
 * from the field.
 */
#include "Runtime/Dynamics/SphereCollider.h"

#include "External/PhysicsKit/NxPhysics.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Dynamics/PhysicsMath.h"
#include "Runtime/Filters/Mesh/GameObjectBounds.h"
#include "Runtime/Graphics/Transform/Transform.h"

#include <algorithm>
#include <cmath>

namespace
{
const float kMinimumSize = 0.00001f;

// An octahedron: the poles on Y, the equator's four points.
const UInt32 kOctahedronTriangles[8][3] = {
    { 0, 1, 2 }, { 0, 2, 3 }, { 0, 3, 4 }, { 0, 4, 1 }, { 5, 2, 1 }, { 5, 3, 2 }, { 5, 4, 3 }, { 5, 1, 4 },
};
} // namespace

SphereCollider::SphereCollider(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode)
    , m_Radius(0.5f)
    , m_Center(Vector3f::zero)
{
}

IMPLEMENT_OBJECT_CLASS(SphereCollider)

void SphereCollider::SetDefaults()
{
    Super::SetDefaults();
    m_Radius = 0.5f;
    m_Center = Vector3f::zero;
}

void SphereCollider::FitDefaultsToGameObject()
{
    Super::FitDefaultsToGameObject();
    AABB bounds;
    Quarn::GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr && CalculateLocalAABB(*gameObject, &bounds))
    {
        // m_Extent holds half sizes, so bounds of 2 x 4 x 1 give a radius of 2: the sphere reaches
        // the farthest face, not the corners.
        SetRadius(std::max(bounds.m_Extent.x, std::max(bounds.m_Extent.y, bounds.m_Extent.z)));
        SetCenter(bounds.m_Center);
    }
    else
    {
        SetRadius(0.5f);
        SetCenter(Vector3f::zero);
    }
}

void SphereCollider::Awake(int mode)
{
    // Transfer writes the fields without telling the kit, so a shape that already exists would
    // keep its old size and place.
    if (m_Shape != nullptr)
    {
        SetRadius(m_Radius);
        SetCenter(m_Center);
    }
    Super::Awake(mode);
}

float SphereCollider::GetScaledRadius() const
{
    const Transform* transform = QueryComponent<Transform>();
    const Vector3f scale = transform != nullptr ? transform->GetWorldScaleLossy() : Vector3f::one;
    const float largest = std::max(std::fabs(scale.x), std::max(std::fabs(scale.y), std::fabs(scale.z)));
    // A scale of (-2, 1, 1.5) and a radius of 0.5 give 1. The outer fabs is for a negative
    // m_Radius, which SetRadius stores as given.
    return std::max(std::fabs(largest * m_Radius), kMinimumSize);
}

void SphereCollider::SetRadius(float radius)
{
    if (radius != m_Radius)
        m_Radius = radius;
    if (m_Shape == nullptr)
        return;
    m_Shape->isSphere()->setRadius(GetScaledRadius());
    UpdateRigidbodyMass();
}

void SphereCollider::SetCenter(const Vector3f& center)
{
    if (center != m_Center)
        m_Center = center;
    // Reported as a move and a turn without kScaleChanged, so PlaceShape puts the shape at the new
    // centre and the radius is not computed again.
    if (m_Shape != nullptr)
        TransformChanged(static_cast<int>(kColliderOwnChange | kPositionChanged | kRotationChanged));
}

AABB SphereCollider::GetWorldBounds()
{
    const Transform* transform = QueryComponent<Transform>();
    const Vector3f center = transform != nullptr ? transform->TransformPoint(m_Center) : m_Center;
    const float radius = GetScaledRadius();
    return AABB(center, Vector3f(radius, radius, radius));
}

void SphereCollider::Create(Rigidbody* disregard)
{
    // A collider holds one shape, so the old one goes before its replacement is made.
    if (m_Shape != nullptr)
        ReleaseShape();
    NxSphereShapeDesc desc;
    desc.radius = GetScaledRadius();
    CreateShape(desc, true, disregard);
}

void SphereCollider::ScaleChanged()
{
    if (m_Shape != nullptr)
        m_Shape->isSphere()->setRadius(GetScaledRadius());
}

bool SphereCollider::GetRelativePose(Transform& own, Transform& body, Matrix4x4f& pose)
{
    return GetRelativePoseWithCenter(own, body, m_Center, pose);
}

void SphereCollider::GetGlobalPose()
{
    GetGlobalPoseWithCenter(m_Center);
}

void SphereCollider::TransformChanged(int changeMask)
{
    Super::TransformChanged(changeMask);
    if (m_Shape == nullptr)
        return;
    const UInt32 mask = static_cast<UInt32>(changeMask);
    // The new radius first, so that the body's mass follows the sphere as it is now.
    if ((mask & kScaleChanged) != 0)
        ScaleChanged();
    PlaceShape(mask, true);
}

NxCCDSkeleton* SphereCollider::CreateCCDSkeleton(float factor)
{
    // The points run from the bottom pole (0) round the equator (1 to 4) to the top pole (5);
    // kOctahedronTriangles indexes them in this order, so the two must change together.
    const float x = factor * m_Radius;
    const Vector3f points[6] = {
        Vector3f(0, -x, 0) + m_Center, Vector3f(-x, 0, 0) + m_Center, Vector3f(0, 0, -x) + m_Center,
        Vector3f(x, 0, 0) + m_Center,  Vector3f(0, 0, x) + m_Center,  Vector3f(0, x, 0) + m_Center,
    };
    return CreateSkeleton(points, 6, kOctahedronTriangles, 8);
}
