// Parsed shaders from source on a real device's capabilities: render queues,
// the subshader of each rendering path, dropping what the device cannot run,
// and the construction rules (use passes, fallbacks, dependencies, property
// defaults, pass state, programs, channel bindings), with their messages.

#include "External/matscript/Library/ShaderMessageList.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/GfxDevice/Tests/DeviceTestSupport.h"
#include "Runtime/Shaders/IntShader.h"
#include "Runtime/Shaders/MatscriptPass.h"
#include "Runtime/Shaders/PropertyTable.h"
#include "Runtime/Shaders/ShaderConstruction.h"
#include "Runtime/Shaders/Tests/ShaderTestSupport.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <memory>

namespace Matscript::ParsedShaderTests
{

namespace
{
// Checks what becomes of shader source once it is parsed and built against a device's
// capabilities, without drawing anything. Tests hand source to Parse, which runs ParseShader and
// then PostParse, and compare the resulting IntShader and its messages with exact expectations.
// Shaders that others refer to by name are first made with Listed, which puts them in the mapper
// where use passes, fallbacks and dependencies find them. Some complaints travel another way, so
// those tests capture the log or standard output instead of calling Messages.
class ParsedShaderTest : public DeviceTest
{
protected:
    static void SetUpTestSuite() { SetUpShaderTestClasses(); }
    void SetUp() override
    {
        DeviceTest::SetUp();
        InitializeGlobalShaderProperties();
        // A new mapper for each test keeps shaders listed by one test from being found by name in
        // the next.
        m_Mapper = std::make_unique<ScopedScriptMapper>();
    }
    void TearDown() override
    {
        // The mapper was handed pointers to the listed shaders, so it goes before those objects
        // are deleted, and both go before the device is torn down.
        m_Mapper.reset();
        DeleteAllObjectsKeepingFiles();
        DeviceTest::TearDown();
    }

    // The parse of source, post-parsed; messages in m_Messages.
    std::unique_ptr<IntShader> Parse(const std::string& source)
    {
        // The intermediate form dies when Parse returns while the shader lives on, so the built
        // shader must not depend on it.
        std::unique_ptr<ParserShader> parsed;
        std::unique_ptr<IntShader> shader(ParseShader(source.data(), static_cast<int>(source.size()), parsed, m_Messages));
        // Source that leaves no subshader to run gives null, which is handed on for the caller to
        // check.
        if (shader != nullptr)
            shader->PostParse();
        return shader;
    }
    std::string Messages() const
    {
        // One line per message in the list's own order; an empty result means there were none.
        // Tests compare the whole text, so line number, kind and wording all count.
        std::string text;
        for (const ShaderMessage& m : m_Messages.GetMessages())
            text += std::to_string(m.line) + (m.warning ? " warning: " : " error: ") + m.text + "\n";
        return text;
    }
    // A listed shader asset made from source.
    Shader* Listed(const std::string& source)
    {
        // The caller does not free the shader; TearDown deletes it with the other objects.
        Shader* shader = NewShader(source);
        m_Mapper->Add(shader);
        return shader;
    }

    std::unique_ptr<ScopedScriptMapper> m_Mapper;
    // The same list goes into each parse, and the tests expect it to hold the messages of the
    // latest parse alone.
    ShaderMessageList m_Messages;
};

// Both arguments are pasted in as they are, so tags must bring their own quotes. The shader has a
// single subshader and no fallback.
std::string WithTags(const std::string& subShaderTags, const std::string& passes)
{
    return "Shader \"T\" { SubShader { Tags { " + subShaderTags + " } " + passes + " } }";
}
}

// A plain TEST, since ParseRenderQueue works on the string alone and needs neither device nor
// fixture.
TEST(RenderQueue, NamesWithAnOptionalOffset)
{
    struct Case
    {
        const char* value;
        bool named;
        int queue;
    };
    // The offset is added to the named queue: "Transparent-10" is 3000 - 10 = 2990, and a space
    // before the digits will do as well. A bare number or trailing letters name no queue. Offsets
    // too large for an int are held at its limits, and so is the sum: 2000 plus the largest int
    // stays 2147483647, while 1000 plus the smallest int fits and gives -2147482648.
    const Case cases[] = {
        { "Geometry", true, 2000 }, { "Geometry+1", true, 2001 }, { "Transparent-10", true, 2990 }, { "overlay", true, 4000 },
        { "AlphaTest", true, 2450 }, { "background+0", true, 1000 }, { "Geometry 5", true, 2005 }, { "GeometryX", false, 0 },
        { "2500", false, 0 }, { "", false, 0 }, { "Geometry+99999999999999999999", true, 2147483647 },
        { "Background-99999999999999999999", true, 1000 + (-2147483647 - 1) },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        // A value no row expects, so a write on the failing path shows up.
        int queue = -7;
        EXPECT_EQ(ParseRenderQueue(c.value, queue), c.named);
        EXPECT_EQ(queue, c.named ? c.queue : -7) << "nothing written for a value that names none";
    }
}

TEST_F(ParsedShaderTest, QueueAndProjectorFlagComeFromTheFirstSubShader)
{
    // The second subshader's "Overlay" would give 4000, so 3001 can only come from the first.
    // "TRUE" in capitals checks that the flag's value is read without regard to case.
    std::unique_ptr<IntShader> shader = Parse("Shader \"Q\" { SubShader { Tags { \"Queue\" = \"Transparent+1\" \"IgnoreProjector\" = \"TRUE\" } Pass { } }"
                                              " SubShader { Tags { \"Queue\" = \"Overlay\" } Pass { } } }");
    ASSERT_NE(shader, nullptr) << Messages();
    EXPECT_EQ(shader->GetRenderQueue(), 3001);
    EXPECT_TRUE(shader->GetIgnoreProjector());
    // Asked for as "queue" although the source writes "Queue": tag names match whatever their
    // case.
    EXPECT_EQ(shader->GetTag(ShaderTagNameToID("queue"), true), ShaderTagNameToID("Transparent+1"));

    // An undefined queue is reported to the log and not to the message list, and the shader is
    // still built with the Geometry queue of 2000.
    LogCapture log;
    shader = Parse(WithTags("\"Queue\" = \"GeometryX\"", "Pass { }"));
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(shader->GetRenderQueue(), 2000);
    EXPECT_FALSE(shader->GetIgnoreProjector());
    const std::vector<std::string> messages = log.Take();
    // Asserted rather than expected, because the next line indexes the first message.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].find("Undefined Queue: 'GeometryX'"), 0u) << messages[0];
}

TEST_F(ParsedShaderTest, EachRenderingPathTakesTheFirstSubShaderServingIt)
{
    struct Case
    {
        const char* name;
        const char* subShaders;
        // The subshader index chosen for each path, or -1 for none. The loop below reads
        // kPathCount entries, so the array has to grow if paths are added.
        int paths[4];
        // One mask per subshader, bit n standing for path n. Only entries for existing subshaders
        // are compared, so a lone subshader leaves the second one unread.
        int masks[2];
    };
    // Mask 5 is bits 0 and 2, hence paths 0 and 2 in the first row. A mask bit alone does not win
    // the path: with vertex first, subshader 1 has mask 4 and path 2 still stays -1, whereas the
    // reverse order fills both. In the lightmapped row mask 10 is bits 1 and 3; path 1 is taken
    // from subshader 1 although subshader 0 serves path 0, but path 3 is not.
    const Case cases[] = {
        { "an always pass serves vertex lit and forward", "SubShader { Pass { } }", { 0, -1, 0, -1 }, { 5, 0 } },
        { "forward first, vertex second",
            "SubShader { Pass { Tags { \"LightMode\" = \"ForwardBase\" } } } SubShader { Pass { Tags { \"LightMode\" = \"Vertex\" } } }",
            { 1, -1, 0, -1 }, { 4, 1 } },
        { "vertex first, forward second",
            "SubShader { Pass { Tags { \"LightMode\" = \"Vertex\" } } } SubShader { Pass { Tags { \"LightMode\" = \"ForwardBase\" } } }",
            { 0, -1, -1, -1 }, { 1, 4 } },
        { "lightmapped paths stand on their own",
            "SubShader { Pass { Tags { \"LightMode\" = \"Vertex\" } } } SubShader { Pass { Tags { \"LightMode\" = \"VertexLM\" } } "
            "Pass { Tags { \"LightMode\" = \"PrePassBase\" } } }",
            { 0, 1, -1, -1 }, { 1, 10 } },
        { "forward-add and shadow passes serve nothing",
            "SubShader { Pass { Tags { \"LightMode\" = \"ForwardAdd\" } } Pass { Tags { \"LightMode\" = \"ShadowCaster\" } } }",
            { -1, -1, -1, -1 }, { 0, 0 } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<IntShader> shader = Parse(std::string("Shader \"P\" { ") + c.subShaders + " }");
        // A shader is built even when none of its passes serves a path, as the last row needs.
        ASSERT_NE(shader, nullptr) << Messages();
        for (int path = 0; path < kPathCount; ++path)
            EXPECT_EQ(shader->GetPathSubShaderIndex(path), c.paths[path]) << "path " << path;
        for (int i = 0; i < shader->GetSubShaderCount(); ++i)
            EXPECT_EQ(shader->GetSubShader(i).GetPathMask(), c.masks[i]) << "subshader " << i;
    }
}

// What the device cannot run: shadow passes stay uncounted, lightmap-RGBM
// passes go, anything else drops its subshader for the next.
TEST_F(ParsedShaderTest, UnsupportedPassesAreDroppedByTheirKind)
{
    // Two units make any pass with three SetTexture stages one that the device cannot run.
    gGpuCapabilities.maxTextureUnits = 2;
    const std::string threeStages = "SetTexture [_A] SetTexture [_A] SetTexture [_A]";
    // Each subshader meets the limit differently: in a shadow pass, in a lightmap-RGBM pass, in an
    // ordinary pass, and not at all. Three of the four survive, so "LAST" moves from index 3 to
    // index 2.
    std::unique_ptr<IntShader> shader = Parse("Shader \"D\" {"
                                              " SubShader { Pass { } Pass { Tags { \"LightMode\" = \"ShadowCaster\" } " + threeStages + " } }"
                                              " SubShader { Pass { Tags { \"LightMode\" = \"VertexLMRGBM\" } " + threeStages + " } Pass { } }"
                                              " SubShader { Pass { " + threeStages + " } }"
                                              " SubShader { Pass { Name \"LAST\" } } }");
    ASSERT_NE(shader, nullptr) << Messages();
    ASSERT_EQ(shader->GetSubShaderCount(), 3);
    const SubShader& shadow = shader->GetSubShader(0);
    // The vector size counts stored passes and the pass count those in use, so the two differ once
    // a shadow pass is unsupported: 2 against 1.
    EXPECT_EQ(shadow.GetPassVectorSize(), 2) << "the shadow pass stays";
    EXPECT_EQ(shadow.GetPassCount(), 1) << "but does not count";
    const SubShader& lightmapped = shader->GetSubShader(1);
    EXPECT_EQ(lightmapped.GetPassVectorSize(), 1);
    EXPECT_EQ(lightmapped.GetPassCount(), 1);
    EXPECT_EQ(shader->GetSubShader(2).GetPass(0).GetName(), "LAST") << "the third subshader was dropped";
}

TEST_F(ParsedShaderTest, UsePassesSharePassesNamedInCapitals)
{
    // Names are stored in capitals, so "base" and "Base" both become BASE, and "other" lies
    // between them to show that matching passes need not be neighbours.
    Shader* foo = Listed("Shader \"Hidden/Foo\" { SubShader { Pass { Name \"base\" Cull Front } Pass { Name \"other\" } Pass { Name \"Base\" } } }");
    ASSERT_TRUE(foo->IsSupported());
    Pass& base = foo->GetParsedShader().GetSubShader(0).GetPass(0);

    // The shader's name contains a slash itself, so the split falls at the last one: "Hidden/Foo"
    // and "BASE".
    std::unique_ptr<IntShader> shader = Parse("Shader \"U\" { SubShader { UsePass \"Hidden/Foo/BASE\" Pass { } } }");
    ASSERT_NE(shader, nullptr) << Messages();
    const SubShader& subShader = shader->GetSubShader(0);
    ASSERT_EQ(subShader.GetPassCount(), 3) << "both passes named BASE, then its own";
    EXPECT_EQ(&subShader.GetPass(0), &base) << "shared, not copied";
    // One reference belongs to the listed shader and one to the shader using the pass.
    EXPECT_EQ(base.GetReferenceCount(), 2);
    // Listed once, although two of its passes were taken.
    EXPECT_EQ(shader->GetUsedShaders(), std::vector<int> { foo->GetInstanceID() });
    EXPECT_EQ(Messages(), "");

    struct Case
    {
        const char* name;
        std::string usePass;
        std::string message;
    };
    // The requested pass name is not capitalised, so "base" misses the stored BASE. A pass or
    // shader that is not found drops the subshader silently; a name that cannot be split, or whose
    // shader part is 256 characters long, is an error as well.
    const Case cases[] = {
        { "a pass name in other letters", "Hidden/Foo/base", "" },
        { "a shader no one lists", "Hidden/Bar/BASE", "" },
        { "no shader part", "/BASE", "-1 error: UsePass: unable to separate shader/passname part in '/BASE'\n" },
        { "no slash", "BASE", "-1 error: UsePass: unable to separate shader/passname part in 'BASE'\n" },
        { "a shader part of 256 characters", std::string(256, 'x') + "/BASE",
            "-1 error: UsePass: unable to separate shader/passname part in '" + std::string(256, 'x') + "/BASE'\n" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The second subshader keeps the shader buildable, so the test can see that only the first
        // was lost.
        std::unique_ptr<IntShader> dropped =
            Parse("Shader \"U\" { SubShader { UsePass \"" + c.usePass + "\" } SubShader { Pass { Name \"KEPT\" } } }");
        ASSERT_NE(dropped, nullptr) << Messages();
        ASSERT_EQ(dropped->GetSubShaderCount(), 1) << "the subshader with the use pass is dropped";
        EXPECT_EQ(dropped->GetSubShader(0).GetPass(0).GetName(), "KEPT");
        EXPECT_EQ(Messages(), c.message);
    }
    shader.reset();
    EXPECT_EQ(base.GetReferenceCount(), 1) << "released with the shader that shared it";

    // A shader's use pass of itself finds nothing while it is being parsed.
    Shader* self = Listed("Shader \"Self\" { SubShader { Pass { Name \"ONE\" } } }");
    // The first script does have a pass ONE. Had the use pass found it, both subshaders would
    // remain and the count would be 2.
    ASSERT_TRUE(self->SetScript("Shader \"Self\" { SubShader { UsePass \"Self/ONE\" } SubShader { Pass { Name \"OWN\" } } }"));
    EXPECT_EQ(self->GetParsedShader().GetSubShaderCount(), 1);
    EXPECT_EQ(self->GetParsedShader().GetSubShader(0).GetPass(0).GetName(), "OWN");
}

TEST_F(ParsedShaderTest, FallbacksAndDependenciesAreFoundByName)
{
    Shader* lit = Listed("Shader \"Lit\" { SubShader { Pass { Name \"L1\" } } SubShader { Pass { Name \"L2\" } } }");
    Shader* helper = Listed("Shader \"Helper\" { SubShader { Pass { } } }");

    ::testing::internal::CaptureStdout();
    // Names that are not found are printed to standard output, so the parse runs between starting
    // and ending a capture. "Helper" is found and must print nothing.
    std::unique_ptr<IntShader> shader =
        Parse("Shader \"F\" { SubShader { Pass { Name \"OWN\" } } Fallback \"Lit\" Dependency \"Helper\" = \"Helper\" Dependency \"Gone\" = \"Nowhere\" }");
    const std::string console = ::testing::internal::GetCapturedStdout();
    ASSERT_NE(shader, nullptr) << Messages();
    // The fallback's subshaders are appended after the shader's own: 1 + 2 = 3.
    ASSERT_EQ(shader->GetSubShaderCount(), 3);
    EXPECT_EQ(shader->GetSubShader(1).GetPass(0).GetName(), "L1");
    EXPECT_EQ(shader->GetSubShader(2).GetPass(0).GetName(), "L2");
    // Fallback passes are shared in the same way as use passes, so the addresses are equal.
    EXPECT_EQ(&shader->GetSubShader(1).GetPass(0), &lit->GetParsedShader().GetSubShader(0).GetPass(0));
    // The fallback comes first, then the dependency; the missing one leaves no entry.
    EXPECT_EQ(shader->GetUsedShaders(), (std::vector<int> { lit->GetInstanceID(), helper->GetInstanceID() }));
    EXPECT_EQ(console, "Shader 'F': dependency 'Gone' shader 'Nowhere' not found\n");

    ::testing::internal::CaptureStdout();
    shader = Parse("Shader \"G\" { SubShader { Pass { } } Fallback \"Missing\" }");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Shader 'G': fallback shader 'Missing' not found\n");
    EXPECT_EQ(shader->GetSubShaderCount(), 1);

    // A shader called "Lit" is already listed with two subshaders, so a lookup by name would
    // succeed and give three. The names are compared instead, the fallback is cleared, and the
    // warning goes to the message list.
    shader = Parse("Shader \"Lit\" { SubShader { Pass { } } Fallback \"Lit\" }");
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(Messages(), "0 warning: can't fallback to the same shader name 'Lit'\n");
    EXPECT_EQ(shader->GetFallbackName(), "");
    EXPECT_EQ(shader->GetSubShaderCount(), 1);
}

TEST_F(ParsedShaderTest, PropertyDefaultsAndPassStateAreBuiltFromTheSource)
{
    std::unique_ptr<IntShader> shader = Parse(R"(Shader "S" {
        Properties {
            _Range ("Range", Range (0, 10)) = 5
            _Twice ("First", Float) = 1
            _Twice ("Second", Float) = 2
            _Tint ("Tint", Color) = (0.5, 0.25, 1)
            _MainTex ("Main", 2D) = "white" { TexGen EyeLinear Matrix [_Turn] }
        }
        SubShader { Pass { Offset 1.7, 2.9 Cull Off ZWrite Off Blend SrcAlpha OneMinusSrcAlpha AlphaTest Greater [_Range] ColorMask RGB } }
    })");
    ASSERT_NE(shader, nullptr) << Messages();
    const PropertyTable& defaults = shader->GetDefaultProperties();
    EXPECT_EQ(defaults.GetFloats().at(FastPropertyName("_Range")), 5.0f) << "the limits are not kept";
    EXPECT_EQ(defaults.GetFloats().at(FastPropertyName("_Twice")), 2.0f) << "the later default wins";
    // The source gives three components; the fourth is filled with 1.
    EXPECT_EQ(defaults.GetVectors().at(FastPropertyName("_Tint")), Vector4f(0.5f, 0.25f, 1, 1));
    const TexEnv* main = defaults.GetTexEnv(FastPropertyName("_MainTex"));
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->GetTexGen(), kTexGenEyeLinear);
    EXPECT_EQ(main->GetDefaultTextureName(), FastPropertyName("white"));
    // A bracketed matrix is kept as a property name, not as a value.
    EXPECT_EQ(main->GetMatrixValue().property, FastPropertyName("_Turn"));

    const ShaderState& state = shader->GetSubShader(0).GetPass(0).GetState();
    // Of "Offset 1.7, 2.9" the first number stays a float while the second becomes an integer, 2
    // where rounding would give 3.
    EXPECT_EQ(state.GetRaster().slopeScaledDepthBias, 1.7f);
    EXPECT_EQ(state.GetRaster().depthBias, 2) << "truncated";
    EXPECT_EQ(state.GetRaster().cullMode, kCullOff);
    EXPECT_FALSE(state.GetDepth().depthWrite);
    // The source writes no ZTest, so this is the default.
    EXPECT_EQ(state.GetDepth().depthFunc, kFuncLEqual);
    EXPECT_EQ(state.GetBlend().srcBlend, kBlendSrcAlpha);
    // The source names just two blend factors, and the alpha side takes them too.
    EXPECT_EQ(state.GetBlend().dstBlendAlpha, kBlendOneMinusSrcAlpha);
    EXPECT_EQ(state.GetBlend().alphaTestFunc, kFuncGreater);
    EXPECT_EQ(state.GetBlend().colorWriteMask, kColorWriteR | kColorWriteG | kColorWriteB);
    EXPECT_EQ(state.alphaRef.property, FastPropertyName("_Range"));
    // The bracketed reference keeps only the name; the default of 5 is not copied into the value.
    EXPECT_EQ(state.alphaRef.val, 0.0f);
    // No fog of its own: the render settings' fog through the built-in values.
    EXPECT_EQ(state.fogMode, -1);
    EXPECT_EQ(state.fogStart.property, FastPropertyName("quarn_FogStart"));
    EXPECT_EQ(state.fogColor.vectorProperty, FastPropertyName("quarn_FogColor"));
}

TEST_F(ParsedShaderTest, ProgramsAndChannelBindingsThatCannotBeUsed)
{
    struct Case
    {
        const char* name;
        const char* source;
        bool built;
        const char* messages;
    };
    // A null shader always has a stated cause here unless Fallback Off silences the warning. An
    // unknown program is quoted by its first ten characters, "mystery co". The refused binding
    // prints channel numbers: source 0, the vertex, to target 5, the first texture unit. Generic
    // attributes accept a name that is no channel.
    const Case cases[] = {
        { "programs of known kinds run nowhere here",
            "Shader \"P\" { SubShader { Pass { Program \"vp\" { SubProgram \"gles \" { \"!!GLES\" } } } } }", false,
            "-1 warning: No subshaders can run on this graphics card\n" },
        { "the same, silently after Fallback Off",
            "Shader \"P\" { SubShader { Pass { Program \"vp\" { SubProgram { \"!!ARBvp1.0\" } } } } Fallback Off }", false, "" },
        // Reported while the pass is built, so the subshader is dropped as well.
        { "an unknown program kind is an error",
            "Shader \"P\" { SubShader { Pass { Program \"fp\" { SubProgram { \"mystery code\" } } } } }", false,
            "-1 warning: No subshaders can run on this graphics card\n-1 error: Unrecognized program string: mystery co ...\n" },
        { "a channel bound where it cannot go", "Shader \"B\" { SubShader { Pass { BindChannels { Bind \"vertex\", TexCoord0 } } } }", false,
            "0 error: Invalid channel binding (0 to 5)\n" },
        { "any name to a generic attribute", "Shader \"B\" { SubShader { Pass { BindChannels { Bind \"foo\", Attr3 } } } }", true, "" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<IntShader> shader = Parse(c.source);
        EXPECT_EQ(shader != nullptr, c.built);
        EXPECT_EQ(Messages(), c.messages);
        // Only the Attr3 row gets here. Another row that builds would meet the same checks, so
        // they would have to move into the table.
        if (shader != nullptr)
        {
            const ChannelBindings& channels = shader->GetSubShader(0).GetPass(0).GetChannels();
            // Attr3 is target 16. It is marked as used so the binding is not lost, while its
            // source stays -1 because "foo" names no channel.
            EXPECT_NE(channels.GetTargetMask() & (1u << 16), 0u);
            EXPECT_EQ(channels.GetSource(16), -1) << "used without a source";
        }
    }
}
} // namespace Matscript::ParsedShaderTests
