// Property names and keywords: the ids that built-in, alias and counter names
// intern to, their names back, the stored form (the name, never the id), the
// keyword registry with its overflow, and interning from two threads at once.

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Serialize/Tests/SerializeFixture.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
struct NamedProperty
{
    DECLARE_SERIALIZE_NO_PPTR(NamedProperty)
    FastPropertyName m_Name;
};

template<class TransferFunction>
void NamedProperty::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Name);
}
}

TEST(FastPropertyName, BuiltinAndAliasNamesInternToTheirKindAndIndex)
{
    struct Case
    {
        const char* name;
        unsigned id;
        const char* nameBack; // what GetName gives for the id
    };
    const Case cases[] = {
        { "_Time", 0x4000002Au, "_Time" },
        { "quarn_FogColor", 0x4000003Au, "quarn_FogColor" },
        { "glstate_light0_diffuse", 0x40000000u, "glstate_light0_diffuse" },
        { "_GUIClipTexture_TexelSize", 0x40000049u, "_GUIClipTexture_TexelSize" },
        { "_WorldToCamera", 0x80000000u, "_WorldToCamera" },
        { "_LightMatrix0", 0x8000000Bu, "_LightMatrix0" },
        { "_World2Shadow", 0x80000002u, "_World2Shadow" },
        { "quarn_World2Shadow", 0x80000002u, "_World2Shadow" },
        { "quarn_World2Shadow1", 0x80000003u, "_World2Shadow1" },
        { "quarn_World2Shadow3", 0x80000005u, "_World2Shadow3" },
        { "white", 0xC0000000u, "white" },
        { "_HaloFalloff", 0xC000000Cu, "_HaloFalloff" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FastPropertyName name(c.name);
        EXPECT_EQ(static_cast<unsigned>(name.index), c.id);
        EXPECT_STREQ(name.GetName(), c.nameBack);
    }
}

TEST(FastPropertyName, OtherNamesCountUpInTheOrderFirstInterned)
{
    // Under ctest each test runs in a process of its own, where the counter
    // starts at 0; run together with others, it starts where they left it.
    const FastPropertyName first("_MyColor");
    const FastPropertyName second("_MyTex");
    const int base = first.index;
    if (::testing::UnitTest::GetInstance()->test_to_run_count() == 1)
    {
        EXPECT_EQ(base, 0);
    }
    EXPECT_EQ(second.index, base + 1);
    EXPECT_EQ(FastPropertyName("_MyColor").index, base) << "a second interning returns the first id";
    EXPECT_EQ(FastPropertyName("_mycolor").index, base + 2) << "names are case-sensitive";
    EXPECT_EQ(FastPropertyName("_Time").index, 0x4000002A) << "built-in names do not advance the counter";
    EXPECT_EQ(FastPropertyName("_Other").index, base + 3);
    EXPECT_STREQ(second.GetName(), "_MyTex");

    EXPECT_STREQ(FastPropertyName().GetName(), "<noninit>");
    // The id after the last one interned (other tests of the process may
    // have interned any number before) names nothing.
    FastPropertyName unknown;
    unknown.index = FastPropertyName("_Highest").index + 1;
    EXPECT_STREQ(unknown.GetName(), "<noninit>");
}

TEST(FastPropertyName, NamePointersStayValidWhileMoreNamesAreInterned)
{
    const char* name = FastPropertyName("_Kept").GetName();
    for (int i = 0; i < 2000; ++i)
        FastPropertyName(("_Filler" + std::to_string(i)).c_str());
    EXPECT_STREQ(name, "_Kept");
    EXPECT_EQ(FastPropertyName("_Kept").GetName(), name);
}

TEST(FastPropertyName, IsStoredAsItsNameNeverItsId)
{
    NamedProperty data;
    FastPropertyName("_Earlier");
    data.m_Name.Init("_MainTex");
    std::vector<UInt8> bytes = WriteToBytes(data);
    ASSERT_EQ(bytes.size(), 4u + 8u + 0u) << "a length and the eight characters, aligned";
    EXPECT_EQ(std::string(bytes.begin() + 4, bytes.begin() + 12), "_MainTex");

    // Reading interns the name: in another process the id could differ, the name not.
    const char* fresh = "_NotYetSeen";
    std::vector<UInt8> freshBytes(4 + 12, 0);
    const UInt32 length = 11;
    std::memcpy(freshBytes.data(), &length, 4);
    std::memcpy(freshBytes.data() + 4, fresh, 11);
    NamedProperty read;
    ASSERT_TRUE(ReadFromBytes(read, freshBytes));
    EXPECT_EQ(read.m_Name, FastPropertyName(fresh));
    EXPECT_EQ(WriteToBytes(read), freshBytes);

    TypeTree tree;
    TypeTreeTransfer transfer(tree, 0, &data, sizeof(data));
    transfer.BeginTransfer("Base", "NamedProperty", &data, kNoTransferFlags);
    data.Transfer(transfer);
    transfer.EndTransfer();
    const TypeTree* node = GetTypeTreeChild(tree, "m_Name");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->m_Type, "FastPropertyName");
    ASSERT_NE(GetTypeTreeChild(tree, "m_Name.name"), nullptr);
    EXPECT_EQ(GetTypeTreeChild(tree, "m_Name.name")->m_Type, "string");
}

TEST(BuiltinNameTables, SearchesWriteTheIndexOnlyOnAHit)
{
    int index = -7;
    EXPECT_TRUE(IsBuiltinVectorName("_SinTime", &index));
    EXPECT_EQ(index, 43);
    EXPECT_TRUE(IsBuiltinMatrixName("quarn_World2Shadow2", &index));
    EXPECT_EQ(index, 4) << "an alias answers its storage slot";
    EXPECT_TRUE(IsBuiltinTextureName("grey", nullptr));
    index = -7;
    EXPECT_FALSE(IsBuiltinTextureName("Grey", &index));
    EXPECT_FALSE(IsBuiltinVectorName("white", &index));
    EXPECT_EQ(index, -7);
}

TEST(ShaderKeywords, BuiltinKeywordsComeFirstAndOverflowIsSilent)
{
    // Whatever is asked first, the fifteen built-in keywords are registered first.
    CleanupShaderKeywords();
    EXPECT_EQ(GetShaderKeywordIndex("MY_FIRST"), 15);
    EXPECT_EQ(GetShaderKeywordIndex("SHADOWS_SCREEN"), 7);
    EXPECT_EQ(GetShaderKeywordIndex("SOFTPARTICLES_ON"), 14);
    EXPECT_EQ(GetShaderKeywordIndex("SPOT"), 0);
    EXPECT_EQ(GetShaderKeywordIndex("spot"), 16) << "keywords are case-sensitive";
    for (int i = 17; i <= 30; ++i)
        EXPECT_EQ(GetShaderKeywordIndex("K" + std::to_string(i)), i);
    EXPECT_EQ(GetShaderKeywordIndex("ONE_TOO_MANY"), 31);
    EXPECT_EQ(GetShaderKeywordIndex("TWO_TOO_MANY"), 31);
    EXPECT_EQ(GetShaderKeywordIndex("ONE_TOO_MANY"), 31) << "nothing was stored";
    EXPECT_EQ(GetShaderKeywordIndex("K30"), 30);

    CleanupShaderKeywords();
    EXPECT_EQ(GetShaderKeywordIndex("K30"), 15) << "a new registry starts with the built-in keywords again";
    EXPECT_EQ(GetShaderKeywordIndex("LIGHTMAP_ON"), 12);
}

// Material property sheets are read, and their names interned, on the loading
// thread while the main thread interns too. Run under ThreadSanitizer as well.
TEST(FastPropertyName, TwoThreadsInterningAgreeOnEveryId)
{
    const int kNames = 400;
    std::vector<int> ids[2];
    std::vector<const char*> names[2];
    auto intern = [&](int which) {
        for (int i = 0; i < kNames; ++i)
        {
            // The threads walk the names in opposite orders so they meet midway.
            const int n = which == 0 ? i : kNames - 1 - i;
            FastPropertyName name(("_Shared" + std::to_string(n)).c_str());
            ids[which].push_back(name.index);
            names[which].push_back(name.GetName());
            GetShaderKeywordIndex(n % 2 ? "SHADOWS_SOFT" : "THREAD_KEYWORD");
        }
    };
    std::thread loader(intern, 1);
    intern(0);
    loader.join();

    std::vector<bool> seen(2 * kNames, false);
    for (int i = 0; i < kNames; ++i)
    {
        const int mirrored = kNames - 1 - i;
        EXPECT_EQ(ids[0][i], ids[1][mirrored]) << i;
        EXPECT_STREQ(names[0][i], ("_Shared" + std::to_string(i)).c_str());
        const int slot = ids[0][i] - ids[0][0] + kNames;
        ASSERT_GE(slot, 0);
        ASSERT_LT(slot, 2 * kNames);
        EXPECT_FALSE(seen[slot]) << "two names share id " << ids[0][i];
        seen[slot] = true;
    }
    EXPECT_EQ(GetShaderKeywordIndex("THREAD_KEYWORD"), GetShaderKeywordIndex("THREAD_KEYWORD"));
}
