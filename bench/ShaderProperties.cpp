// Property lookups as a draw makes them: a built-in id (read from the
// device's block by its low bits), a hit in a material's table of 16 vectors,
// and a miss that falls back to the global table; beside the baseline, a
// plain indexed read of the same four floats.

#include "bench/BenchDevice.h"
#include "Runtime/Shaders/PropertyTable.h"
#include "Runtime/Shaders/Shader.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
struct Tables
{
    Matscript::PropertyTable material;
    std::vector<FastPropertyName> names;

    Tables()
    {
        InitializeGlobalShaderProperties();
        for (int i = 0; i < 16; ++i)
        {
            names.emplace_back(("_Bench" + std::to_string(i)).c_str());
            material.SetVector(names.back(), Vector4f(float(i), 1, 2, 3));
        }
        Matscript::GetGlobalProperties()->SetVector(FastPropertyName("_BenchGlobal"), Vector4f(4, 5, 6, 7));
    }
};

float Sum(const float* v)
{
    return v[0] + v[1] + v[2] + v[3];
}
}

static void BM_IndexedReadBaseline(benchmark::State& state)
{
    static float block[74][4] = {};
    int index = 42;
    benchmark::DoNotOptimize(index);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(index);
        benchmark::DoNotOptimize(Sum(block[index]));
    }
}
BENCHMARK(BM_IndexedReadBaseline);

// One vector lookup of name per iteration, as a pass's value would make it.
static void RunLookups(benchmark::State& state, const Tables& tables, FastPropertyName name)
{
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(name);
        benchmark::DoNotOptimize(Sum(Matscript::PropertyTable::GetVector(&tables.material, name)));
    }
}

static void BM_LookupBuiltinVector(benchmark::State& state)
{
    BenchDevice bench;
    if (!bench.Get())
    {
        state.SkipWithError("no OpenGL ES 1.1 context");
        return;
    }
    Tables tables;
    RunLookups(state, tables, FastPropertyName("_Time"));
}
BENCHMARK(BM_LookupBuiltinVector);

static void BM_LookupTableHitOf16(benchmark::State& state)
{
    Tables tables;
    RunLookups(state, tables, tables.names[11]);
}
BENCHMARK(BM_LookupTableHitOf16);

static void BM_LookupGlobalFallback(benchmark::State& state)
{
    Tables tables;
    RunLookups(state, tables, FastPropertyName("_BenchGlobal"));
}
BENCHMARK(BM_LookupGlobalFallback);
