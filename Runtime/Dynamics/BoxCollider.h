#pragma once

// A box in the game object's own space: m_Size (full edge lengths) around
// m_Center, both before the Transform's scale, which the kit's box gets as
// the absolute world scale of each axis. The extents are never stored; every
// use recomputes them from the Transform.
//
// Main thread only.

#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/SerializeMathTypes.h"

class BoxCollider : public Collider
{
    DECLARE_OBJECT_CLASS(BoxCollider, Collider, 65)
public:
    BoxCollider(BaseAllocator* allocator, ObjectCreationMode mode);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Pushes the size and centre to a live shape again, then the collider's awake.
    void Awake(int mode) override;
    void SetDefaults() override;
    // Fits the box to the renderer's or mesh's local bounds; a unit box without any.
    void FitDefaultsToGameObject() override;

    void Create(Rigidbody* disregard) override;
    void ScaleChanged() override;
    bool GetRelativePose(Transform& own, Transform& body, Matrix4x4f& pose) override;
    void TransformChanged(int mask) override;
    void GetGlobalPose() override;
    NxCCDSkeleton* CreateCCDSkeleton(float factor) override;

    // The kit's half extents: |world scale| x m_Size / 2 on each axis.
    Vector3f GetScaledExtents() const;
    const Vector3f& GetSize() const { return m_Size; }
    const Vector3f& GetCenter() const { return m_Center; }
    // Both refresh a live shape even when the value is unchanged.
    void SetSize(const Vector3f& size);
    void SetCenter(const Vector3f& center);

protected:
    ~BoxCollider() override = default;

private:
    Vector3f m_Center;
    Vector3f m_Size;
};

template<class TransferFunction>
void BoxCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Align();
    transfer.Transfer(m_Size, "m_Size", 0x800);
    transfer.Transfer(m_Center, "m_Center");
}
