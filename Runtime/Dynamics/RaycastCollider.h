#pragma once

// A collider that touches the world along a segment only: from m_Center down
// the game object's local Y axis, m_Length long (before the Transform's Y
// scale). The kit sees a swept capsule of almost no radius (0.05 for a
// trigger, so that overlaps are seen). It counts for no body's mass. Built but
// left out of the player's class registry.
//
// Main thread only.

#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/SerializeMathTypes.h"

class RaycastCollider : public Collider
{
    DECLARE_OBJECT_CLASS(RaycastCollider, Collider, 140)
public:
    RaycastCollider(BaseAllocator* allocator, ObjectCreationMode mode);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Pushes the length and centre to a live shape again, then the collider's awake.
    void Awake(int mode) override;
    void SetDefaults() override;
    // Length: half the height of the local bounds; centre: their centre.
    void FitDefaultsToGameObject() override;

    void Create(Rigidbody* disregard) override;
    void ScaleChanged() override;
    bool GetRelativePose(Transform& own, Transform& body, Matrix4x4f& pose) override;
    // A new parent keeps the shape; only its pose is refreshed.
    void TransformChanged(int mask) override;
    void GetGlobalPose() override;

    // |m_Length x the world Y scale|, at least 0.00001.
    float GetScaledLength() const;
    // The kit capsule's world pose: its middle half a length below m_Center, its axis down.
    Matrix4x4f GetWorldPose() const;
    float GetLength() const { return m_Length; }
    const Vector3f& GetCenter() const { return m_Center; }
    void SetLength(float length);
    void SetCenter(const Vector3f& center);

protected:
    ~RaycastCollider() override = default;

private:
    Vector3f m_Center;
    float m_Length;
};

template<class TransferFunction>
void RaycastCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Align();
    transfer.Transfer(m_Center, "m_Center", 0x800);
    transfer.Transfer(m_Length, "m_Length", 0x800);
}
