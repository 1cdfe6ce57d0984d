// The scanner, state by state: which words are keywords where, the values
// they carry, the states they switch to, directives, comments, numbers and
// bytes above 0x7F. Each row scans one snippet from the main state.

#include "External/matscript/Library/MatscriptScanner.h"
#include "External/matscript/Library/ShaderMessageList.h"
#include "MatscriptGrammar.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Feeds short snippets to the scanner and compares the tokens, the final line number and the
// messages with expected values. ScanText runs one scan from start to end, and TokenText turns
// each token and its value into a short string such as "cmp:8", so that a row in a table can spell
// out a whole token sequence. The value travels in the global matscriptlval, which the next token
// may overwrite, so it has to be turned into text straight after NextToken. CheckCases starts a
// new scan for each row, which keeps the scanner state of one row out of the next.
std::string TokenText(int token)
{
    switch (token)
    {
        case CMP: return "cmp:" + std::to_string(matscriptlval.ival);
        case MASK: return "mask:" + std::to_string(matscriptlval.ival);
        case SOURCE: return "source:" + std::to_string(matscriptlval.ival);
        case DIM: return "dim:" + std::to_string(matscriptlval.ival);
        case FOGMODE: return "fogmode:" + std::to_string(matscriptlval.ival);
        case CMMODE: return "cmmode:" + std::to_string(matscriptlval.ival);
        case CHANNEL: return "channel:" + std::to_string(matscriptlval.ival);
        case TEXGENMODE: return "texgen:" + std::to_string(matscriptlval.ival);
        case FACTOR: return "factor:" + std::to_string(matscriptlval.ival);
        case SIDE: return "side:" + std::to_string(matscriptlval.ival);
        case NUMBER:
        {
            // %g drops trailing zeros, so "1." reads num:1 and "-.25" reads num:-0.25.
            char text[32];
            std::snprintf(text, sizeof(text), "num:%g", matscriptlval.fval);
            return text;
        }
        case IDENT:
        case STRING:
        case REF:
        {
            // The text is copied into the std::string first, because the scanner's string belongs
            // to whoever takes the token and is freed on the next line. Without the free every
            // name, string and reference would leak.
            std::string text = (token == IDENT ? "id:" : token == STRING ? "str:" : "ref:") + std::string(matscriptlval.str);
            std::free(matscriptlval.str);
            return text;
        }
        case TOK_ON: return "On";
        case TOK_OFF: return "Off";
        case ZTEST: return "ZTest";
        case ALPHATEST: return "AlphaTest";
        case COLORMASK: return "ColorMask";
        case SETTEXTURE: return "SetTexture";
        case COLOR: return "Color";
        case FLOAT: return "Float";
        case RANGE: return "Range";
        case FOG: return "Fog";
        case MODE: return "Mode";
        case BIND: return "Bind";
        case TEXGEN: return "TexGen";
        case COMBINE: return "Combine";
        case ONE: return "One";
        case CULL: return "Cull";
        case COLORMATERIAL: return "ColorMaterial";
        case SHADER: return "Shader";
        case MATRIX: return "Matrix";
        case PASS: return "Pass";
        default: break;
    }
    // A single-character token has its character code as its number, so "{" comes out as '{' in
    // quotes.
    if (token > 0 && token < 128)
        return std::string("'") + static_cast<char>(token) + "'";
    // Tokens without a case above, such as DOUBLE, appear by number; a row that expects one builds
    // the same text from the token's constant.
    return "token:" + std::to_string(token);
}

struct Scan
{
    std::vector<std::string> tokens;
    // The line the scanner had reached when the input ended, not the line of a particular token.
    int line = 0;
    ShaderMessageList messages;
};

// The scanner holds a pointer to scan.messages from BeginScan on, so EndScan must run before the
// result is returned.
Scan ScanText(const std::string& text)
{
    Scan scan;
    Matscript::BeginScan(text.data(), static_cast<int>(text.size()), &scan.messages);
    // Zero or less ends the loop: the end of the input, or a scan that stopped early.
    for (int token = Matscript::NextToken(); token > 0; token = Matscript::NextToken())
        scan.tokens.push_back(TokenText(token));
    scan.line = Matscript::GetCurrentLine();
    Matscript::EndScan();
    return scan;
}

typedef std::vector<std::string> Tokens;

struct Case
{
    const char* name;
    // A std::string rather than a pointer, since Scan works on data and length.
    std::string text;
    Tokens tokens;
};

// Uses EXPECT, so one failing row does not hide the rows after it; the trace names the row.
void CheckCases(const std::vector<Case>& cases)
{
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ScanText(c.text).tokens, c.tokens);
    }
}
}

// ZTest and AlphaTest make the scanner read comparison words. A recognised word ends that state,
// while an unknown one does not: in "ZTest On Less Cull", On is a name, Less still becomes cmp:2,
// and Cull is a keyword again.
TEST(MatscriptLexer, ComparisonState)
{
    CheckCases({
        { "always", "ZTest Always", { "ZTest", "cmp:8" } },
        { "true is less-equal", "ZTest True", { "ZTest", "cmp:4" } },
        { "off", "ZTest Off", { "ZTest", "Off" } },
        { "false", "ztest FALSE", { "ZTest", "Off" } },
        { "on is a name here", "ZTest On", { "ZTest", "id:On" } },
        { "and the state stays", "ZTest On Less Cull", { "ZTest", "id:On", "cmp:2", "Cull" } },
        { "alpha test with a reference", "AlphaTest Greater [_Cutoff]", { "AlphaTest", "cmp:5", "ref:_Cutoff" } },
        { "back to main after the word", "ZTest GEqual Off", { "ZTest", "cmp:7", "Off" } },
    });
}

// The mask is a sum of bits: RGBA is 15 and RGB is 14, which leaves 1 for alpha. The state lasts
// for one mask word, so the A in "RGB A" is already an ordinary name.
TEST(MatscriptLexer, ColourMaskState)
{
    CheckCases({
        { "all", "ColorMask RGBA", { "ColorMask", "mask:15" } },
        { "zero", "ColorMask 0", { "ColorMask", "mask:0" } },
        { "lower case", "ColorMask rgb", { "ColorMask", "mask:14" } },
        { "one word only", "ColorMask RGB A", { "ColorMask", "mask:14", "id:A" } },
        { "off is a name", "ColorMask Off", { "ColorMask", "id:Off" } },
    });
}

// Inside the block a source word followed by exactly one blank and "alpha" is a single token whose
// value is 4 higher: texture is 1, texture alpha is 5. A dimension word such as 2D enters the same
// state, which lasts until a closing brace.
TEST(MatscriptLexer, TextureBlockState)
{
    CheckCases({
        { "alpha source, one blank", "SetTexture [_MainTex] { combine texture alpha }",
            { "SetTexture", "ref:_MainTex", "'{'", "Combine", "source:5", "'}'" } },
        { "two blanks are two words", "SetTexture [_T] { combine texture  alpha }",
            { "SetTexture", "ref:_T", "'{'", "Combine", "source:1", "id:alpha", "'}'" } },
        { "combiner words", "SetTexture [_T] { Combine One - Previous * Primary Double }",
            { "SetTexture", "ref:_T", "'{'", "Combine", "One", "'-'", "source:0", "'*'", "source:3", "token:" + std::to_string(DOUBLE), "'}'" } },
        { "main keywords are names inside", "SetTexture [_T] { Cull } Cull",
            { "SetTexture", "ref:_T", "'{'", "id:Cull", "'}'", "Cull" } },
        { "texgen words switch back to the block", "SetTexture [_T] { TexGen SphereMap Matrix [_M] }",
            { "SetTexture", "ref:_T", "'{'", "TexGen", "texgen:1", "Matrix", "ref:_M", "'}'" } },
        // A texture property without its option braces keeps the block state
        // until the next "}", so the next property's words are names.
        { "the texture-block trap", "_A (\"a\", 2D) = \"white\"\n_C (\"c\", Color) = (1,1,1,1)",
            { "id:_A", "'('", "str:a", "','", "dim:2", "')'", "'='", "str:white", "id:_C", "'('", "str:c", "','", "id:Color", "')'", "'='",
                "'('", "num:1", "','", "num:1", "','", "num:1", "','", "num:1", "')'" } },
        { "braces end the trap", "_A (\"a\", Cube) = \"\" {}\n_C (\"c\", Color)",
            { "id:_A", "'('", "str:a", "','", "dim:4", "')'", "'='", "str:", "'{'", "'}'", "id:_C", "'('", "str:c", "','", "Color", "')'" } },
    });
}

// The same word can mean different things by state: after the comma of a Bind, Color is channel 2,
// and after that channel word it is the main keyword again. Target numbers run on within a family:
// TexCoord0 is 5, so TexCoord7 is 12, and Attr0 is 13, so Attr15 is 28.
TEST(MatscriptLexer, FogColourMaterialAndChannelStates)
{
    CheckCases({
        { "fog block", "Fog { Mode Off Color (1,0,0,1) } Color",
            { "Fog", "'{'", "Mode", "fogmode:0", "Color", "'('", "num:1", "','", "num:0", "','", "num:0", "','", "num:1", "')'", "'}'", "Color" } },
        { "fog modes", "Fog { Mode Exp2 Mode Global }", { "Fog", "'{'", "Mode", "fogmode:3", "Mode", "fogmode:-1", "'}'" } },
        { "colour material skips everything else", "ColorMaterial { junk 12 ( } AmbientAndDiffuse Cull",
            { "ColorMaterial", "cmmode:2", "Cull" } },
        { "channel words", "Bind \"vertex\", vertex Bind \"color\", Color Bind \"texcoord\", TexCoord7 Bind \"x\", Attr15 Color",
            { "Bind", "str:vertex", "','", "channel:1", "Bind", "str:color", "','", "channel:2", "Bind", "str:texcoord", "','", "channel:12",
                "Bind", "str:x", "','", "channel:28", "Color" } },
    });
}

// A minus sign belongs to the number that follows it, but a plus sign does not. A reference is one
// token when it has no blank inside; otherwise the bracket and the names come out separately.
TEST(MatscriptLexer, NumbersPropertyReferencesAndCharacters)
{
    CheckCases({
        { "numbers", "1. .5 -3 -.25 2.75", { "num:1", "num:0.5", "num:-3", "num:-0.25", "num:2.75" } },
        { "a plus sign is its own token", "+1", { "'+'", "num:1" } },
        { "no exponents", "1e5", { "num:1", "id:e5" } },
        { "keywords need a word boundary", "Cull CullX", { "Cull", "id:CullX" } },
        { "references take no blanks", "[_Main Tex]", { "'['", "id:_Main", "id:Tex", "']'" } },
        { "strings span lines", "\"a\nb\" x", { "str:a\nb", "id:x" } },
        { "a byte above 0x7F ends the input", "Cull \xC3 Pass", { "Cull" } },
    });
    // Exact comparison: the result must be the very float the compiler makes of the same literal.
    // ParseNumber itself accepts a leading plus and stops at the first character that is no part
    // of the number.
    EXPECT_EQ(Matscript::ParseNumber("12.5"), 12.5f);
    EXPECT_EQ(Matscript::ParseNumber("-0.1"), -0.1f);
    EXPECT_EQ(Matscript::ParseNumber("+7x"), 7.0f);
}

TEST(MatscriptLexer, CommentsNestAndLinesAreCounted)
{
    CheckCases({
        { "nested", "/* a /* b */ c */ Pass", { "Pass" } },
        { "closed once", "/* a */ */", { "'*'", "'/'" } },
        { "close and reopen", "/* a /* b */* c */ */ Pass", { "Pass" } },
        { "line comment", "// Cull\nPass", { "Pass" } },
    });
    // Four line breaks, one of each form: LF, CR LF, CR and LF CR. A pair counts once, so counting
    // from 1 ends at 5.
    EXPECT_EQ(ScanText("a\nb\r\nc\rd\n\re").line, 5);
    // Breaks inside comments and strings count too, or later messages would name the wrong line.
    EXPECT_EQ(ScanText("/* x\n y \r\n z */ a").line, 3);
    EXPECT_EQ(ScanText("\"x\ny\ny\" a").line, 3);

    Scan open = ScanText("Pass /* never\n closed");
    EXPECT_EQ(open.tokens, (Tokens { "Pass" }));
    ASSERT_EQ(open.messages.GetMessages().size(), 1u);
    EXPECT_EQ(open.messages.GetMessages().begin()->text, "Parse error: Block comment not closed (EOF in comment)");
    EXPECT_EQ(open.messages.GetMessages().begin()->line, 2);
}

TEST(MatscriptLexer, Directives)
{
    Scan numbered = ScanText("#line 40\nPass\nCull");
    EXPECT_EQ(numbered.tokens, (Tokens { "Pass", "Cull" }));
    EXPECT_EQ(numbered.line, 41) << "the line after the directive is line 40";
    // A directive without digits sets the line to 0.
    EXPECT_EQ(ScanText("#line\nPass").line, 0);
    EXPECT_EQ(ScanText("#line 1 2\nPass").line, 12) << "blanks between digits are skipped";
    // The input may end inside the directive: the scan ends there.
    for (const char* atEnd : { "Pass #line", "Pass #line 9", "Pass #line 9 \t" })
    {
        SCOPED_TRACE(atEnd);
        Scan scan = ScanText(atEnd);
        EXPECT_EQ(scan.tokens, (Tokens { "Pass" }));
        EXPECT_TRUE(scan.messages.GetMessages().empty());
    }
    EXPECT_EQ(ScanText("#line 9").line, 9);
    // This is 2 to the power 32, which would wrap to 0 in a 32-bit int; the scanner clamps it and
    // warns instead.
    Scan huge = ScanText("#line 4294967296\nPass");
    EXPECT_EQ(huge.line, INT_MAX);
    ASSERT_EQ(huge.messages.GetMessages().size(), 1u);
    EXPECT_TRUE(huge.messages.GetMessages().begin()->warning);
    EXPECT_EQ(huge.messages.GetMessages().begin()->line, 1) << "named at the directive's own line";
    // The breaks after the directive stand in plain text, in a string and in a comment, so every
    // place that counts lines has to stop at INT_MAX.
    EXPECT_EQ(ScanText("#line 2147483647\na\n\"b\nc\" /* \n */").line, INT_MAX) << "the count stops at the end of the range";

    Scan warned = ScanText("Pass\n#warning hello there\nCull");
    EXPECT_EQ(warned.tokens, (Tokens { "Pass", "Cull" }));
    EXPECT_EQ(warned.line, 2) << "the line break ending the directive is not counted";
    ASSERT_EQ(warned.messages.GetMessages().size(), 1u);
    const ShaderMessage& warning = *warned.messages.GetMessages().begin();
    EXPECT_EQ(warning.text, "hello there");
    EXPECT_EQ(warning.line, 2);
    EXPECT_TRUE(warning.warning);

    // The blanks between the directive and its text are not part of the message.
    Scan failed = ScanText("#error  broken\n");
    EXPECT_FALSE(failed.messages.GetMessages().begin()->warning);
    EXPECT_EQ(failed.messages.GetMessages().begin()->text, "broken");

    struct Unterminated
    {
        const char* text;
        const char* message;
    };
    // A message directive needs some text and a line break after it. The first row has no text,
    // the second no line break; both end the scan, so the Pass on the following line is never
    // delivered.
    for (const Unterminated& u : { Unterminated { "#warning\nPass", "Parse error: #warning not terminated" },
             Unterminated { "#error at the end", "Parse error: #error not terminated" } })
    {
        SCOPED_TRACE(u.text);
        Scan scan = ScanText(u.text);
        EXPECT_TRUE(scan.tokens.empty()) << "the scan ends";
        ASSERT_EQ(scan.messages.GetMessages().size(), 1u);
        EXPECT_EQ(scan.messages.GetMessages().begin()->text, u.message);
        EXPECT_FALSE(scan.messages.GetMessages().begin()->warning);
    }
}
