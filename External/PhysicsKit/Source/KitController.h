// Capsule character controllers: sweep-and-slide moves on the scene's capsule sweeps,
// and the manager that owns them.
#pragma once

#include <vector>

#include "External/PhysicsKit/NxController.h"
#include "External/PhysicsKit/Source/KitCommon.h"

namespace kit
{

struct QueryHit;

// One character. The manager constructs it, calls init() and deletes it; m_Position is the
// authoritative place, and the actor is moved to follow it.
class ControllerImpl final : public NxCapsuleController, public KitObject
{
public:
    ControllerImpl(SceneImpl& scene, const NxCapsuleControllerDesc& desc);
    ~ControllerImpl() override;
    // Creates the controller's kinematic actor; false (with a report) when it cannot.
    bool init(const NxCapsuleControllerDesc& desc);

    void move(const NxVec3& disp, NxU32 activeGroups, NxF32 minDist, NxU32& collisionFlags, NxF32 sharpness,
              const NxGroupsMask* groupsMask) override;
    bool setPosition(const NxExtendedVec3& position) override;
    const NxExtendedVec3& getPosition() const override { return m_Position; }
    const NxExtendedVec3& getFilteredPosition() const override { return m_Filtered; }
    NxActor* getActor() const override;
    // Negative offsets become 0, which turns the step lift off.
    void setStepOffset(NxF32 offset) override { m_StepOffset = btMax(NxF32(0), offset); }
    void setInteraction(NxCCTInteractionFlag flag) override { m_Interaction = flag; }
    NxCCTInteractionFlag getInteraction() const override { return m_Interaction; }
    void setCollision(bool enabled) override;
    void reportSceneChanged() override {}
    NxControllerType getType() const override { return NX_CONTROLLER_CAPSULE; }
    bool setRadius(NxF32 radius) override;
    NxF32 getRadius() const override { return m_Radius; }
    bool setHeight(NxF32 height) override;
    NxF32 getHeight() const override { return m_Height; }
    void setClimbingMode(NxCapsuleClimbingMode mode) override { m_ClimbingMode = mode; }
    NxCapsuleClimbingMode getClimbingMode() const override { return m_ClimbingMode; }

    // The manager's per-frame refresh.
    void updateFilteredPosition();
    // The actor was released by someone else, or the scene is going away.
    void actorGone() { m_Actor = nullptr; }
    void sceneGone();

private:
    // A contact of one sweep. The shape is borrowed, not owned.
    struct Hit
    {
        ShapeCore* shape;
        btVector3 point, normal;
    };
    // Outcome of one computed move, before it is applied.
    struct Attempt
    {
        btVector3 position;
        NxU32 flags = 0;
        // Set when the lifted capsule came down higher than it began, on something it cannot stand
        // on; move() then retries without the lift.
        bool rejected = false;
    };
    enum class Surface
    {
        Walkable,    // a face the controller may walk on
        Steep,       // a face steeper than the slope limit, or a wall
        Edge,        // an edge or corner
    };

    // Clears and refills m_Hits, so the list describes the latest attempt.
    Attempt attempt(const btVector3& start, const btVector3& disp, NxU32 groups, btScalar minDist, bool useStep);
    bool sweep(const btVector3& from, const btVector3& motion, NxU32 groups, QueryHit& hit) const;
    Surface surfaceAt(const QueryHit& hit) const;
    btScalar topAt(const QueryHit& hit, const btVector3& centre) const;
    bool accepts(const ShapeCore& shape, NxU32 groups) const;
    btVector3 centre() const { return btVector3(btScalar(m_Position.x), btScalar(m_Position.y), btScalar(m_Position.z)); }
    // Distance from the centre down to the skin's lowest point: height 1.0, radius 0.3 and skin
    // 0.1 give 0.5 + 0.3 + 0.1 = 0.9.
    btScalar footOffset() const { return m_Height / 2 + m_Radius + m_SkinWidth; }

    // Null once sceneGone() has run; move() checks it before sweeping.
    SceneImpl* m_Scene;
    // Null before init() succeeds and after the actor or the scene has gone, so methods test it
    // before use.
    ActorImpl* m_Actor = nullptr;
    NxExtendedVec3 m_Position;
    // Follows m_Position at once in x and z, and gradually in y.
    NxExtendedVec3 m_Filtered;
    // Share of the height gap closed per refresh, from 0.001 to 1; move() sets it.
    NxF32 m_Sharpness = 1;
    // The smallest upward part of a face normal that is still walkable, a cosine.
    NxF32 m_SlopeLimit;
    NxF32 m_SkinWidth;
    NxF32 m_StepOffset;
    NxF32 m_Radius;
    NxF32 m_Height;
    NxUserControllerHitReport* m_Callback;
    NxCCTInteractionFlag m_Interaction;
    NxCapsuleClimbingMode m_ClimbingMode;
    // Filled by attempt() and emptied by move() before the callbacks run, if there is a callback.
    std::vector<Hit> m_Hits;
};

// Owns its controllers: destroying the manager deletes those still listed.
class ControllerManagerImpl final : public NxControllerManager, public KitObject
{
public:
    explicit ControllerManagerImpl(NxUserAllocator* allocator) : m_Allocator(allocator) {}
    ~ControllerManagerImpl() override { purgeControllers(); }

    NxU32 getNbControllers() const override { return NxU32(m_Controllers.size()); }
    // An index past the end gives null.
    NxController* getController(NxU32 index) override { return index < m_Controllers.size() ? m_Controllers[index] : nullptr; }
    NxController* createController(NxScene* scene, const NxControllerDesc& desc) override;
    void releaseController(NxController& controller) override;
    void purgeControllers() override;
    void updateControllers() override;

private:
    NxUserAllocator* m_Allocator;
    // Releasing a controller moves later ones down, so an index is not a lasting handle.
    std::vector<ControllerImpl*> m_Controllers;
};

}  // namespace kit
