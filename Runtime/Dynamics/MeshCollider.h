#pragma once

// A Mesh's collision triangles as a kit shape: a triangle mesh, or with
// m_Convex their convex hull. Under an unscaled Transform the shape is built
// on the Mesh's shared kit mesh; a scaled Transform, or a Mesh whose data
// changed after its shared kit meshes were made, gets a kit mesh cooked with
// the scale for this collider alone, which the collider owns and releases
// with its shape. The kit keeps a released kit mesh alive until the last
// shape built on it goes, so the Mesh may go first. A changed Mesh reaches
// the shape only when the shape is built again. Built but left out of the
// player's class registry.
//
// Main thread only.

#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Utilities/LinkedList.h"

class Mesh;

class MeshCollider : public Collider
{
    DECLARE_OBJECT_CLASS(MeshCollider, Collider, 64)
public:
    MeshCollider(BaseAllocator* allocator, ObjectCreationMode mode);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Brings a live shape in line with the stored kind, smoothing and mesh,
    // then the collider's awake.
    void Awake(int mode) override;
    // Takes the game object's MeshFilter mesh when none is set; neither
    // convex nor smooth.
    void SetDefaults() override;

    void Create(Rigidbody* disregard) override;
    // Builds again: the new scale is cooked in (or the shared kit mesh taken).
    void ScaleChanged() override;
    // Keeps an owned kit mesh only while the shape lives.
    void ReleaseShape() override;
    // A new shape on the same kit mesh; nothing is cooked again.
    void RecreateShape() override;
    void TransformChanged(int mask) override;

    const PPtr<Mesh>& GetSharedMesh() const { return m_Mesh; }
    // The mesh the live shape was built from does nothing; any other is
    // stored and built when the component is active.
    void SetSharedMesh(const PPtr<Mesh>& mesh);
    bool GetConvex() const { return m_Convex; }
    void SetConvex(bool convex);
    bool GetSmoothSphereCollisions() const { return m_SmoothSphereCollisions; }
    void SetSmoothSphereCollisions(bool smooth);
    // Whether the live shape is built on the Mesh's shared kit mesh.
    bool UsesSharedMesh() const { return m_SharedMesh; }

protected:
    // Leaves the Mesh's user list, then the collider's release.
    ~MeshCollider() override;

private:
    // A shape on kitMesh (an NxConvexMesh* when convex, else an NxTriangleMesh*).
    void CreateShapeFromKitMesh(void* kitMesh, Rigidbody* disregard);

    bool m_SmoothSphereCollisions;
    bool m_Convex;
    bool m_SharedMesh;
    PPtr<Mesh> m_Mesh;
    int m_BuiltMeshID;
    ListNode<Object> m_MeshUserNode;
};

template<class TransferFunction>
void MeshCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_SmoothSphereCollisions, "m_SmoothSphereCollisions");
    transfer.Transfer(m_Convex, "m_Convex");
    transfer.Align();
    transfer.Transfer(m_Mesh, "m_Mesh");
}
