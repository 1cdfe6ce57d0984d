/*
 * Puts a wheel shape on the actor of the Rigidbody the collider is attached to, and keeps it in
 * step with the collider's fields. The fields hold unscaled values: Create turns them into a kit
 * descriptor, while each setter stores its value and, if a shape exists, sends it on and wakes the
 * body. Without a shape the setters only store, and the next Create picks the values up. Moves and
 * scale changes arrive through TransformChanged, which places the shape again and resizes it when
 * the scale has changed.
 */
#include "Runtime/Dynamics/WheelCollider.h"

#include "External/PhysicsKit/NxPhysics.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Dynamics/PhysicsMath.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Filters/Mesh/GameObjectBounds.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>

namespace
{
// Floor for the radius, the suspension travel and the mass. For the mass it also keeps the inverse
// finite, at most about 100000.
const float kMinimumWheelSize = 0.00001f;
// The float just below 0.4: how long a changed wheel keeps its body awake.
const float kWheelWakeCounter = 0.39999998f;
// The frictionless material the physics manager makes with the scene: the
// tire functions alone give a wheel its grip.
const NxMaterialIndex kWheelMaterialIndex = 2;
// Wheel flags the engine's wheels always carry.
const NxU32 kWheelShapeFlags = 6;

// The one source of the default curve for the constructor, SetDefaults and the fitting, in both
// directions of grip.
WheelFrictionCurve DefaultWheelFriction()
{
    WheelFrictionCurve curve;
    curve.extremumSlip = 1.0f;
    curve.extremumValue = 20000.0f;
    curve.asymptoteSlip = 2.0f;
    curve.asymptoteValue = 10000.0f;
    curve.stiffnessFactor = 1.0f;
    return curve;
}

NxTireFunctionDesc ToTireFunction(const WheelFrictionCurve& curve)
{
    NxTireFunctionDesc function;
    function.extremumSlip = curve.extremumSlip;
    function.extremumValue = curve.extremumValue;
    function.asymptoteSlip = curve.asymptoteSlip;
    function.asymptoteValue = curve.asymptoteValue;
    function.stiffnessFactor = curve.stiffnessFactor;
    return function;
}

// Only the spring strength is set here; the other members stay as JointSpring's own construction
// leaves them.
JointSpring DefaultSuspension()
{
    JointSpring spring;
    spring.spring = 1.0f;
    return spring;
}
} // namespace

WheelCollider::WheelCollider(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode)
    , m_Center(Vector3f::zero)
    , m_SuspensionSpring(DefaultSuspension())
    , m_ForwardFriction(DefaultWheelFriction())
    , m_SidewaysFriction(DefaultWheelFriction())
    , m_Radius(1.0f)
    , m_SuspensionDistance(0.1f)
    , m_Mass(1.0f)
{
}

IMPLEMENT_OBJECT_CLASS(WheelCollider)

void WheelCollider::SetDefaults()
{
    Super::SetDefaults();
    // Writes the fields directly, so a live shape does not notice until Awake or Create reads
    // them.
    m_Center = Vector3f::zero;
    m_SuspensionSpring = DefaultSuspension();
    m_ForwardFriction = DefaultWheelFriction();
    m_SidewaysFriction = DefaultWheelFriction();
    m_Radius = 1.0f;
    m_SuspensionDistance = 0.1f;
    m_Mass = 1.0f;
}

// Takes the size from the object's local bounds: with a Y extent of 0.5 the radius is 0.5 and the
// travel 0.05. It goes through the setters, so an existing shape follows at once. Mass and
// suspension spring are left as they are.
void WheelCollider::FitDefaultsToGameObject()
{
    Super::FitDefaultsToGameObject();
    AABB bounds;
    Quarn::GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr && CalculateLocalAABB(*gameObject, &bounds))
    {
        SetCenter(bounds.m_Center);
        SetRadius(bounds.m_Extent.y);
        SetSuspensionDistance(0.1f * bounds.m_Extent.y);
    }
    else
    {
        SetCenter(Vector3f::zero);
        SetRadius(1.0f);
        SetSuspensionDistance(0.1f);
    }
    SetForwardFriction(DefaultWheelFriction());
    SetSidewaysFriction(DefaultWheelFriction());
}

// The fields may have changed without the setters, so with a live shape each one is sent to the
// kit again. This works because the setters pass on even a value equal to the stored one.
void WheelCollider::Awake(int mode)
{
    if (m_Shape != nullptr)
    {
        SetCenter(m_Center);
        SetRadius(m_Radius);
        SetSuspensionDistance(m_SuspensionDistance);
        SetSuspensionSpring(m_SuspensionSpring);
        SetForwardFriction(m_ForwardFriction);
        SetSidewaysFriction(m_SidewaysFriction);
        SetMass(m_Mass);
    }
    Super::Awake(mode);
}

float WheelCollider::GetScaledRadius() const
{
    const Transform* transform = QueryComponent<Transform>();
    const float scaleY = transform != nullptr ? transform->GetWorldScaleLossy().y : 1.0f;
    // The absolute value copes with mirrored scales: radius 1 at Y scale -2 gives 2, and at Y
    // scale 0 the floor applies.
    return std::max(std::fabs(m_Radius * scaleY), kMinimumWheelSize);
}

float WheelCollider::GetScaledSuspensionDistance() const
{
    const Transform* transform = QueryComponent<Transform>();
    const float scaleY = transform != nullptr ? transform->GetWorldScaleLossy().y : 1.0f;
    return std::max(std::fabs(m_SuspensionDistance * scaleY), kMinimumWheelSize);
}

// A resting body would not react to a changed wheel, so whatever alters the shape ends by calling
// this. It does nothing without a shape.
void WheelCollider::WakeBody()
{
    if (m_Shape != nullptr)
        m_Shape->getActor().wakeUp(kWheelWakeCounter);
}

void WheelCollider::SetCenter(const Vector3f& center)
{
    // The comparison spares only the store. There is no early return for an equal value, here or
    // in the other setters, and Awake depends on that.
    if (center != m_Center)
        m_Center = center;
    if (m_Shape == nullptr)
        return;
    // Poses the shape from the new centre. The scale bit is left out, so the wheel is not resized.
    TransformChanged(static_cast<int>(kPositionChanged | kRotationChanged));
    WakeBody();
}

void WheelCollider::SetRadius(float radius)
{
    if (radius != m_Radius)
        m_Radius = radius;
    if (m_Shape == nullptr)
        return;
    // The cast needs no check because Create makes nothing but wheel shapes. The kit gets the
    // scaled radius, while the field stays unscaled.
    m_Shape->isWheel()->setRadius(GetScaledRadius());
    WakeBody();
}

void WheelCollider::SetSuspensionDistance(float distance)
{
    if (distance != m_SuspensionDistance)
        m_SuspensionDistance = distance;
    if (m_Shape == nullptr)
        return;
    m_Shape->isWheel()->setSuspensionTravel(GetScaledSuspensionDistance());
    WakeBody();
}

void WheelCollider::SetSuspensionSpring(const JointSpring& spring)
{
    if (!(spring == m_SuspensionSpring))
        m_SuspensionSpring = spring;
    if (m_Shape == nullptr)
        return;
    m_Shape->isWheel()->setSuspension(NxSpringDesc(spring.spring, spring.damper, spring.targetPosition));
    WakeBody();
}

void WheelCollider::SetForwardFriction(const WheelFrictionCurve& curve)
{
    if (!(curve == m_ForwardFriction))
        m_ForwardFriction = curve;
    if (m_Shape == nullptr)
        return;
    m_Shape->isWheel()->setLongitudalTireForceFunction(ToTireFunction(curve));
    WakeBody();
}

void WheelCollider::SetSidewaysFriction(const WheelFrictionCurve& curve)
{
    if (!(curve == m_SidewaysFriction))
        m_SidewaysFriction = curve;
    if (m_Shape == nullptr)
        return;
    m_Shape->isWheel()->setLateralTireForceFunction(ToTireFunction(curve));
    WakeBody();
}

void WheelCollider::SetMass(float mass)
{
    if (mass != m_Mass)
        m_Mass = std::max(mass, kMinimumWheelSize);
    if (m_Shape == nullptr)
        return;
    m_Shape->isWheel()->setInverseWheelMass(1.0f / m_Mass);
    WakeBody();
}

void WheelCollider::Create(Rigidbody* disregard)
{
    // Goes first, so a wheel that finds no body below is left with no shape instead of an outdated
    // one.
    ReleaseShape();
    NxWheelShapeDesc desc;
    desc.radius = GetScaledRadius();
    desc.suspensionTravel = GetScaledSuspensionDistance();
    desc.suspension = NxSpringDesc(m_SuspensionSpring.spring, m_SuspensionSpring.damper, m_SuspensionSpring.targetPosition);
    // Applies the floor again, for a mass that reached the field without going through SetMass.
    desc.inverseWheelMass = 1.0f / std::max(m_Mass, kMinimumWheelSize);
    desc.wheelFlags = kWheelShapeFlags;
    desc.longitudalTireForceFunction = ToTireFunction(m_ForwardFriction);
    desc.lateralTireForceFunction = ToTireFunction(m_SidewaysFriction);
    desc.materialIndex = kWheelMaterialIndex;
    // Clears the trigger flag before the body is looked for, so it is off even when no shape gets
    // made.
    m_IsTrigger = false;
    // The same disregard argument goes to this search and to CreateShape, so both work with the
    // same choice of body.
    if (FindAttachedRigidbody(disregard) == nullptr)
    {
        ErrorStringObject("WheelCollider requires an attached Rigidbody to function.", this);
        return;
    }
    CreateShape(desc, false, disregard);
}

// Both sizes depend on the Y scale, so both are worked out and sent again.
void WheelCollider::ScaleChanged()
{
    if (m_Shape == nullptr)
        return;
    m_Shape->isWheel()->setRadius(GetScaledRadius());
    m_Shape->isWheel()->setSuspensionTravel(GetScaledSuspensionDistance());
    WakeBody();
}

void WheelCollider::ReleaseShape()
{
    Collider::ReleaseShape();
}

bool WheelCollider::GetRelativePose(Transform& own, Transform& body, Matrix4x4f& pose)
{
    return GetRelativePoseWithCenter(own, body, m_Center, pose);
}

void WheelCollider::GetGlobalPose()
{
    GetGlobalPoseWithCenter(m_Center);
}

void WheelCollider::TransformChanged(int changeMask)
{
    // No rebuild on a new parent and no mass: the wheel carries none of the body's.
    if (m_Shape == nullptr)
        return;
    // Placing comes first and covers any kind of change; the sizes are touched only when the scale
    // bit is set.
    PlaceShape(static_cast<UInt32>(changeMask), false);
    if ((static_cast<UInt32>(changeMask) & kScaleChanged) != 0)
        ScaleChanged();
    WakeBody();
}
