// The mesh's side of physics: its collision triangles cooked into the kit's
// triangle and convex meshes, the shared unscaled ones it keeps, and the
// cooking of meshes that ask for it on the loading thread. It sits above the
// mesh, with the physics manager: the mesh reaches it only through the steps
// installed at the end of this file.

#include "Runtime/Filters/Mesh/MeshCooking.h"

#include "Runtime/Filters/Mesh/Mesh.h"

#include "External/PhysicsKit/NxPhysics.h"
#include "Runtime/Dynamics/MemoryStream.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Graphics/Transform/Transform.h"

#include <vector>

namespace
{
const int kMeshUsageConvex = 2;
const int kMeshUsageTriangles = 4;

template<class Desc>
void FillCookingDesc(Desc& desc, NxU32 vertexCount, NxU32 triangleCount, const Vector3f* points, const UInt32* triangles)
{
    desc.numVertices = vertexCount;
    desc.numTriangles = triangleCount;
    desc.pointStrideBytes = sizeof(Vector3f);
    desc.triangleStrideBytes = 3 * sizeof(UInt32);
    desc.points = points;
    desc.triangles = triangles;
}

NxTriangleMesh* CreateTriangleMeshFrom(const MemoryStream& stream)
{
    NxPhysicsSDK* sdk = GetPhysicsSDK();
    return sdk != nullptr ? sdk->createTriangleMesh(stream) : nullptr;
}

NxConvexMesh* CreateConvexMeshFrom(const MemoryStream& stream)
{
    NxPhysicsSDK* sdk = GetPhysicsSDK();
    return sdk != nullptr ? sdk->createConvexMesh(stream) : nullptr;
}
} // namespace

bool Mesh::CookPhysicsMesh(bool convex, const Matrix4x4f& scaleMatrix, int transformKind, MemoryStream& stream) const
{
    const size_t indexCount = m_CollisionTriangles.size();
    if (indexCount <= 2 || m_CollisionVertexCount <= 0 || static_cast<size_t>(m_CollisionVertexCount) > m_Vertices.size())
        return false;
    const size_t vertexCount = static_cast<size_t>(m_CollisionVertexCount);

    std::vector<Vector3f> scaled;
    const Vector3f* points = m_Vertices.data();
    if ((transformKind & (kUniformScaleTransform | kNonUniformScaleTransform)) != 0)
    {
        scaled.resize(vertexCount);
        for (size_t i = 0; i < vertexCount; ++i)
            scaled[i] = scaleMatrix.MultiplyVector3(m_Vertices[i]);
        points = scaled.data();
    }

    // The kit wants two triangles at least: a single one goes twice.
    NxU32 triangleCount = static_cast<NxU32>(indexCount / 3);
    const UInt32* triangles = m_CollisionTriangles.data();
    UInt32 twice[6];
    if (triangleCount == 1)
    {
        for (int i = 0; i < 6; ++i)
            twice[i] = m_CollisionTriangles[i % 3];
        triangles = twice;
        triangleCount = 2;
    }

    const bool mirrored = (transformKind & kOddNegativeScaleTransform) != 0;
    if (convex)
    {
        NxConvexMeshDesc desc;
        FillCookingDesc(desc, static_cast<NxU32>(vertexCount), triangleCount, points, triangles);
        desc.flags = NX_CF_COMPUTE_CONVEX | (mirrored ? NX_CF_FLIPNORMALS : 0);
        return NxCookConvexMesh(desc, stream);
    }
    NxTriangleMeshDesc desc;
    FillCookingDesc(desc, static_cast<NxU32>(vertexCount), triangleCount, points, triangles);
    if (mirrored)
        desc.flags |= NX_MF_FLIPNORMALS;
    return NxCookTriangleMesh(desc, stream);
}

void* Mesh::CreatePhysicsMesh(bool convex, const Matrix4x4f& scaleMatrix, int transformKind) const
{
    if (GetPhysicsSDK() == nullptr)
        return nullptr;
    MemoryStream stream;
    if (!CookPhysicsMesh(convex, scaleMatrix, transformKind, stream))
        return nullptr;
    if (convex)
        return CreateConvexMeshFrom(stream);
    return CreateTriangleMeshFrom(stream);
}

NxConvexMesh* Mesh::GetSharedConvexMesh()
{
    if (m_ConvexMesh == nullptr)
        m_ConvexMesh = static_cast<NxConvexMesh*>(CreatePhysicsMesh(true, Matrix4x4f::identity, kNoScaleTransform));
    return m_ConvexMesh;
}

NxTriangleMesh* Mesh::GetSharedTriangleMesh()
{
    if (m_TriangleMesh == nullptr)
        m_TriangleMesh = static_cast<NxTriangleMesh*>(CreatePhysicsMesh(false, Matrix4x4f::identity, kNoScaleTransform));
    return m_TriangleMesh;
}

void Mesh::CookRequestedPhysicsMeshes()
{
    const auto cook = [this](bool convex, CookedPhysicsData& data) {
        delete data.stream;
        data.stream = new MemoryStream();
        data.cooked = CookPhysicsMesh(convex, Matrix4x4f::identity, kNoScaleTransform, *data.stream);
    };
    if ((m_MeshUsageFlags & kMeshUsageTriangles) != 0)
        cook(false, m_CookedTriangleMesh);
    if ((m_MeshUsageFlags & kMeshUsageConvex) != 0)
        cook(true, m_CookedConvexMesh);
}

void Mesh::CreateCookedPhysicsMeshes()
{
    // A stream whose cooking failed holds nothing whole: it makes no mesh
    // (and the kit is not asked, so nothing is reported).
    if (m_CookedTriangleMesh.stream != nullptr)
    {
        if (m_CookedTriangleMesh.cooked && m_TriangleMesh == nullptr)
            m_TriangleMesh = CreateTriangleMeshFrom(*m_CookedTriangleMesh.stream);
        delete m_CookedTriangleMesh.stream;
        m_CookedTriangleMesh = CookedPhysicsData();
    }
    if (m_CookedConvexMesh.stream != nullptr)
    {
        if (m_CookedConvexMesh.cooked && m_ConvexMesh == nullptr)
            m_ConvexMesh = CreateConvexMeshFrom(*m_CookedConvexMesh.stream);
        delete m_CookedConvexMesh.stream;
        m_CookedConvexMesh = CookedPhysicsData();
    }
}

void Mesh::ReleasePhysicsMeshes()
{
    delete m_CookedTriangleMesh.stream;
    delete m_CookedConvexMesh.stream;
    m_CookedTriangleMesh = CookedPhysicsData();
    m_CookedConvexMesh = CookedPhysicsData();
    // Shapes still built on them keep them alive in the kit until they go.
    NxPhysicsSDK* sdk = GetPhysicsSDK();
    if (sdk != nullptr && m_TriangleMesh != nullptr)
        sdk->releaseTriangleMesh(*m_TriangleMesh);
    if (sdk != nullptr && m_ConvexMesh != nullptr)
        sdk->releaseConvexMesh(*m_ConvexMesh);
    m_TriangleMesh = nullptr;
    m_ConvexMesh = nullptr;
}

void InstallMeshPhysicsSide()
{
    static const Mesh::PhysicsSide side = { &Mesh::CookRequestedPhysicsMeshes, &Mesh::CreateCookedPhysicsMeshes, &Mesh::ReleasePhysicsMeshes };
    Mesh::s_PhysicsSide = &side;
}

namespace
{
// Wherever the file is linked in, with the start-up list or without (a
// test's own classes), meshes cook, keep and release their kit meshes
// through it from the start.
struct MeshPhysicsSideInstaller
{
    MeshPhysicsSideInstaller() { InstallMeshPhysicsSide(); }
} gMeshPhysicsSideInstaller;
} // namespace
