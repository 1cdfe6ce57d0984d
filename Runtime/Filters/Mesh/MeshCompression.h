#pragma once

// The quantised stored form of a mesh whose m_MeshCompression is not 0: its
// index buffer, positions, texture coordinates, normals, tangents and skin
// as bit-packed arrays. Colours, bind poses, bounds, submeshes and the
// collision data travel in their plain fields.

#include "Runtime/Filters/Mesh/BoneInfluence.h"
#include "Runtime/Filters/Mesh/PackedBitVector.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"

#include <vector>

struct CompressedMesh
{
    DECLARE_SERIALIZE_NO_PPTR(CompressedMesh)

    PackedFloatVector m_Vertices;  // x, y, z of every position
    PackedFloatVector m_UV;        // u, v per vertex; with a second set, all first pairs then all second pairs
    PackedFloatVector m_BindPoses; // 16 values a matrix, memory order; never filled by compression
    PackedFloatVector m_Normals;   // x, y of every normal
    PackedFloatVector m_Tangents;  // x, y of every tangent
    PackedIntVector m_Weights;     // skin weights in 31sts, 1 to 3 a vertex
    PackedIntVector m_NormalSigns; // 1 when z > 0
    PackedIntVector m_TangentSigns; // z > 0, then w > 0, per vertex
    PackedIntVector m_BoneIndices; // bones of the stored weights, 1 to 4 a vertex
    PackedIntVector m_Triangles;   // the index buffer's indices
};

template<class TransferFunction>
void CompressedMesh::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Vertices);
    TRANSFER(m_UV);
    TRANSFER(m_BindPoses);
    TRANSFER(m_Normals);
    TRANSFER(m_Tangents);
    TRANSFER(m_Weights);
    TRANSFER(m_NormalSigns);
    TRANSFER(m_TangentSigns);
    TRANSFER(m_BoneIndices);
    TRANSFER(m_Triangles);
}

// The arrays of a mesh that its compressed form holds. The mesh lends its
// own (CompressMesh and DecompressMesh, declared with the mesh in Mesh.h), so
// the codec below needs nothing else of it; compression only reads them.
struct MeshArrays
{
    std::vector<UInt8>& indexBuffer; // 16-bit indices when use16BitIndices, else 32-bit
    bool use16BitIndices;
    std::vector<Vector3f>& vertices;
    std::vector<Vector2f>& uv;
    std::vector<Vector2f>& uv1;
    std::vector<Matrix4x4f>& bindPose;
    std::vector<Vector3f>& normals;
    std::vector<Vector4f>& tangents;
    std::vector<BoneInfluence>& skin;
};

// Packs the arrays into a fresh compressed form. Levels 1 to 3 use 20 bits
// for positions, 16 (adjusted to the range) for texture coordinates and 8
// for normals and tangents; any other level the fewest bits.
void CompressMeshArrays(CompressedMesh& compressed, const MeshArrays& mesh, int level);
// Expands compressed into the arrays (use16BitIndices must be the stored
// width): index buffer, positions, texture coordinates, bind poses when
// stored, normals, tangents and skin. Vectors whose counts disagree are
// expanded only as far as their bytes and the vertex count reach.
void DecompressMeshArrays(const CompressedMesh& compressed, const MeshArrays& mesh);
// The same, moving compressed's index bytes into the index buffer when they
// already are one (16-bit codes of 16-bit indices, this machine's byte order)
// rather than copying them; compressed is left with no indices.
void DecompressMeshArrays(CompressedMesh&& compressed, const MeshArrays& mesh);
