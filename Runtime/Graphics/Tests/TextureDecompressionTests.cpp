// The compressed-format decoders against independent references: Android's
// ETC1 codec library and libsquish, on random blocks and on the blocks whose
// modes are easy to get wrong.

#include "Runtime/Graphics/TextureDecompression.h"
#include "Runtime/Graphics/TextureFormat.h"

#include <android/ETC1/etc1.h>
#include <squish.h>

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{
// Takes the low eight bits of each mt19937 value. The standard fixes that sequence for a given
// seed, so a block number in a failure message names the same bytes on the next run.
std::vector<std::uint8_t> RandomBytes(std::size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes(count);
    for (std::uint8_t& b : bytes)
        b = static_cast<std::uint8_t>(random());
    return bytes;
}
}

// Decodes one 8-byte block at a time as a 4x4 image, so that destination and block have the same
// size and pixel p is the same texel in both outputs.
TEST(ETC1Decoder, MatchesTheReferenceOnRandomBlocks)
{
    const int kBlocks = 4096;
    const std::vector<std::uint8_t> blocks = RandomBytes(kBlocks * 8, 27);
    for (int i = 0; i < kBlocks; ++i)
    {
        // The reference writes three bytes a pixel, 48 in a block, and the decoder four: pixel 5
        // starts at byte 15 here and at byte 20 in decoded.
        std::uint8_t expected[ETC1_DECODED_BLOCK_SIZE];
        etc1_decode_block(&blocks[i * 8], expected);
        std::uint8_t decoded[64];
        ASSERT_TRUE(DecompressETC1(kTexFormatETC_RGB4, 4, 4, &blocks[i * 8], 4, 4, decoded));
        for (int p = 0; p < 16; ++p)
        {
            ASSERT_EQ(decoded[4 * p + 0], expected[3 * p + 0]) << "block " << i << " pixel " << p;
            ASSERT_EQ(decoded[4 * p + 1], expected[3 * p + 1]) << "block " << i << " pixel " << p;
            ASSERT_EQ(decoded[4 * p + 2], expected[3 * p + 2]) << "block " << i << " pixel " << p;
            // ETC1 stores no alpha, so the fourth byte has to come out opaque.
            ASSERT_EQ(decoded[4 * p + 3], 255) << "block " << i << " pixel " << p;
        }
    }
}

// Individual mode, base colour 0, table row 0, every index 0: 0 + 2.
TEST(ETC1Decoder, AllZeroBlockIsTwoTwoTwo)
{
    const std::uint8_t block[8] = {};
    std::uint8_t decoded[64];
    ASSERT_TRUE(DecompressETC1(kTexFormatETC_RGB4, 4, 4, block, 4, 4, decoded));
    for (int p = 0; p < 16; ++p)
    {
        EXPECT_EQ(decoded[4 * p + 0], 2);
        EXPECT_EQ(decoded[4 * p + 1], 2);
        EXPECT_EQ(decoded[4 * p + 2], 2);
        EXPECT_EQ(decoded[4 * p + 3], 255);
    }
}

// A 6x5 image: 2x2 blocks laid out row by row into an 8-wide destination.
TEST(ETC1Decoder, ImagesOfPartialBlocksMatchTheReference)
{
    const int width = 6, height = 5;
    // Both 6 and 5 round up to 8, which makes four blocks of 8 bytes, 32 in all.
    const std::vector<std::uint8_t> data = RandomBytes(etc1_get_encoded_data_size(width, height), 5);
    std::vector<std::uint8_t> expected(width * height * 3);
    ASSERT_EQ(etc1_decode_image(data.data(), expected.data(), width, height, 3, width * 3), 0);
    // The destination holds whole blocks, 8x8 pixels, because the last column and row of blocks
    // reach past the 6x5 image.
    std::vector<std::uint8_t> decoded(8 * 8 * 4);
    ASSERT_TRUE(DecompressETC1(kTexFormatETC_RGB4, width, height, data.data(), 8, 8, decoded.data()));
    // Compares the visible 6x5 part. The strides differ: pixel (1,2) is at (2 * 8 + 1) * 4 = 68 in
    // decoded and at (2 * 6 + 1) * 3 = 39 in expected.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(decoded[(y * 8 + x) * 4 + c], expected[(y * width + x) * 3 + c]) << x << "," << y;
    // DXT1 also has 8-byte blocks, so the refusal has to come from the format id and not from the
    // data size.
    EXPECT_FALSE(DecompressETC1(kTexFormatDXT1, 4, 4, data.data(), 4, 4, decoded.data()));
}

// Compares all 64 bytes of a block, alpha included, for exact equality: the rounding of
// interpolated colours and alphas has to agree with libsquish too.
TEST(DXTDecoder, MatchesTheReferenceOnRandomBlocks)
{
    struct Case { int format; int squishFlag; int blockBytes; };
    const Case cases[] = {
        { kTexFormatDXT1, squish::kDxt1, 8 },
        { kTexFormatDXT3, squish::kDxt3, 16 },
        { kTexFormatDXT5, squish::kDxt5, 16 },
    };
    const int kBlocks = 4096;
    for (const Case& c : cases)
    {
        // The format id serves as the seed, which gives the three formats different random bytes.
        const std::vector<std::uint8_t> blocks = RandomBytes(kBlocks * c.blockBytes, c.format);
        for (int i = 0; i < kBlocks; ++i)
        {
            const std::uint8_t* block = &blocks[i * c.blockBytes];
            std::uint8_t expected[64];
            squish::Decompress(expected, block, c.squishFlag);
            std::uint8_t decoded[64];
            ASSERT_TRUE(DecompressDXT(c.format, 4, 4, block, 4, 4, decoded));
            for (int b = 0; b < 64; ++b)
                ASSERT_EQ(decoded[b], expected[b]) << "format " << c.format << " block " << i << " byte " << b;
        }
    }
}

// DXT1 with the first colour not above the second: three colours and a
// transparent black; the same colour block in DXT3 keeps four colours.
TEST(DXTDecoder, ThreeColourModeOnlyInDXT1)
{
    // Colours 0x0000 and 0xFFFF, every index 3.
    const std::uint8_t dxt1[8] = { 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF };
    std::uint8_t decoded[64];
    ASSERT_TRUE(DecompressDXT(kTexFormatDXT1, 4, 4, dxt1, 4, 4, decoded));
    // Index 3 selects the transparent black, so colour and alpha are both 0.
    EXPECT_EQ(decoded[0], 0);
    EXPECT_EQ(decoded[3], 0);

    std::uint8_t dxt3[16];
    // A DXT3 block starts with 8 bytes of explicit alpha, four bits a pixel. All bits set gives 15
    // for a pixel, which widens to 255; the colour block follows.
    std::fill(dxt3, dxt3 + 8, 0xFF);
    std::copy(dxt1, dxt1 + 8, dxt3 + 8);
    ASSERT_TRUE(DecompressDXT(kTexFormatDXT3, 4, 4, dxt3, 4, 4, decoded));
    EXPECT_EQ(decoded[0], 170); // (0 + 2 * 255) / 3
    EXPECT_EQ(decoded[3], 255);
}

// PVRTC blocks are not really decoded: the call succeeds and fills the destination with
// kUndecodablePixel, whatever the data holds.
TEST(TextureDecompression, PVRTCBecomesAnOpaqueColour)
{
    std::vector<std::uint8_t> data(CalculateImageSize(8, 8, kTexFormatPVRTC_RGBA4), 0x5A);
    std::vector<std::uint8_t> decoded(8 * 8 * 4, 0);
    ASSERT_TRUE(DecompressNativeTextureFormat(kTexFormatPVRTC_RGBA4, 8, 8, data.data(), 8, 8, decoded.data()));
    for (int p = 0; p < 64; ++p)
        ASSERT_EQ(std::vector<std::uint8_t>(decoded.begin() + 4 * p, decoded.begin() + 4 * p + 4),
                  std::vector<std::uint8_t>(kUndecodablePixel, kUndecodablePixel + 4));
    // An uncompressed format is refused, so a caller must check the format before asking for a
    // decode.
    EXPECT_FALSE(DecompressNativeTextureFormat(kTexFormatRGBA32, 8, 8, data.data(), 8, 8, decoded.data()));
}
