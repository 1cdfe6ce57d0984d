// Cooked meshes: triangle meshes (with their bounding-volume tree, shared by every
// shape that uses the mesh), convex hulls and continuous-collision skeletons.
#pragma once

#include <vector>

#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>

#include "External/PhysicsKit/NxCooking.h"
#include "External/PhysicsKit/Source/KitCommon.h"
#include "External/PhysicsKit/Source/KitMass.h"

namespace kit
{

// Meshes are shared by shapes: the SDK's release marks the mesh, and it is freed once
// no shape refers to it any more.
class SharedMesh
{
public:
    void addRef() { ++m_References; }
    // True when the mesh should now be deleted.
    bool removeRef() { --m_References; return m_Released && m_References == 0; }
    // True when the mesh should now be deleted.
    bool markReleased() { m_Released = true; return m_References == 0; }
    NxU32 references() const { return m_References; }

private:
    NxU32 m_References = 0;
    bool m_Released = false;
};

class TriangleMeshImpl : public NxTriangleMesh, public KitObject, public SharedMesh
{
public:
    // Takes the vertices and indices (three per triangle, already in range).
    TriangleMeshImpl(std::vector<btVector3> vertices, std::vector<unsigned> indices);
    ~TriangleMeshImpl() override;

    NxU32 getReferenceCount() const override { return references(); }
    NxU32 getNbVertices() const override { return NxU32(m_Vertices.size()); }
    NxU32 getNbTriangles() const override { return NxU32(m_Indices.size() / 3); }

    const std::vector<btVector3>& vertices() const { return m_Vertices; }
    const std::vector<unsigned>& indices() const { return m_Indices; }
    btBvhTriangleMeshShape* bvhShape() { return m_Shape; }
    const MassProps& massProps();
    void triangle(NxU32 index, btVector3& a, btVector3& b, btVector3& c) const;

private:
    std::vector<btVector3> m_Vertices;
    std::vector<unsigned> m_Indices;
    std::vector<float> m_Points;    // the vertices as packed floats, for the tree
    btTriangleIndexVertexArray* m_Array = nullptr;
    btBvhTriangleMeshShape* m_Shape = nullptr;
    MassProps m_Mass;
    bool m_MassKnown = false;
};

class ConvexMeshImpl : public NxConvexMesh, public KitObject, public SharedMesh
{
public:
    struct Polygon
    {
        btVector3 normal;     // outward, unit length
        btScalar distance;    // plane: normal . x = distance
        std::vector<unsigned> vertices;
    };

    ConvexMeshImpl(std::vector<btVector3> vertices, std::vector<Polygon> polygons);

    NxU32 getReferenceCount() const override { return references(); }
    NxU32 getNbVertices() const override { return NxU32(m_Vertices.size()); }
    NxU32 getNbPolygons() const override { return NxU32(m_Polygons.size()); }

    const std::vector<btVector3>& vertices() const { return m_Vertices; }
    const std::vector<Polygon>& polygons() const { return m_Polygons; }
    const MassProps& massProps() const { return m_Mass; }

private:
    std::vector<btVector3> m_Vertices;
    std::vector<Polygon> m_Polygons;
    MassProps m_Mass;
};

class SkeletonImpl : public NxCCDSkeleton, public KitObject, public SharedMesh
{
public:
    explicit SkeletonImpl(std::vector<btVector3> vertices);
    NxU32 getReferenceCount() const override { return references(); }
    // Radius of the sphere around the skeleton's centre that fits inside its bounds.
    btScalar innerRadius() const { return m_InnerRadius; }

private:
    std::vector<btVector3> m_Vertices;
    btScalar m_InnerRadius = 0;
};

// Reading cooked data; null (and a report) for data that is not a whole cooked mesh.
TriangleMeshImpl* loadTriangleMesh(const NxStream& stream, NxUserAllocator* allocator, NxUserOutputStream* output);
ConvexMeshImpl* loadConvexMesh(const NxStream& stream, NxUserAllocator* allocator, NxUserOutputStream* output);
// Reads the points and index triples of a caller's triangle list (already validated).
void readTriangleList(const NxSimpleTriangleMesh& mesh, std::vector<btVector3>& vertices, std::vector<unsigned>& indices);

}  // namespace kit
