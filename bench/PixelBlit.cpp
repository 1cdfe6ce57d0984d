// The pixel blitter on the image work of uploads and mip chains: converting
// RGBA32 to ARGB32 and stretching bilinearly, each beside a memcpy of the
// bytes it writes (the floor any pixel pass stands on). Both should stay
// within 4x of the copy.

#include "External/PixelBlitter/PixelBlitter.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
using namespace PixelBlitter;

const PixelFormat kRGBA32 { 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000, false };
const PixelFormat kARGB32 { 32, 0x0000FF00, 0x00FF0000, 0xFF000000, 0x000000FF, false };
const int kSize = 1024;

std::vector<std::uint8_t> Pattern(int width, int height)
{
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(width) * height * 4);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 31 + (i >> 10));
    return bytes;
}

void ConvertRGBA32ToARGB32(benchmark::State& state)
{
    std::vector<std::uint8_t> in = Pattern(kSize, kSize), out(in.size());
    const Surface source { kSize, kSize, kSize * 4, kRGBA32, in.data() };
    const Surface destination { kSize, kSize, kSize * 4, kARGB32, out.data() };
    for (auto _ : state)
    {
        Blit(destination, source, kBlitCopy);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(out.size()));
}
BENCHMARK(ConvertRGBA32ToARGB32);

// Upscaling 512 -> 1024, as the scaled copy of a non-power-of-two texture does.
void StretchBilinearRGBA32(benchmark::State& state)
{
    std::vector<std::uint8_t> in = Pattern(kSize / 2 + 37, kSize / 2 + 11), out(static_cast<std::size_t>(kSize) * kSize * 4);
    const Surface source { kSize / 2 + 37, kSize / 2 + 11, (kSize / 2 + 37) * 4, kRGBA32, in.data() };
    const Surface destination { kSize, kSize, kSize * 4, kRGBA32, out.data() };
    for (auto _ : state)
    {
        Blit(destination, source, kBlitStretchBilinear);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(out.size()));
}
BENCHMARK(StretchBilinearRGBA32);

// The baseline: the same number of bytes copied.
void MemcpyBaseline(benchmark::State& state)
{
    std::vector<std::uint8_t> in = Pattern(kSize, kSize), out(in.size());
    for (auto _ : state)
    {
        std::memcpy(out.data(), in.data(), in.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(out.size()));
}
BENCHMARK(MemcpyBaseline);
}
