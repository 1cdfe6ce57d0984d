#pragma once

// The currency of all pixel work on the processor: ImageReference, a view of
// pixels in a TextureFormat, and Image, a reference that owns its buffer; and
// the operations on them: conversion and scaling (through the pixel blitter
// kit), flipping, edge padding, mip chains, copying compressed block rows, and
// reading and writing colours. Rows are stored bottom row first, as OpenGL ES
// uploads and reads them.
//
// Plain data: any thread, as long as no two threads write the same pixels.

#include "Runtime/Math/Color.h"

#include <cstdint>
#include <string>
#include <vector>

// A reference holds its data only for a usable size and format: width and
// height above 0 and an uncompressed format 1..8.
bool IsValidImageSize(int width, int height, int format);

enum ImageBlitMode
{
    kImageBlitCopy = 0,             // the overlapping rectangle, converted
    kImageBlitNearestScale = 1,     // stretched, nearest pixel
    kImageBlitBilinearScale = 2,    // stretched, bilinear
};

class ImageReference
{
public:
    ImageReference() = default;
    // Keeps data only when it is not null and the size and format are valid.
    ImageReference(int width, int height, int rowBytes, int format, void* data);

    int GetFormat() const { return m_Format; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetRowBytes() const { return m_RowBytes; }
    std::uint8_t* GetImageData() const { return m_Image; }
    std::uint8_t* GetRowPtr(int y) const { return m_Image + static_cast<std::ptrdiff_t>(y) * m_RowBytes; }
    bool HasData() const { return m_Image != nullptr; }

    // The part of the image inside (x, y, width, height), as a reference into
    // the same pixels; empty (of the same format) when there is no data.
    ImageReference ClipImage(int x, int y, int width, int height) const;

protected:
    int m_Format = 0;
    int m_Width = 0;
    int m_Height = 0;
    int m_RowBytes = 0;
    std::uint8_t* m_Image = nullptr;
};

class Image : public ImageReference
{
public:
    Image() = default;
    // Allocates width x height pixels plus one more, uninitialised; no buffer
    // for an invalid size or format, or when the memory is not there.
    Image(int width, int height, int format);
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // Takes a new buffer of width x height in format, blits source into it
    // with mode and drops the old buffer.
    void ReformatImage(const ImageReference& source, int width, int height, int format, int mode);
    // ReformatImage from itself, when the size or format differ.
    void Reformat(int width, int height, int format, int mode);

    // PNG of the image (rows top first) into out; false on failure.
    bool EncodePNG(std::string& out) const;
};

// Blits with a mode of ImageBlitMode; nothing when either side has no data.
// The kit refuses float formats whenever it has to convert or stretch.
void BlitImage(const ImageReference& destination, const ImageReference& source, int mode);
// Reverses the order of the rows in place.
void FlipImageY(const ImageReference& image);
// Repeats the last used column over the columns right of usedWidth and the
// last used row (so padded) over the rows from usedHeight up.
void PadImage(const ImageReference& image, int usedWidth, int usedHeight);
// Fills levels 1.. of a chain of an uncompressed format from level 0 by
// bilinear halving; data holds the whole chain of CalculateMipMapCount
// (width, height, depth) levels.
void CreateMipMaps(std::uint8_t* data, int width, int height, int depth, int bytesPerPixel, int format);
// Copies the block rows of a compressed source level to the start of the
// destination's block rows; with clear, zeroes the rest of the destination.
void CopyCompressedImageBlocks(int format, const std::uint8_t* source, int sourceWidth, int sourceHeight, std::uint8_t* destination, int destinationWidth, int destinationHeight, bool clear);

// Coordinate c into 0..size-1: repeat (wrap mode 0) or clamp (any other).
int RepeatCoordinate(int c, int size);
int WrapCoordinate(int c, int size, int wrapMode);
ColorRGBAf LerpColor(const ColorRGBAf& a, const ColorRGBAf& b, float t);

// Colour access for ARGB32, RGBA32, RGB24 and Alpha8 (reading also DXT).
// Coordinates outside the image are wrapped by wrapMode; a format that
// cannot be read reports an error and reads as white.
ColorRGBA32 GetImagePixel(const std::uint8_t* data, int width, int height, int format, int wrapMode, int x, int y);
ColorRGBAf GetImagePixelBilinear(const std::uint8_t* data, int width, int height, int format, int wrapMode, float u, float v);
// The blockWidth x blockHeight colours at (x, y), row by row from row y up.
bool GetImagePixels(const std::uint8_t* data, int width, int height, int format, int x, int y, int blockWidth, int blockHeight, ColorRGBAf* colours);
void SetImagePixel(const ImageReference& image, int x, int y, int wrapMode, const ColorRGBAf& colour);
bool SetImagePixels(std::uint8_t* data, int width, int height, int format, int x, int y, int blockWidth, int blockHeight, int colourCount, const ColorRGBAf* colours);
