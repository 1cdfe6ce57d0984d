#pragma once

// The emitter whose particles are born on a mesh: at its vertices, in turn or
// at random, or at random points of its triangles, with an optional start
// speed along the surface normal. The mesh is scaled by the emitter
// Transform's scale and turned like the other shapes; only its first submesh
// is used, and only with 16-bit indices. The game object's mesh filter hands
// it its mesh. Not in the class registry, so no loaded scene holds one.
// Main thread.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Particles/ParticleEmitter.h"

class MeshParticleEmitter : public ParticleEmitter
{
    DECLARE_OBJECT_CLASS(MeshParticleEmitter, ParticleEmitter, 87)
public:
    MeshParticleEmitter(BaseAllocator* allocator, ObjectCreationMode mode);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void SetDefaults() override;

    PPtr<Mesh> GetMesh() const { return m_Mesh; }
    void SetMesh(PPtr<Mesh> mesh) { m_Mesh = mesh; }
    // Systematic mode: the vertex the next particle takes.
    int GetNextVertex() const { return m_NextVertex; }

    bool m_InterpolateTriangles; // random points on triangles instead of vertices
    bool m_Systematic;           // vertices in order; takes precedence
    float m_MinNormalVelocity;   // start speed range along the surface normal
    float m_MaxNormalVelocity;

protected:
    ~MeshParticleEmitter() override = default;

    // Places nothing, and drops the entries the base added, when there is no
    // mesh, no submesh, no index, no vertex to take, no proper triangle, or
    // 32-bit indices (logged at every emission).
    void SetupParticles(ParticleArray& particles, const Vector3f& velocity, const Matrix3x3f& rotation, size_t firstIndex) override;

private:
    struct Surface;

    // One birth each; the triangle kinds need a proper triangle to choose.
    void SetupParticleAtVertex(Particle& particle, const Surface& surface, int vertex);
    void SetupParticleOnStrip(Particle& particle, const Surface& surface, const UInt16* indices, int indexCount);
    void SetupParticleOnTriangles(Particle& particle, const Surface& surface, const UInt16* indices, int triangleCount);
    // A random point of the triangle of these three corner indices.
    void FinishTriangleBirth(Particle& particle, const Surface& surface, const UInt16* corners);
    // The birth after the surface point and normal are known.
    void FinishBirth(Particle& particle, const Surface& surface, const Vector3f& point, const Vector3f& normal);

    int m_NextVertex;
    PPtr<Mesh> m_Mesh;
};


template<class TransferFunction>
void MeshParticleEmitter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_InterpolateTriangles, "m_InterpolateTriangles");
    transfer.Transfer(m_Systematic, "m_Systematic");
    transfer.Align();
    transfer.Transfer(m_MinNormalVelocity, "m_MinNormalVelocity");
    transfer.Transfer(m_MaxNormalVelocity, "m_MaxNormalVelocity");
    transfer.Transfer(m_Mesh, "m_Mesh");
}
