/*
 * Places newborn particles on the vertices or triangles of a mesh. SetupParticles checks the mesh,
 * gathers what one emission needs into a Surface, and lets the two mode flags choose how each
 * particle finds its spot. Every mode ends in FinishBirth, which turns a surface point and normal
 * into position, velocity and looks. Only m_NextVertex carries over from one emission to the next,
 * and all draws come from one shared generator, so their order matters.
 */
#include "Runtime/Filters/Particles/MeshParticleEmitter.h"

#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>

namespace
{
// v times 1 / its length; the zero vector stays zero.
Vector3f NormalizeOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    // A zero normal then adds no speed, where dividing by its length would put NaN into the
    // velocity.
    return length != 0.0f ? v * (1.0f / length) : Vector3f::zero;
}

// Two uniform draws folded into the triangle.
void RandomBarycentric(Rand& random, float& wa, float& wb, float& wc)
{
    float x = Random01(random);
    float y = Random01(random);
    // Points beyond the diagonal of the unit square are mirrored back, which keeps the spread
    // even. Draws of 0.75 and 0.5 become 0.25 and 0.5, leaving 0.25 for wc; unfolded, wc would be
    // -0.25 and the point outside the triangle.
    if (x + y > 1.0f)
    {
        x = 1.0f - x;
        y = 1.0f - y;
    }
    wa = x;
    wb = y;
    wc = 1.0f - x - y;
}

// Whether the strip triangle ending at index last has two equal corners.
bool IsDegenerate(const UInt16* indices, int last)
{
    const UInt16 a = indices[last - 2], b = indices[last - 1], c = indices[last];
    return a == b || b == c || a == c;
}

// Whether a random triangle can be chosen at all: a list needs a triangle, a
// strip one whose corners differ.
bool HasProperTriangle(const UInt16* indices, int indexCount, bool strip, UInt32 triangleCount)
{
    if (!strip)
        return triangleCount > 0;
    // A strip has a triangle ending at each index from the third on, so fewer than three indices
    // give none.
    for (int last = 2; last < indexCount; ++last)
    {
        if (!IsDegenerate(indices, last))
            return true;
    }
    return false;
}
} // namespace

// What one emission reads of the mesh and the Transform.
struct MeshParticleEmitter::Surface
{
    const Vector3f* vertices;
    const Vector3f* normals; // null without normals
    int vertexCount;
    Matrix3x3f scale;        // the Transform's scale, in the particles' space
    Matrix3x3f normalMatrix; // inverse transpose of rotation x scale
    Vector3f velocity;       // the emit velocity
    Matrix3x3f rotation;
    float deltaTime;
};

MeshParticleEmitter::MeshParticleEmitter(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode)
    , m_InterpolateTriangles(false)
    , m_Systematic(false)
    , m_MinNormalVelocity(0.0f)
    , m_MaxNormalVelocity(0.0f)
    , m_NextVertex(0)
{
}

IMPLEMENT_OBJECT_CLASS(MeshParticleEmitter)

void MeshParticleEmitter::SetDefaults()
{
    // The mesh and m_NextVertex are not reset here.
    Super::SetDefaults();
    m_InterpolateTriangles = false;
    m_Systematic = false;
    m_MinNormalVelocity = 0.0f;
    m_MaxNormalVelocity = 0.0f;
}

void MeshParticleEmitter::SetupParticles(ParticleArray& particles, const Vector3f& velocity, const Matrix3x3f& rotation, size_t firstIndex)
{
    const Mesh* mesh = m_Mesh;
    // Read before the resize below, which would lose how many particles the base asked for.
    const size_t requested = particles.size();
    // The base grew the array already; each particle placed comes back, so
    // whatever cannot be placed leaves no uninitialised entry behind.
    particles.resize(firstIndex);
    if (mesh == nullptr || mesh->GetSubMeshCount() == 0)
        return;
    const SubMesh& submesh = mesh->GetSubMesh(0);
    // This and the 16-bit test hold for the vertex modes too, although those never read the
    // indices.
    if (submesh.indexCount == 0)
        return;
    if (!mesh->GetUse16BitIndices())
    {
        LogDebugMessageString("Mesh particle emitter requires 16 bit index buffers. Please use a mesh with fewer vertices.", 0,
                              "Runtime/Filters/Particles/MeshParticleEmitter", 47, kError, GetInstanceID());
        return;
    }

    Surface surface;
    surface.vertices = mesh->GetVertices().data();
    surface.normals = mesh->GetNormals().empty() ? nullptr : mesh->GetNormals().data();
    surface.vertexCount = static_cast<int>(mesh->GetVertexCount());
    Matrix4x4f scale;
    if (const Transform* transform = QueryComponent<Transform>())
        transform->GetScaleMatrix(scale);
    surface.scale.FromMatrix4x4(scale);
    // The inverse transpose keeps normals at right angles to a surface that is scaled unevenly.
    // With a scale of (2, 1, 1) and no rotation, the normal (1, 1, 0) becomes (0.5, 1, 0) before
    // it is normalised. The rotation is already included.
    surface.normalMatrix = rotation;
    surface.normalMatrix *= surface.scale;
    surface.normalMatrix.InvertTranspose();
    surface.velocity = velocity;
    surface.rotation = rotation;
    surface.deltaTime = GetTimeManager().GetDeltaTime();

    // The cast holds only because 32-bit indices have returned above.
    const UInt16* indices = reinterpret_cast<const UInt16*>(mesh->GetSubMeshIndexData(0));
    const int indexCount = static_cast<int>(submesh.indexCount);
    const bool onStrip = submesh.isTriStrip != 0;
    // The stored count of a damaged file may promise more triangles than
    // the indices hold.
    const UInt32 triangleCount = std::min<UInt32>(submesh.triangleCount, submesh.indexCount / 3);
    const bool onTriangles = !m_Systematic && m_InterpolateTriangles;
    // Each mode is tested for what it picks from. Without a proper triangle the search in
    // SetupParticleOnStrip would never end, and without vertices the other modes would read an
    // empty array.
    if (onTriangles ? !HasProperTriangle(indices, indexCount, onStrip, triangleCount) : surface.vertexCount == 0)
        return;

    MinMaxAABB& bounds = GetInfo().bounds;
    for (size_t i = firstIndex; i < requested; ++i)
    {
        // Its float fields have no initial values, so every birth path must set them all before
        // the push.
        Particle particle;
        if (m_Systematic)
        {
            // The counter outlives the emission, and SetMesh does not reset it, so it may lie past
            // the end of a smaller mesh.
            if (m_NextVertex >= surface.vertexCount || m_NextVertex < 0)
                m_NextVertex = 0;
            SetupParticleAtVertex(particle, surface, m_NextVertex);
            // Wrapping here as well keeps GetNextVertex within the mesh: three vertices give 0, 1,
            // 2, 0.
            if (++m_NextVertex >= surface.vertexCount)
                m_NextVertex = 0;
        }
        else if (m_InterpolateTriangles)
        {
            if (onStrip)
                SetupParticleOnStrip(particle, surface, indices, indexCount);
            else
                SetupParticleOnTriangles(particle, surface, indices, static_cast<int>(triangleCount));
        }
        else
        {
            // Picks among all vertices of the mesh, including those the first submesh does not
            // use.
            const int vertex = RandomRangeInt(GetMeshEmitterRand(), 0, surface.vertexCount);
            SetupParticleAtVertex(particle, surface, vertex);
        }
        // Shrinking the vector kept its capacity, so growing back to requested does not
        // reallocate.
        particles.push_back(particle);
        bounds.Encapsulate(particle.position);
    }
}

void MeshParticleEmitter::SetupParticleAtVertex(Particle& particle, const Surface& surface, int vertex)
{
    InitParticleEnergy(GetMeshEmitterRand(), particle, surface.deltaTime);
    const Vector3f point = surface.scale.MultiplyVector3(surface.vertices[vertex]);
    const Vector3f normal = surface.normals != nullptr ? NormalizeOrZero(surface.normalMatrix.MultiplyVector3(surface.normals[vertex])) : Vector3f::zero;
    FinishBirth(particle, surface, point, normal);
}

void MeshParticleEmitter::SetupParticleOnStrip(Particle& particle, const Surface& surface, const UInt16* indices, int indexCount)
{
    Rand& random = GetMeshEmitterRand();
    InitParticleEnergy(random, particle, surface.deltaTime);
    // A joining triangle of the strip (two equal corners) moves on to the
    // next proper one; the caller made sure that there is one.
    int last = RandomRangeInt(random, 2, indexCount);
    // A degenerate first pick is drawn again, and the inner loop walks on from the new one. In the
    // strip 0 1 2 2 3 4, a redraw of 3 passes 4 and stops at 5, the triangle 2 3 4. If the walk
    // reaches the end on a degenerate triangle, the outer loop draws once more.
    while (IsDegenerate(indices, last))
    {
        last = RandomRangeInt(random, 2, indexCount);
        while (IsDegenerate(indices, last) && last + 1 < indexCount)
            ++last;
    }
    // The alternating winding of a strip does not matter, as the normal comes from the vertex
    // normals and not from the corner order.
    FinishTriangleBirth(particle, surface, indices + last - 2);
}

void MeshParticleEmitter::SetupParticleOnTriangles(Particle& particle, const Surface& surface, const UInt16* indices, int triangleCount)
{
    Rand& random = GetMeshEmitterRand();
    InitParticleEnergy(random, particle, surface.deltaTime);
    // Each triangle is equally likely whatever its area, so finely divided parts of the mesh
    // receive more particles.
    const int triangle = RandomRangeInt(random, 0, triangleCount);
    FinishTriangleBirth(particle, surface, indices + 3 * triangle);
}

void MeshParticleEmitter::FinishTriangleBirth(Particle& particle, const Surface& surface, const UInt16* corners)
{
    float wa, wb, wc;
    RandomBarycentric(GetMeshEmitterRand(), wa, wb, wc);
    const Vector3f* v = surface.vertices;
    const Vector3f point = surface.scale.MultiplyVector3(v[corners[0]] * wa + v[corners[1]] * wb + v[corners[2]] * wc);
    // Blended with the same weights as the point, then brought back to unit length, since a mix of
    // differing unit normals is shorter than 1 and would slow the particle.
    Vector3f normal = Vector3f::zero;
    if (const Vector3f* n = surface.normals)
        normal = NormalizeOrZero(surface.normalMatrix.MultiplyVector3(n[corners[0]] * wa + n[corners[1]] * wb + n[corners[2]] * wc));
    FinishBirth(particle, surface, point, normal);
}

void MeshParticleEmitter::FinishBirth(Particle& particle, const Surface& surface, const Vector3f& point, const Vector3f& normal)
{
    Rand& random = GetMeshEmitterRand();
    // The point has only been scaled so far and is turned here; the normal below already contains
    // the rotation and must not be turned again.
    particle.position = SpreadBirthPosition(random, surface.velocity, surface.deltaTime) + surface.rotation.MultiplyVector3(point);
    const float speed = RandomRangeFloat(random, m_MinNormalVelocity, m_MaxNormalVelocity);
    particle.velocity = surface.velocity + normal * speed;
    particle.velocity += surface.rotation.MultiplyVector3(RandomStartVelocity(random));
    SetupRotation(random, particle);
    particle.color = ColorRGBA32(255, 255, 255, 255);
    // The Transform's scale spreads the birth points but does not enter the size.
    particle.size = RandomRangeFloat(random, m_MinSize, m_MaxSize);
}
