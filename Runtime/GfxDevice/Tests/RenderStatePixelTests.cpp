// The device's fixed-function state drawn on Mesa and read back, against the
// same pictures drawn by hand-written OpenGL ES 1.1: blend factors, the
// alpha-test threshold, fog, a spot light, combiners (also against the
// GL_COMBINE equations), the turned projection and long triangle strips.

#include "Runtime/GfxDevice/Tests/PixelTestSupport.h"
#include "Runtime/Shaders/TextureStage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

namespace
{
// Draws each scene twice into one framebuffer, first with direct GL calls and then through the
// device, and requires the two read-backs to match byte for byte. Both sides of a test share the
// same vertex lists and constants, so a difference comes from how the state was set up or the
// vertices were submitted. Compare fixes the order of reset, draw and read, and leaves the
// device's pixels in m_Last. Some tests look into m_Last afterwards, to show that the effect was
// visible or to check colours against computed values, so they must call Compare first. Both sides
// clear to this background, which is 51, 102, 153, 204 in bytes.
const float kBackground[4] = { 0.2f, 0.4f, 0.6f, 0.8f };

// glFrustumf's matrix, column-major.
std::array<float, 16> Frustum(float l, float r, float b, float t, float n, float f)
{
    // Each group of four values is one column. The -1 in the third column makes w equal to -z, so
    // the divide shrinks things with distance. For the frustum used below (half-width 0.5 at near
    // 1, far 20) the x and y scales are 2, so a point at x = 1.5, z = -3 lands at 2 x 1.5 / 3 = 1,
    // the target's edge.
    return { 2 * n / (r - l), 0, 0, 0, 0, 2 * n / (t - b), 0, 0, (r + l) / (r - l), (t + b) / (t - b), -(f + n) / (f - n), -1, 0, 0, -2 * f * n / (f - n), 0 };
}

const std::array<float, 16> kIdentity = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };

// Gives colour and alpha the same factors, because glBlendFunc on the other side sets both
// together.
BlendStateDesc PixelBlend(int src, int dst, int alphaTest = kFuncDisabled)
{
    BlendStateDesc desc;
    desc.srcBlend = desc.srcBlendAlpha = src;
    desc.dstBlend = desc.dstBlendAlpha = dst;
    desc.alphaTestFunc = alphaTest;
    return desc;
}

// Fixture that plays the two sides of a picture against each other. ResetGL restores enables,
// matrices and the like but not blend factors, fog, light or combiner parameters, so a
// hand-written lambda has to set each of those it relies on.
class RenderStatePixelTest : public PixelTest
{
protected:
    // Both sides of one picture; true when they are equal.
    ::testing::AssertionResult Compare(const std::function<void()>& handWritten, const std::function<void()>& device)
    {
        // The hand-written side goes first from plain GL defaults. ResetDevice then has to come
        // before the device draws, because the direct calls changed GL state without the device
        // being told.
        ResetGL();
        handWritten();
        // Read before the device draws, since both sides use the same framebuffer and the second
        // picture replaces the first.
        const std::vector<uint8_t> expected = Read();
        ResetDevice();
        device();
        m_Last = Read();
        return SamePicture(expected, m_Last);
    }

    void ClearDevice()
    {
        Device().Clear(kGfxClearColor | kGfxClearDepth, kBackground, 1.0f, 0);
    }

    static void LoadProjectionGL(const std::array<float, 16>& projection)
    {
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(projection.data());
        glMatrixMode(GL_MODELVIEW);
    }

    // Hides the base version that takes a colour. The call has to name PixelTest, as an
    // unqualified ClearGL would find this one and not accept the argument.
    static void ClearGL() { PixelTest::ClearGL(kBackground); }

    // The device's picture from the latest Compare, four bytes a pixel, bottom row first as
    // glReadPixels returns it: pixel (x, y) starts at (y * kSize + x) * 4.
    std::vector<uint8_t> m_Last;
};
}

TEST_F(RenderStatePixelTest, BlendFactors)
{
#if defined(__SANITIZE_THREAD__)
    // Each of the many blend pairs has the software rasteriser compile a
    // shader; the locks its compiler library takes pile up in the thread
    // checker's deadlock detector until the checker aborts on its own limit.
    GTEST_SKIP() << "the thread checker's lock set overflows in the GL driver's shader compiler";
#endif
    // OpenGL ES 1.1 accepts different factors on the two sides: source colour factors only for the
    // destination, destination colour factors and saturate only for the source. Pairs outside
    // these lists would make glBlendFunc fail and keep the previous factors. The lists give 9 x 8
    // = 72 pictures.
    const int sources[] = { kBlendZero, kBlendOne, kBlendDstColor, kBlendOneMinusDstColor, kBlendSrcAlpha, kBlendDstAlpha, kBlendOneMinusDstAlpha,
        kBlendSrcAlphaSaturate, kBlendOneMinusSrcAlpha };
    const int destinations[] = { kBlendZero, kBlendOne, kBlendSrcColor, kBlendSrcAlpha, kBlendOneMinusSrcColor, kBlendDstAlpha,
        kBlendOneMinusDstAlpha, kBlendOneMinusSrcAlpha };
    // By BlendFactor, as OpenGL ES 1.1 names them.
    const GLenum factors[] = { GL_ZERO, GL_ONE, GL_DST_COLOR, GL_SRC_COLOR, GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_COLOR,
        GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA_SATURATE, GL_ONE_MINUS_SRC_ALPHA };
    // Middling values keep the factors apart. With source alpha and one minus source alpha, for
    // example, alpha is 127 / 255 = 0.498 and red becomes about 191 x 0.498 + 51 x 0.502 = 121.
    const std::vector<PixelVertex> quad = FullQuad(191, 127, 63, 127);
    for (int src : sources)
    {
        for (int dst : destinations)
        {
            SCOPED_TRACE(::testing::Message() << "source " << src << ", destination " << dst);
            EXPECT_TRUE(Compare(
                [&] {
                    ClearGL();
                    glEnable(GL_BLEND);
                    glBlendFunc(factors[src], factors[dst]);
                    DrawQuadsGL(quad);
                },
                [&] {
                    ClearDevice();
                    // PixelBlend leaves the alpha test disabled here, so the reference value of 0
                    // plays no part.
                    Device().ApplyBlendState(Device().CreateBlendState(PixelBlend(src, dst)), 0.0f);
                    DrawImmediate(quad);
                }));
        }
    }
}

TEST_F(RenderStatePixelTest, AlphaTestThreshold)
{
    // Alpha rises from 0 at the left edge to 255 at the right.
    const std::vector<PixelVertex> quad = { { -1, -1, 0, 255, 255, 255, 0, 0, 0 }, { -1, 1, 0, 255, 255, 255, 0, 0, 0 },
        { 1, 1, 0, 255, 255, 255, 255, 0, 0 }, { 1, -1, 0, 255, 255, 255, 255, 0, 0 } };
    struct Case
    {
        int function;
        float reference;
        bool testsInGL; // a "greater" test against at most 0.01 is no test
    };
    // At pixel centres alpha runs from 0.5 / 16 = 0.031 in steps of 0.0625. Greater than 0.5
    // therefore keeps columns 8 to 15 (0.531 and up), and at most 0.3 keeps columns 0 to 4 (up to
    // 0.281).
    const Case cases[] = { { kFuncGreater, 0.005f, false }, { kFuncGreater, 0.02f, true }, { kFuncGreater, 0.5f, true },
        { kFuncLEqual, 0.3f, true }, { kFuncGEqual, 0.005f, true } };
    // Indexed directly by the device's comparison constants, so the order must follow their
    // numbering.
    const GLenum functions[] = { GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.function << " " << c.reference);
        EXPECT_TRUE(Compare(
            [&] {
                ClearGL();
                if (c.testsInGL)
                {
                    glEnable(GL_ALPHA_TEST);
                    glAlphaFunc(functions[c.function], c.reference);
                }
                DrawQuadsGL(quad);
            },
            [&] {
                ClearDevice();
                // One and zero replace the background just as drawing with GL_BLEND off does. The
                // fragment's own alpha is stored too, so the comparison also covers the alpha
                // ramp.
                Device().ApplyBlendState(Device().CreateBlendState(PixelBlend(kBlendOne, kBlendZero, c.function)), c.reference);
                DrawImmediate(quad);
            }));
    }
    // The threshold showed: some of the picture is background.
    EXPECT_NE(std::count(m_Last.begin(), m_Last.end(), 255), static_cast<long>(m_Last.size()));
}

TEST_F(RenderStatePixelTest, FogModes)
{
    // A floor running from 2 to 16 units away, under a perspective projection.
    const std::array<float, 16> projection = Frustum(-0.5f, 0.5f, -0.5f, 0.5f, 1.0f, 20.0f);
    // Sized to overfill the view. The near corners project to 2 x 1.2 / 2 = 1.2 and the far ones
    // to 2 x 9 / 16 = 1.125 across and 2 x 8.5 / 16 = 1.06 up, all past the edge at 1, so no
    // background shows and distance grows from the bottom row to the top.
    const std::vector<PixelVertex> floor = { { -1.2f, -1.2f, -2, 255, 255, 255, 255, 0, 0 }, { -9, 8.5f, -16, 255, 255, 255, 255, 0, 0 },
        { 9, 8.5f, -16, 255, 255, 255, 255, 0, 0 }, { 1.2f, -1.2f, -2, 255, 255, 255, 255, 0, 0 } };
    const float fogColor[4] = { 0.25f, 0.5f, 0.75f, 1.0f };
    // Indexed by the device's fog mode constant, so the order must follow its numbering.
    const GLenum modes[] = { GL_LINEAR, GL_LINEAR, GL_EXP, GL_EXP2 };
    for (int mode : { kFogLinear, kFogExp, kFogExp2 })
    {
        SCOPED_TRACE(mode);
        EXPECT_TRUE(Compare(
            [&] {
                ClearGL();
                LoadProjectionGL(projection);
                glEnable(GL_FOG);
                glFogf(GL_FOG_MODE, modes[mode]);
                // Linear fog keeps (12 - d) / 9 of the surface colour, clamped: all of it at
                // distance 2, half at 7.5, none at 16. The exponential modes use the density
                // instead: exp keeps 0.74 at distance 2 and 0.09 at 16, exp2 keeps 0.91 and 0.003.
                // Start, end and density are set for all three modes, and GL ignores those that
                // the mode does not use.
                glFogf(GL_FOG_START, 3.0f);
                glFogf(GL_FOG_END, 12.0f);
                glFogf(GL_FOG_DENSITY, 0.15f);
                glFogfv(GL_FOG_COLOR, fogColor);
                DrawQuadsGL(floor);
            },
            [&] {
                ClearDevice();
                Device().SetProjectionMatrix(projection.data());
                // The floor is already given in eye space, so the view adds nothing, like the
                // identity modelview that ResetGL leaves for the other side.
                Device().SetViewMatrix(kIdentity.data());
                FogParams fog;
                fog.fogMode = mode;
                fog.start = 3.0f;
                fog.end = 12.0f;
                fog.density = 0.15f;
                fog.color = Vector4f(fogColor[0], fogColor[1], fogColor[2], fogColor[3]);
                Device().EnableFog(fog);
                DrawImmediate(floor);
            }));
    }
    // Near white, far fogged.
    EXPECT_GT(m_Last[0], m_Last[(kSize * kSize - 1) * 4]);
}

TEST_F(RenderStatePixelTest, SpotLight)
{
    const std::array<float, 16> projection = Frustum(-0.5f, 0.5f, -0.5f, 0.5f, 1.0f, 20.0f);
    // A wall of 8 x 8 quads three units ahead, facing the light at the eye.
    std::vector<PixelVertex> wall;
    // ES 1.1 lights vertices and interpolates between them, so one big quad, whose corners all lie
    // outside the cone, would stay dark. Eight steps of 0.375 span -1.5 to 1.5, which at distance
    // 3 fills the target exactly, with 2 x 2 pixels to a quad.
    for (int row = 0; row < 8; ++row)
    {
        for (int column = 0; column < 8; ++column)
        {
            const float x0 = -1.5f + column * 0.375f, y0 = -1.5f + row * 0.375f, x1 = x0 + 0.375f, y1 = y0 + 0.375f;
            for (const auto& corner : { std::array<float, 2> { x0, y0 }, { x0, y1 }, { x1, y1 }, { x1, y0 } })
                wall.push_back({ corner[0], corner[1], -3, 255, 255, 255, 255, 0, 0 });
        }
    }
    const float white[4] = { 1, 1, 1, 1 }, black[4] = { 0, 0, 0, 1 }, ambient[4] = { 0.1f, 0.1f, 0.1f, 1 };
    const float diffuse[4] = { 1, 0.8f, 0.6f, 1 }, position[4] = { 0, 0, 0, 1 }, direction[4] = { 0, 0, -1, 0 };
    EXPECT_TRUE(Compare(
        [&] {
            ClearGL();
            LoadProjectionGL(projection);
            // DrawGL sends no normals, so the wall is lit with the current normal (0, 0, 1) set by
            // ResetGL, which points back at the eye. With colour material off, the white vertex
            // colours have no influence.
            glEnable(GL_LIGHTING);
            glEnable(GL_LIGHT0);
            glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
            // GL transforms position and spot direction by the modelview matrix current at the
            // call. It is the identity here, which puts the light at the eye looking down -z.
            glLightfv(GL_LIGHT0, GL_POSITION, position);
            glLightfv(GL_LIGHT0, GL_SPOT_DIRECTION, direction);
            glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
            glLightfv(GL_LIGHT0, GL_SPECULAR, white);
            glLightfv(GL_LIGHT0, GL_AMBIENT, black);
            glLightf(GL_LIGHT0, GL_QUADRATIC_ATTENUATION, 0.05f);
            // GL takes the half angle of the cone. At distance 3 the lit circle has a radius of 3
            // x tan 20 = 1.09, well inside the wall's half-width of 1.5.
            glLightf(GL_LIGHT0, GL_SPOT_CUTOFF, 20.0f);
            glLightf(GL_LIGHT0, GL_SPOT_EXPONENT, 14.0f);
            // Black ambient, specular and emission leave the diffuse term alone, so a vertex
            // outside the cone comes out black even though the scene has ambient light.
            glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, black);
            glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
            glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
            glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, black);
            glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 0.0f);
            DrawQuadsGL(wall);
        },
        [&] {
            ClearDevice();
            Device().SetProjectionMatrix(projection.data());
            Device().SetViewMatrix(kIdentity.data());
            Device().SetNormalizationAndWinding(kNormalizationDisabled, false);
            Device().SetLighting(true, kColorMaterialDisabled);
            Device().SetAmbient(Vector4f(ambient[0], ambient[1], ambient[2], ambient[3]));
            Device().SetMaterial(Vector4f(0, 0, 0, 1), Vector4f(diffuse[0], diffuse[1], diffuse[2], diffuse[3]), Vector4f(0, 0, 0, 1), Vector4f(0, 0, 0, 1), 0.0f);
            LightParams spot;
            spot.position = Vector4f(0, 0, 0, 1);
            spot.spotDirection = Vector4f(0, 0, -1, 0);
            spot.color = Vector4f(1, 1, 1, 1);
            spot.quadAtten = 0.05f;
            spot.spotAngle = 40.0f; // cutoff 20, exponent 14
            Device().SetLight(0, spot);
            Device().DisableLights(1);
            DrawImmediate(wall);
        }));
    // Lit in the middle, dark at the corner.
    const int centre = (kSize / 2 * kSize + kSize / 2) * 4;
    // At the wall's centre the attenuation is 1 / (1 + 0.05 x 9) = 0.69, so red is about 176 there
    // and a little less at this pixel. The corner pixel lies outside the cone and is 0, which
    // leaves ample room for the margin of 100.
    EXPECT_GT(m_Last[centre], m_Last[0] + 100);
}

// Each combiner against hand-written GL_COMBINE set-up, and against the
// equations of the GL_COMBINE environment evaluated here.
TEST_F(RenderStatePixelTest, CombinersFollowTheCombineEquations)
{
    // A 2 x 2 texture under the whole target, nearest filtered.
    const uint8_t texels[16] = { 255, 0, 0, 255, 30, 200, 60, 128, 0, 90, 255, 64, 200, 100, 50, 0 };
    const GLuint texture = static_cast<GLuint>(Device().CreateTextureID());
    glBindTexture(GL_TEXTURE_2D, texture);
    // GL's default minification filter expects mipmaps. With only level 0 uploaded the texture
    // would be incomplete and drawn as if texturing were off. Nearest filtering also keeps each
    // quarter of the target at one exact texel for the equation check.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The first texel belongs to texture coordinate (0, 0), the lower left of the target, so
    // texels 0 and 1 make the bottom half and 2 and 3 the top half.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    glBindTexture(GL_TEXTURE_2D, 0);
    const uint8_t primary[4] = { 128, 64, 200, 160 };
    std::vector<PixelVertex> quad = FullQuad(primary[0], primary[1], primary[2], primary[3]);
    const float constant[4] = { 0.5f, 0.75f, 0.25f, 0.25f };

    using Channels = std::array<float, 4>;
    // The GL_COMBINE equations for arguments a0, a1, a2.
    struct Case
    {
        const char* name;
        TextureCombinerWord rgb, alpha;
        // GL set-up of the hand-written side: operation and arguments.
        GLenum rgbOp, alphaOp;
        // A source of 0 marks an argument that the operation does not take: the GL set-up skips it
        // and the equation receives 0.
        GLenum src[3], operand[3], alphaSrc[3], alphaOperand[3];
        float scale;
        std::function<float(float, float, float)> rgbEquation, alphaEquation;
        // A dot product sums over the channels, which the per-channel equations cannot express, so
        // these cases leave them null and are computed separately.
        bool dot3;
    };
    const auto modulate = [](float a0, float a1, float) { return a0 * a1; };
    const auto add = [](float a0, float a1, float) { return a0 + a1; };
    // The third argument is the weight of the first. With the constant's alpha of 0.25, red of
    // texel 0 becomes 255 x 0.25 + 128 x 0.75 = 159.75, which is stored as 160.
    const auto interpolate = [](float a0, float a1, float a2) { return a0 * a2 + a1 * (1 - a2); };
    const auto replace = [](float a0, float, float) { return a0; };
    // Each entry states one combiner three times: as device words, as GL enums and as an equation.
    // All three must change together. The doubled add shows both scaling and clamping: red of
    // texel 2 is (0 + 127) x 2 = 254, while texel 1 gives (30 + 127) x 2 = 314 and stops at 255.
    const Case cases[] = {
        { "modulate", MakeCombinerWord(kCombinerModulate, kCombinerTexture, kCombinerSrcColor, kCombinerPrimaryColor, kCombinerSrcColor),
            MakeCombinerWord(kCombinerModulate, kCombinerTexture, kCombinerSrcAlpha, kCombinerPrimaryColor, kCombinerSrcAlpha), GL_MODULATE,
            GL_MODULATE, { GL_TEXTURE, GL_PRIMARY_COLOR, 0 }, { GL_SRC_COLOR, GL_SRC_COLOR, 0 }, { GL_TEXTURE, GL_PRIMARY_COLOR, 0 },
            { GL_SRC_ALPHA, GL_SRC_ALPHA, 0 }, 1.0f, modulate, modulate, false },
        { "add, doubled", MakeCombinerWord(kCombinerAdd, kCombinerTexture, kCombinerSrcColor, kCombinerPrimaryColor, kCombinerOneMinusSrcColor, 2),
            MakeCombinerWord(kCombinerAdd, kCombinerTexture, kCombinerSrcAlpha, kCombinerPrimaryColor, kCombinerOneMinusSrcAlpha, 2), GL_ADD, GL_ADD,
            { GL_TEXTURE, GL_PRIMARY_COLOR, 0 }, { GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, 0 }, { GL_TEXTURE, GL_PRIMARY_COLOR, 0 },
            { GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, 0 }, 2.0f, add, add, false },
        { "interpolate by the constant's alpha",
            MakeInterpolateCombinerWord(kCombinerTexture, kCombinerSrcColor, kCombinerPrimaryColor, kCombinerSrcColor, kCombinerConstant, kCombinerSrcAlpha),
            MakeCombinerWord(kCombinerReplace, kCombinerTexture, kCombinerSrcAlpha, kCombinerPrevious, kCombinerSrcAlpha), GL_INTERPOLATE, GL_REPLACE,
            { GL_TEXTURE, GL_PRIMARY_COLOR, GL_CONSTANT }, { GL_SRC_COLOR, GL_SRC_COLOR, GL_SRC_ALPHA }, { GL_TEXTURE, GL_PREVIOUS, 0 },
            { GL_SRC_ALPHA, GL_SRC_ALPHA, 0 }, 1.0f, interpolate, replace, false },
        { "dot3 into colour and alpha", MakeCombinerWord(kCombinerDot3RGBA, kCombinerTexture, kCombinerSrcColor, kCombinerPrimaryColor, kCombinerSrcColor),
            MakeCombinerWord(kCombinerModulate, kCombinerTexture, kCombinerSrcAlpha, kCombinerPrimaryColor, kCombinerSrcAlpha), GL_DOT3_RGBA, 0,
            { GL_TEXTURE, GL_PRIMARY_COLOR, 0 }, { GL_SRC_COLOR, GL_SRC_COLOR, 0 }, {}, {}, 1.0f, nullptr, nullptr, true },
    };

    // The stage names its texture only by property. The GL texture itself is found through this
    // table, so the name assigned here must equal the stage's textureProperty.
    Matscript::PropertyTable properties;
    const FastPropertyName mainTex("_MainTex");
    properties.GetOrAddTexEnv(mainTex).texEnv->AssignTexture(static_cast<int>(texture), kTexDim2D, nullptr);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Matscript::TextureStage stage;
        stage.textureProperty = mainTex;
        stage.colorCombiner = c.rgb;
        stage.alphaCombiner = c.alpha;
        // The constant is given in all cases, though only the interpolating one reads it, just as
        // the GL side sets GL_TEXTURE_ENV_COLOR throughout.
        stage.hasConstantColor = true;
        stage.constantColor = Matscript::VectorValue(Vector4f(constant[0], constant[1], constant[2], constant[3]));
        TextureCombinerSet* set = Device().CreateTextureCombiners(1, &stage, &properties);
        ASSERT_NE(set, nullptr);
        EXPECT_TRUE(Compare(
            [&] {
                ClearGL();
                glEnable(GL_TEXTURE_2D);
                glBindTexture(GL_TEXTURE_2D, texture);
                glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, constant);
                glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
                glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, c.rgbOp);
                const GLenum rgbSources[3] = { GL_SRC0_RGB, GL_SRC1_RGB, GL_SRC2_RGB };
                const GLenum rgbOperands[3] = { GL_OPERAND0_RGB, GL_OPERAND1_RGB, GL_OPERAND2_RGB };
                const GLenum alphaSources[3] = { GL_SRC0_ALPHA, GL_SRC1_ALPHA, GL_SRC2_ALPHA };
                const GLenum alphaOperands[3] = { GL_OPERAND0_ALPHA, GL_OPERAND1_ALPHA, GL_OPERAND2_ALPHA };
                for (int i = 0; i < 3; ++i)
                {
                    if (c.src[i])
                    {
                        glTexEnvi(GL_TEXTURE_ENV, rgbSources[i], c.src[i]);
                        glTexEnvi(GL_TEXTURE_ENV, rgbOperands[i], c.operand[i]);
                    }
                    if (c.alphaSrc[i])
                    {
                        glTexEnvi(GL_TEXTURE_ENV, alphaSources[i], c.alphaSrc[i]);
                        glTexEnvi(GL_TEXTURE_ENV, alphaOperands[i], c.alphaOperand[i]);
                    }
                }
                // Set even when it is 1, because ResetGL restores only the environment mode and
                // the factor 2 of the add case could otherwise carry over into later cases.
                glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, c.scale);
                // GL_DOT3_RGBA writes its result to alpha as well and makes GL ignore the alpha
                // combiner, so that case has no alpha operation to set.
                if (c.alphaOp)
                {
                    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, c.alphaOp);
                    glTexEnvf(GL_TEXTURE_ENV, GL_ALPHA_SCALE, c.scale);
                }
                DrawQuadsGL(quad, true);
            },
            [&] {
                ClearDevice();
                Device().SetTextureCombiners(set, &properties);
                DrawImmediate(quad);
            }));

        // The equations, texel by texel (each texel covers a quarter).
        for (int texel = 0; texel < 4; ++texel)
        {
            SCOPED_TRACE(texel);
            // Picks the pixel in the middle of the texel's quarter, away from the borders: texel 1
            // gives x = 8 + 4 = 12, y = 4, and texel 2 gives x = 4, y = 12.
            const int x = (texel % 2) * kSize / 2 + kSize / 4, y = (texel / 2) * kSize / 2 + kSize / 4;
            const uint8_t* got = &m_Last[(y * kSize + x) * 4];
            // Returns one combiner argument in the range 0 to 1. An alpha operand reads channel 3
            // whichever channel is asked for. Any source other than the texture or the primary
            // colour falls through to the constant, so GL_PREVIOUS has to be replaced before the
            // call.
            auto argument = [&](GLenum source, GLenum operand, int channel) {
                const uint8_t* color = source == GL_TEXTURE ? &texels[texel * 4] : source == GL_PRIMARY_COLOR ? primary : nullptr;
                const bool alpha = operand == GL_SRC_ALPHA || operand == GL_ONE_MINUS_SRC_ALPHA;
                const float value = color ? color[alpha ? 3 : channel] / 255.0f : constant[alpha ? 3 : channel];
                return operand == GL_ONE_MINUS_SRC_COLOR || operand == GL_ONE_MINUS_SRC_ALPHA ? 1 - value : value;
            };
            Channels expected;
            if (c.dot3)
            {
                float dot = 0;
                for (int channel = 0; channel < 3; ++channel)
                    dot += (argument(c.src[0], c.operand[0], channel) - 0.5f) * (argument(c.src[1], c.operand[1], channel) - 0.5f);
                // The same value goes to all four channels. Texel 2 sums to about 0.178, and 4 x
                // 0.178 = 0.711 gives 181. Texel 1 sums to a negative value, which the clamp below
                // turns into 0.
                expected.fill(4 * dot);
            }
            else
            {
                for (int channel = 0; channel < 4; ++channel)
                {
                    const bool alpha = channel == 3;
                    const GLenum* src = alpha ? c.alphaSrc : c.src;
                    const GLenum* operand = alpha ? c.alphaOperand : c.operand;
                    // Alpha combiners see GL_PREVIOUS as the primary colour on unit 0.
                    auto arg = [&](int i) {
                        if (!src[i])
                            return 0.0f;
                        return argument(src[i] == GL_PREVIOUS ? GL_PRIMARY_COLOR : src[i], operand[i], channel);
                    };
                    expected[channel] = (alpha ? c.alphaEquation : c.rgbEquation)(arg(0), arg(1), arg(2));
                }
            }
            for (int channel = 0; channel < 4; ++channel)
            {
                // The scale comes before the clamp, as in GL. Clamping first would turn the
                // doubled sums into different colours.
                const float value = std::clamp(expected[channel] * c.scale, 0.0f, 1.0f) * 255.0f;
                // The nearest byte to the exact value.
                EXPECT_NEAR(got[channel], value, 0.5f) << "channel " << channel;
            }
        }
        Device().DeleteTextureCombiners(set);
    }
    Device().DeleteTexture(static_cast<int>(texture));
}

// For orientations 2 to 4 the picture turns by 180, -90 and +90 degrees:
// like the hand-written picture whose corners are turned by hand. The quads
// are flat-coloured: GL turns by a sine and cosine of its own, which moves
// corners by a few parts in a hundred million, enough to change a blended
// colour by one step but not which pixels are covered.
TEST_F(RenderStatePixelTest, ProjectionTurnsWithTheOrientation)
{
    // Two rectangles of different size and colour, both off centre, so each turn gives a different
    // picture. Pixel centres lie at odd multiples of 0.0625 and no edge passes through one, which
    // is why tiny errors in the corners cannot change the coverage.
    const std::vector<PixelVertex> quad = { { -0.9f, 0.5f, 0, 255, 0, 0, 255, 0, 0 }, { -0.9f, 0.9f, 0, 255, 0, 0, 255, 0, 0 },
        { -0.3f, 0.9f, 0, 255, 0, 0, 255, 0, 0 }, { -0.3f, 0.5f, 0, 255, 0, 0, 255, 0, 0 },
        { 0.1f, 0.55f, 0, 0, 255, 0, 255, 0, 0 }, { 0.1f, 0.7f, 0, 0, 255, 0, 255, 0, 0 },
        { 0.6f, 0.7f, 0, 0, 255, 0, 255, 0, 0 }, { 0.6f, 0.55f, 0, 0, 255, 0, 255, 0, 0 } };
    struct Case
    {
        int orientation;
        float cosine, sine;
    };
    for (const Case& c : { Case { 1, 1, 0 }, Case { 2, -1, 0 }, Case { 3, 0, -1 }, Case { 4, 0, 1 } })
    {
        SCOPED_TRACE(c.orientation);
        // Set before the device side loads its projection. That side gets the unturned quads and
        // an identity matrix, so the turn has to come from the device.
        SetOrientation(c.orientation);
        std::vector<PixelVertex> turned = quad;
        for (PixelVertex& vertex : turned)
        {
            // Both old coordinates are saved because the second formula still needs x after it has
            // been overwritten. For orientation 3 the corner (-0.9, 0.5) moves to (0.5, 0.9).
            const float x = vertex.x, y = vertex.y;
            vertex.x = c.cosine * x - c.sine * y;
            vertex.y = c.sine * x + c.cosine * y;
        }
        EXPECT_TRUE(Compare(
            [&] {
                ClearGL();
                DrawQuadsGL(turned);
            },
            [&] {
                ClearDevice();
                Device().SetProjectionMatrix(kIdentity.data());
                Device().SetViewMatrix(kIdentity.data());
                DrawImmediate(quad);
            }));
    }
}

// A strip too long for one batch draws exactly like one glDrawArrays of all
// its vertices: the triangles across the batch joins are there. Additive
// blending makes every triangle count.
TEST_F(RenderStatePixelTest, LongTriangleStripsStayWhole)
{
    // 300 vertices make 298 triangles. Odd vertices lie far out and even ones near the centre, 37
    // steps to a turn, so the strip winds round about eight times and overlaps itself. The colour
    // steps are small so that layers can add up before clamping: green starts at 102 and gains at
    // most 6 a triangle, which leaves room for 25 layers.
    std::vector<PixelVertex> strip;
    for (int i = 0; i < 300; ++i)
    {
        const float angle = i * 6.2831853f / 37.0f;
        const float radius = i % 2 ? 0.95f : 0.1f;
        strip.push_back({ radius * std::cos(angle), radius * std::sin(angle), 0, static_cast<uint8_t>(4 + i % 3),
            static_cast<uint8_t>(2 + i % 5), static_cast<uint8_t>(1 + i % 2), 255, 0, 0 });
    }
    EXPECT_TRUE(Compare(
        [&] {
            ClearGL();
            glEnable(GL_BLEND);
            glBlendFunc(GL_ONE, GL_ONE);
            // Without indices this is a single glDrawArrays, so GL sees the strip in one piece and
            // serves as the reference for the joins.
            DrawGL(strip, GL_TRIANGLE_STRIP);
        },
        [&] {
            ClearDevice();
            Device().ApplyBlendState(Device().CreateBlendState(PixelBlend(kBlendOne, kBlendOne)), 0.0f);
            DrawImmediate(strip, kPrimitiveTriangleStrip);
        }));
}
