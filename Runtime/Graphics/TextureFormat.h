#pragma once

// The vocabulary every texture and image shares: pixel formats with their size
// rules and device formats, texture dimensions, filtering and wrapping. Pure
// functions of their arguments; any thread.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/MathUtility.h" // NextPowerOfTwo, which texture sizes use

#include <cstdint>

// Pixel formats by id, the managed enumeration's values. Ids 0 and 13..29 name
// nothing.
enum TextureFormat
{
    kTexFormatAlpha8 = 1,
    kTexFormatARGB4444 = 2,       // one 16-bit word: A bits 15-12, R 11-8, G 7-4, B 3-0
    kTexFormatRGB24 = 3,          // bytes R, G, B
    kTexFormatRGBA32 = 4,         // bytes R, G, B, A
    kTexFormatARGB32 = 5,         // bytes A, R, G, B
    kTexFormatARGBFloat = 6,      // four 32-bit floats
    kTexFormatRGB565 = 7,         // one 16-bit word: R bits 15-11, G 10-5, B 4-0
    kTexFormatRGB24Alternate = 8, // laid out as RGB24
    kTexFormatAlpha16 = 9,
    kTexFormatDXT1 = 10,          // 8 bytes per 4x4 block
    kTexFormatDXT3 = 11,          // 16 bytes per 4x4 block
    kTexFormatDXT5 = 12,          // 16 bytes per 4x4 block
    kTexFormatPVRTC_RGB2 = 30,
    kTexFormatPVRTC_RGBA2 = 31,
    kTexFormatPVRTC_RGB4 = 32,
    kTexFormatPVRTC_RGBA4 = 33,
    kTexFormatETC_RGB4 = 34,      // ETC1, 8 bytes per 4x4 block

    kTexFormatCount = 35,         // one past the highest id
};

enum FilterMode
{
    kTexFilterNearest = 0,
    kTexFilterBilinear = 1,
    kTexFilterTrilinear = 2,
};

enum TextureWrapMode
{
    kTexWrapRepeat = 0,
    kTexWrapClamp = 1,
};

// How the device takes a format: the GL internal format (the compressed
// internal format for compressed ids; 0 or -1 when GL cannot take the format
// directly), GL format and GL type.
struct GLTextureFormat
{
    int internalFormat;
    int format;
    int type;
};

// Exactly 1..12 and 30..34.
bool IsValidTextureFormat(int format);
// 10..12 and 30..34.
bool IsCompressedTextureFormat(int format);
// Bytes of one pixel for ids 0..12; 0 for compressed ids and anything else.
int GetTextureBytesPerPixel(int format);
// width x bytes per pixel.
int GetTextureRowBytes(int width, int format);
// The device's entry for the format; all zero outside the table.
GLTextureFormat GetGLTextureFormat(int format);
// The format that replaces one the device cannot take as is: the table's
// fallback, RGBA32 when it has none.
TextureFormat GetTextureFallbackFormat(int format);

// Floor of log2 (v); 0 for 0 and 1.
int HighestBit(std::uint32_t v);
bool IsPowerOfTwo(std::uint32_t v);

// Levels of a full mip chain: HighestBit (max (w, h, d)) + 1.
int CalculateMipMapCount(int width, int height, int depth);
// Bytes of one width x height image, with the block and minimum-size rules of
// the compressed formats. Sizes are 64-bit so that callers can tell a size
// that does not fit the 32-bit fields of a texture; negative sizes count as 0.
std::int64_t CalculateImageSize(int width, int height, int format);
// Bytes of levels 0 .. level-1 of a chain starting at width x height.
std::int64_t CalculateMipMapOffset(int width, int height, int format, int level);
// Bytes of a complete mip chain.
std::int64_t CalculateImageMipMapSize(int width, int height, int format);
