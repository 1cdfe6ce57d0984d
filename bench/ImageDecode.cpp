// PNG and JPEG into textures (a web request's texture, a texture asset made
// from a PNG) beside the libraries called directly on the same bytes: our
// decodes add the texture's row order and bookkeeping, which should cost at
// most a fifth more.

#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/ImageConversion.h"
#include "Runtime/Graphics/Texture2D.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <vector>

namespace
{
// Shared by the encoders and the library baselines' buffers, so both sides of a comparison handle
// the same picture.
const int kWidth = 512;
const int kHeight = 384;

void RegisterTextureClasses()
{
    RegisterObjectClass<Texture2D>();
}

// The flag keeps class registration to the first call. The caller owns the texture and releases it
// with DeleteObjectLowLevel.
Texture2D* MakeTexture()
{
    static bool done = false;
    SetUpTestClassesOnce(done, &RegisterTextureClasses, kSetUpRegistryOnly);
    return NewObject<Texture2D>();
}

// Here x counts bytes, 2,048 to a row, so all four channels vary. Byte 5 of row 2 is 15 ^ 10 = 5;
// larger results keep their low eight bits.
std::vector<std::uint8_t> PicturePNG()
{
    Image image(kWidth, kHeight, kTexFormatRGBA32);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth * 4; ++x)
            image.GetRowPtr(y)[x] = static_cast<std::uint8_t>((x * 3) ^ (y * 5));
    std::vector<std::uint8_t> png;
    EncodePNGToBuffer(image, png);
    return png;
}

std::vector<std::uint8_t> PictureJPEG()
{
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kWidth) * kHeight * 3);
    // 1536 is the byte length of a row, 512 * 3, so i / 1536 is the row number and must follow
    // kWidth if that changes.
    for (std::size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<std::uint8_t>((i * 7) ^ (i / 1536));
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    // The error manager has to be in place before jpeg_create_compress, which may already report
    // through it.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the output itself and stores its address and length in these two
    // variables, which must outlive the compression.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = kWidth;
    info.image_height = kHeight;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so in_color_space is set first.
    jpeg_set_defaults(&info);
    jpeg_start_compress(&info, TRUE);
    // jpeg_write_scanlines advances next_scanline, which is what ends the loop.
    while (info.next_scanline < info.image_height)
    {
        JSAMPROW row = rgb.data() + static_cast<std::size_t>(info.next_scanline) * kWidth * 3;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // Copied only after jpeg_finish_compress, which flushes the last bytes and settles the size.
    // The buffer came from malloc inside libjpeg, so it is released with free.
    std::vector<std::uint8_t> jpeg(buffer, buffer + size);
    std::free(buffer);
    return jpeg;
}

void PNGDecodeIntoTexture(benchmark::State& state)
{
    const std::vector<std::uint8_t> png = PicturePNG();
    Texture2D* texture = MakeTexture();
    // Every iteration decodes into the same texture, so creating and deleting the object is not
    // timed.
    for (auto _ : state)
        benchmark::DoNotOptimize(DecodePNGIntoTexture(*texture, png.data(), static_cast<int>(png.size())));
    DeleteObjectLowLevel(texture);
}
BENCHMARK(PNGDecodeIntoTexture);

// The baseline: libpng called directly from memory with the same transforms
// (A, R, G, B bytes out) into a plain buffer.
struct MemoryReader
{
    // Next unread byte. It points into the caller's PNG data, which must outlive the read.
    const std::uint8_t* data;
    std::size_t left;
};

// libpng calls this for each piece it needs, and the cursor moves on so that the next call
// continues where this one stopped.
void ReadFromMemory(png_structp png, png_bytep out, png_size_t length)
{
    MemoryReader* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    std::memcpy(out, reader->data, length);
    reader->data += length;
    reader->left -= length;
}

void PNGDecodeLibrary(benchmark::State& state)
{
    const std::vector<std::uint8_t> png = PicturePNG();
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kWidth) * kHeight * 4);
    // One pointer per row into the single pixel block, top row first, in the form png_read_rows
    // takes.
    std::vector<png_bytep> rows(kHeight);
    for (int y = 0; y < kHeight; ++y)
        rows[y] = pixels.data() + static_cast<std::size_t>(y) * kWidth * 4;
    for (auto _ : state)
    {
        png_structp read = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(read);
        // Made anew in each iteration because reading uses it up; likewise a read struct serves
        // one image.
        MemoryReader reader { png.data(), png.size() };
        png_set_read_fn(read, &reader, &ReadFromMemory);
        png_read_info(read, info);
        // The transforms must be requested after png_read_info and before png_read_update_info,
        // which applies them to the row layout.
        png_set_strip_16(read);
        png_set_packing(read);
        png_set_swap_alpha(read);
        // Gives an image without alpha an opaque byte ahead of each pixel, so that it too fills
        // the four bytes the rows allow.
        png_set_filler(read, 0xFF, PNG_FILLER_BEFORE);
        png_set_interlace_handling(read);
        png_read_update_info(read, info);
        png_read_rows(read, rows.data(), nullptr, kHeight);
        png_read_end(read, nullptr);
        png_destroy_read_struct(&read, &info, nullptr);
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(PNGDecodeLibrary);

void JPEGDecodeIntoTexture(benchmark::State& state)
{
    const std::vector<std::uint8_t> jpeg = PictureJPEG();
    Texture2D* texture = MakeTexture();
    for (auto _ : state)
        benchmark::DoNotOptimize(DecodeJPEGIntoTexture(*texture, jpeg.data(), static_cast<int>(jpeg.size())));
    DeleteObjectLowLevel(texture);
}
BENCHMARK(JPEGDecodeIntoTexture);

// The baseline: libjpeg with its own memory source into a plain buffer.
void JPEGDecodeLibrary(benchmark::State& state)
{
    const std::vector<std::uint8_t> jpeg = PictureJPEG();
    // Three bytes per pixel, because libjpeg turns a colour JPEG into RGB by default.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kWidth) * kHeight * 3);
    for (auto _ : state)
    {
        jpeg_decompress_struct info;
        jpeg_error_mgr error;
        info.err = jpeg_std_error(&error);
        jpeg_create_decompress(&info);
        // The source reads straight from the vector without copying it, so jpeg has to stay alive
        // and unchanged until the decode ends.
        jpeg_mem_src(&info, jpeg.data(), jpeg.size());
        jpeg_read_header(&info, TRUE);
        jpeg_start_decompress(&info);
        // output_height is known once jpeg_start_decompress has run, and each read advances
        // output_scanline.
        while (info.output_scanline < info.output_height)
        {
            JSAMPROW row = pixels.data() + static_cast<std::size_t>(info.output_scanline) * kWidth * 3;
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(JPEGDecodeLibrary);
}
