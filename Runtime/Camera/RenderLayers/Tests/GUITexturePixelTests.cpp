// DrawGUITexture on the headless window against hand-written OpenGL ES 1.1
// drawing the quads the nine-slice rule gives: a bordered non-power-of-two
// image and a tinted plain quad, and borders past the rect folding the
// middle over; equal frames.

#include "Platform/GLContext/GLES.h"
#include "PlatformDependent/iPhonePlayer/WindowSurface.h"
#include "Runtime/Camera/RenderLayers/GUITexture.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"

#include <fstream>
#include <sstream>

namespace
{
// 12 x 12 texels: the 3-texel corners red, the edges between them green, the
// middle blue; opaque.
constexpr int kSize = 12;
// A quarter of kSize, which is where the 0.25 and 0.75 in the hand-written coordinates come from;
// change one and the others must follow. As 12 is no power of two, the coordinate scaling is
// tested too.
constexpr int kBorder = 3;

// A texel in both edge bands is a corner, in just one an edge, in neither the middle. Exactly one
// colour channel is 255, so a wrongly cut cell shows as a wrong colour.
void Texel(int x, int y, uint8_t* rgba)
{
    const bool edgeX = x < kBorder || x >= kSize - kBorder;
    const bool edgeY = y < kBorder || y >= kSize - kBorder;
    rgba[0] = edgeX && edgeY ? 255 : 0;
    rgba[1] = edgeX != edgeY ? 255 : 0;
    rgba[2] = !edgeX && !edgeY ? 255 : 0;
    rgba[3] = 255;
}

// Every texel its own colour: which cell covers a pixel shows.
void UniqueTexel(int x, int y, uint8_t* rgba)
{
    // The largest value is 15 + 20 * 11 = 235, so no two columns or rows wrap to the same byte.
    rgba[0] = static_cast<uint8_t>(15 + 20 * x);
    rgba[1] = static_cast<uint8_t>(15 + 20 * y);
    rgba[2] = 128;
    rgba[3] = 255;
}

// Takes a path relative to the source tree. A file that cannot be opened gives an empty string,
// with no error from here.
std::string ReadSource(const std::string& path)
{
    std::ifstream file(std::string(QUARN_SOURCE_DIR) + "/" + path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// One textured, coloured quad: left, top, right, bottom in window pixels
// (y down), u0, v0 at the bottom-left corner, u1, v1 at the top-right.
struct Quad
{
    float l, t, r, b, u0, v0, u1, v1;
};

// Draws the expected frame with plain OpenGL ES calls, so that a mistake in the engine's drawing
// cannot appear on both sides. The bordered quads come first, in the given order and in white,
// then the tinted one. The result is 80 x 60 RGBA pixels, bottom row first.
std::vector<uint8_t> DrawReference(const float clear[4], int glWidth, int glHeight, const std::vector<Quad>& bordered, const Quad& tinted,
                                   const uint8_t tint[4], void (*texel)(int x, int y, uint8_t* rgba) = &Texel)
{
    glBindFramebufferOES(GL_FRAMEBUFFER_OES, static_cast<GLuint>(GetWindowFramebuffer()));
    glViewport(0, 0, 80, 60);
    // The engine's frame may have left these on. They could drop pixels or change colours, and the
    // frames are compared byte for byte.
    for (GLenum cap : { GL_ALPHA_TEST, GL_CULL_FACE, GL_FOG, GL_LIGHTING, GL_DEPTH_TEST, GL_SCISSOR_TEST, GL_DITHER })
        glDisable(cap);
    // With a buffer bound, the client array pointers below would be read as offsets into it.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glDisableClientState(GL_NORMAL_ARRAY);
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Top 0 and bottom 60 make y run down, with the same numbers as the projection the tests give
    // the device.
    glOrthof(0, 80, 60, 0, -1, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();

    // The image at the bottom-left of a texture of the device's size.
    std::vector<uint8_t> texels(static_cast<size_t>(glWidth * glHeight * 4), 0);
    // Rows are spaced by the device width, not the image's: with a width of 16, texel (0, 1)
    // starts at byte 64. What lies outside the image stays zero.
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            texel(x, y, &texels[static_cast<size_t>((y * glWidth + x) * 4)]);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glActiveTexture(GL_TEXTURE0);
    glClientActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, glWidth, glHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    // Matches the nearest filter and clamping of the texture under test. OpenGL's default
    // minifying filter also wants mipmaps, which this texture does not have.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_BLEND);
    // Ordinary alpha blending: a tint alpha of 160 over an opaque texel lets 95 / 255 of the
    // background through.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);

    auto draw = [](const Quad& q, const uint8_t color[4]) {
        // Corners run bottom-left, bottom-right, top-right, top-left, as a fan needs. The engine
        // splits its quads along the other diagonal, but coordinates vary linearly over a
        // rectangle, so the split does not matter.
        const GLfloat positions[] = { q.l, q.b, q.r, q.b, q.r, q.t, q.l, q.t };
        const GLfloat uv[] = { q.u0, q.v0, q.u1, q.v0, q.u1, q.v1, q.u0, q.v1 };
        GLubyte colors[16];
        for (int i = 0; i < 16; ++i)
            colors[i] = color[i % 4];
        glVertexPointer(2, GL_FLOAT, 0, positions);
        glTexCoordPointer(2, GL_FLOAT, 0, uv);
        glColorPointer(4, GL_UNSIGNED_BYTE, 0, colors);
        glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    };
    const uint8_t white[4] = { 255, 255, 255, 255 };
    for (const Quad& q : bordered)
        draw(q, white);
    draw(tinted, tint);

    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glDeleteTextures(1, &texture);
    std::vector<uint8_t> pixels(80 * 60 * 4);
    glReadPixels(0, 0, 80, 60, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // The calls above changed OpenGL state without the device knowing, so the state it holds must
    // not be relied on for the next draw.
    if (gGfxDevice != nullptr)
        gGfxDevice->InvalidateState();
    return pixels;
}

class GUITexturePixelTest : public CameraTest
{
};
} // namespace

// Draws a bordered and a tinted image inside a camera's frame, reads the window, then draws the
// same by hand and expects equal bytes. Four single pixels are also checked against fixed colours,
// so the result does not rest on the reference alone.
TEST_F(GUITexturePixelTest, NineSliceAndTintMatchHandWrittenQuads)
{
    Texture2D* texture = NewObject<Texture2D>();
    texture->SetDefaults();
    ASSERT_TRUE(texture->InitTexture(kSize, kSize, kTexFormatRGBA32));
    ImageReference image;
    ASSERT_TRUE(texture->GetWriteImageReference(&image, 0, 0));
    // Stepping by GetRowBytes rather than kSize * 4 stays right if the rows are padded.
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            Texel(x, y, image.GetImageData() + y * image.GetRowBytes() + x * 4);
    // Nearest filtering keeps texel colours whole, so cell borders are sharp.
    texture->GetSettings().m_FilterMode = kTexFilterNearest;
    texture->GetSettings().m_WrapMode = kTexWrapClamp;
    texture->Awake(kAwakeCreatedAtRunTime);
    texture->Apply();
    texture->ApplySettings();

    Shader* shader = NewShaderFromSource(ReadSource("Content/Builtin/Internal-GUITexture.shader").c_str());
    ASSERT_NE(nullptr, shader);
    Quarn::Material* material = NewMaterial(shader, ColorRGBAf(1, 1, 1, 1));

    Camera* camera = NewCamera("Camera", Vector3f(0, 0, -10));
    const ColorRGBAf clear(0.1f, 0.2f, 0.3f, 1.0f);
    camera->SetBackgroundColor(clear);
    camera->SetClearFlags(Camera::kClearSolidColor);
    const ColorRGBA32 tint(255, 128, 64, 160);
    RenderMessageProbe* probe = AddProbe(camera->GetGameObject());
    // The hook captures locals by reference; they outlive it because RenderFrame runs it before
    // this test returns.
    probe->m_Hook = [&](RenderMessageProbe&, const std::string& message) {
        if (message != "OnPostRender")
            return;
        // DrawGUITexture leaves the matrices to its caller, so the hook sets a pixel projection
        // with y down over the 80 x 60 window.
        Matrix4x4f projection;
        projection.SetOrtho(0, 80, 60, 0, -1, 100);
        gGfxDevice->SetProjectionMatrix(projection.GetPtr());
        gGfxDevice->SetViewMatrix(Matrix4x4f::identity.GetPtr());
        gGfxDevice->SetWorldMatrix(Matrix4x4f::identity.GetPtr());
        // Half pixels round to the pixel edges.
        DrawGUITexture(Rectf(9.6f, 7.7f, 60.2f, 40.0f), texture, Rectf(0, 0, 1, 1), kBorder, kBorder, kBorder, kBorder, ColorRGBA32(255, 255, 255, 255),
                       material);
        DrawGUITexture(Rectf(2, 50, 12, 8), texture, tint, material);
    };
    RenderFrame();
    // Must be read before DrawReference clears and draws over the same framebuffer.
    const std::vector<uint8_t> drawn = ReadWindow();

    // The rule by hand: columns 10, 13, 67, 70 and rows 48, 45, 11, 8 (bottom
    // edge first), the texture's own texels scaled into its device texture.
    const int glWidth = texture->GetGLWidth(), glHeight = texture->GetGLHeight();
    const float su = static_cast<float>(kSize) / static_cast<float>(glWidth);
    const float sv = static_cast<float>(kSize) / static_cast<float>(glHeight);
    // The left edge 9.6 snaps to 10 and the right edge 69.8 to 70; borders of 3 then give 13 and
    // 67.
    const float xs[4] = { 10, 13, 67, 70 }, us[4] = { 0, 0.25f * su, 0.75f * su, su };
    // Likewise 7.7 snaps to 8 and 47.7 to 48, with 11 and 45 inside them.
    const float ys[4] = { 48, 45, 11, 8 }, vs[4] = { 0, 0.25f * sv, 0.75f * sv, sv };
    std::vector<Quad> bordered;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            bordered.push_back(Quad { xs[column], ys[row + 1], xs[column + 1], ys[row], us[column], vs[row], us[column + 1], vs[row + 1] });
    const Quad tinted { 2, 50, 14, 58, 0, 0, su, sv };
    const float clearRGBA[4] = { clear.r, clear.g, clear.b, clear.a };
    const uint8_t tintRGBA[4] = { tint.r, tint.g, tint.b, tint.a };
    const std::vector<uint8_t> reference = DrawReference(clearRGBA, glWidth, glHeight, bordered, tinted, tintRGBA);
    // Counting the bytes, rather than stopping at the first, shows in a failure how far the frames
    // are apart.
    int differing = 0;
    for (size_t i = 0; i < drawn.size(); ++i)
        differing += drawn[i] != reference[i];
    EXPECT_EQ(0, differing) << "bytes that differ from the hand-written frame";

    // The corners keep their 3 pixels: window row 60 - 1 - y.
    auto pixel = [&](int x, int y) {
        // The pixels come bottom row first: window y 46 is row 13.
        const uint8_t* p = &drawn[static_cast<size_t>(((59 - y) * 80 + x) * 4)];
        return Rgba { p[0], p[1], p[2], p[3] };
    };
    // Column 11 lies between 10 and 13 and row 46 between 45 and 48, so this is inside the corner
    // cell; the other points are chosen the same way.
    EXPECT_EQ(pixel(11, 46), (Rgba { 255, 0, 0, 255 })) << "bottom-left corner";
    EXPECT_EQ(pixel(40, 46), (Rgba { 0, 255, 0, 255 })) << "bottom edge";
    EXPECT_EQ(pixel(40, 30), (Rgba { 0, 0, 255, 255 })) << "middle";
    EXPECT_EQ(pixel(68, 9), (Rgba { 255, 0, 0, 255 })) << "top-right corner";
}

namespace
{
// The nine-slice cells of DrawGUITexture's rule for rect (x, y, width,
// height) with every border kBorder, rows from the bottom edge up, as
// Quads over a texture of the device's size.
std::vector<Quad> NineSliceQuads(float x, float y, float width, float height, float su, float sv)
{
    // Nothing is snapped here, so callers pass whole pixels. Nor is anything clamped: x 10 with
    // width 4 gives the columns 10, 13, 11, 14, and the middle one runs from 13 back to 11.
    const float xs[4] = { x, x + kBorder, x + width - kBorder, x + width }, us[4] = { 0, 0.25f * su, 0.75f * su, su };
    const float ys[4] = { y + height, y + height - kBorder, y + kBorder, y }, vs[4] = { 0, 0.25f * sv, 0.75f * sv, sv };
    std::vector<Quad> quads;
    // The same order as kNineSliceIndices. Where folded cells overlap, the later one covers the
    // earlier, so the order is part of what is compared.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            quads.push_back(Quad { xs[column], ys[row + 1], xs[column + 1], ys[row], us[column], vs[row], us[column + 1], vs[row + 1] });
    return quads;
}
} // namespace

// Borders wider or taller than the rect are not clamped: the middle column
// or row runs backwards and the cells fold over each other, drawn in the
// rule's order. A null texture is refused under the element's source tag.
TEST_F(GUITexturePixelTest, BordersPastTheRectFoldTheMiddleOver)
{
    Texture2D* texture = NewObject<Texture2D>();
    texture->SetDefaults();
    ASSERT_TRUE(texture->InitTexture(kSize, kSize, kTexFormatRGBA32));
    ImageReference image;
    ASSERT_TRUE(texture->GetWriteImageReference(&image, 0, 0));
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            UniqueTexel(x, y, image.GetImageData() + y * image.GetRowBytes() + x * 4);
    texture->GetSettings().m_FilterMode = kTexFilterNearest;
    texture->GetSettings().m_WrapMode = kTexWrapClamp;
    texture->Awake(kAwakeCreatedAtRunTime);
    texture->Apply();
    texture->ApplySettings();

    Shader* shader = NewShaderFromSource(ReadSource("Content/Builtin/Internal-GUITexture.shader").c_str());
    ASSERT_NE(nullptr, shader);
    Quarn::Material* material = NewMaterial(shader, ColorRGBAf(1, 1, 1, 1));

    Camera* camera = NewCamera("Camera", Vector3f(0, 0, -10));
    const ColorRGBAf clear(0.1f, 0.2f, 0.3f, 1.0f);
    camera->SetBackgroundColor(clear);
    camera->SetClearFlags(Camera::kClearSolidColor);
    std::string printed;
    RenderMessageProbe* probe = AddProbe(camera->GetGameObject());
    probe->m_Hook = [&](RenderMessageProbe&, const std::string& message) {
        if (message != "OnPostRender")
            return;
        Matrix4x4f projection;
        projection.SetOrtho(0, 80, 60, 0, -1, 100);
        gGfxDevice->SetProjectionMatrix(projection.GetPtr());
        gGfxDevice->SetViewMatrix(Matrix4x4f::identity.GetPtr());
        gGfxDevice->SetWorldMatrix(Matrix4x4f::identity.GetPtr());
        const ColorRGBA32 white(255, 255, 255, 255);
        // 4 wide under borders of 3 + 3; 5 high under 3 + 3.
        DrawGUITexture(Rectf(10, 8, 4, 40), texture, Rectf(0, 0, 1, 1), kBorder, kBorder, kBorder, kBorder, white, material);
        // The rows are 25, 22, 23, 20 from the bottom edge, so the middle one runs backwards from
        // 22 to 23.
        DrawGUITexture(Rectf(30, 20, 40, 5), texture, Rectf(0, 0, 1, 1), kBorder, kBorder, kBorder, kBorder, white, material);
        // Only the refused draw is captured; the text is checked after the frame.
        testing::internal::CaptureStdout();
        DrawGUITexture(Rectf(30, 40, 10, 10), nullptr, white, material);
        printed = testing::internal::GetCapturedStdout();
    };
    RenderFrame();
    const std::vector<uint8_t> drawn = ReadWindow();
    EXPECT_NE(printed.find("DrawGUITexture: texture is null"), std::string::npos) << printed;
    // The search stops before the line number, so the call may move within its source.
    EXPECT_NE(printed.find("(Filename: Runtime/Camera/RenderLayers/GUITexture Line: "), std::string::npos) << printed;

    const float su = static_cast<float>(kSize) / static_cast<float>(texture->GetGLWidth());
    const float sv = static_cast<float>(kSize) / static_cast<float>(texture->GetGLHeight());
    std::vector<Quad> folded = NineSliceQuads(10, 8, 4, 40, su, sv);
    const std::vector<Quad> flat = NineSliceQuads(30, 20, 40, 5, su, sv);
    // Appended in the order of the two draws in the hook.
    folded.insert(folded.end(), flat.begin(), flat.end());
    const float clearRGBA[4] = { clear.r, clear.g, clear.b, clear.a };
    const uint8_t none[4] = { 0, 0, 0, 0 };
    // DrawReference also draws a tinted quad; an empty one with alpha 0 leaves the frame
    // unchanged. The texel function must be the one that filled the texture above.
    const std::vector<uint8_t> reference = DrawReference(clearRGBA, texture->GetGLWidth(), texture->GetGLHeight(), folded, Quad {}, none, &UniqueTexel);
    int differing = 0;
    for (size_t i = 0; i < drawn.size(); ++i)
        differing += drawn[i] != reference[i];
    EXPECT_EQ(0, differing) << "bytes that differ from the hand-written frame";
    DeleteObjectLowLevel(texture);
}
