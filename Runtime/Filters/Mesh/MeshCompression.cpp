#include "Runtime/Filters/Mesh/MeshCompression.h"

#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{

const int kWeightSteps = 31;

size_t Available(const PackedFloatVector& v)
{
    return PackedItemsAvailable(v.m_NumItems, v.m_BitSize, v.m_Data.size());
}

size_t Available(const PackedIntVector& v)
{
    return PackedItemsAvailable(v.m_NumItems, v.m_BitSize, v.m_Data.size());
}

std::vector<UInt32> UnpackAllInts(const PackedIntVector& v)
{
    std::vector<UInt32> values(Available(v));
    UnpackInts(v, values.data());
    return values;
}

std::vector<float> UnpackAllFloats(const PackedFloatVector& v)
{
    std::vector<float> values(Available(v));
    UnpackFloats(v, values.data());
    return values;
}

// A weight in 31sts, truncated; negatives and NaN give 0.
UInt32 WeightCode(float weight)
{
    const double code = static_cast<double>(weight) * 31.0;
    if (!(code > 0.0))
        return 0;
    return code >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<UInt32>(code);
}

// x and y of a unit vector with the sign of z: z rebuilt from them.
Vector3f RebuildUnitVector(float x, float y, bool positiveZ)
{
    const float s = 1.0f - x * x - y * y;
    Vector3f v(x, y, 0.0f);
    if (s >= 0.0f)
        v.z = std::sqrt(s);
    else
        v = v / Magnitude(v);
    if (!positiveZ)
        v.z = -v.z;
    return v;
}

// Normals or tangents (one per vertex, zero past what the vector holds) from
// their x, y pairs: unpacked into the array itself first, then rebuilt from
// the last element down, each written over floats only pairs at and after
// it occupied.
template<class T, class Make>
void UnpackDirections(const PackedFloatVector& pairs, std::vector<T>& out, size_t vertexCount, Make make)
{
    out.assign(vertexCount, T());
    const size_t count = std::min(Available(pairs) / 2, vertexCount);
    if (count == 0)
        return;
    float* xy = reinterpret_cast<float*>(out.data());
    UnpackFloats(pairs, xy, 0, static_cast<long long>(count * 2));
    for (size_t i = count; i-- > 0;)
        out[i] = make(i, xy[i * 2], xy[i * 2 + 1]);
}

// Appends count elements that fill(block, first, n) makes n at a time in a
// buffer that stays in the first-level cache: growing a standard vector by
// resizing would zero every element only for the unpacking to overwrite it.
template<class T, size_t kBlock, class Fill>
void AppendInBlocks(std::vector<T>& out, size_t count, Fill fill)
{
    union Buffer
    {
        Buffer() {}
        T items[kBlock];
    } buffer;
    for (size_t done = 0; done < count; done += kBlock)
    {
        const size_t n = std::min(kBlock, count - done);
        fill(buffer.items, done, n);
        out.insert(out.end(), buffer.items, buffer.items + n);
    }
}

// Values of a float vector from item first on into n floats, zeros past
// what the vector holds.
void UnpackFloatsOrZeros(const PackedFloatVector& vector, float* out, size_t first, size_t n)
{
    const size_t written = UnpackFloats(vector, out, first, static_cast<long long>(n));
    std::fill(out + written, out + n, 0.0f);
}

#if defined(__SSE2__)
// Per nibble of normal signs (bit set: z positive), the lanes whose z turns negative.
struct SignMasks
{
    alignas(16) UInt32 lanes[16][4];
    SignMasks()
    {
        for (int nibble = 0; nibble < 16; ++nibble)
        {
            for (int lane = 0; lane < 4; ++lane)
                lanes[nibble][lane] = (nibble >> lane) & 1 ? 0u : 0x80000000u;
        }
    }
};
const SignMasks kSignMasks;
#endif

// Normals from their x, y pairs and z signs (zero past what the vectors
// hold), a block at a time: the pairs unpack into a buffer that stays in the
// first-level cache, and four normals at a time take z = sqrt(1 - x * x -
// y * y), its sign from their four sign bits and their place in the array
// from three shuffles. A pair outside the unit circle (or NaN) takes
// RebuildUnitVector; the results are RebuildUnitVector's.
void UnpackNormals(const PackedFloatVector& pairs, const PackedIntVector& signs, std::vector<Vector3f>& out, size_t vertexCount)
{
    const size_t count = std::min(Available(pairs) / 2, vertexCount);
    out.clear();
    out.reserve(vertexCount);
    const size_t kBlock = 512;
    float xy[kBlock * 2];
    const UInt8* const signBytes = signs.m_Data.data();
    AppendInBlocks<Vector3f, kBlock>(out, count, [&](Vector3f* target, size_t first, size_t block) {
        UnpackFloats(pairs, xy, first * 2, static_cast<long long>(block * 2));
        // One-bit signs held whole by their bytes are read straight from them.
        const bool plainSigns = signs.m_BitSize == 1 && first + block <= signs.m_NumItems && first + block <= signs.m_Data.size() * 8;
        auto one = [&](size_t i) {
            const float x = xy[2 * i];
            const float y = xy[2 * i + 1];
            const size_t item = first + i;
            const bool positive = plainSigns ? ((signBytes[item >> 3] >> (item & 7)) & 1u) != 0 : UnpackIntAt(signs, item) != 0;
            const float rest = 1.0f - x * x - y * y;
            // A pair outside the circle was scaled onto it: its x and y change too.
            if (!(rest >= 0.0f))
                target[i] = RebuildUnitVector(x, y, positive);
            else
            {
                const float z = rest > 0.0f ? std::sqrt(rest) : 0.0f;
                target[i] = Vector3f(x, y, positive ? z : -z);
            }
        };
        size_t i = 0;
#if defined(__SSE2__)
        // Items start at a multiple of 4 (blocks are), so four signs share a byte.
        if (plainSigns)
        {
            const __m128 oneF = _mm_set1_ps(1.0f);
            float* const targetFloats = &target[0].x;
            for (; i + 4 <= block; i += 4)
            {
                const __m128 a = _mm_loadu_ps(xy + 2 * i);     // x0 y0 x1 y1
                const __m128 b = _mm_loadu_ps(xy + 2 * i + 4); // x2 y2 x3 y3
                const __m128 x = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
                const __m128 y = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
                const __m128 rest = _mm_sub_ps(_mm_sub_ps(oneF, _mm_mul_ps(x, x)), _mm_mul_ps(y, y));
                if (_mm_movemask_ps(_mm_cmpge_ps(rest, _mm_setzero_ps())) != 0xF)
                {
                    for (size_t k = i; k < i + 4; ++k)
                        one(k);
                    continue;
                }
                // rest is +0 or above: its square root is the scalar one.
                const size_t item = first + i;
                const unsigned nibble = (signBytes[item >> 3] >> (item & 7)) & 0xFu;
                const __m128 z = _mm_xor_ps(_mm_sqrt_ps(rest), _mm_load_ps(reinterpret_cast<const float*>(kSignMasks.lanes[nibble])));
                const __m128 z0x1 = _mm_shuffle_ps(z, a, _MM_SHUFFLE(2, 2, 0, 0)); // z0 z0 x1 x1
                _mm_storeu_ps(targetFloats + 3 * i, _mm_shuffle_ps(a, z0x1, _MM_SHUFFLE(2, 0, 1, 0)));
                const __m128 y1z1 = _mm_shuffle_ps(a, z, _MM_SHUFFLE(1, 1, 3, 3)); // y1 y1 z1 z1
                _mm_storeu_ps(targetFloats + 3 * i + 4, _mm_shuffle_ps(y1z1, b, _MM_SHUFFLE(1, 0, 2, 0)));
                const __m128 z2z3 = _mm_shuffle_ps(z, b, _MM_SHUFFLE(3, 2, 3, 2)); // z2 z3 x3 y3
                _mm_storeu_ps(targetFloats + 3 * i + 8, _mm_shuffle_ps(z2z3, z2z3, _MM_SHUFFLE(1, 3, 2, 0)));
            }
        }
#endif
        for (; i < block; ++i)
            one(i);
    });
    out.resize(vertexCount);
}

} // namespace

void CompressMeshArrays(CompressedMesh& compressed, const MeshArrays& mesh, int level)
{
    const bool known = level >= 1 && level <= 3;
    const int positionBits = known ? 20 : 0;
    const int uvBits = known ? 16 : 0;
    const int directionBits = known ? 8 : 0;
    const size_t vertexCount = mesh.vertices.size();

    PackFloats(compressed.m_Vertices, vertexCount != 0 ? &mesh.vertices[0].x : nullptr, vertexCount * 3, positionBits, false);

    const std::vector<UInt8>& indices = mesh.indexBuffer;
    if (mesh.use16BitIndices)
        PackInts(compressed.m_Triangles, reinterpret_cast<const UInt16*>(indices.data()), indices.size() / 2);
    else
        PackInts(compressed.m_Triangles, reinterpret_cast<const UInt32*>(indices.data()), indices.size() / 4);

    if (!mesh.uv.empty())
    {
        std::vector<float> uv;
        uv.reserve(vertexCount * 4);
        for (const Vector2f& v : mesh.uv)
            uv.insert(uv.end(), { v.x, v.y });
        for (const Vector2f& v : mesh.uv1)
            uv.insert(uv.end(), { v.x, v.y });
        PackFloats(compressed.m_UV, uv.data(), uv.size(), uvBits, true);
    }
    else if (!mesh.uv1.empty())
        ErrorString("Mesh compression doesn't work on Meshes wich only have a UV1 channel but no UV0 channel. UVs will be dropped.");

    if (!mesh.normals.empty())
    {
        std::vector<float> xy;
        std::vector<UInt32> signs;
        xy.reserve(mesh.normals.size() * 2);
        for (const Vector3f& n : mesh.normals)
        {
            xy.insert(xy.end(), { n.x, n.y });
            signs.push_back(n.z > 0.0f ? 1 : 0);
        }
        PackFloats(compressed.m_Normals, xy.data(), xy.size(), directionBits, false);
        PackInts(compressed.m_NormalSigns, signs.data(), signs.size());
    }

    if (!mesh.tangents.empty())
    {
        std::vector<float> xy;
        std::vector<UInt32> signs;
        xy.reserve(mesh.tangents.size() * 2);
        for (const Vector4f& t : mesh.tangents)
        {
            xy.insert(xy.end(), { t.x, t.y });
            signs.insert(signs.end(), { t.z > 0.0f ? 1u : 0u, t.w > 0.0f ? 1u : 0u });
        }
        PackFloats(compressed.m_Tangents, xy.data(), xy.size(), directionBits, false);
        PackInts(compressed.m_TangentSigns, signs.data(), signs.size());
    }

    if (!mesh.skin.empty())
    {
        std::vector<UInt32> weights;
        std::vector<UInt32> bones;
        for (const BoneInfluence& influence : mesh.skin)
        {
            const int last = influence.weight[3] != 0.0f ? 3 : influence.weight[2] != 0.0f ? 2 : influence.weight[1] != 0.0f ? 1 : 0;
            UInt32 sum = 0;
            int stored = 0;
            for (int j = 0; j < 3 && j <= last && sum <= 30; ++j)
            {
                const UInt32 code = WeightCode(influence.weight[j]);
                weights.push_back(code);
                bones.push_back(static_cast<UInt32>(influence.boneIndex[j]));
                sum += code;
                ++stored;
            }
            // The stored weights add up to 31: the last one takes the rest,
            // or, with three stored, the fourth bone's weight is implied.
            if (stored < 3 && sum <= 30)
                weights.back() += kWeightSteps - sum;
            else if (stored == 3 && sum <= 30)
                bones.push_back(static_cast<UInt32>(influence.boneIndex[3]));
        }
        PackInts(compressed.m_Weights, weights.data(), weights.size());
        PackInts(compressed.m_BoneIndices, bones.data(), bones.size());
    }
}

void DecompressMeshArrays(const CompressedMesh& compressed, const MeshArrays& mesh)
{
    const size_t indexCount = Available(compressed.m_Triangles);
    if (mesh.use16BitIndices)
    {
        mesh.indexBuffer.resize(indexCount * 2);
        UnpackInts(compressed.m_Triangles, reinterpret_cast<UInt16*>(mesh.indexBuffer.data()));
    }
    else
    {
        mesh.indexBuffer.resize(indexCount * 4);
        UnpackInts(compressed.m_Triangles, reinterpret_cast<UInt32*>(mesh.indexBuffer.data()));
    }

    const size_t vertexCount = Available(compressed.m_Vertices) / 3;
    const size_t kBlock = 512;
    mesh.vertices.clear();
    mesh.vertices.reserve(vertexCount);
    AppendInBlocks<Vector3f, kBlock>(mesh.vertices, vertexCount, [&](Vector3f* block, size_t first, size_t n) {
        UnpackFloats(compressed.m_Vertices, &block[0].x, first * 3, static_cast<long long>(n * 3));
    });

    if (compressed.m_UV.m_NumItems != 0)
    {
        // Texture coordinates the vector does not hold are zero.
        mesh.uv.clear();
        mesh.uv.reserve(vertexCount);
        AppendInBlocks<Vector2f, kBlock>(mesh.uv, vertexCount, [&](Vector2f* block, size_t first, size_t n) {
            UnpackFloatsOrZeros(compressed.m_UV, &block[0].x, first * 2, n * 2);
        });
        if (compressed.m_UV.m_NumItems == static_cast<UInt64>(vertexCount) * 4)
        {
            mesh.uv1.clear();
            mesh.uv1.reserve(vertexCount);
            AppendInBlocks<Vector2f, kBlock>(mesh.uv1, vertexCount, [&](Vector2f* block, size_t first, size_t n) {
                UnpackFloatsOrZeros(compressed.m_UV, &block[0].x, vertexCount * 2 + first * 2, n * 2);
            });
        }
    }

    if (compressed.m_BindPoses.m_NumItems != 0)
    {
        const std::vector<float> values = UnpackAllFloats(compressed.m_BindPoses);
        mesh.bindPose.resize(values.size() / 16);
        for (size_t i = 0; i < mesh.bindPose.size(); ++i)
            mesh.bindPose[i] = Matrix4x4f(&values[i * 16]);
    }

    if (compressed.m_Normals.m_NumItems != 0)
    {
        UnpackNormals(compressed.m_Normals, compressed.m_NormalSigns, mesh.normals, vertexCount);
    }
    if (compressed.m_Tangents.m_NumItems != 0)
    {
        UnpackDirections(compressed.m_Tangents, mesh.tangents, vertexCount, [&](size_t i, float x, float y) {
            const Vector3f t = RebuildUnitVector(x, y, UnpackIntAt(compressed.m_TangentSigns, i * 2) != 0);
            return Vector4f(t.x, t.y, t.z, UnpackIntAt(compressed.m_TangentSigns, i * 2 + 1) != 0 ? 1.0f : -1.0f);
        });
    }

    if (compressed.m_Weights.m_NumItems != 0)
    {
        mesh.skin.assign(vertexCount, BoneInfluence());
        const std::vector<UInt32> weights = UnpackAllInts(compressed.m_Weights);
        const std::vector<UInt32> bones = UnpackAllInts(compressed.m_BoneIndices);
        size_t bone = 0;
        auto nextBone = [&]() { return bone < bones.size() ? static_cast<SInt32>(bones[bone++]) : 0; };
        size_t vertex = 0;
        int slot = 0;
        UInt32 sum = 0;
        for (size_t k = 0; k < weights.size() && vertex < vertexCount; ++k)
        {
            BoneInfluence& influence = mesh.skin[vertex];
            influence.weight[slot] = static_cast<float>(static_cast<double>(weights[k]) / kWeightSteps);
            influence.boneIndex[slot] = nextBone();
            sum += weights[k];
            bool complete = sum > 30;
            if (!complete && ++slot == 3)
            {
                influence.weight[3] = static_cast<float>(static_cast<double>(kWeightSteps - sum) / kWeightSteps);
                influence.boneIndex[3] = nextBone();
                complete = true;
            }
            if (complete)
            {
                ++vertex;
                slot = 0;
                sum = 0;
            }
        }
    }
}

void DecompressMeshArrays(CompressedMesh&& compressed, const MeshArrays& mesh)
{
    const PackedIntVector& triangles = compressed.m_Triangles;
    const bool movable = std::endian::native == std::endian::little && mesh.use16BitIndices && triangles.m_BitSize == 16 &&
                         UInt64(triangles.m_NumItems) * 2 == triangles.m_Data.size();
    if (!movable)
    {
        DecompressMeshArrays(static_cast<const CompressedMesh&>(compressed), mesh);
        return;
    }
    std::vector<UInt8> indexBytes = std::move(compressed.m_Triangles.m_Data);
    compressed.m_Triangles = PackedIntVector();
    DecompressMeshArrays(static_cast<const CompressedMesh&>(compressed), mesh);
    mesh.indexBuffer = std::move(indexBytes);
}
