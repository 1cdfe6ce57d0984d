// Native GUI styles: which state a control draws in, where its image and
// text go inside the padding, and what it measures.

#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/GUI/GUIStyle.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"

#include <string>

namespace
{
// Fixture for tests that change the GUI drawing state, which is shared beyond one test: it is
// reset to a default GUIDrawingState on both sides of every test, so a case that leaves enabled
// false can't affect the next test.
class GUIStyleTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        GetGUIDrawingState() = GUIDrawingState();
    }
    void TearDown() override
    {
        GetGUIDrawingState() = GUIDrawingState();
        // The textures go while the base fixture is still set up; its TearDown comes last,
        // mirroring SetUp.
        for (Texture2D* texture : m_Textures)
            DeleteObjectLowLevel(texture);
        CameraTest::TearDown();
    }
    // Makes a texture of the given size and keeps it for TearDown to delete, so callers must not
    // delete it. Its pixels are never filled in: these tests use only its size and instance ID.
    Texture2D* NewTexture(int width, int height)
    {
        Texture2D* texture = NewObject<Texture2D>();
        texture->SetDefaults();
        EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32));
        m_Textures.push_back(texture);
        return texture;
    }
    std::vector<Texture2D*> m_Textures;
};

// Identifies a state by its address, not its contents, so state must refer to a member of this
// very style. A copy would give "?", even with equal fields.
const char* StateName(const GUIStyle& style, const GUIStyleState& state)
{
    const GUIStyleState* states[] = { &style.normal, &style.hover, &style.active, &style.focused,
                                      &style.onNormal, &style.onHover, &style.onActive, &style.onFocused };
    const char* names[] = { "normal", "hover", "active", "focused", "onNormal", "onHover", "onActive", "onFocused" };
    for (int i = 0; i < 8; ++i)
        if (states[i] == &state)
            return names[i];
    return "?";
}
} // namespace

TEST_F(GUIStyleTest, StateSelection)
{
    // One texture serves for all states, since the result is told apart by address; what varies is
    // whether a state has a background at all, 0 meaning none.
    const int background = NewTexture(4, 4)->GetInstanceID();
    struct Case
    {
        const char* name;
        const char* withBackground; // the states with a background, by initial: n h a f N H A F
        bool hover, active, on, focus, enabled;
        const char* expected;
    };
    const Case cases[] = {
        { "hover", "nh", true, false, false, false, true, "hover" },
        { "hover without its background", "n", true, false, false, false, true, "normal" },
        { "focus falls back to hover, mouse elsewhere", "nh", false, false, false, true, true, "hover" },
        { "focus", "nhf", false, false, false, true, true, "focused" },
        { "pressed", "nha", true, true, false, false, true, "active" },
        { "pressed elsewhere", "nha", false, true, false, false, true, "normal" },
        { "disabled", "nha", true, true, false, false, false, "normal" },
        { "on, hover", "nNH", true, false, true, false, true, "onHover" },
        { "on, disabled", "nNH", true, false, true, false, false, "onNormal" },
        { "on without on backgrounds", "nh", true, false, true, false, true, "normal" },
    };
    for (const Case& c : cases)
    {
        GUIStyle style;
        const std::string with = c.withBackground;
        GUIStyleState* states[] = { &style.normal, &style.hover, &style.active, &style.focused,
                                    &style.onNormal, &style.onHover, &style.onActive, &style.onFocused };
        // Must keep the order of states above, as both are read with the same index: "nNH" gives
        // backgrounds to normal, onNormal and onHover and sets the other five to 0.
        const char initials[] = "nhafNHAF";
        for (int i = 0; i < 8; ++i)
            states[i]->background = with.find(initials[i]) != std::string::npos ? background : 0;
        // SelectState takes no enabled argument, so the flag has to be in the shared state before
        // the call.
        GetGUIDrawingState().enabled = c.enabled;
        EXPECT_STREQ(StateName(style, style.SelectState(c.hover, c.active, c.on, c.focus)), c.expected) << c.name;
    }
}

// Centred, image and text take 20 + 30 of the 100 across, so the image starts at 10 + 50 / 2 = 35
// and the text one pixel beyond its end, at 56. Down, the image starts at 20 + (40 - 10) / 2 = 35
// and the 8 high text is centred on it at 36. With the image above, the block is 30 by 18: at
// lower right it starts at (80, 42), with the image centred across it at 85 and the text below at
// 52.
TEST_F(GUIStyleTest, ContentPlacement)
{
    Texture2D* image = NewTexture(20, 10);
    struct Case
    {
        const char* name;
        int imagePosition, alignment;
        Vector2f contentOffset;
        // The text's size is given directly, so placement is tested without a font.
        float textWidth, textHeight;
        Rectf imageRect, textRect;
    };
    // Content rect (10, 20, 100, 40).
    const Case cases[] = {
        { "image left, upper left", 0, 0, Vector2f(0, 0), 30, 8, Rectf(10, 20, 20, 10), Rectf(31, 21, 30, 8) },
        { "image left, centred", 0, 4, Vector2f(0, 0), 30, 8, Rectf(35, 35, 20, 10), Rectf(56, 36, 30, 8) },
        { "centred, moved by the content offset", 0, 4, Vector2f(2, 3), 30, 8, Rectf(37, 38, 20, 10), Rectf(58, 39, 30, 8) },
        { "image above, lower right", 1, 8, Vector2f(0, 0), 30, 8, Rectf(85, 42, 20, 10), Rectf(80, 52, 30, 8) },
        { "image only", 2, 2, Vector2f(0, 0), 30, 8, Rectf(90, 20, 20, 10), Rectf() },
        { "text only", 3, 5, Vector2f(0, 0), 30, 8, Rectf(), Rectf(80, 36, 30, 8) },
        // Too wide: the image shrinks to what the text leaves (100 - 90 = 10).
        { "image fitted", 0, 0, Vector2f(0, 0), 90, 8, Rectf(10, 21.5f, 10, 5), Rectf(21, 20, 90, 8) },
    };
    for (const Case& c : cases)
    {
        GUIStyle style;
        style.imagePosition = c.imagePosition;
        style.alignment = c.alignment;
        style.contentOffset = c.contentOffset;
        const GUIStyle::Placement placement = style.PlaceContent(Rectf(10, 20, 100, 40), c.textWidth, c.textHeight, image);
        EXPECT_EQ(placement.imageRect, c.imageRect) << c.name;
        EXPECT_EQ(placement.textRect, c.textRect) << c.name;
    }
}

// A fixed size replaces the measured one on its own axis, padding included: 50 gives 50, not 54,
// while a 0 leaves that axis at image plus padding, 1 + 20 + 3 = 24 or 2 + 10 + 4 = 16.
TEST_F(GUIStyleTest, SizeOfImagesAndFixedSizes)
{
    Texture2D* image = NewTexture(20, 10);
    struct Case
    {
        int imagePosition;
        float fixedWidth, fixedHeight;
        Vector2f expected;
    };
    const Case cases[] = {
        { 0, 0, 0, Vector2f(24, 16) },  // padding 1 + 3 across, 2 + 4 down
        { 2, 0, 0, Vector2f(24, 16) },
        { 2, 50, 0, Vector2f(50, 16) },
        { 2, 50, 60, Vector2f(50, 60) },
    };
    for (const Case& c : cases)
    {
        GUIStyle style;
        style.padding = EdgeOffsets { 1, 3, 2, 4 };
        style.imagePosition = c.imagePosition;
        style.fixedWidth = c.fixedWidth;
        style.fixedHeight = c.fixedHeight;
        // The text is empty, so with the image at the left the width is still 24: no gap is added
        // for missing text.
        const Vector2f size = style.CalcSize(Utf16Text(), image);
        EXPECT_EQ(size.x, c.expected.x) << c.imagePosition << " " << c.fixedWidth;
        EXPECT_EQ(size.y, c.expected.y) << c.imagePosition << " " << c.fixedWidth;
    }
}

// With no font of its own, no default font and no built-in one, a style says
// so under its own source tag and measures lines as 0 high.
TEST_F(GUIStyleTest, AStyleWithoutAnyFontSaysSo)
{
    // The test needs a process where the built-in font can't be found; otherwise the style would
    // have a font to fall back on and there would be no message.
    if (GetBuiltinFont("Arial.ttf") != nullptr)
        GTEST_SKIP() << "another test loaded the built-in resources in this process; ctest runs each test in its own process";
    GUIStyle style;
    // Capturing has to start before GetLineHeight, the call that prints the message.
    testing::internal::CaptureStdout();
    EXPECT_EQ(style.GetLineHeight(), 0.0f);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("Couldn't load default font or font material!"), std::string::npos) << printed;
    EXPECT_NE(printed.find("(Filename: Runtime/GUI/GUIStyle Line: "), std::string::npos) << printed;
}
