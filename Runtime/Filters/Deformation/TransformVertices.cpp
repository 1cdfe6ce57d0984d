#include "Runtime/Filters/Deformation/TransformVertices.h"

#include <array>
#include <cstring>
#include <utility>

namespace
{
inline float Load(const uint8_t* at)
{
    float value;
    std::memcpy(&value, at, sizeof(value));
    return value;
}

inline void Store(uint8_t* at, float value)
{
    std::memcpy(at, &value, sizeof(value));
}

// Straight-line code per family and word count: the compiler unrolls the
// copies and keeps the matrix in registers.
template<bool Normals, bool Tangents, int Words>
void Transform(const uint8_t* positions, const uint8_t* end, const StridedVertexLayout& layout, const float* matrix, uint8_t* destination)
{
    float m[16];
    std::memcpy(m, matrix, sizeof(m));
    const int stride = layout.stride;
    for (const uint8_t* source = positions; source < end; source += stride)
    {
        const float x = Load(source), y = Load(source + 4), z = Load(source + 8);
        Store(destination, m[0] * x + m[4] * y + m[8] * z + m[12]);
        Store(destination + 4, m[1] * x + m[5] * y + m[9] * z + m[13]);
        Store(destination + 8, m[2] * x + m[6] * y + m[10] * z + m[14]);
        destination += 12;
        if constexpr (Normals)
        {
            const uint8_t* normal = source + layout.normalOffset;
            const float nx = Load(normal), ny = Load(normal + 4), nz = Load(normal + 8);
            Store(destination, m[0] * nx + m[4] * ny + m[8] * nz);
            Store(destination + 4, m[1] * nx + m[5] * ny + m[9] * nz);
            Store(destination + 8, m[2] * nx + m[6] * ny + m[10] * nz);
            destination += 12;
        }
        if constexpr (Words > 0)
        {
            std::memcpy(destination, source + layout.copiedOffset, Words * 4);
            destination += Words * 4;
        }
        if constexpr (Tangents)
        {
            const uint8_t* tangent = source + layout.tangentOffset;
            const float tx = Load(tangent), ty = Load(tangent + 4), tz = Load(tangent + 8);
            Store(destination, m[0] * tx + m[4] * ty + m[8] * tz);
            Store(destination + 4, m[1] * tx + m[5] * ty + m[9] * tz);
            Store(destination + 8, m[2] * tx + m[6] * ty + m[10] * tz);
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
