// The player started in this process on a Data folder that the data-building
// tool made from the sprite scene beside this file (Content/Scenes/Sprites.json),
// on a 160 x 240 pixel window (a portrait screen): a sprite camera with a sliced panel, an
// animated sprite, a number and a toggle button, drawn from the toolkit's
// atlas, a square showing the picture its device class takes,
// two gems from an atlas the tool packed, see-through squares that
// a polygon sorter and a render queue setter put in order, and a text label in a bitmap font the tool rendered from a TrueType
// face. The frames are read back: the panel's edges and the label's glyphs
// stand where the layout puts them, the animation shows the frame its clock
// gives, a touch on the button shows its other sprite in the next frame, and
// the whole frame is what a hand-written OpenGL ES 1.1 program (no engine
// code; the glyphs straight from FreeType) draws and the reviewed picture
// Golden.png.

#include "PlatformDependent/iPhonePlayer/Tests/InProcessPlayer.h"
#include "Runtime/Input/TouchInput.h"
#include "PlatformDependent/iPhonePlayer/Tests/WindowPixels.h"
#include "PlatformDependent/iPhonePlayer/WindowSurface.h"
#include "Runtime/GfxDevice/GfxDevice.h"

#include "Platform/GLContext/GLES.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace SpritePlayerTests
{

using namespace WindowPixels;

namespace
{
const char* const kBundle = QUARN_TEST_ASSEMBLY_DIR "/SpritePlayer";
const char* const kGolden = QUARN_SOURCE_DIR "/Scripts/Game/Sprites/Tests/Player/Golden.png";
// The atlas the phone this runs as draws from (its device class has the
// high-resolution bit of the set).
const char* const kAtlas2x = QUARN_SOURCE_DIR "/Scripts/Game/Sprites/Tests/Player/Content/Sprites/Toolkit@2x.png";
// The gems' source images, which the data tool packed into the set's atlas.
const char* const kRubySource = QUARN_SOURCE_DIR "/Scripts/Game/Sprites/Tests/Player/Content/Sprites/Gems/Ruby.png";
const char* const kSapphireSource = QUARN_SOURCE_DIR "/Scripts/Game/Sprites/Tests/Player/Content/Sprites/Gems/Sapphire.png";
// The device-class square's high-resolution picture.
const char* const kSquareHigh = QUARN_SOURCE_DIR "/Scripts/Game/Sprites/Tests/Player/Content/Sprites/SquareHigh.png";
const int kWidth = 160;
const int kHeight = 240;
const double kFrameSeconds = 1.0 / 64.0; // a binary fraction: clock sums are exact
// The caption: its text, font and size, and the top left of its line.
const char* const kCaption = "Ay 8";
const char* const kCaptionFace = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const int kCaptionPixels = 32;
const int kCaptionX = 16;
const int kCaptionTop = 230;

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
    return ReadWindow(kWidth, kHeight);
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

// ---- The hand-written side ----

// A rectangle of the 256 x 128 atlas (x, y down from its top row, in pixels)
// drawn at (x, y) on the screen, one pixel a pixel.
Quad AtlasQuad(float x, float y, int ax, int ay, int aw, int ah)
{
    return Quad { x, y, x + aw, y + ah, ax / 256.0f, (128 - ay - ah) / 128.0f, (ax + aw) / 256.0f, (128 - ay) / 128.0f };
}

// The scene as its layout puts it: the panel's nine parts (columns 16, 24,
// 88, 96 and rows 16, 24, 56, 64 over the atlas's 40 x 40 panel cut at 8 and
// 32), the ball's frame, 1205 right-aligned at 150, and the button.
std::vector<Quad> SceneQuads(int ballFrame, bool buttonOn)
{
    std::vector<Quad> quads;
    const float xs[4] = { 16, 24, 88, 96 }, ys[4] = { 16, 24, 56, 64 };
    const float us[4] = { 0, 8 / 256.0f, 32 / 256.0f, 40 / 256.0f }, vs[4] = { 88 / 128.0f, 96 / 128.0f, 120 / 128.0f, 1 };
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            quads.push_back(Quad { xs[column], ys[row], xs[column + 1], ys[row + 1], us[column], vs[row], us[column + 1], vs[row + 1] });
    quads.push_back(AtlasQuad(120, 24, 48 + 16 * ballFrame, 0, 16, 16));
    const int digits[4] = { 1, 2, 0, 5 };
    for (int i = 0; i < 4; ++i)
        quads.push_back(AtlasQuad(115 + 9 * i, 100, 8 * digits[i], 48, 8, 12));
    quads.push_back(AtlasQuad(100, 150, buttonOn ? 32 : 0, 64, 32, 16));
    return quads;
}

// The caption as a reader of the face lays it out, straight from FreeType.
Layer CaptionLayer()
{
    return GlyphLayer(kCaption, kCaptionFace, kCaptionPixels, kCaptionX, kCaptionTop);
}

// The layered squares of the scene's "Layered" group, far first as its
// polygon sorter orders them: blue (z 2), green, then red (z 0) nearest;
// each a vertex colour of alpha 0.6 blended over what is there.
std::vector<Layer> SquareLayers()
{
    struct Square
    {
        float offset;
        uint8_t color[4];
    };
    const Square squares[3] = { { 16, { 51, 102, 255, 153 } }, { 8, { 51, 204, 102, 153 } }, { 0, { 204, 51, 51, 153 } } };
    std::vector<Layer> layers;
    for (const Square& square : squares)
    {
        Layer layer;
        const float x = 60 + square.offset, y = 46 + square.offset;
        layer.quads.push_back(Quad { x, y, x + 24, y + 24, 0, 0, 1, 1 });
        std::copy(square.color, square.color + 4, layer.color);
        layers.push_back(layer);
    }
    return layers;
}

// A gem's whole source image, one texel a pixel from (x, y): what its
// trimmed rectangle of the packed atlas must draw.
Layer GemLayer(const char* source, float x, float y)
{
    Layer layer;
    layer.texture = ReadPNG(source, layer.width, layer.height, true);
    layer.quads.push_back(Quad { x, y, x + layer.width, y + layer.height, 0, 0, 1, 1 });
    return layer;
}

// Draws the layers into the window's framebuffer with GL ES 1.1 alone: a
// pixel projection, each texture sampled nearest, blended by its alpha over black.
void DrawReference(const std::vector<Layer>& layers)
{
    const float black[4] = { 0, 0, 0, 1 };
    WindowPixels::DrawReference(kWidth, kHeight, black, layers);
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

TEST_F(SpritePlayerTest, TheCaptionsGlyphsStandWhereTheLayoutPutsThem)
{
    FramesUntil(2);
    const std::vector<uint8_t> frame = ReadSurface();
    const Layer caption = CaptionLayer();
    ASSERT_EQ(3u, caption.quads.size()) << "A, y and 8 from " << kCaptionFace;
    auto lit = [&](int x, int y) {
        const size_t i = (static_cast<size_t>(y) * kWidth + x) * 4;
        return frame[i] != 0 || frame[i + 1] != 0 || frame[i + 2] != 0;
    };
    // Every box shows ink, and no ink lies outside the boxes in the label's
    // corner of the screen (the rest of the scene stays below y = 170).
    std::vector<int> ink(caption.quads.size(), 0);
    for (int y = 170; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            if (!lit(x, y))
                continue;
            bool inside = false;
            for (size_t q = 0; q < caption.quads.size(); ++q)
            {
                const Quad& box = caption.quads[q];
                if (x >= box.x0 && x < box.x1 && y >= box.y0 && y < box.y1)
                {
                    inside = true;
                    ++ink[q];
                }
            }
            EXPECT_TRUE(inside) << "ink outside the glyph boxes at (" << x << ", " << y << ")";
        }
    for (size_t q = 0; q < caption.quads.size(); ++q)
        EXPECT_GT(ink[q], 0) << "glyph " << q << " from (" << caption.quads[q].x0 << ", " << caption.quads[q].y0 << ")";
    // The descender of y reaches below the line's baseline, where A ends.
    EXPECT_LT(caption.quads[1].y0, caption.quads[0].y0);
}

// The frame after the button was pressed and the animation ran 64 frames,
// pixel for pixel what the hand-written program draws, and the reviewed picture.
TEST_F(SpritePlayerTest, TheSceneIsTheHandWrittenDrawingAndTheReviewedPicture)
{
    if (!gButtonPressed)
        PressButton();
    FramesUntil(64);
    const std::vector<uint8_t> frame = ReadSurface();

    Layer sprites;
    sprites.texture = ReadPNG(kAtlas2x, sprites.width, sprites.height, true);
    ASSERT_EQ(512, sprites.width);
    // 64 frames of 1/64 s at 10 frames a second: frame 10 mod 4.
    sprites.quads = SceneQuads(2, true);
    const Layer caption = CaptionLayer();
    ASSERT_EQ(3u, caption.quads.size()) << "A, y and 8 from " << kCaptionFace;
    // The squares' group comes first (its render queue is ten before the
    // sprites'), so the panel covers them where they overlap.
    std::vector<Layer> layers = SquareLayers();
    layers.push_back(sprites);
    layers.push_back(GemLayer(kRubySource, 16, 80));
    layers.push_back(GemLayer(kSapphireSource, 16, 112));
    // The device-class square: the high-resolution picture on 32 x 32 pixels.
    Layer square;
    square.texture = ReadPNG(kSquareHigh, square.width, square.height, true);
    square.quads = { Quad { 110, 52, 142, 84, 0, 0, 1, 1 } };
    layers.push_back(square);
    ASSERT_EQ(24, layers[layers.size() - 3].width);
    ASSERT_EQ(14, layers[layers.size() - 2].width);
    layers.push_back(caption);
    DrawReference(layers);
    EXPECT_TRUE(SamePicture(ReadSurface(), frame, kWidth)) << "the hand-written drawing";

    int width = 0, height = 0;
    const std::vector<uint8_t> golden = ReadPNG(kGolden, width, height);
    const std::string actualPath = std::string(kBundle) + "/Actual.png";
    bool same = width == kWidth && height == kHeight && !golden.empty();
    for (size_t i = 0; same && i < static_cast<size_t>(kWidth) * kHeight; ++i)
        same = std::equal(golden.begin() + i * 3, golden.begin() + i * 3 + 3, frame.begin() + i * 4);
    if (!same)
        WritePNG(actualPath, frame, kWidth, kHeight);
    EXPECT_TRUE(same) << "the frame differs from " << kGolden << "; it is in " << actualPath;
}
} // namespace SpritePlayerTests
