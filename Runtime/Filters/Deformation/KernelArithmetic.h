#pragma once

// What the vertex kernels and the portable skinning loops share: unaligned
// float and word moves through memcpy (the buffers hold floats and colour
// bytes side by side) and the two orders in which a point meets a matrix.
// Every + and x is rounded on its own; the build keeps -ffp-contract=off so
// no multiply-add is fused. Internal to Runtime/Filters/Deformation.

#include <cstdint>
#include <cstring>

namespace VertexKernel
{
inline float Load(const uint8_t* at)
{
    float value;
    std::memcpy(&value, at, sizeof(value));
    return value;
}

inline int32_t LoadIndex(const uint8_t* at)
{
    int32_t value;
    std::memcpy(&value, at, sizeof(value));
    return value;
}

inline void Store(uint8_t* at, float value)
{
    std::memcpy(at, &value, sizeof(value));
}

// Moves words 32-bit words bit for bit (NaN patterns included).
template<int Words>
inline void CopyWords(uint8_t* to, const uint8_t* from)
{
    if constexpr (Words > 0)
        std::memcpy(to, from, Words * 4);
}

// The kernels' point: translation first, ((t + m0 x) + m4 y) + m8 z.
inline void PointTranslationFirst(const float* m, const uint8_t* in, uint8_t* out)
{
    const float x = Load(in), y = Load(in + 4), z = Load(in + 8);
    Store(out, ((m[12] + m[0] * x) + m[4] * y) + m[8] * z);
    Store(out + 4, ((m[13] + m[1] * x) + m[5] * y) + m[9] * z);
    Store(out + 8, ((m[14] + m[2] * x) + m[6] * y) + m[10] * z);
}

// The portable loops' point (Matrix4x4f::MultiplyPoint3): translation last.
inline void PointTranslationLast(const float* m, const uint8_t* in, uint8_t* out)
{
    const float x = Load(in), y = Load(in + 4), z = Load(in + 8);
    Store(out, ((m[0] * x + m[4] * y) + m[8] * z) + m[12]);
    Store(out + 4, ((m[1] * x + m[5] * y) + m[9] * z) + m[13]);
    Store(out + 8, ((m[2] * x + m[6] * y) + m[10] * z) + m[14]);
}

// A direction, the same in both: (m0 x + m4 y) + m8 z.
inline void Direction(const float* m, const uint8_t* in, uint8_t* out)
{
    const float x = Load(in), y = Load(in + 4), z = Load(in + 8);
    Store(out, (m[0] * x + m[4] * y) + m[8] * z);
    Store(out + 4, (m[1] * x + m[5] * y) + m[9] * z);
    Store(out + 8, (m[2] * x + m[6] * y) + m[10] * z);
}

// The rows 0 .. 2 of the four columns (elements 0-2, 4-6, 8-10, 12-14): the
// part of a skin matrix that skinning blends; row 3 is never used.
constexpr int kBlendedElements[12] = { 0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14 };

// blended[k] = s0[k] w0 + s1[k] w1 over those elements.
inline void Blend2(const float* s0, const float* s1, float w0, float w1, float* blended)
{
    for (int k : kBlendedElements)
        blended[k] = s0[k] * w0 + s1[k] * w1;
}

// blended[k] = ((s0[k] w0 + s1[k] w1) + s2[k] w2) + s3[k] w3.
inline void Blend4(const float* const s[4], const float* w, float* blended)
{
    for (int k : kBlendedElements)
        blended[k] = ((s[0][k] * w[0] + s[1][k] * w[1]) + s[2][k] * w[2]) + s[3][k] * w[3];
}

// The bytes of one vertex's influences: a bone index (1 bone), two weights
// and two indices (2), four weights and four indices (4).
constexpr int InfluenceSize(int bones)
{
    return bones == 1 ? 4 : bones == 2 ? 16 : 32;
}

// The skin matrix of the vertex whose influences start at influence: its
// one bone's, or the blend of its bones' written into blended (only the
// elements that skinning reads).
template<int Bones, class SkinMatrix>
inline const float* VertexSkin(const SkinMatrix* skins, const uint8_t* influence, float* blended)
{
    if constexpr (Bones == 1)
    {
        return skins[LoadIndex(influence)].m_Data;
    }
    else if constexpr (Bones == 2)
    {
        Blend2(skins[LoadIndex(influence + 8)].m_Data, skins[LoadIndex(influence + 12)].m_Data, Load(influence), Load(influence + 4), blended);
        return blended;
    }
    else
    {
        const float weights[4] = { Load(influence), Load(influence + 4), Load(influence + 8), Load(influence + 12) };
        const float* const matrices[4] = { skins[LoadIndex(influence + 16)].m_Data, skins[LoadIndex(influence + 20)].m_Data,
            skins[LoadIndex(influence + 24)].m_Data, skins[LoadIndex(influence + 28)].m_Data };
        Blend4(matrices, weights, blended);
        return blended;
    }
}
}
