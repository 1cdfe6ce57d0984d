/*
 * Moves a capsule character by sweeping it through the scene up, sideways and down, then puts a
 * kinematic actor where the sweeps ended. A move is first computed with the step offset as an
 * extra lift; if the way down ends on something the character cannot stand on, it is computed
 * again from the same start without the lift. Contacts of the attempt that counted go to the
 * user's callback, one report per shape. The manager creates, owns and deletes the controllers and
 * refreshes their smoothed positions. Controller and actor point at each other, and the controller
 * points at its scene, so teardown has to clear these links.
 */
#include "External/PhysicsKit/Source/KitController.h"

#include <algorithm>

#include "External/PhysicsKit/NxScene.h"
#include "External/PhysicsKit/NxShape.h"
#include "External/PhysicsKit/Source/KitActor.h"
#include "External/PhysicsKit/Source/KitScene.h"
#include "External/PhysicsKit/Source/KitShape.h"

namespace kit
{

namespace
{

// Gap left between the skin and what a sweep hit, so the next sweep starts free.
constexpr btScalar kContactOffset = btScalar(1e-3);
// Bounds the sideways loop in attempt(); motion still left after eight contacts is dropped.
constexpr int kMaxSlides = 8;
// A contact normal this close to the face normal under it is a face contact.
constexpr btScalar kFaceCosine = btScalar(0.985);
// Lengths up to this count as no motion, and height comparisons in the step test get this much
// slack.
constexpr btScalar kTolerance = btScalar(1e-4);

}  // namespace

// Makes no actor yet: m_Actor stays null until init() succeeds, and the destructor copes with that
// state.
ControllerImpl::ControllerImpl(SceneImpl& scene, const NxCapsuleControllerDesc& desc)
    : m_Scene(&scene), m_Position(desc.position), m_Filtered(desc.position), m_SlopeLimit(desc.slopeLimit),
      m_SkinWidth(desc.skinWidth), m_StepOffset(desc.stepOffset), m_Radius(desc.radius), m_Height(desc.height),
      m_Callback(desc.callback), m_Interaction(desc.interactionFlag), m_ClimbingMode(desc.climbingMode)
{
    userData = desc.userData;
}

ControllerImpl::~ControllerImpl()
{
    // After sceneGone() there is nothing left to undo, and the scene must not be touched.
    if (!m_Scene)
        return;
    m_Scene->removeController(*this);
    if (m_Actor) {
        // The back link goes first, so the actor does not point at a dying controller while it is
        // being released.
        m_Actor->m_Controller = nullptr;
        m_Scene->releaseActor(*m_Actor);
    }
}

bool ControllerImpl::init(const NxCapsuleControllerDesc& desc)
{
    // Kinematic, so the actor goes where move() puts it instead of being pushed by forces.
    NxBodyDesc body;
    body.flags = NX_BF_KINEMATIC;
    body.mass = 1;
    body.massSpaceInertia.set(1, 1, 1);
    NxCapsuleShapeDesc capsule;
    // The actor's capsule has the bare radius; the skin is added just for the sweeps.
    capsule.radius = m_Radius;
    capsule.height = m_Height;
    NxActorDesc actorDesc;
    actorDesc.body = &body;
    actorDesc.shapes.push_back(&capsule);
    actorDesc.globalPose.t.set(NxReal(desc.position.x), NxReal(desc.position.y), NxReal(desc.position.z));
    NxActor* actor = m_Scene->createActor(actorDesc);
    if (!actor)
        return false;
    m_Actor = static_cast<ActorImpl*>(actor);
    // This back link is how accepts() and move() recognise a shape that belongs to a controller.
    m_Actor->m_Controller = this;
    m_Scene->addController(*this);
    return true;
}

// Cuts both links, so a later move() returns with zero flags and the destructor leaves the scene
// alone. The controller itself lives on until its manager deletes it.
void ControllerImpl::sceneGone()
{
    if (m_Actor)
        m_Actor->m_Controller = nullptr;
    m_Actor = nullptr;
    m_Scene = nullptr;
}

NxActor* ControllerImpl::getActor() const
{
    return m_Actor;
}

// The filter behind each sweep. The controller's own actor, actors with collision off and triggers
// are out first. For shapes of other controllers, EXCLUDE and INCLUDE decide without looking at
// the groups; other interaction values fall through to the group test.
bool ControllerImpl::accepts(const ShapeCore& shape, NxU32 groups) const
{
    if (&shape.m_Actor == m_Actor || !shape.m_Actor.collisionEnabled() || shape.isTrigger())
        return false;
    if (shape.m_Actor.m_Controller) {
        if (m_Interaction == NXIF_INTERACTION_EXCLUDE)
            return false;
        if (m_Interaction == NXIF_INTERACTION_INCLUDE)
            return true;
    }
    // Group 3 passes when bit value 8 is set in the mask. Groups from 32 up get a zero mask and
    // fail, as shifting a 32-bit value that far is undefined.
    return (groups & (shape.m_Group < 32 ? 1u << shape.m_Group : 0)) != 0;
}

// Sweeps an upright capsule widened by the skin, which keeps the actor's own capsule that far from
// surfaces. Callers read the hit after a true result.
bool ControllerImpl::sweep(const btVector3& from, const btVector3& motion, NxU32 groups, QueryHit& hit) const
{
    ShapeFilter filter = [this, groups](const ShapeCore& shape) { return accepts(shape, groups); };
    return m_Scene->sweepCapsule(m_Radius + m_SkinWidth, m_Height, btTransform(btMatrix3x3::getIdentity(), from), from + motion, filter, hit);
}

// A sweep's normal is the direction between the closest points, which on an edge
// leans between the faces. A short ray straight at the contact tells faces (where
// it finds the same normal) from edges.
ControllerImpl::Surface ControllerImpl::surfaceAt(const QueryHit& hit) const
{
    const ShapeCore& shape = *hit.shape;
    // World placement of the shape: the body's transform times the shape's place on the body.
    btTransform world = shape.m_Actor.m_Body->getWorldTransform() * shape.m_BodyRelative;
    btTransform inverse = world.inverse();
    // The ray starts 0.01 outside the surface and is 0.02 long, so it ends 0.01 beneath it. A miss
    // means there is no face behind the contact.
    btVector3 origin = hit.point + hit.normal * btScalar(0.01);
    LocalHit local;
    // The transposed rotation is its inverse, which turns the world direction into the shape's
    // space.
    if (!shape.raycastLocal(inverse(origin), world.getBasis().transpose() * -hit.normal, btScalar(0.02), local))
        return Surface::Edge;
    btVector3 face = world.getBasis() * local.normal;
    // 0.985 is the cosine of about 10 degrees; a larger lean between the two normals makes it an
    // edge.
    if (face.dot(hit.normal) < kFaceCosine)
        return Surface::Edge;
    // The slope limit is a cosine: with 0.707, faces tilted up to about 45 degrees are walkable.
    // The test for y above zero keeps vertical walls out when the limit is 0.
    return face.y() > 0 && face.y() >= m_SlopeLimit ? Surface::Walkable : Surface::Steep;
}

// The top of what a sweep hit, just beyond the contact (seen from the capsule): the
// height a step really has, which the rounded capsule riding on its edge hides.
btScalar ControllerImpl::topAt(const QueryHit& hit, const btVector3& centre) const
{
    const ShapeCore& shape = *hit.shape;
    btVector3 away = hit.point - centre;
    away.setY(0);
    // With the contact straight below the centre there is no horizontal direction, and the probe
    // goes down practically through the contact itself.
    if (away.length2() > kTolerance * kTolerance)
        away.normalize();
    // Starts 0.02 past the contact and 1 above it; with a ray length of 2 it finds tops between 1
    // above and 1 below the contact.
    btVector3 origin = hit.point + away * btScalar(0.02) + btVector3(0, 1, 0);
    btTransform world = shape.m_Actor.m_Body->getWorldTransform() * shape.m_BodyRelative;
    LocalHit local;
    if (shape.raycastLocal(world.inverse()(origin), world.getBasis().transpose() * btVector3(0, -1, 0), 2, local))
        return origin.y() - local.t;
    return hit.point.y();
}

// Computes a move without applying it: the outcome is the returned value and m_Hits, so the caller
// can drop it and try again from the same start. The caller's vertical motion and the step lift
// are tracked apart, because just the lift has to be taken back at the end.
ControllerImpl::Attempt ControllerImpl::attempt(const btVector3& start, const btVector3& disp, NxU32 groups, btScalar minDist, bool useStep)
{
    Attempt result;
    m_Hits.clear();
    const btVector3 up(0, 1, 0);
    btScalar upAmount = btMax(btScalar(0), disp.y());
    btScalar downAmount = btMax(btScalar(0), -disp.y());
    btVector3 side(disp.x(), 0, disp.z());
    // No lift for a purely vertical move, as there is no step to climb.
    btScalar lift = (useStep && side.length2() > kTolerance * kTolerance) ? m_StepOffset : 0;
    btScalar feet = start.y() - footOffset();
    btVector3 p = start;
    QueryHit hit;

    // Up: the caller's upward motion, then the step offset.
    btScalar climbed = 0;
    if (upAmount + lift > 0) {
        btScalar total = upAmount + lift;
        if (sweep(p, up * total, groups, hit)) {
            // Stops short of the contact; the clamp keeps a hit nearer than the gap from moving
            // the capsule backwards.
            btScalar moved = btMax(btScalar(0), hit.distance - kContactOffset);
            p += up * moved;
            m_Hits.push_back({hit.shape, hit.point, hit.normal});
            // A ceiling met by the step lift alone sets no flag, since the caller asked for no
            // upward motion.
            if (upAmount > 0)
                result.flags |= NXCC_COLLISION_UP;
            // With 0.2 of upward motion and a lift of 0.5, being stopped after 0.3 gives a climb
            // of 0.1 to take back.
            climbed = btMax(btScalar(0), moved - upAmount);
        } else {
            p += up * total;
            climbed = lift;
        }
    }

    // Sideways: slide along what is in the way; walkable faces lead upwards.
    btVector3 remaining = side;
    for (int i = 0; i < kMaxSlides && remaining.length() > btMax(minDist, kTolerance); ++i) {
        if (!sweep(p, remaining, groups, hit)) {
            p += remaining;
            break;
        }
        btScalar length = remaining.length();
        btVector3 dir = remaining / length;
        btScalar moved = btMax(btScalar(0), hit.distance - kContactOffset);
        p += dir * moved;
        m_Hits.push_back({hit.shape, hit.point, hit.normal});
        btVector3 left = dir * (length - moved);
        if (surfaceAt(hit) == Surface::Walkable) {
            // Removing the part along the normal tilts the motion up the slope: on a 45 degree
            // face, (1, 0, 0) becomes (0.5, 0.5, 0).
            remaining = left - hit.normal * left.dot(hit.normal);
        } else {
            result.flags |= NXCC_COLLISION_SIDES;
            // The normal is flattened, so sliding along a steep face or an edge adds no height. A
            // nearly vertical normal leaves no direction to slide in and ends the loop.
            btVector3 across(hit.normal.x(), 0, hit.normal.z());
            if (across.length2() < kTolerance * kTolerance)
                break;
            across.normalize();
            remaining = left - across * left.dot(across);
        }
        // Stops once sliding would no longer advance along the requested motion, which avoids
        // jitter in corners.
        if (remaining.dot(side) <= 0)
            break;
    }

    // Down: the caller's downward motion and back down from the step offset.
    btScalar downTotal = downAmount + climbed;
    if (downTotal > 0) {
        if (sweep(p, -up * downTotal, groups, hit)) {
            btScalar moved = btMax(btScalar(0), hit.distance - kContactOffset);
            p -= up * moved;
            m_Hits.push_back({hit.shape, hit.point, hit.normal});
            result.flags |= NXCC_COLLISION_DOWN;
            // Stepping up only counts when it lands on something walkable: a face within
            // the slope limit, or an edge no higher than the step offset.
            if (climbed > 0 && p.y() > start.y() + kTolerance) {
                // Reached just when the lifted capsule ended higher than it began; landing level
                // or lower needs no check.
                Surface surface = surfaceAt(hit);
                // With the feet at 0 and a step offset of 0.5, an edge whose top is at 0.4 is
                // climbed and one at 0.6 is refused, even if the rounded capsule bottom could ride
                // up on it.
                bool stands = surface == Surface::Walkable ||
                              (surface == Surface::Edge && topAt(hit, p) - feet <= m_StepOffset + kTolerance);
                result.rejected = !stands;
            }
        } else {
            p -= up * downTotal;
        }
    }
    result.position = p;
    return result;
}

void ControllerImpl::move(const NxVec3& disp, NxU32 activeGroups, NxF32 minDist, NxU32& collisionFlags, NxF32 sharpness,
                          const NxGroupsMask*)
{
    // Cleared first, so the early returns below report no collision.
    collisionFlags = 0;
    if (!m_Scene || !m_Actor)
        return;
    if (!disp.isFinite()) {
        KIT_REPORT(m_Scene->output(), NXE_INVALID_PARAMETER, "move: displacement not finite");
        return;
    }
    // Kept for updateFilteredPosition(). The lower bound lets the filtered height keep closing in
    // even when 0 is passed.
    m_Sharpness = btClamped(sharpness, NxF32(1e-3), NxF32(1));
    NxReal length = disp.magnitude();
    // The zero test also protects the division by length further down.
    if (length == 0 || length < minDist)
        return;
    btVector3 start = centre();
    Attempt result = attempt(start, toBt(disp), activeGroups, minDist, true);
    // Without the lift nothing is climbed, so this second result cannot be rejected and stands.
    if (result.rejected)
        result = attempt(start, toBt(disp), activeGroups, minDist, false);
    m_Position.set(result.position.x(), result.position.y(), result.position.z());
    m_Actor->moveGlobalPosition(toNx(result.position));
    collisionFlags = result.flags;

    if (!m_Callback)
        return;
    std::vector<Hit> hits;
    // The callback may call move() again, which clears m_Hits; the loop therefore walks a list of
    // its own.
    hits.swap(m_Hits);
    NxVec3 dir = disp / length;
    for (size_t i = 0; i < hits.size(); ++i) {
        const Hit& h = hits[i];
        // The first contact of a shape wins, in the order up, sideways, down. The scan stays
        // short, as an attempt records at most 1 + 8 + 1 = 10 hits.
        bool seen = std::any_of(hits.begin(), hits.begin() + i, [&](const Hit& other) { return other.shape == h.shape; });
        if (seen)
            continue;
        if (ControllerImpl* other = h.shape->m_Actor.m_Controller) {
            NxControllersHit report;
            report.controller = this;
            report.other = other;
            m_Callback->onControllerHit(report);
        } else {
            NxControllerShapeHit report;
            report.controller = this;
            report.shape = &h.shape->m_Face;
            report.worldPos.set(h.point.x(), h.point.y(), h.point.z());
            report.worldNormal = toNx(h.normal);
            // Direction and length are those of the requested displacement, not of the distance
            // travelled.
            report.dir = dir;
            report.length = length;
            m_Callback->onShapeHit(report);
        }
    }
}

// A teleport: no sweep is made, and the filtered position jumps along so the change is not
// smoothed. A position that is not finite changes nothing.
bool ControllerImpl::setPosition(const NxExtendedVec3& position)
{
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z))
        return false;
    m_Position = position;
    m_Filtered = position;
    if (m_Actor)
        m_Actor->setGlobalPosition(NxVec3(NxReal(position.x), NxReal(position.y), NxReal(position.z)));
    return true;
}

void ControllerImpl::setCollision(bool enabled)
{
    if (m_Actor)
        m_Actor->setCollisionEnabled(enabled);
}

bool ControllerImpl::setRadius(NxF32 radius)
{
    // Written as a negated comparison so that NaN is refused too.
    if (!(radius > 0) || !std::isfinite(radius))
        return false;
    m_Radius = radius;
    // Keeps the actor's capsule, its first shape from init(), in step with the radius the sweeps
    // use. The new size is not tested against the surroundings.
    if (m_Actor && m_Actor->getNbShapes())
        if (NxCapsuleShape* capsule = m_Actor->getShapes()[0]->isCapsule())
            capsule->setRadius(radius);
    return true;
}

bool ControllerImpl::setHeight(NxF32 height)
{
    if (!(height > 0) || !std::isfinite(height))
        return false;
    m_Height = height;
    if (m_Actor && m_Actor->getNbShapes())
        if (NxCapsuleShape* capsule = m_Actor->getShapes()[0]->isCapsule())
            capsule->setHeight(height);
    return true;
}

// Closes a fixed share of the height gap per call: at sharpness 0.5 a step of 0.4 leaves 0.2 after
// one call and 0.1 after two. The pace thus depends on how often it is called, not on elapsed
// time.
void ControllerImpl::updateFilteredPosition()
{
    m_Filtered.x = m_Position.x;
    m_Filtered.z = m_Position.z;
    // Sharpness smooths the vertical jumps of steps.
    m_Filtered.y += (m_Position.y - m_Filtered.y) * m_Sharpness;
}

NxController* ControllerManagerImpl::createController(NxScene* scene, const NxControllerDesc& desc)
{
    SceneImpl* impl = static_cast<SceneImpl*>(scene);
    if (!impl)
        return nullptr;
    // The type has to be checked before the cast to the capsule description below.
    if (desc.getType() != NX_CONTROLLER_CAPSULE || !desc.isValid()) {
        KIT_REPORT(impl->output(), NXE_INVALID_PARAMETER, "createController: only valid capsule controllers with the Y axis up are supported");
        return nullptr;
    }
    const NxCapsuleControllerDesc& capsule = static_cast<const NxCapsuleControllerDesc&>(desc);
    ControllerImpl* controller = new (m_Allocator, "NxController") ControllerImpl(*impl, capsule);
    if (!controller) {
        KIT_REPORT(impl->output(), NXE_OUT_OF_MEMORY, "createController: out of memory");
        return nullptr;
    }
    // A controller that fails here was not listed yet, so it is deleted directly.
    if (!controller->init(capsule)) {
        delete controller;
        return nullptr;
    }
    m_Controllers.push_back(controller);
    return controller;
}

// A controller missing from this manager's list is left alone.
void ControllerManagerImpl::releaseController(NxController& face)
{
    ControllerImpl* controller = static_cast<ControllerImpl*>(&face);
    auto it = std::find(m_Controllers.begin(), m_Controllers.end(), controller);
    if (it == m_Controllers.end())
        return;
    m_Controllers.erase(it);
    delete controller;
}

void ControllerManagerImpl::purgeControllers()
{
    for (ControllerImpl* controller : m_Controllers)
        delete controller;
    m_Controllers.clear();
}

void ControllerManagerImpl::updateControllers()
{
    for (ControllerImpl* controller : m_Controllers)
        controller->updateFilteredPosition();
}

}  // namespace kit

using namespace kit;

void NxControllerDesc::setToDefault()
{
    position = NxExtendedVec3();
    upDirection = NX_Y;
    // A cosine, so about 45 degrees.
    slopeLimit = 0.707f;
    skinWidth = 0.1f;
    stepOffset = 0.5f;
    callback = nullptr;
    interactionFlag = NXIF_INTERACTION_INCLUDE;
    userData = nullptr;
}

// NaN in the slope limit, skin or step offset fails its comparison, so it is refused as well.
bool NxControllerDesc::isValid() const
{
    return upDirection == NX_Y && slopeLimit >= 0 && slopeLimit <= 1 && skinWidth >= 0 && stepOffset >= 0 &&
           std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z);
}

void NxCapsuleControllerDesc::setToDefault()
{
    NxControllerDesc::setToDefault();
    // Zero sizes make the default description invalid until the caller fills in both.
    radius = 0;
    height = 0;
    climbingMode = CLIMB_EASY;
}

bool NxCapsuleControllerDesc::isValid() const
{
    return NxControllerDesc::isValid() && radius > 0 && height > 0 && std::isfinite(radius) && std::isfinite(height);
}

NxControllerManager* NxCreateControllerManager(NxUserAllocator* allocator)
{
    return new (allocator, "NxControllerManager") ControllerManagerImpl(allocator);
}

// Deletes the remaining controllers too. Their destructors use the scene, so it must still exist
// or have called sceneGone() on them.
void NxReleaseControllerManager(NxControllerManager* manager)
{
    delete static_cast<ControllerManagerImpl*>(manager);
}
