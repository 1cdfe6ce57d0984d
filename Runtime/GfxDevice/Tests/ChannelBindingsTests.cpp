// Channel bindings of shader passes, and the built-in parameter tables that
// turn property indices back into names.

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ChannelBindings.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

TEST(ChannelBindings, StartsEmptyAndDirect)
{
    // With nothing bound, every source reads -1 and both masks are zero. IsDirect still answers
    // true, so an unbound target does not count against it; only a target bound to a channel other
    // than its natural one does.
    ChannelBindings bindings;
    for (int target = 0; target < kVertexTargetCount; ++target)
        EXPECT_EQ(bindings.GetSource(target), -1);
    EXPECT_EQ(bindings.GetTargetMask(), 0u);
    EXPECT_EQ(bindings.GetSourceMask(), 0u);
    EXPECT_TRUE(bindings.IsDirect());
}

TEST(ChannelBindings, DirectOnlyWhileEveryTargetHasItsNaturalChannel)
{
    ChannelBindings bindings;
    // Bind takes the channel first and the target second. Later tests pass plain integers for
    // both, so the compiler would not catch swapped arguments.
    bindings.Bind(kVertexChannelVertex, kVertexTargetPosition);
    bindings.Bind(kVertexChannelColor, kVertexTargetColor);
    EXPECT_TRUE(bindings.IsDirect());

    // The second coordinate set feeding unit 0 is a legal binding but not the natural one, so a
    // single such pair is enough to end directness.
    bindings.Bind(kVertexChannelTexCoord1, kVertexTargetTexCoord0);
    EXPECT_FALSE(bindings.IsDirect());
    // Targets 1, 2 and 5 give 2 + 4 + 32 = 38. Writing the bits as numbers also pins the numbering
    // of the position, color and first texture coordinate targets.
    EXPECT_EQ(bindings.GetTargetMask(), (1u << 1) | (1u << 2) | (1u << 5));

    // Removing the one unnatural pair must bring directness back, so the answer has to follow the
    // current bindings and not remember an earlier mismatch.
    bindings.Unbind(kVertexTargetTexCoord0);
    EXPECT_TRUE(bindings.IsDirect());
    EXPECT_EQ(bindings.GetSource(kVertexTargetTexCoord0), -1);
    // The source mask remembers what was ever bound.
    EXPECT_EQ(bindings.GetSourceMask(), (1u << kVertexChannelVertex) | (1u << kVertexChannelColor) | (1u << kVertexChannelTexCoord1));
}

TEST(ChannelBindings, MergeBindsWhatTheOtherBinds)
{
    ChannelBindings a;
    a.Bind(kVertexChannelVertex, kVertexTargetPosition);
    ChannelBindings b;
    // The natural target of this channel is 5, so target 8 makes b indirect, and the merge has to
    // carry that over to a, which is direct until then.
    b.Bind(kVertexChannelTexCoord0, 8); // texture unit 3
    b.Bind(kVertexChannelNormal, kVertexTargetNormal);
    // b leaves the position target unbound. Its -1 there must not overwrite the binding a already
    // has.
    a.MergeFrom(b);
    EXPECT_EQ(a.GetSource(kVertexTargetPosition), kVertexChannelVertex);
    EXPECT_EQ(a.GetSource(kVertexTargetNormal), kVertexChannelNormal);
    EXPECT_EQ(a.GetSource(8), kVertexChannelTexCoord0);
    EXPECT_FALSE(a.IsDirect());
    // Targets and channels outside the tables are ignored, never written.
    a.Bind(kVertexChannelVertex, kVertexTargetCount);
    // The position target already holds the vertex channel, so a channel number of 9 that got
    // through would replace it and show in the last check.
    a.Bind(9, kVertexTargetPosition);
    a.Unbind(-1);
    EXPECT_EQ(a.GetSource(kVertexTargetPosition), kVertexChannelVertex);
}

TEST(ChannelBindings, NaturalTargets)
{
    // The index is the channel and the value its target. The order is not the same on both sides:
    // channel 1 goes to target 3 and channel 2 to target 2.
    const int natural[kVertexChannelCount] = { 1, 3, 2, 5, 6, 7 };
    for (int channel = 0; channel < kVertexChannelCount; ++channel)
    {
        // Trying every pair also proves the negatives: channel 3 must answer true at target 5 and
        // false at all the others.
        for (int target = 0; target < kVertexTargetCount; ++target)
            EXPECT_EQ(IsNaturalChannelTarget(channel, target), natural[channel] == target) << channel << " " << target;
    }
}

TEST(BuiltinShaderParams, NameTables)
{
    struct Case { const char* (*lookup)(int); int index; const char* name; };
    // These spot checks pin positions, so a row inserted into a table shifts the later names and
    // fails here. Texel-size vectors start at 59, which puts texture 12 at vector 59 + 12 = 71.
    const Case cases[] = {
        { GetBuiltinVectorName, 0, "glstate_light0_diffuse" },
        { GetBuiltinVectorName, 16, "glstate_lightmodel_ambient" },
        { GetBuiltinVectorName, 24, "quarn_Ambient" },
        { GetBuiltinVectorName, 42, "_Time" },
        { GetBuiltinVectorName, 58, "quarn_FogColor" },
        { GetBuiltinVectorName, 59, "white_TexelSize" },
        { GetBuiltinVectorName, 71, "_HaloFalloff_TexelSize" },
        { GetBuiltinVectorName, 73, "_GUIClipTexture_TexelSize" },
        { GetBuiltinMatrixName, 0, "_WorldToCamera" },
        { GetBuiltinMatrixName, 11, "_LightMatrix0" },
        { GetBuiltinMatrixName, 15, "quarn_World2Shadow3" },
        { GetBuiltinTextureName, 0, "white" },
        { GetBuiltinTextureName, 7, "bump" },
        { GetBuiltinTextureName, 12, "_HaloFalloff" },
        { GetBuiltinProgramMatrixName, 0, "glstate_matrix_mvp" },
        { GetBuiltinProgramMatrixName, 14, "glstate_matrix_texture7" },
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.lookup(c.index), c.name) << c.index;

    // Each texel-size vector belongs to the built-in texture of the same position.
    for (int i = 0; i < kBuiltinTextureCount; ++i)
        EXPECT_EQ(std::string(GetBuiltinVectorName(kBuiltinVecTexelSizeFirst + i)), std::string(GetBuiltinTextureName(i)) + "_TexelSize");
    // A set drops repeats, so one duplicated name leaves it smaller than the table.
    std::set<std::string> vectors;
    for (int i = 0; i < kBuiltinVectorCount; ++i)
        vectors.insert(GetBuiltinVectorName(i));
    EXPECT_EQ(vectors.size(), static_cast<std::size_t>(kBuiltinVectorCount)) << "vector names are unique";
}

TEST(BuiltinShaderParams, ResetZeroesAllButTheLightPositions)
{
    BuiltinShaderParams params;
    // Dirtying one vector and one matrix element first makes the zeros below the work of Reset and
    // not just of construction.
    params.GetVector(20)[2] = 5.0f;
    params.GetMatrix(11)[15] = 3.0f;
    params.Reset();
    for (int i = 0; i < kBuiltinVectorCount; ++i)
    {
        // Vectors 4 to 7 come back as 1, 0, 0, 0, while their neighbours 3 and 8 are zero
        // throughout.
        const bool lightPosition = i >= 4 && i <= 7;
        EXPECT_EQ(params.GetVector(i)[0], lightPosition ? 1.0f : 0.0f) << i;
        EXPECT_EQ(params.GetVector(i)[1] + params.GetVector(i)[2] + params.GetVector(i)[3], 0.0f) << i;
    }
    for (int i = 0; i < kBuiltinMatrixCount; ++i)
        for (int k = 0; k < 16; ++k)
            EXPECT_EQ(params.GetMatrix(i)[k], 0.0f);
    EXPECT_EQ(params.GetTexEnv(0).GetTextureID(), 0);
    EXPECT_EQ(params.GetTexEnv(0).GetDimension(), kTexDimNone);
    EXPECT_EQ(params.GetTexEnv(0).GetDeclaredDimension(), kTexDimAny);
}
