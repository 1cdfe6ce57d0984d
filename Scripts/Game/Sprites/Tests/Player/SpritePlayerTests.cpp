// The player started in this process on a Data folder that the data-building
// tool made from the sprite scene beside this file (Content/Scenes/Sprites.json),
// on a 160 x 240 pixel window (a portrait screen): a sprite camera with a sliced panel, an
// animated sprite, a number and a toggle button, drawn from the toolkit's
// atlas. The frames are read back: the panel's edges stand where the layout
// puts them, the animation shows the frame its clock gives, a touch on the
// button shows its other sprite in the next frame, and the whole frame is
// the reviewed picture Golden.png.

#include "PlatformDependent/iPhonePlayer/Tests/InProcessPlayer.h"
#include "PlatformDependent/iPhonePlayer/TouchInput.h"
#include "PlatformDependent/iPhonePlayer/WindowSurface.h"
#include "Runtime/GfxDevice/GfxDevice.h"

#include "Platform/GLContext/GLES.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
const char* const kBundle = QUARN_TEST_ASSEMBLY_DIR "/SpritePlayer";
const char* const kGolden = QUARN_SOURCE_DIR "/Scripts/Game/Sprites/Tests/Player/Golden.png";
const int kWidth = 160;
const int kHeight = 240;
const double kFrameSeconds = 1.0 / 64.0; // a binary fraction: clock sums are exact

HeadlessGfxWindow* gWindow = nullptr;
int gFrames = 0;
bool gButtonPressed = false;

struct Rgb
{
    int r, g, b;
    bool operator==(const Rgb& other) const { return r == other.r && g == other.g && b == other.b; }
};

std::ostream& operator<<(std::ostream& out, const Rgb& c)
{
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// The atlas's colours (Content/Sprites/make_toolkit_atlas.py) over the black background.
const Rgb kBackground { 0, 0, 0 };
const Rgb kBorder { 30, 50, 110 };
const Rgb kFace { 170, 200, 240 };
const Rgb kBallColours[4] = { { 230, 40, 40 }, { 240, 140, 20 }, { 240, 230, 30 }, { 40, 200, 60 } };
const Rgb kButtonOff { 120, 120, 120 };
const Rgb kButtonOn { 40, 200, 60 };
const Rgb kWhite { 255, 255, 255 };

// RGBA bytes of the window, bottom row first.
std::vector<uint8_t> ReadSurface()
{
    glBindFramebufferOES(GL_FRAMEBUFFER_OES, static_cast<GLuint>(GetWindowFramebuffer()));
    std::vector<uint8_t> pixels(kWidth * kHeight * 4);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// The atlas colour nearest to the pixel: the window stores fewer bits per
// channel (and dithers), so a drawn colour reads back a few steps off; the
// atlas's colours lie far enough apart to tell every pixel's source.
Rgb Pixel(const std::vector<uint8_t>& frame, int x, int y)
{
    static const Rgb kPalette[] = { kBackground, kBorder, kFace, kBallColours[0], kBallColours[1], kBallColours[2],
                                    kBallColours[3], kButtonOff, kWhite };
    const size_t i = (static_cast<size_t>(y) * kWidth + x) * 4;
    const Rgb read { frame[i], frame[i + 1], frame[i + 2] };
    Rgb nearest = kBackground;
    int best = 1 << 30;
    for (const Rgb& c : kPalette)
    {
        const int d = (c.r - read.r) * (c.r - read.r) + (c.g - read.g) * (c.g - read.g) + (c.b - read.b) * (c.b - read.b);
        if (d < best)
        {
            best = d;
            nearest = c;
        }
    }
    // Farther than any quantisation step: a colour the atlas does not have.
    return best <= 3 * 12 * 12 ? nearest : read;
}

void Frame()
{
    InProcessPlayerSeconds() += kFrameSeconds;
    PlayerUpdateTouches();
    PlayerUpdateFrame();
    ++gFrames;
}

// A finger on the window at pixel (x, y) from the bottom left: the window
// takes points (half the pixels) from the top left.
void PutFinger(uint64_t id, TouchPhase phase, int x, int y, double time)
{
    const Point at { x / 2.0f, (kHeight - y) / 2.0f };
    PlatformTouch touch(id, phase, at, at, 1, time);
    const PlatformTouch* changed = &touch;
    const bool down = phase != TouchPhase::Ended && phase != TouchPhase::Cancelled;
    ProcessTouches(TouchSet(&changed, 1), down ? TouchSet(&changed, 1) : TouchSet());
}

// Bottom row first, RGB; empty when the file is no 8-bit RGB or RGBA PNG.
std::vector<uint8_t> ReadPNG(const std::string& path, int& width, int& height)
{
    std::vector<uint8_t> rgb;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return rgb;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)) == 0)
    {
        png_init_io(png, file);
        png_read_info(png, info);
        width = static_cast<int>(png_get_image_width(png, info));
        height = static_cast<int>(png_get_image_height(png, info));
        const int type = png_get_color_type(png, info);
        if (png_get_bit_depth(png, info) == 8 && (type == PNG_COLOR_TYPE_RGB || type == PNG_COLOR_TYPE_RGBA))
        {
            if (type == PNG_COLOR_TYPE_RGBA)
                png_set_strip_alpha(png);
            rgb.resize(static_cast<size_t>(width) * height * 3);
            std::vector<png_bytep> rows(height);
            for (int y = 0; y < height; ++y)
                rows[y] = rgb.data() + static_cast<size_t>(height - 1 - y) * width * 3;
            png_read_image(png, rows.data());
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return rgb;
}

// The frame as an RGB PNG, top row first, for review.
bool WritePNG(const std::string& path, const std::vector<uint8_t>& rgba)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    bool ok = false;
    if (setjmp(png_jmpbuf(png)) == 0)
    {
        png_init_io(png, file);
        png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        std::vector<uint8_t> row(kWidth * 3);
        for (int y = kHeight - 1; y >= 0; --y)
        {
            for (int x = 0; x < kWidth; ++x)
                std::copy_n(&rgba[(static_cast<size_t>(y) * kWidth + x) * 4], 3, &row[x * 3]);
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return ok;
}

class SpritePlayerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (IsPlayerInitialized())
            return;
        gWindow = new HeadlessGfxWindow(Size { kWidth / 2.0f, kHeight / 2.0f }, 2.0f);
        if (!gWindow->HasHost() || !IsFileCreated(std::string(kBundle) + "/Data/mainData"))
            return;
        RunInProcessPlayer(kBundle, 0);
    }

    static void TearDownTestSuite() { EndInProcessPlayer(gWindow); }

    void SetUp() override
    {
        ASSERT_TRUE(InProcessPlayerIsRunning(gWindow, kBundle));
        InProcessPlayerErrors().clear();
    }

    void TearDown() override
    {
        gGfxDevice->InvalidateState();
        EXPECT_TRUE(InProcessPlayerErrors().empty()) << InProcessPlayerErrors().front();
    }

    // Frames until the run has had count of them.
    static void FramesUntil(int count)
    {
        while (gFrames < count)
            Frame();
    }

    // A finger down on the button for a frame, then up, and a frame.
    static void PressButton()
    {
        const double now = InProcessPlayerSeconds();
        PutFinger(1, TouchPhase::Began, 110, 158, now);
        Frame();
        PutFinger(1, TouchPhase::Ended, 110, 158, now + kFrameSeconds);
        Frame();
        gButtonPressed = true;
    }
};
} // namespace

TEST_F(SpritePlayerTest, ThePanelsEdgesStandWhereItsLayoutPutsThem)
{
    FramesUntil(2);
    const std::vector<uint8_t> frame = ReadSurface();
    // 80 x 48 from (16, 16) with 8-pixel borders: (x, y, colour) on both
    // sides of every edge and slice line.
    struct Case
    {
        int x, y;
        Rgb colour;
    };
    const Case cases[] = {
        { 15, 40, kBackground }, { 16, 40, kBorder }, { 23, 40, kBorder }, { 24, 40, kFace },
        { 87, 40, kFace }, { 88, 40, kBorder }, { 95, 40, kBorder }, { 96, 40, kBackground },
        { 50, 15, kBackground }, { 50, 16, kBorder }, { 50, 23, kBorder }, { 50, 24, kFace },
        { 50, 55, kFace }, { 50, 56, kBorder }, { 50, 63, kBorder }, { 50, 64, kBackground },
        { 16, 16, kBorder }, { 95, 63, kBorder },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.colour, Pixel(frame, c.x, c.y)) << "pixel (" << c.x << ", " << c.y << ")";
}

TEST_F(SpritePlayerTest, TheAnimationShowsTheFrameItsClockGives)
{
    // 10 frames a second, four frames a cycle: after n frames of 1/64 s the
    // sprite shows frame floor(n * 10 / 64) mod 4 (the first frame starts it
    // and advances too).
    for (int n : { 8, 13, 20, 26, 45 })
    {
        FramesUntil(n);
        const int k = (n * 10 / 64) % 4;
        EXPECT_EQ(kBallColours[k], Pixel(ReadSurface(), 128, 32)) << "after " << n << " frames";
    }
    EXPECT_EQ(kBackground, Pixel(ReadSurface(), 136, 32)) << "16 pixels wide";
}

TEST_F(SpritePlayerTest, ATouchOnTheButtonShowsItsOtherSpriteInTheNextFrame)
{
    FramesUntil(2);
    ASSERT_FALSE(gButtonPressed);
    EXPECT_EQ(kButtonOff, Pixel(ReadSurface(), 110, 158));
    const double now = InProcessPlayerSeconds();
    PutFinger(1, TouchPhase::Began, 110, 158, now);
    Frame();
    EXPECT_EQ(kButtonOff, Pixel(ReadSurface(), 110, 158)) << "a toggle changes when let go";
    PutFinger(1, TouchPhase::Ended, 110, 158, now + kFrameSeconds);
    Frame();
    gButtonPressed = true;
    EXPECT_EQ(kButtonOn, Pixel(ReadSurface(), 110, 158));
    EXPECT_EQ(kBackground, Pixel(ReadSurface(), 132, 158)) << "32 pixels wide";

    // A touch elsewhere changes nothing.
    PutFinger(2, TouchPhase::Began, 150, 20, now + 2 * kFrameSeconds);
    Frame();
    PutFinger(2, TouchPhase::Ended, 150, 20, now + 3 * kFrameSeconds);
    Frame();
    EXPECT_EQ(kButtonOn, Pixel(ReadSurface(), 110, 158));
}

TEST_F(SpritePlayerTest, TheNumberIsRightAlignedAtItsOrigin)
{
    FramesUntil(2);
    const std::vector<uint8_t> frame = ReadSurface();
    // 1205: four 8-pixel digits a pixel apart ending at x = 150, rows 100 to 111.
    bool lit[4] = {};
    for (int digit = 0; digit < 4; ++digit)
        for (int x = 115 + 9 * digit; x < 123 + 9 * digit; ++x)
            for (int y = 100; y < 112; ++y)
                lit[digit] = lit[digit] || Pixel(frame, x, y) == kWhite;
    EXPECT_TRUE(lit[0] && lit[1] && lit[2] && lit[3]);
    for (int y = 95; y < 120; ++y)
    {
        EXPECT_EQ(kBackground, Pixel(frame, 114, y)) << "left of the number, row " << y;
        EXPECT_EQ(kBackground, Pixel(frame, 150, y)) << "right of the number, row " << y;
    }
    // The digit 1 lights only its right segments (column 7 of its cell).
    EXPECT_EQ(kWhite, Pixel(frame, 122, 103));
    EXPECT_EQ(kBackground, Pixel(frame, 115, 103));
}

// The frame after the button was pressed and the animation ran 64 frames,
// pixel for pixel the reviewed picture.
TEST_F(SpritePlayerTest, TheSceneIsTheReviewedPicture)
{
    if (!gButtonPressed)
        PressButton();
    FramesUntil(64);
    const std::vector<uint8_t> frame = ReadSurface();
    int width = 0, height = 0;
    const std::vector<uint8_t> golden = ReadPNG(kGolden, width, height);
    const std::string actualPath = std::string(kBundle) + "/Actual.png";
    bool same = width == kWidth && height == kHeight && !golden.empty();
    for (size_t i = 0; same && i < static_cast<size_t>(kWidth) * kHeight; ++i)
        same = std::equal(golden.begin() + i * 3, golden.begin() + i * 3 + 3, frame.begin() + i * 4);
    if (!same)
        WritePNG(actualPath, frame);
    EXPECT_TRUE(same) << "the frame differs from " << kGolden << "; it is in " << actualPath;
}
