#pragma once

// A capsule (a cylinder capped by two half spheres) of full height m_Height,
// caps included, around m_Center, along the local axis m_Direction (0 X,
// 1 Y, 2 Z; any other value Y). The kit's capsule lies along its own Y axis
// and is turned onto the direction. Whatever the direction, the kit's height
// takes the Transform's Y scale and its radius the larger of the X and Z
// scales; both stay at least 0.00001. Built but left out of the player's
// class registry.
//
// Main thread only.

#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/SerializeMathTypes.h"

class CapsuleCollider : public Collider
{
    DECLARE_OBJECT_CLASS(CapsuleCollider, Collider, 136)
public:
    CapsuleCollider(BaseAllocator* allocator, ObjectCreationMode mode);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Pushes radius, height, centre and direction to a live shape again, then the collider's awake.
    void Awake(int mode) override;
    void SetDefaults() override;
    // Radius: the larger of the bounds' X and Z extents; height: twice the Y
    // extent; centre: the bounds' centre. The direction stays.
    void FitDefaultsToGameObject() override;

    AABB GetWorldBounds() override;
    void Create(Rigidbody* disregard) override;
    void ScaleChanged() override;
    bool GetRelativePose(Transform& own, Transform& body, Matrix4x4f& pose) override;
    void TransformChanged(int mask) override;
    void GetGlobalPose() override;
    NxCCDSkeleton* CreateCCDSkeleton(float factor) override;

    // x: the kit's radius; y: the kit's height, the length of the cylinder
    // between the caps' centres.
    Vector2f GetScaledDimensions() const;
    // The turn of the kit's Y axis onto the direction.
    Quaternionf GetDirectionRotation() const;
    // The world pose of the kit's capsule, without scale.
    Matrix4x4f GetWorldPose() const;
    float GetRadius() const { return m_Radius; }
    float GetHeight() const { return m_Height; }
    int GetDirection() const { return m_Direction; }
    const Vector3f& GetCenter() const { return m_Center; }
    // A live shape takes the new radius alone: its height stays as it was.
    void SetRadius(float radius);
    void SetHeight(float height);
    void SetDirection(int direction);
    void SetCenter(const Vector3f& center);

protected:
    ~CapsuleCollider() override = default;

private:
    float m_Radius;
    float m_Height;
    int m_Direction;
    Vector3f m_Center;
};

template<class TransferFunction>
void CapsuleCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Align();
    transfer.Transfer(m_Radius, "m_Radius", 0x800);
    transfer.Transfer(m_Height, "m_Height", 0x800);
    transfer.Transfer(m_Direction, "m_Direction");
    transfer.Transfer(m_Center, "m_Center");
}
