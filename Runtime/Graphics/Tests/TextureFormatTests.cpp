// The format vocabulary: which ids exist, their sizes and mip-chain layout,
// and how sampling settings become what the device receives.

#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

TEST(TextureFormat, ValidAndCompressedIds)
{
    // The range starts below the first id and ends past the last, so that 0, the gap from 13 to 29
    // and the ids from 35 on are checked as invalid too.
    for (int id = -1; id <= 40; ++id)
    {
        const bool valid = (id >= 1 && id <= 12) || (id >= 30 && id <= 34);
        const bool compressed = (id >= 10 && id <= 12) || (id >= 30 && id <= 34);
        EXPECT_EQ(IsValidTextureFormat(id), valid) << id;
        EXPECT_EQ(IsCompressedTextureFormat(id), compressed) << id;
    }
}

TEST(TextureFormat, BytesPerPixel)
{
    // Indexed by format id. Id 0 is no format, and the block formats 10 to 12 answer 0 because a
    // pixel of theirs has no whole number of bytes of its own.
    const int expected[13] = { 0, 1, 2, 3, 4, 4, 16, 2, 3, 2, 0, 0, 0 };
    for (int id = 0; id < 13; ++id)
        EXPECT_EQ(GetTextureBytesPerPixel(id), expected[id]) << id;
    EXPECT_EQ(GetTextureBytesPerPixel(kTexFormatETC_RGB4), 0);
    // Rows are packed: 10 pixels of 3 bytes take 30 bytes, not rounded up to a multiple of four.
    EXPECT_EQ(GetTextureRowBytes(10, kTexFormatRGB24), 30);
}

// What the device takes directly and what stands in for the rest.
TEST(TextureFormat, DeviceEntriesAndFallbacks)
{
    struct Case { int format; bool direct; TextureFormat fallback; };
    const Case cases[] = {
        { kTexFormatAlpha8, true, kTexFormatRGBA32 },
        { kTexFormatARGB4444, true, kTexFormatRGBA32 },
        { kTexFormatRGB24, true, kTexFormatRGBA32 },
        { kTexFormatRGBA32, true, kTexFormatRGBA32 },
        { kTexFormatARGB32, false, kTexFormatRGBA32 },
        { kTexFormatARGBFloat, false, kTexFormatRGBA32 },
        { kTexFormatRGB565, true, kTexFormatRGBA32 },
        { kTexFormatRGB24Alternate, false, kTexFormatRGB24 },
        { kTexFormatAlpha16, false, kTexFormatAlpha8 },
        { kTexFormatDXT1, true, kTexFormatRGBA32 },
        { kTexFormatPVRTC_RGBA4, true, kTexFormatRGBA32 },
        { kTexFormatETC_RGB4, false, kTexFormatRGBA32 },
    };
    for (const Case& c : cases)
    {
        // An internal format of 0 means that the device has no entry for the format; such a
        // texture has to be converted to the fallback first.
        EXPECT_EQ(GetGLTextureFormat(c.format).internalFormat > 0, c.direct) << c.format;
        EXPECT_EQ(GetTextureFallbackFormat(c.format), c.fallback) << c.format;
    }
    const GLTextureFormat argb4444 = GetGLTextureFormat(kTexFormatARGB4444);
    EXPECT_EQ(argb4444.type, 0x8033); // GL_UNSIGNED_SHORT_4_4_4_4
    EXPECT_EQ(GetGLTextureFormat(kTexFormatDXT5).internalFormat, 0x83F3);
    // An unknown id gets the same 0 as a known format without an entry.
    EXPECT_EQ(GetGLTextureFormat(99).internalFormat, 0);
}

TEST(TextureFormat, HighestBitAndPowersOfTwo)
{
    struct Case { std::uint32_t v; int bit; std::uint32_t next; };
    // HighestBit is the index of the top set bit and NextPowerOfTwo leaves exact powers alone: 100
    // has bit 6 (64) on top and rounds up to 128, while 16 stays 16. The last case is the largest
    // power 32 bits can hold, where one more doubling would overflow.
    const Case cases[] = {
        { 1, 0, 1 }, { 2, 1, 2 }, { 3, 1, 4 }, { 15, 3, 16 }, { 16, 4, 16 }, { 100, 6, 128 },
        { 255, 7, 256 }, { 65536, 16, 65536 }, { 0x80000000u, 31, 0x80000000u },
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(HighestBit(c.v), c.bit) << c.v;
        EXPECT_EQ(NextPowerOfTwo(c.v), c.next) << c.v;
    }
    EXPECT_TRUE(IsPowerOfTwo(64));
    EXPECT_FALSE(IsPowerOfTwo(60));
    // Zero has to be excluded explicitly by an implementation that tests v & (v - 1), since that
    // gives 0 here as well.
    EXPECT_FALSE(IsPowerOfTwo(0));
}

TEST(TextureFormat, ImageSizes)
{
    // Block formats round both sides up to whole blocks: 5x5 in DXT1 is 2x2 blocks of 8 bytes, 32.
    // Uncompressed rows carry no padding: 3x5 in RGB24 is 3 * 5 * 3 = 45. A side of 0 gives 0
    // bytes.
    struct Case { int w, h, format; std::int64_t bytes; };
    const Case cases[] = {
        { 1, 1, kTexFormatDXT1, 8 },
        { 5, 5, kTexFormatDXT1, 32 },
        { 5, 4, kTexFormatDXT5, 32 },
        { 2, 2, kTexFormatPVRTC_RGBA4, 32 },  // an 8x8 minimum
        { 2, 2, kTexFormatPVRTC_RGB2, 32 },   // a 16x8 minimum
        { 32, 32, kTexFormatPVRTC_RGB2, 256 },
        { 1, 1, kTexFormatETC_RGB4, 8 },
        { 8, 4, kTexFormatETC_RGB4, 16 },
        { 3, 5, kTexFormatRGB24, 45 },
        { 2, 2, kTexFormatARGBFloat, 64 },
        { 0, 7, kTexFormatRGBA32, 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(CalculateImageSize(c.w, c.h, c.format), c.bytes) << c.w << "x" << c.h << " format " << c.format;
}

TEST(TextureFormat, MipChains)
{
    // The longest side decides the count: 256 halves eight times to reach 1, which makes nine
    // levels. The third argument takes part as well, so 4x4x32 has six.
    EXPECT_EQ(CalculateMipMapCount(256, 64, 1), 9);
    EXPECT_EQ(CalculateMipMapCount(1, 1, 1), 1);
    EXPECT_EQ(CalculateMipMapCount(4, 4, 32), 6);
    // 64 + 16 + 4 bytes.
    EXPECT_EQ(CalculateImageMipMapSize(4, 4, kTexFormatRGBA32), 84);
    // Levels of a non-square chain stop halving at 1: 8x2, 4x1, 2x1, 1x1.
    EXPECT_EQ(CalculateMipMapOffset(8, 2, kTexFormatAlpha8, 3), 16 + 4 + 2);
    // Block formats count whole blocks per level: 8x8, 4x4, 2x2 and 1x1 are 4, 1, 1, 1 blocks.
    EXPECT_EQ(CalculateImageMipMapSize(8, 8, kTexFormatDXT1), (4 + 1 + 1 + 1) * 8);
}

TEST(TextureSettings, DefaultsAndConsistency)
{
    TextureSettings settings;
    EXPECT_EQ(settings.m_FilterMode, kTexFilterBilinear);
    EXPECT_EQ(settings.m_Aniso, 1);
    EXPECT_EQ(settings.m_MipBias, 0.0f);
    EXPECT_EQ(settings.m_WrapMode, kTexWrapRepeat);

    // Filter and wrap modes outside their range are clamped to the nearest valid value, 7 to 2 and
    // -3 to 0. Anisotropy and mip bias pass through unchanged, negative values included; the
    // anisotropy is limited later, by GetEffectiveAniso.
    settings.m_FilterMode = 7;
    settings.m_WrapMode = -3;
    settings.m_Aniso = -5;
    settings.m_MipBias = -2.5f;
    settings.CheckConsistency();
    EXPECT_EQ(settings.m_FilterMode, 2);
    EXPECT_EQ(settings.m_WrapMode, 0);
    EXPECT_EQ(settings.m_Aniso, -5);
    EXPECT_EQ(settings.m_MipBias, -2.5f);
}

// The anisotropy a texture filters with under each global mode.
TEST(TextureSettings, EffectiveAnisotropyFollowsTheGlobalMode)
{
    // SetAnisotropicMode turns the mode into limits: 1 to 1 for mode 0, 1 to 16 for mode 1, 9 to
    // 16 for mode 2. An anisotropy of 40 is therefore cut to 16 and, when forced, 1 is raised to
    // 9, while 12 already lies inside and stays.
    struct Case { int mode; int aniso; int filter; int expected; };
    const Case cases[] = {
        { 1, 4, kTexFilterNearest, 1 },   // point filtering never filters anisotropically
        { 1, 4, kTexFilterBilinear, 4 },
        { 1, 0, kTexFilterTrilinear, 1 }, // off
        { 1, 40, kTexFilterBilinear, 16 },
        { 2, 1, kTexFilterBilinear, 9 },  // forced: the lower limit wins ...
        { 2, 0, kTexFilterBilinear, 1 },  // ... unless the texture turned it off
        { 2, 12, kTexFilterBilinear, 12 },
        { 0, 8, kTexFilterBilinear, 1 },
    };
    for (const Case& c : cases)
    {
        Texture::SetAnisotropicMode(c.mode);
        TextureSettings settings;
        settings.m_Aniso = c.aniso;
        settings.m_FilterMode = c.filter;
        EXPECT_EQ(settings.GetEffectiveAniso(), c.expected) << "mode " << c.mode << " aniso " << c.aniso;
    }
    // The mode and its limits are shared by the whole process. The last case left mode 0, so this
    // call is a real change and brings back the limits 1 to 16 for the tests that follow.
    Texture::SetAnisotropicMode(1);
    EXPECT_EQ(TextureSettings::GetUserMinAniso(), 1);
    EXPECT_EQ(TextureSettings::GetUserMaxAniso(), 16);
}

TEST(TextureSettings, AnisotropyLimitsOutOfRangeAreReportedAndKept)
{
    LogCapture log;
    // Both values are out of range and are reported once each, but they are stored as given and
    // not clamped.
    TextureSettings::SetAnisoLimits(0, 20);
    EXPECT_EQ(log.Count("gUserMinAniso < 1"), 1);
    EXPECT_EQ(log.Count("gUserMaxAniso > 16"), 1);
    EXPECT_EQ(TextureSettings::GetUserMinAniso(), 0);
    EXPECT_EQ(TextureSettings::GetUserMaxAniso(), 20);
    // Valid limits again, for the later tests; the total of two messages shows that this call
    // reported nothing.
    TextureSettings::SetAnisoLimits(1, 16);
    EXPECT_EQ(log.Total(), 2);
}
