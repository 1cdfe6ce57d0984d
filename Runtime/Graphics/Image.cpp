/*
 * Converts, scales, pads and copies pixels in memory and reads or writes them as colours.
 * Whole-image operations take ImageReferences, where a null data pointer marks an unusable image,
 * and hand them to the blitter through ToSurface. Colour access computes addresses itself and ends
 * in ReadPixel, WritePixel or a DXT block decode. Functions given a bare pointer take rows as
 * tightly packed, width times bytes per pixel, while those given an ImageReference follow its row
 * stride. Nothing is remembered between calls.
 */
#include "Runtime/Graphics/Image.h"

#include "External/PixelBlitter/PixelBlitter.h"
#include "Runtime/Graphics/TextureDecompression.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace
{
const char* const kUnsupportedReadFormat = "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or DXT";
const char* const kUnsupportedWriteFormat = "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24 or Alpha8";

// The integer masks, in the order red, green, blue, alpha, apply to a pixel loaded as a
// little-endian number. RGBA32 has red in byte 0, so its red mask is 0x000000FF; ARGB32 starts
// with alpha, so there the same mask is alpha's. They must agree with the byte order in ReadPixel
// and WritePixel. A format not listed gives an empty description.
PixelBlitter::PixelFormat GetBlitterPixelFormat(int format)
{
    switch (format)
    {
    case kTexFormatAlpha8: return { 8, 0, 0, 0, 0xFF, false };
    case kTexFormatARGB4444: return { 16, 0x0F00, 0x00F0, 0x000F, 0xF000, false };
    case kTexFormatRGB24:
    case kTexFormatRGB24Alternate: return { 24, 0x0000FF, 0x00FF00, 0xFF0000, 0, false };
    case kTexFormatRGBA32: return { 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000, false };
    case kTexFormatARGB32: return { 32, 0x0000FF00, 0x00FF0000, 0xFF000000, 0x000000FF, false };
    case kTexFormatARGBFloat: return { 128, 2, 4, 8, 1, true };
    case kTexFormatRGB565: return { 16, 0xF800, 0x07E0, 0x001F, 0, false };
    default: return {};
    }
}

// The surface points at the image's own pixels, so what the blitter writes lands in the image.
PixelBlitter::Surface ToSurface(const ImageReference& image)
{
    return { image.GetWidth(), image.GetHeight(), image.GetRowBytes(), GetBlitterPixelFormat(image.GetFormat()), image.GetImageData() };
}

bool IsReadableUncompressed(int format)
{
    return format == kTexFormatARGB32 || format == kTexFormatRGBA32 || format == kTexFormatRGB24 || format == kTexFormatAlpha8;
}

// Relies on the DXT formats being neighbours in the enum: a value placed between DXT1 and DXT5
// would count as DXT too.
bool IsDXT(int format)
{
    return format >= kTexFormatDXT1 && format <= kTexFormatDXT5;
}

inline float ByteToFloat(std::uint8_t b)
{
    return static_cast<float>(b) / 255.0f;
}

// Clamping comes first so the cast stays within 0..255; adding 0.5 rounds to nearest. 0.5 gives
// 127.5 + 0.5 = 128, and 2.0 is clamped to 1.0 and gives 255. A byte turned into a float by
// ByteToFloat comes back as the same byte.
inline std::uint8_t FloatToByte(float f)
{
    const float clamped = std::min(std::max(f, 0.0f), 1.0f);
    return static_cast<std::uint8_t>(static_cast<int>(0.5f + clamped * 255.0f));
}

// Callers must have checked the format, because the default branch takes whatever is left as
// Alpha8. Channels the format lacks are filled in: RGB24 reads as opaque, Alpha8 as white with the
// stored alpha.
ColorRGBA32 ReadPixel(const std::uint8_t* p, int format)
{
    switch (format)
    {
    case kTexFormatARGB32: return ColorRGBA32(p[1], p[2], p[3], p[0]);
    case kTexFormatRGBA32: return ColorRGBA32(p[0], p[1], p[2], p[3]);
    case kTexFormatRGB24: return ColorRGBA32(p[0], p[1], p[2], 255);
    default: return ColorRGBA32(255, 255, 255, p[0]); // Alpha8
    }
}

// The counterpart of ReadPixel, with the same need for a checked format. Channels without a place
// are dropped: alpha for RGB24, the three colours for Alpha8.
void WritePixel(std::uint8_t* p, int format, const ColorRGBAf& c)
{
    switch (format)
    {
    case kTexFormatARGB32:
        p[0] = FloatToByte(c.a);
        p[1] = FloatToByte(c.r);
        p[2] = FloatToByte(c.g);
        p[3] = FloatToByte(c.b);
        break;
    case kTexFormatRGBA32:
        p[0] = FloatToByte(c.r);
        p[1] = FloatToByte(c.g);
        p[2] = FloatToByte(c.b);
        p[3] = FloatToByte(c.a);
        break;
    case kTexFormatRGB24:
        p[0] = FloatToByte(c.r);
        p[1] = FloatToByte(c.g);
        p[2] = FloatToByte(c.b);
        break;
    default: // Alpha8
        p[0] = FloatToByte(c.a);
        break;
    }
}

ColorRGBAf ToFloat(const ColorRGBA32& c)
{
    return ColorRGBAf(ByteToFloat(c.r), ByteToFloat(c.g), ByteToFloat(c.b), ByteToFloat(c.a));
}

// A pixel of a DXT image, decoding the block that holds it.
ColorRGBA32 ReadDXTPixel(const std::uint8_t* data, int width, int format, int x, int y)
{
    // A block covers 4 x 4 pixels and takes 8 bytes in DXT1, 16 in the other DXT formats.
    const int blockBytes = format == kTexFormatDXT1 ? 8 : 16;
    // Rounds up, since a partly used block is stored whole: a width of 6 takes 2 blocks.
    const int blocksWide = (width + 3) / 4;
    // In a DXT1 image 6 pixels wide, pixel (5, 9) lies in block column 1 of block row 2. That is
    // block 2 * 2 + 1 = 5, at byte 40.
    const std::uint8_t* block = data + (static_cast<std::size_t>(y / 4) * blocksWide + x / 4) * blockBytes;
    std::uint8_t pixels[16 * 4];
    DecodeDXTBlock(format, block, pixels, 4, 0, 0);
    // The same pixel (5, 9) is (1, 1) inside its block, so its four bytes start at (1 * 4 + 1) * 4
    // = 20.
    const std::uint8_t* p = pixels + ((y % 4) * 4 + x % 4) * 4;
    return ColorRGBA32(p[0], p[1], p[2], p[3]);
}

// The pixel at (x, y), which lies inside the image.
ColorRGBA32 FetchPixel(const std::uint8_t* data, int width, int format, int x, int y)
{
    if (IsDXT(format))
        return ReadDXTPixel(data, width, format, x, y);
    const int bpp = GetTextureBytesPerPixel(format);
    return ReadPixel(data + (static_cast<std::size_t>(y) * width + x) * bpp, format);
}

// The out-of-bounds text: each failing test overwrites the one before.
bool CheckRectangle(int width, int height, int x, int y, int blockWidth, int blockHeight)
{
    // The sums are made in 64 bits: with a large x, a 32-bit x + blockWidth could overflow and
    // slip past the test.
    if (x >= 0 && y >= 0 && static_cast<long long>(x) + blockWidth <= width && static_cast<long long>(y) + blockHeight <= height)
        return true;
    char text[256] = "";
    if (x < 0)
        std::snprintf(text, sizeof(text), "Texture rectangle is out of bounds (%d < 0)", x);
    if (y < 0)
        std::snprintf(text, sizeof(text), "Texture rectangle is out of bounds (%d < 0)", y);
    if (static_cast<long long>(x) + blockWidth > width)
        std::snprintf(text, sizeof(text), "Texture rectangle is out of bounds (%d + %d > %d)", x, blockWidth, width);
    if (static_cast<long long>(y) + blockHeight > height)
        std::snprintf(text, sizeof(text), "Texture rectangle is out of bounds (%d + %d > %d)", y, blockHeight, height);
    ErrorString(text);
    return false;
}
}

bool IsValidImageSize(int width, int height, int format)
{
    return width > 0 && height > 0 && format >= kTexFormatAlpha8 && format <= kTexFormatRGB24Alternate;
}

// Size and format are stored even when the data is refused, so HasData is the test for usable
// pixels, not the width or height.
ImageReference::ImageReference(int width, int height, int rowBytes, int format, void* data)
    : m_Format(format)
    , m_Width(width)
    , m_Height(height)
    , m_RowBytes(rowBytes)
    , m_Image(data != nullptr && IsValidImageSize(width, height, format) ? static_cast<std::uint8_t*>(data) : nullptr)
{
}

// Start and end are both held inside the image. On a 10 pixel wide image, x = 8 with width 5 ends
// at min(13, 10) = 10, which leaves 2 columns. The stride stays that of the whole image because
// the rows are still that far apart in memory. When nothing is left, the zero size makes the
// constructor drop the pointer.
ImageReference ImageReference::ClipImage(int x, int y, int width, int height) const
{
    if (m_Image == nullptr)
        return ImageReference(0, 0, 0, m_Format, nullptr);
    const int clippedX = std::clamp(x, 0, m_Width);
    const int clippedY = std::clamp(y, 0, m_Height);
    const int clippedWidth = std::max(static_cast<int>(std::min<long long>(static_cast<long long>(clippedX) + width, m_Width) - clippedX), 0);
    const int clippedHeight = std::max(static_cast<int>(std::min<long long>(static_cast<long long>(clippedY) + height, m_Height) - clippedY), 0);
    return ImageReference(clippedWidth, clippedHeight, m_RowBytes, m_Format,
                          GetRowPtr(clippedY) + static_cast<std::ptrdiff_t>(clippedX) * GetTextureBytesPerPixel(m_Format));
}

namespace
{
// Returns null for a bad size or format, for more bytes than an int holds, or when malloc fails.
// rowBytes is set in each of these cases.
std::uint8_t* AllocateImageBuffer(int width, int height, int format, int& rowBytes)
{
    rowBytes = GetTextureRowBytes(std::max(width, 0), format);
    if (!IsValidImageSize(width, height, format))
        return nullptr;
    // Summed in 64 bits so the limit below sees the true size: 32768 x 32768 pixels at 4 bytes
    // each make 4 GB, which 32 bits would wrap to a small number. The last term is room for one
    // extra pixel.
    const long long bytes = static_cast<long long>(rowBytes) * height + GetTextureBytesPerPixel(format);
    if (bytes > std::numeric_limits<int>::max())
        return nullptr;
    return static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(bytes)));
}
}

// When no buffer could be had, the requested size and format are still recorded, so callers have
// to ask HasData.
Image::Image(int width, int height, int format)
{
    m_Format = format;
    m_Width = width;
    m_Height = height;
    m_Image = AllocateImageBuffer(width, height, format, m_RowBytes);
}

Image::~Image()
{
    // Pairs with the malloc in AllocateImageBuffer, and does nothing for an image without a
    // buffer.
    std::free(m_Image);
}

void Image::ReformatImage(const ImageReference& source, int width, int height, int format, int mode)
{
    // The order matters because source may be this very image, as it is when Reformat calls: the
    // new buffer is filled before the old one is freed. If the allocation fails, the blit finds no
    // destination data and returns, and the image ends up with the new size and format but no
    // pixels.
    int rowBytes = 0;
    std::uint8_t* buffer = AllocateImageBuffer(width, height, format, rowBytes);
    BlitImage(ImageReference(width, height, rowBytes, format, buffer), source, mode);
    std::free(m_Image);
    m_Image = buffer;
    m_Width = width;
    m_Height = height;
    m_Format = format;
    m_RowBytes = rowBytes;
}

void Image::Reformat(int width, int height, int format, int mode)
{
    // With nothing to change, the buffer and pointers into it stay valid; otherwise ReformatImage
    // replaces the buffer and such pointers dangle.
    if (width != m_Width || height != m_Height || format != m_Format)
        ReformatImage(*this, width, height, format, mode);
}

void BlitImage(const ImageReference& destination, const ImageReference& source, int mode)
{
    if (!destination.HasData() || !source.HasData())
        return;
    // A mode outside 0..2 is moved to the nearest valid one, so 7 stretches bilinearly and -1
    // copies.
    PixelBlitter::Blit(ToSurface(destination), ToSurface(source), static_cast<PixelBlitter::BlitMode>(std::clamp(mode, 0, 2)));
}

void FlipImageY(const ImageReference& image)
{
    if (image.HasData())
        PixelBlitter::FlipRows(ToSurface(image));
}

// Columns go first and whole rows second, so the corner beyond both edges is filled as well. In a
// 4 x 4 image with 3 x 2 used, column 2 is copied into column 3 on rows 0 and 1, then row 1 is
// copied over rows 2 and 3. A used size larger than the image is cut to it, and one of zero or
// less leaves the image alone, since there would be no edge pixel to repeat.
void PadImage(const ImageReference& image, int usedWidth, int usedHeight)
{
    if (!image.HasData() || usedWidth <= 0 || usedHeight <= 0)
        return;
    const int width = image.GetWidth();
    const int height = image.GetHeight();
    usedWidth = std::min(usedWidth, width);
    usedHeight = std::min(usedHeight, height);
    const int bpp = GetTextureBytesPerPixel(image.GetFormat());
    for (int y = 0; y < usedHeight; ++y)
    {
        std::uint8_t* row = image.GetRowPtr(y);
        const std::uint8_t* last = row + (usedWidth - 1) * bpp;
        for (int x = usedWidth; x < width; ++x)
            std::memcpy(row + x * bpp, last, bpp);
    }
    // Read only after the loop above has widened this row, so the copies below carry its padding
    // along.
    const std::uint8_t* lastRow = image.GetRowPtr(usedHeight - 1);
    for (int y = usedHeight; y < height; ++y)
        std::memcpy(image.GetRowPtr(y), lastRow, static_cast<std::size_t>(width) * bpp);
}

// Levels lie back to back without row padding, and each is made from the one before it rather than
// from level 0. Halving rounds down and stops at 1: 8 x 4 becomes 4 x 2, 2 x 1 and 1 x 1.
void CreateMipMaps(std::uint8_t* data, int width, int height, int depth, int bytesPerPixel, int format)
{
    const int levels = CalculateMipMapCount(width, height, depth);
    int w = width;
    int h = height;
    for (int level = 1; level < levels; ++level)
    {
        const int nextWidth = std::max(w / 2, 1);
        const int nextHeight = std::max(h / 2, 1);
        // The next level begins where this one ends: 8 x 4 pixels of 4 bytes put level 1 at byte
        // 128.
        std::uint8_t* next = data + static_cast<std::size_t>(w) * h * bytesPerPixel;
        BlitImage(ImageReference(nextWidth, nextHeight, nextWidth * bytesPerPixel, format, next),
                  ImageReference(w, h, w * bytesPerPixel, format, data), kImageBlitBilinearScale);
        data = next;
        w = nextWidth;
        h = nextHeight;
    }
}

// Works on whole blocks, so sizes are rounded up to multiples of 4. A DXT1 source 10 pixels wide
// has 3 blocks or 24 bytes a row; a destination 16 wide has 32, so 24 are copied and clear zeroes
// the last 8. Where the destination is the smaller one, the extra source blocks are left out.
// Without clear, the bytes not covered keep their old contents.
void CopyCompressedImageBlocks(int format, const std::uint8_t* source, int sourceWidth, int sourceHeight, std::uint8_t* destination, int destinationWidth, int destinationHeight, bool clear)
{
    const int blockBytes = (format == kTexFormatDXT1 || format == kTexFormatETC_RGB4) ? 8 : 16;
    const std::size_t sourceRowBytes = static_cast<std::size_t>((sourceWidth + 3) / 4) * blockBytes;
    const std::size_t destinationRowBytes = static_cast<std::size_t>((destinationWidth + 3) / 4) * blockBytes;
    const int sourceRows = (sourceHeight + 3) / 4;
    const int destinationRows = (destinationHeight + 3) / 4;
    const std::size_t copied = std::min(sourceRowBytes, destinationRowBytes);
    const int rows = std::min(sourceRows, destinationRows);
    for (int row = 0; row < rows; ++row)
    {
        std::uint8_t* to = destination + row * destinationRowBytes;
        std::memcpy(to, source + row * sourceRowBytes, copied);
        if (clear)
            std::memset(to + copied, 0, destinationRowBytes - copied);
    }
    // These are the block rows above the last one the source could supply.
    if (clear)
        for (int row = rows; row < destinationRows; ++row)
            std::memset(destination + row * destinationRowBytes, 0, destinationRowBytes);
}

// In C++ the remainder takes the sign of c, so negative results are moved up by size: with size 4,
// -1 gives -1 and then 3. The test for size also prevents a division by zero.
int RepeatCoordinate(int c, int size)
{
    if (size <= 0)
        return 0;
    const int m = c % size;
    return m < 0 ? m + size : m;
}

int WrapCoordinate(int c, int size, int wrapMode)
{
    if (wrapMode == kTexWrapRepeat)
        return RepeatCoordinate(c, size);
    if (size <= 0 || c < 0)
        return 0;
    return c > size - 1 ? size - 1 : c;
}

// t is not clamped. At 0 and 1 this form yields exactly a and b.
ColorRGBAf LerpColor(const ColorRGBAf& a, const ColorRGBAf& b, float t)
{
    return ColorRGBAf(a.r * (1.0f - t) + b.r * t, a.g * (1.0f - t) + b.g * t, a.b * (1.0f - t) + b.b * t, a.a * (1.0f - t) + b.a * t);
}

// Missing data or an empty size is reported with the same message as an unreadable format. The
// check must precede the wrapping, because only a positive size gives a coordinate inside the
// image. For DXT a whole block is decoded per call, so GetImagePixels is cheaper for an area.
ColorRGBA32 GetImagePixel(const std::uint8_t* data, int width, int height, int format, int wrapMode, int x, int y)
{
    if (data == nullptr || width <= 0 || height <= 0 || !(IsReadableUncompressed(format) || IsDXT(format)))
    {
        ErrorString(kUnsupportedReadFormat);
        return ColorRGBA32(255, 255, 255, 255);
    }
    x = WrapCoordinate(x, width, wrapMode);
    y = WrapCoordinate(y, height, wrapMode);
    return FetchPixel(data, width, format, x, y);
}

// Pixel n sits at u = n / width, with no half-pixel shift. For width 4, u = 0.375 gives x = 1.5,
// an even mix of pixels 1 and 2. u = 1 gives x = 4, which repeat turns into pixel 0 and clamp into
// pixel 3.
ColorRGBAf GetImagePixelBilinear(const std::uint8_t* data, int width, int height, int format, int wrapMode, float u, float v)
{
    if (data == nullptr || width <= 0 || height <= 0 || !(IsReadableUncompressed(format) || IsDXT(format)))
    {
        ErrorString(kUnsupportedReadFormat);
        return ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    }
    const float x = static_cast<float>(width) * u;
    const float y = static_cast<float>(height) * v;
    // Floor rather than a cast, which would round towards zero: x = -0.25 must give pixel -1 with
    // a fraction of 0.75.
    const float fx0 = std::floor(x);
    const float fy0 = std::floor(y);
    const float fx = x - fx0;
    const float fy = y - fy0;
    // Coordinates far outside any image are taken into int range first.
    const int x0 = static_cast<int>(std::clamp(fx0, -1.0e9f, 1.0e9f));
    const int y0 = static_cast<int>(std::clamp(fy0, -1.0e9f, 1.0e9f));
    // Only coordinates outside the image need wrapping; at the last column, x0 + 1 is the one that
    // wraps round or clamps.
    auto fetch = [&](int px, int py) {
        if (px < 0 || px >= width)
            px = WrapCoordinate(px, width, wrapMode);
        if (py < 0 || py >= height)
            py = WrapCoordinate(py, height, wrapMode);
        return ToFloat(FetchPixel(data, width, format, px, py));
    };
    // Adding 1 cannot overflow, as x0 and y0 were limited to a thousand million either way.
    const ColorRGBAf p00 = fetch(x0, y0);
    const ColorRGBAf p10 = fetch(x0 + 1, y0);
    const ColorRGBAf p01 = fetch(x0, y0 + 1);
    const ColorRGBAf p11 = fetch(x0 + 1, y0 + 1);
    return LerpColor(LerpColor(p00, p10, fx), LerpColor(p01, p11, fx), fy);
}

// Unlike the single-pixel readers this one does not wrap: the rectangle has to lie wholly inside
// the image. The caller provides valid pixels in data and room for blockWidth * blockHeight
// entries in colours. Failures return before anything is written to colours.
bool GetImagePixels(const std::uint8_t* data, int width, int height, int format, int x, int y, int blockWidth, int blockHeight, ColorRGBAf* colours)
{
    if (blockWidth < 1 || blockHeight < 1)
    {
        ErrorString("Width and height must be positive");
        return false;
    }
    if (!CheckRectangle(width, height, x, y, blockWidth, blockHeight))
        return false;
    if (IsReadableUncompressed(format))
    {
        const int bpp = GetTextureBytesPerPixel(format);
        for (int row = 0; row < blockHeight; ++row)
        {
            const std::uint8_t* p = data + (static_cast<std::size_t>(y + row) * width + x) * bpp;
            for (int column = 0; column < blockWidth; ++column, p += bpp)
                *colours++ = ToFloat(ReadPixel(p, format));
        }
        return true;
    }
    if (IsDXT(format))
    {
        // Decode only the blocks under the rectangle, on the stack when they are few.
        const int firstBlockX = x / 4;
        const int firstBlockY = y / 4;
        // Counts from the first block touched to the last, rounding the right edge up: x = 3 with
        // width 2 covers pixels 3 and 4, and (3 + 2 + 3) / 4 - 0 gives 2 blocks.
        const int blocksX = (x + blockWidth + 3) / 4 - firstBlockX;
        const int blocksY = (y + blockHeight + 3) / 4 - firstBlockY;
        const int regionWidth = blocksX * 4;
        const std::size_t pixels = static_cast<std::size_t>(regionWidth) * blocksY * 4;
        std::uint8_t stackBuffer[500 * 4];
        std::vector<std::uint8_t> heapBuffer;
        std::uint8_t* region = stackBuffer;
        // pixels counts pixels, each of 4 bytes. A 20 x 20 region has 400 and fits the stack
        // buffer, while 24 x 24 has 576 and goes to the heap. The vector is not resized again, so
        // region stays valid.
        if (pixels >= 500)
        {
            heapBuffer.resize(pixels * 4);
            region = heapBuffer.data();
        }
        const int blockBytes = format == kTexFormatDXT1 ? 8 : 16;
        const int blocksWide = (width + 3) / 4;
        for (int by = 0; by < blocksY; ++by)
            for (int bx = 0; bx < blocksX; ++bx)
                DecodeDXTBlock(format, data + (static_cast<std::size_t>(firstBlockY + by) * blocksWide + firstBlockX + bx) * blockBytes,
                               region, regionWidth, bx * 4, by * 4);
        for (int row = 0; row < blockHeight; ++row)
        {
            // Positions in region are relative to its first block: x = 6 starts in block 1, so its
            // column there is 6 - 4 = 2.
            const std::uint8_t* p = region + (static_cast<std::size_t>(y + row - firstBlockY * 4) * regionWidth + (x - firstBlockX * 4)) * 4;
            for (int column = 0; column < blockWidth; ++column, p += 4)
                *colours++ = ToFloat(ColorRGBA32(p[0], p[1], p[2], p[3]));
        }
        return true;
    }
    ErrorString(kUnsupportedReadFormat);
    return false;
}

// The format is tested before the data, so an unsupported format is reported even for an empty
// image, while a supported one without pixels is skipped silently. Coordinates wrap as in reading:
// with repeat, x = -1 writes the last column.
void SetImagePixel(const ImageReference& image, int x, int y, int wrapMode, const ColorRGBAf& colour)
{
    const int format = image.GetFormat();
    if (!IsReadableUncompressed(format))
    {
        ErrorString(kUnsupportedWriteFormat);
        return;
    }
    if (!image.HasData())
        return;
    x = WrapCoordinate(x, image.GetWidth(), wrapMode);
    y = WrapCoordinate(y, image.GetHeight(), wrapMode);
    WritePixel(image.GetRowPtr(y) + static_cast<std::ptrdiff_t>(x) * GetTextureBytesPerPixel(format), format, colour);
}

// Everything is checked before the first write, so a false return means the pixels are unchanged.
// colours is read row by row from row y up; entries beyond blockWidth * blockHeight are not used.
bool SetImagePixels(std::uint8_t* data, int width, int height, int format, int x, int y, int blockWidth, int blockHeight, int colourCount, const ColorRGBAf* colours)
{
    if (IsCompressedTextureFormat(format))
    {
        ErrorString(kUnsupportedWriteFormat);
        return false;
    }
    if (blockWidth < 1 || blockHeight < 1)
    {
        ErrorString("Width and height must be positive");
        return false;
    }
    // Multiplied in 64 bits: 65536 x 65536 would come out as 0 in 32 bits and pass for any array.
    const long long count = static_cast<long long>(blockWidth) * blockHeight;
    if (count > std::numeric_limits<int>::max() || count > colourCount)
    {
        ErrorString("Array size must be at least width*height");
        return false;
    }
    if (x < 0 || y < 0 || static_cast<long long>(x) + blockWidth > width || static_cast<long long>(y) + blockHeight > height)
    {
        ErrorString("Texture rectangle is out of bounds");
        return false;
    }
    // Catches uncompressed formats without colour access, such as ARGB4444, which passed the first
    // test.
    if (!IsReadableUncompressed(format))
    {
        ErrorString(kUnsupportedWriteFormat);
        return false;
    }
    const int bpp = GetTextureBytesPerPixel(format);
    for (int row = 0; row < blockHeight; ++row)
    {
        std::uint8_t* p = data + (static_cast<std::size_t>(y + row) * width + x) * bpp;
        for (int column = 0; column < blockWidth; ++column, p += bpp)
            WritePixel(p, format, *colours++);
    }
    return true;
}
