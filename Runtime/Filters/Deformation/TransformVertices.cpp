#include "Runtime/Filters/Deformation/TransformVertices.h"

#include "Runtime/Filters/Deformation/KernelArithmetic.h"
#include "Runtime/Math/Matrix4x4.h"

using namespace VertexKernel;

namespace
{
// One loop per channel set and word count. The matrix is read once; the
// source parts are reached by one byte offset from each start, so a null
// copied-words pointer is never moved.
template<bool Normals, bool Tangents, int Words>
void TransformStrided(const void* begin, const void* end, const void* copied, const Matrix4x4f* matrix, void* output, int32_t stride,
    const void* tangents)
{
    float m[16];
    std::memcpy(m, matrix->m_Data, sizeof(m));
    const uint8_t* const first = static_cast<const uint8_t*>(begin);
    const ptrdiff_t bytes = static_cast<const uint8_t*>(end) - first;
    const uint8_t* const words = static_cast<const uint8_t*>(copied);
    const uint8_t* const tangent = static_cast<const uint8_t*>(tangents);
    uint8_t* out = static_cast<uint8_t*>(output);
    for (ptrdiff_t offset = 0; offset < bytes; offset += stride)
    {
        const uint8_t* in = first + offset;
        PointTranslationFirst(m, in, out);
        out += 12;
        if constexpr (Normals)
        {
            Direction(m, in + 12, out);
            out += 12;
        }
        if constexpr (Words > 0)
        {
            CopyWords<Words>(out, words + offset);
            out += Words * 4;
        }
        if constexpr (Tangents)
        {
            Direction(m, tangent + offset, out);
            CopyWords<1>(out + 12, tangent + offset + 12);
            out += 16;
        }
    }
}

template<bool Normals, int Words>
void TransformNoTangents(const void* begin, const void* end, const void* copied, const Matrix4x4f* matrix, void* output, int32_t stride)
{
    TransformStrided<Normals, false, Words>(begin, end, copied, matrix, output, stride, nullptr);
}
}

#define QUARN_DEFINE_STRIDED(channels, normals, words) \
    QUARN_STRIDED_KERNEL(_s_TransformVertices_Strided_##channels##_##words##_VFP) \
    { \
        TransformNoTangents<normals, words>(begin, end, copied, matrix, output, stride); \
    }
#define QUARN_DEFINE_STRIDED_TANGENT(words) \
    QUARN_STRIDED_TANGENT_KERNEL(_s_TransformVertices_Strided_XYZNT_##words##_VFP) \
    { \
        TransformStrided<true, true, words>(begin, end, copied, matrix, output, stride, tangents); \
    }

extern "C" {
QUARN_DEFINE_STRIDED(XYZ, false, 0)
QUARN_DEFINE_STRIDED(XYZ, false, 1)
QUARN_DEFINE_STRIDED(XYZ, false, 2)
QUARN_DEFINE_STRIDED(XYZ, false, 3)
QUARN_DEFINE_STRIDED(XYZ, false, 4)
QUARN_DEFINE_STRIDED(XYZ, false, 5)
QUARN_DEFINE_STRIDED(XYZN, true, 0)
QUARN_DEFINE_STRIDED(XYZN, true, 1)
QUARN_DEFINE_STRIDED(XYZN, true, 2)
QUARN_DEFINE_STRIDED(XYZN, true, 3)
QUARN_DEFINE_STRIDED(XYZN, true, 4)
QUARN_DEFINE_STRIDED(XYZN, true, 5)
QUARN_DEFINE_STRIDED_TANGENT(0)
QUARN_DEFINE_STRIDED_TANGENT(1)
QUARN_DEFINE_STRIDED_TANGENT(2)
QUARN_DEFINE_STRIDED_TANGENT(3)
QUARN_DEFINE_STRIDED_TANGENT(4)
QUARN_DEFINE_STRIDED_TANGENT(5)
}

const StridedTransformKernel kStridedTransformXYZ[kStridedMaxCopiedWords + 1] = {
    _s_TransformVertices_Strided_XYZ_0_VFP, _s_TransformVertices_Strided_XYZ_1_VFP, _s_TransformVertices_Strided_XYZ_2_VFP,
    _s_TransformVertices_Strided_XYZ_3_VFP, _s_TransformVertices_Strided_XYZ_4_VFP, _s_TransformVertices_Strided_XYZ_5_VFP,
};
const StridedTransformKernel kStridedTransformXYZN[kStridedMaxCopiedWords + 1] = {
    _s_TransformVertices_Strided_XYZN_0_VFP, _s_TransformVertices_Strided_XYZN_1_VFP, _s_TransformVertices_Strided_XYZN_2_VFP,
    _s_TransformVertices_Strided_XYZN_3_VFP, _s_TransformVertices_Strided_XYZN_4_VFP, _s_TransformVertices_Strided_XYZN_5_VFP,
};
const StridedTangentTransformKernel kStridedTransformXYZNT[kStridedMaxCopiedWords + 1] = {
    _s_TransformVertices_Strided_XYZNT_0_VFP, _s_TransformVertices_Strided_XYZNT_1_VFP, _s_TransformVertices_Strided_XYZNT_2_VFP,
    _s_TransformVertices_Strided_XYZNT_3_VFP, _s_TransformVertices_Strided_XYZNT_4_VFP, _s_TransformVertices_Strided_XYZNT_5_VFP,
};
