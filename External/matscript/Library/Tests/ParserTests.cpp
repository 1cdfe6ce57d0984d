// The grammar through the parse driver: a corpus with one small shader per
// construct parses cleanly, and the rules that decide what a pass receives
// (inheritance, copy-back, combiner words, tags, programs) hold; errors come
// with their exact text and line.

#include "External/matscript/Library/MatscriptParser.h"
#include "External/matscript/Library/ShaderMessageList.h"
#include "External/matscript/Library/Tests/TestNames.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace Matscript::ParserTests
{
using MatscriptTest::KeywordIndex;
using MatscriptTest::PropertyID;
using MatscriptTest::TagID;

namespace
{
// Parses small shader sources, from strings and from files, and checks the resulting tree and the
// exact messages. Parse runs ParseShaderSource and returns a Parsed, which owns the tree and the
// message list; InPass wraps pass commands in the smallest shader that can hold them. Messages
// flattens the list into one text, so a single comparison covers number, order, line, severity and
// wording. A null shader means that the parse failed, so it has to be ruled out before anything is
// read through Pass. The reverse does not hold: some errors are listed while the shader is still
// returned.
const int kRendererGLES11 = 7;

// Holds the tree through a unique_ptr, so it can be moved but not copied, and references taken
// from it end with it.
struct Parsed
{
    std::unique_ptr<ParserShader> shader;
    ShaderMessageList messages;

    // The cast is unchecked: the index must name an ordinary pass, not a use pass or a grab pass,
    // and shader must not be null. An index out of range throws from at(), which fails the test
    // instead of reading past the end.
    const ParserPass& Pass(size_t subShader, size_t pass) const
    {
        return static_cast<const ParserPass&>(*shader->subShaders.at(subShader)->passes.at(pass));
    }
    // One line per message in the list's own order, by line and then by text, for example "2
    // error: Parse error: syntax error". Expected texts must follow that order, not the order in
    // which the messages arose.
    std::string Messages() const
    {
        std::string text;
        for (const ShaderMessage& m : messages.GetMessages())
            text += std::to_string(m.line) + (m.warning ? " warning: " : " error: ") + m.text + "\n";
        return text;
    }
};

// The renderer number decides which named subprograms survive; the default, 7, keeps the d3d9 and
// the gles ones alike.
Parsed Parse(const std::string& text, int renderer = kRendererGLES11)
{
    Parsed parsed;
    parsed.shader = ParseShaderSource(text.data(), static_cast<int>(text.size()), renderer, MatscriptTest::Names(), parsed.messages);
    return parsed;
}

// The four literals of a vector that names no property.
std::array<float, 4> Literal(const ParserVector& vector)
{
    // A reference can stand for the whole vector or for a single component, and -1 marks neither,
    // so both levels are checked before the numbers are taken as literals.
    EXPECT_EQ(vector.property, -1);
    std::array<float, 4> values {};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(vector.components[i].property, -1);
        values[i] = vector.components[i].value;
    }
    return values;
}

std::string InPass(const std::string& commands)
{
    return "Shader \"T\" { SubShader { Pass { " + commands + " } } }";
}
}

namespace
{
// The parse of a source file, which must parse without messages.
Parsed ParseCleanFile(const std::filesystem::path& path)
{
    // Binary mode keeps the line breaks as they are in the file, so the scanner sees its real
    // bytes.
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    Parsed parsed = Parse(text.str());
    // ASSERT cannot be used in a function that returns a value, so a failed parse is only recorded
    // here and the callers assert that shader is not null before they use it.
    EXPECT_NE(parsed.shader, nullptr) << parsed.Messages();
    EXPECT_EQ(parsed.Messages(), "");
    return parsed;
}
}

TEST(MatscriptParser, TheCorpusParsesWithoutMessages)
{
    // Each entry of the directory is parsed, without a filter on its extension, and must be named
    // "Corpus/" plus its file name without the extension. A file added here has to keep to that.
    const std::filesystem::path corpus = QUARN_SOURCE_DIR "/External/matscript/Library/Tests/Corpus";
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus))
    {
        SCOPED_TRACE(entry.path().filename().string());
        Parsed parsed = ParseCleanFile(entry.path());
        ASSERT_NE(parsed.shader, nullptr);
        EXPECT_EQ(parsed.shader->name, "Corpus/" + entry.path().stem().string());
        // The current name is global state of the parser and must match the parse that has just
        // ended.
        EXPECT_EQ(GetCurrentShaderName(), parsed.shader->name);
        ++count;
    }
    // Keeps the test from passing on a directory that has lost its files; the loop alone would
    // succeed with nothing to parse.
    EXPECT_GE(count, 12);
}

// The shaders of the content, the game's and the engine's default resources,
// belong to the corpus as well.
TEST(MatscriptParser, TheContentsShadersParseWithoutMessages)
{
    const std::filesystem::path content = QUARN_SOURCE_DIR "/Content";
    int count = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(content))
    {
        // Content holds other files as well, so only regular files with the extension .shader are
        // parsed, at any depth.
        if (!entry.is_regular_file() || entry.path().extension() != ".shader")
            continue;
        SCOPED_TRACE(entry.path().string());
        Parsed parsed = ParseCleanFile(entry.path());
        ASSERT_NE(parsed.shader, nullptr);
        EXPECT_FALSE(parsed.shader->name.empty());
        ++count;
    }
    EXPECT_GE(count, 11);
}

TEST(MatscriptParser, AnEmptyPassHasTheRootState)
{
    Parsed parsed = Parse(InPass(""));
    ASSERT_NE(parsed.shader, nullptr) << parsed.Messages();
    ASSERT_EQ(parsed.shader->subShaders.size(), 1u);
    ASSERT_EQ(parsed.shader->subShaders[0]->passes.size(), 1u);
    const ParserState& state = parsed.Pass(0, 0).state;
    // The numbers are the scanner's values: 4 is less-equal, as for "ZTest True", and mask 15 is
    // RGBA. Cull 2 is the default, as against 0 for Off and 1 for Front, and fog mode -1 is
    // Global.
    EXPECT_EQ(state.zTest, 4);
    EXPECT_TRUE(state.zWrite);
    EXPECT_EQ(state.cull, 2);
    EXPECT_EQ(state.srcBlend, 1);
    EXPECT_EQ(state.dstBlend, 0);
    EXPECT_EQ(state.colorMask, 15);
    EXPECT_EQ(state.fogMode, -1);
    // Fog settings start out as property references rather than literals, so a pass that sets no
    // fog takes them from the engine's fog properties.
    EXPECT_EQ(state.fogStart.property, PropertyID("quarn_FogStart"));
    EXPECT_EQ(state.fogColor.property, PropertyID("quarn_FogColor"));
    EXPECT_EQ(Literal(state.color), (std::array<float, 4> { 0, 0, 0, 1 }));
    EXPECT_EQ(state.alphaTest, 0);
}

// A block starts with the state around it and gives it back at its closing brace. The category's
// Cull Off therefore reaches its own subshader but not the next one, where cull is 2 again, and
// Blend Off in the second pass leaves dstBlend at 1 for the third.
TEST(MatscriptParser, StateIsInheritedFromCategoriesAndEarlierCommands)
{
    Parsed parsed = Parse("Shader \"T\" {\n"
                          "  Category { Cull Off SubShader { Pass { } } }\n"
                          "  SubShader { Blend One One Name \"base\" Pass { } Pass { Blend Off } Pass { Name \"own\" } }\n"
                          "}");
    ASSERT_NE(parsed.shader, nullptr) << parsed.Messages();
    EXPECT_EQ(parsed.Pass(0, 0).state.cull, 0) << "from the category";
    const ParserState& first = parsed.Pass(1, 0).state;
    EXPECT_EQ(first.cull, 2) << "after the category's brace";
    EXPECT_EQ(first.srcBlend, 1);
    EXPECT_EQ(first.dstBlend, 1);
    // Names are stored in upper case, so "base" becomes "BASE"; a pass without a Name of its own
    // takes the one set in its subshader.
    EXPECT_EQ(first.name, "BASE");
    EXPECT_EQ(parsed.Pass(1, 1).state.dstBlend, 0) << "Blend Off in the second pass";
    EXPECT_EQ(parsed.Pass(1, 1).state.name, "BASE");
    EXPECT_EQ(parsed.Pass(1, 2).state.name, "OWN");
    EXPECT_EQ(parsed.Pass(1, 2).state.dstBlend, 1) << "the second pass's Blend Off stayed in it";
}

// Diffuse is written in the Material block and changes; ambient keeps its root value, and the
// Color set before the block is still there after it. Likewise Mode Off changes the fog mode and
// leaves the density a property reference.
TEST(MatscriptParser, MaterialAndFogBlocksCopyBackOnlyTheirFields)
{
    Parsed parsed = Parse(InPass("Color (1,1,1,1) Material { Diffuse (1, 0, 0, 1) } Fog { Mode Off }"));
    ASSERT_NE(parsed.shader, nullptr) << parsed.Messages();
    const ParserState& state = parsed.Pass(0, 0).state;
    EXPECT_EQ(Literal(state.diffuse), (std::array<float, 4> { 1, 0, 0, 1 }));
    EXPECT_EQ(Literal(state.ambient), (std::array<float, 4> { 0, 0, 0, 1 }));
    EXPECT_EQ(Literal(state.color), (std::array<float, 4> { 1, 1, 1, 1 }));
    EXPECT_EQ(state.fogMode, 0);
    EXPECT_EQ(state.fogDensity.property, PropertyID("quarn_FogDensity")) << "the fog properties stay";

    // Settings that belong elsewhere cannot be written inside these blocks.
    Parsed wrong = Parse(InPass("Material { Cull Off }"));
    EXPECT_EQ(wrong.shader, nullptr);
    EXPECT_EQ(wrong.Messages(), "1 error: Parse error: syntax error\n");
}

// With one expression the colour and the alpha word are equal. After a comma the second expression
// gives the alpha word, and its sources are read as alpha: in "previous, texture" the texture is 1
// + 4 = 5 and the unused last source is previous alpha, 4.
TEST(MatscriptParser, CombinersBecomeWords)
{
    struct Case
    {
        const char* combine;
        unsigned color, alpha;
    };
    // From the top byte down: scale, first source, operation, last source. "texture * primary
    // Double" is 02 01 01 03. A source byte adds 4 for alpha and 8 for "one -", so "one - texture
    // alpha" is 8 + 4 + 1 = 0D. With three sources the operation byte holds the middle source in
    // its low bits and the form in its high bits: 80 for lerp, A0 for multiply and add, C0 for "+
    // -", E0 for subtract. Primary is 3, which gives A3, C3 and E3.
    const Case cases[] = {
        { "texture * primary Double", 0x02010103u, 0x02010103u },
        { "previous, texture", 0x01000000u, 0x01050004u },
        { "texture + previous Quad", 0x04010200u, 0x04010200u },
        { "texture + - previous", 0x01010300u, 0x01010300u },
        { "texture - one - previous", 0x01010408u, 0x01010408u },
        { "texture Dot3 primary", 0x01010603u, 0x01010603u },
        { "texture Dot3RGBA primary", 0x01010703u, 0x01010703u },
        { "texture lerp (constant alpha) previous", 0x01018600u, 0x01018600u },
        { "texture * primary + previous", 0x0101A300u, 0x0101A300u },
        { "texture * primary + - previous", 0x0101C300u, 0x0101C300u },
        { "texture * primary - previous", 0x0101E300u, 0x0101E300u },
        { "one - texture alpha", 0x010D0000u, 0x010D0000u },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.combine);
        Parsed parsed = Parse(InPass(std::string("SetTexture [_T] { combine ") + c.combine + " }"));
        ASSERT_NE(parsed.shader, nullptr) << parsed.Messages();
        const ParserTextureStage& stage = parsed.Pass(0, 0).stages.at(0);
        EXPECT_EQ(stage.colorCombiner, c.color);
        EXPECT_EQ(stage.alphaCombiner, c.alpha);
        EXPECT_EQ(stage.textureProperty, PropertyID("_T"));
    }
    // A stage may stand without braces, and one without a combine gets the words for the texture
    // alone: 01 in the colour word, 05 in the alpha word.
    Parsed plain = Parse(InPass("SetTexture [_A] SetTexture [_B] { ConstantColor [_Tint] Matrix [_M] }"));
    ASSERT_NE(plain.shader, nullptr) << plain.Messages();
    EXPECT_EQ(plain.Pass(0, 0).stages.at(0).colorCombiner, 0x01010000u) << "the texture alone";
    EXPECT_EQ(plain.Pass(0, 0).stages.at(0).alphaCombiner, 0x01050004u);
    const ParserTextureStage& second = plain.Pass(0, 0).stages.at(1);
    EXPECT_TRUE(second.hasConstantColor);
    EXPECT_EQ(second.constantColor.property, PropertyID("_Tint"));
    EXPECT_EQ(second.matrixProperty, PropertyID("_M"));
}

// The pass starts with the subshader's tags, and its own block adds names but does not replace
// inherited ones, so Queue stays Transparent.
TEST(MatscriptParser, EarlierTagsWinOverLaterBlocks)
{
    Parsed parsed = Parse("Shader \"T\" { SubShader { Tags { \"Queue\" = \"Transparent\" }\n"
                          "Pass { Tags { \"queue\" = \"Geometry\" \"LightMode\" = \"Vertex\" \"LightMode\" = \"Always\" } } } }");
    ASSERT_NE(parsed.shader, nullptr) << parsed.Messages();
    const ParserTagMap& tags = parsed.Pass(0, 0).state.tags;
    EXPECT_EQ(tags.at(TagID("Queue")), TagID("Transparent"));
    EXPECT_EQ(tags.at(TagID("LightMode")), TagID("Always")) << "within a block the later assignment replaces";
    // The tags of the pass do not travel back up: the subshader still has its single Queue tag.
    EXPECT_EQ(parsed.shader->subShaders[0]->tags.size(), 1u);
}

TEST(MatscriptParser, PropertiesKeepTheirKindsAndDefaults)
{
    Parsed parsed = Parse("Shader \"T\" { Properties {\n"
                          " _V (\"v\", Float) = (1, 2, 3)\n _F (\"f\", Float) = 2.5\n _R (\"r\", Range (-1, 2)) = 0.5\n"
                          " _T (\"t\", 2D) = \"bump\" { TexGen CubeReflect Cube }\n } SubShader { Pass { } } }");
    ASSERT_NE(parsed.shader, nullptr) << parsed.Messages();
    const auto& properties = parsed.shader->properties;
    ASSERT_EQ(properties.size(), 4u);
    EXPECT_EQ(properties[0].kind, ParserProperty::kVector) << "a float with a vector default is a vector";
    // The source gives three components; the fourth is filled with 1.
    EXPECT_EQ(properties[0].values[3], 1.0f);
    EXPECT_EQ(properties[1].kind, ParserProperty::kFloat);
    EXPECT_EQ(properties[1].values[0], 2.5f);
    EXPECT_EQ(properties[2].kind, ParserProperty::kRange);
    // A range stores its default first and then its two limits.
    EXPECT_EQ(std::vector<float>(properties[2].values, properties[2].values + 3), (std::vector<float> { 0.5f, -1, 2 }));
    // The source names 2D before the default and Cube inside the braces; 2 is the value for 2D,
    // where Cube would be 4.
    EXPECT_EQ(properties[3].texture.dimension, 2) << "the dimension after the parenthesis wins";
    EXPECT_EQ(properties[3].texture.texGen, 4);
    EXPECT_EQ(properties[3].texture.defaultTexture, "bump");
}

// Slot 1 holds the "vp" block and slot 2 the "fp" block; a null slot means the pass has no such
// block.
TEST(MatscriptParser, ProgramBlocksFillTheirSlots)
{
    Parsed twice = Parse(InPass("Program \"vp\" { SubProgram { \"!!first\" } }\nProgram \"vp\" { SubProgram { \"!!second\" } }"));
    // A duplicate block is an error in the list but does not stop the parse: the shader comes back
    // and the later block has replaced the earlier one. A caller must therefore look at HasErrors
    // as well as at the pointer.
    ASSERT_NE(twice.shader, nullptr);
    EXPECT_EQ(twice.Messages(), "2 error: Shader program of type 'vp' already exists\n");
    ASSERT_NE(twice.Pass(0, 0).programs[1], nullptr);
    EXPECT_EQ(twice.Pass(0, 0).programs[1]->at(0)->source, "!!second");

    Parsed unknown = Parse(InPass("Program \"gp\" { }"));
    EXPECT_EQ(unknown.Messages(), "1 error: Shader program had errors\n");

    // Outside a pass a program block is dropped when the next pass starts.
    Parsed outside = Parse("Shader \"T\" { SubShader { Program \"fp\" { SubProgram { \"x\" } } Pass { } } }");
    ASSERT_NE(outside.shader, nullptr) << outside.Messages();
    EXPECT_EQ(outside.Pass(0, 0).programs[2], nullptr);

    // A named subprogram is kept only for its renderer.
    const std::string named = InPass("Program \"fp\" { SubProgram \"d3d9 \" { \"a\" } SubProgram \"gles \" { \"b\" } }");
    EXPECT_EQ(Parse(named, kRendererGLES11).Pass(0, 0).programs[2]->size(), 2u) << "this device skips none";
    Parsed gles20 = Parse(named, 8);
    ASSERT_EQ(gles20.Pass(0, 0).programs[2]->size(), 1u);
    EXPECT_EQ(gles20.Pass(0, 0).programs[2]->at(0)->source, "b");
    // An empty list is not the same as a null slot, so a reader of the slot has to expect both.
    EXPECT_EQ(Parse(named, 5).Pass(0, 0).programs[2]->size(), 0u) << "every skipped: the block is stored empty";

    // The order of the items matters. The SetTexture items come last because the scanner then
    // stays in the texture block, where another SetTexture and the source string are still
    // recognised but words such as Float are not. The number before a reference is the index and
    // the one after a matrix reference is the row count, so "Matrix 4 [_M] 3" has index 4 and
    // three rows.
    Parsed items = Parse(InPass("Program \"vp\" { SubProgram { Keywords { \"SHADOWS_SCREEN\" \"LIGHTMAP_ON\" } Matrix 4 [_M] 3 Float 2 [_F] "
                                "ConstBuffer \"cb\" 32 Vector 1 [_V] SetTexture [_A] 2D SetTexture 3 [_B] Cube \"src\" } }"));
    ASSERT_NE(items.shader, nullptr) << items.Messages();
    const ParserSubProgram& sub = *items.Pass(0, 0).programs[1]->at(0);
    // Each keyword sets the bit of its index, and the bits are combined into one mask.
    EXPECT_EQ(sub.keywordMask, (1u << KeywordIndex("SHADOWS_SCREEN")) | (1u << KeywordIndex("LIGHTMAP_ON")));
    EXPECT_EQ(sub.matrixParams.at(0).rowCount, 3);
    EXPECT_EQ(sub.vectorParams.at(0).componentCount, 1);
    EXPECT_EQ(sub.constantBuffers.at(0).vectorParams.at(0).name, "_V") << "later parameters go into the constant buffer";
    EXPECT_EQ(sub.textureParams.at(0).unit, 0);
    EXPECT_EQ(sub.textureParams.at(1).unit, 3);
    EXPECT_EQ(sub.source, "src");

    // After a SetTexture item the scanner stays in the texture block.
    Parsed trapped = Parse(InPass("Program \"vp\" { SubProgram { SetTexture [_A] 2D\nFloat 0 [_F] } }"));
    EXPECT_EQ(trapped.shader, nullptr);
    EXPECT_EQ(trapped.Messages(), "2 error: Parse error: syntax error\n");
}

// A pass refuses to bind the vertex source, 0, to the target TexCoord0, 5, while a program stores
// the same pair unchecked.
TEST(MatscriptParser, ChannelBindingsAreCheckedInPassesOnly)
{
    Parsed invalid = Parse(InPass("BindChannels { Bind \"vertex\", TexCoord0 Bind \"foo\", Attr3 Bind \"texcoord1\", texcoord1 }"));
    ASSERT_NE(invalid.shader, nullptr);
    EXPECT_EQ(invalid.Messages(), "0 error: Invalid channel binding (0 to 5)\n");
    // The invalid pair is not stored; Attr3 is used without a source.
    EXPECT_EQ(invalid.Pass(0, 0).state.channels, (ParserChannelBindings { { kParserChannelNone, 16 }, { kParserChannelTexCoord1, 6 } }));

    Parsed program = Parse(InPass("Program \"vp\" { SubProgram { Bind \"vertex\" TexCoord0 } }"));
    EXPECT_EQ(program.Messages(), "");
    EXPECT_EQ(program.Pass(0, 0).programs[1]->at(0)->channels, (ParserChannelBindings { { kParserChannelVertex, 5 } }));
}

// Source names match in any case, and TEXCOORD without a digit is the first set. These are source
// numbers, not the targets of a Bind: texcoord1 is source 4 but target 6. An unknown, empty or
// null name gives -1, and so does a longer name that merely begins with a known one.
TEST(MatscriptParser, ChannelNames)
{
    struct Case { const char* name; int channel; };
    const Case cases[] = {
        { "VERTEX", 0 }, { "normal", 1 }, { "Color", 2 }, { "TEXCOORD", 3 }, { "texcoord1", 4 },
        { "TANGENT", 5 }, { "TEXCOORD2", -1 }, { "", -1 }, { "VERTEXVERTEXVERTEX", -1 }, { nullptr, -1 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetVertexChannelByName(c.name), c.channel) << (c.name ? c.name : "null");
}

// The line is that of the token the grammar could not accept: for the empty subshader it is 3,
// where the closing brace stands, not 2, where the block begins.
TEST(MatscriptParser, SyntaxErrorsFailWithTheirLine)
{
    struct Case
    {
        const char* name;
        std::string text;
        std::string messages;
    };
    const Case cases[] = {
        { "an empty subshader", "Shader \"T\" {\n SubShader {\n }\n}", "3 error: Parse error: syntax error\n" },
        { "ZTest On", "Shader \"T\" {\nSubShader { Pass { ZTest On } } }", "2 error: Parse error: syntax error\n" },
        { "a high byte ends the input", "Shader \"T\" { \xC3 }", "1 error: Parse error: syntax error\n" },
        { "an open comment", "Shader \"T\" { /* \n", "2 error: Parse error: Block comment not closed (EOF in comment)\n2 error: Parse error: syntax error\n" },
        { "the texture-block trap", "Shader \"T\" { Properties {\n_A (\"a\", 2D) = \"white\"\n_C (\"c\", Color) = (1,1,1,1)\n} SubShader { Pass { } } }",
            "3 error: Parse error: syntax error\n" },
        { "a warning alone", "Shader \"T\" {\n#warning careful\nSubShader { Pass { } } }", "2 warning: careful\n" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Parsed parsed = Parse(c.text);
        EXPECT_EQ(parsed.Messages(), c.messages);
        // In these rows a missing shader and a listed error go together; the warning alone leaves
        // the shader in place.
        EXPECT_EQ(parsed.shader == nullptr, parsed.messages.HasErrors());
    }
}

namespace
{
// The first subprogram of the vertex block in the first pass. The reference points into parsed,
// and the block must exist, as the slot is not checked for null.
const ParserSubProgram& VertexProgram(const Parsed& parsed)
{
    return *parsed.Pass(0, 0).programs[ParserPass::kProgramVertex]->at(0);
}
}

// Converting a float beyond the int range to int is undefined in C++, so every whole number in the
// grammar has to be clamped before the conversion. Each row covers one place that reads such a
// number.
TEST(MatscriptParser, WholeNumbersBeyondTheIntRangeStopAtItsEnds)
{
    // A lambda without captures converts to this plain function pointer, so each row can name the
    // field it checks.
    typedef int (*Read)(const Parsed&);
    struct Case
    {
        const char* name;
        std::string text;
        Read read;
        int value;
        std::string messages;
    };
    auto program = [](const std::string& items) { return InPass("\nProgram \"vp\" { SubProgram { " + items + " } }"); };
    // The messages show the number as a rounded float, not the digits of the source: 99999999999
    // appears as 1e+11. A fraction within the range is cut off without a warning, so 200.9 becomes
    // 200.
    const Case cases[] = {
        { "LOD", "Shader \"T\" { SubShader {\nLOD 99999999999999999999 Pass { } } }",
            [](const Parsed& p) { return p.shader->subShaders.at(0)->lod; }, INT_MAX,
            "2 warning: LOD 1e+20 is beyond the integer range; clamped to 2147483647\n" },
        { "negative LOD", "Shader \"T\" { SubShader { LOD -3000000000 Pass { } } }",
            [](const Parsed& p) { return p.shader->subShaders.at(0)->lod; }, INT_MIN,
            "1 warning: LOD -3e+09 is beyond the integer range; clamped to -2147483648\n" },
        { "LOD in range truncates", "Shader \"T\" { SubShader { LOD 200.9 Pass { } } }",
            [](const Parsed& p) { return p.shader->subShaders.at(0)->lod; }, 200, "" },
        { "Float index", program("Float 99999999999 [_F]"), [](const Parsed& p) { return VertexProgram(p).vectorParams.at(0).index; }, INT_MAX,
            "2 warning: Float index 1e+11 is beyond the integer range; clamped to 2147483647\n" },
        { "Vector index", program("Vector -99999999999 [_V]"), [](const Parsed& p) { return VertexProgram(p).vectorParams.at(0).index; }, INT_MIN,
            "2 warning: Vector index -1e+11 is beyond the integer range; clamped to -2147483648\n" },
        { "Matrix index", program("Matrix 99999999999 [_M]"), [](const Parsed& p) { return VertexProgram(p).matrixParams.at(0).index; }, INT_MAX,
            "2 warning: Matrix index 1e+11 is beyond the integer range; clamped to 2147483647\n" },
        { "Matrix rows", program("Matrix 2 [_M] 99999999999"), [](const Parsed& p) { return VertexProgram(p).matrixParams.at(0).rowCount; }, INT_MAX,
            "2 warning: Matrix rows 1e+11 is beyond the integer range; clamped to 2147483647\n" },
        { "SetTexture unit", program("SetTexture 99999999999 [_A] 2D"), [](const Parsed& p) { return VertexProgram(p).textureParams.at(0).unit; }, INT_MAX,
            "2 warning: SetTexture unit 1e+11 is beyond the integer range; clamped to 2147483647\n" },
        { "ConstBuffer size", program("ConstBuffer \"cb\" 99999999999"), [](const Parsed& p) { return VertexProgram(p).constantBuffers.at(0).size; }, INT_MAX,
            "2 warning: ConstBuffer size 1e+11 is beyond the integer range; clamped to 2147483647\n" },
        { "BindCB index", program("BindCB \"cb\" -99999999999"), [](const Parsed& p) { return VertexProgram(p).constantBufferBindings.at(0).second; }, INT_MIN,
            "2 warning: BindCB index -1e+11 is beyond the integer range; clamped to -2147483648\n" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Parsed parsed = Parse(c.text);
        ASSERT_NE(parsed.shader, nullptr) << parsed.Messages();
        EXPECT_EQ(c.read(parsed), c.value);
        EXPECT_EQ(parsed.Messages(), c.messages);
    }

    // A line number too long for an int: the lines after it count from the clamp.
    Parsed line = Parse("Shader \"T\" {\n#line 99999999999\nSubShader { Pass { ZTest On } } }");
    // The warning stands at the directive's own line, 2, and the syntax error after it at the
    // clamped line, so sorting by line puts the warning first.
    EXPECT_EQ(line.Messages(), "2 warning: #line number is beyond the integer range; clamped to 2147483647\n"
                               "2147483647 error: Parse error: syntax error\n");
}

// Every cut of a source that uses the three directives, as a truncated file
// gives it: each ends in a shader or in an error message, never in a crash.
TEST(MatscriptParser, EveryPrefixOfADirectiveSourceEndsCleanly)
{
    const std::string source = "Shader \"P\" {\n"
                               "#line 7\n"
                               "#warning mind the gap\n"
                               "SubShader { LOD 100 Pass { Cull Off } }\n"
                               "#line 40 \n"
                               "Fallback Off\n"
                               "#error stop here\n"
                               "}\n";
    // Runs from the empty text up to and including the whole source.
    for (size_t length = 0; length <= source.size(); ++length)
    {
        SCOPED_TRACE(source.substr(0, length));
        Parsed parsed = Parse(source.substr(0, length));
        EXPECT_TRUE(parsed.shader != nullptr || parsed.messages.HasErrors());
        // Only a cut after the closing brace parses; its #error is then in the list.
        EXPECT_EQ(parsed.shader != nullptr, length + 1 >= source.size());
    }
    EXPECT_EQ(Parse(source).Messages(), "7 warning: mind the gap\n41 error: stop here\n");
    // The same source cut before the #error and closed by hand: the warning is all that is left.
    Parsed without = Parse(source.substr(0, source.find("#error")) + "}");
    ASSERT_NE(without.shader, nullptr) << without.Messages();
    EXPECT_EQ(without.Messages(), "7 warning: mind the gap\n");
}

// The parser's stack has a fixed limit, and running into it must end in a message like any other
// failure. 3000 open categories exceed it, 300 do not.
TEST(MatscriptParser, DeepNestingExhaustsTheParserStack)
{
    std::string deep = "Shader \"T\" { ";
    for (int i = 0; i < 3000; ++i)
        deep += "Category { ";
    Parsed parsed = Parse(deep);
    EXPECT_EQ(parsed.shader, nullptr);
    // The categories are never closed, yet this is no syntax error: the stack runs out before the
    // parser reaches the end of the input.
    EXPECT_EQ(parsed.Messages(), "1 error: Parse error: memory exhausted\n");

    std::string fine = "Shader \"T\" { ";
    for (int i = 0; i < 300; ++i)
        fine += "Category { ";
    fine += "SubShader { Cull Front Pass { } }";
    for (int i = 0; i < 300; ++i)
        fine += " }";
    fine += " }";
    Parsed nested = Parse(fine);
    ASSERT_NE(nested.shader, nullptr) << nested.Messages();
    // Cull Front, 1, is set below 300 levels of inherited state and still reaches the pass.
    EXPECT_EQ(nested.Pass(0, 0).state.cull, 1);
}

TEST(MatscriptParser, FallbacksDependenciesAndPassKinds)
{
    Parsed parsed = Parse("Shader \"T\" { SubShader { UsePass \"Other/BASE\" GrabPass { Name \"grab\" } Pass { } }\n"
                          "Fallback \"Diffuse\", 2 Dependency \"Base\" = \"B\" }");
    ASSERT_NE(parsed.shader, nullptr) << parsed.Messages();
    EXPECT_EQ(parsed.shader->fallbackName, "Diffuse");
    EXPECT_FALSE(parsed.shader->fallbackOff);
    ASSERT_EQ(parsed.shader->dependencies.size(), 1u);
    EXPECT_EQ(parsed.shader->dependencies[0], std::make_pair(std::string("Base"), std::string("B")));
    // Use passes, grab passes and ordinary passes share one list in source order; kind tells which
    // type an entry may be cast to.
    const auto& passes = parsed.shader->subShaders[0]->passes;
    ASSERT_EQ(passes.size(), 3u);
    EXPECT_EQ(passes[0]->kind, ParserBasePass::kUsePass);
    EXPECT_EQ(static_cast<const ParserUsePass&>(*passes[0]).name, "Other/BASE");
    EXPECT_EQ(static_cast<const ParserGrabPass&>(*passes[1]).name, "GRAB");
    EXPECT_EQ(passes[2]->kind, ParserBasePass::kPass);
    // The temporary Parsed lives until the end of the full expression, so reading the flag through
    // it is valid. Off is a keyword here, not a quoted shader name.
    EXPECT_TRUE(Parse("Shader \"T\" { SubShader { Pass { } } Fallback Off }").shader->fallbackOff);
}
} // namespace Matscript::ParserTests
