#pragma once

// The pixel blitter kit: copies, converts and stretches rectangles of pixels
// between formats described by their bits per pixel and channel masks, and
// flips rows. Plain C++ with no state of its own; any thread, as long as no
// two calls write the same pixels.
//
// Formats are integer formats of 8, 16, 24 or 32 bits per pixel whose masks
// select each channel's bits in the little-endian pixel value (a channel with
// mask 0 is absent), or floating-point formats, which the kit only copies
// unchanged: it refuses any conversion or stretch a float format takes part in.
//
// Channels a destination has and the source lacks are filled with their full
// value: an alpha-only source reads as white, a source without alpha as
// opaque. Channels of other widths are scaled by repeating their top bits
// (4-bit 0xA becomes 0xAA) and narrowed by dropping the low bits.

#include <cstdint>

namespace PixelBlitter
{
struct PixelFormat
{
    int bitsPerPixel = 0;
    std::uint32_t redMask = 0;
    std::uint32_t greenMask = 0;
    std::uint32_t blueMask = 0;
    std::uint32_t alphaMask = 0;
    bool isFloat = false;

    bool operator==(const PixelFormat& o) const
    {
        return bitsPerPixel == o.bitsPerPixel && redMask == o.redMask && greenMask == o.greenMask && blueMask == o.blueMask && alphaMask == o.alphaMask && isFloat == o.isFloat;
    }
    bool operator!=(const PixelFormat& o) const { return !(*this == o); }
};

// A rectangle of pixels; the first row in memory is the kit's top row. Not owned.
struct Surface
{
    int width = 0;
    int height = 0;
    int rowBytes = 0; // distance between the starts of two rows
    PixelFormat format;
    void* data = nullptr;
};

enum BlitMode
{
    // The overlapping rectangle at the start of both surfaces (the smaller
    // width and height), converted.
    kBlitCopy = 0,
    // The whole source stretched over the whole destination, each
    // destination pixel taking the nearest source pixel.
    kBlitStretchNearest = 1,
    // The same with bilinear filtering between the four nearest source pixels.
    kBlitStretchBilinear = 2,
};

// False, writing nothing, when a surface is empty or unusable (no data, a
// size or row distance that cannot hold its pixels, a format the kit cannot
// read) or a float format would have to be converted or stretched.
bool Blit(const Surface& destination, const Surface& source, BlitMode mode);

// Reverses the order of the rows in place. False for an unusable surface.
bool FlipRows(const Surface& surface);

// Tests: with plainOnly the stretches run the loops every processor has,
// even where it has wider vectors, so both forms can be checked on one
// machine. Not for use while other threads blit.
void SetPlainKernelsOnly(bool plainOnly);
} // namespace PixelBlitter
