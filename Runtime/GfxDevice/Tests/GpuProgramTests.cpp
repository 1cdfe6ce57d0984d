// GPU program sources on a device that runs none: classification by prefix,
// one report per distinct source, and the parameter lists programs declare.

#include "External/matscript/Library/ShaderMessageList.h"
#include "Runtime/GfxDevice/GpuProgram.h"

#include <gtest/gtest.h>

namespace
{
// Feeds program sources and parameter declarations to the GPU program code and checks what comes
// back. Create runs one source with standard output captured and gathers the returned pointer, the
// console text and the reported messages into a Created, which the tests compare piece by piece.
// Creation remembers sources between calls, so a case that expects a report needs a source not
// created earlier in the same process. The parameter test needs no source and fills a
// GpuProgramParameters directly.
struct Created
{
    GpuProgram* program;
    std::string console;
    std::vector<std::string> messages;
};

Created Create(const std::string& source)
{
    ShaderMessageList messages;
    ::testing::internal::CaptureStdout();
    GpuProgram* program = CreateGpuProgram(source, messages);
    // GetCapturedStdout also ends the capture, so it has to run after the program is created and
    // before another capture starts.
    Created created { program, ::testing::internal::GetCapturedStdout(), {} };
    for (const ShaderMessageList::Message& message : messages.GetMessages())
    {
        EXPECT_EQ(message.line, -1);
        created.messages.push_back(message.text);
    }
    return created;
}
}

TEST(GpuProgramTest, SourcesAreClassifiedByPrefix)
{
    EXPECT_FALSE(IsGpuProgramSupported());
    struct Case
    {
        const char* source;
        bool unrecognized;
    };
    // The version is part of the prefix: vs_2_0 is recognised and vs_4_0 is not. A cut-off marker
    // such as !!GLS fails too, and so does the empty string.
    const Case cases[] = {
        { "!!ARBvp1.0\nMOV result.position, vertex.position;", false },
        { "3.0-!!ARBfp1.0 ...", false },
        { "!!GLSL\n#ifdef VERTEX", false },
        { "!!GLES", false },
        { "vs_2_0\ndcl_position v0", false },
        { "ps_dx11", false },
        { "sce_fp_rsx", false },
        { "!!GLS", true },
        { "vs_4_0", true },
        { "", true },
        { "!!error", true },
        { "MOV r0, r1", true },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(IsGpuProgramStringUnrecognized(c.source), c.unrecognized);
    }
}

TEST(GpuProgramTest, EachDistinctSourceIsReportedOnce)
{
    struct Case
    {
        std::string source;
        std::string console;
        std::vector<std::string> messages;
    };
    // The report quotes the first ten characters, so "plain words, not a program" becomes "plain
    // word ...", while "short" is quoted whole and still gets the dots. The !!error source prints
    // to the console but adds no message.
    const Case cases[] = {
        { "!!GLES\nvoid main() {}", "", {} },
        { "vs_2_0 dcl_position v0", "", {} },
        { "!!error", "Shader had programs with errors, disabling subshader\n", {} },
        { "", "", { "Empty program string" } },
        { "plain words, not a program", "", { "Unrecognized program string: plain word ..." } },
        { "short", "", { "Unrecognized program string: short ..." } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.source);
        const Created first = Create(c.source);
        EXPECT_EQ(first.program, nullptr);
        EXPECT_EQ(first.console, c.console);
        EXPECT_EQ(first.messages, c.messages);
        const Created again = Create(c.source);
        EXPECT_EQ(again.program, nullptr);
        EXPECT_EQ(again.console, "");
        EXPECT_TRUE(again.messages.empty());
    }

    // The obsolete kind says so when checked and when it first enters the cache.
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(IsGpuProgramStringUnrecognized("!!ATIfs1.0 old"));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "@TODO: found ATIfs1.0 shader; those are not supported anymore\n");
    // The check above printed its line without entering the source in the cache, so the first
    // creation still prints and the second is silent.
    EXPECT_EQ(Create("!!ATIfs1.0 old").console, "@TODO: found ATIfs1.0 shader; those are not supported anymore\n");
    EXPECT_EQ(Create("!!ATIfs1.0 old").console, "");
    GpuProgram::Release(nullptr);
}

TEST(GpuProgramTest, ParametersAreRecordedWithBuiltinMatrixSlots)
{
    GpuProgramParameters parameters;
    parameters.AddVectorParam("_MainTex_ST", 3, 4);
    parameters.AddVectorParam("_Detail_ST", 4, 3);
    parameters.AddVectorParam("_ST", 5, 4);
    ASSERT_EQ(parameters.GetScaleOffsets().size(), 1u) << "only a 4-component vector named like a texture's scale and offset";
    EXPECT_EQ(parameters.GetScaleOffsets()[0].vectorIndex, 3);
    EXPECT_EQ(parameters.GetScaleOffsets()[0].texture, FastPropertyName("_MainTex"));
    EXPECT_EQ(parameters.GetVectorParams().size(), 3u);
    // A vector takes 16 whatever its component count: 3 x 16 = 48.
    EXPECT_EQ(parameters.GetValuesSize(), 48);

    parameters.AddMatrixParam(0, "glstate_matrix_mvp", 4, 4);
    parameters.AddMatrixParam(4, "glstate_matrix_texture7", 4, 3);
    EXPECT_TRUE(parameters.GetMatrixParams().empty());
    // Built-in matrices fill slots and take no room among the values.
    EXPECT_EQ(parameters.GetValuesSize(), 48);
    EXPECT_EQ(parameters.GetBuiltinMatrix(0).index, 0);
    EXPECT_EQ(parameters.GetBuiltinMatrix(14).index, 4);
    EXPECT_EQ(parameters.GetBuiltinMatrix(14).columns, 3);
    EXPECT_EQ(parameters.GetBuiltinMatrix(1).index, -1);
    parameters.AddMatrixParam(8, "_MyMatrix", 4, 4);
    ASSERT_EQ(parameters.GetMatrixParams().size(), 1u);
    EXPECT_EQ(parameters.GetMatrixParams()[0].name, FastPropertyName("_MyMatrix"));
    // A matrix of the program's own does take room: 48 + 64 = 112.
    EXPECT_EQ(parameters.GetValuesSize(), 112);

    parameters.AddTextureParam(1, "_MainTex", 2);
    EXPECT_EQ(parameters.GetTextureParams()[0].unit, 1);
    EXPECT_EQ(parameters.GetValuesSize(), 208);
}
