#pragma once

// Decoders of the compressed texture formats into RGBA32 pixels (bytes R, G,
// B, A), for devices without the format and for reading pixels on the
// processor. Pure functions; any thread.
//
// Every decoder writes whole 4x4 blocks, so the destination must be at least
// ((width + 3) / 4) * 4 pixels wide and ((height + 3) / 4) * 4 tall, with rows
// destinationWidth pixels apart; the source holds CalculateImageSize (width,
// height, format) bytes.

#include <cstdint>

// ETC1 (ETC_RGB4): false, writing nothing, for any other format.
bool DecompressETC1(int format, int width, int height, const std::uint8_t* source, int destinationWidth, int destinationHeight, std::uint8_t* destination);
// One ETC1 block, given as its two big-endian words, to the 4x4 pixels at
// (x, y) of a destination whose rows are rowLength pixels long.
void DecodeETC1Block(std::uint32_t high, std::uint32_t low, std::uint8_t* destination, int rowLength, int x, int y);
// Writes one decoded ETC1 pixel, opaque.
inline void StoreETC1Pixel(std::uint8_t* pixel, int r, int g, int b)
{
    pixel[0] = static_cast<std::uint8_t>(r);
    pixel[1] = static_cast<std::uint8_t>(g);
    pixel[2] = static_cast<std::uint8_t>(b);
    pixel[3] = 255;
}

// DXT1, DXT3 and DXT5: false, writing nothing, for any other format. DXT1
// blocks whose first colour is not above the second have a transparent black.
bool DecompressDXT(int format, int width, int height, const std::uint8_t* source, int destinationWidth, int destinationHeight, std::uint8_t* destination);
// One block of format at block to the 4x4 pixels at (x, y).
void DecodeDXTBlock(int format, const std::uint8_t* block, std::uint8_t* destination, int rowLength, int x, int y);

// The colour PVRTC data stands for where no decoder exists: opaque grey.
extern const std::uint8_t kUndecodablePixel[4];

// Any compressed format: ETC1 and DXT decoded, PVRTC filled with
// kUndecodablePixel. False for uncompressed formats.
bool DecompressNativeTextureFormat(int format, int width, int height, const std::uint8_t* source, int destinationWidth, int destinationHeight, std::uint8_t* destination);
