/*
 * Carries a capsule through the physics scene by way of the kit's controller and keeps Transform,
 * flags and velocity in step with it. Create builds the kit controller from the fields and
 * ReleaseShape takes it down; a rebuild goes through both. Move runs the kit, whose callbacks fill
 * a queue shared by the controllers, then hands the queued hits to scripts and writes the
 * Transform. UpdateAllControllers copies the filtered positions over. The manager, the live list
 * and that queue sit in gControllers, and no kit controller can be made before
 * CreateControllerManager has run.
 */
#include "Runtime/Dynamics/CharacterController.h"

#include "External/PhysicsKit/NxPhysics.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PhysicsMath.h"
#include "Runtime/Filters/Mesh/GameObjectBounds.h"
#include "Runtime/Graphics/Transform/Transform.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// Floor for the kit's radius and height, so that a zero scale or a squat capsule still gives
// positive dimensions.
const float kMinKitDimension = 0.00001f;
const float kDefaultSkinWidth = 0.08f;
const float kDefaultSlopeLimit = 45.0f;
const float kDefaultStepOffset = 0.3f;
const float kDefaultHeight = 2.0f;
const float kDefaultRadius = 0.3f;
const float kPi = 3.14159265358979323846f;

Vector3f FromNxExtended(const NxExtendedVec3& v)
{
    return Vector3f(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z));
}

NxExtendedVec3 ToNxExtended(const Vector3f& v)
{
    return NxExtendedVec3(v.x, v.y, v.z);
}

// What the kit tells during a move: the shapes the capsule touched, queued
// for the move to hand to scripts once the kit is done.
class ControllerHitReport : public NxUserControllerHitReport
{
public:
    NxControllerAction onShapeHit(const NxControllerShapeHit& hit) override { return OnShapeHit(hit); }
    NxControllerAction onControllerHit(const NxControllersHit& hit) override { return OnControllerHit(hit); }

    // Queues the hit when the controller's game object listens for it. The
    // kit is told to push nothing.
    NxControllerAction OnShapeHit(const NxControllerShapeHit& hit)
    {
        // The user data is the component that Create stored in the description, so the cast back
        // gives the same type that went in.
        CharacterController* controller = hit.controller != nullptr ? static_cast<CharacterController*>(hit.controller->userData) : nullptr;
        Quarn::GameObject* gameObject = controller != nullptr ? controller->GetGameObjectPtr() : nullptr;
        // Asking for a listener here keeps the queue empty for objects without a handler, and Move
        // then skips its whole message step.
        if (gameObject == nullptr || hit.shape == nullptr || !gameObject->WillHandleMessage(kControllerColliderHit))
            return NX_ACTION_NONE;
        // The record copies the vectors, because it is read only after the kit's move has returned
        // and the hit passed in belongs to this call.
        m_Queue.push_back(ControllerHitRecord{ static_cast<Collider*>(hit.shape->userData), FromNxExtended(hit.worldPos), FromNx(hit.worldNormal),
                                               FromNx(hit.dir), hit.length });
        return NX_ACTION_NONE;
    }
    // Controllers meeting controllers are not told to scripts.
    NxControllerAction OnControllerHit(const NxControllersHit&) { return NX_ACTION_NONE; }

    std::vector<ControllerHitRecord> m_Queue;
};

// State shared by the controllers. A component is on the live list exactly while it holds a kit
// controller: Create adds it after success, ReleaseShape takes it off. Each description points at
// hitReport, so it has to outlive the kit controllers.
struct ControllerKit
{
    NxControllerManager* manager = nullptr;
    List<CharacterController> live;
    ControllerHitReport hitReport;
};
ControllerKit gControllers;
} // namespace

// A second call keeps the manager that is already there, and with it the controllers made from it.
void CreateControllerManager()
{
    if (gControllers.manager == nullptr)
        gControllers.manager = NxCreateControllerManager(&GetPhysicsKitAllocator());
}

void ReleaseControllerManager()
{
    if (gControllers.manager == nullptr)
        return;
    // The kit controllers go with their manager; the components stay
    // behind without them.
    while (!gControllers.live.empty())
    {
        // ReleaseShape unlinks the node, which is what moves this loop on. It has to run while the
        // manager is still set, or the kit controller would not be handed back to it.
        CharacterController& controller = **gControllers.live.begin();
        controller.ReleaseShape();
    }
    NxReleaseControllerManager(gControllers.manager);
    gControllers.manager = nullptr;
}

// The node is given this component, so walking the live list yields controllers; it joins the list
// only in Create.
CharacterController::CharacterController(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode)
    , m_Controller(nullptr)
    , m_MinMoveDistance(0.0f)
    , m_SkinWidth(kDefaultSkinWidth)
    , m_SlopeLimit(kDefaultSlopeLimit)
    , m_StepOffset(kDefaultStepOffset)
    , m_Height(kDefaultHeight)
    , m_Radius(kDefaultRadius)
    , m_CollisionFlags(0)
    , m_LiveNode(this)
{
}

CharacterController::~CharacterController()
{
    // The Collider destructor would only see its own ReleaseShape.
    ReleaseShape();
}

IMPLEMENT_OBJECT_CLASS(CharacterController)

void CharacterController::SetDefaults()
{
    Super::SetDefaults();
    // Plain assignments, not the setters: a live kit controller keeps its size and place until
    // something resizes or rebuilds it.
    m_MinMoveDistance = 0.0f;
    m_SkinWidth = kDefaultSkinWidth;
    m_SlopeLimit = kDefaultSlopeLimit;
    m_StepOffset = kDefaultStepOffset;
    m_Height = kDefaultHeight;
    m_Radius = kDefaultRadius;
    m_Center = Vector3f::zero;
}

void CharacterController::FitDefaultsToGameObject()
{
    Super::FitDefaultsToGameObject();
    AABB bounds;
    Quarn::GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr && CalculateLocalAABB(*gameObject, &bounds))
    {
        const Vector3f& c = bounds.m_Center;
        const Vector3f& e = bounds.m_Extent;
        // The setters, unlike plain assignments, also resize a live kit controller. The centre is
        // left as it is.
        SetRadius(std::max(c.x + e.x, c.z + e.z));
        SetHeight(2.0f * (c.y + e.y));
    }
    else
    {
        SetRadius(0.5f);
        SetHeight(2.0f);
    }
}

void CharacterController::Awake(int mode)
{
    // A live controller takes the fields as they are now; a missing one is
    // made by the collider's awake.
    if (m_Controller != nullptr && IsActive())
        Create(nullptr);
    Super::Awake(mode);
}

// Where the kit places the capsule's middle. Create and TransformChanged send this point to the
// kit; Move and UpdateAllControllers subtract the Transform's position from it to get back from
// capsule to Transform. Without a Transform the local centre stands in.
Vector3f CharacterController::GetWorldCenter() const
{
    const Transform* transform = QueryComponent<Transform>();
    return transform != nullptr ? transform->TransformPoint(m_Center) : m_Center;
}

// With height 2, radius 0.3 and scale (2, 1, -3), the radius is 3 x 0.3 = 0.9 and the height 2 -
// 1.8 = 0.2. With height 0.5 and radius 0.3 at scale one, 0.5 - 0.6 is negative, so the height
// becomes 0.00001 and the capsule is practically a sphere.
void CharacterController::ComputeKitDimensions(float& radius, float& height) const
{
    const Transform* transform = QueryComponent<Transform>();
    const Vector3f scale = transform != nullptr ? transform->GetWorldScaleLossy() : Vector3f::one;
    const float scaledHeight = std::fabs(m_Height * scale.y);
    const float scaledRadius = std::max(std::fabs(scale.x), std::fabs(scale.z)) * m_Radius;
    radius = std::max(kMinKitDimension, scaledRadius);
    // The kit's height leaves out the two half-spheres.
    height = std::max(kMinKitDimension, std::max(kMinKitDimension, scaledHeight) - 2.0f * scaledRadius);
}

// Builds or rebuilds. The early return comes before ReleaseShape, so without a manager, scene or
// game object an existing kit controller stays untouched.
void CharacterController::Create(Rigidbody* disregard)
{
    (void)disregard;
    NxScene* scene = GetMainPhysicsScene();
    Quarn::GameObject* gameObject = GetGameObjectPtr();
    if (gControllers.manager == nullptr || scene == nullptr || gameObject == nullptr)
        return;

    NxCapsuleControllerDesc desc;
    // The kit wants the cosine of the steepest slope: 45 degrees gives about 0.707. Beyond 90
    // degrees the cosine turns negative and is held at 0.
    desc.slopeLimit = std::max(0.0f, std::cos(m_SlopeLimit / 360.0f * 2.0f * kPi));
    desc.skinWidth = m_SkinWidth;
    desc.stepOffset = m_StepOffset;
    ComputeKitDimensions(desc.radius, desc.height);
    desc.interactionFlag = NXIF_INTERACTION_USE_FILTER;
    desc.callback = &gControllers.hitReport;
    desc.userData = this;
    desc.position = ToNxExtended(GetWorldCenter());

    // The old kit controller goes first, so the component never owns two and its node is off the
    // live list before it is added again below.
    ReleaseShape();
    // The kit refuses descriptions it cannot build (a negative step offset,
    // a centre that is not finite) and reports why; the component then stays
    // without kit controller and shape.
    m_Controller = static_cast<NxCapsuleController*>(gControllers.manager->createController(scene, desc));
    if (m_Controller == nullptr)
        return;
    NxActor* actor = m_Controller->getActor();
    m_Shape = actor != nullptr && actor->getNbShapes() != 0 ? actor->getShapes()[0] : nullptr;
    if (m_Shape != nullptr)
    {
        m_Shape->userData = this;
        // The layer serves as the collision group, which is what the group bits in Move are
        // matched against.
        m_Shape->setGroup(static_cast<NxCollisionGroup>(gameObject->GetLayer()));
    }
    m_Controller->setCollision(true);
    gControllers.live.push_back(m_LiveNode);
}

// Gives the kit controller back and forgets the shape, which belongs to the controller's actor and
// is not released on its own. Repeated calls return at once.
void CharacterController::ReleaseShape()
{
    if (m_Controller == nullptr)
        return;
    if (gControllers.manager != nullptr)
        gControllers.manager->releaseController(*m_Controller);
    m_Controller = nullptr;
    m_LiveNode.RemoveFromList();
    m_Shape = nullptr;
}

void CharacterController::ResizeKitController()
{
    if (m_Controller == nullptr)
        return;
    float radius, height;
    ComputeKitDimensions(radius, height);
    m_Controller->setRadius(radius);
    m_Controller->setHeight(height);
}

void CharacterController::ScaleChanged()
{
    ResizeKitController();
}

void CharacterController::SetHeight(float height)
{
    m_Height = height;
    ResizeKitController();
}

void CharacterController::SetRadius(float radius)
{
    m_Radius = radius;
    ResizeKitController();
}

void CharacterController::SetCenter(const Vector3f& center)
{
    m_Center = center;
    // Only a live controller is rebuilt, so setting the centre does not bring one into being on an
    // inactive component.
    if (m_Controller != nullptr)
        Create(nullptr);
}

void CharacterController::TransformChanged(int changeMask)
{
    Super::TransformChanged(changeMask);
    // Tested after the base class has run, since its handling of the change may have rebuilt or
    // released the kit controller.
    if (m_Controller == nullptr)
        return;
    const UInt32 mask = static_cast<UInt32>(changeMask);
    if ((mask & kScaleChanged) != 0)
        ResizeKitController();
    // Moves the capsule there without a sweep, so nothing is reported as touched on the way.
    if ((mask & kPositionChanged) != 0)
        m_Controller->setPosition(ToNxExtended(GetWorldCenter()));
}

UInt32 CharacterController::Move(const Vector3f& motion)
{
    PhysicsManager* physics = GetPhysicsManager();
    Quarn::GameObject* gameObject = GetGameObjectPtr();
    if (m_Controller == nullptr || gameObject == nullptr)
        return 0;
    const Vector3f oldPosition = FromNxExtended(m_Controller->getPosition());
    // The kit caches the geometry around the capsule; this makes it gather afresh, so the move
    // does not run against shapes that have since changed.
    m_Controller->reportSceneChanged();
    // The capsule meets exactly the layers its own layer collides with.
    const UInt32 layer = gameObject->GetLayer();
    // One bit per group. Without a physics manager, or with a layer past the matrix's end, all
    // bits are set and the capsule meets every group.
    const UInt32 activeGroups = physics != nullptr && layer < physics->GetLayerCollisionMatrix().size() ? physics->GetLayerCollisionMatrix()[layer] : 0xFFFFFFFFu;
    NxU32 flags = 0;
    m_Controller->move(ToNx(motion), activeGroups, m_MinMoveDistance, flags, 1.0f, nullptr);
    // Read before the scripts run: a hit handler may rebuild or release the
    // kit controller.
    const Vector3f newPosition = FromNxExtended(m_Controller->getPosition());

    if (!gControllers.hitReport.m_Queue.empty())
    {
        // Taken off the shared queue: a handler may move other controllers.
        std::vector<ControllerHitRecord> hits;
        hits.swap(gControllers.hitReport.m_Queue);
        const int instanceID = GetInstanceID();
        SetDisallowDestroyImmediate(true);
        for (const ControllerHitRecord& hit : hits)
        {
            // Handlers cannot destroy this component (immediate destruction
            // is refused), but they may take it off its game object's list.
            if (Object::IDToPointer(instanceID) != this)
                break;
            ControllerHitMessage message { this, &hit };
            SendMessage(kControllerColliderHit, &message, kMessageDataControllerHit);
        }
        SetDisallowDestroyImmediate(false);
        // Keep the queue's storage for the next move.
        hits.clear();
        // Hits queued by a nested move are kept: the emptied vector goes back only if the shared
        // queue is still empty.
        if (gControllers.hitReport.m_Queue.empty())
            hits.swap(gControllers.hitReport.m_Queue);
    }

    // Stored after the messages, so a handler asking for flags or velocity still gets those of the
    // preceding move.
    m_CollisionFlags = flags;
    TimeManager* time = GetTimeManagerPtr();
    // Measured from the distance really covered, not from the motion asked for: 0.1 units at 50
    // steps per second give 5 units per second, and a blocked capsule gives about 0.
    m_Velocity = (newPosition - oldPosition) * (time != nullptr ? time->GetInvDeltaTime() : 1.0f);
    // Takes the centre's offset off again: with centre (0, 1, 0), no rotation and scale one, a
    // capsule at y = 3 puts the Transform at y = 2. No notification is sent, as TransformChanged
    // would pass the position back to the kit.
    if (Transform* transform = QueryComponent<Transform>())
        transform->SetPositionWithoutNotification(newPosition - (GetWorldCenter() - transform->GetPosition()));
    return flags;
}

void CharacterController::UpdateAllControllers()
{
    if (gControllers.manager == nullptr)
        return;
    MessageHandler& handler = GetMessageHandler();
    // Switched off for the class while the loop writes Transforms; otherwise TransformChanged
    // would set each capsule to its own filtered position. The only early return lies above, so
    // the switch is always turned on again below.
    handler.SetClassHandlesMessage(GetClassIDStatic(), kTransformChanged.messageID, false);
    gControllers.manager->updateControllers();
    for (List<CharacterController>::iterator it = gControllers.live.begin(); it != gControllers.live.end();)
    {
        // The iterator steps on before the body runs, so it does not rest on this node if a
        // notification takes the controller off the list.
        CharacterController& controller = **it++;
        Transform* transform = controller.QueryComponent<Transform>();
        if (transform == nullptr || controller.m_Controller == nullptr)
            continue;
        const Vector3f filtered = FromNxExtended(controller.m_Controller->getFilteredPosition());
        transform->SetPosition(filtered - (controller.GetWorldCenter() - transform->GetPosition()));
    }
    handler.SetClassHandlesMessage(GetClassIDStatic(), kTransformChanged.messageID, true);
}
