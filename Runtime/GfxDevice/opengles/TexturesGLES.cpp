/*
 * Turns texture data into GL uploads and reads framebuffer rectangles back into images. Both
 * upload routes first ask which format can go up, bind the texture to unit 0, set byte-tight rows,
 * and then send the source as it is or a copy that was rotated, converted or decoded on the CPU.
 * The full upload walks the mip chain through one source pointer, which must step over levels that
 * are not sent as well. Read-back clips the rectangle first, then reads straight into the image
 * when format and row distance allow it, or goes through a packed temporary. The GfxDevice methods
 * at the end only forward here or report an unsupported texture kind.
 */
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/GfxDevice/opengles/GLESFunctions.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/TextureDecompression.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
// The format must hold exactly one int conversion, since the value is its only argument. Text
// beyond 127 characters is cut off by snprintf, which still terminates it.
void ReportError(const char* format, int value)
{
    char text[128];
    std::snprintf(text, sizeof(text), format, value);
    ErrorString(text);
}

// Doubles as the list of formats that read-back can write: 0 means the format is refused, and
// ReadPixelsGLES then returns false.
int ReadBytesPerPixel(int format)
{
    switch (format)
    {
    case kTexFormatAlpha8: return 1;
    case kTexFormatRGB24: return 3;
    case kTexFormatRGBA32:
    case kTexFormatARGB32: return 4;
    default: return 0;
    }
}

// ARGB4444 words hold A R G B nibbles from the top; GL's 4-4-4-4 type wants R G B A.
void RotateARGB4444(const std::uint8_t* source, int pixelCount, std::uint8_t* destination)
{
    // A rotation left by four bits moves the top nibble to the bottom: 0x1234 (A=1, R=2, G=3, B=4)
    // becomes 0x2341. The words go through memcpy because the byte pointers need not be aligned
    // for 16-bit access.
    for (int i = 0; i < pixelCount; ++i)
    {
        std::uint16_t word;
        std::memcpy(&word, source + 2 * i, 2);
        word = static_cast<std::uint16_t>((word << 4) | (word >> 12));
        std::memcpy(destination + 2 * i, &word, 2);
    }
}
}

// Has three outcomes. A supported format with a GL equivalent is returned unchanged; an
// unsupported compressed one gives its fallback with decode set; an unsupported uncompressed one
// gives its fallback with both flags false, and callers notice that only by comparing the result
// with the format they passed.
int ChooseTextureUploadFormat(int format, bool& compressedUpload, bool& decode)
{
    compressedUpload = IsCompressedTextureFormat(format);
    decode = false;
    // The range test comes first because format indexes the capability table.
    const bool supported = format >= 0 && format < GpuCapabilities::kTextureFormatCount && gGpuCapabilities.textureFormatSupported[format];
    if (GetGLTextureFormat(format).internalFormat > 0 && supported)
        return format;
    // The flag has to change along with the format: the fallback data is plain pixels and must not
    // reach the compressed upload call.
    if (compressedUpload)
    {
        compressedUpload = false;
        decode = true;
    }
    const int uploadFormat = GetTextureFallbackFormat(format);
    if (decode)
    {
        if (format >= kTexFormatPVRTC_RGB2 && format <= kTexFormatPVRTC_RGBA4)
            ConsolePrintf("WARNING: PVRTC texture format is not supported, decompressing texture\n");
        else if (format >= kTexFormatDXT1 && format <= kTexFormatDXT5)
            ConsolePrintf("WARNING: DXT texture format is not supported, decompressing texture\n");
        else if (format == kTexFormatETC_RGB4)
            ConsolePrintf("WARNING: ETC texture format is not supported, decompressing texture\n");
    }
    return uploadFormat;
}

void UploadTexture2DGLES(int textureID, int dimension, const std::uint8_t* data, int width, int height, int format, int mipCount, bool firstUpload, int skipLevels, int lightmapFormat)
{
    (void)firstUpload;
    (void)lightmapFormat;
    // Tested before anything is bound, so a wrong dimension leaves the device state alone.
    if (dimension != kTexDim2D)
    {
        ReportError("Incorrect texture dimension! (dimension = %d)", dimension);
        return;
    }
    bool compressed = false;
    bool decode = false;
    const int uploadFormat = ChooseTextureUploadFormat(format, compressed, decode);
    // The GL calls below act on the bound texture, so the binding has to come before the parameter
    // and image calls.
    gGfxDevice->SetTexture(0, textureID, kTexDim2D);
    // Rows are handed over without padding. With GL's default alignment of 4, a 3-pixel RGB24 row
    // of 9 bytes would be read as 12 and the following rows would shift.
    gGL.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

    // At least one level remains: with 5 levels and 9 to skip, skip becomes 4 and only the
    // smallest is left. The outer max keeps skip at 0 for a negative request or a mipCount of 0.
    const int skip = std::max(std::min(mipCount - 1, skipLevels), 0);
    if (gGpuCapabilities.hasMipMaxLevel)
        gGL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL_APPLE, mipCount - 1);
    const int maxSize = gGpuCapabilities.maxTextureSize;
    // The index of the last level in a full chain that starts at maxSize: a chain from 1024 down
    // to 1 has levels 0 to 10.
    const int maxLevel = static_cast<int>(std::log(static_cast<float>(maxSize)) / std::log(2.0f));
    const GLTextureFormat glFormat = GetGLTextureFormat(uploadFormat);
    // Stands outside the loop so that it is reported once per upload and not once per level.
    if (decode && format >= kTexFormatPVRTC_RGB2 && format <= kTexFormatPVRTC_RGBA4)
        ErrorString("PVRTC texture data can not be decoded on this device; it is shown as a flat colour");

    // One buffer for every level that needs one; the first such level is the largest.
    std::vector<std::uint8_t> scratch;
    int w = width;
    int h = height;
    const std::uint8_t* source = data;
    for (int level = 0; level < mipCount; ++level)
    {
        // GL's level 0 is the first level kept: with skip 2, source level 2 goes up as level 0.
        const int glLevel = level - skip;
        if (level >= skip && w <= maxSize && h <= maxSize)
        {
            const std::uint8_t* upload = source;
            if (source != nullptr && decode)
            {
                // Block formats store at least one 4 x 4 block, so a 2 x 1 level is still decoded
                // as 4 x 4 and needs 64 bytes.
                const int decodedWidth = std::max(w, 4);
                const int decodedHeight = std::max(h, 4);
                scratch.resize(std::max(scratch.size(), static_cast<std::size_t>(decodedWidth) * decodedHeight * 4));
                DecompressNativeTextureFormat(format, w, h, source, decodedWidth, decodedHeight, scratch.data());
                // A level narrower than a block was decoded with block-wide
                // rows; GL wants its w x h pixels packed.
                if (decodedWidth != w)
                {
                    // Row 0 is already in place. Going upwards, each row moves towards the start
                    // and lands only on rows already moved or on its own old bytes. At width 3,
                    // row 1 moves from byte 16 to byte 12, so the ranges overlap and memmove is
                    // needed.
                    for (int row = 1; row < h; ++row)
                        std::memmove(scratch.data() + static_cast<std::size_t>(row) * w * 4, scratch.data() + static_cast<std::size_t>(row) * decodedWidth * 4,
                                     static_cast<std::size_t>(w) * 4);
                }
                // The decoder gives RGBA32 for every format, so the channels
                // need no exchange here.
                if (format == kTexFormatDXT3 || format == kTexFormatDXT5)
                    ConsolePrintf("swapping DXT channels\n");
                upload = scratch.data();
            }
            else if (source != nullptr && uploadFormat == format && format == kTexFormatARGB4444)
            {
                scratch.resize(std::max(scratch.size(), static_cast<std::size_t>(w) * h * 2));
                RotateARGB4444(source, w * h, scratch.data());
                upload = scratch.data();
            }
            else if (source != nullptr && uploadFormat != format)
            {
                // The copy is laid out with the upload format's row size, while the source keeps
                // its own, so the blit converts between two different row distances.
                const int rowBytes = GetTextureRowBytes(w, uploadFormat);
                scratch.resize(std::max(scratch.size(), static_cast<std::size_t>(rowBytes) * h));
                BlitImage(ImageReference(w, h, rowBytes, uploadFormat, scratch.data()),
                          ImageReference(w, h, GetTextureRowBytes(w, format), format, const_cast<std::uint8_t*>(source)), kImageBlitCopy);
                upload = scratch.data();
            }
            if (glLevel <= maxLevel)
            {
                // The flag is set only when the GPU takes the format itself, so upload is still
                // the untouched source here and the byte count in the upload format matches it.
                if (compressed)
                {
                    gGL.glCompressedTexImage2D(GL_TEXTURE_2D, glLevel, static_cast<GLenum>(glFormat.internalFormat), w, h, 0,
                                               static_cast<GLsizei>(CalculateImageSize(w, h, uploadFormat)), upload);
                }
                else
                {
                    // Reached when not even the fallback has a GL equivalent. The remaining levels
                    // would fail the same way, so the whole upload stops.
                    if (glFormat.internalFormat <= 0)
                    {
                        ReportError("Format not supported: %d!", uploadFormat);
                        return;
                    }
                    gGL.glTexImage2D(GL_TEXTURE_2D, glLevel, glFormat.internalFormat, w, h, 0, static_cast<GLenum>(glFormat.format),
                                     static_cast<GLenum>(glFormat.type), upload);
                }
            }
        }
        // Steps by the size in the source format, not the upload format, and does so for skipped
        // and oversized levels too; otherwise later levels would read from the wrong place. Null
        // data stays null, and GL then reserves storage without filling it.
        if (source != nullptr)
            source += CalculateImageSize(w, h, format);
        // Each side halves on its own and stops at 1: 8 x 2 goes to 4 x 1, 2 x 1 and 1 x 1.
        w = std::max(w / 2, 1);
        h = std::max(h / 2, 1);
    }
}

void UploadTextureSubData2DGLES(int textureID, const std::uint8_t* data, int mipLevel, int x, int y, int width, int height, int format)
{
    bool compressed = false;
    bool decode = false;
    // Makes the same choice as the full upload does for this format, so the region is sent in the
    // format the texture's storage was made with.
    const int uploadFormat = ChooseTextureUploadFormat(format, compressed, decode);
    gGfxDevice->SetTexture(0, textureID, kTexDim2D);
    gGL.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const GLTextureFormat glFormat = GetGLTextureFormat(uploadFormat);
    std::vector<std::uint8_t> temporary;
    const std::uint8_t* upload = data;
    if (data != nullptr && uploadFormat == format && format == kTexFormatARGB4444)
    {
        // Negative sizes count as 0, because converted to size_t they would ask for an enormous
        // buffer.
        temporary.resize(static_cast<std::size_t>(std::max(width, 0)) * std::max(height, 0) * 2);
        RotateARGB4444(data, std::max(width, 0) * std::max(height, 0), temporary.data());
        upload = temporary.data();
    }
    else if (data != nullptr && uploadFormat != format)
    {
        const int rowBytes = GetTextureRowBytes(width, uploadFormat);
        temporary.resize(static_cast<std::size_t>(std::max(rowBytes, 0)) * std::max(height, 0));
        BlitImage(ImageReference(width, height, rowBytes, uploadFormat, temporary.data()),
                  ImageReference(width, height, GetTextureRowBytes(width, format), format, const_cast<std::uint8_t*>(data)), kImageBlitCopy);
        upload = temporary.data();
    }
    gGL.glTexSubImage2D(GL_TEXTURE_2D, mipLevel, x, y, width, height, static_cast<GLenum>(glFormat.format), static_cast<GLenum>(glFormat.type), upload);
}

bool ReadPixelsGLES(const ImageReference& destination, int x, int y, int width, int height, int destinationX, int destinationY)
{
    // Packs the rows GL writes without padding, which both the direct read and the temporary's row
    // size of width * readBpp rely on.
    gGL.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    const int format = destination.GetFormat();
    const int bpp = ReadBytesPerPixel(format);
    if (bpp == 0 || !destination.HasData())
        return false;

    // Only the part of the rectangle that lands inside the destination is read.
    if (destinationX < 0)
    {
        // The source moves by the amount cut off, and this must happen before destinationX is
        // reset. For destinationX -3, x 5 and width 10, the read starts at x 8, is 7 wide and
        // lands at column 0.
        x -= destinationX;
        width += destinationX;
        destinationX = 0;
    }
    if (destinationY < 0)
    {
        y -= destinationY;
        height += destinationY;
        destinationY = 0;
    }
    width = std::min(width, destination.GetWidth() - destinationX);
    height = std::min(height, destination.GetHeight() - destinationY);
    // A rectangle wholly outside the image counts as success with nothing to do; false is kept for
    // images that cannot be written.
    if (width <= 0 || height <= 0)
        return true;

    std::uint8_t* target = destination.GetRowPtr(destinationY) + static_cast<std::ptrdiff_t>(destinationX) * bpp;
    // A view of the target area inside the destination. It keeps the destination's row distance,
    // so a blit into it leaves the pixels beside the rectangle untouched.
    const ImageReference rectangle(width, height, destination.GetRowBytes(), format, target);
    // True when GL's packed rows fall exactly where the image wants them. A single row has no next
    // row to misplace, so its row distance does not matter.
    const bool tight = destination.GetRowBytes() == width * bpp || height == 1;

    GLenum readFormat = GL_RGBA;
    GLenum readType = GL_UNSIGNED_BYTE;
    int readBpp = 4;
    // GL ES guarantees reads as RGBA bytes. Any other format is read directly only if the driver
    // names exactly its format and type as its additional pair; otherwise RGBA32 is read and
    // converted.
    bool readsFormat = format == kTexFormatRGBA32;
    if (!readsFormat)
    {
        GLint implementationFormat = 0;
        GLint implementationType = 0;
        gGL.glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_FORMAT_OES, &implementationFormat);
        gGL.glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_TYPE_OES, &implementationType);
        const GLTextureFormat glFormat = GetGLTextureFormat(format);
        if (glFormat.format != 0 && implementationFormat == glFormat.format && implementationType == glFormat.type)
        {
            readFormat = static_cast<GLenum>(glFormat.format);
            readType = static_cast<GLenum>(glFormat.type);
            readBpp = bpp;
            readsFormat = true;
        }
    }
    const int readFormatID = readsFormat ? format : static_cast<int>(kTexFormatRGBA32);
    if (tight && readFormatID == format)
    {
        gGL.glReadPixels(x, y, width, height, readFormat, readType, target);
        return true;
    }
    // GL packs rows at the rectangle's width: read tight, then place each row
    // at the destination's own row distance (converting when needed).
    std::vector<std::uint8_t> temporary(static_cast<std::size_t>(width) * height * readBpp);
    gGL.glReadPixels(x, y, width, height, readFormat, readType, temporary.data());
    BlitImage(rectangle, ImageReference(width, height, width * readBpp, readFormatID, temporary.data()), kImageBlitCopy);
    return true;
}

void GfxDevice::UploadTexture2D(int textureID, int dimension, const std::uint8_t* data, int width, int height, int format, int mipCount, bool firstUpload, int skipLevels, int lightmapFormat)
{
    UploadTexture2DGLES(textureID, dimension, data, width, height, format, mipCount, firstUpload, skipLevels, lightmapFormat);
}

void GfxDevice::UploadTextureSubData2D(int textureID, const std::uint8_t* data, int mipLevel, int x, int y, int width, int height, int format)
{
    UploadTextureSubData2DGLES(textureID, data, mipLevel, x, y, width, height, format);
}

// Uploads nothing; a call only leaves an error in the log. The cube version below does the same.
void GfxDevice::UploadTexture3D()
{
    ErrorString("3D textures are not supported by OpenGLES!");
}

void GfxDevice::UploadTextureCube()
{
    ErrorString("Cube textures are not supported by OpenGLES!");
}

bool GfxDevice::ReadPixelsIntoImage(const ImageReference& destination, int x, int y, int width, int height, int destinationX, int destinationY)
{
    return ReadPixelsGLES(destination, x, y, width, height, destinationX, destinationY);
}
