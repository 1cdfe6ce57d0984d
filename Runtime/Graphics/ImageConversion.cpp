/*
 * Decodes PNG and JPEG bytes into a texture and encodes images as PNG, using libpng and libjpeg.
 * LoadImageIntoTexture tries JPEG, then PNG, then falls back to a placeholder, and applies the
 * texture itself; the two single-format decoders do not. Both libraries leave a fatal error by
 * longjmp, so an inner function holds the setjmp and the calls that may jump, while its caller
 * creates the library objects and destroys them after success or failure. The files store the top
 * row first and the texture the bottom row first, so rows are reversed both ways.
 */
#include "Runtime/Graphics/ImageConversion.h"

#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Utilities/CodecLibraries.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <limits>

// jpeglib.h needs the standard types declared before it.
#include <jerror.h>
#include <jpeglib.h>

namespace
{
// An image's size is checked from its header, before the decoder allocates
// anything for the pixels: a file of a few hundred bytes may claim gigapixels.
// The side limit is the texture's own; the pixel bound keeps a 32-bit texture
// (and a progressive JPEG's coefficient buffers) within a few hundred MB.
const int kMaxImageSide = 10000;
// 16777216 pixels: an image 10000 wide may be 1677 high but not 1678.
const std::int64_t kMaxImagePixels = 4096 * 4096;
// libjpeg's own ceiling for what one decode may allocate; it has no backing
// store, so going over fails the decode instead of the process.
const long kMaxJPEGMemory = 512L * 1024 * 1024;

// The sides are compared unsigned, so a huge header value cannot turn negative and pass, and the
// product is made in 64 bits.
bool ImageSizeAllowed(const char* kind, std::uint32_t width, std::uint32_t height)
{
    if (width <= static_cast<std::uint32_t>(kMaxImageSide) && height <= static_cast<std::uint32_t>(kMaxImageSide) &&
        static_cast<std::int64_t>(width) * height <= kMaxImagePixels)
        return true;
    ErrorString(Format("%s image is too large to load (%u x %u); the limit is %d pixels a side and %lld pixels in all", kind, width, height,
                       kMaxImageSide, static_cast<long long>(kMaxImagePixels)));
    return false;
}

// The placeholder: white with a red question mark, rows bottom first; each
// row lists its red columns as a bit mask (bit x).
const std::uint8_t kPlaceholderRedColumns[8] = {
    0x18, 0x18, 0x00, 0x18, 0x30, 0x66, 0x66, 0x3C,
};

// Needs 8 * 8 * 3 = 192 bytes of RGB24 with no padding between rows.
void FillPlaceholder(std::uint8_t* rgb)
{
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
        {
            std::uint8_t* p = rgb + (y * 8 + x) * 3;
            const bool red = (kPlaceholderRedColumns[y] >> x) & 1;
            p[0] = 255;
            p[1] = red ? 0 : 255;
            p[2] = red ? 0 : 255;
        }
}

// ---- PNG ----

struct PNGReadCursor
{
    const std::uint8_t* data;
    std::size_t remaining;
};

// Takes the next bytes from the cursor and moves it on. png_error does not return: it jumps to the
// setjmp of the running decode.
void ReadPNGFromMemory(png_structp png, png_bytep out, png_size_t length)
{
    PNGReadCursor* cursor = static_cast<PNGReadCursor*>(png_get_io_ptr(png));
    const std::size_t count = length < cursor->remaining ? length : cursor->remaining;
    std::memcpy(out, cursor->data, count);
    cursor->data += count;
    cursor->remaining -= count;
    // A file that ends early is an error, not rows of whatever the buffer held.
    if (count < length)
        png_error(png, "PNG data ends early");
}

// Warnings are dropped and decoding goes on. No error handler is passed along with this one, so
// libpng's own does the jump.
void IgnorePNGWarning(png_structp, png_const_charp)
{
}

// Appends, so bytes already in the vector stay in front of the PNG.
void WritePNGToVector(png_structp png, png_bytep data, png_size_t length)
{
    std::vector<std::uint8_t>* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Memory needs no flushing, but a function must still be given: for null, libpng substitutes its
// stdio flush, which treats the io pointer as a FILE.
void FlushPNGNothing(png_structp)
{
}

// The rows of the texture in PNG order (top first); built before the jump
// point so that nothing with a destructor lives across it.
bool DecodePNGRows(png_structp png, png_infop info, Texture2D& texture, std::vector<png_bytep>& rows)
{
    // An error in the calls below comes back here with a non-zero value. By then the texture may
    // already have its new size and some of its rows.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colourType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colourType, &interlace, nullptr, nullptr);
    if (!ImageSizeAllowed("PNG", width, height))
        return false;
    // From here to png_read_update_info each input kind is brought to 8-bit ARGB. Samples of 16
    // bits lose their low byte, palettes and small greys are expanded, transparency chunks become
    // alpha, and grey is spread over three channels. A 4-bit grey of 8 thus arrives as FF 88 88
    // 88.
    png_set_strip_16(png);
    png_set_packing(png);
    if (colourType == PNG_COLOR_TYPE_PALETTE || (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) || png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_expand(png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    // Alpha goes in front of the colours, as ARGB32 stores it; images without alpha get 0xFF in
    // that place from the filler below.
    png_set_swap_alpha(png);
    png_set_filler(png, 0xFF, PNG_FILLER_BEFORE);
    double fileGamma = 0.0;
    // Only files that state a gamma are corrected. The two values are multiplied: a file gamma of
    // 0.5 with 2.0 gives 1 and leaves the samples alone.
    if (png_get_gAMA(png, info, &fileGamma))
        png_set_gamma(png, 2.0, fileGamma);
    // 7 for an interlaced file, otherwise 1. It has to be asked before png_read_update_info, which
    // fixes the row layout.
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);

    const int w = static_cast<int>(width);
    const int h = static_cast<int>(height);
    // Storage that already fits is overwritten in place; otherwise it is made anew, with mipmaps
    // if the texture had them.
    if (texture.GetDataWidth() != w || texture.GetDataHeight() != h || texture.GetTextureFormat() != kTexFormatARGB32 || texture.GetRawImageData() == nullptr)
    {
        if (!texture.InitTexture(w, h, kTexFormatARGB32, texture.HasMipMap() ? Texture2D::kMipmapMask : 0, 1))
            return false;
    }
    ImageReference image;
    if (!texture.GetWriteImageReference(&image, 0, 0) || height >= (1u << 30))
        return false;
    rows.resize(height);
    // PNG row 0 goes to the highest row of the texture, h - 1.
    for (int i = 0; i < h; ++i)
        rows[i] = image.GetRowPtr(h - 1 - i);
    // Each pass fills in more pixels of the same rows, so they must be left untouched between
    // passes.
    for (int pass = 0; pass < passes; ++pass)
        png_read_rows(png, rows.data(), nullptr, height);
    png_read_end(png, nullptr);
    return true;
}

// colourType must match the image's bytes, RGB for RGB24 and RGB_ALPHA for RGBA32, because the
// rows are passed on unconverted.
bool EncodePNGRows(png_structp png, png_infop info, const ImageReference& image, int colourType, std::vector<std::uint8_t>& out)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, &out, &WritePNGToVector, &FlushPNGNothing);
    // The fastest zlib level, at the price of larger output.
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.GetWidth()), static_cast<png_uint_32>(image.GetHeight()), 8, colourType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = image.GetHeight() - 1; y >= 0; --y)
        png_write_row(png, image.GetRowPtr(y));
    png_write_end(png, info);
    return true;
}

// ---- JPEG ----

struct JPEGErrorManager
{
    // Must stay the first member: the library knows only this part, and JPEGErrorExit casts its
    // address back to the whole struct.
    jpeg_error_mgr manager;
    std::jmp_buf recovery;
};

// libjpeg requires that this function does not return, and its default version ends the process.
// Jumping to the recovery point makes a bad file an ordinary failure.
void JPEGErrorExit(j_common_ptr info)
{
    (*info->err->output_message)(info);
    std::longjmp(reinterpret_cast<JPEGErrorManager*>(info->err)->recovery, 1);
}

// The memory source: the library's record, the end-of-image marker handed
// out when the data runs out, and whether that happened.
struct JPEGMemorySource
{
    // First for the same reason as in JPEGErrorManager: info->src is cast back to the full struct.
    jpeg_source_mgr manager;
    JOCTET endMarker[2];
    bool ranOut;
};

void JPEGMemInitSource(j_decompress_ptr)
{
}

void JPEGMemTermSource(j_decompress_ptr)
{
}

// Called when the input is used up. Supplying an end-of-image marker lets the library finish a
// cut-off picture instead of failing, and ranOut tells DecodeJPEGRows afterwards that this
// happened.
boolean JPEGMemFillInputBuffer(j_decompress_ptr info)
{
    JPEGMemorySource* source = reinterpret_cast<JPEGMemorySource*>(info->src);
    WARNMS(info, JWRN_JPEG_EOF);
    source->endMarker[0] = 0xFF;
    source->endMarker[1] = JPEG_EOI;
    source->manager.next_input_byte = source->endMarker;
    source->manager.bytes_in_buffer = 2;
    source->ranOut = true;
    return TRUE;
}

void JPEGMemSkipInputData(j_decompress_ptr info, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr* source = info->src;
    // A skip may go past the end, and each refill gives just two bytes. With 1 byte left and 5 to
    // skip, the count goes 5, 4, 2, and the last 2 are taken below.
    while (count > static_cast<long>(source->bytes_in_buffer))
    {
        count -= static_cast<long>(source->bytes_in_buffer);
        JPEGMemFillInputBuffer(info);
    }
    source->next_input_byte += count;
    source->bytes_in_buffer -= static_cast<std::size_t>(count);
}

void SetJPEGMemorySource(j_decompress_ptr info, const std::uint8_t* data, int size)
{
    // Taken from the permanent pool, so it lives until jpeg_destroy_decompress and ranOut can
    // still be read after decoding. The data is not copied and has to stay valid throughout.
    if (info->src == nullptr)
        info->src = static_cast<jpeg_source_mgr*>((*info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, sizeof(JPEGMemorySource)));
    JPEGMemorySource* source = reinterpret_cast<JPEGMemorySource*>(info->src);
    source->manager.init_source = &JPEGMemInitSource;
    source->manager.fill_input_buffer = &JPEGMemFillInputBuffer;
    source->manager.skip_input_data = &JPEGMemSkipInputData;
    source->manager.resync_to_restart = &jpeg_resync_to_restart;
    source->manager.term_source = &JPEGMemTermSource;
    source->manager.next_input_byte = data;
    source->manager.bytes_in_buffer = static_cast<std::size_t>(size);
    source->ranOut = false;
}

enum JPEGResult
{
    kJPEGNotRead,     // not a JPEG, or the library gave up: nothing kept
    kJPEGComplete,
    kJPEGEndedEarly,  // the rows decoded are kept
};

// The body between the library's recovery point and its clean-up; owns
// nothing with a destructor.
JPEGResult DecodeJPEGRows(jpeg_decompress_struct& info, JPEGErrorManager& error, Texture2D& texture, const std::uint8_t* data, int size)
{
    if (setjmp(error.recovery))
        return kJPEGNotRead;
    SetJPEGMemorySource(&info, data, size);
    jpeg_read_header(&info, TRUE);
    if (!ImageSizeAllowed("JPEG", info.image_width, info.image_height))
        return kJPEGNotRead;
    // Set before jpeg_start_decompress, which allocates the large working buffers.
    info.mem->max_memory_to_use = kMaxJPEGMemory;
    jpeg_start_decompress(&info);
    const long long rowSize = static_cast<long long>(info.output_width) * info.output_components;
    if (rowSize > std::numeric_limits<int>::max())
        return kJPEGNotRead;
    // Three components are colour and one is grey. A CMYK file yields four and counts as not read.
    if (info.output_components != 3 && info.output_components != 1)
        return kJPEGNotRead;
    const int width = static_cast<int>(info.output_width);
    const int height = static_cast<int>(info.output_height);
    // One scanline, used for grey rows. The library's image pool owns it, so no path has to free
    // it.
    JSAMPARRAY buffer = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE, static_cast<JDIMENSION>(rowSize), 1);
    if (texture.GetDataWidth() != width || texture.GetDataHeight() != height || texture.GetTextureFormat() != kTexFormatRGB24 || texture.GetRawImageData() == nullptr)
    {
        if (!texture.InitTexture(width, height, kTexFormatRGB24, texture.HasMipMap() ? Texture2D::kMipmapMask : 0, 1))
            return kJPEGNotRead;
    }
    ImageReference image;
    if (!texture.GetWriteImageReference(&image, 0, 0))
        return kJPEGNotRead;
    const bool grey = info.output_components == 1;
    // First scanline into the top row. Colour rows arrive R, G, B as the
    // texture stores them, so they are decoded in place; grey ones are spread.
    for (int row = height - 1; info.output_scanline < info.output_height; --row)
    {
        std::uint8_t* out = image.GetRowPtr(row);
        if (!grey)
        {
            JSAMPROW target = out;
            jpeg_read_scanlines(&info, &target, 1);
            continue;
        }
        jpeg_read_scanlines(&info, buffer, 1);
        const JSAMPLE* in = buffer[0];
        for (int x = 0; x < width; ++x)
            out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = in[x];
    }
    // May read on to the end marker, so ranOut is looked at only afterwards: a file lacking just
    // that marker also counts as ended early.
    jpeg_finish_decompress(&info);
    return reinterpret_cast<JPEGMemorySource*>(info.src)->ranOut ? kJPEGEndedEarly : kJPEGComplete;
}

JPEGResult DecodeJPEG(Texture2D& texture, const std::uint8_t* data, int size)
{
    // The library must be loaded before any of its functions is called. If that fails, the result
    // is the same as for data that is not JPEG.
    if (data == nullptr || size <= 0 || !LoadJpegLibrary())
        return kJPEGNotRead;
    jpeg_decompress_struct info;
    JPEGErrorManager error;
    // The error manager goes in before jpeg_create_decompress, which may already report through
    // it.
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = &JPEGErrorExit;
    jpeg_create_decompress(&info);
    const JPEGResult result = DecodeJPEGRows(info, error, texture, data, size);
    jpeg_destroy_decompress(&info);
    return result;
}
}

// False also covers a file that ended early, although the rows decoded so far are then in the
// texture.
bool DecodeJPEGIntoTexture(Texture2D& texture, const std::uint8_t* data, int size)
{
    return DecodeJPEG(texture, data, size) == kJPEGComplete;
}

bool DecodePNGIntoTexture(Texture2D& texture, const std::uint8_t* data, int size)
{
    // The length test comes first, because the signature check reads 8 bytes.
    if (data == nullptr || size < 8 || png_sig_cmp(data, 0, 8) != 0)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, &IgnorePNGWarning);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr)
    {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    // Starts at the signature again, since checking it consumed nothing and libpng expects to read
    // it itself.
    PNGReadCursor cursor { data, static_cast<std::size_t>(size) };
    png_set_read_fn(png, &cursor, &ReadPNGFromMemory);
    std::vector<png_bytep> rows;
    const bool decoded = DecodePNGRows(png, info, texture, rows);
    png_destroy_read_struct(&png, &info, nullptr);
    return decoded;
}

// Returns true only for a complete picture. A JPEG that ends early keeps its rows and is neither
// retried as PNG nor replaced by the placeholder, but still gives false.
bool LoadImageIntoTexture(Texture2D& texture, const std::uint8_t* data, int size)
{
    bool result = true;
    const JPEGResult jpeg = DecodeJPEG(texture, data, size);
    if (jpeg == kJPEGEndedEarly)
        result = false;
    else if (jpeg == kJPEGNotRead && !DecodePNGIntoTexture(texture, data, size))
    {
        if (texture.InitTexture(8, 8, kTexFormatRGB24, 0, 1))
            FillPlaceholder(texture.GetRawImageData());
        result = false;
    }
    // Runs for each outcome, including a partial picture or the placeholder.
    texture.Apply();
    return result;
}

bool EncodePNGToBuffer(const ImageReference& image, std::vector<std::uint8_t>& out)
{
    if (!image.HasData())
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr)
    {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    out.reserve(out.size() + 4096);
    // Formats without alpha are written as RGB, the others, Alpha8 included, as RGBA.
    const bool rgb = image.GetFormat() == kTexFormatRGB24 || image.GetFormat() == kTexFormatRGB565;
    Image converted;
    // Same size, so the copy only changes the format; the source image is not modified.
    converted.ReformatImage(image, image.GetWidth(), image.GetHeight(), rgb ? kTexFormatRGB24 : kTexFormatRGBA32, kImageBlitCopy);
    const std::size_t before = out.size();
    const bool written = converted.HasData() && EncodePNGRows(png, info, converted, rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, out);
    png_destroy_write_struct(&png, &info);
    return written && out.size() > before;
}

// out is replaced only on success and keeps its old contents otherwise. It holds binary data that
// may contain zero bytes, so its length counts, not a terminator.
bool Image::EncodePNG(std::string& out) const
{
    std::vector<std::uint8_t> bytes;
    if (!EncodePNGToBuffer(*this, bytes))
        return false;
    out.assign(bytes.begin(), bytes.end());
    return true;
}
