/*
 * Answers questions about pixel formats from constant tables: what GL needs to take a format,
 * which format replaces it, and how many bytes an image or mip chain fills. The size functions
 * build on one another: CalculateImageMipMapSize gets the number of levels from
 * CalculateMipMapCount, and CalculateMipMapOffset adds up CalculateImageSize for each level.
 * Format ids arrive as plain ints and are range-checked before they index a table.
 */
#include "Runtime/Graphics/TextureFormat.h"

#include "Platform/GLContext/GLES.h"

#include <algorithm>

// The S3TC names that the OpenGL ES headers leave out.
#ifndef GL_COMPRESSED_RGBA_S3TC_DXT3_EXT
#define GL_COMPRESSED_RGBA_S3TC_DXT3_EXT 0x83F2
#endif
#ifndef GL_COMPRESSED_RGBA_S3TC_DXT5_EXT
#define GL_COMPRESSED_RGBA_S3TC_DXT5_EXT 0x83F3
#endif

namespace
{
// By format id: GL internal format, GL format, GL type, fallback format (0 or
// less: RGBA32).
const int kFormatTable[kTexFormatCount][4] = {
    /*  0 */ { 0, 0, 0, 0 },
    /*  1 Alpha8 */ { GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE, 0 },
    /*  2 ARGB4444 */ { GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 0 },
    /*  3 RGB24 */ { GL_RGB, GL_RGB, GL_UNSIGNED_BYTE, 0 },
    /*  4 RGBA32 */ { GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 0 },
    /*  5 ARGB32 */ { 0, 0, 0, kTexFormatRGBA32 },
    /*  6 ARGBFloat */ { 0, 0, 0, kTexFormatRGBA32 },
    /*  7 RGB565 */ { GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 0 },
    /*  8 RGB24Alternate */ { 0, 0, 0, kTexFormatRGB24 },
    /*  9 Alpha16 */ { 0, 0, 0, kTexFormatAlpha8 },
    /* 10 DXT1 */ { GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 0, 0, kTexFormatRGBA32 },
    /* 11 DXT3 */ { GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, kTexFormatRGBA32 },
    /* 12 DXT5 */ { GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, kTexFormatRGBA32 },
    /* 13..29 */ {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
    /* 30 PVRTC_RGB2 */ { GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, 0, 0, kTexFormatRGBA32 },
    /* 31 PVRTC_RGBA2 */ { GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, 0, 0, kTexFormatRGBA32 },
    /* 32 PVRTC_RGB4 */ { GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, 0, 0, kTexFormatRGBA32 },
    /* 33 PVRTC_RGBA4 */ { GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, 0, 0, kTexFormatRGBA32 },
    // ETC1 is always decoded, so it has no GL entry.
    /* 34 ETC_RGB4 */ { -1, 0, 0, kTexFormatRGBA32 },
};

const int kBytesPerPixel[13] = { 0, 1, 2, 3, 4, 4, 16, 2, 3, 2, 0, 0, 0 };

const unsigned char kHighestBitInNibble[16] = { 0, 0, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3 };
}

bool IsValidTextureFormat(int format)
{
    return (format >= 1 && format <= 12) || (format >= 30 && format <= 34);
}

bool IsCompressedTextureFormat(int format)
{
    return (format >= kTexFormatDXT1 && format <= kTexFormatDXT5) || (format >= kTexFormatPVRTC_RGB2 && format <= kTexFormatETC_RGB4);
}

int GetTextureBytesPerPixel(int format)
{
    if (format < 0 || format > 12)
        return 0;
    return kBytesPerPixel[format];
}

int GetTextureRowBytes(int width, int format)
{
    return width * GetTextureBytesPerPixel(format);
}

GLTextureFormat GetGLTextureFormat(int format)
{
    // Id 34 passes this check and returns -1 from the table, while the gap ids 13 to 29 return
    // zeros from their empty rows.
    if (format < 0 || format >= kTexFormatCount)
        return { 0, 0, 0 };
    const int* entry = kFormatTable[format];
    return { entry[0], entry[1], entry[2] };
}

TextureFormat GetTextureFallbackFormat(int format)
{
    // Rows with 0 in the last column end up here too, so RGB565 falls back to RGBA32, while
    // Alpha16 goes to Alpha8.
    if (format < 0 || format >= kTexFormatCount || kFormatTable[format][3] <= 0)
        return kTexFormatRGBA32;
    return static_cast<TextureFormat>(kFormatTable[format][3]);
}

int HighestBit(std::uint32_t v)
{
    int bit = 0;
    // Each test halves the range still to search, leaving v below 16 for the nibble table. For
    // 300, the shift by 8 leaves 1 and adds 8, the shift by 4 is skipped, and the result is 8 + 0
    // = 8.
    if (v >> 16)
    {
        v >>= 16;
        bit += 16;
    }
    if (v >> 8)
    {
        v >>= 8;
        bit += 8;
    }
    if (v >> 4)
    {
        v >>= 4;
        bit += 4;
    }
    return bit + kHighestBitInNibble[v];
}

bool IsPowerOfTwo(std::uint32_t v)
{
    // v & (v - 1) clears the lowest set bit: 8 & 7 is 0, but 12 & 11 is 8. Zero needs its own test
    // because it would pass as well.
    return v != 0 && (v & (v - 1)) == 0;
}

int CalculateMipMapCount(int width, int height, int depth)
{
    const int largest = std::max(std::max(width, height), std::max(depth, 0));
    return HighestBit(static_cast<std::uint32_t>(largest)) + 1;
}

std::int64_t CalculateImageSize(int width, int height, int format)
{
    const std::int64_t w = std::max(width, 0);
    const std::int64_t h = std::max(height, 0);
    switch (format)
    {
    case kTexFormatDXT1:
        // A part block counts whole: 5x5 pixels take 2 x 2 blocks, 32 bytes.
        return ((w + 3) / 4) * ((h + 3) / 4) * 8;
    case kTexFormatDXT3:
    case kTexFormatDXT5:
        return ((w + 3) / 4) * ((h + 3) / 4) * 16;
    case kTexFormatPVRTC_RGB4:
    case kTexFormatPVRTC_RGBA4:
        // Small levels are charged for at least 8x8 pixels, 32 bytes at 4 bits each; the 2-bit
        // formats reach the same 32 bytes with 16x8.
        return (std::max<std::int64_t>(w, 8) * std::max<std::int64_t>(h, 8) * 4 + 7) / 8;
    case kTexFormatPVRTC_RGB2:
    case kTexFormatPVRTC_RGBA2:
        return (std::max<std::int64_t>(w, 16) * std::max<std::int64_t>(h, 8) * 2 + 7) / 8;
    case kTexFormatETC_RGB4:
        return (std::max<std::int64_t>(w, 4) * std::max<std::int64_t>(h, 4) * 4 + 7) / 8;
    default:
        return w * GetTextureBytesPerPixel(format) * h;
    }
}

std::int64_t CalculateMipMapOffset(int width, int height, int format, int level)
{
    std::int64_t offset = 0;
    for (int i = 0; i < level; ++i)
    {
        const int shift = std::min(i, 31);
        // Shifting a 32-bit int by 32 or more is undefined, hence the cap at 31. Each side stops
        // at 1, so 8x2 goes on as 4x1, 2x1 and 1x1.
        offset += CalculateImageSize(std::max(width >> shift, 1), std::max(height >> shift, 1), format);
    }
    return offset;
}

std::int64_t CalculateImageMipMapSize(int width, int height, int format)
{
    return CalculateMipMapOffset(width, height, format, CalculateMipMapCount(width, height, 1));
}
