/*
 * Keeps a thin kit capsule in line with a segment that hangs from m_Center down the local Y axis.
 * The length and centre are stored unscaled; GetScaledLength and GetWorldPose derive the kit's
 * height and pose from them and the current Transform each time. Setters and transform messages
 * push those results to the shape when there is one, and otherwise the values wait for Create.
 */
#include "Runtime/Dynamics/RaycastCollider.h"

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
// Also the capsule's radius when it is not a trigger.
const float kMinimumLength = 0.00001f;
const float kTriggerRadius = 0.05f;

bool IsFiniteSegmentPose(const Matrix4x4f& m)
{
    // Looks at the three rows that hold rotation and position, in all four columns; of the bottom
    // row only the last element is tested.
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 3; ++row)
            if (!std::isfinite(m.Get(row, column)))
                return false;
    return std::isfinite(m.Get(3, 3));
}

Quaternionf PointingDown()
{
    // Half a turn about X takes +Y to -Y, so the capsule's Y axis runs down the segment.
    return AxisAngleToQuaternion(Vector3f::xAxis, Deg2Rad(180.0f));
}
} // namespace

RaycastCollider::RaycastCollider(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode)
    , m_Center(Vector3f::zero)
    , m_Length(1.0f)
{
}

IMPLEMENT_OBJECT_CLASS(RaycastCollider)

void RaycastCollider::SetDefaults()
{
    Super::SetDefaults();
    m_Center = Vector3f::zero;
    m_Length = 1.0f;
}

void RaycastCollider::FitDefaultsToGameObject()
{
    Super::FitDefaultsToGameObject();
    AABB bounds;
    Quarn::GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr && CalculateLocalAABB(*gameObject, &bounds))
    {
        // The extent is half the height, so the segment ends at the bottom of the bounds: a box 2
        // high around y = 0 gives length 1, from 0 to -1.
        SetLength(bounds.m_Extent.y);
        SetCenter(bounds.m_Center);
    }
    else
    {
        SetLength(1.0f);
        SetCenter(Vector3f::zero);
    }
}

void RaycastCollider::Awake(int mode)
{
    if (m_Shape != nullptr)
    {
        // The setters push to the shape even when the value is unchanged, which is what these
        // calls rely on. The centre goes second because the pose it refreshes depends on the
        // length.
        SetLength(m_Length);
        SetCenter(m_Center);
    }
    Super::Awake(mode);
}

float RaycastCollider::GetScaledLength() const
{
    const Transform* transform = QueryComponent<Transform>();
    const float scaleY = transform != nullptr ? transform->GetWorldScaleLossy().y : 1.0f;
    // The absolute value copes with mirrored objects: length 2 at Y scale -1.5 gives 3. The floor
    // keeps a zero length or scale from giving the kit a capsule of no height.
    return std::max(std::fabs(m_Length * scaleY), kMinimumLength);
}

Matrix4x4f RaycastCollider::GetWorldPose() const
{
    // The kit places a capsule by its middle. Centre y = 1 with length 2 gives 0, for a segment
    // from 1 to -1. The point is still in local space, so TransformPoint below applies the scale
    // to it.
    const Vector3f middle(m_Center.x, m_Center.y - m_Length * 0.5f, m_Center.z);
    const Transform* transform = QueryComponent<Transform>();
    Matrix4x4f pose;
    if (transform == nullptr)
        pose.SetTR(middle, PointingDown());
    else
        pose.SetTR(transform->TransformPoint(middle), QuaternionMultiply(transform->GetRotation(), PointingDown()));
    return pose;
}

void RaycastCollider::SetLength(float length)
{
    if (length != m_Length)
        m_Length = length;
    if (m_Shape != nullptr)
        m_Shape->isCapsule()->setHeight(GetScaledLength());
}

void RaycastCollider::SetCenter(const Vector3f& center)
{
    if (center != m_Center)
        m_Center = center;
    if (m_Shape != nullptr)
        TransformChanged(static_cast<int>(kPositionChanged | kRotationChanged));
}

void RaycastCollider::Create(Rigidbody* disregard)
{
    ReleaseShape();
    NxCapsuleShapeDesc desc;
    desc.radius = m_IsTrigger ? kTriggerRadius : kMinimumLength;
    // The kit's height leaves out the round ends, so it equals the segment's length.
    desc.height = GetScaledLength();
    desc.flags |= NX_SWEPT_SHAPE;
    CreateShape(desc, true, disregard);
}

void RaycastCollider::ScaleChanged()
{
    if (m_Shape != nullptr)
        m_Shape->isCapsule()->setHeight(GetScaledLength());
}

bool RaycastCollider::GetRelativePose(Transform& own, Transform& body, Matrix4x4f& pose)
{
    (void)own;
    const Matrix4x4f world = GetWorldPose();
    // The world position already contains the scale, so the body's inverse is taken without it to
    // keep the capsule's offset in world units.
    const Matrix4x4f worldToBody = body.GetWorldToLocalMatrixNoScale();
    MultiplyMatrices4x4(&worldToBody, &world, &pose);
    if (IsFiniteSegmentPose(pose))
        return true;
    ErrorString("Invalid parameter because it was infinity or nan.");
    return false;
}

void RaycastCollider::GetGlobalPose()
{
    if (m_Shape == nullptr)
        return;
    // Writes the pose to the shape's actor. The rotation is composed again from the quaternions,
    // not taken out of the matrix.
    const Matrix4x4f pose = GetWorldPose();
    NxActor& actor = m_Shape->getActor();
    actor.setGlobalPosition(ToNx(pose.GetPosition()));
    const Transform* transform = QueryComponent<Transform>();
    const Quaternionf rotation = transform != nullptr ? QuaternionMultiply(transform->GetRotation(), PointingDown()) : PointingDown();
    actor.setGlobalOrientationQuat(ToNx(rotation));
}

void RaycastCollider::TransformChanged(int changeMask)
{
    // No rebuild on a new parent, and no mass: the segment weighs nothing.
    if (m_Shape == nullptr)
        return;
    PlaceShape(static_cast<UInt32>(changeMask), false);
    // Placing the shape doesn't alter its size, so the height needs its own update.
    if ((static_cast<UInt32>(changeMask) & kScaleChanged) != 0)
        ScaleChanged();
}
