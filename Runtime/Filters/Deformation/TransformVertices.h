#pragma once

// The strided vertex transforms: each reads interleaved source vertices
// (stride bytes apart) and writes them packed, the position through a 4x4
// matrix as a point, the normal and the tangent's xyz as directions, and N
// 32-bit words (colour, texture coordinates) copied unchanged in between.
// One kernel per channel set and N, so the loop carries no tests; the
// graphics layer's TransformVerticesStrided picks among them.
//
// Arithmetic, every + and x rounded to single precision on its own, for
// output row r (M column-major):
//   point      ((M[12 + r] + M[r] x) + M[4 + r] y) + M[8 + r] z  (translation first)
//   direction  (M[r] x + M[4 + r] y) + M[8 + r] z
// Output per vertex: position, normal (XYZN, XYZNT), the N words, tangent
// (XYZNT: xyz transformed, w copied bit for bit).
//
// Arguments: begin .. end the source vertices (end = begin + count x stride);
// the normal lies 12 bytes behind each position; copied: the first copied
// word of the first vertex (never read when N is 0, so it may be null);
// tangents (XYZNT): the first tangent. Pointers need 4-byte alignment, input
// and output must not overlap, nothing is checked. Any thread.

#include <cstdint>

class Matrix4x4f;

#define QUARN_STRIDED_KERNEL(name) \
    void name(const void* begin, const void* end, const void* copied, const Matrix4x4f* matrix, void* output, int32_t stride)
#define QUARN_STRIDED_TANGENT_KERNEL(name) \
    void name(const void* begin, const void* end, const void* copied, const Matrix4x4f* matrix, void* output, int32_t stride, const void* tangents)

extern "C" {
QUARN_STRIDED_KERNEL(_s_TransformVertices_Strided_XYZ_0_VFP);
QUARN_STRIDED_KERNEL(_s_TransformVertices_Strided_XYZ_1_VFP);
QUARN_STRIDED_KERNEL(_s_TransformVertices_Strided_XYZ_2_VFP);
QUARN_STRIDED_KERNEL(_s_TransformVertices_Strided_XYZ_3_VFP);
QUARN_STRIDED_KERNEL(_s_TransformVertices_Strided_XYZ_4_VFP);
QUARN_STRIDED_KERNEL(_s_TransformVertices_Strided_XYZ_5_VFP);
QUARN_STRIDED_KERNEL(_s_TransformVertices_Strided_XYZN_0_VFP);
QUARN_STRIDED_KERNEL(_s_TransformVertices_Strided_XYZN_1_VFP);
QUARN_STRIDED_KERNEL(_s_TransformVertices_Strided_XYZN_2_VFP);
QUARN_STRIDED_KERNEL(_s_TransformVertices_Strided_XYZN_3_VFP);
QUARN_STRIDED_KERNEL(_s_TransformVertices_Strided_XYZN_4_VFP);
QUARN_STRIDED_KERNEL(_s_TransformVertices_Strided_XYZN_5_VFP);
QUARN_STRIDED_TANGENT_KERNEL(_s_TransformVertices_Strided_XYZNT_0_VFP);
QUARN_STRIDED_TANGENT_KERNEL(_s_TransformVertices_Strided_XYZNT_1_VFP);
QUARN_STRIDED_TANGENT_KERNEL(_s_TransformVertices_Strided_XYZNT_2_VFP);
QUARN_STRIDED_TANGENT_KERNEL(_s_TransformVertices_Strided_XYZNT_3_VFP);
QUARN_STRIDED_TANGENT_KERNEL(_s_TransformVertices_Strided_XYZNT_4_VFP);
QUARN_STRIDED_TANGENT_KERNEL(_s_TransformVertices_Strided_XYZNT_5_VFP);
}

typedef void (*StridedTransformKernel)(const void*, const void*, const void*, const Matrix4x4f*, void*, int32_t);
typedef void (*StridedTangentTransformKernel)(const void*, const void*, const void*, const Matrix4x4f*, void*, int32_t, const void*);

constexpr int kStridedMaxCopiedWords = 5;
// By N (0 .. 5): the XYZ, XYZN and XYZNT kernels.
extern const StridedTransformKernel kStridedTransformXYZ[kStridedMaxCopiedWords + 1];
extern const StridedTransformKernel kStridedTransformXYZN[kStridedMaxCopiedWords + 1];
extern const StridedTangentTransformKernel kStridedTransformXYZNT[kStridedMaxCopiedWords + 1];
