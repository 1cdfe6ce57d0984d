#pragma once

// The engine layer over the physics kit: the kit's SDK and its two scenes,
// and the physics manager that holds the physics settings and steps the
// simulation from the player loop.
//
// The kit starts once, when the classes are initialised (InitializePhysics,
// the PhysicsManager class's post-initialize callback), and ends at the
// classes' clean-up (CleanupPhysics). It makes the SDK, the main scene, in
// which every active body and collider lives and simulates, and the inactive
// scene, which is never simulated and only keeps the actors of rigid bodies
// whose game object is inactive, with their velocities and mass. When the kit
// cannot start, everything here (and every body and collider) does nothing
// and the player runs on without physics.
//
// The PhysicsManager object (manager-table slot 10) is loaded with the global
// settings. Its gravity, solver iteration count, trigger switch and 32 x 32
// layer collision matrix are its own fields; the kit-wide values (bounce
// threshold, sleep velocities, maximum angular velocity, skin width) live in
// the kit's SDK and are read from it and written to it by the settings'
// transfer.
//
// Per fixed step the manager simulates the main scene by the fixed delta time,
// writes the simulated poses to the Transforms, parents before children, and
// turns what the kit reported during the step (contacts, triggers, broken
// joints; PhysicsReports.h) into messages to the game objects; per frame it
// shows bodies that ask for it between steps (interpolated from the previous
// pose or extrapolated from the velocity) and places the character
// controllers. Ray queries go to the main scene.
//
// Main thread only; the kit simulates on the calling thread. Units: metres,
// kilograms, seconds; angles in radians.

#include "External/PhysicsKit/NxFoundation.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Dynamics/PhysicsKitObjects.h"
#include "Runtime/Dynamics/PhysicsReports.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Ray.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/LinkedList.h"

#include <vector>

class Collider;
class NxPhysicsSDK;
class NxScene;
struct NxRaycastHit;
class NxUserAllocator;
class NxUserOutputStream;
class NxPhysicsSDKDesc;
class PhysicMaterial;
class Rigidbody;
namespace Quarn
{
class GameObject;
}

// A rigid body that is shown between fixed steps (interpolated or
// extrapolated): its link in the manager's interpolation list and the pose it
// had before the last step. Owned by its Rigidbody.
struct RigidbodyInterpolationNode
{
    explicit RigidbodyInterpolationNode(Rigidbody* rigidbody) : link(this), body(rigidbody) {}

    ListNode<RigidbodyInterpolationNode> link;
    Vector3f previousPosition;
    Quaternionf previousRotation;
    Rigidbody* body;
    // Set by a teleport and at creation: the next frame shows the simulated
    // pose, not a blend; the next fixed step clears it.
    bool skip = true;
};

// What a ray hit, laid out exactly like the managed RaycastHit that internal
// calls fill by reference: there the last word holds the collider's managed
// wrapper instead of the native collider.
struct RaycastHit
{
    Vector3f point;     // world impact point
    Vector3f normal;    // world surface normal at the impact
    SInt32 faceID;      // the hit triangle of a mesh shape, as the kit reports it
    float distance;     // from the ray's origin, along its unit direction
    float u, v;         // barycentric coordinates of the impact in that triangle
    Collider* collider;
};

// The kit's hit in the engine's record.
void ConvertRaycastHit(const NxRaycastHit& kitHit, RaycastHit& hit);

class PhysicsManager : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(PhysicsManager, GlobalGameManager, 55)
public:
    // Depth lists: bodies by the number of ancestors of their Transform.
    static const int kDepthListCount = 64;

    PhysicsManager(BaseAllocator* allocator, ObjectCreationMode mode);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Gravity, the layer matrix and (when the manager is in its slot) the
    // default material go to the main scene. Nothing without the kit.
    void Awake(int mode) override;
    void SetDefaults() override;

    // ---- The player loop's hooks (nothing without the kit) ----

    // Per frame, after the update behaviours: places character controllers.
    void AfterUpdate() override;
    // Before the frame's first fixed step: interpolated bodies' Transforms
    // get the simulated pose back, silently, for the fixed updates.
    void BeforeFixedStep() override;
    // One simulation of the fixed delta time, the poses written back, the
    // step's reports handed on.
    void FixedStep() override;
    // Per frame after the fixed steps: the interpolated and extrapolated poses.
    void AfterFixedSteps() override;
    // After a level load destroyed the scene objects: RebuildScene.
    void AfterSceneObjectsDestroyed() override;
    // Per frame while time stands still: a zero-length simulation; nothing is
    // written to Transforms and the reports wait for the next fixed step.
    void PausedFixedStep() override;

    // ---- Settings ----

    const Vector3f& GetGravity() const { return m_Gravity; }
    bool GetRaycastsHitTriggers() const { return m_RaycastsHitTriggers; }
    SInt32 GetSolverIterationCount() const { return m_SolverIterationCount; }
    // Clamped to 1..100; stored only while the kit runs.
    void SetSolverIterationCount(SInt32 count);

    // The kit-wide values, kept in the SDK. Setters do nothing without the
    // kit; getters then answer 0 (the minimum penetration 1).
    // Impact speed (m/s) below which nothing bounces.
    void SetBounceThreshold(float speed);
    float GetBounceThreshold() const;
    // Speeds (m/s, rad/s) below which a body may fall asleep.
    void SetSleepVelocity(float speed);
    float GetSleepVelocity() const;
    void SetSleepAngularVelocity(float speed);
    float GetSleepAngularVelocity() const;
    // rad/s.
    void SetMaxAngularVelocity(float speed);
    float GetMaxAngularVelocity() const;
    // The skin width, metres.
    void SetMinPenetrationForPenalty(float depth);
    float GetMinPenetrationForPenalty() const;

    // Whether shapes of layers a and b (0..31) stop colliding (ignore) or
    // collide again. Layers outside 0..31 are refused with an error.
    void IgnoreLayerCollision(SInt32 layerA, SInt32 layerB, bool ignore);
    // Row i, bit j: layer i collides with layer j. 32 rows.
    const std::vector<UInt32>& GetLayerCollisionMatrix() const { return m_LayerCollisionMatrix; }

    // ---- Ray queries against the main scene ----
    // ray.direction must be of unit length; layerMask selects the layers
    // (shape groups) that can be hit; +infinity is the largest float. Trigger
    // colliders stop rays only with m_RaycastsHitTriggers. Nothing is hit
    // without the kit.

    // The closest hit; false leaves hit unwritten.
    bool Raycast(const Ray& ray, float maxDistance, RaycastHit& hit, SInt32 layerMask);
    bool RaycastAny(const Ray& ray, float maxDistance, int layerMask) override;

    // ---- Steps of the above, and what bodies and colliders use ----

    void ApplyLayerCollisionMatrix();
    // m_DefaultMaterial (or friction 0.6 without one) into the main scene's material 0.
    void ApplyDefaultMaterial();
    // The resolved m_DefaultMaterial as of the last ApplyDefaultMaterial.
    PhysicMaterial* GetCachedDefaultMaterial() const { return m_CachedDefaultMaterial; }
    // The report adapters on the main scene, bound to this manager's records.
    void InstallReports();
    void RemoveReports();
    // Replaces the main scene, when it is empty, after a level load.
    void RebuildScene();

    // False while the manager writes poses to Transforms itself: bodies then
    // leave the changes alone and colliders do not hear them.
    bool GetTransformMessagesEnabled() const { return m_TransformMessagesEnabled; }
    // Whether the step is writing body's own simulated pose to its Transform.
    bool IsWritingBack(const Rigidbody& body) const { return m_WritingBack == &body; }
    void SetColliderTransformMessages(bool enabled);
    // Appends node to the depth list of depth (above 62: the last, with an error).
    void AddToDepthOrder(SInt32 depth, ListNode<Rigidbody>& node);
    void AddToInterpolationList(RigidbodyInterpolationNode& node);

    // The step's reports, from the kit's callbacks until the end of the step.
    TriggerRecords& GetTriggerRecords() { return m_TriggerRecords; }
    ContactRecords& GetContactRecords() { return m_ContactRecords; }
    ContactPoints& GetContactPoints() { return m_ContactPoints; }
    JointBreakRecords& GetJointBreakRecords() { return m_JointBreakRecords; }

protected:
    // Removes the report adapters that record into this manager (and gives
    // the scene back to the manager in the table); the kit itself ends only
    // with CleanupPhysics.
    ~PhysicsManager() override;

private:
    // Turns the step's records into messages (triggers, then contacts, each
    // told to both sides, then broken joints, which are destroyed) and empties
    // them. Scripts may not destroy anything at once meanwhile.
    void DeliverReports();

    Vector3f m_Gravity;
    bool m_RaycastsHitTriggers;
    bool m_TransformMessagesEnabled;
    PPtr<PhysicMaterial> m_DefaultMaterial;
    PhysicMaterial* m_CachedDefaultMaterial;
    TriggerRecords m_TriggerRecords;
    ContactRecords m_ContactRecords;
    ContactPoints m_ContactPoints;
    JointBreakRecords m_JointBreakRecords;
    SInt32 m_SolverIterationCount;
    std::vector<int> m_ColliderClassIDs;
    List<RigidbodyInterpolationNode> m_InterpolationList;
    List<Rigidbody> m_DepthLists[kDepthListCount];
    std::vector<UInt32> m_LayerCollisionMatrix;
    const Rigidbody* m_WritingBack;
};

// The manager in its table slot, or null.
PhysicsManager* GetPhysicsManager();

// The kit's objects: GetPhysicsSDK, GetMainPhysicsScene and
// GetInactivePhysicsScene (PhysicsKitObjects.h).

// The PhysicsManager class's start-up and clean-up callbacks. Start-up logs
// "Couldn't load physics" when the kit refuses to start, and the engine then
// runs without physics. Main thread, once each.
void InitializePhysics();
void CleanupPhysics();
// The main scene (and, the first time, the inactive one).
void CreatePhysicsScenes();

// The contact-report group of an actor for its game object's supported
// messages: 2 reports every touching step (bit value 1: a component handles
// "OnCollisionStay"), 1 only the start and end of touch (bit value 2:
// "OnCollisionEnter" or "OnCollisionExit"), 0 nothing.
NxU16 ContactReportGroup(UInt32 supportedMessages);
// The game object's supported-message mask, computed when it holds none.
UInt32 GetSupportedMessagesOf(Quarn::GameObject& gameObject);

// The kit's memory (the C heap), also for the controller manager. Stateless.
NxUserAllocator& GetPhysicsKitAllocator();

// The kit's SDK-creation function that InitializePhysics calls; tests install
// one that fails. Null restores the kit's own.
typedef NxPhysicsSDK* (*PhysicsSDKCreateFunction)(NxU32 version, NxUserAllocator* allocator, NxUserOutputStream* output,
                                                   const NxPhysicsSDKDesc& desc);
void SetPhysicsSDKCreateFunction(PhysicsSDKCreateFunction create);

// Asks the physics layer's worker thread to quit and joins it; nothing when
// it never started. The kit steps on the calling thread, so there is none.
// Main thread.
void StopPhysicsWorkerThread();
