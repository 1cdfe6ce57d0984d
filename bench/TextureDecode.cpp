// Decoding ETC1 textures where the GPU lacks the format (every upload of one),
// beside Android's reference ETC1 decoder on the same blocks. Throughput is
// in pixels; ours should be at least as fast.

#include "Runtime/Graphics/TextureDecompression.h"
#include "Runtime/Graphics/TextureFormat.h"

#include <android/ETC1/etc1.h>
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace TextureDecodeBench
{
const int kSize = 512;

std::vector<std::uint8_t> RandomBlocks()
{
    std::mt19937 random(1);
    std::vector<std::uint8_t> blocks(static_cast<std::size_t>(CalculateImageSize(kSize, kSize, kTexFormatETC_RGB4)));
    for (std::uint8_t& b : blocks)
        b = static_cast<std::uint8_t>(random());
    return blocks;
}

void ETC1DecodeOurs(benchmark::State& state)
{
    const std::vector<std::uint8_t> blocks = RandomBlocks();
    std::vector<std::uint8_t> pixels(kSize * kSize * 4);
    for (auto _ : state)
    {
        DecompressETC1(kTexFormatETC_RGB4, kSize, kSize, blocks.data(), kSize, kSize, pixels.data());
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * kSize * kSize);
}
BENCHMARK(ETC1DecodeOurs);

// The baseline: the reference decoder, which writes 3-byte pixels.
void ETC1DecodeReference(benchmark::State& state)
{
    const std::vector<std::uint8_t> blocks = RandomBlocks();
    std::vector<std::uint8_t> pixels(kSize * kSize * 3);
    for (auto _ : state)
    {
        etc1_decode_image(blocks.data(), pixels.data(), kSize, kSize, 3, kSize * 3);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * kSize * kSize);
}
BENCHMARK(ETC1DecodeReference);
} // namespace TextureDecodeBench
