/*
 * Collides with a Mesh by building a kit shape on a kit mesh that is either shared with that Mesh
 * or owned by this collider. Create releases the old shape, picks the kit mesh and hands it to
 * CreateShapeFromKitMesh; ReleaseShape undoes this and frees an owned kit mesh. m_SharedMesh
 * records the ownership and must describe the current kit mesh until that is released.
 * RecreateShape normally keeps the kit mesh and replaces just the shape around it.
 */
#include "Runtime/Dynamics/MeshCollider.h"

#include "External/PhysicsKit/NxPhysics.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Transform/Transform.h"

MeshCollider::MeshCollider(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode)
    , m_SmoothSphereCollisions(false)
    , m_Convex(false)
    , m_SharedMesh(false)
    , m_BuiltMeshID(0)
    , m_MeshUserNode(this)
{
}

MeshCollider::~MeshCollider()
{
    m_MeshUserNode.RemoveFromList();
    // The base's destructor cannot reach this class's release any more.
    MeshCollider::ReleaseShape();
}

IMPLEMENT_OBJECT_CLASS(MeshCollider)

void MeshCollider::SetDefaults()
{
    Super::SetDefaults();
    Quarn::GameObject* gameObject = GetGameObjectPtr();
    MeshFilter* filter = gameObject != nullptr ? gameObject->QueryComponent<MeshFilter>() : nullptr;
    if (filter != nullptr && m_Mesh.GetInstanceID() == 0)
    {
        const PPtr<Mesh> mesh = filter->GetSharedMesh();
        if (mesh != m_Mesh)
        {
            m_Mesh = mesh;
            CreateIfActive(nullptr);
        }
    }
    m_SmoothSphereCollisions = false;
    m_Convex = false;
}

void MeshCollider::Awake(int mode)
{
    // The fields may no longer match the live shape, so they are compared with what it was built
    // from, and a difference rebuilds it. A rebuild already uses all three fields.
    if (m_Shape != nullptr)
    {
        if (m_Convex != (m_Shape->isConvexMesh() != nullptr))
            SetConvex(m_Convex);
        // SetConvex builds anew and may end without a shape.
        if (m_Shape != nullptr)
        {
            NxU32 flags = 0;
            if (NxConvexShape* convex = m_Shape->isConvexMesh())
            {
                NxConvexShapeDesc desc;
                convex->saveToDesc(desc);
                flags = desc.meshFlags;
            }
            else if (NxTriangleMeshShape* triangles = m_Shape->isTriangleMesh())
            {
                NxTriangleMeshShapeDesc desc;
                triangles->saveToDesc(desc);
                flags = desc.meshFlags;
            }
            if (((flags & NX_MESH_SMOOTH_SPHERE_COLLISIONS) != 0) != m_SmoothSphereCollisions)
                SetSmoothSphereCollisions(m_SmoothSphereCollisions);
        }
        SetSharedMesh(m_Mesh);
    }
    Super::Awake(mode);
}

void MeshCollider::SetSharedMesh(const PPtr<Mesh>& mesh)
{
    // Compared with the mesh last built, not with m_Mesh: Awake passes m_Mesh itself, and
    // comparing that would never find a change.
    if (mesh.GetInstanceID() == m_BuiltMeshID)
        return;
    m_Mesh = mesh;
    CreateIfActive(nullptr);
}

void MeshCollider::SetConvex(bool convex)
{
    m_Convex = convex;
    if (m_Shape != nullptr)
        Create(nullptr);
}

void MeshCollider::SetSmoothSphereCollisions(bool smooth)
{
    m_SmoothSphereCollisions = smooth;
    if (m_Shape != nullptr)
        Create(nullptr);
}

void MeshCollider::Create(Rigidbody* disregard)
{
    // Comes first because ReleaseShape reads m_SharedMesh for the old kit mesh, and the lines
    // below overwrite it for the new one.
    ReleaseShape();
    Mesh* mesh = m_Mesh.Resolve();
    if (mesh == nullptr)
    {
        m_BuiltMeshID = 0;
        return;
    }
    // Recorded before the size test, so a mesh too small to collide counts as built and
    // SetSharedMesh does not try it again.
    m_BuiltMeshID = mesh->GetInstanceID();
    if (mesh->GetCollisionTriangles().size() < 3 || mesh->GetVertexCount() == 0)
        return;

    Transform* transform = QueryComponent<Transform>();
    Matrix4x4f scale;
    const int kind = transform != nullptr ? transform->GetScaleMatrix(scale) : (scale.SetIdentity(), static_cast<int>(kNoScaleTransform));
    void* kitMesh = nullptr;
    // The shared kit mesh is used just for an unscaled Transform. With a scale, or with physics
    // data out of date, the collider gets its own, made with the scale passed in.
    if ((kind & (kUniformScaleTransform | kNonUniformScaleTransform)) != 0 || mesh->IsPhysicsDataOutOfDate())
    {
        m_SharedMesh = false;
        kitMesh = mesh->CreatePhysicsMesh(m_Convex, scale, kind);
    }
    else
    {
        m_SharedMesh = true;
        kitMesh = m_Convex ? static_cast<void*>(mesh->GetSharedConvexMesh()) : static_cast<void*>(mesh->GetSharedTriangleMesh());
    }
    if (kitMesh == nullptr)
        return;
    mesh->AddUser(m_MeshUserNode);
    CreateShapeFromKitMesh(kitMesh, disregard);
    // A shape the kit refused leaves an owned kit mesh to nobody.
    if (m_Shape == nullptr && !m_SharedMesh)
    {
        NxPhysicsSDK* sdk = GetPhysicsSDK();
        if (sdk != nullptr && m_Convex)
            sdk->releaseConvexMesh(*static_cast<NxConvexMesh*>(kitMesh));
        else if (sdk != nullptr)
            sdk->releaseTriangleMesh(*static_cast<NxTriangleMesh*>(kitMesh));
    }
}

void MeshCollider::CreateShapeFromKitMesh(void* kitMesh, Rigidbody* disregard)
{
    if (kitMesh == nullptr)
        return;
    // The casts rely on m_Convex telling the true type of kitMesh.
    if (m_Convex)
    {
        NxConvexShapeDesc desc;
        desc.meshData = static_cast<NxConvexMesh*>(kitMesh);
        // Added to the description's default flags, while the triangle branch overwrites them.
        if (m_SmoothSphereCollisions)
            desc.meshFlags |= NX_MESH_SMOOTH_SPHERE_COLLISIONS;
        CreateShape(desc, true, disregard);
        return;
    }
    NxTriangleMeshShapeDesc desc;
    desc.meshData = static_cast<NxTriangleMesh*>(kitMesh);
    desc.meshFlags = m_SmoothSphereCollisions ? NX_MESH_SMOOTH_SPHERE_COLLISIONS : 0;
    desc.meshPagingMode = 0;
    CreateShape(desc, true, disregard);
}

void MeshCollider::ReleaseShape()
{
    // Done even without a shape, since Create links the node before it knows whether the kit
    // accepts one.
    m_MeshUserNode.RemoveFromList();
    if (m_Shape == nullptr)
        return;
    // The kit mesh is reached through the shape, so it is noted before the shape goes and freed
    // after it.
    NxConvexShape* convex = m_Shape->isConvexMesh();
    NxTriangleMeshShape* triangles = m_Shape->isTriangleMesh();
    NxConvexMesh* convexMesh = convex != nullptr ? &convex->getConvexMesh() : nullptr;
    NxTriangleMesh* triangleMesh = triangles != nullptr ? &triangles->getTriangleMesh() : nullptr;
    Collider::ReleaseShape();
    if (m_SharedMesh)
        return;
    NxPhysicsSDK* sdk = GetPhysicsSDK();
    if (sdk == nullptr)
        return;
    if (convexMesh != nullptr)
        sdk->releaseConvexMesh(*convexMesh);
    else if (triangleMesh != nullptr)
        sdk->releaseTriangleMesh(*triangleMesh);
}

// Calls the base release directly, past this class's own, which would unlink the user node and
// free an owned kit mesh that the new shape still needs.
void MeshCollider::RecreateShape()
{
    if (m_Shape == nullptr)
        return;
    NxConvexShape* convex = m_Shape->isConvexMesh();
    NxTriangleMeshShape* triangles = m_Shape->isTriangleMesh();
    void* kitMesh = convex != nullptr ? static_cast<void*>(&convex->getConvexMesh()) : triangles != nullptr ? static_cast<void*>(&triangles->getTriangleMesh()) : nullptr;
    const bool wasConvex = convex != nullptr;
    // A shared kit mesh whose Mesh is gone was released by it: the kit drops
    // it with this last shape, so there is nothing left to build on.
    if (m_SharedMesh && m_Mesh.Resolve() == nullptr)
    {
        Create(nullptr);
        return;
    }
    // An owned or live shared kit mesh outlives the gap: neither was released.
    Collider::ReleaseShape();
    // CreateShapeFromKitMesh casts by m_Convex, which may already differ from the shape that was
    // live, so the field is set to match and put back afterwards.
    const bool stored = m_Convex;
    m_Convex = wasConvex;
    CreateShapeFromKitMesh(kitMesh, nullptr);
    m_Convex = stored;
}

void MeshCollider::ScaleChanged()
{
    // Scale enters through the kit mesh, so placing the shape again would not be enough. Create
    // also chooses anew between a shared and an owned kit mesh.
    Create(nullptr);
}

void MeshCollider::TransformChanged(int changeMask)
{
    Super::TransformChanged(changeMask);
    if (m_Shape == nullptr)
        return;
    const UInt32 mask = static_cast<UInt32>(changeMask);
    // A new scale builds the shape again, placed as it is built.
    if ((mask & kScaleChanged) != 0)
    {
        ScaleChanged();
        return;
    }
    PlaceShape(mask, true);
}
