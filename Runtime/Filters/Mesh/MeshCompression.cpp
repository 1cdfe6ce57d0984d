#include "Runtime/Filters/Mesh/MeshCompression.h"

#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>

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

// Normals from their x, y pairs and z signs (zero past what the vectors
// hold), a block at a time: the pairs and signs unpack into buffers that stay
// in the first-level cache, and z = sqrt(1 - x * x - y * y) is taken four
// at a time. A pair outside the unit circle (or NaN) takes
// RebuildUnitVector; the results are RebuildUnitVector's.
void UnpackNormals(const PackedFloatVector& pairs, const PackedIntVector& signs, std::vector<Vector3f>& out, size_t vertexCount)
{
    out.assign(vertexCount, Vector3f());
    const size_t count = std::min(Available(pairs) / 2, vertexCount);
    const size_t kBlock = 512;
    float xy[kBlock * 2];
    float z[kBlock];
    for (size_t first = 0; first < count; first += kBlock)
    {
        const size_t block = std::min(kBlock, count - first);
        UnpackFloats(pairs, xy, first * 2, static_cast<long long>(block * 2));
        size_t i = 0;
#if defined(__SSE2__)
        const __m128 one = _mm_set1_ps(1.0f);
        const __m128 zero = _mm_setzero_ps();
        for (; i + 4 <= block; i += 4)
        {
            const __m128 a = _mm_loadu_ps(xy + 2 * i);
            const __m128 b = _mm_loadu_ps(xy + 2 * i + 4);
            const __m128 x = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
            const __m128 y = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
            const __m128 rest = _mm_sub_ps(_mm_sub_ps(one, _mm_mul_ps(x, x)), _mm_mul_ps(y, y));
            _mm_storeu_ps(z + i, _mm_sqrt_ps(_mm_max_ps(rest, zero)));
        }
#endif
        for (; i < block; ++i)
        {
            const float rest = 1.0f - xy[2 * i] * xy[2 * i] - xy[2 * i + 1] * xy[2 * i + 1];
            z[i] = rest > 0.0f ? std::sqrt(rest) : 0.0f;
        }
        // One-bit signs held whole by their bytes are read straight from them.
        const bool plainSigns = signs.m_BitSize == 1 && first + block <= signs.m_NumItems && first + block <= signs.m_Data.size() * 8;
        const UInt8* const signBytes = signs.m_Data.data();
        Vector3f* const target = out.data() + first;
        for (i = 0; i < block; ++i)
        {
            const float x = xy[2 * i];
            const float y = xy[2 * i + 1];
            const size_t item = first + i;
            const bool positive = plainSigns ? ((signBytes[item >> 3] >> (item & 7)) & 1u) != 0 : UnpackIntAt(signs, item) != 0;
            // A pair outside the circle was scaled onto it: its x and y change too.
            if (!(1.0f - x * x - y * y >= 0.0f))
                target[i] = RebuildUnitVector(x, y, positive);
            else
                target[i] = Vector3f(x, y, positive ? z[i] : -z[i]);
        }
    }
}

} // namespace

void CompressMesh(CompressedMesh& compressed, const Mesh& mesh, int level)
{
    const bool known = level >= 1 && level <= 3;
    const int positionBits = known ? 20 : 0;
    const int uvBits = known ? 16 : 0;
    const int directionBits = known ? 8 : 0;
    const size_t vertexCount = mesh.m_Vertices.size();

    PackFloats(compressed.m_Vertices, vertexCount != 0 ? &mesh.m_Vertices[0].x : nullptr, vertexCount * 3, positionBits, false);

    const std::vector<UInt8>& indices = mesh.m_IndexBuffer;
    if (mesh.GetUse16BitIndices())
        PackInts(compressed.m_Triangles, reinterpret_cast<const UInt16*>(indices.data()), indices.size() / 2);
    else
        PackInts(compressed.m_Triangles, reinterpret_cast<const UInt32*>(indices.data()), indices.size() / 4);

    if (!mesh.m_UV.empty())
    {
        std::vector<float> uv;
        uv.reserve(vertexCount * 4);
        for (const Vector2f& v : mesh.m_UV)
            uv.insert(uv.end(), { v.x, v.y });
        for (const Vector2f& v : mesh.m_UV1)
            uv.insert(uv.end(), { v.x, v.y });
        PackFloats(compressed.m_UV, uv.data(), uv.size(), uvBits, true);
    }
    else if (!mesh.m_UV1.empty())
        ErrorString("Mesh compression doesn't work on Meshes wich only have a UV1 channel but no UV0 channel. UVs will be dropped.");

    if (!mesh.m_Normals.empty())
    {
        std::vector<float> xy;
        std::vector<UInt32> signs;
        xy.reserve(mesh.m_Normals.size() * 2);
        for (const Vector3f& n : mesh.m_Normals)
        {
            xy.insert(xy.end(), { n.x, n.y });
            signs.push_back(n.z > 0.0f ? 1 : 0);
        }
        PackFloats(compressed.m_Normals, xy.data(), xy.size(), directionBits, false);
        PackInts(compressed.m_NormalSigns, signs.data(), signs.size());
    }

    if (!mesh.m_Tangents.empty())
    {
        std::vector<float> xy;
        std::vector<UInt32> signs;
        xy.reserve(mesh.m_Tangents.size() * 2);
        for (const Vector4f& t : mesh.m_Tangents)
        {
            xy.insert(xy.end(), { t.x, t.y });
            signs.insert(signs.end(), { t.z > 0.0f ? 1u : 0u, t.w > 0.0f ? 1u : 0u });
        }
        PackFloats(compressed.m_Tangents, xy.data(), xy.size(), directionBits, false);
        PackInts(compressed.m_TangentSigns, signs.data(), signs.size());
    }

    if (!mesh.m_Skin.empty())
    {
        std::vector<UInt32> weights;
        std::vector<UInt32> bones;
        for (const BoneInfluence& influence : mesh.m_Skin)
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

void DecompressMesh(const CompressedMesh& compressed, Mesh& mesh)
{
    const size_t indexCount = Available(compressed.m_Triangles);
    if (mesh.GetUse16BitIndices())
    {
        mesh.m_IndexBuffer.resize(indexCount * 2);
        UnpackInts(compressed.m_Triangles, reinterpret_cast<UInt16*>(mesh.m_IndexBuffer.data()));
    }
    else
    {
        mesh.m_IndexBuffer.resize(indexCount * 4);
        UnpackInts(compressed.m_Triangles, reinterpret_cast<UInt32*>(mesh.m_IndexBuffer.data()));
    }

    const size_t vertexCount = Available(compressed.m_Vertices) / 3;
    mesh.m_Vertices.resize(vertexCount);
    if (vertexCount != 0)
        UnpackFloats(compressed.m_Vertices, &mesh.m_Vertices[0].x, 0, static_cast<long long>(vertexCount * 3));

    if (compressed.m_UV.m_NumItems != 0)
    {
        mesh.m_UV.assign(vertexCount, Vector2f());
        if (vertexCount != 0)
            UnpackFloats(compressed.m_UV, &mesh.m_UV[0].x, 0, static_cast<long long>(vertexCount * 2));
        if (compressed.m_UV.m_NumItems == static_cast<UInt64>(vertexCount) * 4)
        {
            mesh.m_UV1.assign(vertexCount, Vector2f());
            if (vertexCount != 0)
                UnpackFloats(compressed.m_UV, &mesh.m_UV1[0].x, vertexCount * 2, static_cast<long long>(vertexCount * 2));
        }
    }

    if (compressed.m_BindPoses.m_NumItems != 0)
    {
        const std::vector<float> values = UnpackAllFloats(compressed.m_BindPoses);
        mesh.m_BindPose.resize(values.size() / 16);
        for (size_t i = 0; i < mesh.m_BindPose.size(); ++i)
            mesh.m_BindPose[i] = Matrix4x4f(&values[i * 16]);
    }

    if (compressed.m_Normals.m_NumItems != 0)
    {
        UnpackNormals(compressed.m_Normals, compressed.m_NormalSigns, mesh.m_Normals, vertexCount);
    }
    if (compressed.m_Tangents.m_NumItems != 0)
    {
        UnpackDirections(compressed.m_Tangents, mesh.m_Tangents, vertexCount, [&](size_t i, float x, float y) {
            const Vector3f t = RebuildUnitVector(x, y, UnpackIntAt(compressed.m_TangentSigns, i * 2) != 0);
            return Vector4f(t.x, t.y, t.z, UnpackIntAt(compressed.m_TangentSigns, i * 2 + 1) != 0 ? 1.0f : -1.0f);
        });
    }

    if (compressed.m_Weights.m_NumItems != 0)
    {
        mesh.m_Skin.assign(vertexCount, BoneInfluence());
        const std::vector<UInt32> weights = UnpackAllInts(compressed.m_Weights);
        const std::vector<UInt32> bones = UnpackAllInts(compressed.m_BoneIndices);
        size_t bone = 0;
        auto nextBone = [&]() { return bone < bones.size() ? static_cast<SInt32>(bones[bone++]) : 0; };
        size_t vertex = 0;
        int slot = 0;
        UInt32 sum = 0;
        for (size_t k = 0; k < weights.size() && vertex < vertexCount; ++k)
        {
            BoneInfluence& influence = mesh.m_Skin[vertex];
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
