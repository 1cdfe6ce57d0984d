// The vertex kernels in vertices per second: the strided transforms that
// dynamic batching bakes vertices with (a sprite's position, colour and uv; a
// lit mesh's position, normal and uv) and the 1- and 4-bone skinning kernels.
// Each sits beside two baselines measured in the same run: a plain loop of
// the same operations in the same order, and a memcpy of the bytes the
// kernel writes (the floor no transform can beat).

#include "Runtime/Filters/Deformation/SkinKernels.h"
#include "Runtime/Filters/Deformation/TransformVertices.h"
#include "Runtime/Math/Matrix4x4.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace VertexKernelsBench
{
const int kVertices = 4096;
const int kBones = 32;

Matrix4x4f MakeMatrix(float seed)
{
    const float m[16] = { 0.5f * seed, 1.5f, -2, 0, 3, 0.25f, seed, 0, -1, 2, 0.75f, 0, 10 * seed, -20, 30, 1 };
    return Matrix4x4f(m);
}

std::vector<float> MakeVertices(int floatsPerVertex)
{
    std::vector<float> v(static_cast<size_t>(kVertices) * floatsPerVertex);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<float>(i % 97) * 0.03125f - 1.5f;
    return v;
}

void CountVertices(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * kVertices);
}

// ---- Strided transforms: XYZ with 3 words (position, colour, uv) and XYZN
// with 2 (position, normal, uv), read from a source with one spare word.

template<bool Normals, int Words>
void StridedKernel(benchmark::State& state)
{
    const int sourceFloats = 3 + (Normals ? 3 : 0) + Words + 1;
    const std::vector<float> source = MakeVertices(sourceFloats);
    std::vector<float> out(static_cast<size_t>(kVertices) * (sourceFloats - 1));
    const Matrix4x4f matrix = MakeMatrix(1.0f);
    const float* copied = source.data() + (Normals ? 6 : 3);
    for (auto _ : state)
    {
        (Normals ? kStridedTransformXYZN : kStridedTransformXYZ)[Words](source.data(), source.data() + source.size(), copied, &matrix,
            out.data(), sourceFloats * 4);
        benchmark::ClobberMemory();
    }
    CountVertices(state);
}

template<bool Normals, int Words>
void StridedPlainLoop(benchmark::State& state)
{
    const int sourceFloats = 3 + (Normals ? 3 : 0) + Words + 1;
    const std::vector<float> source = MakeVertices(sourceFloats);
    std::vector<float> out(static_cast<size_t>(kVertices) * (sourceFloats - 1));
    const Matrix4x4f matrix = MakeMatrix(1.0f);
    const float* m = matrix.m_Data;
    for (auto _ : state)
    {
        const float* v = source.data();
        float* d = out.data();
        for (int i = 0; i < kVertices; ++i, v += sourceFloats)
        {
            for (int r = 0; r < 3; ++r)
                *d++ = ((m[12 + r] + m[r] * v[0]) + m[4 + r] * v[1]) + m[8 + r] * v[2];
            if (Normals)
            {
                for (int r = 0; r < 3; ++r)
                    *d++ = (m[r] * v[3] + m[4 + r] * v[4]) + m[8 + r] * v[5];
            }
            std::memcpy(d, v + (Normals ? 6 : 3), Words * 4);
            d += Words;
        }
        benchmark::ClobberMemory();
    }
    CountVertices(state);
}

template<bool Normals, int Words>
void StridedMemcpy(benchmark::State& state)
{
    const size_t bytes = static_cast<size_t>(kVertices) * (3 + (Normals ? 3 : 0) + Words) * 4;
    const std::vector<float> source = MakeVertices(3 + (Normals ? 3 : 0) + Words);
    std::vector<float> out(source.size());
    for (auto _ : state)
    {
        std::memcpy(out.data(), source.data(), bytes);
        benchmark::ClobberMemory();
    }
    CountVertices(state);
}

// ---- Skinning: packed position, normal and two words (one uv set).

struct SkinData
{
    std::vector<Matrix4x4f> skin;
    std::vector<float> source = MakeVertices(8);
    std::vector<float> out = std::vector<float>(static_cast<size_t>(kVertices) * 8);
    std::vector<int32_t> oneBone;
    // Four weights then four indices per vertex.
    std::vector<uint32_t> fourBones;

    SkinData()
    {
        for (int b = 0; b < kBones; ++b)
            skin.push_back(MakeMatrix(1.0f + 0.125f * b));
        for (int v = 0; v < kVertices; ++v)
        {
            oneBone.push_back((v * 7) % kBones);
            const float weights[4] = { 0.5f, 0.25f, 0.125f, 0.125f };
            uint32_t words[4];
            std::memcpy(words, weights, sizeof(words));
            fourBones.insert(fourBones.end(), words, words + 4);
            for (int k = 0; k < 4; ++k)
                fourBones.push_back(static_cast<uint32_t>((v * 7 + k * 5) % kBones));
        }
    }
};

void Skin1BoneKernel(benchmark::State& state)
{
    SkinData data;
    for (auto _ : state)
    {
        _s_SkinVertices_VFP(data.skin.data(), data.source.data(), data.source.data() + data.source.size(), data.oneBone.data(), data.out.data());
        benchmark::ClobberMemory();
    }
    CountVertices(state);
}

void Skin4BonesKernel(benchmark::State& state)
{
    SkinData data;
    for (auto _ : state)
    {
        _s_SkinVertices4Bones_VFP(data.skin.data(), data.source.data(), data.source.data() + data.source.size(), data.fourBones.data(),
            data.out.data());
        benchmark::ClobberMemory();
    }
    CountVertices(state);
}

// The plain loop: the blended matrix, the point with its translation first,
// the direction and the two words, as the kernel does them.
template<int Bones>
void SkinPlainLoop(benchmark::State& state)
{
    SkinData data;
    for (auto _ : state)
    {
        const float* v = data.source.data();
        float* d = data.out.data();
        for (int i = 0; i < kVertices; ++i, v += 8, d += 8)
        {
            float blended[16];
            const float* m;
            if (Bones == 1)
            {
                m = data.skin[data.oneBone[i]].m_Data;
            }
            else
            {
                const uint32_t* entry = data.fourBones.data() + 8 * i;
                float w[4];
                std::memcpy(w, entry, sizeof(w));
                const float* s[4] = { data.skin[entry[4]].m_Data, data.skin[entry[5]].m_Data, data.skin[entry[6]].m_Data, data.skin[entry[7]].m_Data };
                for (int k : { 0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14 })
                    blended[k] = ((s[0][k] * w[0] + s[1][k] * w[1]) + s[2][k] * w[2]) + s[3][k] * w[3];
                m = blended;
            }
            for (int r = 0; r < 3; ++r)
                d[r] = ((m[12 + r] + m[r] * v[0]) + m[4 + r] * v[1]) + m[8 + r] * v[2];
            for (int r = 0; r < 3; ++r)
                d[3 + r] = (m[r] * v[3] + m[4 + r] * v[4]) + m[8 + r] * v[5];
            d[6] = v[6];
            d[7] = v[7];
        }
        benchmark::ClobberMemory();
    }
    CountVertices(state);
}

void SkinMemcpy(benchmark::State& state)
{
    SkinData data;
    for (auto _ : state)
    {
        std::memcpy(data.out.data(), data.source.data(), data.out.size() * 4);
        benchmark::ClobberMemory();
    }
    CountVertices(state);
}

BENCHMARK(StridedKernel<false, 3>)->Name("Strided/XYZ_3/Kernel");
BENCHMARK(StridedPlainLoop<false, 3>)->Name("Strided/XYZ_3/PlainLoop");
BENCHMARK(StridedMemcpy<false, 3>)->Name("Strided/XYZ_3/Memcpy");
BENCHMARK(StridedKernel<true, 2>)->Name("Strided/XYZN_2/Kernel");
BENCHMARK(StridedPlainLoop<true, 2>)->Name("Strided/XYZN_2/PlainLoop");
BENCHMARK(StridedMemcpy<true, 2>)->Name("Strided/XYZN_2/Memcpy");
BENCHMARK(Skin1BoneKernel)->Name("Skin/1Bone/Kernel");
BENCHMARK(SkinPlainLoop<1>)->Name("Skin/1Bone/PlainLoop");
BENCHMARK(Skin4BonesKernel)->Name("Skin/4Bones/Kernel");
BENCHMARK(SkinPlainLoop<4>)->Name("Skin/4Bones/PlainLoop");
BENCHMARK(SkinMemcpy)->Name("Skin/Memcpy");
} // namespace VertexKernelsBench
