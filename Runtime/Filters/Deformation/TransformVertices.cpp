#include "Runtime/Filters/Deformation/TransformVertices.h"

#include "Runtime/Filters/Deformation/KernelArithmetic.h"
#include "Runtime/Math/Matrix4x4.h"

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

using namespace VertexKernel;

namespace
{
#if defined(__SSE2__)
// The three output rows in the lanes of one register: every lane does the
// scalar formula's operations in its order, so the results are the same to
// the bit. Wide: 16 bytes read and stored for the 12 of a vector; the 4
// read past it belong to the next channel or vertex, the 4 written past it
// are written over by what follows in this vertex or the next. The fourth
// lane is therefore never kept, and the columns are loaded whole with the
// matrix's bottom row in it.
struct Columns
{
    explicit Columns(const float* m) : x(_mm_loadu_ps(m)), y(_mm_loadu_ps(m + 4)), z(_mm_loadu_ps(m + 8)), t(_mm_loadu_ps(m + 12)) {}
    __m128 x, y, z, t;
};

template<bool Wide>
inline void Store3(uint8_t* out, __m128 value)
{
    if constexpr (Wide)
        _mm_storeu_ps(reinterpret_cast<float*>(out), value);
    else
    {
        _mm_storel_pi(reinterpret_cast<__m64*>(out), value);
        _mm_store_ss(reinterpret_cast<float*>(out + 8), _mm_movehl_ps(value, value));
    }
}

// x, y and z each in all lanes.
template<bool Wide>
inline void Load3(const uint8_t* in, __m128& x, __m128& y, __m128& z)
{
    if constexpr (Wide)
    {
        const __m128 v = _mm_loadu_ps(reinterpret_cast<const float*>(in));
        x = _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0));
        y = _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1));
        z = _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2));
    }
    else
    {
        x = _mm_set1_ps(Load(in));
        y = _mm_set1_ps(Load(in + 4));
        z = _mm_set1_ps(Load(in + 8));
    }
}

template<bool Wide>
inline void Point(const Columns& c, const uint8_t* in, uint8_t* out)
{
    __m128 x, y, z;
    Load3<Wide>(in, x, y, z);
    Store3<Wide>(out, _mm_add_ps(_mm_add_ps(_mm_add_ps(c.t, _mm_mul_ps(c.x, x)), _mm_mul_ps(c.y, y)), _mm_mul_ps(c.z, z)));
}

template<bool Wide>
inline void Turn(const Columns& c, const uint8_t* in, uint8_t* out)
{
    __m128 x, y, z;
    Load3<Wide>(in, x, y, z);
    Store3<Wide>(out, _mm_add_ps(_mm_add_ps(_mm_mul_ps(c.x, x), _mm_mul_ps(c.y, y)), _mm_mul_ps(c.z, z)));
}
#else
struct Columns
{
    explicit Columns(const float* matrix) : m(matrix) {}
    const float* m;
};

template<bool Wide>
inline void Point(const Columns& c, const uint8_t* in, uint8_t* out)
{
    PointTranslationFirst(c.m, in, out);
}

template<bool Wide>
inline void Turn(const Columns& c, const uint8_t* in, uint8_t* out)
{
    Direction(c.m, in, out);
}
#endif

// The vertex offset bytes into each source; returns the output behind it.
template<bool Normals, bool Tangents, int Words, bool Wide>
inline uint8_t* TransformOne(const Columns& c, const uint8_t* first, const uint8_t* words, const uint8_t* tangent, ptrdiff_t offset, uint8_t* out)
{
    const uint8_t* in = first + offset;
    Point<Wide>(c, in, out);
    out += 12;
    if constexpr (Normals)
    {
        Turn<Wide>(c, in + 12, out);
        out += 12;
    }
    if constexpr (Words > 0)
    {
        CopyWords<Words>(out, words + offset);
        out += Words * 4;
    }
    if constexpr (Tangents)
    {
        Turn<Wide>(c, tangent + offset, out);
        CopyWords<1>(out + 12, tangent + offset + 12);
        out += 16;
    }
    return out;
}

// One loop per channel set and word count. The matrix is read once; the
// source parts are reached by one byte offset from each start, so a null
// copied-words pointer is never moved. Every vertex but the last stores
// wide; the last writes exactly its own bytes.
template<bool Normals, bool Tangents, int Words>
void TransformStrided(const void* begin, const void* end, const void* copied, const Matrix4x4f* matrix, void* output, int32_t stride,
    const void* tangents)
{
#if defined(__SSE2__)
    // The columns live in registers: stores into the output cannot change them.
    const Columns columns(matrix->m_Data);
#else
    float m[16];
    std::memcpy(m, matrix->m_Data, sizeof(m));
    const Columns columns(m);
#endif
    const uint8_t* const first = static_cast<const uint8_t*>(begin);
    const ptrdiff_t bytes = static_cast<const uint8_t*>(end) - first;
    if (bytes <= 0)
        return;
    const uint8_t* const words = static_cast<const uint8_t*>(copied);
    const uint8_t* const tangent = static_cast<const uint8_t*>(tangents);
    uint8_t* out = static_cast<uint8_t*>(output);
    const ptrdiff_t last = bytes - stride;
    ptrdiff_t offset = 0;
    for (; offset < last; offset += stride)
        out = TransformOne<Normals, Tangents, Words, true>(columns, first, words, tangent, offset, out);
    TransformOne<Normals, Tangents, Words, false>(columns, first, words, tangent, offset, out);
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
