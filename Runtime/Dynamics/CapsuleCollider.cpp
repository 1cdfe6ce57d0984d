/*
 * Keeps a kit capsule in step with a radius, a full height, an axis and a centre under the
 * Transform's scale. GetScaledDimensions works out the kit's sizes and GetWorldPose the placement,
 * both afresh at each use. The scale goes into the dimensions, while the poses are built from
 * rotation and translation alone. TransformChanged resizes the shape on a scale change before it
 * places it.
 */
#include "Runtime/Dynamics/CapsuleCollider.h"

#include "External/PhysicsKit/NxPhysics.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Dynamics/PhysicsMath.h"
#include "Runtime/Filters/Mesh/GameObjectBounds.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Math/MathUtility.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>

namespace
{
// Floor for the radius, the full height and the straight part, so that a zero scale or field still
// gives the kit positive sizes.
const float kMinimumSize = 0.00001f;

// Two squares at the caps' centres, closed by a point on each pole.
const UInt32 kCapsuleSkeletonTriangles[16][3] = {
    { 0, 1, 2 }, { 0, 2, 3 }, { 0, 3, 4 }, { 0, 4, 1 }, { 1, 5, 6 }, { 1, 6, 2 }, { 2, 6, 7 }, { 2, 7, 3 },
    { 3, 7, 8 }, { 3, 8, 4 }, { 4, 8, 5 }, { 4, 5, 1 }, { 9, 6, 5 }, { 9, 7, 6 }, { 9, 8, 7 }, { 9, 5, 8 },
};

// The rotation, translation and last entries.
bool IsFiniteCapsulePose(const Matrix4x4f& m)
{
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 3; ++row)
            if (!std::isfinite(m.Get(row, column)))
                return false;
    return std::isfinite(m.Get(3, 3));
}
} // namespace

CapsuleCollider::CapsuleCollider(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode)
    , m_Radius(0.5f)
    , m_Height(1.0f)
    , m_Direction(1)
    , m_Center(Vector3f::zero)
{
}

IMPLEMENT_OBJECT_CLASS(CapsuleCollider)

void CapsuleCollider::SetDefaults()
{
    // Under scale one these values leave a straight part of 1 - 2 * 0.5 = 0, raised to
    // kMinimumSize: the collider starts as all but a sphere.
    Super::SetDefaults();
    m_Radius = 0.5f;
    m_Height = 1.0f;
    m_Direction = 1;
    m_Center = Vector3f::zero;
}

void CapsuleCollider::FitDefaultsToGameObject()
{
    Super::FitDefaultsToGameObject();
    AABB bounds;
    Quarn::GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr && CalculateLocalAABB(*gameObject, &bounds))
    {
        // The radius goes first: SetHeight subtracts two scaled radii from the full height and
        // must see the new one.
        SetRadius(std::max(bounds.m_Extent.x, bounds.m_Extent.z));
        SetHeight(bounds.m_Extent.y * 2.0f);
        SetCenter(bounds.m_Center);
    }
    else
    {
        SetRadius(0.5f);
        SetHeight(1.0f);
        SetCenter(Vector3f::zero);
    }
}

void CapsuleCollider::Awake(int mode)
{
    if (m_Shape != nullptr)
    {
        SetRadius(m_Radius);
        SetHeight(m_Height);
        SetCenter(m_Center);
        SetDirection(m_Direction);
    }
    Super::Awake(mode);
}

// Returns the kit's radius in x and the distance between the cap centres in y, while m_Height
// counts the caps too. Radius 0.5 and height 2 under scale (2, 3, 1) give a radius of 1 and 6 - 2
// * 1 = 4. When the caps use up the whole height, y falls to kMinimumSize and the radius stays.
Vector2f CapsuleCollider::GetScaledDimensions() const
{
    const Transform* transform = QueryComponent<Transform>();
    const Vector3f scale = transform != nullptr ? transform->GetWorldScaleLossy() : Vector3f::one;
    const float radius = std::max(std::fabs(scale.x), std::fabs(scale.z)) * m_Radius;
    const float fullHeight = std::max(std::fabs(m_Height * scale.y), kMinimumSize);
    return Vector2f(std::max(radius, kMinimumSize), std::max(fullHeight - 2.0f * radius, kMinimumSize));
}

// The kit's capsule runs along its own y axis. A quarter turn about z lays it along x, one about x
// lays it along z; the ends are alike, so the sign of the turn does not matter. Any value but 0
// and 2 counts as y, where the half turn only swaps the caps.
Quaternionf CapsuleCollider::GetDirectionRotation() const
{
    switch (m_Direction)
    {
    case 0:
        return AxisAngleToQuaternion(Vector3f::zAxis, Deg2Rad(90.0f));
    case 2:
        return AxisAngleToQuaternion(Vector3f::xAxis, Deg2Rad(90.0f));
    default:
        return AxisAngleToQuaternion(Vector3f::xAxis, Deg2Rad(180.0f));
    }
}

// The direction's turn applies first, then the object's rotation. Without a Transform the centre
// is taken as a world position.
Matrix4x4f CapsuleCollider::GetWorldPose() const
{
    const Transform* transform = QueryComponent<Transform>();
    Matrix4x4f pose;
    if (transform == nullptr)
        pose.SetTR(m_Center, GetDirectionRotation());
    else
        pose.SetTR(transform->TransformPoint(m_Center), QuaternionMultiply(transform->GetRotation(), GetDirectionRotation()));
    return pose;
}

void CapsuleCollider::SetRadius(float radius)
{
    if (radius != m_Radius)
        m_Radius = radius;
    if (m_Shape == nullptr)
        return;
    m_Shape->isCapsule()->setRadius(GetScaledDimensions().x);
    UpdateRigidbodyMass();
}

void CapsuleCollider::SetHeight(float height)
{
    if (height != m_Height)
        m_Height = height;
    if (m_Shape == nullptr)
        return;
    m_Shape->isCapsule()->setHeight(GetScaledDimensions().y);
    UpdateRigidbodyMass();
}

void CapsuleCollider::SetDirection(int direction)
{
    if (direction != m_Direction)
        m_Direction = direction;
    TransformChanged(static_cast<int>(kColliderOwnChange));
}

void CapsuleCollider::SetCenter(const Vector3f& center)
{
    if (center != m_Center)
        m_Center = center;
    if (m_Shape != nullptr)
        TransformChanged(static_cast<int>(kColliderOwnChange | kPositionChanged | kRotationChanged));
}

AABB CapsuleCollider::GetWorldBounds()
{
    const Vector2f dimensions = GetScaledDimensions();
    const Matrix4x4f pose = GetWorldPose();
    MinMaxAABB box;
    box.Encapsulate(pose.MultiplyPoint3(Vector3f(0, dimensions.y * 0.5f, 0)));
    box.Encapsulate(pose.MultiplyPoint3(Vector3f(0, -dimensions.y * 0.5f, 0)));
    AABB bounds = MinMaxAABBToAABB(box);
    // So far the box holds only the cap centres, and a cap reaches one radius along every axis
    // however it is turned. Upright, with radius 0.5 and y 1, the extents (0, 0.5, 0) become (0.5,
    // 1, 0.5).
    bounds.m_Extent += Vector3f(dimensions.x, dimensions.x, dimensions.x);
    return bounds;
}

void CapsuleCollider::Create(Rigidbody* disregard)
{
    if (m_Shape != nullptr)
        ReleaseShape();
    NxCapsuleShapeDesc desc;
    const Vector2f dimensions = GetScaledDimensions();
    desc.radius = dimensions.x;
    desc.height = dimensions.y;
    CreateShape(desc, true, disregard);
}

void CapsuleCollider::ScaleChanged()
{
    if (m_Shape == nullptr)
        return;
    const Vector2f dimensions = GetScaledDimensions();
    m_Shape->isCapsule()->setRadius(dimensions.x);
    m_Shape->isCapsule()->setHeight(dimensions.y);
}

bool CapsuleCollider::GetRelativePose(Transform& own, Transform& body, Matrix4x4f& pose)
{
    (void)own;
    const Matrix4x4f world = GetWorldPose();
    // The body's scale is left out because the capsule's dimensions already carry the world scale.
    const Matrix4x4f worldToBody = body.GetWorldToLocalMatrixNoScale();
    MultiplyMatrices4x4(&worldToBody, &world, &pose);
    if (IsFiniteCapsulePose(pose))
        return true;
    // The bad matrix is already in pose, so only the result tells the caller not to use it.
    ErrorString("Invalid parameter because it was infinity or nan.");
    return false;
}

void CapsuleCollider::GetGlobalPose()
{
    const Transform* transform = QueryComponent<Transform>();
    if (m_Shape == nullptr || transform == nullptr)
        return;
    // The static actor carries this shape alone: moving the actor moves it.
    NxActor& actor = m_Shape->getActor();
    actor.setGlobalPosition(ToNx(transform->TransformPoint(m_Center)));
    actor.setGlobalOrientationQuat(ToNx(QuaternionMultiply(transform->GetRotation(), GetDirectionRotation())));
}

void CapsuleCollider::TransformChanged(int changeMask)
{
    Super::TransformChanged(changeMask);
    if (m_Shape == nullptr)
        return;
    const UInt32 mask = static_cast<UInt32>(changeMask);
    if ((mask & kScaleChanged) != 0)
        ScaleChanged();
    PlaceShape(mask, true);
}

// Point 0 is the lower pole, 1 to 4 the lower square, 5 to 8 the upper one and 9 the upper pole,
// the order kCapsuleSkeletonTriangles relies on. They are laid out along y, then turned to the
// direction and moved to m_Center, which the factor does not scale.
NxCCDSkeleton* CapsuleCollider::CreateCCDSkeleton(float factor)
{
    const float a = factor * m_Radius;
    const float b = factor * m_Height * 0.5f;
    const Vector3f local[10] = {
        Vector3f(0, -a - b, 0), Vector3f(-a, -b, 0), Vector3f(0, -b, -a), Vector3f(a, -b, 0), Vector3f(0, -b, a),
        Vector3f(-a, b, 0),     Vector3f(0, b, -a),  Vector3f(a, b, 0),   Vector3f(0, b, a),  Vector3f(0, a + b, 0),
    };
    Matrix4x4f placement;
    placement.SetTR(m_Center, GetDirectionRotation());
    Vector3f points[10];
    for (int i = 0; i < 10; ++i)
        points[i] = placement.MultiplyPoint3(local[i]);
    return CreateSkeleton(points, 10, kCapsuleSkeletonTriangles, 16);
}
