// A text mesh's score drawn by a camera on the headless window, against the
// same glyph quads drawn by hand-written OpenGL ES 1.1: equal frames, and the
// glyph boxes where the layout puts them.

#include "Platform/GLContext/GLES.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/ImageConversion.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Text/TextMesh.h"
#include "Runtime/Utilities/File.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace
{
// The glyph texture: its left half covered 200 of 255, its right half 100.
constexpr int kTextureSize = 16;
// The two values differ so that a glyph sampling the wrong half of the texture changes the frame.
constexpr UInt8 kLeftCoverage = 200;
constexpr UInt8 kRightCoverage = 100;

std::string ReadSource(const std::string& path)
{
    // Binary mode keeps PNG bytes unaltered, as this reads the golden image as well as shader
    // text. A file that cannot be opened gives an empty string, which the callers' own checks then
    // have to catch.
    std::ifstream file(std::filesystem::path(QUARN_SOURCE_DIR) / path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Hand-written: the same two quads, the texture's coverage times the colour's
// alpha over the clear colour.
std::vector<uint8_t> DrawReference(const float clear[4], const float color[4], const std::vector<float>& quads)
{
    // Draws into the same framebuffer as the camera, so a caller must read the camera's frame
    // before calling this.
    glBindFramebufferOES(GL_FRAMEBUFFER_OES, static_cast<GLuint>(GetWindowFramebuffer()));
    glViewport(0, 0, 80, 60);
    // The state the device left behind is unknown here, and any of these would alter or reject
    // fragments of the plain quads.
    for (GLenum cap : { GL_ALPHA_TEST, GL_CULL_FACE, GL_FOG, GL_LIGHTING, GL_DEPTH_TEST, GL_SCISSOR_TEST, GL_DITHER })
        glDisable(cap);
    // With a buffer bound, the client array pointers below would be taken as offsets into that
    // buffer.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // 80 x 60 units over 80 x 60 pixels makes one unit one pixel: x = -30 lands on pixel column
    // 10, y = 8 on row 38.
    glOrthof(-40, 40, -30, 30, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    std::vector<UInt8> alpha(kTextureSize * kTextureSize);
    for (int y = 0; y < kTextureSize; ++y)
        for (int x = 0; x < kTextureSize; ++x)
            alpha[y * kTextureSize + x] = x < kTextureSize / 2 ? kLeftCoverage : kRightCoverage;
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glActiveTexture(GL_TEXTURE0);
    glClientActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Rows are packed without padding. The default alignment of 4 would also suit 16-byte rows,
    // but not every other kTextureSize.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, kTextureSize, kTextureSize, 0, GL_ALPHA, GL_UNSIGNED_BYTE, alpha.data());
    // The default minifying filter expects mipmaps; with level 0 alone the texture would be
    // incomplete and not be sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glEnable(GL_TEXTURE_2D);
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, color);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    // An alpha texture carries no colour, so RGB comes from the constant alone and alpha is
    // coverage times the constant's alpha. For '1' that is 200 / 255 * 0.9, about 0.706; for '2'
    // about 0.353.
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_REPLACE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_RGB, GL_CONSTANT);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_MODULATE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_ALPHA, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SRC1_ALPHA, GL_CONSTANT);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA, GL_SRC_ALPHA);
    glEnable(GL_BLEND);
    // With the test's colours, the red of '1' becomes 0.706 * 1.0 + 0.294 * 0.1, about 0.735.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    // Each quad: left, bottom, right, top, then its texture's u range.
    for (size_t q = 0; q + 5 < quads.size() + 1; q += 6)
    {
        const float l = quads[q], b = quads[q + 1], r = quads[q + 2], t = quads[q + 3], u0 = quads[q + 4], u1 = quads[q + 5];
        // The corners run around the quad from the bottom left, as the triangle fan needs; the
        // texture coordinates keep the same order.
        const GLfloat positions[] = { l, b, r, b, r, t, l, t };
        const GLfloat uv[] = { u0, 0.25f, u1, 0.25f, u1, 0.75f, u0, 0.75f };
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glVertexPointer(2, GL_FLOAT, 0, positions);
        glTexCoordPointer(2, GL_FLOAT, 0, uv);
        glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    }
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glDeleteTextures(1, &texture);
    std::vector<uint8_t> pixels(80 * 60 * 4);
    glReadPixels(0, 0, 80, 60, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // The calls above went around the device, so whatever it remembers of the GL state no longer
    // holds.
    if (gGfxDevice != nullptr)
        gGfxDevice->InvalidateState();
    return pixels;
}

class TextMeshPixelTest : public CameraTest
{
};

// The golden frame beside this file, reviewed by eye once; QUARN_UPDATE_GOLDEN=1
// writes the frame drawn instead. Pixels bottom row first, RGBA.
const char* const kGoldenScore = "Runtime/Text/Tests/Pixels/Fixtures/score.png";

::testing::AssertionResult MatchesGolden(const std::vector<uint8_t>& frame)
{
    const std::string path = (std::filesystem::path(QUARN_SOURCE_DIR) / kGoldenScore).string();
    // Only the variable's presence counts, so even a value of 0 rewrites the file. The comparison
    // still runs afterwards, against the file just written.
    if (std::getenv("QUARN_UPDATE_GOLDEN") != nullptr)
    {
        // A row is 80 pixels of 4 bytes, hence 320. Rows are copied without flipping, and the
        // comparison below relies on the same order.
        Image image(80, 60, kTexFormatRGBA32);
        for (int y = 0; y < 60; ++y)
            std::copy(frame.begin() + y * 320, frame.begin() + (y + 1) * 320, image.GetRowPtr(y));
        std::string png;
        if (!image.EncodePNG(png))
            return ::testing::AssertionFailure() << "the frame could not be encoded";
        std::ofstream(path, std::ios::binary) << png;
    }
    const std::string png = ReadSource(kGoldenScore);
    Texture2D* golden = NewObject<Texture2D>();
    golden->SetDefaults();
    ImageReference pixels;
    ::testing::AssertionResult result = ::testing::AssertionSuccess();
    // The order matters: pixels is filled only after a successful decode, and its size is read
    // only once it is filled.
    if (!DecodePNGIntoTexture(*golden, reinterpret_cast<const uint8_t*>(png.data()), static_cast<int>(png.size())) ||
        !golden->GetWriteImageReference(&pixels, 0, 0) || pixels.GetWidth() != 80 || pixels.GetHeight() != 60)
        result = ::testing::AssertionFailure() << kGoldenScore << " is no 80 x 60 PNG";
    else
    {
        for (int y = 0; y < 60 && result; ++y)
        {
            // Copying through an RGBA32 row gives bytes laid out like the frame's, whatever format
            // and row stride the decoded texture has.
            Image row(80, 1, kTexFormatRGBA32);
            BlitImage(row, pixels.ClipImage(0, y, 80, 1), kImageBlitCopy);
            if (!std::equal(frame.begin() + y * 320, frame.begin() + (y + 1) * 320, row.GetRowPtr(0)))
                result = ::testing::AssertionFailure() << "row " << y << " differs from " << kGoldenScore;
        }
    }
    // Reached on success and failure alike; an early return after NewObject would leave the
    // texture behind.
    DeleteObjectLowLevel(golden);
    return result;
}
} // namespace

// The object stands at (-30, 20) and a list font's units shrink tenfold, so '1' spans x -30 to -22
// and y 20 down to 8. The advance of 100 units puts '2' 10 further right, at x -20.
TEST_F(TextMeshPixelTest, AScoreDrawsItsGlyphBoxesWhereTheLayoutPutsThem)
{
    // Glyphs 80 x 120 font units advancing 100: 8 x 12 pixels a tenth of that.
    // '1' samples the texture's left half, '2' its right half.
    Texture2D* texture = NewObject<Texture2D>();
    texture->SetDefaults();
    ASSERT_TRUE(texture->InitTexture(kTextureSize, kTextureSize, kTexFormatAlpha8));
    ImageReference image;
    ASSERT_TRUE(texture->GetWriteImageReference(&image, 0, 0));
    for (int y = 0; y < kTextureSize; ++y)
        for (int x = 0; x < kTextureSize; ++x)
            image.GetImageData()[y * image.GetRowBytes() + x] = x < kTextureSize / 2 ? kLeftCoverage : kRightCoverage;
    texture->Awake(kAwakeCreatedAtRunTime);
    texture->Apply();

    Font* font = NewObject<Font>();
    font->SetDefaults();
    // A grid font would skip the tenfold shrink, and the boxes expected below would no longer
    // match.
    font->m_GridFont = false;
    font->m_LineSpacing = 150.0f;
    font->m_Texture = PPtr<Texture>(texture);
    for (int c : { '1', '2' })
    {
        CharacterInfo glyph;
        glyph.index = c;
        glyph.width = 100.0f;
        // The negative height makes the glyph hang down from the top of its line.
        glyph.vert = Rectf(0, 0, 80, -120);
        // The u ranges, 0.125 to 0.375 and 0.625 to 0.875, stay two texels clear of the halves'
        // border at 0.5, so linear filtering cannot mix the coverages.
        const float u0 = c == '1' ? 0.125f : 0.625f;
        glyph.uv = Rectf(u0, 0.25f, 0.25f, 0.5f);
        font->m_CharacterRects.push_back(glyph);
    }
    font->Awake(kAwakeLoadedFromFile);

    Shader* shader = NewShaderFromSource(ReadSource("Content/Builtin/Font.shader").c_str());
    ASSERT_NE(nullptr, shader);
    const ColorRGBAf color(1.0f, 0.8f, 0.2f, 0.9f);
    Quarn::Material* material = NewMaterial(shader, color);
    material->SetTexture(FastPropertyName("_MainTex"), texture);

    Camera* camera = NewCamera("Camera", Vector3f(0, 0, -10));
    camera->SetOrthographic(true);
    // Half the view's height: 60 units over 60 rows, the scale DrawReference uses.
    camera->SetOrthographicSize(30.0f);
    const ColorRGBAf clear(0.1f, 0.2f, 0.3f, 1.0f);
    camera->SetBackgroundColor(clear);
    camera->SetClearFlags(Camera::kClearSolidColor);

    Quarn::GameObject* score = NewGameObject("Score", Vector3f(-30, 20, 0));
    std::string error;
    MeshRenderer* renderer = static_cast<MeshRenderer*>(AddComponentUnchecked(*score, MeshRenderer::GetClassIDStatic(), nullptr, error));
    ASSERT_NE(nullptr, renderer) << error;
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(PPtr<Quarn::Material>(material), 0);
    // Added after the renderer, the text mesh hands it its mesh.
    TextMesh* text = static_cast<TextMesh*>(AddComponentUnchecked(*score, TextMesh::GetClassIDStatic(), nullptr, error));
    ASSERT_NE(nullptr, text) << error;
    // SetFont alone rebuilds nothing; the SetText after it lays the text out, so swapping the two
    // would build the mesh without this font.
    text->SetFont(font);
    text->SetText("12");

    RenderFrame();
    // Has to come before DrawReference, which clears and redraws the window.
    const std::vector<uint8_t> drawn = ReadWindow();

    // World x -40..40 and y -30..30 are the window's pixels: '1' covers
    // x 10..18 and y 38..50, '2' x 20..28.
    const float clearRGBA[4] = { clear.r, clear.g, clear.b, clear.a };
    const float colorRGBA[4] = { color.r, color.g, color.b, color.a };
    // Six numbers a glyph: left, bottom, right, top, then the u range given to the font above.
    const std::vector<float> quads = { -30, 8, -22, 20, 0.125f, 0.375f, -20, 8, -12, 20, 0.625f, 0.875f };
    const std::vector<uint8_t> reference = DrawReference(clearRGBA, colorRGBA, quads);
    int differing = 0;
    // Counts bytes rather than pixels, with no tolerance: one channel off by one fails.
    for (size_t i = 0; i < drawn.size(); ++i)
        differing += drawn[i] != reference[i];
    EXPECT_EQ(0, differing) << "bytes that differ from the hand-written frame";
    EXPECT_TRUE(MatchesGolden(drawn));

    auto pixel = [&](int x, int y) {
        // Bottom row first, so y grows as in the world: pixel (14, 44) starts at byte (44 * 80 +
        // 14) * 4 = 14136.
        const uint8_t* p = &drawn[static_cast<size_t>((y * 80 + x) * 4)];
        return Rgba { p[0], p[1], p[2], p[3] };
    };
    // The corner lies outside both glyphs and stands for the clear colour as the window stored it.
    const Rgba background = pixel(0, 0);
    EXPECT_NE(background, pixel(14, 44)) << "inside '1'";
    EXPECT_NE(background, pixel(24, 44)) << "inside '2'";
    EXPECT_NE(pixel(14, 44), pixel(24, 44)) << "the two coverages";
    // Points beside the box edges: column 9 is just left of '1', 19 lies in the gap, 29 is right
    // of '2', row 37 is just below and row 50 is the first above, since the upper bounds are
    // exclusive.
    for (auto [x, y] : { std::pair { 9, 44 }, { 19, 44 }, { 29, 44 }, { 14, 37 }, { 14, 50 } })
        EXPECT_EQ(background, pixel(x, y)) << "outside the glyphs at " << x << ", " << y;
}
