// The graphics device's state cache: what a setter costs when GL already has
// the value (the common case in a steady frame), and what routing GL calls
// through the device's function table adds to a call into the driver.

#include "bench/BenchDevice.h"
#include "Runtime/GfxDevice/opengles/GLESFunctions.h"

#include <benchmark/benchmark.h>

static void BM_EnableScissorCached(benchmark::State& state)
{
    BenchDevice bench;
    if (!bench.Get())
    {
        state.SkipWithError("no OpenGL ES 1.1 context");
        return;
    }
    GfxDevice& device = *bench.Get();
    device.EnableScissor(true);
    for (auto _ : state)
    {
        device.EnableScissor(true);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_EnableScissorCached);

static void BM_SetViewportCached(benchmark::State& state)
{
    BenchDevice bench;
    if (!bench.Get())
    {
        state.SkipWithError("no OpenGL ES 1.1 context");
        return;
    }
    GfxDevice& device = *bench.Get();
    device.SetViewport(0, 0, 32, 32);
    for (auto _ : state)
    {
        device.SetViewport(0, 0, 32, 32);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SetViewportCached);

// A cache miss: the scissor test toggled, so every call reaches the driver.
static void BM_EnableScissorToggled(benchmark::State& state)
{
    BenchDevice bench;
    if (!bench.Get())
    {
        state.SkipWithError("no OpenGL ES 1.1 context");
        return;
    }
    GfxDevice& device = *bench.Get();
    bool on = false;
    for (auto _ : state)
    {
        on = !on;
        device.EnableScissor(on);
    }
}
BENCHMARK(BM_EnableScissorToggled);

// The same driver call made directly and through the table.
static void BM_DriverCallDirect(benchmark::State& state)
{
    BenchDevice bench;
    if (!bench.Get())
    {
        state.SkipWithError("no OpenGL ES 1.1 context");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(glIsEnabled(GL_SCISSOR_TEST));
}
BENCHMARK(BM_DriverCallDirect);

static void BM_DriverCallThroughTable(benchmark::State& state)
{
    BenchDevice bench;
    if (!bench.Get())
    {
        state.SkipWithError("no OpenGL ES 1.1 context");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(gGL.glIsEnabled(GL_SCISSOR_TEST));
}
BENCHMARK(BM_DriverCallThroughTable);
