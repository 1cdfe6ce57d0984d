// Vertex stream copying for the vertex buffers and batched meshes:
// interleaving a mesh's channels beside a memcpy of the same bytes, and the
// strided transform beside a plain loop doing the same arithmetic.

#include "Runtime/GfxDevice/VertexStreams.h"
#include "Runtime/Math/Matrix4x4.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace VertexStreamsBench
{
// Two pairs of benchmarks, each pair handling 4096 vertices of 32 bytes so that its two rates can
// be set side by side. The interleaving pair starts from separate channel arrays and reports
// bytes, while the transform pair starts from one packed array and reports vertices. Inputs and
// outputs are allocated before the timed loops, which keeps allocation out of the results.
const int kVertices = 4096;

// Positions, normals and TEXCOORD of kVertices vertices, each in its own array.
struct MeshChannels
{
    std::vector<float> positions = std::vector<float>(kVertices * 3, 1.0f);
    std::vector<float> normals = std::vector<float>(kVertices * 3, 0.5f);
    std::vector<float> uv = std::vector<float>(kVertices * 2, 0.25f);

    // The result holds bare pointers into this object's vectors, so the MeshChannels must outlive
    // it and the vectors must not be resized meanwhile.
    VBOVertexData Data()
    {
        VBOVertexData data;
        data.channels[kVertexChannelVertex] = reinterpret_cast<uint8_t*>(positions.data());
        data.channels[kVertexChannelNormal] = reinterpret_cast<uint8_t*>(normals.data());
        data.channels[kVertexChannelTexCoord0] = reinterpret_cast<uint8_t*>(uv.data());
        data.vertexCount = kVertices;
        return data;
    }
};

// Stored column by column, with the translation (10, -20, 30) in elements 12 to 14; the scalar
// loop indexes it in that order.
const float kMatrix[16] = { 0.5f, 1.5f, -2, 0, 3, 0.25f, 1, 0, -1, 2, 0.75f, 0, 10, -20, 30, 1 };
const int kStride = 32; // position, normal, TEXCOORD

static void BM_InterleaveVertexChannels(benchmark::State& state)
{
    MeshChannels mesh;
    const VBOVertexData data = mesh.Data();
    std::vector<uint8_t> out(kVertices * kStride);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(InterleaveVertexChannels(data, out.data()));
        // Makes the compiler assume the output is read, so it cannot drop the writes as dead.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kVertices * kStride);
}
BENCHMARK(BM_InterleaveVertexChannels);

// The baseline: the same bytes, one copy per channel array.
static void BM_InterleaveBaselineMemcpy(benchmark::State& state)
{
    MeshChannels mesh;
    std::vector<uint8_t> out(kVertices * kStride);
    for (auto _ : state)
    {
        std::memcpy(out.data(), mesh.positions.data(), kVertices * 12);
        // The channels land one after another, at bytes 0, 49152 and 98304; the last ends at
        // 131072, exactly the size of out.
        std::memcpy(out.data() + kVertices * 12, mesh.normals.data(), kVertices * 12);
        std::memcpy(out.data() + kVertices * 24, mesh.uv.data(), kVertices * 8);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kVertices * kStride);
}
BENCHMARK(BM_InterleaveBaselineMemcpy);

static void BM_TransformVerticesStrided(benchmark::State& state)
{
    std::vector<float> source(kVertices * kStride / 4, 0.75f);
    std::vector<uint8_t> out(kVertices * kStride);
    const uint8_t* base = reinterpret_cast<const uint8_t*>(source.data());
    for (auto _ : state)
    {
        // All three inputs lie in the one array, at bytes 0, 12 and 24 of each vertex, which is
        // why they share a stride.
        TransformVerticesStrided(base, base + 12, nullptr, base + 24, nullptr, nullptr, out.data(), Matrix4x4f(kMatrix), kVertices, kStride);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_TransformVerticesStrided);

// The baseline: a plain loop of the same transform and copy.
static void BM_TransformBaselineScalarLoop(benchmark::State& state)
{
    std::vector<float> source(kVertices * kStride / 4, 0.75f);
    std::vector<float> out(kVertices * kStride / 4);
    const float* m = kMatrix;
    for (auto _ : state)
    {
        const float* v = source.data();
        float* d = out.data();
        for (int i = 0; i < kVertices; ++i, v += 8, d += 8)
        {
            // Positions take the translation: with every input 0.75, x is 10 + 0.375 + 2.25 - 0.75
            // = 11.875.
            d[0] = ((m[12] + m[0] * v[0]) + m[4] * v[1]) + m[8] * v[2];
            d[1] = ((m[13] + m[1] * v[0]) + m[5] * v[1]) + m[9] * v[2];
            d[2] = ((m[14] + m[2] * v[0]) + m[6] * v[1]) + m[10] * v[2];
            // Normals are directions, so elements 12 to 14 stay out: the same inputs give x =
            // 1.875.
            d[3] = m[0] * v[3] + m[4] * v[4] + m[8] * v[5];
            d[4] = m[1] * v[3] + m[5] * v[4] + m[9] * v[5];
            d[5] = m[2] * v[3] + m[6] * v[4] + m[10] * v[5];
            d[6] = v[6];
            d[7] = v[7];
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_TransformBaselineScalarLoop);
} // namespace VertexStreamsBench
