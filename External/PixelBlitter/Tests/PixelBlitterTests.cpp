// The pixel blitter kit: conversions by channel masks, the three blit modes,
// row flipping and what it refuses.

#include "External/PixelBlitter/PixelBlitter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace PixelBlitter::PixelBlitterTests
{

namespace
{
const PixelFormat kRGBA32 { 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000, false };
const PixelFormat kARGB32 { 32, 0x0000FF00, 0x00FF0000, 0xFF000000, 0x000000FF, false };
const PixelFormat kRGB24 { 24, 0x0000FF, 0x00FF00, 0xFF0000, 0, false };
const PixelFormat kAlpha8 { 8, 0, 0, 0, 0xFF, false };
const PixelFormat kARGB4444 { 16, 0x0F00, 0x00F0, 0x000F, 0xF000, false };
const PixelFormat kRGB565 { 16, 0xF800, 0x07E0, 0x001F, 0, false };
const PixelFormat kFloat { 128, 2, 4, 8, 1, true };

Surface Make(std::vector<std::uint8_t>& bytes, int width, int height, const PixelFormat& format)
{
    const int bpp = format.bitsPerPixel / 8;
    bytes.resize(static_cast<std::size_t>(width) * height * bpp);
    return Surface { width, height, width * bpp, format, bytes.data() };
}
}

// One pixel of (R, G, B, A) = (0x12, 0x34, 0x56, 0x78) through each format.
TEST(PixelBlitter, ConvertsByChannelMasks)
{
    struct Case { const char* name; PixelFormat from; std::vector<std::uint8_t> in; PixelFormat to; std::vector<std::uint8_t> out; };
    const Case cases[] = {
        { "RGBA32 to ARGB32", kRGBA32, { 0x12, 0x34, 0x56, 0x78 }, kARGB32, { 0x78, 0x12, 0x34, 0x56 } },
        { "ARGB32 to RGBA32", kARGB32, { 0x78, 0x12, 0x34, 0x56 }, kRGBA32, { 0x12, 0x34, 0x56, 0x78 } },
        { "RGBA32 to RGB24 drops alpha", kRGBA32, { 0x12, 0x34, 0x56, 0x78 }, kRGB24, { 0x12, 0x34, 0x56 } },
        { "RGB24 to RGBA32 is opaque", kRGB24, { 0x12, 0x34, 0x56 }, kRGBA32, { 0x12, 0x34, 0x56, 0xFF } },
        { "Alpha8 to RGBA32 is white", kAlpha8, { 0x78 }, kRGBA32, { 0xFF, 0xFF, 0xFF, 0x78 } },
        { "RGBA32 to Alpha8", kRGBA32, { 0x12, 0x34, 0x56, 0x78 }, kAlpha8, { 0x78 } },
        // Narrowing keeps the top bits: word 0x7135 (little-endian 0x35, 0x71).
        { "RGBA32 to ARGB4444", kRGBA32, { 0x12, 0x34, 0x56, 0x78 }, kARGB4444, { 0x35, 0x71 } },
        // Widening repeats them: nibble 0x7 becomes 0x77.
        { "ARGB4444 to RGBA32", kARGB4444, { 0x35, 0x71 }, kRGBA32, { 0x11, 0x33, 0x55, 0x77 } },
        // 5-6-5 of (0x12, 0x34, 0x56): 00010 001101 01010 = 0x11AA.
        { "RGBA32 to RGB565", kRGBA32, { 0x12, 0x34, 0x56, 0x78 }, kRGB565, { 0xAA, 0x11 } },
        { "RGB565 to RGB24", kRGB565, { 0xFF, 0xFF }, kRGB24, { 0xFF, 0xFF, 0xFF } },
        { "RGB565 to RGB24, black", kRGB565, { 0x00, 0x00 }, kRGB24, { 0x00, 0x00, 0x00 } },
    };
    for (const Case& c : cases)
    {
        std::vector<std::uint8_t> in = c.in, out;
        const Surface source { 1, 1, static_cast<int>(in.size()), c.from, in.data() };
        const Surface destination = Make(out, 1, 1, c.to);
        ASSERT_TRUE(Blit(destination, source, kBlitCopy)) << c.name;
        EXPECT_EQ(out, c.out) << c.name;
    }
}

// A copy takes the overlapping rectangle and honours each side's row distance.
TEST(PixelBlitter, CopyTakesTheOverlapAndRowDistances)
{
    std::vector<std::uint8_t> in(3 * 10, 0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            in[y * 10 + x] = static_cast<std::uint8_t>(10 * y + x);
    const Surface source { 3, 3, 10, kAlpha8, in.data() };
    std::vector<std::uint8_t> out(2 * 2 * 4, 0xEE);
    const Surface destination { 2, 2, 8, kRGBA32, out.data() };
    ASSERT_TRUE(Blit(destination, source, kBlitCopy));
    EXPECT_EQ(out[3], 0);
    EXPECT_EQ(out[7], 1);
    EXPECT_EQ(out[11], 10);
    EXPECT_EQ(out[15], 11);
}

TEST(PixelBlitter, NearestStretchRepeatsPixels)
{
    std::vector<std::uint8_t> in = { 1, 2, 3, 4 }, out;
    const Surface source { 2, 2, 2, kAlpha8, in.data() };
    const Surface destination = Make(out, 4, 4, kAlpha8);
    ASSERT_TRUE(Blit(destination, source, kBlitStretchNearest));
    const std::vector<std::uint8_t> expected = { 1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4 };
    EXPECT_EQ(out, expected);
    // Shrinking picks the pixel under each destination centre.
    std::vector<std::uint8_t> small;
    const Surface half = Make(small, 1, 1, kAlpha8);
    ASSERT_TRUE(Blit(half, destination, kBlitStretchNearest));
    EXPECT_EQ(small[0], 4);
}

TEST(PixelBlitter, BilinearHalvingAveragesEachSquare)
{
    // RGBA32 4x2 -> 2x1: each output is the mean of a 2x2 square.
    std::vector<std::uint8_t> in = {
        0, 0, 0, 0, 100, 100, 100, 100, 10, 20, 30, 40, 10, 20, 30, 40,
        200, 200, 200, 200, 100, 100, 100, 100, 50, 60, 70, 80, 50, 60, 70, 80,
    };
    const Surface source { 4, 2, 16, kRGBA32, in.data() };
    std::vector<std::uint8_t> out;
    const Surface destination = Make(out, 2, 1, kRGBA32);
    ASSERT_TRUE(Blit(destination, source, kBlitStretchBilinear));
    const std::vector<std::uint8_t> expected = { 100, 100, 100, 100, 30, 40, 50, 60 };
    EXPECT_EQ(out, expected);

    // The same into ARGB32 and through RGB24 gives the same colours.
    std::vector<std::uint8_t> argb;
    ASSERT_TRUE(Blit(Make(argb, 2, 1, kARGB32), source, kBlitStretchBilinear));
    EXPECT_EQ(argb, (std::vector<std::uint8_t> { 100, 100, 100, 100, 60, 30, 40, 50 }));
}

TEST(PixelBlitter, BilinearEnlargingBlendsNeighboursAndKeepsEdges)
{
    std::vector<std::uint8_t> in = { 0, 255 }, out;
    const Surface source { 2, 1, 2, kAlpha8, in.data() };
    const Surface destination = Make(out, 4, 1, kAlpha8);
    ASSERT_TRUE(Blit(destination, source, kBlitStretchBilinear));
    // Centres at source positions -0.25, 0.25, 0.75, 1.25; the outer ones clamp.
    EXPECT_EQ(out, (std::vector<std::uint8_t> { 0, 64, 191, 255 }));
}

// Wide rows take the vector paths, several pixels at a time; every pixel must
// still be the two-stage blend of its own neighbours: each source row
// stretched ((left * (256 - w) + right * w + 128) >> 8), then the two rows
// blended the same way. Odd sizes leave tails to the scalar loop; the
// narrowest sources and the reductions past half cannot use the windowed
// path and take the pairwise one.
TEST(PixelBlitter, BilinearWideRowsMatchThePerPixelBlend)
{
    struct Case
    {
        const char* name;
        int sw, sh, dw, dh;
    };
    const Case cases[] = {
        { "enlarging, odd sizes", 13, 4, 37, 9 },
        { "enlarging a four-pixel row", 4, 2, 29, 3 },
        { "enlarging a three-pixel row", 3, 2, 20, 3 },
        { "halving", 34, 6, 17, 3 },
        { "reducing past half", 41, 3, 9, 2 },
        { "one row, many blocks", 61, 1, 203, 2 },
    };
    // The widest loops this processor has and the plain ones.
    for (bool plainOnly : { false, true })
    {
        SetPlainKernelsOnly(plainOnly);
        SCOPED_TRACE(plainOnly ? "plain loops" : "widest loops");
        for (const Case& k : cases)
        {
            SCOPED_TRACE(k.name);
            std::vector<std::uint8_t> in(static_cast<std::size_t>(k.sw) * k.sh * 4);
            for (std::size_t i = 0; i < in.size(); ++i)
                in[i] = static_cast<std::uint8_t>(i * 67 + (i >> 3) * 13);
            const Surface source { k.sw, k.sh, k.sw * 4, kRGBA32, in.data() };
            std::vector<std::uint8_t> out;
            ASSERT_TRUE(Blit(Make(out, k.dw, k.dh, kRGBA32), source, kBlitStretchBilinear));

            // Left tap and right weight (in 256ths) of destination i over n source pixels.
            auto tap = [](int i, int n, int m, int& left, int& w) {
                long long position = ((2LL * i + 1) * n * 256) / (2LL * m) - 128;
                position = position < 0 ? 0 : position;
                left = static_cast<int>(position >> 8);
                w = static_cast<int>(position & 255);
                if (left >= n - 1)
                {
                    left = n - 1;
                    w = 0;
                }
            };
            auto stretched = [&](int sy, int x, int c) {
                int left, w;
                tap(x, k.sw, k.dw, left, w);
                const int right = std::min(left + 1, k.sw - 1);
                return (in[(sy * k.sw + left) * 4 + c] * (256 - w) + in[(sy * k.sw + right) * 4 + c] * w + 128) >> 8;
            };
            int mismatches = 0;
            for (int y = 0; y < k.dh; ++y)
            {
                int top, wy;
                tap(y, k.sh, k.dh, top, wy);
                const int bottom = std::min(top + 1, k.sh - 1);
                for (int x = 0; x < k.dw; ++x)
                {
                    for (int c = 0; c < 4; ++c)
                    {
                        const int expected = (stretched(top, x, c) * (256 - wy) + stretched(bottom, x, c) * wy + 128) >> 8;
                        if (out[(static_cast<std::size_t>(y) * k.dw + x) * 4 + c] != expected && mismatches++ == 0)
                            ADD_FAILURE() << "pixel (" << x << ", " << y << ") channel " << c;
                    }
                }
            }
            EXPECT_EQ(mismatches, 0);
        }
    }
    SetPlainKernelsOnly(false);
}

// Rows of 32-bit pixels take the vector shuffle eight at a time and leave the
// rest to the scalar loop; every pixel must come out as the per-channel rule
// says, a channel the source lacks full and a byte no channel holds zero.
TEST(PixelBlitter, WideWordRowsMatchThePerChannelRule)
{
    const PixelFormat kBGRX32 { 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0, false };
    const PixelFormat kXRGB32 { 32, 0x0000FF00, 0x00FF0000, 0xFF000000, 0, false };
    struct Case
    {
        const char* name;
        PixelFormat from, to;
        int width;
    };
    const Case cases[] = {
        { "RGBA32 to ARGB32, whole blocks", kRGBA32, kARGB32, 32 },
        { "ARGB32 to RGBA32 with a tail", kARGB32, kRGBA32, 29 },
        { "narrower than a block", kRGBA32, kARGB32, 5 },
        { "no alpha in the source is opaque", kBGRX32, kRGBA32, 19 },
        { "alpha dropped leaves its byte zero", kRGBA32, kXRGB32, 19 },
    };
    auto channelOf = [](const PixelFormat& f, int c) {
        const std::uint32_t masks[4] = { f.redMask, f.greenMask, f.blueMask, f.alphaMask };
        return masks[c];
    };
    for (bool plainOnly : { false, true })
    {
        SetPlainKernelsOnly(plainOnly);
        SCOPED_TRACE(plainOnly ? "plain loops" : "widest loops");
        for (const Case& k : cases)
        {
            SCOPED_TRACE(k.name);
            const int height = 3;
            std::vector<std::uint8_t> in(static_cast<std::size_t>(k.width) * height * 4), out;
            for (std::size_t i = 0; i < in.size(); ++i)
                in[i] = static_cast<std::uint8_t>(i * 67 + (i >> 3) * 13);
            const Surface source { k.width, height, k.width * 4, k.from, in.data() };
            ASSERT_TRUE(Blit(Make(out, k.width, height, k.to), source, kBlitCopy));
            int mismatches = 0;
            for (std::size_t p = 0; p < in.size() / 4; ++p)
            {
                std::uint32_t word, expected = 0;
                std::memcpy(&word, &in[4 * p], 4);
                for (int c = 0; c < 4; ++c)
                {
                    const std::uint32_t fromMask = channelOf(k.from, c), toMask = channelOf(k.to, c);
                    if (toMask == 0)
                        continue;
                    const std::uint32_t value = fromMask ? (word & fromMask) >> __builtin_ctz(fromMask) : 0xFF;
                    expected |= value << __builtin_ctz(toMask);
                }
                std::uint32_t got;
                std::memcpy(&got, &out[4 * p], 4);
                if (got != expected && mismatches++ == 0)
                    ADD_FAILURE() << "pixel " << p << ": " << std::hex << got << " instead of " << expected;
            }
            EXPECT_EQ(mismatches, 0);
        }
    }
    SetPlainKernelsOnly(false);
}

TEST(PixelBlitter, FloatFormatsAreOnlyCopiedUnchanged)
{
    std::vector<std::uint8_t> in(2 * 2 * 16, 7), out;
    const Surface source { 2, 2, 32, kFloat, in.data() };
    EXPECT_TRUE(Blit(Make(out, 2, 2, kFloat), source, kBlitCopy));
    EXPECT_EQ(out, in);
    std::vector<std::uint8_t> larger, bytes;
    EXPECT_FALSE(Blit(Make(larger, 4, 4, kFloat), source, kBlitStretchBilinear));
    EXPECT_FALSE(Blit(Make(bytes, 2, 2, kRGBA32), source, kBlitCopy));
    EXPECT_FALSE(Blit(Make(larger, 2, 2, kFloat), Surface { 2, 2, 8, kRGBA32, in.data() }, kBlitCopy));
    EXPECT_EQ(bytes, std::vector<std::uint8_t>(16, 0)) << "a refused blit writes nothing";
    EXPECT_EQ(larger, std::vector<std::uint8_t>(64, 0)) << "a refused blit writes nothing";
}

TEST(PixelBlitter, RefusesUnusableSurfaces)
{
    std::vector<std::uint8_t> bytes(64, 1);
    const Surface good { 2, 2, 8, kRGBA32, bytes.data() };
    const Surface cases[] = {
        { 2, 2, 8, kRGBA32, nullptr },
        { 0, 2, 8, kRGBA32, bytes.data() },
        { 2, -1, 8, kRGBA32, bytes.data() },
        { 2, 2, 4, kRGBA32, bytes.data() },                                 // rows overlap
        { 2, 2, 8, PixelFormat { 12, 0xF, 0, 0, 0, false }, bytes.data() }, // no such pixel size
        { 2, 2, 8, PixelFormat { 32, 0xF0F, 0, 0, 0, false }, bytes.data() }, // split channel
        { 2, 2, 8, PixelFormat { 16, 0x1FFFF, 0, 0, 0, false }, bytes.data() }, // mask outside the pixel
    };
    for (const Surface& bad : cases)
    {
        EXPECT_FALSE(Blit(good, bad, kBlitCopy));
        EXPECT_FALSE(Blit(bad, good, kBlitStretchBilinear));
    }
}

TEST(PixelBlitter, FlipRowsReversesRows)
{
    std::vector<std::uint8_t> bytes = { 1, 2, 0, 3, 4, 0, 5, 6, 0 };
    const Surface surface { 2, 3, 3, kAlpha8, bytes.data() };
    ASSERT_TRUE(FlipRows(surface));
    EXPECT_EQ(bytes, (std::vector<std::uint8_t> { 5, 6, 0, 3, 4, 0, 1, 2, 0 }));
    EXPECT_FALSE(FlipRows(Surface { 2, 3, 3, kAlpha8, nullptr }));
}
} // namespace PixelBlitter::PixelBlitterTests
