// Two-dimensional textures on a real OpenGL ES 1.1 context (Mesa, headless):
// what goes up for each format and size, what comes back when the texture is
// drawn, pixel access and its errors, read-back from the framebuffer, and the
// stored form.

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/GfxDevice/opengles/GLESRecorder.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/TextureDecompression.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Runtime/Misc/ClassRegistration.h"
#include "Runtime/Misc/Player/PlayerPrefs.h"
#include "Runtime/Misc/Player/QualitySettings.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Shaders/PropertyTable.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/Tests/LogCapture.h"
#include "cmake/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace
{
// What glTexImage2D was given, captured on its way to the library.
struct TexImageCall
{
    int level, internalFormat, width, height, format, type;
    std::vector<std::uint8_t> bytes;
};
std::vector<TexImageCall> gTexImageCalls;
GLESFunctions gLibrary;

void GL_APIENTRY CaptureTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border, GLenum format, GLenum type, const void* pixels)
{
    TexImageCall call { level, internalFormat, width, height, static_cast<int>(format), static_cast<int>(type), {} };
    if (pixels != nullptr)
    {
        const int bpp = type == GL_UNSIGNED_BYTE ? (format == GL_RGBA ? 4 : format == GL_RGB ? 3 : 1) : 2;
        const auto* p = static_cast<const std::uint8_t*>(pixels);
        call.bytes.assign(p, p + static_cast<std::size_t>(width) * height * bpp);
    }
    gTexImageCalls.push_back(call);
    gLibrary.glTexImage2D(target, level, internalFormat, width, height, border, format, type, pixels);
}

class Texture2DTest : public DeviceTextureTest
{
protected:
    void SetUp() override
    {
        DeviceTextureTest::SetUp();
        gTexImageCalls.clear();
        gLibrary = GLESFunctions::Library();
    }

    void TearDown() override
    {
        DeviceTextureTest::TearDown();
        Texture::SetMasterTextureLimit(0);
    }

    // Draws the texture over a size x size framebuffer object with point
    // sampling and reads the pixels back as RGBA (rows bottom first).
    std::vector<std::uint8_t> DrawAndRead(int textureID, int size)
    {
        return DrawAndRead(textureID, size, size, GL_NEAREST);
    }

    // The same over width x height; with a mipmap filter the level whose
    // texels meet the pixels one to one is the one drawn.
    std::vector<std::uint8_t> DrawAndRead(int textureID, int width, int height, GLenum minFilter)
    {
        GLuint framebuffer = 0, target = 0;
        glGenFramebuffersOES(1, &framebuffer);
        glGenTextures(1, &target);
        glBindTexture(GL_TEXTURE_2D, target);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer);
        glFramebufferTexture2DOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, target, 0);
        EXPECT_EQ(glCheckFramebufferStatusOES(GL_FRAMEBUFFER_OES), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE_OES));
        glViewport(0, 0, width, height);
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glActiveTexture(GL_TEXTURE0);
        glClientActiveTexture(GL_TEXTURE0);
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(textureID));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minFilter));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        glColor4f(1, 1, 1, 1);
        const GLfloat positions[] = { -1, -1, 1, -1, -1, 1, 1, 1 };
        const GLfloat uvs[] = { 0, 0, 1, 0, 0, 1, 1, 1 };
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glVertexPointer(2, GL_FLOAT, 0, positions);
        glTexCoordPointer(2, GL_FLOAT, 0, uvs);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisable(GL_TEXTURE_2D);
        glBindFramebufferOES(GL_FRAMEBUFFER_OES, 0);
        glDeleteFramebuffersOES(1, &framebuffer);
        glDeleteTextures(1, &target);
        gGfxDevice->InvalidateState();
        return pixels;
    }

};

// Four texels whose channels are each 0 or 255, so every format holds them exactly.
const ColorRGBAf kTexels[4] = {
    ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 1, 1, 0), ColorRGBAf(1, 1, 0, 1), ColorRGBAf(0, 0, 1, 1),
};
}

// Each uncompressed format is written through the pixel API, uploaded, drawn
// and read back; what arrives is the texel as that format holds it.
TEST_F(Texture2DTest, UncompressedFormatsRoundTripThroughTheDevice)
{
    struct Case { int format; bool hasColour; bool hasAlpha; };
    const Case cases[] = {
        { kTexFormatAlpha8, false, true }, { kTexFormatARGB4444, true, true }, { kTexFormatRGB24, true, false },
        { kTexFormatRGBA32, true, true }, { kTexFormatARGB32, true, true }, { kTexFormatRGB565, true, false },
        { kTexFormatRGB24Alternate, true, false },
    };
    for (const Case& c : cases)
    {
        Texture2D* texture = MakeTexture(2, 2, c.format);
        ImageReference image;
        ASSERT_TRUE(texture->GetWriteImageReference(&image, 0, 0));
        // The pixel API writes four formats; the others are filled by a blit from RGBA32.
        std::uint8_t rgba[16];
        for (int i = 0; i < 4; ++i)
        {
            rgba[4 * i + 0] = static_cast<std::uint8_t>(kTexels[i].r * 255);
            rgba[4 * i + 1] = static_cast<std::uint8_t>(kTexels[i].g * 255);
            rgba[4 * i + 2] = static_cast<std::uint8_t>(kTexels[i].b * 255);
            rgba[4 * i + 3] = static_cast<std::uint8_t>(kTexels[i].a * 255);
        }
        BlitImage(image, ImageReference(2, 2, 8, kTexFormatRGBA32, rgba), kImageBlitCopy);
        texture->UploadTexture(false);
        const std::vector<std::uint8_t> drawn = DrawAndRead(texture->GetTextureID(), 2);
        for (int i = 0; i < 4; ++i)
        {
            const std::uint8_t* p = &drawn[4 * i];
            if (c.hasColour)
            {
                EXPECT_EQ(p[0], rgba[4 * i + 0]) << "format " << c.format << " texel " << i;
                EXPECT_EQ(p[1], rgba[4 * i + 1]) << "format " << c.format << " texel " << i;
                EXPECT_EQ(p[2], rgba[4 * i + 2]) << "format " << c.format << " texel " << i;
            }
            EXPECT_EQ(p[3], c.hasAlpha ? rgba[4 * i + 3] : 255) << "format " << c.format << " texel " << i;
        }
    }
}

// A quality level sets the process-wide texture settings: "Fantastic"
// forces an anisotropy of at least 9, "Fastest" leaves out the top level of
// every mipmapped texture. They are the settings of the engine start that
// applied them; the next start in the process draws a point-sampled texture
// texel for texel from its whole top level, as a fresh process does. The
// steps are the player's: a start that reads its quality settings and applies
// the level the preference names, the engine's end as the player's end takes
// it (the engine, then the window and device), a second start.
TEST_F(Texture2DTest, AQualityLevelsTextureSettingsEndWithTheEngineThatAppliedThem)
{
    struct Case
    {
        const char* name;
        int level;
    };
    const Case cases[] = { { "Fantastic", 5 }, { "Fastest", 0 } };
    ScratchFolder folder;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RegisterObjectClass<QualitySettings>();
        Object::InitializeAllClasses();
        PlayerPrefsReload(folder.Path() + "/preferences.json");
        PlayerPrefsSetInt("QuarnGraphicsQuality", c.level);
        PlayerPrefsSync();
        QualitySettings* quality = NewObject<QualitySettings>();
        quality->Awake(kAwakeLoadedFromFile);
        ASSERT_EQ(quality->GetCurrentIndex(), c.level);
        ASSERT_NE(Texture::GetAnisotropicMode() == 2, Texture::GetMasterTextureLimit() == 1) << "the level changes one of them";

        // The engine's end destroys every object, the textures made so far among them.
        m_Textures.clear();
        CleanupEngine();
        PlayerDestroyGfxWindow();

        ASSERT_TRUE(m_Window.Start());
        SetUpTextureTestClasses();
        EXPECT_EQ(Texture::GetAnisotropicMode(), 1);
        EXPECT_EQ(Texture::GetMasterTextureLimit(), 0);
        // Two levels: the four texels, then one grey texel that a left-out
        // top level would put in their place.
        Texture2D* texture = MakeTexture(2, 2, kTexFormatRGBA32, Texture2D::kMipmapMask);
        std::uint8_t* pixels = texture->GetRawImageData();
        for (int i = 0; i < 4; ++i)
        {
            pixels[4 * i + 0] = static_cast<std::uint8_t>(kTexels[i].r * 255);
            pixels[4 * i + 1] = static_cast<std::uint8_t>(kTexels[i].g * 255);
            pixels[4 * i + 2] = static_cast<std::uint8_t>(kTexels[i].b * 255);
            pixels[4 * i + 3] = static_cast<std::uint8_t>(kTexels[i].a * 255);
        }
        std::memset(pixels + 16, 128, 4);
        texture->UploadTexture(false);
        if (gGpuCapabilities.hasAnisoFilter)
        {
            GLfloat anisotropy = 0;
            glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture->GetTextureID()));
            glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
            gGfxDevice->InvalidateState();
            EXPECT_EQ(anisotropy, 1.0f);
        }
        const std::vector<std::uint8_t> drawn = DrawAndRead(texture->GetTextureID(), 2);
        EXPECT_TRUE(std::equal(drawn.begin(), drawn.end(), pixels)) << "drawn as uploaded, texel for texel";
    }
}

// The 4-4-4-4 word goes up with its nibbles rotated: A R G B becomes R G B A.
TEST_F(Texture2DTest, ARGB4444WordsAreRotated)
{
    Texture2D* texture = MakeTexture(1, 1, kTexFormatARGB4444);
    const std::uint16_t word = 0xF123;
    std::memcpy(texture->GetRawImageData(), &word, 2);
    GLESRecorder recorder;
    recorder.Next().glTexImage2D = &CaptureTexImage2D;
    texture->UploadTexture(false);
    ASSERT_EQ(gTexImageCalls.size(), 1u);
    std::uint16_t sent;
    std::memcpy(&sent, gTexImageCalls[0].bytes.data(), 2);
    EXPECT_EQ(sent, 0x123F);
    EXPECT_EQ(gTexImageCalls[0].type, GL_UNSIGNED_SHORT_4_4_4_4);
}

// A 100x60 texture goes up as a 128x64 scaled copy (main texture) and a
// 128x64 padded copy (second texture), which is then the one to bind.
TEST_F(Texture2DTest, NonPowerOfTwoSizesUploadScaledAndPaddedCopies)
{
    Texture2D* texture = MakeTexture(100, 60, kTexFormatRGB24);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 100; ++x)
        {
            std::uint8_t* p = texture->GetRawImageData() + (y * 100 + x) * 3;
            p[0] = static_cast<std::uint8_t>(x);
            p[1] = static_cast<std::uint8_t>(y);
            p[2] = 7;
        }
    GLESRecorder recorder;
    recorder.Next().glTexImage2D = &CaptureTexImage2D;
    texture->UploadTexture(false);
    ASSERT_EQ(gTexImageCalls.size(), 2u);
    for (const TexImageCall& call : gTexImageCalls)
    {
        EXPECT_EQ(call.width, 128);
        EXPECT_EQ(call.height, 64);
        EXPECT_EQ(call.level, 0);
    }
    EXPECT_EQ(recorder.Count("glBindTexture"), 2);
    EXPECT_EQ(texture->GetTextureID(), texture->GetPaddedTextureID());
    EXPECT_NE(texture->GetTextureID(), texture->GetMainTextureIDForTests());
    EXPECT_FLOAT_EQ(texture->GetTexelSizeX(), 1.0f / 128);
    EXPECT_FLOAT_EQ(texture->GetTexelSizeY(), 1.0f / 64);

    // The padded copy keeps the pixels in place and repeats the last column and row.
    const std::vector<std::uint8_t>& padded = gTexImageCalls[1].bytes;
    auto texel = [&](int x, int y) { return padded.data() + (y * 128 + x) * 3; };
    EXPECT_EQ(texel(37, 21)[0], 37);
    EXPECT_EQ(texel(37, 21)[1], 21);
    EXPECT_EQ(texel(120, 10)[0], 99);
    EXPECT_EQ(texel(5, 63)[1], 59);
    // The scaled copy stretches: its last column samples near the source's last.
    const std::vector<std::uint8_t>& scaled = gTexImageCalls[0].bytes;
    EXPECT_GE(scaled[(10 * 128 + 127) * 3], 98);

    // A power-of-two texture goes up once, as it is.
    gTexImageCalls.clear();
    Texture2D* square = MakeTexture(64, 64, kTexFormatRGB24);
    square->UploadTexture(false);
    EXPECT_EQ(gTexImageCalls.size(), 1u);
    EXPECT_EQ(square->GetTextureID(), square->GetMainTextureIDForTests());
}

// With a master texture limit of 2 a 256x256 chain of 9 levels starts at its
// 64x64 level; levels above the device's maximum size are left out too.
TEST_F(Texture2DTest, MasterTextureLimitSkipsTopLevels)
{
    Texture2D* texture = MakeTexture(256, 256, kTexFormatAlpha8, Texture2D::kMipmapMask);
    EXPECT_EQ(texture->CountGLMipmaps(), 9);
    Texture::SetMasterTextureLimit(2);
    GLESRecorder recorder;
    recorder.Next().glTexImage2D = &CaptureTexImage2D;
    texture->UploadTexture(false);
    ASSERT_EQ(gTexImageCalls.size(), 7u);
    EXPECT_EQ(gTexImageCalls.front().width, 64);
    EXPECT_EQ(gTexImageCalls.front().level, 0);
    EXPECT_EQ(gTexImageCalls.back().width, 1);
    EXPECT_EQ(gTexImageCalls.back().level, 6);

    // Changing the limit again uploads every live texture anew.
    gTexImageCalls.clear();
    Texture::SetMasterTextureLimit(0);
    EXPECT_EQ(gTexImageCalls.size(), 9u);

    gTexImageCalls.clear();
    const int maxSize = gGpuCapabilities.maxTextureSize;
    gGpuCapabilities.maxTextureSize = 128;
    texture->UploadTexture(false);
    gGpuCapabilities.maxTextureSize = maxSize;
    // 128x128 as GL level 1 down to 2x2 as level 7; the 1x1 level would be
    // level 8, above the top level of a 128-pixel device.
    ASSERT_EQ(gTexImageCalls.size(), 7u);
    EXPECT_EQ(gTexImageCalls.front().width, 128);
    EXPECT_EQ(gTexImageCalls.front().level, 1) << "level numbers still count the level left out";
    EXPECT_EQ(gTexImageCalls.back().width, 2);
}

// A texture that is not readable keeps no pixels after its upload, so a new
// master texture limit must read it again from its file: the levels the
// limit leaves go up, the pixels are dropped again, and settings changed
// since the load stay.
TEST_F(Texture2DTest, MasterTextureLimitReadsANonReadableTextureFromItsFile)
{
    const ScratchFolder scratch;
    const std::string folder = scratch.Path();
    std::vector<std::uint8_t> secondLevel;
    {
        PathNamePersistentManager manager(0, 2);
        manager.SetPathRemap("textures.assets", folder + "/textures.assets");
        Texture2D* texture = NewObject<Texture2D>();
        texture->SetDefaults();
        ASSERT_TRUE(texture->InitTexture(8, 8, kTexFormatRGBA32, Texture2D::kMipmapMask));
        for (int i = 0; i < texture->GetCompleteImageSize(); ++i)
            texture->GetRawImageData()[i] = static_cast<std::uint8_t>(i * 7 + 3);
        secondLevel.assign(texture->GetRawImageData() + 8 * 8 * 4, texture->GetRawImageData() + 8 * 8 * 4 + 4 * 4 * 4);
        texture->SetIsReadable(false);
        ASSERT_TRUE(manager.MakeObjectPersistent(texture->GetInstanceID(), "textures.assets", 1));
        ASSERT_TRUE(manager.WriteFile("textures.assets"));
        DeleteObjectLowLevel(texture);
    }
    {
        // A player started anew over the file.
        PathNamePersistentManager manager(0, 2);
        manager.SetPathRemap("textures.assets", folder + "/textures.assets");
        Texture2D* loaded = dynamic_cast<Texture2D*>(manager.LoadObject(manager.InstanceIDFromPathAndLocalID("textures.assets", 1)));
        ASSERT_NE(loaded, nullptr);
        EXPECT_FALSE(loaded->IsReadable());
        EXPECT_TRUE(loaded->IsUploaded());
        EXPECT_EQ(loaded->GetRawImageData(), nullptr) << "dropped at the upload";
        loaded->SetFilterMode(kTexFilterNearest);

        {
            GLESRecorder recorder;
            recorder.Next().glTexImage2D = &CaptureTexImage2D;
            Texture::SetMasterTextureLimit(1);
        }
        // Every live texture goes up again; this one's first level is now its 4x4 one.
        const bool found = std::any_of(gTexImageCalls.begin(), gTexImageCalls.end(),
            [&](const TexImageCall& call) { return call.level == 0 && call.width == 4 && call.bytes == secondLevel; });
        EXPECT_TRUE(found) << "the second level, read from the file, as level 0";
        EXPECT_EQ(loaded->GetRawImageData(), nullptr) << "dropped again";
        EXPECT_EQ(loaded->GetSettings().m_FilterMode, kTexFilterNearest) << "the setting made since the load";
        DeleteObjectLowLevel(loaded);
    }
}

namespace
{
// The file whose mapping holds address, from /proc/self/maps; empty when the
// address lies in memory of the process's own.
std::string MappedFileAt(const void* address)
{
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(address);
    std::FILE* maps = std::fopen("/proc/self/maps", "r");
    char line[4096];
    std::string file;
    while (maps != nullptr && std::fgets(line, sizeof(line), maps) != nullptr)
    {
        unsigned long start = 0, end = 0, inode = 0;
        char path[4096] = {};
        if (std::sscanf(line, "%lx-%lx %*s %*s %*s %lu %4095s", &start, &end, &inode, path) >= 3 && at >= start && at < end && inode != 0)
            file = path;
    }
    if (maps != nullptr)
        std::fclose(maps);
    return file;
}
}

// A large texture read from a file that nothing rewrites keeps its pixels in
// the file's pages: it holds and uploads the stored pixels, its pixel writes
// stay its own (the file keeps the stored ones), and a texture that is not
// readable drops them at its upload as any other. Elsewhere, and below the
// size worth mapping, the pixels are read into memory of the texture's own.
TEST_F(Texture2DTest, LargeImagesFromAnUnchangingFileStayInItsPagesAndNeverWriteIt)
{
    struct Case
    {
        const char* name;
        int width, height;
        bool readable;
        bool unchangingFolder;
        bool mapped;
    };
    const Case cases[] = {
        { "large, readable, unchanging file", 512, 128, true, true, true },
        { "large, not readable, unchanging file", 512, 128, false, true, true },
        { "large, readable, a file that may change", 512, 128, true, false, false },
        { "small, readable, unchanging file", 64, 64, true, true, false },
    };
    for (const Case& c : cases)
    {
        const ScratchFolder scratch;
        const std::string folder = scratch.Path();
        const std::string path = folder + "/textures.assets";
        std::vector<std::uint8_t> stored;
        {
            PathNamePersistentManager manager(0, 2);
            manager.SetPathRemap("textures.assets", path);
            Texture2D* texture = NewObject<Texture2D>();
            texture->SetDefaults();
            ASSERT_TRUE(texture->InitTexture(c.width, c.height, kTexFormatRGBA32));
            for (int i = 0; i < texture->GetCompleteImageSize(); ++i)
                texture->GetRawImageData()[i] = static_cast<std::uint8_t>(i * 7 + i / 4096);
            stored.assign(texture->GetRawImageData(), texture->GetRawImageData() + texture->GetCompleteImageSize());
            texture->SetIsReadable(c.readable);
            ASSERT_TRUE(manager.MakeObjectPersistent(texture->GetInstanceID(), "textures.assets", 1));
            ASSERT_TRUE(manager.WriteFile("textures.assets"));
            DeleteObjectLowLevel(texture);
        }
        std::string fileBefore;
        ASSERT_TRUE(ReadWholeFile(fileBefore, path));
        {
            PathNamePersistentManager manager(0, 2);
            manager.SetPathRemap("textures.assets", path);
            if (c.unchangingFolder)
                manager.SetUnchangingFolder(folder + "/");
            gTexImageCalls.clear();
            Texture2D* loaded;
            {
                GLESRecorder recorder;
                recorder.Next().glTexImage2D = &CaptureTexImage2D;
                loaded = dynamic_cast<Texture2D*>(manager.LoadObject(manager.InstanceIDFromPathAndLocalID("textures.assets", 1)));
            }
            ASSERT_NE(loaded, nullptr) << c.name;
            ASSERT_EQ(gTexImageCalls.size(), 1u) << c.name;
            EXPECT_EQ(gTexImageCalls[0].bytes, stored) << c.name;
            if (!c.readable)
                EXPECT_EQ(loaded->GetRawImageData(), nullptr) << c.name << ": dropped at the upload";
            else
            {
                ASSERT_NE(loaded->GetRawImageData(), nullptr) << c.name;
                EXPECT_EQ(MappedFileAt(loaded->GetRawImageData()), c.mapped ? path : std::string()) << c.name;
                EXPECT_TRUE(std::equal(stored.begin(), stored.end(), loaded->GetRawImageData())) << c.name;
                loaded->SetPixel(0, 1, 1, ColorRGBAf(1, 0, 1, 0));
                ColorRGBAf written;
                ASSERT_TRUE(loaded->GetPixels(1, 1, 1, 1, 0, &written)) << c.name;
                EXPECT_EQ(written.r, 1.0f) << c.name;
                EXPECT_EQ(written.g, 0.0f) << c.name;
            }
            DeleteObjectLowLevel(loaded);
        }
        std::string fileAfter;
        ASSERT_TRUE(ReadWholeFile(fileAfter, path));
        EXPECT_EQ(fileAfter, fileBefore) << c.name;
    }
}

// ETC1 is decoded on every device; the all-zero block is (2, 2, 2, 255).
TEST_F(Texture2DTest, ETC1UploadsDecoded)
{
    Texture2D* texture = MakeTexture(4, 4, kTexFormatETC_RGB4);
    std::memset(texture->GetRawImageData(), 0, 8);
    GLESRecorder recorder;
    recorder.Next().glTexImage2D = &CaptureTexImage2D;
    testing::internal::CaptureStdout();
    texture->UploadTexture(false);
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_NE(console.find("WARNING: ETC texture format is not supported, decompressing texture"), std::string::npos);
    ASSERT_EQ(gTexImageCalls.size(), 1u);
    EXPECT_EQ(gTexImageCalls[0].format, GL_RGBA);
    EXPECT_EQ(gTexImageCalls[0].type, GL_UNSIGNED_BYTE);
    for (int p = 0; p < 16; ++p)
        EXPECT_EQ(std::vector<std::uint8_t>(gTexImageCalls[0].bytes.begin() + 4 * p, gTexImageCalls[0].bytes.begin() + 4 * p + 4),
                  (std::vector<std::uint8_t> { 2, 2, 2, 255 }));
}

// DXT5 without the device extension goes up decoded, and reads the same
// through the pixel API.
TEST_F(Texture2DTest, DXTDecodesTheSameForUploadAndReading)
{
    Texture2D* texture = MakeTexture(4, 4, kTexFormatDXT5);
    // Alpha 0x80 everywhere (both ends 0x80), colours 0xF800 (red) and 0x001F.
    const std::uint8_t block[16] = { 0x80, 0x80, 0, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0 };
    std::memcpy(texture->GetRawImageData(), block, 16);
    const bool saved = gGpuCapabilities.textureFormatSupported[kTexFormatDXT5];
    gGpuCapabilities.textureFormatSupported[kTexFormatDXT5] = false;
    GLESRecorder recorder;
    recorder.Next().glTexImage2D = &CaptureTexImage2D;
    testing::internal::CaptureStdout();
    texture->UploadTexture(false);
    testing::internal::GetCapturedStdout();
    gGpuCapabilities.textureFormatSupported[kTexFormatDXT5] = saved;
    ASSERT_EQ(gTexImageCalls.size(), 1u);
    EXPECT_EQ(std::vector<std::uint8_t>(gTexImageCalls[0].bytes.begin(), gTexImageCalls[0].bytes.begin() + 4),
              (std::vector<std::uint8_t> { 255, 0, 0, 128 }));
    ColorRGBAf colour;
    ASSERT_TRUE(texture->GetPixels(0, 0, 1, 1, 0, &colour));
    EXPECT_EQ(colour, ColorRGBAf(1, 0, 0, 128 / 255.0f));
}

// A whole chain of compressed levels decoded for upload, drawn level by level
// against the decoder's own pixels: the levels narrower than a block (4x8,
// 2x4, 1x2) must arrive packed, not in the decoder's block-wide rows.
TEST_F(Texture2DTest, DecodedCompressedChainsMatchTheDecoderAtEveryLevel)
{
    for (const int format : { static_cast<int>(kTexFormatETC_RGB4), static_cast<int>(kTexFormatDXT5) })
    {
        SCOPED_TRACE(format);
        Texture2D* texture = MakeTexture(8, 16, format, Texture2D::kMipmapMask);
        ASSERT_EQ(texture->CountGLMipmaps(), 5);
        // Any bytes are valid blocks; a fixed sequence keeps failures repeatable.
        std::uint32_t state = 12345;
        const std::int64_t total = CalculateImageSize(8, 16, format) + CalculateImageSize(4, 8, format) + CalculateImageSize(2, 4, format) +
                                   CalculateImageSize(1, 2, format) + CalculateImageSize(1, 1, format);
        for (std::int64_t i = 0; i < total; ++i)
        {
            state = state * 1103515245u + 12345u;
            texture->GetRawImageData()[i] = static_cast<std::uint8_t>(state >> 16);
        }
        const bool saved = gGpuCapabilities.textureFormatSupported[format];
        gGpuCapabilities.textureFormatSupported[format] = false;
        testing::internal::CaptureStdout();
        texture->UploadTexture(false);
        testing::internal::GetCapturedStdout();
        gGpuCapabilities.textureFormatSupported[format] = saved;

        const std::uint8_t* level = texture->GetRawImageData();
        int w = 8;
        int h = 16;
        for (int mip = 0; mip < 5; ++mip)
        {
            SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
            const int blockWidth = std::max(w, 4);
            std::vector<std::uint8_t> decoded(static_cast<std::size_t>(blockWidth) * std::max(h, 4) * 4);
            ASSERT_TRUE(DecompressNativeTextureFormat(format, w, h, level, blockWidth, std::max(h, 4), decoded.data()));
            const std::vector<std::uint8_t> drawn = DrawAndRead(texture->GetTextureID(), w, h, GL_NEAREST_MIPMAP_NEAREST);
            for (int y = 0; y < h; ++y)
            {
                for (int x = 0; x < w; ++x)
                {
                    const std::uint8_t* expected = &decoded[(static_cast<std::size_t>(y) * blockWidth + x) * 4];
                    const std::uint8_t* actual = &drawn[(static_cast<std::size_t>(y) * w + x) * 4];
                    ASSERT_TRUE(std::equal(expected, expected + 4, actual)) << "pixel " << x << ", " << y;
                }
            }
            level += CalculateImageSize(w, h, format);
            w = std::max(w / 2, 1);
            h = std::max(h / 2, 1);
        }
    }
}

TEST_F(Texture2DTest, InitTextureRefusesBadSizesAndFormats)
{
    Texture2D* texture = NewObject<Texture2D>();
    m_Textures.push_back(texture);
    LogCapture log;
    EXPECT_FALSE(texture->InitTexture(10001, 1, kTexFormatRGBA32, 0, 1));
    EXPECT_EQ(log.Count("Texture has out of range widht / height"), 1);
    EXPECT_FALSE(texture->InitTexture(1, -1, kTexFormatRGBA32, 0, 1));
    EXPECT_EQ(log.Count("Texture has out of range widht / height"), 2);
    EXPECT_FALSE(texture->InitTexture(4, 4, 13, 0, 1));
    EXPECT_EQ(log.Count("TextureFormat is invalid!"), 1);
    // Too many images for 32-bit sizes: refused without a message.
    EXPECT_FALSE(texture->InitTexture(10000, 10000, kTexFormatARGBFloat, 0, 2));
    EXPECT_EQ(log.Total(), 3);
}

TEST_F(Texture2DTest, PixelAccessErrors)
{
    Texture2D* texture = MakeTexture(4, 4, kTexFormatRGBA32);
    texture->SetName("probe");
    LogCapture log;
    std::vector<std::uint8_t> before(texture->GetRawImageData(), texture->GetRawImageData() + 64);
    texture->SetPixel(1, 0, 0, ColorRGBAf(0, 0, 0, 0));
    EXPECT_EQ(log.Count("SetPixel called on an undefined image (valid values are 0 - 0"), 1);
    EXPECT_EQ(std::vector<std::uint8_t>(texture->GetRawImageData(), texture->GetRawImageData() + 64), before);
    EXPECT_TRUE(texture->GetPixels(0, 0, 0, 3, 0, nullptr)) << "an empty block reads nothing";
    ColorRGBAf colour;
    EXPECT_FALSE(texture->GetPixels(0, 0, 1, 1, 1, &colour));
    EXPECT_EQ(log.Count("Invalid mip level"), 1);

    // A texture that is not readable drops its pixels at upload.
    texture->SetIsReadable(false);
    texture->UploadTexture(false);
    EXPECT_EQ(texture->GetRawImageData(), nullptr);
    EXPECT_FALSE(texture->GetPixels(0, 0, 1, 1, 0, &colour));
    EXPECT_EQ(log.Count("Texture 'probe' is not readable, the texture memory can not be accessed from scripts."), 1);
    EXPECT_EQ(texture->GetPixelBilinear(0, 0.5f, 0.5f), ColorRGBAf(1, 1, 1, 1));
}

// Read-back from the framebuffer: a source rectangle reaching left of the
// screen and a destination reaching left of the texture are both clipped,
// and rows land at the texture's own row distance.
TEST_F(Texture2DTest, ReadPixelsClipsSourceAndDestination)
{
    // The screen (80x60): columns below 20 red, the rest green.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 20, 60);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    gGfxDevice->InvalidateState();

    Texture2D* texture = MakeTexture(64, 4, kTexFormatARGB32);
    std::memset(texture->GetRawImageData(), 0, 64 * 4 * 4);
    auto pixel = [&](int x, int y) {
        const std::uint8_t* p = texture->GetRawImageData() + (y * 64 + x) * 4;
        return std::vector<std::uint8_t> { p[0], p[1], p[2], p[3] };
    };
    const std::vector<std::uint8_t> red { 255, 255, 0, 0 }, green { 255, 0, 255, 0 }, empty { 0, 0, 0, 0 };

    // Source x = -10, width 50: 40 columns from screen column 0, into destination x 2.
    texture->ReadPixels(0, -10, 0, 50, 2, 2, 1, false, false);
    EXPECT_EQ(pixel(1, 1), empty);
    EXPECT_EQ(pixel(2, 1), red);
    EXPECT_EQ(pixel(21, 1), red);
    EXPECT_EQ(pixel(22, 1), green);
    EXPECT_EQ(pixel(41, 2), green);
    EXPECT_EQ(pixel(42, 2), empty);
    EXPECT_EQ(pixel(2, 0), empty);
    EXPECT_EQ(pixel(2, 3), empty);

    // Destination x = -5: the first five columns fall off, so the source starts at column 15.
    std::memset(texture->GetRawImageData(), 0, 64 * 4 * 4);
    texture->ReadPixels(0, 10, 0, 20, 1, -5, 0, false, false);
    EXPECT_EQ(pixel(0, 0), red);
    EXPECT_EQ(pixel(4, 0), red);
    EXPECT_EQ(pixel(5, 0), green);
    EXPECT_EQ(pixel(14, 0), green);
    EXPECT_EQ(pixel(15, 0), empty);
}

// Reading the screen counts from the window's corner: with a window that
// starts at (30.7, 20.2), screen (0, 0) is framebuffer (30, 20).
TEST_F(Texture2DTest, ReadPixelsFromTheScreenStartsAtTheWindowOrigin)
{
    // The framebuffer (80x60): green, with a red 10x10 patch at (30, 20).
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(30, 20, 10, 10);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    gGfxDevice->InvalidateState();

    ScopedRenderManager manager;
    manager->SetWindowRect(Rectf(30.7f, 20.2f, 50.0f, 40.0f));
    Texture2D* texture = MakeTexture(4, 4, kTexFormatARGB32);
    std::memset(texture->GetRawImageData(), 0, 4 * 4 * 4);
    texture->ReadPixels(0, 8, 8, 4, 4, 0, 0, false, false);
    auto pixel = [&](int x, int y) {
        const std::uint8_t* p = texture->GetRawImageData() + (y * 4 + x) * 4;
        return std::vector<std::uint8_t> { p[0], p[1], p[2], p[3] };
    };
    const std::vector<std::uint8_t> red { 255, 255, 0, 0 }, green { 255, 0, 255, 0 };
    // Window (8..11, 8..11) is framebuffer (38..41, 28..31): red up to 39, then green.
    EXPECT_EQ(pixel(0, 0), red);
    EXPECT_EQ(pixel(1, 1), red);
    EXPECT_EQ(pixel(2, 1), green);
    EXPECT_EQ(pixel(1, 2), green);
}

// Stored form: write, read into a new texture, write again gives the same
// bytes; a stored size that does not match its format is refused whole.
TEST_F(Texture2DTest, StoredFormRoundTripsAndRejectsDamage)
{
    Texture2D* texture = MakeTexture(8, 4, kTexFormatRGB24, Texture2D::kMipmapMask);
    for (int i = 0; i < texture->GetCompleteImageSize(); ++i)
        texture->GetRawImageData()[i] = static_cast<std::uint8_t>(i * 7);
    texture->GetSettings().m_WrapMode = kTexWrapClamp;
    std::vector<UInt8> bytes = WriteObjectBytes(*texture);

    Texture2D* copy = NewObject<Texture2D>();
    m_Textures.push_back(copy);
    ASSERT_TRUE(ReadObjectBytes(*copy, bytes));
    EXPECT_EQ(copy->GetDataWidth(), 8);
    EXPECT_EQ(copy->GetGLHeight(), 4);
    EXPECT_EQ(copy->GetSettings().m_WrapMode, kTexWrapClamp);
    EXPECT_EQ(WriteObjectBytes(*copy), bytes);

    // "m_CompleteImageSize" sits after the name (4-byte length, empty) and the two sizes.
    std::vector<UInt8> damaged = bytes;
    const std::int32_t wrongSize = 1 << 20;
    std::memcpy(&damaged[12], &wrongSize, 4);
    Texture2D* broken = NewObject<Texture2D>();
    m_Textures.push_back(broken);
    LogCapture log;
    ReadObjectBytes(*broken, damaged);
    EXPECT_EQ(broken->GetRawImageData(), nullptr);
    EXPECT_EQ(broken->GetDataWidth(), 0);
    EXPECT_EQ(log.Count("Texture data does not match its size and format"), 1);
}

namespace
{
// While an upload runs, whether the loading thread could queue a texture.
Texture2D* gQueueProbe = nullptr;
std::vector<bool> gQueueWasOpen;
std::vector<std::thread> gProbeThreads;

void GL_APIENTRY ProbeQueueDuringUpload(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border, GLenum format, GLenum type, const void* pixels)
{
    auto queued = std::make_shared<std::atomic<bool>>(false);
    gProbeThreads.emplace_back([queued] {
        gQueueProbe->ThreadAwake();
        queued->store(true);
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (!queued->load() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    gQueueWasOpen.push_back(queued->load());
    gLibrary.glTexImage2D(target, level, internalFormat, width, height, border, format, type, pixels);
}
}

// Textures the loading thread queued go up on the main thread; a batch above
// 512 KiB keeps the queue locked while it uploads, a smaller one does not.
TEST_F(Texture2DTest, LargeUploadBatchesKeepTheQueueLocked)
{
    gQueueProbe = NewObject<Texture2D>(); // no data: a later batch skips it
    m_Textures.push_back(gQueueProbe);
    struct Case { int height; bool open; };
    for (const Case c : { Case { 500, true }, Case { 600, false } })
    {
        Texture2D* texture = MakeTexture(1024, c.height, kTexFormatAlpha8); // 1024 x height bytes
        texture->ThreadAwake();
        gQueueWasOpen.clear();
        {
            GLESRecorder recorder;
            recorder.Next().glTexImage2D = &ProbeQueueDuringUpload;
            Texture2D::ProcessPendingUploads();
        }
        for (std::thread& thread : gProbeThreads)
            thread.join();
        gProbeThreads.clear();
        ASSERT_FALSE(gQueueWasOpen.empty());
        EXPECT_EQ(gQueueWasOpen.front(), c.open) << 1024 * c.height << " bytes";
        EXPECT_TRUE(texture->IsUploaded());
        Texture2D::ProcessPendingUploads(); // takes the probe's entries, which have no data
    }
}

// Settings reach an uploaded texture only when they change, and its shader
// slots receive its mip bias.
TEST_F(Texture2DTest, SettingsReachTheDeviceOnlyWhenTheyChange)
{
    Texture2D* texture = MakeTexture(4, 4, kTexFormatRGBA32);
    texture->UploadTexture(false);
    Matscript::TexEnv slot;
    float texelSize[4] = {};
    slot.SetTexture(texture, texelSize);
    EXPECT_EQ(texture->GetUserCount(), 1);
    EXPECT_EQ(texelSize[0], 0.25f);
    EXPECT_EQ(texelSize[3], 4.0f);
    {
        GLESRecorder recorder;
        texture->SetWrapMode(kTexWrapRepeat);
        texture->SetFilterMode(kTexFilterBilinear);
        EXPECT_TRUE(recorder.GetCalls().empty());
        texture->GetSettings().m_MipBias = -0.5f;
        texture->SetWrapMode(kTexWrapClamp);
        EXPECT_GE(recorder.Count("glTexParameteri"), 1);
    }
    EXPECT_EQ(slot.GetMipBias(), -0.5f);
    Texture::SetAnisotropicMode(1); // unchanged: nothing to do
}
