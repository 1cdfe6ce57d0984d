// Image references and their operations: clipping, padding, wrapping, mip
// chains, compressed block rows and colour access with its error texts.

#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

TEST(Image, ReferencesHoldDataOnlyForUsableSizesAndFormats)
{
    std::uint8_t bytes[64] = {};
    EXPECT_TRUE(ImageReference(4, 4, 16, kTexFormatRGBA32, bytes).HasData());
    // Refused for its format: the size and row length are valid for two bytes per pixel.
    // Compressed formats are refused as well, both when wrapping memory and when allocating it.
    EXPECT_FALSE(ImageReference(4, 4, 8, kTexFormatAlpha16, bytes).HasData());
    EXPECT_FALSE(ImageReference(0, 4, 0, kTexFormatRGBA32, bytes).HasData());
    EXPECT_FALSE(ImageReference(2, 2, 2, kTexFormatDXT1, bytes).HasData());
    EXPECT_FALSE(Image(4, 4, kTexFormatETC_RGB4).HasData());
    EXPECT_TRUE(Image(4, 4, kTexFormatARGBFloat).HasData());

    // Blitting to or from an empty reference does nothing.
    Image target(4, 4, kTexFormatAlpha8);
    // The value 9 is a marker: it has to survive the blit from a source without data.
    std::memset(target.GetImageData(), 9, 16);
    BlitImage(target, ImageReference(4, 4, 8, kTexFormatAlpha16, bytes), kImageBlitCopy);
    EXPECT_EQ(target.GetImageData()[0], 9);
}

TEST(Image, ClipImage)
{
    Image image(10, 10, kTexFormatRGB24);
    // The rectangle is cut on every side: x runs from 0 to 10 after the negative start is dropped,
    // and y from 2 to 10, which leaves 10 by 8. The result points into the image and keeps its row
    // length of 30, so nothing is copied.
    const ImageReference clipped = image.ClipImage(-5, 2, 20, 20);
    EXPECT_EQ(clipped.GetWidth(), 10);
    EXPECT_EQ(clipped.GetHeight(), 8);
    EXPECT_EQ(clipped.GetImageData(), image.GetRowPtr(2));
    EXPECT_EQ(clipped.GetRowBytes(), 30);
    const ImageReference inner = image.ClipImage(3, 4, 2, 100);
    // Row 4, then 3 columns of 3 bytes each: 9 bytes in. The height of 100 shrinks to the 6 rows
    // left above row 4.
    EXPECT_EQ(inner.GetImageData(), image.GetRowPtr(4) + 9);
    EXPECT_EQ(inner.GetHeight(), 6);
    EXPECT_FALSE(image.ClipImage(12, 0, 5, 5).HasData()) << "nothing of the image is left";
}

TEST(Image, PadImageRepeatsTheLastUsedColumnAndRow)
{
    Image image(8, 8, kTexFormatAlpha8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            image.GetRowPtr(y)[x] = static_cast<std::uint8_t>(y < 3 && x < 5 ? 10 * y + x : 200);
    PadImage(image, 5, 3);
    for (int y = 0; y < 8; ++y)
    {
        const int sourceRow = std::min(y, 2);
        // Both coordinates clamp to the used part, so the corner (7, 7) takes the value of (4, 2),
        // which is 24.
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(image.GetRowPtr(y)[x], 10 * sourceRow + std::min(x, 4)) << x << "," << y;
    }
}

TEST(Image, WrapCoordinates)
{
    struct Case { int c, size, mode, expected; };
    // Repeat must give a result in range for negative input too: -9 + 16 = 7, where C++'s own
    // remainder would be -1. A size of 0 gives 0 in both modes and must not lead to a division.
    const Case cases[] = {
        { -1, 8, kTexWrapRepeat, 7 }, { -1, 8, kTexWrapClamp, 0 }, { 9, 8, kTexWrapClamp, 7 },
        { 17, 8, kTexWrapRepeat, 1 }, { -9, 8, kTexWrapRepeat, 7 }, { 5, 0, kTexWrapRepeat, 0 }, { 5, 0, kTexWrapClamp, 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(WrapCoordinate(c.c, c.size, c.mode), c.expected) << c.c << " in " << c.size << " mode " << c.mode;
}

TEST(Image, ColoursReadAndWrittenInEachLayout)
{
    // Channels are rounded, not cut off: 0.5 * 255 = 127.5 becomes 128, 0.25 gives 63.75 and so
    // 64, and 0.2 gives 51.
    const ColorRGBAf colour(1.0f, 0.5f, 0.25f, 0.2f);
    struct Case { int format; std::vector<std::uint8_t> bytes; ColorRGBA32 read; };
    const Case cases[] = {
        { kTexFormatARGB32, { 51, 255, 128, 64 }, ColorRGBA32(255, 128, 64, 51) },
        { kTexFormatRGBA32, { 255, 128, 64, 51 }, ColorRGBA32(255, 128, 64, 51) },
        { kTexFormatRGB24, { 255, 128, 64 }, ColorRGBA32(255, 128, 64, 255) },
        { kTexFormatAlpha8, { 51 }, ColorRGBA32(255, 255, 255, 51) },
    };
    for (const Case& c : cases)
    {
        Image image(1, 1, c.format);
        SetImagePixel(image, 0, 0, kTexWrapRepeat, colour);
        EXPECT_EQ(std::vector<std::uint8_t>(image.GetImageData(), image.GetImageData() + c.bytes.size()), c.bytes) << c.format;
        // What a format does not store reads back as full: RGB24 loses the alpha and returns 255,
        // while Alpha8 returns white with its alpha.
        EXPECT_EQ(GetImagePixel(image.GetImageData(), 1, 1, c.format, kTexWrapRepeat, 0, 0), c.read) << c.format;
    }
}

TEST(Image, BilinearReads)
{
    // 2x2 RGBA32, bottom row first: (0, 0) black, (1, 0) white, row 1 grey 0x40.
    std::vector<std::uint8_t> pixels = { 0, 0, 0, 0, 255, 255, 255, 255, 64, 64, 64, 64, 64, 64, 64, 64 };
    // Coordinates are scaled by the size with no half-texel shift, so 0 falls exactly on the first
    // pixel and no neighbour is mixed in.
    const ColorRGBAf origin = GetImagePixelBilinear(pixels.data(), 2, 2, kTexFormatRGBA32, kTexWrapRepeat, 0.0f, 0.0f);
    EXPECT_EQ(origin, ColorRGBAf(0, 0, 0, 0));
    // x = 1.5: half column 1, half column 0 (wrapped).
    const ColorRGBAf mixed = GetImagePixelBilinear(pixels.data(), 2, 2, kTexFormatRGBA32, kTexWrapRepeat, 0.75f, 0.0f);
    EXPECT_FLOAT_EQ(mixed.r, 0.5f);
    EXPECT_FLOAT_EQ(mixed.a, 0.5f);
    // Clamped, the same place stays on column 1.
    const ColorRGBAf clamped = GetImagePixelBilinear(pixels.data(), 2, 2, kTexFormatRGBA32, kTexWrapClamp, 0.75f, 0.0f);
    EXPECT_FLOAT_EQ(clamped.r, 1.0f);

    const std::uint8_t alpha = 128;
    // With a single pixel, all the samples wrap onto it, so the fractions have no effect on the
    // result.
    const ColorRGBAf a = GetImagePixelBilinear(&alpha, 1, 1, kTexFormatAlpha8, kTexWrapRepeat, 0.3f, 0.7f);
    EXPECT_EQ(a, ColorRGBAf(1.0f, 1.0f, 1.0f, 128.0f / 255.0f));
}

TEST(Image, BlockAccessErrors)
{
    std::vector<std::uint8_t> pixels(16 * 16 * 4, 0);
    std::vector<ColorRGBAf> colours(16 * 16);
    struct Case { int x, y, w, h; const char* message; };
    const Case cases[] = {
        { 0, 0, 0, 2, "Width and height must be positive" },
        { -1, 0, 2, 2, "Texture rectangle is out of bounds (-1 < 0)" },
        // The last failing test names the message.
        { -1, 20, 2, 2, "Texture rectangle is out of bounds (20 + 2 > 16)" },
        { 15, 3, 2, 2, "Texture rectangle is out of bounds (15 + 2 > 16)" },
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        EXPECT_FALSE(GetImagePixels(pixels.data(), 16, 16, kTexFormatRGBA32, c.x, c.y, c.w, c.h, colours.data()));
        const std::vector<std::string> messages = log.Take();
        // One message per call, even when several tests fail: in the third case both x and y are
        // out of range, and the later y test replaces the text of the x test.
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], c.message);
    }

    LogCapture log;
    // A 2x2 block needs 4 colours and 3 are offered. The next call passes 4, so it gets beyond
    // this check and fails on 15 + 2 > 16 instead.
    EXPECT_FALSE(SetImagePixels(pixels.data(), 16, 16, kTexFormatRGBA32, 0, 0, 2, 2, 3, colours.data()));
    EXPECT_EQ(log.Count("Array size must be at least width*height"), 1);
    EXPECT_FALSE(SetImagePixels(pixels.data(), 16, 16, kTexFormatRGBA32, 15, 0, 2, 2, 4, colours.data()));
    EXPECT_EQ(log.Count("Texture rectangle is out of bounds"), 1);
    EXPECT_FALSE(SetImagePixels(pixels.data(), 16, 16, kTexFormatDXT5, 0, 0, 2, 2, 4, colours.data()));
    EXPECT_FALSE(SetImagePixels(pixels.data(), 16, 16, kTexFormatRGB565, 0, 0, 2, 2, 4, colours.data()));
    // Two, because DXT5 and RGB565 are both refused for writing with the same text.
    EXPECT_EQ(log.Count("Unsupported texture format - needs to be ARGB32, RGBA32, RGB24 or Alpha8"), 2);
    // A failed read gives opaque white. Its message names DXT in addition, since reading can
    // decode those blocks while writing cannot make them.
    EXPECT_EQ(GetImagePixel(pixels.data(), 16, 16, kTexFormatETC_RGB4, 0, 0, 0), ColorRGBA32(255, 255, 255, 255));
    EXPECT_EQ(log.Count("Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or DXT"), 1);
    EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](std::uint8_t b) { return b == 0; })) << "failed writes touch nothing";
}

// A block written and read back, and a DXT block read through the decoder.
TEST(Image, BlocksRoundTripAndDXTReads)
{
    Image image(4, 3, kTexFormatARGB32);
    std::vector<ColorRGBAf> in(6);
    // Multiples of 1/255 match a stored byte exactly, which allows the strict comparison of in and
    // out below.
    for (int i = 0; i < 6; ++i)
        in[i] = ColorRGBAf(i / 255.0f, 0.0f, 1.0f, 1.0f);
    ASSERT_TRUE(SetImagePixels(image.GetImageData(), 4, 3, kTexFormatARGB32, 1, 1, 3, 2, 6, in.data()));
    std::vector<ColorRGBAf> out(6);
    ASSERT_TRUE(GetImagePixels(image.GetImageData(), 4, 3, kTexFormatARGB32, 1, 1, 3, 2, out.data()));
    EXPECT_EQ(in, out);
    // Colour 5 is row 1, column 2 of the 3-wide block. Written at (1, 1) it lands in image row 2,
    // column 3, and the + 1 steps over the alpha byte to red.
    EXPECT_EQ(image.GetRowPtr(2)[3 * 4 + 1], 5) << "row y + 1, column x + 2";

    // An 8x4 DXT1 image: the left block solid 0xF800 (red), the right 0x001F (blue).
    const std::uint8_t dxt1[16] = { 0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0, 0x1F, 0x00, 0x1F, 0x00, 0, 0, 0, 0 };
    std::vector<ColorRGBAf> texels(6 * 2);
    // Columns 1 to 6 span both blocks: the first texel is at x = 1 in the red one, and texel 5 at
    // x = 6 in the blue one.
    ASSERT_TRUE(GetImagePixels(dxt1, 8, 4, kTexFormatDXT1, 1, 2, 6, 2, texels.data()));
    EXPECT_EQ(texels[0], ColorRGBAf(1, 0, 0, 1));
    EXPECT_EQ(texels[5], ColorRGBAf(0, 0, 1, 1));
    // With repeat, x = -1 wraps to column 7, in the blue block.
    EXPECT_EQ(GetImagePixel(dxt1, 8, 4, kTexFormatDXT1, kTexWrapRepeat, -1, 0), ColorRGBA32(0, 0, 255, 255));
}

TEST(Image, MipChainsAndCompressedBlockRows)
{
    // 4x2 Alpha8 chain: 4x2, 2x1, 1x1.
    std::vector<std::uint8_t> chain(8 + 2 + 1, 0);
    const std::uint8_t level0[8] = { 0, 100, 20, 40, 200, 100, 60, 80 };
    std::copy(level0, level0 + 8, chain.begin());
    CreateMipMaps(chain.data(), 4, 2, 1, 1, kTexFormatAlpha8);
    // Each smaller pixel is the mean of the ones it covers: (0 + 100 + 200 + 100) / 4 = 100 and
    // (20 + 40 + 60 + 80) / 4 = 50. The last level has one row to draw on, so it averages two
    // pixels: (100 + 50) / 2 = 75.
    EXPECT_EQ(chain[8], 100);
    EXPECT_EQ(chain[9], 50);
    EXPECT_EQ(chain[10], 75);

    // 8x4 DXT1 (two blocks) into a 16x8 level: one row copied, the rest cleared.
    std::vector<std::uint8_t> source(16);
    for (int i = 0; i < 16; ++i)
        source[i] = static_cast<std::uint8_t>(i + 1);
    // Filled with 0xEE so that bytes the copy fails to clear stand out. The level takes 4 by 2
    // blocks of 8 bytes, 64 in all.
    std::vector<std::uint8_t> destination(CalculateImageSize(16, 8, kTexFormatDXT1), 0xEE);
    CopyCompressedImageBlocks(kTexFormatDXT1, source.data(), 8, 4, destination.data(), 16, 8, true);
    EXPECT_TRUE(std::equal(source.begin(), source.end(), destination.begin()));
    // The 48 cleared bytes are the right half of the first block row and the whole second one.
    EXPECT_TRUE(std::all_of(destination.begin() + 16, destination.end(), [](std::uint8_t b) { return b == 0; }));
}
