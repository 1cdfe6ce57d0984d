/*
 * Turns a joint component into a kit joint between two actors. Awake on an active joint calls the
 * kind's CreateJoint, which goes through CreateJointFrom: a simulating joint's description is read
 * back, the kind fills in its fields, SetupJointDesc adds limits, actors and frames, and the
 * result is loaded into the live joint or creates a new one. The steps share m_Joint:
 * SetupJointDesc may release it midway, and the null pointer then leads to new frames and a new
 * kit joint.
 */
#include "Runtime/Dynamics/Joint.h"

#include "External/PhysicsKit/NxPhysics.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PhysicsMath.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Filters/Mesh/GameObjectBounds.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Utilities/LogAssert.h"

#include <string>

namespace
{
// Compared with a squared length: an axis of (0, 0.003, 0) gives 0.000009, counts as too short and
// becomes X.
const float kJointMinimumAxisSqr = 0.00001f;

// The kit takes no infinity; the largest finite float never breaks.
float JointKitLimit(float value)
{
    return value == std::numeric_limits<float>::infinity() ? std::numeric_limits<float>::max() : value;
}

// Writes one body's view of a world frame into its slot. Parts not asked for keep what desc holds,
// so a new axis leaves the read-back anchor alone.
void JointLocalFrame(const Transform& transform, const Vector3f& anchor, const Vector3f& axis, const Vector3f& normal,
                     int parts, NxJointDesc& desc, int slot)
{
    // Positions without scale: the kit's actors carry no scale.
    if ((parts & Joint::kFrameAnchor) != 0)
        desc.localAnchor[slot] = ToNx(transform.InverseTransformDirection(anchor - transform.GetPosition()));
    if ((parts & Joint::kFrameAxis) != 0)
    {
        desc.localNormal[slot] = ToNx(transform.InverseTransformDirection(normal));
        desc.localAxis[slot] = ToNx(transform.InverseTransformDirection(axis));
    }
}
} // namespace

Joint::Joint(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode)
    , m_Joint(nullptr)
    , m_Anchor(Vector3f::zero)
    , m_Axis(Vector3f::xAxis)
    , m_FramesComputed(0)
    , m_BreakForce(std::numeric_limits<float>::infinity())
    , m_BreakTorque(std::numeric_limits<float>::infinity())
{
}

Joint::~Joint()
{
    ReleaseJoint();
}

IMPLEMENT_ABSTRACT_OBJECT_CLASS(Joint)

void Joint::Awake(int mode)
{
    Super::Awake(mode);
    if (IsActive())
        CreateJoint();
    else
        ReleaseJoint();
}

void Joint::Deactivate(DeactivateMode mode)
{
    Super::Deactivate(mode);
    ReleaseJoint();
}

void Joint::CheckConsistency()
{
    Super::CheckConsistency();
    Quarn::GameObject* gameObject = GetGameObjectPtr();
    Rigidbody* connected = m_ConnectedBody;
    // Left in place, the connection would put the same actor into both slots in SetupJointDesc.
    if (gameObject != nullptr && connected != nullptr && connected == gameObject->QueryComponent<Rigidbody>())
        m_ConnectedBody = PPtr<Rigidbody>();
}

void Joint::SetDefaults()
{
    Super::SetDefaults();
    m_Anchor = Vector3f::zero;
    AABB bounds;
    Quarn::GameObject* gameObject = GetGameObjectPtr();
    // Just the height is taken: a centre y of 0.5 and an extent y of 1 give (0, 1.5, 0), even with
    // bounds off centre in x or z.
    if (gameObject != nullptr && CalculateLocalAABB(*gameObject, &bounds))
        m_Anchor = Vector3f(0.0f, bounds.m_Center.y + bounds.m_Extent.y, 0.0f);
    m_Axis = Vector3f::xAxis;
}

Rigidbody* Joint::GetConnectedBody() const
{
    return m_ConnectedBody;
}

void Joint::SetConnectedBody(Rigidbody* body)
{
    m_ConnectedBody = body;
}

void Joint::GetGlobalFrame(Vector3f& anchor, Vector3f& axis, Vector3f& normal)
{
    Vector3f a = m_Axis;
    if (SqrMagnitude(a) < kJointMinimumAxisSqr)
        a = Vector3f::xAxis;
    const Transform* transform = QueryComponent<Transform>();
    anchor = transform != nullptr ? transform->TransformPoint(m_Anchor) : m_Anchor;
    // The normal starts out perpendicular to anchor and axis: anchor (0, 1, 0) with axis X gives
    // (0, 0, 1). An anchor at the origin or along the axis gives zero here, and OrthoNormalize has
    // to supply the direction.
    Vector3f n = Cross(-m_Anchor, a);
    OrthoNormalize(a, n);
    axis = transform != nullptr ? transform->TransformDirection(a) : a;
    normal = transform != nullptr ? transform->TransformDirection(n) : n;
}

// Expresses one world frame in the space of each body, so both slots describe the same place at
// the current poses. Without a connected Transform the other slot takes the world values
// unchanged.
void Joint::ComputeLocalFrames(NxJointDesc& desc, int parts, bool swapped)
{
    Vector3f anchor, axis, normal;
    GetGlobalFrame(anchor, axis, normal);
    const int own = swapped ? 1 : 0;
    const int other = 1 - own;
    const Transform* transform = QueryComponent<Transform>();
    if (transform != nullptr)
        JointLocalFrame(*transform, anchor, axis, normal, parts, desc, own);

    Rigidbody* connected = m_ConnectedBody;
    const Transform* connectedTransform = connected != nullptr ? connected->QueryComponent<Transform>() : nullptr;
    if (connectedTransform != nullptr)
    {
        JointLocalFrame(*connectedTransform, anchor, axis, normal, parts, desc, other);
        return;
    }
    if ((parts & kFrameAnchor) != 0)
        desc.localAnchor[other] = ToNx(anchor);
    if ((parts & kFrameAxis) != 0)
    {
        desc.localNormal[other] = ToNx(normal);
        desc.localAxis[other] = ToNx(axis);
    }
}

bool Joint::SetupJointDesc(NxJointDesc& desc, bool swapped)
{
    desc.maxForce = JointKitLimit(m_BreakForce);
    desc.maxTorque = JointKitLimit(m_BreakTorque);
    // Stored as an Object pointer, so a reader of userData must cast it back to Object first, not
    // straight to Joint.
    desc.userData = static_cast<Object*>(this);

    Quarn::GameObject* gameObject = GetGameObjectPtr();
    Rigidbody* body = gameObject != nullptr ? gameObject->QueryComponent<Rigidbody>() : nullptr;
    if (body == nullptr)
    {
        // Only adding a joint brings its Rigidbody along; data may hold one without.
        std::string name = gameObject != nullptr ? gameObject->GetName() : std::string();
        ErrorStringObject("The joint on \"" + name + "\" needs a Rigidbody on its game object; it joins nothing.", this);
        ReleaseJoint();
        return false;
    }

    const int own = swapped ? 1 : 0;
    const int other = 1 - own;
    body->CreateActor(true);
    // The frames below are worked out from the Transforms, so the actor has to stand at the same
    // pose.
    body->SetPoseFromTransform();
    const bool ownChanged = desc.actor[own] != body->GetActor();
    desc.actor[own] = body->GetActor();

    NxActor* otherActor = nullptr;
    Rigidbody* connected = m_ConnectedBody;
    if (connected != nullptr && connected->IsActive())
    {
        connected->CreateActor(true);
        connected->SetPoseFromTransform();
        otherActor = connected->GetActor();
    }
    const bool otherChanged = desc.actor[other] != otherActor;
    desc.actor[other] = otherActor;
    // Has to come before the test below: releasing clears m_Joint, which forces new frames and
    // makes CreateJointFrom create a joint instead of loading one.
    if (otherChanged || ownChanged)
        ReleaseJoint();

    // A live joint keeps its read-back frames. Computing them again from the current poses would
    // take any drift of the bodies as the new rest position.
    if (m_FramesComputed == 0 || m_Joint == nullptr)
    {
        ComputeLocalFrames(desc, kFrameBoth, swapped);
        m_FramesComputed = 1;
    }
    return true;
}

void Joint::ReleaseJoint()
{
    if (m_Joint == nullptr)
        return;
    NxScene* scene = GetMainPhysicsScene();
    if (scene != nullptr)
        scene->releaseJoint(*m_Joint);
    m_Joint = nullptr;
}

NxJoint* Joint::CreateKitJoint(const NxJointDesc& desc)
{
    NxScene* scene = GetMainPhysicsScene();
    return scene != nullptr ? scene->createJoint(desc) : nullptr;
}

// The overload is picked by the description's type. A joint of another kind leaves desc untouched
// and returns false, at which RefreshFrames gives up.
bool Joint::ReadBack(NxJoint& joint, NxRevoluteJointDesc& desc)
{
    NxRevoluteJoint* revolute = joint.isRevoluteJoint();
    if (revolute != nullptr)
        revolute->saveToDesc(desc);
    return revolute != nullptr;
}

bool Joint::ReadBack(NxJoint& joint, NxD6JointDesc& desc)
{
    NxD6Joint* d6 = joint.isD6Joint();
    if (d6 != nullptr)
        d6->saveToDesc(desc);
    return d6 != nullptr;
}

bool Joint::ReadBack(NxJoint& joint, NxDistanceJointDesc& desc)
{
    NxDistanceJoint* distance = joint.isDistanceJoint();
    if (distance != nullptr)
        distance->saveToDesc(desc);
    return distance != nullptr;
}

// Counterpart of ReadBack, chosen by type in the same way; a joint of another kind stays as it is.
void Joint::Load(NxJoint& joint, const NxRevoluteJointDesc& desc)
{
    if (NxRevoluteJoint* revolute = joint.isRevoluteJoint())
        revolute->loadFromDesc(desc);
}

void Joint::Load(NxJoint& joint, const NxD6JointDesc& desc)
{
    if (NxD6Joint* d6 = joint.isD6Joint())
        d6->loadFromDesc(desc);
}

void Joint::Load(NxJoint& joint, const NxDistanceJointDesc& desc)
{
    if (NxDistanceJoint* distance = joint.isDistanceJoint())
        distance->loadFromDesc(desc);
}
