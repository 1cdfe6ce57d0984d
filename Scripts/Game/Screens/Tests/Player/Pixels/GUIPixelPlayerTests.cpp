// The player started in this process on a Data folder that the data-building
// tool made from the GUI pixel levels beside this file, on a 320 x 480 pixel
// window (the game's portrait screen). Each level's frame, drawn through the player loop and the GUI
// pass, is compared pixel for pixel with the same picture drawn by a
// hand-written OpenGL ES 1.1 program (WindowPixels.h, no engine code) into
// the same framebuffer: the screen fader held half way with its loading card
// and bar, and the tweens' black screen fade in the middle of fading back.

#include "PlatformDependent/iPhonePlayer/Tests/InProcessPlayer.h"
#include "PlatformDependent/iPhonePlayer/Tests/WindowPixels.h"
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/Camera/RenderLayers/GUITexture.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Misc/PreloadManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace WindowPixels;

namespace
{
const char* const kBundle = QUARN_TEST_ASSEMBLY_DIR "/GUIPixelPlayer";
const std::string kTextures = QUARN_SOURCE_DIR "/Scripts/Game/Screens/Tests/Player/Pixels/Content/Textures/";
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
// tinted by GUI.color's bytes: (255, 255, 255, 127), 0.5 truncated as the
// managed GUI packs a colour.
TEST_F(GUIPixelPlayer, TheFaderHalfWayIsTheHandWrittenDrawing)
{
    ASSERT_TRUE(LoadLevel("Fader"));
    Frames(3);
    const std::vector<uint8_t> frame = ReadWindow(kWidth, kHeight);

    const uint8_t tint[4] = { 255, 255, 255, 127 };
    std::vector<Layer> layers { ScreenLayer(255, 255, 255, 127) };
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
