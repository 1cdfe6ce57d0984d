#pragma once

// A sphere of m_Radius around m_Center in the game object's own space. The
// kit's radius is the radius times the largest absolute world scale of the
// three axes (a sphere stays round under non-uniform scale), never below
// 0.00001. Built but left out of the player's class registry.
//
// Main thread only.

#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/SerializeMathTypes.h"

class SphereCollider : public Collider
{
    DECLARE_OBJECT_CLASS(SphereCollider, Collider, 135)
public:
    SphereCollider(BaseAllocator* allocator, ObjectCreationMode mode);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Pushes the radius and centre to a live shape again, then the collider's awake.
    void Awake(int mode) override;
    void SetDefaults() override;
    // Radius: the largest extent of the local bounds; centre: their centre.
    void FitDefaultsToGameObject() override;

    AABB GetWorldBounds() override;
    void Create(Rigidbody* disregard) override;
    void ScaleChanged() override;
    bool GetRelativePose(Transform& own, Transform& body, Matrix4x4f& pose) override;
    void TransformChanged(int mask) override;
    void GetGlobalPose() override;
    NxCCDSkeleton* CreateCCDSkeleton(float factor) override;

    float GetScaledRadius() const;
    float GetRadius() const { return m_Radius; }
    const Vector3f& GetCenter() const { return m_Center; }
    // Both refresh a live shape even when the value is unchanged.
    void SetRadius(float radius);
    void SetCenter(const Vector3f& center);

protected:
    ~SphereCollider() override = default;

private:
    float m_Radius;
    Vector3f m_Center;
};

template<class TransferFunction>
void SphereCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Align();
    transfer.Transfer(m_Radius, "m_Radius", 0x800);
    transfer.Transfer(m_Center, "m_Center");
}
