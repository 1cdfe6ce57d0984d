// The player started in this process on a Data folder that the data-building
// tool made from the GUI pixel levels beside this file, on a 320 x 480 pixel
// window (the game's portrait screen). Each level's frame, drawn through the
// player loop, the GUI layer and the GUI pass, is compared pixel for pixel
// with the same picture drawn by a hand-written OpenGL ES 1.1 program
// (WindowPixels.h, no engine code; glyphs straight from FreeType) into the
// same framebuffer: the screen fader held half way with its loading card and
// bar; the tweens' black screen fade in the middle of fading back; GUI
// textures and GUI texts; a window's scroll view and a group clipping what
// runs past their edges, which the hand-written side clips with the scissor;
// the default skin's controls with their texts; GUI.color through each
// drawing path; a GUI text that scales with the screen; the showcase's
// control panel as it starts and with its state moved on.
// The window keeps 5, 6 and 5 bits of red, green and blue.

#include "PlatformDependent/iPhonePlayer/Tests/InProcessPlayer.h"
#include "PlatformDependent/iPhonePlayer/Tests/WindowPixels.h"
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/Camera/RenderLayers/GUITexture.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Misc/PreloadLevelOperation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace GUIPixelPlayerTests
{

using namespace WindowPixels;

namespace
{
const char* const kBundle = QUARN_TEST_ASSEMBLY_DIR "/GUIPixelPlayer";
const std::string kTextures = QUARN_SOURCE_DIR "/Scripts/Engine/GUI/Tests/Player/Content/Textures/";
const int kWidth = 320;
const int kHeight = 480;
const double kFrameSeconds = 1.0 / 64.0; // a binary fraction: clock sums are exact

HeadlessGfxWindow* gWindow = nullptr;

void Frames(int count)
{
    for (int frame = 0; frame < count; ++frame)
        RunInProcessPlayerFrame(kFrameSeconds);
}

bool LoadLevel(const char* name)
{
    std::string sceneFile, sharedAssetsFile;
    int index = -1;
    if (!GetLevelFilesToLoad(name, -1, sceneFile, sharedAssetsFile, index))
        return false;
    AsyncOperation* operation = LoadLevelAsync(sceneFile, sharedAssetsFile, index, kLoadLevelReplace, true);
    if (operation == nullptr)
        return false;
    operation->Release();
    for (int frame = 0; frame < 30 && GetLoadedLevelName() != name; ++frame)
        Frames(1);
    return GetLoadedLevelName() == name;
}

// One of the level's images, as the reference draws it: the PNG's texels,
// sampled nearest as the level's textures are.
Layer ImageLayer(const char* file)
{
    Layer layer;
    layer.texture = ReadPNG(kTextures + file, layer.width, layer.height, true);
    return layer;
}

// A plain quad of one colour over the whole window.
Layer ScreenLayer(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    Layer layer;
    layer.quads.push_back(ScreenQuad(0, 0, kWidth, kHeight, kHeight));
    layer.color[0] = r;
    layer.color[1] = g;
    layer.color[2] = b;
    layer.color[3] = a;
    return layer;
}

// The frame as a file beside the bundle when it differs, for review.
void KeepFrame(const char* name, const std::vector<uint8_t>& frame, bool same)
{
    if (!same)
        WritePNG(std::string(kBundle) + "/" + name + ".png", frame, kWidth, kHeight);
}

class GUIPixelPlayer : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (IsPlayerInitialized())
            return;
        gWindow = new HeadlessGfxWindow(Size { static_cast<float>(kWidth), static_cast<float>(kHeight) }, 1.0f);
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
};
} // namespace

// Alpha 0.5 with the loading card and a half-full bar: the white overlay
// over the camera's clear colour, the card centred (64 x 32 at (128, 224)),
// the bar's caps against its fill (150 x 16 at (10, 232), y down), all
// tinted by GUI.color's bytes: (255, 255, 255, 128), 0.5 rounded.
TEST_F(GUIPixelPlayer, TheFaderHalfWayIsTheHandWrittenDrawing)
{
    ASSERT_TRUE(LoadLevel("Fader"));
    Frames(3);
    const std::vector<uint8_t> frame = ReadWindow(kWidth, kHeight);

    const uint8_t tint[4] = { 255, 255, 255, 128 };
    std::vector<Layer> layers { ScreenLayer(255, 255, 255, 128) };
    struct Piece
    {
        const char* file;
        float x, y;
    };
    const Piece pieces[] = { { "Loading.png", 128, 224 }, { "BarLeft.png", 2, 232 }, { "BarFill.png", 10, 232 }, { "BarRight.png", 160, 232 } };
    for (const Piece& piece : pieces)
    {
        Layer layer = ImageLayer(piece.file);
        ASSERT_FALSE(layer.texture.empty()) << piece.file;
        const float w = piece.file == std::string("BarFill.png") ? 150.0f : static_cast<float>(layer.width);
        layer.quads.push_back(ScreenQuad(piece.x, piece.y, w, static_cast<float>(layer.height), kHeight));
        std::copy(tint, tint + 4, layer.color);
        layers.push_back(layer);
    }
    const float clear[4] = { 0.2f, 0.4f, 0.6f, 1.0f };
    DrawReference(kWidth, kHeight, clear, layers);
    const bool same = SamePicture(ReadWindow(kWidth, kHeight), frame, kWidth);
    KeepFrame("Fader", frame, same);
    EXPECT_TRUE(SamePicture(ReadWindow(kWidth, kHeight), frame, kWidth)) << "the hand-written drawing";
}

// The showcase's level script adds the black screen fade and fades it back
// from opaque over 1.5 s; half a second in, the frame is the scene (the
// clear colour and the card, a GUI texture tinted (0.5, 0.5, 0.5, 0.5)),
// then a black quad over the screen with the overlay's alpha, blended as the
// GUI texture shader blends: texture times colour, by source alpha.
TEST_F(GUIPixelPlayer, TheScreenFadeMidFadeIsTheSceneUnderABlendedBlackQuad)
{
    ASSERT_TRUE(LoadLevel("TweenFade"));
    Frames(32);
    Quarn::GameObject* overlay = FindLiveGameObject("TweenScreenFade");
    ASSERT_NE(nullptr, overlay);
    GUITexture* fade = overlay->QueryComponent<GUITexture>();
    ASSERT_NE(nullptr, fade);
    const float alpha = fade->GetColor().a;
    EXPECT_GT(alpha, 0.1f) << "still fading";
    EXPECT_LT(alpha, 0.9f) << "already fading";
    const std::vector<uint8_t> frame = ReadWindow(kWidth, kHeight);

    Layer card = ImageLayer("Loading.png");
    ASSERT_FALSE(card.texture.empty());
    card.quads.push_back(Quad { 40, 200, 104, 232, 0, 0, 1, 1 });
    std::fill(card.color, card.color + 4, static_cast<uint8_t>(128));
    // The overlay's colour as a vertex colour's bytes: rounded to nearest.
    const uint8_t alphaByte = static_cast<uint8_t>(alpha * 255.0f + 0.5f);
    const float clear[4] = { 0.8f, 0.7f, 0.2f, 1.0f };
    DrawReference(kWidth, kHeight, clear, { card, ScreenLayer(0, 0, 0, alphaByte) });
    const bool same = SamePicture(ReadWindow(kWidth, kHeight), frame, kWidth);
    KeepFrame("TweenFade", frame, same);
    EXPECT_TRUE(SamePicture(ReadWindow(kWidth, kHeight), frame, kWidth)) << "the hand-written drawing, alpha " << alpha;
}

namespace
{
// The default font: the face and size the game's default resources render it from.
const char* const kDefaultFace = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const int kDefaultPixels = 16;

// A pixel-correct GUI text as the default font lays it out, straight from
// FreeType: the line's block placed by its anchor (column and row of three)
// around the point (x, y); the pen from the block's left, each glyph's box
// hanging from the line's top by the face's ascender less the glyph's top,
// its corners rounded to whole pixels, the pen moving by the advance (and
// any kerning) and rounded after each glyph, not after a space.
Layer TextLayer(const char* text, int anchor, int x, int y)
{
    Layer layer;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return layer;
    auto snap = [](float v) { return std::floor(v + 0.5f); };
    if (FT_New_Face(library, kDefaultFace, 0, &face) == 0 && FT_Set_Pixel_Sizes(face, 0, kDefaultPixels) == 0)
    {
        const float ascender = static_cast<float>(face->size->metrics.ascender) / 64.0f;
        const float lineHeight = static_cast<float>(face->size->metrics.height) / 64.0f;
        auto advance = [&](char c) {
            FT_Load_Char(face, static_cast<FT_ULong>(c), FT_LOAD_RENDER);
            return static_cast<float>(face->glyph->advance.x) / 64.0f;
        };
        auto kerning = [&](char left, char right) {
            FT_Vector k {};
            if (!FT_HAS_KERNING(face) ||
                FT_Get_Kerning(face, FT_Get_Char_Index(face, static_cast<FT_ULong>(left)), FT_Get_Char_Index(face, static_cast<FT_ULong>(right)),
                    FT_KERNING_DEFAULT, &k) != 0)
                return 0.0f;
            return static_cast<float>(k.x) / 64.0f;
        };
        // The line's width: to the end of its last glyph.
        float width = 0.0f, pending = 0.0f;
        for (const char* c = text; *c != 0; ++c)
        {
            if (*c == ' ')
                pending += advance(' ');
            else
            {
                width += pending + advance(*c);
                pending = 0.0f;
            }
        }
        const int column = anchor % 3, row = anchor / 3;
        float penX = column == 1 ? -0.5f * width : column == 2 ? -width : 0.0f;
        const float penY = row == 1 ? 0.5f * lineHeight : row == 2 ? lineHeight : 0.0f;

        layer.width = 256;
        layer.height = 64;
        layer.texture.assign(static_cast<size_t>(layer.width) * layer.height * 4, 0);
        int atlasX = 1;
        for (const char* c = text; *c != 0; ++c)
        {
            if (*c == ' ')
            {
                penX += advance(' ');
                continue;
            }
            if (c != text)
                penX += kerning(c[-1], *c);
            if (FT_Load_Char(face, static_cast<FT_ULong>(*c), FT_LOAD_RENDER) != 0)
                return Layer();
            const FT_GlyphSlot slot = face->glyph;
            const int w = static_cast<int>(slot->bitmap.width), h = static_cast<int>(slot->bitmap.rows);
            for (int r = 0; r < h; ++r)
                for (int px = 0; px < w; ++px)
                {
                    uint8_t* texel = &layer.texture[(static_cast<size_t>(h - r) * layer.width + atlasX + px) * 4];
                    texel[0] = texel[1] = texel[2] = 255;
                    texel[3] = slot->bitmap.buffer[r * slot->bitmap.pitch + px];
                }
            const float left = snap(penX + static_cast<float>(slot->bitmap_left));
            const float right = snap(penX + static_cast<float>(slot->bitmap_left) + static_cast<float>(w));
            const float top = snap(penY + static_cast<float>(slot->bitmap_top) - ascender);
            const float bottom = snap(penY + static_cast<float>(slot->bitmap_top) - ascender - static_cast<float>(h));
            layer.quads.push_back(Quad { x + left, y + bottom, x + right, y + top, atlasX / 256.0f, 1 / 64.0f, (atlasX + w) / 256.0f,
                                         (1 + h) / 64.0f });
            atlasX += w + 1;
            penX = snap(penX + static_cast<float>(slot->advance.x) / 64.0f);
        }
    }
    if (face != nullptr)
        FT_Done_Face(face);
    FT_Done_FreeType(library);
    return layer;
}
} // namespace

// GUI textures nine-sliced, tinted, with sides no power of two, placed by
// inset alone and by position and scale plus inset, and pixel-correct GUI
// texts at three anchors, drawn by the camera's GUI layer: the texture
// times the colour's rounded bytes, blended; the glyph coverage times white.
TEST_F(GUIPixelPlayer, GUITexturesAndTextsAreTheHandWrittenDrawing)
{
    ASSERT_TRUE(LoadLevel("Elements"));
    Frames(2);
    const std::vector<uint8_t> frame = ReadWindow(kWidth, kHeight);

    auto tinted = [](const char* file, float r, float g, float b, float a) {
        Layer layer = ImageLayer(file);
        const float c[4] = { r, g, b, a };
        for (int i = 0; i < 4; ++i)
            layer.color[i] = static_cast<uint8_t>(c[i] * 255.0f + 0.5f);
        return layer;
    };
    // The nine slices: 8-pixel borders on 8-texel borders of the 64 x 32 card.
    Layer bordered = tinted("Loading.png", 0.4f, 0.6f, 0.8f, 1.0f);
    ASSERT_EQ(64, bordered.width);
    const float xs[4] = { 16, 24, 168, 176 }, ys[4] = { 380, 388, 452, 460 };
    const float us[4] = { 0, 8 / 64.0f, 56 / 64.0f, 1 }, vs[4] = { 0, 8 / 32.0f, 24 / 32.0f, 1 };
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            bordered.quads.push_back(Quad { xs[column], ys[row], xs[column + 1], ys[row + 1], us[column], vs[row], us[column + 1], vs[row + 1] });
    Layer npot = tinted("Npot.png", 0.5f, 0.5f, 0.5f, 0.5f);
    ASSERT_EQ(48, npot.width);
    npot.quads.push_back(Quad { 136, 228, 184, 252, 0, 0, 1, 1 });
    Layer inset = tinted("Loading.png", 0.5f, 0.5f, 0.5f, 1.0f);
    inset.quads.push_back(Quad { 160, 64, 288, 128, 0, 0, 1, 1 });

    std::vector<Layer> layers { bordered, npot, inset };
    struct Text
    {
        const char* text;
        int anchor, x, y;
    };
    // Positions of the screen, rounded: (0.05, 0.7), (0.5, 0.45), (0.95, 0.03).
    const Text texts[] = { { "Ag 0", 0, 16, 336 }, { "Mid 4", 4, 160, 216 }, { "End 8", 8, 304, 14 } };
    for (const Text& text : texts)
    {
        layers.push_back(TextLayer(text.text, text.anchor, text.x, text.y));
        ASSERT_FALSE(layers.back().quads.empty()) << text.text << " from " << kDefaultFace;
    }
    const float clear[4] = { 0.15f, 0.3f, 0.25f, 1.0f };
    DrawReference(kWidth, kHeight, clear, layers);
    const bool same = SamePicture(ReadWindow(kWidth, kHeight), frame, kWidth);
    KeepFrame("Elements", frame, same);
    EXPECT_TRUE(SamePicture(ReadWindow(kWidth, kHeight), frame, kWidth)) << "the hand-written drawing";
}

namespace
{
// A style background as the GUI draws it, in the window's pixels: the
// rectangle (x, y its top left, y down) cut at each side's border pixels, the
// texture at the same number of texels.
std::vector<Quad> Sliced(float x, float y, float w, float h, int textureWidth, int textureHeight, int left, int right, int top, int bottom)
{
    const float tw = static_cast<float>(textureWidth), th = static_cast<float>(textureHeight);
    const float xs[4] = { x, x + left, x + w - right, x + w };
    const float ys[4] = { kHeight - (y + h), kHeight - (y + h) + bottom, kHeight - y - top, kHeight - y };
    const float us[4] = { 0, left / tw, 1 - right / tw, 1 };
    const float vs[4] = { 0, bottom / th, 1 - top / th, 1 };
    std::vector<Quad> quads;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            quads.push_back(Quad { xs[column], ys[row], xs[column + 1], ys[row + 1], us[column], vs[row], us[column + 1], vs[row + 1] });
    return quads;
}

// The same with one border on every side.
std::vector<Quad> NineSlice(float x, float y, float w, float h, int textureWidth, int textureHeight, int border)
{
    return Sliced(x, y, w, h, textureWidth, textureHeight, border, border, border, border);
}

// A layer clipped to a rectangle of y-down screen pixels, as the scissor
// clips it.
void ClipTo(Layer& layer, int x, int y, int w, int h)
{
    layer.scissor[0] = x;
    layer.scissor[1] = kHeight - (y + h);
    layer.scissor[2] = w;
    layer.scissor[3] = h;
}
} // namespace

// The test's panel (Scripts/ClippedPanel.cs): a window, nine-sliced, holding
// a scroll view (150 x 100 at (10, 30) of the window, its content starting at
// (10, 5)) of three nine-sliced buttons running past its edges, and a group
// (80 x 60 at (200, 300)) of two images running past its edges. The engine
// clips through its clip texture; the hand-written drawing with the scissor.
TEST_F(GUIPixelPlayer, AWindowsScrollViewAndAGroupClipAsTheScissorDoes)
{
    ASSERT_TRUE(LoadLevel("Window"));
    Frames(2);
    const std::vector<uint8_t> frame = ReadWindow(kWidth, kHeight);

    Layer window = ImageLayer("Loading.png");
    ASSERT_EQ(64, window.width);
    window.quads = NineSlice(20, 40, 208, 160, 64, 32, 8);

    // Content (x, y) shows at the view's corner (30, 70) less the content's start (10, 5).
    Layer buttons = ImageLayer("Npot.png");
    ASSERT_EQ(48, buttons.width);
    const float rects[3][4] = { { 0, 0, 128, 40 }, { 100, 50, 88, 56 }, { -20, 70, 48, 40 } };
    for (const auto& r : rects)
    {
        const std::vector<Quad> slices = NineSlice(20 + r[0], 65 + r[1], r[2], r[3], 48, 24, 4);
        buttons.quads.insert(buttons.quads.end(), slices.begin(), slices.end());
    }
    ClipTo(buttons, 30, 70, 150, 100);

    Layer images = ImageLayer("Loading.png");
    images.quads.push_back(ScreenQuad(184, 292, 64, 32, kHeight));
    images.quads.push_back(ScreenQuad(240, 340, 64, 32, kHeight));
    ClipTo(images, 200, 300, 80, 60);

    const float clear[4] = { 0.3f, 0.25f, 0.35f, 1.0f };
    DrawReference(kWidth, kHeight, clear, { images, window, buttons });
    const bool same = SamePicture(ReadWindow(kWidth, kHeight), frame, kWidth);
    KeepFrame("Window", frame, same);
    EXPECT_TRUE(SamePicture(ReadWindow(kWidth, kHeight), frame, kWidth)) << "the hand-written drawing";
}

namespace
{
// A style's one line of text in the default font as the GUI lays it out,
// straight from FreeType, in y-down screen pixels: the line's height and
// every glyph's box and advance rounded to whole pixels, the pen moving by
// the rounded advance (a space's as it is) plus any kerning; the text's
// rectangle placed in the content rectangle (the style's rectangle less its
// padding) by the alignment, then the line in that rectangle by the same
// alignment as an anchor. Coverage as alpha, white times the text colour.
Layer StyleTextLayer(const char* text, int alignment, float cx, float cy, float cw, float ch, float textColor)
{
    Layer layer;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return layer;
    auto round = [](float v) { return std::floor(v + 0.5f); };
    if (FT_New_Face(library, kDefaultFace, 0, &face) == 0 && FT_Set_Pixel_Sizes(face, 0, kDefaultPixels) == 0)
    {
        const float ascender = static_cast<float>(face->size->metrics.ascender) / 64.0f;
        const float lineHeight = round(static_cast<float>(face->size->metrics.height) / 64.0f);
        struct Glyph
        {
            float x, top, w, h;
            int atlasX;
        };
        std::vector<Glyph> glyphs;
        layer.width = 256;
        layer.height = 64;
        layer.texture.assign(static_cast<size_t>(layer.width) * layer.height * 4, 0);
        float pen = 0.0f, lineWidth = 0.0f, pending = 0.0f;
        int atlasX = 1;
        for (const char* c = text; *c != 0; ++c)
        {
            if (FT_Load_Char(face, static_cast<FT_ULong>(*c), FT_LOAD_RENDER) != 0)
                return Layer();
            const FT_GlyphSlot slot = face->glyph;
            if (*c == ' ')
            {
                const float advance = static_cast<float>(slot->advance.x) / 64.0f;
                pen += advance;
                pending += advance;
                continue;
            }
            if (c != text && FT_HAS_KERNING(face))
            {
                FT_Vector k {};
                if (FT_Get_Kerning(face, FT_Get_Char_Index(face, static_cast<FT_ULong>(c[-1])), FT_Get_Char_Index(face, static_cast<FT_ULong>(*c)),
                        FT_KERNING_DEFAULT, &k) == 0)
                    pen += static_cast<float>(k.x) / 64.0f;
            }
            const int w = static_cast<int>(slot->bitmap.width), h = static_cast<int>(slot->bitmap.rows);
            for (int r = 0; r < h; ++r)
                for (int px = 0; px < w; ++px)
                {
                    uint8_t* texel = &layer.texture[(static_cast<size_t>(h - r) * layer.width + atlasX + px) * 4];
                    texel[0] = texel[1] = texel[2] = 255;
                    texel[3] = slot->bitmap.buffer[r * slot->bitmap.pitch + px];
                }
            glyphs.push_back(Glyph { pen + round(static_cast<float>(slot->bitmap_left)),
                                     -round(static_cast<float>(slot->bitmap_top) - ascender), static_cast<float>(w), static_cast<float>(h), atlasX });
            atlasX += w + 1;
            const float advance = round(static_cast<float>(slot->advance.x) / 64.0f);
            pen += advance;
            lineWidth += pending + advance;
            pending = 0.0f;
        }
        const float tw = round(lineWidth), th = lineHeight;
        const int column = alignment % 3, row = alignment / 3;
        const float hx = column * 0.5f, vy = row * 0.5f;
        // The text's rectangle in the content, then the line in it.
        const float rx = std::floor(cx + (cw - tw) * hx + 0.5f), ry = std::floor(cy + (ch - th) * vy + 0.5f);
        const float ox = column == 0 ? std::floor(rx + 0.5f) : column == 2 ? std::floor(rx + tw + 0.5f) : std::floor(rx + tw * 0.5f + 0.5f);
        const float oy = row == 0 ? std::floor(ry + 0.5f) : row == 1 ? std::floor(0.5f + (ry + (ry + th) - th) * 0.5f) : std::floor(ry + 0.5f);
        const float dx = column == 2 ? -lineWidth : column == 1 ? std::floor(0.5f - 0.5f * lineWidth) : 0.0f;
        for (const Glyph& g : glyphs)
        {
            const float left = ox + dx + g.x, top = oy + g.top;
            layer.quads.push_back(Quad { left, kHeight - (top + g.h), left + g.w, kHeight - top, g.atlasX / 256.0f, 1 / 64.0f,
                                         (g.atlasX + g.w) / 256.0f, (1 + g.h) / 64.0f });
        }
        layer.floatColor = true;
        layer.colorf[0] = layer.colorf[1] = layer.colorf[2] = textColor;
    }
    if (face != nullptr)
        FT_Done_Face(face);
    FT_Done_FreeType(library);
    return layer;
}

// One of the default skin's images (Content/Builtin/GameSkin), sampled nearest as the skin's are.
Layer SkinLayer(const char* file)
{
    Layer layer;
    layer.texture = ReadPNG(std::string(QUARN_SOURCE_DIR "/Content/Builtin/GameSkin/") + file, layer.width, layer.height, true);
    return layer;
}
} // namespace

// The default skin's box, button, label and toggle (Scripts/SkinPanel.cs):
// each style's image nine-sliced at its borders, and its text placed in its
// padded rectangle by its alignment, coloured (0.9, 0.9, 0.9).
TEST_F(GUIPixelPlayer, TheDefaultSkinsControlsAreTheHandWrittenDrawing)
{
    ASSERT_TRUE(LoadLevel("Skin"));
    Frames(2);
    const std::vector<uint8_t> frame = ReadWindow(kWidth, kHeight);

    Layer box = SkinLayer("box.png");
    ASSERT_EQ(12, box.width) << "the skin's box image";
    box.quads = NineSlice(20, 20, 200, 100, 12, 12, 6);
    Layer button = SkinLayer("button.png");
    ASSERT_EQ(12, button.width);
    button.quads = NineSlice(40, 60, 120, 30, 12, 12, 6);
    // The toggle's image: 14-pixel borders on the left and top only.
    Layer toggle = SkinLayer("toggle on.png");
    ASSERT_EQ(16, toggle.width);
    {
        const float xs[4] = { 20, 34, 120, 120 }, ys[4] = { kHeight - 204.0f, kHeight - 204.0f, kHeight - 194.0f, kHeight - 180.0f };
        const float us[4] = { 0, 14 / 16.0f, 1, 1 }, vs[4] = { 0, 0, 2 / 16.0f, 1 };
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                toggle.quads.push_back(Quad { xs[column], ys[row], xs[column + 1], ys[row + 1], us[column], vs[row], us[column + 1], vs[row + 1] });
    }
    // Content rectangles: the style's rectangle less its padding.
    const std::vector<Layer> texts { StyleTextLayer("Box", 1, 24, 24, 192, 92, 0.9f), StyleTextLayer("Press", 4, 46, 63, 108, 24, 0.9f),
                                     StyleTextLayer("Label text", 0, 20, 143, 200, 18, 0.9f), StyleTextLayer("On", 3, 37, 180, 83, 24, 0.9f) };
    for (const Layer& text : texts)
        ASSERT_FALSE(text.quads.empty()) << "glyphs from " << kDefaultFace;
    const float clear[4] = { 0.1f, 0.2f, 0.4f, 1.0f };
    DrawReference(kWidth, kHeight, clear, { box, texts[0], button, texts[1], texts[2], toggle, texts[3] });
    const bool same = SamePicture(ReadWindow(kWidth, kHeight), frame, kWidth);
    KeepFrame("Skin", frame, same);
    EXPECT_TRUE(SamePicture(ReadWindow(kWidth, kHeight), frame, kWidth)) << "the hand-written drawing";
}

// GUI.color turned into bytes the same way whichever path draws it: a GUI
// texture element tinted grey 0.5 (its colour packed by the engine), the
// same grey through DrawTexture and through a style's background, and white
// at alpha 0.5 through DrawTexture over black (Scripts/ColorPanel.cs). 0.5
// is byte 128 on every path; 127 would show in the window's 5-bit red and
// blue (15 where 128 gives 16).
TEST_F(GUIPixelPlayer, GUIColourIsTheSameBytesThroughEveryDrawingPath)
{
    ASSERT_TRUE(LoadLevel("Colors"));
    Frames(2);
    const std::vector<uint8_t> frame = ReadWindow(kWidth, kHeight);

    Layer grey = ImageLayer("White.png");
    ASSERT_EQ(8, grey.width);
    grey.quads = { ScreenQuad(200, 20, 100, 100, kHeight), ScreenQuad(20, 20, 100, 100, kHeight), ScreenQuad(200, 140, 100, 100, kHeight) };
    std::fill(grey.color, grey.color + 3, static_cast<uint8_t>(128));
    grey.color[3] = 255;
    Layer half = ImageLayer("White.png");
    half.quads.push_back(ScreenQuad(20, 140, 100, 100, kHeight));
    std::fill(half.color, half.color + 3, static_cast<uint8_t>(255));
    half.color[3] = 128;
    const float clear[4] = { 0, 0, 0, 1 };
    DrawReference(kWidth, kHeight, clear, { grey, half });
    const bool same = SamePicture(ReadWindow(kWidth, kHeight), frame, kWidth);
    KeepFrame("Colors", frame, same);
    EXPECT_TRUE(SamePicture(ReadWindow(kWidth, kHeight), frame, kWidth)) << "the hand-written drawing";
}

namespace
{
// A GUI text that is not pixel-correct, straight from FreeType: the glyphs
// laid out in the font's pixels without any rounding (pen moved by each
// advance and any kerning), the line hanging from its top by the face's
// ascender, and every font pixel drawn sx by sy screen pixels from the
// point (x, y), y up; sampled bilinearly, as the font's texture is, from an
// atlas that keeps an empty texel around each glyph as the font's does.
Layer ScaledTextLayer(const char* text, float x, float y, float sx, float sy)
{
    Layer layer;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return layer;
    if (FT_New_Face(library, kDefaultFace, 0, &face) == 0 && FT_Set_Pixel_Sizes(face, 0, kDefaultPixels) == 0)
    {
        const float ascender = static_cast<float>(face->size->metrics.ascender) / 64.0f;
        layer.width = 256;
        layer.height = 64;
        // White everywhere, coverage in alpha: the font's material takes its
        // colour from the tint alone, so a sample that blends a glyph's edge
        // with the empty texel beside it loses alpha only.
        layer.texture.assign(static_cast<size_t>(layer.width) * layer.height * 4, 255);
        for (size_t i = 3; i < layer.texture.size(); i += 4)
            layer.texture[i] = 0;
        layer.linear = true;
        float pen = 0.0f;
        int atlasX = 1;
        for (const char* c = text; *c != 0; ++c)
        {
            if (c != text && FT_HAS_KERNING(face))
            {
                FT_Vector k {};
                if (FT_Get_Kerning(face, FT_Get_Char_Index(face, static_cast<FT_ULong>(c[-1])), FT_Get_Char_Index(face, static_cast<FT_ULong>(*c)),
                        FT_KERNING_DEFAULT, &k) == 0 && *c != ' ')
                    pen += static_cast<float>(k.x) / 64.0f;
            }
            if (FT_Load_Char(face, static_cast<FT_ULong>(*c), FT_LOAD_RENDER) != 0)
                return Layer();
            const FT_GlyphSlot slot = face->glyph;
            const int w = static_cast<int>(slot->bitmap.width), h = static_cast<int>(slot->bitmap.rows);
            if (*c != ' ' && w > 0)
            {
                for (int r = 0; r < h; ++r)
                    for (int px = 0; px < w; ++px)
                    {
                        uint8_t* texel = &layer.texture[(static_cast<size_t>(h - r) * layer.width + atlasX + px) * 4];
                        texel[3] = slot->bitmap.buffer[r * slot->bitmap.pitch + px];
                    }
                const float left = pen + static_cast<float>(slot->bitmap_left);
                const float top = static_cast<float>(slot->bitmap_top) - ascender;
                layer.quads.push_back(Quad { x + sx * left, y + sy * (top - static_cast<float>(h)), x + sx * (left + static_cast<float>(w)),
                                             y + sy * top, atlasX / 256.0f, 1 / 64.0f, (atlasX + w) / 256.0f, (1 + h) / 64.0f });
                atlasX += w + 1;
            }
            pen += static_cast<float>(slot->advance.x) / 64.0f;
        }
    }
    if (face != nullptr)
        FT_Done_Face(face);
    FT_Done_FreeType(library);
    return layer;
}
} // namespace

// A GUI text that is not pixel-correct scales with the screen and its
// transform: a glyph 20 font pixels wide covers 0.1 of the screen's width at
// scale 1 (here 1.25, so 2 by 3 screen pixels a font pixel); the glyph
// texture is magnified with bilinear sampling, nothing snapped.
TEST_F(GUIPixelPlayer, AScaledGUITextIsTheHandWrittenDrawing)
{
    ASSERT_TRUE(LoadLevel("ScaledText"));
    Frames(2);
    const std::vector<uint8_t> frame = ReadWindow(kWidth, kHeight);

    const Layer text = ScaledTextLayer("AVg 5", 80, 240, 2, 3);
    ASSERT_EQ(4u, text.quads.size()) << "glyphs from " << kDefaultFace;
    const float clear[4] = { 0.25f, 0.2f, 0.3f, 1.0f };
    DrawReference(kWidth, kHeight, clear, { text });
    const bool same = SamePicture(ReadWindow(kWidth, kHeight), frame, kWidth);
    KeepFrame("ScaledText", frame, same);
    EXPECT_TRUE(SamePicture(ReadWindow(kWidth, kHeight), frame, kWidth)) << "the hand-written drawing";
}

namespace
{
// One skin image drawn into one rectangle with its style's borders.
Layer SkinPiece(const char* file, float x, float y, float w, float h, int left, int right, int top, int bottom)
{
    Layer layer = SkinLayer(file);
    if (!layer.texture.empty())
        layer.quads = Sliced(x, y, w, h, layer.width, layer.height, left, right, top, bottom);
    return layer;
}

// What the panel's state changes in its picture.
struct PanelState
{
    const char* level;
    int selected;         // the toolbar's segment, which is the images' tint
    uint8_t tint[3];      // that tint's bytes
    float sliderThumbX;   // the volume slider's thumb
    const char* volume;   // the label under it
    const char* password; // the password field's mask
    float scrollX, scrollY; // the scroll view's content offset in whole pixels
    float hThumbX, hThumbW; // the scroll bars' thumbs, cut to whole pixels
    float vThumbY, vThumbH;
};

// The panel's picture, layer by layer in the GUI's drawing order.
std::vector<Layer> PanelLayers(const PanelState& state)
{
    std::vector<Layer> layers;
    auto piece = [&](const char* file, float x, float y, float w, float h, int left, int right, int top, int bottom) {
        layers.push_back(SkinPiece(file, x, y, w, h, left, right, top, bottom));
        EXPECT_FALSE(layers.back().texture.empty()) << file;
    };
    // A text in its style's padded rectangle; cut to it when cut is set.
    auto text = [&](const char* line, int alignment, float x, float y, float w, float h, float color, bool cut) {
        layers.push_back(StyleTextLayer(line, alignment, x, y, w, h, color));
        EXPECT_FALSE(layers.back().quads.empty()) << line << ": glyphs from " << kDefaultFace;
        if (cut)
            ClipTo(layers.back(), static_cast<int>(x), static_cast<int>(y), static_cast<int>(w), static_cast<int>(h));
    };

    // The panel's corner is (320 - 208, 8).
    piece("box.png", 112, 8, 200, 196, 6, 6, 6, 6);
    text("OnGUI", 1, 116, 12, 192, 188, 0.9f, false);
    // The label's padding leaves 18 pixels for a 19-pixel line.
    text("Immediate-mode GUI", 0, 120, 35, 184, 18, 0.9f, true);
    piece("button.png", 120, 60, 92, 26, 6, 6, 6, 6);
    text("Hide title", 4, 126, 63, 80, 20, 0.9f, false);
    piece("toggle on.png", 220, 60, 84, 26, 14, 0, 14, 0);
    text("Images", 3, 237, 60, 67, 26, 0.9f, false);
    // The toolbar: (184 - 8) / 3 a segment, 4 pixels apart, each spanning
    // from its left edge rounded to its right edge rounded; the selected
    // segment last, in the on look.
    const char* const names[3] = { "White", "Gold", "Sky" };
    const float xs[3] = { 120, 183, 245 }, ws[3] = { 59, 58, 59 };
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < 3; ++i)
        {
            const bool on = i == state.selected;
            if (on != (pass == 1))
                continue;
            piece(on ? "button on.png" : "button.png", xs[i], 92, ws[i], 26, 6, 6, 6, 6);
            text(names[i], 4, xs[i] + 6, 95, ws[i] - 12, 20, on ? 1.0f : 0.9f, false);
        }
    // The 48 x 24 card into 56 x 32, tinted: whole; cut to the middle 0.875
    // of its width (texels 3 to 45); whole at 56 x 28, 2 pixels down.
    Layer card = ImageLayer("Npot.png");
    EXPECT_EQ(48, card.width);
    card.quads = { ScreenQuad(120, 126, 56, 32, kHeight), Quad { 184, kHeight - 158.0f, 240, kHeight - 126.0f, 0.0625f, 0, 0.9375f, 1 },
                   ScreenQuad(248, 128, 56, 28, kHeight) };
    std::copy(state.tint, state.tint + 3, card.color);
    layers.push_back(card);

    // The window at (112, 212), 200 x 260; its title in its padded rectangle.
    piece("window.png", 112, 212, 200, 260, 8, 8, 18, 8);
    text("Window", 1, 120, 232, 184, 232, 0.9f, false);
    piece("textfield.png", 120, 252, 184, 22, 3, 3, 3, 3);
    text("Quarn", 0, 123, 255, 178, 16, 0.9f, true);
    piece("textfield.png", 120, 278, 184, 22, 3, 3, 3, 3);
    if (*state.password != 0)
        text(state.password, 0, 123, 281, 178, 16, 0.9f, true);
    // The slider at its fixed height and its thumb.
    piece("horizontalslider.png", 120, 308, 184, 6, 3, 3, 0, 0);
    piece("slider thumb.png", state.sliderThumbX, 308, 10, 12, 4, 4, 4, 4);
    text(state.volume, 0, 120, 325, 184, 16, 0.9f, true);
    // The scroll view (184 x 118 at (120, 346)) shows 240 x 520 of content:
    // both bars, leaving 168 x 102 of view.
    piece("horizontal scrollbar.png", 120, 449, 168, 15, 6, 6, 6, 6);
    piece("horizontal scrollbar thumb.png", state.hThumbX, 449, state.hThumbW, 13, 6, 6, 5, 5);
    piece("vertical scrollbar.png", 289, 346, 15, 102, 6, 6, 6, 6);
    piece("vertical scrollbar thumb.png", 289, state.vThumbY, 13, state.vThumbH, 5, 5, 6, 6);
    const float viewTop = 346, viewBottom = 448;
    static const char* const items[] = { "Item 1", "Item 2", "Item 3", "Item 4", "Item 5", "Item 6", "Item 7" };
    for (int i = 0; i < 7; ++i)
    {
        const float x = 120 - state.scrollX, y = viewTop - state.scrollY + 26.0f * i;
        if (y + 24 <= viewTop || y >= viewBottom)
            continue;
        piece("button.png", x, y, 240, 24, 6, 6, 6, 6);
        ClipTo(layers.back(), 120, 346, 168, 102);
        // The text's own cut (the padded rectangle) within the view's.
        text(items[i], 4, x + 6, y + 3, 228, 18, 0.9f, false);
        const float top = std::max(y + 3, viewTop), bottom = std::min(y + 21, viewBottom);
        ClipTo(layers.back(), static_cast<int>(std::max(x + 6, 120.0f)), static_cast<int>(top), static_cast<int>(std::min(x + 234, 288.0f) - std::max(x + 6, 120.0f)),
               static_cast<int>(bottom - top));
    }
    return layers;
}
} // namespace

// The showcase's own control panel (Scripts/Game/Play/ControlPanel.cs) on
// levels of its own, in the default skin, with nothing under the mouse: the
// box, the label, the button, the toggle (on), the toolbar (the selected
// segment drawn last in the on look), the checked card in the three scale
// modes tinted by the toolbar's pick, and the window (not focused) with its
// title, text field, password field, slider, the volume label and the
// scroll view of twenty buttons with both bars. Every background is its skin
// image nine-sliced at the style's borders; every text is the default
// font's glyphs placed in the style's padded rectangle by its alignment,
// cut to that rectangle where the line is taller than it (the skin's styles
// clip), and everything inside the scroll view cut to the view. First as
// the panel starts; then with its state moved on (ShowcaseScrolled.json).
TEST_F(GUIPixelPlayer, TheShowcasePanelIsTheHandWrittenDrawing)
{
    const PanelState states[] = {
        // The thumbs: the slider's 50 / 100 of the 184 - 10 pixels it
        // travels; each bar's covers the view's share of the bar less the
        // thumb's padding, plus that padding, 168 x (168 - 12) / 240 + 12 =
        // 121.2 and 102 x (102 - 12) / 520 + 12 = 29.65 pixels long.
        { "Showcase", 0, { 255, 255, 255 }, 207, "Volume 50", "", 0, 0, 120, 121, 346, 29 },
        // Sky blue (0.5, 0.75, 1) rounded to bytes; the slider's thumb at
        // 30 x 1.74 = 52.2; the content's offset rounded to whole pixels,
        // 45.5 to the even 46; the horizontal thumb from 139.5 = 120 + 30 x
        // 0.65, the vertical from 353.875 = 346 + 45.5 x 90 / 520 to 383.53,
        // each edge cut to its pixel.
        { "ShowcaseScrolled", 2, { 128, 191, 255 }, 172, "Volume 30", "***", 30, 46, 139, 121, 353, 30 },
    };
    for (const PanelState& state : states)
    {
        SCOPED_TRACE(state.level);
        ASSERT_TRUE(LoadLevel(state.level));
        Frames(2);
        const std::vector<uint8_t> frame = ReadWindow(kWidth, kHeight);
        const float clear[4] = { 0.2f, 0.3f, 0.2f, 1.0f };
        DrawReference(kWidth, kHeight, clear, PanelLayers(state));
        const bool same = SamePicture(ReadWindow(kWidth, kHeight), frame, kWidth);
        KeepFrame(state.level, frame, same);
        EXPECT_TRUE(SamePicture(ReadWindow(kWidth, kHeight), frame, kWidth)) << "the hand-written drawing";
    }
}
} // namespace GUIPixelPlayerTests
