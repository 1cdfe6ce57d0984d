#pragma once

// The component that makes a game object a simulated body. It owns one
// dynamic actor of the physics kit: in the main scene while the game object
// is active, parked with its whole body state (velocities, mass) in the
// inactive scene while it is not. Colliders of the game object and of its
// descendants become shapes of that actor (Collider.h). The physics manager
// writes the simulated pose to the Transform after every fixed step and shows
// it between steps for bodies that interpolate or extrapolate; a Transform
// moved from outside teleports the actor (or, for a kinematic body, becomes
// its kit target).
//
// A body whose actor the kit refused (or that lives where physics could not
// start) keeps working as a plain record: queries answer the stored fields or
// zero, setters only store, motions and forces do nothing.
//
// Main thread only. Units: metres, kilograms, seconds, radians.

#include "External/PhysicsKit/NxActor.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/LinkedList.h"

class Transform;
struct RigidbodyInterpolationNode;
template<class Value>
struct KitMotion;

// m_Interpolate.
enum RigidbodyInterpolation
{
    kNoInterpolation = 0,
    kInterpolate = 1,
    kExtrapolate = 2,
};

// m_CollisionDetection.
enum CollisionDetectionMode
{
    kDiscreteCollision = 0,
    kContinuousCollision = 1,        // against static geometry
    kContinuousDynamicCollision = 2, // also against other bodies
};

class Rigidbody : public Quarn::Component
{
    DECLARE_OBJECT_CLASS(Rigidbody, Quarn::Component, 54)
public:
    Rigidbody(BaseAllocator* allocator, ObjectCreationMode mode);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Makes the actor (in the main scene when active), applies the fields
    // unless they were just read from a file, takes the Transform's pose and
    // joins the depth order; an activation also rebuilds the colliders below.
    void Awake(int mode) override;
    void SetDefaults() override;
    // The actor's contact-report group from the game object's message mask.
    void SetSupportedMessages(UInt32 mask) override;
    // Parks the actor in the inactive scene, unless the game object is destroyed.
    void Deactivate(DeactivateMode mode) override;

    // ---- Queries (the actor's values) ----

    Vector3f GetPosition() const;
    Quaternionf GetRotation() const;
    Vector3f GetVelocity() const;
    Vector3f GetAngularVelocity() const;
    float GetMass() const;
    bool IsSleeping() const;
    bool GetIsKinematic() const;

    float GetDrag() const { return m_Drag; }
    float GetAngularDrag() const { return m_AngularDrag; }
    bool GetUseGravity() const { return m_UseGravity; }
    SInt32 GetConstraints() const { return m_Constraints; }
    SInt32 GetCollisionDetectionMode() const { return m_CollisionDetection; }
    int GetInterpolation() const { return m_Interpolate; }

    // ---- Setters (store, then update the actor) ----

    void SetMass(float mass);
    void SetDrag(float drag);
    void SetAngularDrag(float drag);
    void SetUseGravity(bool useGravity);
    // Kit body flags: 2, 4, 8 freeze the position's x, y, z; 16, 32, 64 the
    // rotation's. Only those bits are kept.
    void SetConstraints(SInt32 constraints);
    void SetIsKinematic(bool kinematic);
    // Rebuilds the shapes on the actor when the mode changes.
    void SetCollisionDetectionMode(SInt32 mode);
    // A RigidbodyInterpolation.
    void SetInterpolation(int mode);

    // ---- Motion ----

    // Teleports (a kinematic body also gets the pose as its kit target).
    void SetPosition(const Vector3f& position);
    void SetRotation(const Quaternionf& rotation);
    // A kinematic body travels there during the next step, and the step
    // writes the pose to its Transform; any other body is teleported.
    void MovePosition(const Vector3f& position);
    void MoveRotation(const Quaternionf& rotation);
    void SetVelocity(const Vector3f& velocity);
    void SetAngularVelocity(const Vector3f& velocity);
    // mode is the kit's force mode (0 a force over the step). A kinematic
    // body ignores forces.
    void AddForce(const Vector3f& force, int mode = 0);
    void AddRelativeForce(const Vector3f& force, int mode = 0);
    void AddTorque(const Vector3f& torque, int mode = 0);
    void AddRelativeTorque(const Vector3f& torque, int mode = 0);

    // ---- The actor (colliders, joints and the physics manager) ----

    // Null when the kit refused it or physics did not start.
    NxActor* GetActor() const { return m_Actor; }
    bool IsInMainScene() const { return m_InMainScene; }
    // Set while a kinematic body's kit target comes from its Transform; the
    // step then leaves the Transform alone.
    bool IsTransformDriven() const { return m_TransformDriven; }
    RigidbodyInterpolationNode* GetInterpolationNode() const { return m_InterpolationNode; }
    // The actor's velocity as the current fixed step began (the physics
    // manager takes it before simulating). The kit reports a contact after
    // its solver has acted on it, so this is the velocity a body came in with.
    const Vector3f& GetVelocityBeforeStep() const { return m_VelocityBeforeStep; }

    // Makes the actor in the main or the inactive scene; an actor in the other
    // scene moves there with its body state.
    void CreateActor(bool inMainScene);
    // Releases the actor and its colliders' shapes; with recreateColliders the
    // active colliders are built again without this body.
    void ReleaseActor(bool recreateColliders);
    // Mass, centre of mass and inertia from the solid shapes, at m_Mass.
    void UpdateMassDistribution();
    void SetPoseFromTransform();
    void UpdateInterpolationNode();
    void UpdateDepthOrder();
    // "OnTransformChanged": mask bits of TransformChangeMask, 0x10 when an
    // animation that moves with physics made the change.
    void TransformChanged(int mask);

    // Registers the class's message handler; the class's post-initialize callback.
    static void InitializeClass();

protected:
    // Releases the actor without rebuilding the colliders.
    ~Rigidbody() override;

private:
    friend class PhysicsManager;

    void DeleteInterpolationNode();
    // SetPosition and SetRotation; MovePosition and MoveRotation; the three
    // kinds of change of TransformChanged.
    template<class Value>
    void Teleport(const KitMotion<Value>& motion, const Value& value);
    template<class Value>
    void Move(const KitMotion<Value>& motion, const Value& value);
    template<class Value>
    void FollowTransform(const KitMotion<Value>& motion, const Value& value, UInt32 mask);
    // The four forces: nothing without an actor or on a kinematic body.
    typedef void (NxActor::*KitPush)(const NxVec3&, NxForceMode, bool);
    void Push(KitPush push, const Vector3f& vector, int mode);

    ListNode<Rigidbody> m_DepthNode;
    NxActor* m_Actor;
    float m_Mass;
    float m_Drag;
    float m_AngularDrag;
    bool m_InMainScene;
    bool m_UseGravity;
    bool m_IsKinematic;
    SInt32 m_Constraints;
    SInt32 m_CollisionDetection;
    SInt32 m_AppliedCollisionDetection;
    UInt8 m_Interpolate;
    bool m_TransformDriven;
    RigidbodyInterpolationNode* m_InterpolationNode;
    Vector3f m_VelocityBeforeStep;
};

template<class TransferFunction>
void Rigidbody::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Mass, "m_Mass", 0x800);
    transfer.Transfer(m_Drag, "m_Drag", 0x800);
    transfer.Transfer(m_AngularDrag, "m_AngularDrag", 0x800);
    transfer.Transfer(m_UseGravity, "m_UseGravity", 0x800);
    transfer.Transfer(m_IsKinematic, "m_IsKinematic");
    transfer.Transfer(m_Interpolate, "m_Interpolate");
    transfer.Align();
    transfer.Transfer(m_Constraints, "m_Constraints", kHideInEditorMask);
    transfer.Transfer(m_CollisionDetection, "m_CollisionDetection");
}
