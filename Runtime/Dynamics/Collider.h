#pragma once

// The base of every collider kind. A collider owns at most one shape of the
// physics kit and decides where it lives: on the actor of the nearest active
// Rigidbody of its game object or an ancestor, posed relative to that body's
// Transform (scale left out), or, without one, alone on a static actor of
// its own in the main scene. The shape's group is the game object's layer
// (the physics manager's layer matrix decides which groups collide); its user
// data is the collider, and the actor's user data is the Rigidbody (null for
// a static actor).
//
// A kind fills the kit's shape description of its type in Create and hands it
// to CreateShape; it keeps the live shape in step with its fields and with
// the Transform through the virtual slots below.
//
// Main thread only.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"

class NxCCDSkeleton;
class NxShape;
class NxShapeDesc;
class PhysicMaterial;
class Rigidbody;
class Transform;

// Bits of the "OnTransformChanged" mask that colliders add to their own
// calls: the change was made by the collider itself.
const UInt32 kColliderOwnChange = 0x80000000u;

// Ray-cast colliders are no solid shapes: they count for no body's mass.
const int kRaycastColliderClassID = 140;

class Collider : public Quarn::Component
{
    DECLARE_OBJECT_CLASS(Collider, Quarn::Component, 56)
public:
    Collider(BaseAllocator* allocator, ObjectCreationMode mode);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Releases the shape on an inactive game object; otherwise pushes the
    // material and trigger switch again and makes the shape when missing.
    void Awake(int mode) override;
    // The contact-report group of a static actor.
    void SetSupportedMessages(UInt32 mask) override;
    void Deactivate(DeactivateMode mode) override;

    // ---- The kinds' slots ----

    // World bounds of the shape; without one the Transform's position and no extent.
    virtual AABB GetWorldBounds();
    // Builds the shape, attached to a Rigidbody other than disregard (may be null).
    virtual void Create(Rigidbody* disregard) = 0;
    // Resizes the live shape from the fields and the Transform's scale.
    virtual void ScaleChanged() = 0;
    virtual void ReleaseShape();
    // Release and create again, when a shape exists.
    virtual void RecreateShape();
    // The pose of own relative to body's Transform, without scale; false
    // (with an error) when it is not finite.
    virtual bool GetRelativePose(Transform& own, Transform& body, Matrix4x4f& pose);
    // "OnTransformChanged": a new parent (0x20) rebuilds the shape.
    virtual void TransformChanged(int mask);
    // Places the shape of a static actor at the Transform's world pose.
    virtual void GetGlobalPose();
    // The continuous-collision hull of the shape at factor times its size;
    // null for kinds without one.
    virtual NxCCDSkeleton* CreateCCDSkeleton(float factor);

    // ---- Shared steps ----

    // Completes desc (trigger flags, user data, material, group), puts the
    // shape where FindAttachedRigidbody points and returns it; null, with an
    // error, when the description is illegal or the kit refuses the actor.
    NxShape* CreateShape(NxShapeDesc& desc, bool useMaterial, Rigidbody* disregard);
    Rigidbody* FindAttachedRigidbody(Rigidbody* disregard);
    // The Rigidbody carrying the shape; null without a shape or on a static actor.
    Rigidbody* GetRigidbody();
    // The kit material index of m_Material; 0 (the scene's default) without one.
    UInt16 GetMaterialIndex();
    const PPtr<PhysicMaterial>& GetMaterial() const { return m_Material; }
    void SetMaterial(const PPtr<PhysicMaterial>& material);
    bool GetIsTrigger() const { return m_IsTrigger; }
    void SetIsTrigger(bool trigger);
    // The carrying body's mass distribution, after a change of size or trigger.
    void UpdateRigidbodyMass();
    bool GetRelativePoseWithCenter(Transform& own, Transform& body, const Vector3f& center, Matrix4x4f& pose);
    void GetGlobalPoseWithCenter(const Vector3f& center);
    // The shape, made first when missing and the component is active.
    NxShape* EnsureShape();
    void CreateIfActive(Rigidbody* disregard);
    NxShape* GetShape() const { return m_Shape; }

    // Registers the class's message handlers; the post-initialize callback.
    static void InitializeClass();

protected:
    // Releases the shape.
    ~Collider() override;

    void LayersChanged();
    void ForceRecreate();
    // After a change of the Transform (mask as for TransformChanged): a static
    // actor's shape goes to GetGlobalPose; a body's shape takes its relative
    // pose, and with massFollows the body's mass is refreshed when the body
    // sits on another game object or the mask has 0x80000000 or scale (8).
    void PlaceShape(UInt32 mask, bool massFollows);
    // The SDK's continuous-collision skeleton of a triangle list (points in
    // the collider's space, three indices a triangle); null without an SDK.
    static NxCCDSkeleton* CreateSkeleton(const Vector3f* points, UInt32 pointCount, const UInt32 (*triangles)[3], UInt32 triangleCount);

    PPtr<PhysicMaterial> m_Material;
    NxShape* m_Shape;
    bool m_IsTrigger;
};

template<class TransferFunction>
void Collider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Material, "m_Material", 0x800);
    transfer.Transfer(m_IsTrigger, "m_IsTrigger", 0x800);
}
