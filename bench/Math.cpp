// The math kernels that run per object per frame: the 4x4 product (transform
// hierarchy, cameras, skinning) and point transforms (bounds, particles), plus the
// half conversion used when data is packed.

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Utilities/Half.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
// Inputs are built before each timed loop, and results go through DoNotOptimize so that the
// compiler cannot drop the work. The matrices come from one helper, whose seed changes translation
// and rotation but not scale. Chain, points and halves also report items per second, counting
// single matrices, points and values rather than iterations.
Matrix4x4f MakeTransform(float seed)
{
    Matrix4x4f m;
    // The quaternion is normalized because a rotation needs unit length. Seed 2 gives translation
    // (2, 4, -2) and, before normalizing, the quaternion (0.2, 0.2, -0.3, 0.9).
    m.SetTRS(Vector3f(seed, 2.0f * seed, -seed), Normalize(Quaternionf(0.1f * seed, 0.2f, -0.3f, 0.9f)), Vector3f(1.0f, 2.0f, 0.5f));
    return m;
}

void MatrixProduct(benchmark::State& state)
{
    const Matrix4x4f a = MakeTransform(1.0f);
    const Matrix4x4f b = MakeTransform(2.0f);
    Matrix4x4f out;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(&a);
        benchmark::DoNotOptimize(&b);
        MultiplyMatrices4x4(&a, &b, &out);
        benchmark::DoNotOptimize(&out);
    }
}
BENCHMARK(MatrixProduct);

void MatrixChain(benchmark::State& state)
{
    // A hierarchy walk: each level's world matrix is its parent's times its local one.
    std::vector<Matrix4x4f> locals(64);
    for (size_t i = 0; i < locals.size(); ++i)
        locals[i] = MakeTransform(static_cast<float>(i) * 0.01f);
    for (auto _ : state)
    {
        // Starts afresh in each iteration. The largest scale factor is 2, so 64 levels grow by at
        // most 2^64, which a float holds; carried on over iterations, the product could overflow.
        Matrix4x4f world;
        for (const Matrix4x4f& local : locals)
            world *= local;
        benchmark::DoNotOptimize(&world);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(locals.size()));
}
BENCHMARK(MatrixChain);

void PointTransform(benchmark::State& state)
{
    const Matrix4x4f m = MakeTransform(3.0f);
    std::vector<Vector3f> points(static_cast<size_t>(state.range(0)));
    for (size_t i = 0; i < points.size(); ++i)
        points[i] = Vector3f(static_cast<float>(i), 1.0f, -static_cast<float>(i));
    std::vector<Vector3f> out(points.size());
    for (auto _ : state)
    {
        m.MultiplyPoints3(points.data(), out.data(), points.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// A single point shows mostly the cost of the call, 1024 points the cost per point.
BENCHMARK(PointTransform)->Arg(1)->Arg(1024);

void FloatToHalfConversion(benchmark::State& state)
{
    std::vector<float> values(1024);
    // Runs from -150 to about 228.5, so both signs occur and all values lie far inside the half
    // range of 65504.
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<float>(i) * 0.37f - 150.0f;
    std::vector<Half> out(values.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < values.size(); ++i)
            out[i] = FloatToHalf(values[i]);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}
BENCHMARK(FloatToHalfConversion);
}
