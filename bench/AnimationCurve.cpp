// Curve evaluation as animation sampling does it: 50 animated objects of 20
// bones with 3 float curves each (3,000 curves), all evaluated at one time
// that moves on every frame. Each case runs beside a baseline over the same
// keys and times: a binary search for the segment, then the Hermite formula.
//
// Hits: the time moves 1/600 s a frame, so almost every evaluation stays in
// the segment its cache holds. Crossings: the time moves one key spacing a
// frame, so every evaluation enters a new segment.
//
// The counter "allocations" counts operator new calls during the timed loop.

#include "Runtime/Animation/AnimationCurve.h"

#include "bench/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

namespace
{
const int kCurveCount = 50 * 20 * 3;
const int kKeyCount = 10;
const float kKeySpacing = 0.5f;
const float kLength = kKeySpacing * (kKeyCount - 1);

std::vector<AnimationCurve> MakeCurves()
{
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> values(-2.0f, 2.0f);
    std::vector<AnimationCurve> curves(kCurveCount);
    for (AnimationCurve& curve : curves)
    {
        for (int k = 0; k < kKeyCount; ++k)
            curve.AddKey(Keyframe(k * kKeySpacing, values(random), values(random), values(random)));
    }
    return curves;
}

// The reference: search from scratch, then interpolate.
float SearchAndInterpolate(const AnimationCurve& curve, float time)
{
    const Keyframe* keys = curve.GetKeys().data();
    const int n = curve.GetKeyCount();
    if (time <= keys[0].time)
        return keys[0].value;
    if (time >= keys[n - 1].time)
        return keys[n - 1].value;
    const Keyframe* right = std::upper_bound(keys, keys + n, time, [](float t, const Keyframe& key) { return t < key.time; });
    const Keyframe* left = right - 1;
    const float dx = right->time - left->time;
    return HermiteInterpolate((time - left->time) / dx, left->value, left->outSlope * dx, right->inSlope * dx, right->value);
}

// Inside the keys, away from both ends.
float FrameTime(long frame, float step)
{
    return 0.1f + std::fmod(static_cast<float>(frame) * step, kLength - 0.2f);
}

template<bool kCached>
void EvaluateCurves(benchmark::State& state, float step)
{
    std::vector<AnimationCurve> curves = MakeCurves();
    // Where sampling would write the values.
    std::vector<float> values(curves.size());
    long frame = 0;
    gAllocations = 0;
    for (auto _ : state)
    {
        const float time = FrameTime(frame++, step);
        for (size_t i = 0; i < curves.size(); ++i)
            values[i] = kCached ? curves[i].Evaluate(time) : SearchAndInterpolate(curves[i], time);
        benchmark::DoNotOptimize(values.data());
        benchmark::ClobberMemory();
    }
    state.counters["allocations"] = static_cast<double>(gAllocations.load());
    state.counters["per_evaluate"] = benchmark::Counter(static_cast<double>(kCurveCount), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(state.iterations() * kCurveCount);
}

void CurveEvaluate_CacheHits(benchmark::State& state)
{
    EvaluateCurves<true>(state, 1.0f / 600.0f);
}
BENCHMARK(CurveEvaluate_CacheHits);

void CurveEvaluate_CacheHits_Baseline(benchmark::State& state)
{
    EvaluateCurves<false>(state, 1.0f / 600.0f);
}
BENCHMARK(CurveEvaluate_CacheHits_Baseline);

void CurveEvaluate_SegmentCrossings(benchmark::State& state)
{
    EvaluateCurves<true>(state, kKeySpacing);
}
BENCHMARK(CurveEvaluate_SegmentCrossings);

void CurveEvaluate_SegmentCrossings_Baseline(benchmark::State& state)
{
    EvaluateCurves<false>(state, kKeySpacing);
}
BENCHMARK(CurveEvaluate_SegmentCrossings_Baseline);
} // namespace
