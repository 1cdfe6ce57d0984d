// Authored passes applied through materials on Mesa, a quad drawn with raw GL
// and read back, against hand-written OpenGL ES 1.1 that sets up the same
// combiners, blending and fog itself: the pictures must be equal.

#include "Runtime/Shaders/Tests/ShaderPixelTestSupport.h"

#include <cstring>
#include <functional>

namespace
{
// Four unequal channels, none 0 or 1, so a blend with the wrong factor or a swapped channel
// changes the picture.
const float kBackground[4] = { 0.2f, 0.4f, 0.6f, 0.8f };
// Four RGBA texels whose alphas run 255, 128, 64, 0, so one quad covers opaque, partly transparent
// and clear texels.
const uint8_t kTexels[16] = { 255, 0, 0, 255, 30, 200, 60, 128, 0, 90, 255, 64, 200, 100, 50, 0 };

// A test makes a material and gives Compare a lambda with the equal GL calls. Compare prepares GL
// the same way for both sides, so the lambda states just what differs from that common start.
class MaterialPixelTest : public ShaderPixelTest
{
protected:
    void SetUp() override
    {
        ShaderPixelTest::SetUp();
        m_Texture = NewObject<Texture2D>();
        m_Texture->SetDefaults();
        ASSERT_TRUE(m_Texture->InitTexture(2, 2, kTexFormatRGBA32, 0, 1));
        // 2 x 2 texels of four bytes each make the 16 bytes of kTexels; another size or format
        // above needs another table.
        std::memcpy(m_Texture->GetRawImageData(), kTexels, sizeof(kTexels));
        m_Texture->GetSettings().m_FilterMode = 0;
        m_Texture->GetSettings().m_WrapMode = 1;
        m_Texture->UpdateImageData();
    }
    // A material of a shader of the parser's corpus, with the test texture.
    Quarn::Material* CorpusMaterial(const char* file)
    {
        Shader* shader = NewShader(ReadSourceTreeFile(std::string("External/matscript/Library/Tests/Corpus/") + file));
        // A failed expectation does not end the helper, so a material is still returned and the
        // file name is in the report.
        EXPECT_TRUE(shader->IsSupported()) << file;
        Quarn::Material* material = Quarn::Material::CreateMaterial(shader, 0);
        material->SetTexture(FastPropertyName("_MainTex"), m_Texture);
        return material;
    }

    // GL's own texture environment on the first two units, for both sides:
    // what a pass leaves unprogrammed is then the same.
    static void ResetTexEnvGL()
    {
        for (int unit = 0; unit < 2; ++unit)
        {
            // The calls below act on the active unit. They give the combiner texture, previous and
            // constant as sources 0, 1 and 2. The environment colour is not touched, so a lambda
            // that reads the constant has to set it.
            glActiveTexture(GL_TEXTURE0 + unit);
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
            glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
            glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_MODULATE);
            const GLenum sources[3] = { GL_TEXTURE, GL_PREVIOUS, GL_CONSTANT };
            const GLenum rgbSources[3] = { GL_SRC0_RGB, GL_SRC1_RGB, GL_SRC2_RGB };
            const GLenum alphaSources[3] = { GL_SRC0_ALPHA, GL_SRC1_ALPHA, GL_SRC2_ALPHA };
            const GLenum rgbOperands[3] = { GL_OPERAND0_RGB, GL_OPERAND1_RGB, GL_OPERAND2_RGB };
            const GLenum alphaOperands[3] = { GL_OPERAND0_ALPHA, GL_OPERAND1_ALPHA, GL_OPERAND2_ALPHA };
            for (int i = 0; i < 3; ++i)
            {
                glTexEnvi(GL_TEXTURE_ENV, rgbSources[i], sources[i]);
                glTexEnvi(GL_TEXTURE_ENV, alphaSources[i], sources[i]);
                // The third colour operand is alpha, which is GL's own initial value: an
                // interpolation is weighted by a single number unless a pass says otherwise.
                glTexEnvi(GL_TEXTURE_ENV, rgbOperands[i], i < 2 ? GL_SRC_COLOR : GL_SRC_ALPHA);
                glTexEnvi(GL_TEXTURE_ENV, alphaOperands[i], GL_SRC_ALPHA);
            }
            glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 1.0f);
            glTexEnvf(GL_TEXTURE_ENV, GL_ALPHA_SCALE, 1.0f);
        }
        // Unit 0 is left active, so a lambda's texture calls reach the first unit without
        // selecting it.
        glActiveTexture(GL_TEXTURE0);
    }

    // What every pass of the corpus shaders leaves at the root state: depth
    // test LEqual with writes, back faces culled (the quads face front).
    static void RootStateGL()
    {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        // Quads listed bottom left, top left, top right, bottom right, as in the fog test, run
        // clockwise; with GL's initial counter-clockwise rule they would be culled.
        glFrontFace(GL_CW);
    }

    // The hand-written side, then the material's pass with a raw quad.
    ::testing::AssertionResult Compare(const std::function<void()>& handWritten, Quarn::Material& material, int pass,
                                       const std::vector<PixelVertex>& quad)
    {
        ResetGL();
        ResetTexEnvGL();
        ClearGL(kBackground);
        RootStateGL();
        handWritten();
        DrawQuadsGL(quad, true);
        // Read back before the second half clears and draws over this picture.
        const std::vector<uint8_t> expected = Read();

        ResetGL();
        ResetTexEnvGL();
        // The raw calls above changed GL without the device's knowledge, and a state that matches
        // the last one applied sends nothing. The device is therefore reset along with GL before
        // the pass is set.
        ResetDevice();
        Device().Clear(kGfxClearColor | kGfxClearDepth, kBackground, 1.0f, 0);
        if (material.SetPass(pass) == nullptr)
            return ::testing::AssertionFailure() << "the pass gave no channels";
        // The quad is drawn by raw GL and not by a draw call of the device, so the device's
        // preparation for a draw has to be asked for by hand.
        Device().BeforeDrawCall();
        DrawQuadsGL(quad, true);
        return SamePicture(expected, Read());
    }

    // Works on whichever unit is active; the sprite test calls it once for each of its two units.
    void BindTextureGL() const
    {
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(m_Texture->GetTextureID()));
    }

    // Made anew by SetUp for each test, and used by both sides: through _MainTex and through
    // BindTextureGL.
    Texture2D* m_Texture = nullptr;
};

// Switches the active unit to the combiner. An alpha of 0 leaves the alpha combiner as it was,
// which after ResetTexEnvGL is texture alpha times previous alpha.
void CombineGL(GLenum rgb, GLenum alpha)
{
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, rgb);
    if (alpha != 0)
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, alpha);
}
}

TEST_F(MaterialPixelTest, TextureTimesPrimary)
{
    Quarn::Material* material = CorpusMaterial("PixelModulate.shader");
    // The product is taken per channel: the texel 30, 200, 60, 128 under the vertex colour 128,
    // 64, 200, 160 comes out near 15, 50, 47, 80.
    EXPECT_TRUE(Compare(
        [&] {
            BindTextureGL();
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        },
        *material, 0, FullQuad(128, 64, 200, 160)));
}

TEST_F(MaterialPixelTest, LerpByTheConstantsAlpha)
{
    Quarn::Material* material = CorpusMaterial("PixelLerp.shader");
    // The material sets no value of its own here, so the shader's default for the constant has to
    // equal these numbers.
    const float mix[4] = { 0.25f, 0.5f, 0.75f, 0.6f };
    EXPECT_TRUE(Compare(
        [&] {
            BindTextureGL();
            glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, mix);
            // GL_INTERPOLATE gives source 0 * weight + source 1 * (1 - weight). With weight 0.6, a
            // texel red of 255 and a vertex red of 128 give 153 + 51, about 204.
            CombineGL(GL_INTERPOLATE, GL_INTERPOLATE);
            glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_RGB, GL_TEXTURE);
            glTexEnvi(GL_TEXTURE_ENV, GL_SRC1_RGB, GL_PRIMARY_COLOR);
            glTexEnvi(GL_TEXTURE_ENV, GL_SRC2_RGB, GL_CONSTANT);
            // Takes the constant's alpha as the weight of the colour channels too; its colour
            // would weight red, green and blue by 0.25, 0.5 and 0.75.
            glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB, GL_SRC_ALPHA);
            glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_ALPHA, GL_TEXTURE);
            glTexEnvi(GL_TEXTURE_ENV, GL_SRC1_ALPHA, GL_PRIMARY_COLOR);
            glTexEnvi(GL_TEXTURE_ENV, GL_SRC2_ALPHA, GL_CONSTANT);
        },
        *material, 0, FullQuad(128, 64, 200, 160)));

    // A material's own value of the constant.
    material->SetColor(FastPropertyName("_Mix"), ColorRGBAf(1, 0, 0, 0.2f));
    // The weight is now 0.2, so the same red becomes 51 + 102, about 153. The constant's own red
    // has no effect, since just its alpha is read.
    const float red[4] = { 1, 0, 0, 0.2f };
    EXPECT_TRUE(Compare(
        [&] {
            BindTextureGL();
            glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, red);
            // Sources 0 and 2 are left out below because ResetTexEnvGL already made them texture
            // and constant.
            CombineGL(GL_INTERPOLATE, GL_INTERPOLATE);
            glTexEnvi(GL_TEXTURE_ENV, GL_SRC1_RGB, GL_PRIMARY_COLOR);
            glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB, GL_SRC_ALPHA);
            glTexEnvi(GL_TEXTURE_ENV, GL_SRC1_ALPHA, GL_PRIMARY_COLOR);
        },
        *material, 0, FullQuad(128, 64, 200, 160)));
}

TEST_F(MaterialPixelTest, Dot3)
{
    Quarn::Material* material = CorpusMaterial("PixelDot3.shader");
    EXPECT_TRUE(Compare(
        [&] {
            BindTextureGL();
            // The result is 4 times the sum of (a - 0.5) * (b - 0.5) over red, green and blue,
            // clamped and written to all three. The texel 0, 90, 255 gives about 0.43, or 110; the
            // texel 255, 0, 0 falls below zero and gives black. Alpha stays modulated.
            CombineGL(GL_DOT3_RGB, 0);
            glTexEnvi(GL_TEXTURE_ENV, GL_SRC1_RGB, GL_PRIMARY_COLOR);
        },
        *material, 0, FullQuad(200, 128, 255, 255)));
}

TEST_F(MaterialPixelTest, BlendedBySourceAlpha)
{
    Quarn::Material* material = CorpusMaterial("PixelBlend.shader");
    EXPECT_EQ(material->GetRenderQueue(), 3000);
    // Vertex alpha 128 halves the texel's alpha before the blend. For the texel 30, 200, 60, 128
    // the source alpha is about 0.25, so red ends near 0.25 * 30 + 0.75 * 51, about 46.
    EXPECT_TRUE(Compare(
        [&] {
            BindTextureGL();
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
            glDepthMask(GL_FALSE);
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        },
        *material, 0, FullQuad(255, 255, 255, 128)));
}

// The render settings' fog reaches the pass that has none of its own; the
// pass that turns fog off draws without it.
TEST_F(MaterialPixelTest, FogOfTheRenderSettingsOrNone)
{
    Quarn::Material* material = CorpusMaterial("PixelFog.shader");
    BuiltinShaderParams& block = Device().GetBuiltinParams();
    const float color[4] = { 0.9f, 0.1f, 0.3f, 1.0f };
    for (int i = 0; i < 4; ++i)
    {
        // Start, end and density are single numbers held in vectors; filling the four components
        // makes the value the same whichever one is read. Linear fog does not use the density.
        block.GetVector(FastPropertyName("quarn_FogStart").GetBuiltinIndex())[i] = 0.0f;
        block.GetVector(FastPropertyName("quarn_FogEnd").GetBuiltinIndex())[i] = 1.0f;
        block.GetVector(FastPropertyName("quarn_FogDensity").GetBuiltinIndex())[i] = 0.5f;
        block.GetVector(FastPropertyName("quarn_FogColor").GetBuiltinIndex())[i] = color[i];
    }
    // This mode is global and not part of the fixture, so setting it back to disabled further down
    // also keeps fog out of later tests.
    Matscript::SetGlobalFogMode(kFogLinear);
    // Farther on the right: the fog thickens across the quad.
    const std::vector<PixelVertex> quad = { { -1, -1, -0.1f, 20, 200, 60, 255, 0, 0 }, { -1, 1, -0.1f, 20, 200, 60, 255, 0, 1 },
        { 1, 1, -0.9f, 20, 200, 60, 255, 1, 1 }, { 1, -1, -0.9f, 20, 200, 60, 255, 1, 0 } };
    // Linear fog keeps (end - distance) / (end - start) of the surface colour: 0.9 of it at
    // distance 0.1, and 0.1 of it at distance 0.9.
    EXPECT_TRUE(Compare(
        [&] {
            glEnable(GL_FOG);
            glFogx(GL_FOG_MODE, GL_LINEAR);
            glFogf(GL_FOG_START, 0.0f);
            glFogf(GL_FOG_END, 1.0f);
            glFogfv(GL_FOG_COLOR, color);
        },
        *material, 0, quad));
    // An empty lambda leaves the untextured quad in its plain vertex colour, while the global mode
    // is still linear.
    EXPECT_TRUE(Compare([&] {}, *material, 1, quad));

    // With the render settings' fog off, neither pass fogs.
    Matscript::SetGlobalFogMode(kFogDisabled);
    // Neither the material nor its shader was touched in between: the global mode is read when the
    // pass is applied, not when the shader is built.
    EXPECT_TRUE(Compare([&] {}, *material, 0, quad));
}

// The game's sprite shader of Content: texture times vertex colour, times the
// tint on the second unit, blended by alpha without depth writes.
TEST_F(MaterialPixelTest, TheSpriteShaderOfTheContent)
{
    Shader* shader = NewShader(ReadSourceTreeFile("Content/Shaders/Sprite.shader"));
    ASSERT_TRUE(shader->IsSupported());
    Quarn::Material* material = Quarn::Material::CreateMaterial(shader, 0);
    material->SetTexture(FastPropertyName("_MainTex"), m_Texture);
    material->SetColor(FastPropertyName("_Color"), ColorRGBAf(0.5f, 1.0f, 0.25f, 0.75f));
    const float tint[4] = { 0.5f, 1.0f, 0.25f, 0.75f };
    EXPECT_TRUE(Compare(
        [&] {
            BindTextureGL();
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
            glActiveTexture(GL_TEXTURE1);
            // The second unit's combiner never reads this texture, but GL skips a unit whose
            // texturing is disabled, and the tint would be lost with it.
            BindTextureGL();
            glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, tint);
            CombineGL(GL_MODULATE, GL_MODULATE);
            // Previous is the first unit's result, so the tint multiplies texture times vertex
            // colour. A texel alpha of 255 with vertex alpha 200 and tint alpha 0.75 reaches the
            // blend as 150.
            glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_RGB, GL_PREVIOUS);
            glTexEnvi(GL_TEXTURE_ENV, GL_SRC1_RGB, GL_CONSTANT);
            glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_ALPHA, GL_PREVIOUS);
            glTexEnvi(GL_TEXTURE_ENV, GL_SRC1_ALPHA, GL_CONSTANT);
            glActiveTexture(GL_TEXTURE0);
            glDisable(GL_CULL_FACE);
            glDepthMask(GL_FALSE);
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        },
        *material, 0, FullQuad(255, 128, 64, 200)));
}
