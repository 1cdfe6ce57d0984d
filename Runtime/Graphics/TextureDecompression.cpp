/*
 * Expands block-compressed images into rows of four-byte pixels in R, G, B, A order.
 * DecompressNativeTextureFormat picks a path by format, and its false return means the format is
 * not handled and nothing was written. The ETC1 and DXT paths share one walk over the 4x4 blocks,
 * which hands each block to a decoder that writes straight into the destination. PVRTC data is not
 * decoded but replaced by a flat grey. No state is kept between calls, so all the memory involved
 * belongs to the caller.
 */
#include "Runtime/Graphics/TextureDecompression.h"

#include "Runtime/Graphics/TextureFormat.h"

#include <algorithm>
#include <cstring>

// ETC1 as published with the OpenGL ES extension for ETC1 RGB8 textures; DXT
// as in the S3TC extension specification. Both decoders first work out the
// handful of colours a block can hold, then pick one per pixel.

const std::uint8_t kUndecodablePixel[4] = { 128, 128, 128, 255 };

namespace
{
const int kETC1Modifiers[8][2] = {
    { 2, 8 }, { 5, 17 }, { 9, 29 }, { 13, 42 }, { 18, 60 }, { 24, 80 }, { 33, 106 }, { 47, 183 },
};

inline int Clamp255(int v)
{
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

inline std::uint32_t ReadBigEndian32(const std::uint8_t* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
}

// Nothing is masked here, so each component must already be 0..255; a larger or negative one would
// spill into the other channels.
inline std::uint32_t PackRGBA(int r, int g, int b, int a)
{
    return std::uint32_t(r) | (std::uint32_t(g) << 8) | (std::uint32_t(b) << 16) | (std::uint32_t(a) << 24);
}

// Written byte by byte, so the order in memory is R, G, B, A whatever the byte order of the
// machine.
inline void Put(std::uint8_t* pixel, std::uint32_t rgba)
{
    pixel[0] = static_cast<std::uint8_t>(rgba);
    pixel[1] = static_cast<std::uint8_t>(rgba >> 8);
    pixel[2] = static_cast<std::uint8_t>(rgba >> 16);
    pixel[3] = static_cast<std::uint8_t>(rgba >> 24);
}

// Blocks are read tightly packed, left to right and then top to bottom. Sizes round up to whole
// blocks, and every block is written in full: a 5x4 image takes two blocks and fills 8x4 pixels.
// The destination therefore needs room for the rounded size, with destinationWidth, counted in
// pixels, at least the rounded width. A zero size writes nothing.
template<class BlockDecoder>
void DecodeBlocks(int width, int height, const std::uint8_t* source, int blockBytes, int destinationWidth, std::uint8_t* destination, BlockDecoder decode)
{
    const int blocksWide = (width + 3) / 4;
    const int blocksHigh = (height + 3) / 4;
    for (int by = 0; by < blocksHigh; ++by)
    {
        for (int bx = 0; bx < blocksWide; ++bx)
        {
            decode(source, destination, destinationWidth, bx * 4, by * 4);
            source += blockBytes;
        }
    }
}

// The two RGB565 end colours of a DXT colour block widened to 8 bits, and the
// two between them.
void DXTColours(const std::uint8_t* block, bool threeColourMode, std::uint32_t colours[4])
{
    int rgb[4][3];
    const int c0 = block[0] | (block[1] << 8);
    const int c1 = block[2] | (block[3] << 8);
    const int ends[2] = { c0, c1 };
    for (int i = 0; i < 2; ++i)
    {
        const int r = (ends[i] >> 11) & 0x1F;
        const int g = (ends[i] >> 5) & 0x3F;
        const int b = ends[i] & 0x1F;
        // Repeating the top bits at the bottom makes the range reach both ends: 31 becomes 248 | 7
        // = 255, where a plain shift would stop at 248.
        rgb[i][0] = (r << 3) | (r >> 2);
        rgb[i][1] = (g << 2) | (g >> 4);
        rgb[i][2] = (b << 3) | (b >> 2);
    }
    // The order of the end colours selects the mode, so they must be compared as raw 16-bit
    // values. In three-colour mode the fourth entry is transparent black.
    const bool three = threeColourMode && c0 <= c1;
    for (int k = 0; k < 3; ++k)
    {
        if (three)
        {
            rgb[2][k] = (rgb[0][k] + rgb[1][k]) / 2;
            rgb[3][k] = 0;
        }
        else
        {
            rgb[2][k] = (2 * rgb[0][k] + rgb[1][k]) / 3;
            rgb[3][k] = (rgb[0][k] + 2 * rgb[1][k]) / 3;
        }
    }
    for (int i = 0; i < 4; ++i)
        colours[i] = PackRGBA(rgb[i][0], rgb[i][1], rgb[i][2], (three && i == 3) ? 0 : 255);
}
}

// Takes the block as two words already converted from big-endian: high holds the base colours,
// table numbers and mode bits, low the pixel indices. Each half of the block has its own base
// colour and modifier table, and the pixel's index chooses which modifier is added to all three
// channels.
void DecodeETC1Block(std::uint32_t high, std::uint32_t low, std::uint8_t* destination, int rowLength, int x, int y)
{
    int base[2][3];
    if (high & 2)
    {
        // Differential: 5-bit first colour, the second one a signed 3-bit step away.
        for (int k = 0; k < 3; ++k)
        {
            const int shift = 27 - 8 * k;
            const int first = (high >> shift) & 0x1F;
            int delta = (high >> (shift - 3)) & 0x7;
            // Sign-extends three bits to -4..3: 5 becomes (5 ^ 4) - 4 = -3, while 3 stays 3.
            delta = (delta ^ 4) - 4;
            const int second = (first + delta) & 0x1F;
            base[0][k] = (first << 3) | (first >> 2);
            base[1][k] = (second << 3) | (second >> 2);
        }
    }
    else
    {
        for (int k = 0; k < 3; ++k)
        {
            const int shift = 28 - 8 * k;
            const int first = (high >> shift) & 0xF;
            const int second = (high >> (shift - 4)) & 0xF;
            // Multiplying by 17 repeats the four bits, so 15 gives 255.
            base[0][k] = first * 17;
            base[1][k] = second * 17;
        }
    }
    const int tables[2] = { static_cast<int>((high >> 5) & 7), static_cast<int>((high >> 2) & 7) };

    // Per sub-block, the four colours of pixel index values 0..3 (+a, +b, -a, -b).
    std::uint32_t colours[2][4];
    for (int s = 0; s < 2; ++s)
    {
        const int a = kETC1Modifiers[tables[s]][0];
        const int b = kETC1Modifiers[tables[s]][1];
        const int modifiers[4] = { a, b, -a, -b };
        for (int i = 0; i < 4; ++i)
        {
            colours[s][i] = PackRGBA(Clamp255(base[s][0] + modifiers[i]), Clamp255(base[s][1] + modifiers[i]),
                                     Clamp255(base[s][2] + modifiers[i]), 255);
        }
    }

    const bool flip = (high & 1) != 0;
    for (int py = 0; py < 4; ++py)
    {
        std::uint8_t* row = destination + (static_cast<std::size_t>(y + py) * rowLength + x) * 4;
        for (int px = 0; px < 4; ++px)
        {
            // Indices run down the columns, not along the rows, and their two bits lie 16 apart.
            // The pixel at px 2, py 1 has bit 9, so it takes its high bit from bit 25 of low and
            // its low bit from bit 9.
            const int bit = px * 4 + py;
            const int index = (((low >> (16 + bit)) & 1) << 1) | ((low >> bit) & 1);
            // With flip set the halves are the top and bottom two rows, otherwise the left and
            // right two columns.
            const int subBlock = flip ? (py >= 2) : (px >= 2);
            Put(row + px * 4, colours[subBlock][index]);
        }
    }
}

bool DecompressETC1(int format, int width, int height, const std::uint8_t* source, int destinationWidth, int destinationHeight, std::uint8_t* destination)
{
    (void)destinationHeight;
    if (format != kTexFormatETC_RGB4)
        return false;
    DecodeBlocks(width, height, source, 8, destinationWidth, destination,
        [](const std::uint8_t* block, std::uint8_t* out, int rowLength, int x, int y) {
            DecodeETC1Block(ReadBigEndian32(block), ReadBigEndian32(block + 4), out, rowLength, x, y);
        });
    return true;
}

// DXT3 and DXT5 blocks are 16 bytes, eight of alpha followed by a colour block; a DXT1 block is
// the colour block alone.
void DecodeDXTBlock(int format, const std::uint8_t* block, std::uint8_t* destination, int rowLength, int x, int y)
{
    std::uint8_t alpha[16];
    const std::uint8_t* colourBlock = block;
    if (format == kTexFormatDXT3)
    {
        for (int i = 0; i < 8; ++i)
        {
            alpha[2 * i] = static_cast<std::uint8_t>((block[i] & 0x0F) * 17);
            alpha[2 * i + 1] = static_cast<std::uint8_t>((block[i] >> 4) * 17);
        }
        colourBlock = block + 8;
    }
    else if (format == kTexFormatDXT5)
    {
        int codes[8];
        const int a0 = block[0];
        const int a1 = block[1];
        codes[0] = a0;
        codes[1] = a1;
        // The order of the two ends chooses the ramp. With 210 and 0 there are six steps between,
        // from 180 down to 30; with 0 and 200 there are four, 40 to 160, and the last two codes
        // are fixed at 0 and 255.
        if (a0 > a1)
        {
            for (int i = 1; i < 7; ++i)
                codes[1 + i] = ((7 - i) * a0 + i * a1) / 7;
        }
        else
        {
            for (int i = 1; i < 5; ++i)
                codes[1 + i] = ((5 - i) * a0 + i * a1) / 5;
            codes[6] = 0;
            codes[7] = 255;
        }
        // Sixteen 3-bit codes fill these 48 bits, lowest bits first; some straddle a byte, hence
        // the single 64-bit value.
        std::uint64_t bits = 0;
        for (int i = 0; i < 6; ++i)
            bits |= std::uint64_t(block[2 + i]) << (8 * i);
        for (int i = 0; i < 16; ++i)
            alpha[i] = static_cast<std::uint8_t>(codes[(bits >> (3 * i)) & 7]);
        colourBlock = block + 8;
    }

    std::uint32_t colours[4];
    DXTColours(colourBlock, format == kTexFormatDXT1, colours);
    const std::uint32_t indices = colourBlock[4] | (colourBlock[5] << 8) | (colourBlock[6] << 16) | (std::uint32_t(colourBlock[7]) << 24);
    for (int py = 0; py < 4; ++py)
    {
        std::uint8_t* row = destination + (static_cast<std::size_t>(y + py) * rowLength + x) * 4;
        for (int px = 0; px < 4; ++px)
        {
            const int i = py * 4 + px;
            std::uint32_t colour = colours[(indices >> (2 * i)) & 3];
            // The alpha array is filled only for DXT3 and DXT5, so DXT1 must keep the alpha of its
            // colour table.
            if (format != kTexFormatDXT1)
                colour = (colour & 0x00FFFFFFu) | (std::uint32_t(alpha[i]) << 24);
            Put(row + px * 4, colour);
        }
    }
}

bool DecompressDXT(int format, int width, int height, const std::uint8_t* source, int destinationWidth, int destinationHeight, std::uint8_t* destination)
{
    (void)destinationHeight;
    if (format != kTexFormatDXT1 && format != kTexFormatDXT3 && format != kTexFormatDXT5)
        return false;
    DecodeBlocks(width, height, source, format == kTexFormatDXT1 ? 8 : 16, destinationWidth, destination,
        [format](const std::uint8_t* block, std::uint8_t* out, int rowLength, int x, int y) {
            DecodeDXTBlock(format, block, out, rowLength, x, y);
        });
    return true;
}

bool DecompressNativeTextureFormat(int format, int width, int height, const std::uint8_t* source, int destinationWidth, int destinationHeight, std::uint8_t* destination)
{
    if (format == kTexFormatETC_RGB4)
        return DecompressETC1(format, width, height, source, destinationWidth, destinationHeight, destination);
    if (format >= kTexFormatDXT1 && format <= kTexFormatDXT5)
        return DecompressDXT(format, width, height, source, destinationWidth, destinationHeight, destination);
    if (format >= kTexFormatPVRTC_RGB2 && format <= kTexFormatPVRTC_RGBA4)
    {
        // Clamped so that a row narrower than the rounded width does not run into the next. The
        // height is not clamped, so the destination needs rows up to the next multiple of four.
        const int w = std::min(((width + 3) / 4) * 4, destinationWidth);
        const int h = ((height + 3) / 4) * 4;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                std::memcpy(destination + (static_cast<std::size_t>(y) * destinationWidth + x) * 4, kUndecodablePixel, 4);
        return true;
    }
    return false;
}
