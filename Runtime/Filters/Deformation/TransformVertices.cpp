#include "Runtime/Filters/Deformation/TransformVertices.h"

#include <array>
#include <xmmintrin.h>
#include <cstring>
#include <utility>

namespace
{
inline __m128 Splat(const uint8_t* at)
{
    float value;
    std::memcpy(&value, at, sizeof(value));
    return _mm_set1_ps(value);
}

// Three lanes to three floats; nothing written past them.
inline void Store3(uint8_t* at, __m128 value)
{
    _mm_storel_pi(reinterpret_cast<__m64*>(at), value);
    _mm_store_ss(reinterpret_cast<float*>(at + 8), _mm_movehl_ps(value, value));
}

// column0 * x + column1 * y + column2 * z of the three floats at `at`: read
// as four when `wide` (the fourth is never used; the caller knows it is
// there), else one by one.
template<bool Wide>
inline __m128 Rotate(const uint8_t* at, __m128 c0, __m128 c1, __m128 c2)
{
    __m128 x, y, z;
    if constexpr (Wide)
    {
        const __m128 v = _mm_loadu_ps(reinterpret_cast<const float*>(at));
        x = _mm_shuffle_ps(v, v, 0x00);
        y = _mm_shuffle_ps(v, v, 0x55);
        z = _mm_shuffle_ps(v, v, 0xAA);
    }
    else
    {
        x = Splat(at);
        y = Splat(at + 4);
        z = Splat(at + 8);
    }
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, x), _mm_mul_ps(c1, y)), _mm_mul_ps(c2, z));
}

// Straight-line code per family and word count, four lanes at a time: lane
// i of a column times a coordinate, summed in the order a scalar
// m[i] * x + m[4 + i] * y + m[8 + i] * z (+ m[12 + i]) sums, so the results
// are the scalar ones bit for bit. Four floats are read or written at once
// where more of the same vertex follows (and is written after), never past
// a vertex's end.
template<bool Normals, bool Tangents, int Words>
void Transform(const uint8_t* positions, const uint8_t* end, const StridedVertexLayout& layout, const float* matrix, uint8_t* destination)
{
    constexpr bool kAfterPosition = Normals || Tangents || Words > 0;
    constexpr bool kAfterNormal = Tangents || Words > 0;
    const __m128 c0 = _mm_loadu_ps(matrix), c1 = _mm_loadu_ps(matrix + 4), c2 = _mm_loadu_ps(matrix + 8), c3 = _mm_loadu_ps(matrix + 12);
    // Copied out: the stores below may alias anything.
    const int stride = layout.stride, normalOffset = layout.normalOffset, copiedOffset = layout.copiedOffset, tangentOffset = layout.tangentOffset;
    for (const uint8_t* source = positions; source < end; source += stride)
    {
        const __m128 position = _mm_add_ps(Rotate<kAfterPosition>(source, c0, c1, c2), c3);
        if constexpr (kAfterPosition)
            _mm_storeu_ps(reinterpret_cast<float*>(destination), position);
        else
            Store3(destination, position);
        destination += 12;
        if constexpr (Normals)
        {
            const __m128 normal = Rotate<kAfterNormal>(source + normalOffset, c0, c1, c2);
            if constexpr (kAfterNormal)
                _mm_storeu_ps(reinterpret_cast<float*>(destination), normal);
            else
                Store3(destination, normal);
            destination += 12;
        }
        if constexpr (Words > 0)
        {
            std::memcpy(destination, source + copiedOffset, Words * 4);
            destination += Words * 4;
        }
        if constexpr (Tangents)
        {
            const uint8_t* tangent = source + tangentOffset;
            _mm_storeu_ps(reinterpret_cast<float*>(destination), Rotate<true>(tangent, c0, c1, c2));
            std::memcpy(destination + 12, tangent + 12, 4);
            destination += 16;
        }
    }
}

template<bool Normals, bool Tangents, size_t... Words>
constexpr auto MakeFamily(std::index_sequence<Words...>)
{
    return std::array<TransformVerticesKernel, sizeof...(Words)> { &Transform<Normals, Tangents, static_cast<int>(Words)>... };
}
}

TransformVerticesKernel GetTransformVerticesKernel(int family, int words)
{
    static const std::array<TransformVerticesKernel, kTransformMaxCopiedWords + 1> kKernels[kTransformFamilyCount] = {
        MakeFamily<false, false>(std::make_index_sequence<kTransformMaxCopiedWords + 1>()),
        MakeFamily<true, false>(std::make_index_sequence<kTransformMaxCopiedWords + 1>()),
        MakeFamily<true, true>(std::make_index_sequence<kTransformMaxCopiedWords + 1>()),
    };
    if (family < 0 || family >= kTransformFamilyCount || words < 0 || words > kTransformMaxCopiedWords)
        return nullptr;
    return kKernels[family][words];
}
