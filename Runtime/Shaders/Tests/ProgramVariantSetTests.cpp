// Program variant sets on a device that runs no GPU programs: a set is never
// usable; recognised program kinds yield no program, others a device error
// and a refused program.

#include "External/matscript/Library/ShaderMessageList.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Shaders/ProgramVariantSet.h"

#include <gtest/gtest.h>

namespace ProgramVariantSetTests
{

using Matscript::Program;
using Matscript::ProgramVariantSet;

TEST(ProgramVariantSet, NoProgramOfThisDeviceIsEverUsable)
{
    ShaderMessageList messages;
    // The set is counted by references and made with new. It starts with one reference, so the
    // single Retain at the end needs two Releases, and the test has no delete.
    auto* set = new ProgramVariantSet(4);
    EXPECT_FALSE(set->IsUsable()) << "no programs";
    set->AddProgram(nullptr, 0);
    EXPECT_FALSE(set->HasPrograms()) << "a null program changes nothing";

    auto* program = new Program();
    // The error quotes only the start of the string, here the eleven characters "plain text ",
    // followed by three dots.
    program->Create("plain text without a known prefix", messages);
    EXPECT_EQ(program->GetGpuProgram(), nullptr);
    ASSERT_EQ(messages.GetMessages().size(), 1u);
    EXPECT_EQ(messages.GetMessages().begin()->text, "Unrecognized program string: plain text ...");
    EXPECT_EQ(messages.GetMessages().begin()->line, -1);
    // The set takes the program over and destroys it on refusal, so the pointer must not be used
    // after this call. HasPrograms turns true all the same while GetCount stays 0, so the two are
    // not interchangeable.
    set->AddProgram(program, 1u << 6);
    EXPECT_TRUE(set->HasPrograms());
    EXPECT_TRUE(set->IsRejected());
    EXPECT_FALSE(set->IsUsable());
    EXPECT_EQ(set->GetCount(), 0) << "the refused program is destroyed";

    ChannelBindings bindings;
    set->MergeChannelBindings(bindings);
    EXPECT_FALSE(set->UsesShadowKeywords());
    EXPECT_EQ(bindings.GetTargetMask(), 0u);
    set->Retain();
    set->Release();
    set->Release();
}

TEST(ProgramVariantSet, ProgramsStartOverOnCreate)
{
    ShaderMessageList messages;
    Program program;
    // A binding and a parameter go in first, so the empty mask and list below show that Create
    // clears both even when the string ends in an error.
    program.GetChannels().Bind(kVertexChannelVertex, kVertexTargetPosition);
    program.GetParameters().AddVectorParam("_Color", 0, 4);
    program.Create("", messages);
    EXPECT_EQ(program.GetChannels().GetTargetMask(), 0u);
    EXPECT_TRUE(program.GetParameters().GetVectorParams().empty());
    ASSERT_EQ(messages.GetMessages().size(), 1u);
    EXPECT_EQ(messages.GetMessages().begin()->text, "Empty program string");
    EXPECT_FALSE(IsGpuProgramStringUnrecognized("!!GLES\nvoid main() {}"));
}
} // namespace ProgramVariantSetTests
