#pragma once

// A collider kind that moves its game object as an upright capsule under
// script control rather than under simulation. Move sweeps the capsule through
// the main scene with the kit's controller (sliding along what it touches,
// climbing steps up to m_StepOffset, refusing slopes steeper than
// m_SlopeLimit), then puts the Transform where the capsule ended up, keeps the
// side flags and the velocity of the move, and tells the game object's scripts
// about every collider the capsule touched ("OnControllerColliderHit").
//
// Its kit object is a controller of the kit's controller manager, which
// physics start-up makes and clean-up releases; the controller's capsule shape
// is the shape the Collider base holds (user data this controller, group the
// game object's layer). A controller the kit refuses to make leaves the
// component without kit controller and shape: Move then answers 0 and the
// setters only store.
//
// Main thread only. Units: metres, seconds; m_SlopeLimit in degrees.

#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Utilities/LinkedList.h"

class CharacterController;
class NxCapsuleController;
typedef struct _MonoObject MonoObject;

// One collider that a move touched, as the kit told it: queued during the
// move, handed to scripts after it.
struct ControllerHitRecord
{
    Collider* collider;     // of the touched shape
    Vector3f point;         // world contact point
    Vector3f normal;        // surface normal there, towards the capsule
    Vector3f moveDirection; // unit direction of the whole move
    float moveLength;       // length of the whole move
};

// What "OnControllerColliderHit" carries (kMessageDataControllerHit): the
// hit, and the managed ControllerColliderHit the scripting side makes from it
// for the first script that takes it, which every later one is handed too.
struct ControllerHitMessage
{
    CharacterController* controller;
    const ControllerHitRecord* hit;
    MonoObject* managed = nullptr;
};

// Bits of the flags that Move answers: what the capsule touched.
enum ControllerCollisionFlags
{
    kControllerCollidedSides = 1,
    kControllerCollidedAbove = 2,
    kControllerCollidedBelow = 4,
};

class CharacterController : public Collider
{
    DECLARE_OBJECT_CLASS(CharacterController, Collider, 143)
public:
    CharacterController(BaseAllocator* allocator, ObjectCreationMode mode);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Rebuilds a live kit controller from the fields, then the collider's
    // awake (which makes it when missing and releases it when inactive).
    void Awake(int mode) override;
    void SetDefaults() override;
    // Fits the capsule to the renderer's or mesh's local bounds; radius 0.5
    // and height 2 without any.
    void FitDefaultsToGameObject() override;

    // Makes the kit controller at the world centre (the argument is unused:
    // a controller belongs to no body).
    void Create(Rigidbody* disregard) override;
    void ScaleChanged() override;
    void ReleaseShape() override;
    // A new parent rebuilds; a new scale resizes; a new position teleports
    // the capsule.
    void TransformChanged(int mask) override;

    // Moves by motion (world units) and answers the ControllerCollisionFlags
    // of the move; 0 without a kit controller. Scripts may not destroy
    // objects immediately from the hit messages it sends.
    UInt32 Move(const Vector3f& motion);

    float GetHeight() const { return m_Height; }
    float GetRadius() const { return m_Radius; }
    const Vector3f& GetCenter() const { return m_Center; }
    float GetSlopeLimit() const { return m_SlopeLimit; }
    float GetStepOffset() const { return m_StepOffset; }
    // Both resize a live kit controller.
    void SetHeight(float height);
    void SetRadius(float radius);
    // Rebuilds a live kit controller at the new centre.
    void SetCenter(const Vector3f& center);
    void SetSlopeLimit(float degrees) { m_SlopeLimit = degrees; }
    void SetStepOffset(float offset) { m_StepOffset = offset; }
    void SetSkinWidth(float width) { m_SkinWidth = width; }
    void SetMinMoveDistance(float distance) { m_MinMoveDistance = distance; }

    // m_Center in world space.
    Vector3f GetWorldCenter() const;
    // The kit's capsule from m_Radius, m_Height and the lossy world scale:
    // radius max(|sx|, |sz|) x m_Radius, height |m_Height x sy| less the two
    // half-spheres; both at least 0.00001.
    void ComputeKitDimensions(float& radius, float& height) const;
    // Of the last move: (displacement) / (delta time), and its flags.
    const Vector3f& GetVelocity() const { return m_Velocity; }
    UInt32 GetCollisionFlags() const { return m_CollisionFlags; }
    NxCapsuleController* GetKitController() const { return m_Controller; }

    // Once per frame after the update behaviours (the physics manager's
    // AfterUpdate): the kit refreshes the controllers' filtered positions and
    // each live controller's Transform follows its own, with notification
    // (which the controllers themselves do not hear).
    static void UpdateAllControllers();

protected:
    // Releases the kit controller.
    ~CharacterController() override;

private:
    void ResizeKitController();

    NxCapsuleController* m_Controller;
    float m_MinMoveDistance;
    float m_SkinWidth;
    float m_SlopeLimit;
    float m_StepOffset;
    float m_Height;
    float m_Radius;
    Vector3f m_Center;
    Vector3f m_Velocity;
    UInt32 m_CollisionFlags;
    ListNode<CharacterController> m_LiveNode;
};

template<class TransferFunction>
void CharacterController::Transfer(TransferFunction& transfer)
{
    // The collider's material and trigger switch are no part of a controller.
    Quarn::Component::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Align();
    transfer.Transfer(m_Height, "m_Height", 0x800);
    transfer.Transfer(m_Radius, "m_Radius", 0x800);
    transfer.Transfer(m_SlopeLimit, "m_SlopeLimit", 0x800);
    transfer.Transfer(m_StepOffset, "m_StepOffset", 0x800);
    transfer.Transfer(m_SkinWidth, "m_SkinWidth", 0x800);
    transfer.Transfer(m_MinMoveDistance, "m_MinMoveDistance");
    transfer.Transfer(m_Center, "m_Center");
}

// The kit's controller manager: made by physics start-up once the scenes
// exist, released by physics clean-up, which first leaves every live
// CharacterController without its kit controller. Main thread.
void CreateControllerManager();
void ReleaseControllerManager();
