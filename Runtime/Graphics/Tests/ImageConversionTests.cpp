// PNG and JPEG into textures, against the libraries called directly and
// djpeg; PNG encodes checked by pngcheck; the placeholder and early ends.

#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/ImageConversion.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Runtime/Utilities/Tests/LogCapture.h"
#include "cmake/ScratchFolder.h"
#include "cmake/ShellWord.h"

#include <png.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
const std::string kFixtures = std::string(QUARN_SOURCE_DIR) + "/Runtime/Graphics/Tests/Fixtures/";

// A file that cannot be opened gives an empty vector and no error, so a caller that depends on the
// contents has to notice that itself.
std::vector<std::uint8_t> ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The reference: libpng's whole-image reader with the same transforms, rows
// top first, A R G B.
bool ReferencePNG(const std::string& path, int& width, int& height, std::vector<std::uint8_t>& argb)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // With no error handlers given, libpng reports a failure by jumping back here, where setjmp
    // then returns non-zero. This branch frees the reader and closes the file for a failure in the
    // libpng calls that follow.
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    double gamma = 0.0;
    // Gamma is corrected just for files with a gAMA chunk, for a screen gamma of 2.0. The decoder
    // under test has to use the same value, or the bytes compared later would differ.
    if (png_get_gAMA(png, info, &gamma))
        png_set_gamma(png, 2.0, gamma);
    const int colourType = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    // These two bring samples to one byte each: 16-bit ones lose their low byte, and 1, 2 and
    // 4-bit ones are unpacked from shared bytes.
    png_set_strip_16(png);
    png_set_packing(png);
    // Expanding turns palette indices into RGB, scales low-depth grey up to 8 bits and turns a
    // tRNS chunk into a full alpha channel.
    if (colourType == PNG_COLOR_TYPE_PALETTE || (colourType == PNG_COLOR_TYPE_GRAY && depth < 8) || png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_expand(png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    // Together these give four bytes per pixel with alpha first: the swap moves an existing alpha
    // in front of the colour, and the filler puts 0xFF there for images without one.
    png_set_swap_alpha(png);
    png_set_filler(png, 0xFF, PNG_FILLER_BEFORE);
    // Has to be set before png_read_update_info, which fixes the transforms. It lets
    // png_read_image run every pass of an interlaced file, so callers get complete rows either
    // way.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    width = static_cast<int>(png_get_image_width(png, info));
    height = static_cast<int>(png_get_image_height(png, info));
    argb.assign(static_cast<std::size_t>(width) * height * 4, 0);
    std::vector<png_bytep> rows(height);
    // libpng writes through these pointers straight into argb, so argb must keep its size until
    // the read is over. Row y starts at y * width * 4; for a width of 32, row 2 starts at byte
    // 256.
    for (int y = 0; y < height; ++y)
        rows[y] = argb.data() + static_cast<std::size_t>(y) * width * 4;
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return true;
}

// djpeg's RGB pixels (rows top first) of a JPEG file.
bool ReferenceJPEG(const std::string& path, int& width, int& height, std::vector<std::uint8_t>& rgb)
{
    const ScratchFolder scratch;
    const std::string output = scratch / "reference.pnm";
    const std::string command = "djpeg -pnm -outfile " + ShellWords({ output, path }) + " 2>/dev/null";
    // A missing djpeg and an unreadable file both end here as a non-zero status; the caller's
    // assertion then fails instead of comparing against nothing.
    if (std::system(command.c_str()) != 0)
        return false;
    std::vector<std::uint8_t> ppm = ReadFile(output);
    int maxValue = 0, consumed = 0;
    char magic[3] = {};
    // The count of 4 leaves out %n, which yields no field of its own but stores how many
    // characters the header took.
    if (std::sscanf(reinterpret_cast<const char*>(ppm.data()), "%2s %d %d %d%n", magic, &width, &height, &maxValue, &consumed) != 4)
        return false;
    const int channels = std::string(magic) == "P5" ? 1 : 3;
    // One whitespace byte separates the maximum value from the samples, hence the + 1. Skipping
    // all white space would be wrong, since a first sample may have the value of a blank.
    const std::uint8_t* pixels = ppm.data() + consumed + 1;
    rgb.clear();
    for (int i = 0; i < width * height; ++i)
        for (int c = 0; c < 3; ++c)
            rgb.push_back(pixels[i * channels + (channels == 3 ? c : 0)]);
    return true;
}

class ImageConversionTest : public TextureTest
{
};
}

// Every suite image decodes as libpng's own reader gives it, with the rows
// turned bottom first.
TEST_F(ImageConversionTest, PNGSuiteMatchesLibpng)
{
    DIR* folder = opendir((kFixtures + "pngsuite").c_str());
    ASSERT_NE(folder, nullptr);
    int checked = 0;
    while (dirent* entry = readdir(folder))
    {
        const std::string name = entry->d_name;
        // Also drops the folder's own "." and ".." entries; the length test keeps substr from
        // starting before the name.
        if (name.size() < 4 || name.substr(name.size() - 4) != ".png")
            continue;
        const std::string path = kFixtures + "pngsuite/" + name;
        int width = 0, height = 0;
        std::vector<std::uint8_t> expected;
        ASSERT_TRUE(ReferencePNG(path, width, height, expected)) << name;
        const std::vector<std::uint8_t> bytes = ReadFile(path);
        Texture2D& texture = NewTexture();
        ASSERT_TRUE(DecodePNGIntoTexture(texture, bytes.data(), static_cast<int>(bytes.size()))) << name;
        ASSERT_EQ(texture.GetTextureFormat(), kTexFormatARGB32) << name;
        ASSERT_EQ(texture.GetDataWidth(), width) << name;
        ASSERT_EQ(texture.GetDataHeight(), height) << name;
        // The texture stores its bottom row first and the reference its top row first; this helper
        // compares them with that turn taken into account.
        ExpectRowsTopFirst(texture, 4, expected, name);
        ++checked;
    }
    closedir(folder);
    // Without a lower bound, an empty or half-copied fixture folder would pass with nothing
    // compared.
    EXPECT_GE(checked, 60);
}

// Palette transparency arrives as alpha; 16-bit grey as equal bytes, opaque.
TEST_F(ImageConversionTest, PNGTransparencyAndSixteenBitGrey)
{
    const std::vector<std::uint8_t> palette = ReadFile(kFixtures + "pngsuite/ftbbn3p08.png");
    Texture2D& withAlpha = NewTexture();
    ASSERT_TRUE(DecodePNGIntoTexture(withAlpha, palette.data(), static_cast<int>(palette.size())));
    bool anyTransparent = false;
    // The decoder makes ARGB32, so byte 0 of each four is the alpha.
    for (int i = 0; i < withAlpha.GetDataWidth() * withAlpha.GetDataHeight(); ++i)
        anyTransparent = anyTransparent || withAlpha.GetRawImageData()[4 * i] == 0;
    EXPECT_TRUE(anyTransparent);

    const std::vector<std::uint8_t> grey = ReadFile(kFixtures + "pngsuite/basn0g16.png");
    Texture2D& greyTexture = NewTexture();
    ASSERT_TRUE(DecodePNGIntoTexture(greyTexture, grey.data(), static_cast<int>(grey.size())));
    for (int i = 0; i < greyTexture.GetDataWidth() * greyTexture.GetDataHeight(); ++i)
    {
        const std::uint8_t* p = greyTexture.GetRawImageData() + 4 * i;
        ASSERT_EQ(p[0], 255);
        ASSERT_EQ(p[1], p[2]);
        ASSERT_EQ(p[2], p[3]);
    }
}

// A file cut short or damaged is refused and leaves a texture whose header
// was never read as it was.
TEST_F(ImageConversionTest, DamagedPNGIsRefused)
{
    std::vector<std::uint8_t> bytes = ReadFile(kFixtures + "pngsuite/basn2c08.png");
    Texture2D& texture = NewTexture();
    ASSERT_TRUE(texture.InitTexture(2, 2, kTexFormatRGBA32, 0, 1));
    // Twenty bytes are the 8-byte signature, the length and type of IHDR (8) and the width (4).
    // The cut falls inside the header, before the height, so the 2x2 texture must survive.
    const std::vector<std::uint8_t> header(bytes.begin(), bytes.begin() + 20);
    EXPECT_FALSE(DecodePNGIntoTexture(texture, header.data(), static_cast<int>(header.size())));
    EXPECT_EQ(texture.GetDataWidth(), 2);
    std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2));
    // Here the header is whole and the pixel data is not. Just the refusal is checked, because the
    // texture may already have been given the new size.
    EXPECT_FALSE(DecodePNGIntoTexture(texture, cut.data(), static_cast<int>(cut.size())));
    bytes[40] ^= 0xFF; // inside the first chunk's data: its checksum no longer holds
    EXPECT_FALSE(DecodePNGIntoTexture(NewTexture(), bytes.data(), static_cast<int>(bytes.size())));
}

TEST_F(ImageConversionTest, JPEGMatchesDjpeg)
{
    // The grey file must also arrive as RGB24, which is why ReferenceJPEG repeats its single
    // channel.
    for (const char* name : { "colour.jpg", "progressive.jpg", "grey.jpg" })
    {
        const std::string path = kFixtures + "jpeg/" + name;
        int width = 0, height = 0;
        std::vector<std::uint8_t> expected;
        ASSERT_TRUE(ReferenceJPEG(path, width, height, expected)) << name;
        const std::vector<std::uint8_t> bytes = ReadFile(path);
        Texture2D& texture = NewTexture();
        ASSERT_TRUE(DecodeJPEGIntoTexture(texture, bytes.data(), static_cast<int>(bytes.size()))) << name;
        ASSERT_EQ(texture.GetTextureFormat(), kTexFormatRGB24);
        ASSERT_EQ(texture.GetDataWidth(), width);
        ASSERT_EQ(texture.GetDataHeight(), height);
        ExpectRowsTopFirst(texture, 3, expected, name);
    }
}

// A JPEG cut off halfway keeps the rows it decoded but is not reported as
// read; data neither library reads becomes the placeholder, also not read.
TEST_F(ImageConversionTest, EarlyEndsAndUnreadableData)
{
    const std::vector<std::uint8_t> jpeg = ReadFile(kFixtures + "jpeg/colour.jpg");
    // Most of the file is tables; the cut falls in the second row of blocks.
    const std::vector<std::uint8_t> half(jpeg.begin(), jpeg.end() - 80);
    Texture2D& cut = NewTexture();
    // Captured and thrown away, to keep the messages about broken data out of the test output; the
    // text itself is not checked.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(LoadImageIntoTexture(cut, half.data(), static_cast<int>(half.size())));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(cut.GetDataWidth(), 37);
    EXPECT_EQ(cut.GetTextureFormat(), kTexFormatRGB24);
    Texture2D& whole = NewTexture();
    ASSERT_TRUE(LoadImageIntoTexture(whole, jpeg.data(), static_cast<int>(jpeg.size())));
    // Rows are stored bottom first, so the top one of this 37-pixel-wide image is row 22, at byte
    // 22 * 37 * 3 = 2442. A JPEG is decoded from the top, so this row is complete even though the
    // data ends early.
    const int topRow = 22 * 37 * 3;
    EXPECT_TRUE(std::equal(cut.GetRawImageData() + topRow, cut.GetRawImageData() + topRow + 37 * 3, whole.GetRawImageData() + topRow))
        << "the top row came before the cut";

    const std::uint8_t seven[7] = { 1, 2, 3, 4, 5, 6, 7 };
    const std::string text = "neither a JPEG nor a PNG";
    // Three kinds of unreadable input: fewer bytes than the 8-byte PNG signature, a longer run of
    // plain text, and a null pointer with size 0.
    for (const auto& [data, size] : { std::pair<const std::uint8_t*, int>(seven, 7),
                                      std::pair<const std::uint8_t*, int>(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<int>(text.size())),
                                      std::pair<const std::uint8_t*, int>(nullptr, 0) })
    {
        Texture2D& texture = NewTexture();
        testing::internal::CaptureStderr();
        EXPECT_FALSE(LoadImageIntoTexture(texture, data, size));
        testing::internal::GetCapturedStderr();
        ASSERT_EQ(texture.GetDataWidth(), 8);
        ASSERT_EQ(texture.GetTextureFormat(), kTexFormatRGB24);
        const std::uint8_t* p = texture.GetRawImageData();
        // Row 0 (bottom): red at columns 3 and 4 only; row 7 (top): 2 to 5.
        EXPECT_EQ(std::vector<std::uint8_t>(p + 3 * 3, p + 3 * 3 + 3), (std::vector<std::uint8_t> { 255, 0, 0 }));
        EXPECT_EQ(std::vector<std::uint8_t>(p + 2 * 3, p + 2 * 3 + 3), (std::vector<std::uint8_t> { 255, 255, 255 }));
        // Green tells the two colours apart, since red is 255 in both: column 2 of the top row is
        // red, so its green is 0, while column 1 is white with 255.
        EXPECT_EQ(p[(7 * 8 + 2) * 3 + 1], 0);
        EXPECT_EQ(p[(7 * 8 + 1) * 3 + 1], 255);
    }
}

// Images whose headers claim more pixels than a texture may hold are refused
// before any pixel memory is asked for: the decoders leave the texture as it
// was, the loader falls back to the placeholder, and one error says why.
TEST_F(ImageConversionTest, TooLargeImagesAreRefusedFromTheHeader)
{
    struct Case { const char* file; bool jpeg; };
    // Each file breaks a limit in its own way. 65317 * 12271 pixels at three bytes come to about
    // 2.4 billion bytes, more than a signed 32-bit int holds. 20000x1 has few pixels but one very
    // long side. 5000x5000 has moderate sides but 25,000,000 pixels, above 4096 * 4096 =
    // 16,777,216.
    const Case cases[] = {
        { "jpeg/hostile-65317x12271.jpg", true },
        { "png/wide-20000x1.png", false },
        { "png/square-5000x5000.png", false },
    };
    for (const Case& c : cases)
    {
        const std::vector<std::uint8_t> bytes = ReadFile(kFixtures + c.file);
        ASSERT_FALSE(bytes.empty()) << c.file;
        Texture2D& texture = NewTexture();
        // A known size and format, so that any change made by a refused decode is visible below.
        ASSERT_TRUE(texture.InitTexture(2, 2, kTexFormatRGBA32, 0, 1));
        LogCapture log;
        testing::internal::CaptureStderr();
        const int size = static_cast<int>(bytes.size());
        EXPECT_FALSE(c.jpeg ? DecodeJPEGIntoTexture(texture, bytes.data(), size) : DecodePNGIntoTexture(texture, bytes.data(), size)) << c.file;
        EXPECT_EQ(texture.GetDataWidth(), 2) << c.file;
        EXPECT_EQ(texture.GetTextureFormat(), kTexFormatRGBA32) << c.file;
        // Checked before the loader runs, because the loader gets the same bytes while this log is
        // still capturing.
        EXPECT_EQ(log.Count("image is too large to load"), 1) << c.file;

        Texture2D& loaded = NewTexture();
        // The loader differs from the decoders: it still returns false but replaces the contents
        // with the 8x8 placeholder.
        EXPECT_FALSE(LoadImageIntoTexture(loaded, bytes.data(), size)) << c.file;
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(loaded.GetDataWidth(), 8) << c.file;
        EXPECT_EQ(loaded.GetDataHeight(), 8) << c.file;
    }
}

// Encodes pass pngcheck and decode back to the image, top row first in the file.
TEST_F(ImageConversionTest, EncodedPNGsAreValidAndRoundTrip)
{
    struct Case { int format; int width, height; };
    const Case cases[] = { { kTexFormatRGB24, 100, 50 }, { kTexFormatARGB32, 7, 3 }, { kTexFormatRGB565, 5, 5 }, { kTexFormatAlpha8, 4, 2 } };
    for (const Case& c : cases)
    {
        Image image(c.width, c.height, c.format);
        const int bytesPerRow = image.GetRowBytes();
        for (int y = 0; y < c.height; ++y)
            for (int i = 0; i < bytesPerRow; ++i)
                image.GetRowPtr(y)[i] = static_cast<std::uint8_t>(y * 40 + i * 3);
        std::vector<std::uint8_t> png;
        ASSERT_TRUE(EncodePNGToBuffer(image, png)) << c.format;

        const ScratchFolder scratch;
        const std::string path = scratch.Write("encoded.png", std::string(png.begin(), png.end()));
        EXPECT_EQ(std::system(("pngcheck -q " + ShellWord(path) + " > /dev/null").c_str()), 0) << c.format;

        Texture2D& texture = NewTexture();
        ASSERT_TRUE(DecodePNGIntoTexture(texture, png.data(), static_cast<int>(png.size())));
        Image expected;
        // Decoding yields ARGB32 whatever was encoded, so the source is converted to that format
        // first. No rows are turned here: encoding and decoding each flip them once, which cancels
        // out.
        expected.ReformatImage(image, c.width, c.height, kTexFormatARGB32, kImageBlitCopy);
        EXPECT_TRUE(std::equal(expected.GetImageData(), expected.GetImageData() + c.width * c.height * 4, texture.GetRawImageData())) << c.format;
    }
    std::string out;
    // An image without pixels cannot be encoded, and this must be reported as a failure.
    EXPECT_FALSE(Image(0, 0, kTexFormatRGB24).EncodePNG(out));
}
