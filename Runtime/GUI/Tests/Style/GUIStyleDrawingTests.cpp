// What a style draws on the headless window, GUI pixels 1:1 with y down: the
// backgrounds of its hover, active and focused looks against hand-written
// OpenGL ES 1.1, and text selections, cursors and composition underlines
// against pictures of the rectangles their rules give, with a font whose
// glyphs are 10 pixels wide and whose text draws nothing.

#include "Platform/GLContext/GLES.h"
#include "PlatformDependent/iPhonePlayer/WindowSurface.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/GUI/GUIClip.h"
#include "Runtime/GUI/GUIStyle.h"
#include "Runtime/GUI/Tests/TextTestFont.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Shaders/Tests/ShaderTestSupport.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
constexpr int kWidth = 80, kHeight = 60;
// The window keeps 5, 6 and 5 bits of colour: every colour here is exact in
// them.
const Rgba kBackground { 0, 255, 255, 255 };

// A filled rectangle of the expected picture, in GUI pixels (y down).
struct Box
{
    int x, y, width, height;
    Rgba color;
};

// The window's bytes (bottom row first) of kBackground with boxes painted
// over it in order.
std::vector<uint8_t> Picture(const std::vector<Box>& boxes)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth * kHeight * 4));
    auto paint = [&](int x, int y, const Rgba& color) {
        if (x < 0 || x >= kWidth || y < 0 || y >= kHeight)
            return;
        const size_t at = static_cast<size_t>(((kHeight - 1 - y) * kWidth + x) * 4);
        for (int c = 0; c < 4; ++c)
            pixels[at + static_cast<size_t>(c)] = color[static_cast<size_t>(c)];
    };
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            paint(x, y, kBackground);
    for (const Box& box : boxes)
        for (int y = box.y; y < box.y + box.height; ++y)
            for (int x = box.x; x < box.x + box.width; ++x)
                paint(x, y, box.color);
    return pixels;
}

// "" when equal; else how many pixels differ and the first, in GUI pixels.
std::string Difference(const std::vector<uint8_t>& drawn, const std::vector<uint8_t>& expected)
{
    int differing = 0;
    std::ostringstream first;
    for (int row = 0; row < kHeight; ++row)
    {
        for (int x = 0; x < kWidth; ++x)
        {
            const size_t at = static_cast<size_t>((row * kWidth + x) * 4);
            if (std::equal(&drawn[at], &drawn[at] + 4, &expected[at]))
                continue;
            if (differing++ == 0)
                first << " first at (" << x << ", " << kHeight - 1 - row << "): drawn " << int(drawn[at]) << "," << int(drawn[at + 1]) << ","
                      << int(drawn[at + 2]) << "," << int(drawn[at + 3]) << " expected " << int(expected[at]) << "," << int(expected[at + 1]) << ","
                      << int(expected[at + 2]) << "," << int(expected[at + 3]);
        }
    }
    return differing == 0 ? std::string() : std::to_string(differing) + " pixels differ;" + first.str();
}

class GUIStyleDrawingTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        m_Resources = std::make_unique<BuiltinResourcesFromData>();
        GetGUIDrawingState() = GUIDrawingState();
    }
    void TearDown() override
    {
        GetGUIDrawingState() = GUIDrawingState();
        for (Object* object : m_Objects)
            DeleteObjectLowLevel(object);
        m_Resources.reset();
        CameraTest::TearDown();
    }

    Texture2D* SolidTexture(const Rgba& color, int format = kTexFormatRGBA32)
    {
        Texture2D* texture = NewObject<Texture2D>();
        texture->SetDefaults();
        EXPECT_TRUE(texture->InitTexture(4, 4, format));
        ImageReference image;
        EXPECT_TRUE(texture->GetWriteImageReference(&image, 0, 0));
        const int bytes = format == kTexFormatAlpha8 ? 1 : 4;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                for (int c = 0; c < bytes; ++c)
                    image.GetImageData()[y * image.GetRowBytes() + x * bytes + c] = bytes == 1 ? color[3] : color[static_cast<size_t>(c)];
        texture->Awake(kAwakeCreatedAtRunTime);
        texture->Apply();
        m_Objects.push_back(texture);
        return texture;
    }

    // A test font of that line spacing whose glyphs cover nothing: the text
    // itself leaves no pixel, only what the style draws for it.
    Font* InvisibleFont(float lineSpacing)
    {
        Font* font = NewTestFont(10.0f, lineSpacing);
        font->m_Texture = PPtr<Texture>(SolidTexture(Rgba { 0, 0, 0, 0 }, kTexFormatAlpha8));
        m_Objects.push_back(font);
        return font;
    }

    // The window after draw ran over kBackground, with the GUI's projection
    // of a pass at the top level: pixels 1:1 from the top-left corner.
    std::vector<uint8_t> Drawn(const std::function<void()>& draw)
    {
        RenderTexture::SetActive(nullptr);
        GfxDevice& device = *gGfxDevice;
        device.SetViewport(0, 0, kWidth, kHeight);
        const float clear[4] = { kBackground[0] / 255.0f, kBackground[1] / 255.0f, kBackground[2] / 255.0f, 1.0f };
        device.Clear(kGfxClearAll, clear, 1.0f, 0);
        Matrix4x4f projection;
        projection.SetOrtho(0, kWidth, kHeight, 0, -1, 100);
        device.SetProjectionMatrix(projection.GetPtr());
        device.SetViewMatrix(Matrix4x4f::identity.GetPtr());
        device.SetWorldMatrix(Matrix4x4f::identity.GetPtr());
        SetGUIClipRect(Rectf(0, 0, kWidth, kHeight));
        draw();
        return ReadWindow();
    }

    // A view of text, which must outlive it.
    static Utf16Text Text(const std::u16string& text)
    {
        return Utf16Text(reinterpret_cast<const UInt16*>(text.data()), static_cast<int>(text.size()));
    }

    std::unique_ptr<BuiltinResourcesFromData> m_Resources;
    std::vector<Object*> m_Objects;
};

const Rgba kRed { 255, 0, 0, 255 }, kGreen { 0, 255, 0, 255 }, kBlue { 0, 0, 255, 255 }, kYellow { 255, 255, 0, 255 };
const Rgba kMagenta { 255, 0, 255, 255 };
const ColorRGBAf kCursorRed(1, 0, 0, 1), kSelectionBlue(0, 0, 1, 1), kNoColor(0, 0, 0, 0);

// The hand-written side: kBackground, then each quad in its colour, blended
// by its alpha as the GUI's materials blend.
std::vector<uint8_t> ReferenceQuads(const std::vector<Box>& quads)
{
    glBindFramebufferOES(GL_FRAMEBUFFER_OES, static_cast<GLuint>(GetWindowFramebuffer()));
    glViewport(0, 0, kWidth, kHeight);
    for (GLenum cap : { GL_ALPHA_TEST, GL_CULL_FACE, GL_FOG, GL_LIGHTING, GL_DEPTH_TEST, GL_SCISSOR_TEST, GL_DITHER })
        glDisable(cap);
    for (int unit = 7; unit >= 0; --unit)
    {
        glActiveTexture(GL_TEXTURE0 + unit);
        glDisable(GL_TEXTURE_2D);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glClearColor(kBackground[0] / 255.0f, kBackground[1] / 255.0f, kBackground[2] / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrthof(0, kWidth, kHeight, 0, -1, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnableClientState(GL_VERTEX_ARRAY);
    for (const Box& q : quads)
    {
        const GLfloat l = static_cast<GLfloat>(q.x), t = static_cast<GLfloat>(q.y);
        const GLfloat r = l + static_cast<GLfloat>(q.width), b = t + static_cast<GLfloat>(q.height);
        const GLfloat positions[] = { l, b, r, b, r, t, l, t };
        glColor4ub(q.color[0], q.color[1], q.color[2], q.color[3]);
        glVertexPointer(2, GL_FLOAT, 0, positions);
        glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    }
    glDisable(GL_BLEND);
    glColor4f(1, 1, 1, 1);
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth * kHeight * 4));
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    gGfxDevice->InvalidateState();
    return pixels;
}
} // namespace

// Each control shows the background of the state its flags pick: normal,
// hover, active while pressed under the mouse, focused with the keyboard;
// a disabled GUI shows normal at half alpha whatever the flags.
TEST_F(GUIStyleDrawingTest, HoverActiveAndFocusedLooks)
{
    GUIStyle style;
    style.normal.background = SolidTexture(kRed)->GetInstanceID();
    style.hover.background = SolidTexture(kGreen)->GetInstanceID();
    style.active.background = SolidTexture(kBlue)->GetInstanceID();
    style.focused.background = SolidTexture(kYellow)->GetInstanceID();
    style.font = InvisibleFont(16.0f)->GetInstanceID();
    struct Control
    {
        Rectf position;
        bool hover, active, focus, enabled;
    };
    // Half-pixel positions: the style snaps the edges down.
    const Control controls[] = {
        { Rectf(2, 2, 16, 20), false, false, false, true },
        { Rectf(22, 2, 16, 20), true, false, false, true },
        { Rectf(42, 2, 16, 20), true, true, false, true },
        { Rectf(62.5f, 2.5f, 16, 20), false, false, true, true },
        { Rectf(2, 30, 16, 20), true, true, true, false },
    };
    const std::vector<uint8_t> drawn = Drawn([&] {
        for (const Control& c : controls)
        {
            GetGUIDrawingState().enabled = c.enabled;
            style.Draw(c.position, Utf16Text(), nullptr, c.hover, c.active, false, c.focus);
        }
    });
    const uint8_t half = PackColorRGBA(ColorRGBAf(1, 1, 1, 0.5f)).a;
    const std::vector<uint8_t> reference = ReferenceQuads({
        { 2, 2, 16, 20, kRed },
        { 22, 2, 16, 20, kGreen },
        { 42, 2, 16, 20, kBlue },
        { 62, 2, 16, 20, kYellow },
        { 2, 30, 16, 20, Rgba { 255, 0, 0, half } },
    });
    EXPECT_EQ(Difference(drawn, reference), "");
}

// A selection covers the text between its two indices, a line high, in
// either order: one box on one line; on several, the rest of the first line,
// the lines between and the start of the last (none when it ends at a line's
// start). Text "abcd\nefgh\nijkl" in the content (6, 6, 68, 48): index i of
// a line starts 10 i to the right, lines 16 apart.
TEST_F(GUIStyleDrawingTest, SelectionsCoverTheirRangeInEitherOrder)
{
    GUIStyle style;
    style.font = InvisibleFont(16.0f)->GetInstanceID();
    style.padding = EdgeOffsets { 2, 2, 2, 2 };
    const Rgba blue = kBlue;
    struct Case
    {
        const char* name;
        std::u16string text;
        int first, last;
        std::vector<Box> boxes;
    };
    const Case cases[] = {
        { "one line", u"abcdefgh", 2, 5, { { 26, 6, 31, 16, blue } } },
        { "one line, reversed", u"abcdefgh", 5, 2, { { 26, 6, 31, 16, blue } } },
        { "three lines", u"abcd\nefgh\nijkl", 2, 12, { { 26, 6, 48, 16, blue }, { 6, 22, 68, 16, blue }, { 6, 38, 21, 16, blue } } },
        { "three lines, reversed", u"abcd\nefgh\nijkl", 12, 2, { { 26, 6, 48, 16, blue }, { 6, 22, 68, 16, blue }, { 6, 38, 21, 16, blue } } },
        { "up to a line's start", u"abcd\nefgh\nijkl", 2, 10, { { 26, 6, 48, 16, blue }, { 6, 22, 68, 16, blue } } },
    };
    for (const Case& c : cases)
    {
        const Utf16Text text = Text(c.text);
        const std::vector<uint8_t> drawn = Drawn([&] {
            style.DrawWithTextSelection(Rectf(4, 4, 72, 52), text, nullptr, false, false, false, true, false, c.first, c.last, kCursorRed,
                                        kSelectionBlue);
        });
        EXPECT_EQ(Difference(drawn, Picture(c.boxes)), "") << c.name;
    }
    // Without the keyboard focus there is nothing to select.
    const std::u16string letters = u"abcdefgh";
    const Utf16Text text = Text(letters);
    const std::vector<uint8_t> unfocused = Drawn([&] {
        style.DrawWithTextSelection(Rectf(4, 4, 72, 52), text, nullptr, false, false, false, false, false, 2, 5, kCursorRed, kSelectionBlue);
    });
    EXPECT_EQ(Difference(unfocused, Picture({})), "") << "unfocused";
}

// The cursor of a selection of no length is one pixel wide and a line high;
// at the end of a text that reaches the drawn rect's right edge it moves one
// pixel in, so that it stays inside the control. DrawCursor itself draws at
// the index, moved by the content offset, and nothing while disabled.
TEST_F(GUIStyleDrawingTest, CursorsStayInsideTheirControl)
{
    GUIStyle style;
    style.font = InvisibleFont(16.0f)->GetInstanceID();
    const Rgba red = kRed;
    struct Case
    {
        const char* name;
        std::u16string text;
        Rectf position;
        int index;
        Box box;
    };
    const Case cases[] = {
        { "inside the text", u"abcd", Rectf(10, 10, 60, 20), 2, { 30, 10, 1, 16, red } },
        { "at the end, short of the edge", u"abcd", Rectf(10, 10, 60, 20), 4, { 50, 10, 1, 16, red } },
        { "at the end, on the edge", u"abcd", Rectf(10, 10, 40, 20), 4, { 49, 10, 1, 16, red } },
        { "at the end, past the edge", u"abcdef", Rectf(10, 10, 40, 20), 6, { 69, 10, 1, 16, red } },
        { "on the edge, not at the end", u"abcdef", Rectf(10, 10, 40, 20), 4, { 50, 10, 1, 16, red } },
    };
    for (const Case& c : cases)
    {
        const Utf16Text text = Text(c.text);
        const std::vector<uint8_t> drawn = Drawn([&] {
            style.DrawWithTextSelection(c.position, text, nullptr, false, false, false, true, false, c.index, c.index, kCursorRed, kSelectionBlue);
        });
        EXPECT_EQ(Difference(drawn, Picture({ c.box })), "") << c.name;
    }

    style.contentOffset = Vector2f(3, 2);
    style.clipOffset = Vector2f(5, 7);
    const std::u16string letters = u"abcd";
    const Utf16Text text = Text(letters);
    const std::vector<uint8_t> drawn = Drawn([&] { style.DrawCursor(Rectf(10, 10, 40, 20), text, nullptr, 4, kCursorRed); });
    EXPECT_EQ(Difference(drawn, Picture({ { 53, 12, 1, 16, red } })), "") << "DrawCursor";
    GetGUIDrawingState().enabled = false;
    const std::vector<uint8_t> disabled = Drawn([&] { style.DrawCursor(Rectf(10, 10, 40, 20), text, nullptr, 2, kCursorRed); });
    EXPECT_EQ(Difference(disabled, Picture({})), "") << "DrawCursor, disabled";
}

// A composition underline runs under the composed text in the state's text
// colour, max(0.03 x line height, 1) thick, its bottom at 0.95 of the line:
// on several lines to the content's right edge and on from its left.
TEST_F(GUIStyleDrawingTest, CompositionUnderlinesFollowTheLines)
{
    const Rgba magenta = kMagenta;
    struct Case
    {
        const char* name;
        float lineSpacing;
        std::u16string text;
        Rectf position;
        int first, last;
        std::vector<Box> boxes;
    };
    const Case cases[] = {
        // Under a line of 16 the line would be 0.48 thick: one pixel, in
        // the row above 15.2.
        { "one line", 16.0f, u"abcdefgh", Rectf(4, 4, 72, 52), 2, 5, { { 26, 20, 31, 1, magenta } } },
        // 3 thick under a line of 100: from 92 to 95 below the line's top
        // at -60.
        { "a tall line", 100.0f, u"abcdefgh", Rectf(4, -62, 72, 110), 2, 5, { { 26, 32, 31, 3, magenta } } },
        // To the content's right edge and one more pixel, then from its
        // left edge on the next line, 16 lower.
        { "two lines", 16.0f, u"abcd\nefgh", Rectf(4, 4, 72, 52), 1, 7, { { 16, 20, 59, 1, magenta }, { 6, 36, 21, 1, magenta } } },
        { "two lines, reversed", 16.0f, u"abcd\nefgh", Rectf(4, 4, 72, 52), 7, 1, { { 16, 20, 59, 1, magenta }, { 6, 36, 21, 1, magenta } } },
    };
    for (const Case& c : cases)
    {
        GUIStyle style;
        style.font = InvisibleFont(c.lineSpacing)->GetInstanceID();
        style.padding = EdgeOffsets { 2, 2, 2, 2 };
        style.normal.textColor = ColorRGBAf(1, 0, 1, 1);
        const Utf16Text text = Text(c.text);
        // The cursor that follows the underline is left invisible.
        const std::vector<uint8_t> drawn = Drawn([&] {
            style.DrawWithTextSelection(c.position, text, nullptr, false, false, false, true, true, c.first, c.last, kNoColor, kSelectionBlue);
        });
        EXPECT_EQ(Difference(drawn, Picture(c.boxes)), "") << c.name;
    }
}
