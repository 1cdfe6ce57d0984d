#pragma once

// Kernels that transform the vertices of an interleaved source into a packed
// destination, for meshes batched on the processor: the position by a 4x4
// matrix, the normal (and the tangent's xyz) by its upper 3x3, and k further
// 4-byte words per vertex (colour, texture coordinates) copied unchanged.
// Three families (XYZ, XYZN, XYZNT) of k = 0..5 words. Any thread.

#include <cstdint>

// Where the parts of one source vertex lie, in bytes from its position.
struct StridedVertexLayout
{
    int normalOffset;  // XYZN and XYZNT
    int copiedOffset;  // the first copied word
    int tangentOffset; // XYZNT
    int stride;        // bytes from one source vertex to the next
};

// positions .. end: the source vertices (end = positions + count * stride);
// matrix: 16 floats, column-major. Writes position (3 floats), normal (3),
// the k words, tangent (3 transformed, w copied) per vertex.
typedef void (*TransformVerticesKernel)(const uint8_t* positions, const uint8_t* end, const StridedVertexLayout& layout, const float* matrix, uint8_t* destination);

enum TransformVerticesFamily
{
    kTransformXYZ = 0,
    kTransformXYZN,
    kTransformXYZNT,
    kTransformFamilyCount
};
constexpr int kTransformMaxCopiedWords = 5;

// The kernel of a family that copies `words` words (0..5).
TransformVerticesKernel GetTransformVerticesKernel(int family, int words);
