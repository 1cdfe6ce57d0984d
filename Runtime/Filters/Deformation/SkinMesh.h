#pragma once

// CPU skinning of one mesh: compose a skin matrix per bone (root x bone x
// bind pose), then deform every vertex by the blend of its bones' skin
// matrices, through the vector kernels where the layout allows it, else
// through a portable loop that can also measure the deformed bounds.
// SkinMesh reads only its job and the buffers the job points to: it touches
// no engine object, keeps no state and reports nothing, so it may run on any
// thread while nothing else writes those buffers.

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"

#include <cstdint>

// One deformation, filled by the skinned mesh renderer; passed by value.
struct SkinMeshJob
{
    Matrix4x4f root;                        // after every bone: world -> output space
    const Matrix4x4f* boneMatrices = nullptr; // boneCount local-to-world matrices (caller's)
    const Matrix4x4f* bindPoses = nullptr;    // boneCount bind poses (the mesh's)
    int32_t bonesPerVertex = 1;             // 1, 2 or 4: the format of influences
    const void* influences = nullptr;       // int32 / BoneInfluence2 / BoneInfluence per vertex
    int32_t boneCount = 0;
    const void* inVertices = nullptr;
    void* outVertices = nullptr;
    int32_t inStride = 0;  // bytes between vertices
    int32_t outStride = 0;
    int32_t copyOffset = 0;    // the block copied unchanged (colour, texture coordinates)
    int32_t copySize = 0;      // bytes; copied as copySize / 4 words
    int32_t normalOffset = 0;
    int32_t tangentOffset = 0; // 4 floats: direction and the bitangent's sign
    bool hasNormals = false;
    bool hasTangents = false;  // skinned only together with normals
    bool outputIsMapped = false; // the renderer's; ignored here
    AABB* bounds = nullptr;    // when set, receives the bounds of the deformed positions
    int32_t vertexCount = 0;
    Matrix4x4f* skinMatrices = nullptr; // SkinMesh's own, on its copy of the job
    void* owner = nullptr;              // the renderer's; ignored here
};

// Writes vertexCount deformed vertices: the position, the normal when
// hasNormals, the tangent (xyz transformed, w copied) when hasNormals and
// hasTangents, the copied block always; nothing else of an output vertex.
// When the skin matrices cannot be allocated (or there are no bones, or
// bonesPerVertex is not 1, 2 or 4, or there are no vertices) nothing is
// skinned and the bounds, when asked for, are zero.
void SkinMesh(SkinMeshJob job);

// The portable loops: one instance for each bone count, normals, tangents,
// fixed layout (normal at 12, two words at 24) and bounds, so the per-vertex
// work carries no tests. Positions are Matrix4x4f::MultiplyPoint3's
// (translation last). job.skinMatrices must be filled.
void SkinVerticesGeneric(const SkinMeshJob& job);

// Skins job with a vector kernel and returns true when one fits: no
// tangents, 2 or 4 copied words, and vertices packed as position, normal
// (when hasNormals), the words, with equal strides. False otherwise (the
// portable loop must run). Never measures bounds. job.skinMatrices must be
// filled.
bool SkinVerticesVFP(const SkinMeshJob& job, int words);
