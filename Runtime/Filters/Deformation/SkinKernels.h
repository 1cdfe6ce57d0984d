#pragma once

// The skinning kernels: for each vertex, blend the skin matrices of its bone
// influences into one matrix (rows 0 .. 2 of all four columns), transform
// the position as a point (translation first: ((t + m0 x) + m4 y) + m8 z)
// and the normal as a direction ((m0 x + m4 y) + m8 z, not renormalised),
// and copy 2 or 4 further words bit for bit. Vertices are packed back to
// back, in and out: position, normal (not in _NoNormals), the words.
//
// Influences, one entry per vertex, back to back: 1 bone an int32 index; 2
// bones a BoneInfluence2 (two weights, two indices); 4 bones a BoneInfluence
// (four weights, four indices), weights used as stored. Blends sum in index
// order: ((s0 w0 + s1 w1) + s2 w2) + s3 w3. These read no entry past the
// last vertex.
//
// Arguments: skin matrices (bone i at byte 64 i), input begin, input end
// (begin + count x the packed size), influences, output. Pointers need
// 4-byte alignment, indices must name matrices, input and output must not
// overlap; nothing is checked. Any thread.

#include <cstdint>

class Matrix4x4f;

#define QUARN_SKIN_KERNEL(name) \
    void name(const Matrix4x4f* skinMatrices, const void* begin, const void* end, const void* influences, void* output)

extern "C" {
QUARN_SKIN_KERNEL(_s_SkinVertices_VFP);
QUARN_SKIN_KERNEL(_s_SkinVertices_Copy4Ints_VFP);
QUARN_SKIN_KERNEL(_s_SkinVertices_NoNormals_VFP);
QUARN_SKIN_KERNEL(_s_SkinVertices_NoNormals_Copy4Ints_VFP);
QUARN_SKIN_KERNEL(_s_SkinVertices2Bones_VFP);
QUARN_SKIN_KERNEL(_s_SkinVertices2Bones_Copy4Ints_VFP);
QUARN_SKIN_KERNEL(_s_SkinVertices2Bones_NoNormals_VFP);
QUARN_SKIN_KERNEL(_s_SkinVertices2Bones_NoNormals_Copy4Ints_VFP);
QUARN_SKIN_KERNEL(_s_SkinVertices4Bones_VFP);
QUARN_SKIN_KERNEL(_s_SkinVertices4Bones_Copy4Ints_VFP);
QUARN_SKIN_KERNEL(_s_SkinVertices4Bones_NoNormals_VFP);
QUARN_SKIN_KERNEL(_s_SkinVertices4Bones_NoNormals_Copy4Ints_VFP);
}

typedef void (*SkinKernel)(const Matrix4x4f*, const void*, const void*, const void*, void*);
