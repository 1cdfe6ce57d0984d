// Pass state and passes on a real OpenGL ES 1.1 device (Mesa, headless):
// which blends the device can run, fog that follows the render settings,
// light modes, the channels a pass needs, the device's stage limits, grab
// passes, and a stage's texture matrix reaching only its own draws.

#include "External/matscript/Library/ShaderMessageList.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/GfxDevice/opengles/GLESRecorder.h"
#include "Runtime/GfxDevice/opengles/GLESStateCache.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Misc/ClassRegistration.h"
#include "Runtime/Shaders/IntShader.h"
#include "Runtime/Shaders/MatscriptPass.h"
#include "Runtime/Shaders/ProgramVariantSet.h"
#include "Runtime/Shaders/ShaderConstruction.h"
#include "Runtime/Shaders/Tests/ShaderPixelTestSupport.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <functional>
#include <memory>

namespace Matscript::PassTests
{

namespace
{
// Applies passes to a working device and checks what reaches it, from support decisions down to GL
// calls and pixels. Most tests turn source into an IntShader through Parse, apply its passes or
// set a material's pass, and read the result from the device's caches, a GL recorder or the
// framebuffer. Others build a Pass or ShaderState by hand to reach one rule directly.
// Capabilities, the global fog mode, the global property table and the grab texture are shared
// state, so the order of steps within a test matters.
class PassTest : public ShaderPixelTest
{
protected:
    // The parsed form of source; fails the test on any message.
    std::unique_ptr<IntShader> Parse(const std::string& source)
    {
        ShaderMessageList messages;
        std::unique_ptr<ParserShader> parsed;
        std::unique_ptr<IntShader> shader(ParseShader(source.data(), static_cast<int>(source.size()), parsed, messages));
        // The streamed text is evaluated only when the check fails, so begin() is not read on an
        // empty list.
        EXPECT_TRUE(messages.IsEmpty()) << messages.GetMessages().begin()->text;
        if (shader != nullptr)
            shader->PostParse();
        return shader;
    }

    // Points at the device's live values, four floats per name, so writing through it changes what
    // the next applied pass sees. The name must be that of a built-in vector.
    float* Builtin(const char* name) { return Device().GetBuiltinParams().GetVector(FastPropertyName(name).GetBuiltinIndex()); }
};

// Builds a pass without the parser, so ParseLightMode can be called on exactly the tags given. The
// caller owns the reference and must call Release.
Pass* TaggedPass(bool lighting, std::initializer_list<std::pair<const char*, const char*>> tags)
{
    Pass* pass = new Pass();
    pass->GetState().lighting = lighting;
    // Names and values are both stored as tag ids, the form in which a parsed pass keeps them.
    for (const auto& [name, value] : tags)
        pass->GetTags()[ShaderTagNameToID(name)] = ShaderTagNameToID(value);
    return pass;
}
}

TEST_F(PassTest, BlendSupportFollowsTheDevicesFactors)
{
    struct Case
    {
        const char* name;
        int src, dst, srcAlpha, dstAlpha;
        bool separateAlpha, constantFactors, unsupported;
        bool supported;
    };
    // The first two rows differ in one capability: SrcAlpha for colour against One for alpha needs
    // separate alpha blending. A constant factor needs its own capability on either side. The last
    // row has every capability and plain One Zero factors, so only the unsupported mark can refuse
    // it.
    const Case cases[] = {
        { "alpha factors differing without separate alpha", kBlendSrcAlpha, kBlendOneMinusSrcAlpha, kBlendOne, kBlendOne, false, false, false, false },
        { "the same with separate alpha", kBlendSrcAlpha, kBlendOneMinusSrcAlpha, kBlendOne, kBlendOne, true, false, false, true },
        { "a constant colour factor", kBlendConstantColor, kBlendZero, kBlendConstantColor, kBlendZero, false, false, false, false },
        { "a constant factor on a device that has them", kBlendOne, kBlendOneMinusConstantAlpha, kBlendOne, kBlendOneMinusConstantAlpha, false, true,
            false, true },
        { "DstColor Zero", kBlendDstColor, kBlendZero, kBlendDstColor, kBlendZero, false, false, false, true },
        { "marked unsupported by a program block", kBlendOne, kBlendZero, kBlendOne, kBlendZero, true, true, true, false },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        gGpuCapabilities.hasSeparateAlphaBlend = c.separateAlpha;
        gGpuCapabilities.hasBlendConstantFactors = c.constantFactors;
        ShaderState state;
        BlendStateDesc blend;
        blend.srcBlend = c.src;
        blend.dstBlend = c.dst;
        blend.srcBlendAlpha = c.srcAlpha;
        blend.dstBlendAlpha = c.dstAlpha;
        state.SetBlend(blend);
        state.unsupported = c.unsupported;
        EXPECT_EQ(state.IsBlendSupported(), c.supported);
    }
    // Own-colour factors need the device's word for that side.
    gGpuCapabilities.hasBlendOwnColorFactors = false;
    ShaderState state;
    BlendStateDesc blend;
    // SrcColor as the source factor multiplies the colour by itself, which is the case this
    // capability covers.
    blend.srcBlend = blend.srcBlendAlpha = kBlendSrcColor;
    state.SetBlend(blend);
    EXPECT_FALSE(state.IsBlendSupported());
}

TEST_F(PassTest, AnUnusableProgramSetLeavesTheStateUnsupported)
{
    ShaderState state;
    ChannelBindings channels;
    // A set with no variants in it has nothing to run, so the state must refuse it.
    ProgramVariantSet* empty = new ProgramVariantSet(1);
    state.SetProgramSet(1, empty, channels);
    // Gives up the test's own reference; the checks below read only the state.
    empty->Release();
    EXPECT_TRUE(state.unsupported);
    // The set is not kept, so later code finds no program instead of an empty one.
    EXPECT_EQ(state.GetProgramSet(1), nullptr);
    EXPECT_FALSE(state.IsBlendSupported()) << "whatever its blend factors";
    EXPECT_FALSE(state.HasShadowPrograms());
}

// Passes that write no fog of their own follow the render settings' fog
// mode and the built-in fog values; a pass's own fog block wins.
TEST_F(PassTest, FogFollowsTheRenderSettingsUnlessThePassSetsItsOwn)
{
    // Three passes for three cases: no fog block, fog switched off, and a complete fog block.
    std::unique_ptr<IntShader> shader = Parse("Shader \"Fog\" { SubShader {"
                                              " Pass { }"
                                              " Pass { Fog { Mode Off } }"
                                              " Pass { Fog { Mode Linear Range 1, 5 Color (0, 1, 0, 1) } } } }");
    ASSERT_NE(shader, nullptr);
    SubShader& subShader = shader->GetSubShader(0);
    // Filling all four components spares the test from knowing which one holds a scalar such as
    // the start.
    for (int i = 0; i < 4; ++i)
    {
        Builtin("quarn_FogStart")[i] = 2.0f;
        Builtin("quarn_FogEnd")[i] = 40.0f;
        Builtin("quarn_FogDensity")[i] = 0.25f;
        Builtin("quarn_FogColor")[i] = 0.5f;
    }
    // A reference to the device's cache, so it shows the result of each ApplyPass that follows.
    const FogCache& fog = Device().GetFogCache();

    SetGlobalFogMode(kFogExp);
    subShader.GetPass(0).ApplyPass(nullptr);
    EXPECT_EQ(fog.mode, kFogExp);
    EXPECT_EQ(fog.start, 2.0f);
    EXPECT_EQ(fog.end, 40.0f);
    EXPECT_EQ(fog.density, 0.25f);
    EXPECT_EQ(fog.color, Vector4f(0.5f, 0.5f, 0.5f, 0.5f));

    // The global mode is still kFogExp, so disabled fog can only come from the pass.
    subShader.GetPass(1).ApplyPass(nullptr);
    EXPECT_EQ(fog.mode, kFogDisabled) << "its own Mode Off";

    // The built-in start and end are still 2 and 40; 1 and 5 show that the pass's own numbers are
    // used.
    subShader.GetPass(2).ApplyPass(nullptr);
    EXPECT_EQ(fog.mode, kFogLinear);
    EXPECT_EQ(fog.start, 1.0f);
    EXPECT_EQ(fog.end, 5.0f);
    EXPECT_EQ(fog.color, Vector4f(0, 1, 0, 1));

    // The render settings' fog switched off.
    SetGlobalFogMode(kFogDisabled);
    // Applied after the linear pass, so the cache must actually change from linear to disabled.
    subShader.GetPass(0).ApplyPass(nullptr);
    EXPECT_EQ(fog.mode, kFogDisabled);
}

// The render settings' fog is the loaded level's: after the engine's end (a
// player's end, as in a process that starts the engine again), the next start
// applies its passes without fog, as a fresh process does, until its own
// level sets one.
TEST_F(PassTest, TheRenderSettingsFogEndsWithTheEngineThatSetIt)
{
    // Something other than the starting value, so the check after the restart can fail.
    SetGlobalFogMode(kFogExp);
    // The player's end: the engine, then the window and device.
    CleanupEngine();
    PlayerDestroyGfxWindow();

    // The suite's set-up ran for the engine that has just ended, so the window, the classes and
    // the global properties are all made again before anything is parsed.
    ASSERT_TRUE(m_Window.Start());
    SetUpShaderTestClasses();
    InitializeGlobalShaderProperties();
    EXPECT_EQ(GetGlobalFogMode(), kFogDisabled);
    std::unique_ptr<IntShader> shader = Parse("Shader \"Plain\" { SubShader { Pass { } } }");
    ASSERT_NE(shader, nullptr);
    // The setting was checked above; applying a pass without fog of its own checks that the device
    // sees it too.
    shader->GetSubShader(0).GetPass(0).ApplyPass(nullptr);
    EXPECT_EQ(Device().GetFogCache().mode, kFogDisabled);
}

TEST_F(PassTest, LightModesComeFromTheTagIgnoringCase)
{
    struct Case
    {
        const char* name;
        bool lighting;
        const char* tag; // null: no LightMode tag
        int lightMode;
        const char* error;
    };
    // An explicit tag beats the lighting state, and an unknown one gives Always even for a lit
    // pass, with an error in the log. Only without a tag does lighting decide: lit passes become
    // Vertex, unlit ones Always.
    const Case cases[] = {
        { "Vertex", false, "Vertex", kLightModeVertex, nullptr },
        { "vertex", false, "vertex", kLightModeVertex, nullptr },
        { "ShadowCollector", true, "shadowCOLLECTOR", kLightModeShadowCollector, nullptr },
        { "unknown", true, "Pixel", kLightModeAlways, "Invalid lightMode: Pixel" },
        { "no tag, unlit", false, nullptr, kLightModeAlways, nullptr },
        { "no tag, lit", true, nullptr, kLightModeVertex, nullptr },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Pass* pass = c.tag != nullptr ? TaggedPass(c.lighting, { { "LightMode", c.tag } }) : TaggedPass(c.lighting, {});
        LogCapture log;
        EXPECT_EQ(pass->ParseLightMode(), c.lightMode);
        // The mode sits in the flags from bit 16 upward. Comparing the whole value also shows that
        // no option flag was set.
        EXPECT_EQ(pass->GetFlags(), c.lightMode << 16);
        const std::vector<std::string> messages = log.Take();
        if (c.error != nullptr)
        {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].find(c.error), 0u) << messages[0];
        }
        else
            EXPECT_TRUE(messages.empty());
        pass->Release();
    }
    // ParseLightMode reads the required options as well, again ignoring case. The pass is unlit
    // and has no LightMode tag, so the option is the only flag expected.
    Pass* soft = TaggedPass(false, { { "RequireOptions", "softVegetation" } });
    soft->ParseLightMode();
    EXPECT_EQ(soft->GetFlags(), Pass::kFlagSoftVegetation);
    soft->Release();
}

TEST_F(PassTest, ChannelsFollowTheStatesAndTheStagesTexGen)
{
    // Texture generation is declared with the property and not in the pass, so the channels depend
    // on which property each stage names: _A generates nothing, _B is object-linear and _C a
    // sphere map.
    std::unique_ptr<IntShader> shader = Parse(R"(Shader "Channels" {
        Properties {
            _A ("A", 2D) = "white" {}
            _B ("B", 2D) = "white" { TexGen ObjectLinear }
            _C ("C", 2D) = "white" { TexGen SphereMap }
        }
        SubShader {
            Pass { SetTexture [_A] SetTexture [_A] }
            Pass { Lighting On ColorMaterial AmbientAndDiffuse SetTexture [_B] SetTexture [_C] SetTexture [_A] }
            Pass {
                BindChannels { Bind "vertex", vertex Bind "texcoord", texcoord }
                SetTexture [_A] SetTexture [_C]
            }
        }
    })");
    ASSERT_NE(shader, nullptr);
    const SubShader& subShader = shader->GetSubShader(0);

    const ChannelBindings& two = subShader.GetPass(0).GetChannels();
    // Target 1 is the vertex position and targets 5 and up are the texture units, so two stages
    // give bits 1, 5 and 6. Both units read the same first set of coordinates.
    EXPECT_EQ(two.GetTargetMask(), (1u << 1) | (1u << 5) | (1u << 6));
    EXPECT_EQ(two.GetSource(5), kVertexChannelTexCoord0);
    EXPECT_EQ(two.GetSource(6), kVertexChannelTexCoord0);

    // Object-linear generation needs no channel; a sphere map the normals.
    const ChannelBindings& lit = subShader.GetPass(1).GetChannels();
    // Colour material asks for the colour (bit 2), lighting and the sphere map for the normal (bit
    // 3). Units 0 and 1 generate their coordinates, which leaves _A on unit 2, and 5 + 2 = 7.
    EXPECT_EQ(lit.GetTargetMask(), (1u << 1) | (1u << 2) | (1u << 3) | (1u << 7));
    EXPECT_EQ(lit.GetSource(3), kVertexChannelNormal);
    EXPECT_EQ(lit.GetSource(2), kVertexChannelColor);
    EXPECT_EQ(lit.GetSource(7), kVertexChannelTexCoord0) << "stage 2 on unit 2";

    // The all-units placeholder goes to the stages without generation.
    const ChannelBindings& bound = subShader.GetPass(2).GetChannels();
    // Target 4 stands for all units and is replaced by bit 5 for _A; the sphere map on unit 1 gets
    // none. A pass with its own BindChannels is not given the normal that the sphere map would ask
    // for, so bit 3 stays clear.
    EXPECT_EQ(bound.GetTargetMask(), (1u << 1) | (1u << 5));
    EXPECT_EQ(bound.GetSource(4), -1);

    // The subshader's channels are the union.
    EXPECT_EQ(subShader.GetChannels().GetTargetMask(), two.GetTargetMask() | lit.GetTargetMask() | bound.GetTargetMask());
}

// The device's limits decide once per pass; the combiner set lives with it.
TEST_F(PassTest, StagesTheDeviceCannotRunLeaveThePassUnsupported)
{
    gGpuCapabilities.maxTextureUnits = 2;
    struct Case
    {
        const char* name;
        const char* stages;
        bool supported;
    };
    // A multiply-add is refused in the colour combiner but passes in the alpha one. The grab row
    // lists no stages, which makes the loop build a GrabPass instead.
    const Case cases[] = {
        { "two stages", "SetTexture [_A] SetTexture [_A]", true },
        { "three stages on two units", "SetTexture [_A] SetTexture [_A] SetTexture [_A]", false },
        { "lerp (0x81)", "SetTexture [_A] { combine texture lerp (texture) previous }", true },
        { "multiply-add (0xA1)", "SetTexture [_A] { combine previous * texture + primary }", false },
        { "a multiply-add alpha is not checked", "SetTexture [_A] { combine texture, previous * texture + primary }", true },
        { "a cube map the device lacks", "SetTexture [_Cube]", false },
        { "a grab pass needs render textures", "", true },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string pass = c.stages[0] != '\0' ? std::string("Pass { ") + c.stages + " }" : "GrabPass { }";
        // With Fallback Off a shader that loses its only subshader comes back as null without a
        // warning, so support can be read from the pointer alone.
        const std::string source = "Shader \"S\" { Properties { _A (\"A\", 2D) = \"white\" {} _Cube (\"C\", Cube) = \"\" {} } SubShader { " +
                                   pass + " } Fallback Off }";
        ShaderMessageList messages;
        std::unique_ptr<ParserShader> parsed;
        std::unique_ptr<IntShader> shader(ParseShader(source.data(), static_cast<int>(source.size()), parsed, messages));
        EXPECT_EQ(shader != nullptr, c.supported);
        EXPECT_TRUE(messages.IsEmpty()) << "silently, after Fallback Off";
        if (shader != nullptr && c.stages[0] != '\0')
        {
            // The set was made by the support check during parsing, before anything was applied.
            EXPECT_NE(shader->GetSubShader(0).GetPass(0).GetCombinerSet(), nullptr);
        }
    }

    // Checked once: the set made first is the one kept.
    std::unique_ptr<IntShader> shader = Parse("Shader \"Once\" { SubShader { Pass { SetTexture [_A] } } }");
    Pass& pass = shader->GetSubShader(0).GetPass(0);
    const TextureCombinerSet* set = pass.GetCombinerSet();
    // Asking again must not rebuild the set, because the pointer taken above would then no longer
    // be the pass's own.
    EXPECT_TRUE(pass.IsSupported(&shader->GetDefaultProperties()));
    EXPECT_EQ(pass.GetCombinerSet(), set);

    // The grab row passed above while render textures were available; switching that off makes the
    // same kind of pass fail.
    gGpuCapabilities.hasRenderTextures = false;
    const std::string grab = "Shader \"G\" { SubShader { GrabPass { } } Fallback Off }";
    ShaderMessageList messages;
    std::unique_ptr<ParserShader> parsed;
    EXPECT_EQ(ParseShader(grab.data(), static_cast<int>(grab.size()), parsed, messages), nullptr);
}

// A stage's matrix property is the stage's: a slot that other materials bind
// too (here the global table's) keeps its own transform.
TEST_F(PassTest, AStagesTextureMatrixReachesOnlyItsOwnDraws)
{
    // A red texel on the left and a green one on the right, so a shift by half a texture changes
    // the picture.
    const uint8_t texels[8] = { 255, 0, 0, 255, 0, 255, 0, 255 };
    Texture2D* texture = NewObject<Texture2D>();
    texture->SetDefaults();
    ASSERT_TRUE(texture->InitTexture(2, 1, kTexFormatRGBA32, 0, 1));
    std::memcpy(texture->GetRawImageData(), texels, sizeof(texels));
    texture->GetSettings().m_FilterMode = 0;
    texture->GetSettings().m_WrapMode = 1;
    // The pixels and settings above are written first, then the texture is updated from them.
    texture->UpdateImageData();
    // Put in the global table, so both shaders find the same slot under the same name.
    SetGlobalShaderTexture(texture, FastPropertyName("_Shared"));
    // Half a texture to the left: the left of the quad samples the right texel.
    Matrix4x4f shift;
    // The left half of the quad has u from 0 to 0.5; adding 0.5 gives 0.5 to 1, the green texel.
    shift.SetTranslate(Vector3f(0.5f, 0.0f, 0.0f));
    GetGlobalProperties()->SetMatrix(FastPropertyName("_M"), shift);

    // The two shaders differ only in the Matrix entry. Cull Off and ZTest Always keep winding and
    // depth from hiding the quad.
    Shader* moved = NewShader("Shader \"Moved\" { SubShader { Pass { Cull Off ZTest Always SetTexture [_Shared] { Matrix [_M] combine texture } } } }");
    Shader* plain = NewShader("Shader \"Plain\" { SubShader { Pass { Cull Off ZTest Always SetTexture [_Shared] { combine texture } } } }");
    ASSERT_TRUE(moved->IsSupported());
    ASSERT_TRUE(plain->IsSupported());
    Quarn::Material* first = Quarn::Material::CreateMaterial(moved, 0);
    Quarn::Material* second = Quarn::Material::CreateMaterial(plain, 0);
    const std::vector<PixelVertex> quad = FullQuad(255, 255, 255, 255);

    // The reference picture is drawn with plain GL calls, with no shader or material involved.
    ResetGL();
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture->GetTextureID()));
    DrawQuadsGL(quad, true);
    const std::vector<uint8_t> unmoved = Read();

    // Those calls went past the device, so it is reset before materials are applied through it.
    ResetDevice();
    first->SetPass(0);
    // DrawQuadsGL draws straight through GL, so the step the device takes before a draw is called
    // by hand.
    Device().BeforeDrawCall();
    DrawQuadsGL(quad, true);
    EXPECT_FALSE(SamePicture(unmoved, Read())) << "the first material draws moved";
    // Drawn after the moved material on purpose: a matrix left on the unit or written into the
    // shared slot would show here.
    second->SetPass(0);
    Device().BeforeDrawCall();
    DrawQuadsGL(quad, true);
    EXPECT_TRUE(SamePicture(unmoved, Read()));
    // The picture could match by chance, so the unit's cached transform and the global slot are
    // checked as well.
    EXPECT_TRUE(Device().GetStateCache().textures[0].identity);
    EXPECT_TRUE(GetGlobalProperties()->GetTexEnv(FastPropertyName("_Shared"))->IsIdentity()) << "the shared slot is untouched";
}

// A pass applied again sends nothing while GL still holds what it set, and
// everything that anyone else changed in between.
TEST_F(PassTest, APassAppliedAgainSendsWhatChangedSince)
{
    // The pass sets a colour, a colour mask and a blend, one GL call each to count.
    Shader* tinted = NewShader("Shader \"Tinted\" { Properties { _Color (\"Tint\", Color) = (1, 1, 1, 1) }"
                               " SubShader { Pass { ColorMask RGB Blend SrcAlpha OneMinusSrcAlpha Color [_Color] } } }");
    ASSERT_TRUE(tinted->IsSupported());
    auto material = [&](float red) {
        Quarn::Material* made = Quarn::Material::CreateMaterial(tinted, 0);
        made->SetColor(FastPropertyName("_Color"), ColorRGBAf(red, 0.0f, 0.0f, 1.0f));
        return made;
    };
    Quarn::Material* red = material(1.0f);
    Quarn::Material* alsoRed = material(1.0f);
    Quarn::Material* dark = material(0.25f);
    const float black[4] = { 0.0f, 0.0f, 0.0f, 0.0f };

    struct Case
    {
        const char* name;
        std::function<void()> between;
        // How often each call is expected when the red material is applied a second time.
        int colors, colorMasks, blendFuncs;
    };
    // What counts is the value, not the material: the other red one costs nothing, the dark one a
    // single colour call. Clearing the colour buffer disturbs the write mask, which the pass has
    // at RGB, so just the mask is sent again. After InvalidateState nothing is known and all three
    // calls are sent.
    const Case cases[] = {
        { "nothing", [] {}, 0, 0, 0 },
        { "a material of the same values", [&] { alsoRed->SetPass(0); }, 0, 0, 0 },
        { "a material of another colour", [&] { dark->SetPass(0); }, 1, 0, 0 },
        { "the device's own colour", [&] { Device().SetColor(Vector4f(0, 1, 0, 1)); }, 1, 0, 0 },
        { "a clear of the colour buffer", [&] { Device().Clear(kGfxClearColor, black, 1.0f, 0); }, 0, 1, 0 },
        { "forgotten state", [&] { Device().InvalidateState(); }, 1, 1, 1 },
    };
    for (const Case& c : cases)
    {
        // Brings GL to a known state, so a row does not depend on the one before it.
        red->SetPass(0);
        c.between();
        // Created after the step in between, so it counts only the calls of the second
        // application.
        GLESRecorder recorder;
        red->SetPass(0);
        EXPECT_EQ(recorder.Count("glColor4f"), c.colors) << c.name;
        EXPECT_EQ(recorder.Count("glColorMask"), c.colorMasks) << c.name;
        EXPECT_EQ(recorder.Count("glBlendFunc"), c.blendFuncs) << c.name;
        // Checked even where no call is expected: skipping the call must leave the right colour in
        // place.
        EXPECT_EQ(Device().GetStateCache().color, Vector4f(1, 0, 0, 1)) << c.name;
    }
}

TEST_F(PassTest, GrabPassesCopyTheCameraAndReuseOneTemporary)
{
    // Grabbed pictures live in temporary textures of this manager, so it must exist before the
    // first grab and is cleaned up at the end.
    RenderBufferManager::Initialize();
    ScopedRenderManager renderManager;
    std::unique_ptr<IntShader> shader = Parse("Shader \"Grab\" { SubShader { GrabPass { Name \"base\" } } }");
    ASSERT_NE(shader, nullptr);
    Pass& grab = shader->GetSubShader(0).GetPass(0);
    // Grab passes have their names capitalised too, which is how a use pass finds them.
    EXPECT_EQ(grab.GetName(), "BASE");
    EXPECT_EQ(grab.GetKind(), Pass::kGrabPass);

    // Without a camera nothing happens.
    EXPECT_EQ(grab.ApplyPass(nullptr), nullptr);
    // An id of 0 means no grab texture is held.
    EXPECT_EQ(Pass::GetGrabTextureInstanceID(), 0);

    ResetDevice();
    const float red[4] = { 1, 0, 0, 1 };
    // Fills the framebuffer with a known colour for the copy to be compared with.
    Device().Clear(kGfxClearColor, red, 1.0f, 0);
    const Rectf camera(0, 0, kSize, kSize);
    Matrix4x4f projection;
    projection.SetOrtho(-2, 2, -1, 1, 0.5f, 10);
    // The manager is given the addresses of two locals, so the rectangle is taken back before the
    // test ends.
    GetRenderManager().SetCurrentCameraPixelRect(&camera, &projection);
    EXPECT_EQ(grab.ApplyPass(nullptr), nullptr) << "a grab pass binds no channels";
    const int first = Pass::GetGrabTextureInstanceID();
    ASSERT_NE(first, 0);
    RenderTexture* texture = dynamic_cast<RenderTexture*>(Object::IDToPointer(first));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetWidth(), kSize);
    EXPECT_EQ(texture->GetSettings().m_FilterMode, 1);
    // The result is published in the global table, where any shader can sample it as _GrabTexture.
    TexEnv* env = GetGlobalProperties()->GetTexEnv(FastPropertyName("_GrabTexture"));
    ASSERT_NE(env, nullptr);
    EXPECT_EQ(env->GetTextureID(), texture->GetTextureID());
    EXPECT_EQ(env->GetTexGen(), kTexGenEyeLinear);
    // Halves each clip coordinate and adds 0.5, turning -1 to 1 into 0 to 1. With this projection
    // an eye-space x of -2 becomes -1 and then 0, and x = 2 becomes 1, so eye-linear coordinates
    // land on the matching part of the grabbed picture.
    const float bias[16] = { 0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0.5f, 0.5f, 0.5f, 1 };
    Matrix4x4f expected;
    MultiplyMatrices4x4(reinterpret_cast<const Matrix4x4f*>(bias), &projection, &expected);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(env->GetMatrixValue().matrix[i], expected[i]) << i;

    // The grabbed picture is the framebuffer's.
    RenderTexture::SetActive(texture);
    std::vector<uint8_t> pixels(4);
    glReadPixels(3, 3, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    EXPECT_EQ(pixels, (std::vector<uint8_t> { 255, 0, 0, 255 }));
    RenderTexture::SetActive(nullptr);
    // The tests draw into a framebuffer of their own, so it is bound again by hand after the
    // render texture is released.
    glBindFramebufferOES(GL_FRAMEBUFFER_OES, m_Framebuffer);

    // A second grab hands the first texture back before it takes one.
    EXPECT_EQ(GetRenderBufferManager()->GetTakenCount(), 1);
    // Taking a new texture before handing back the old one would raise the counts to 2.
    grab.ApplyPass(nullptr);
    EXPECT_EQ(GetRenderBufferManager()->GetTakenCount(), 1);
    EXPECT_EQ(GetRenderBufferManager()->GetTextureCount(), 1) << "the handed-back texture is taken again";

    // Forgotten while the manager still exists, so no id of one of its textures outlives it.
    Pass::ForgetGrabTexture();
    EXPECT_EQ(Pass::GetGrabTextureInstanceID(), 0);
    GetRenderManager().SetCurrentCameraPixelRect(nullptr);
    RenderBufferManager::Cleanup();
}
} // namespace Matscript::PassTests
