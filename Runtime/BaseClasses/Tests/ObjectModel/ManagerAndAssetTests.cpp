/*
 * Exercises the manager table and the plain asset classes on objects made directly with NewObject,
 * without game objects around them. The fixture only makes sure the classes are registered; it has
 * no TearDown, so a test that creates objects deletes them itself. That matters most for managers,
 * because the table is shared by the whole process and a slot left filled would be seen by later
 * tests.
 */
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/TextAsset.h"
#include "Runtime/BaseClasses/Tests/ObjectModel/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/Tests/ObjectModel/StandInClasses.h"
#include "Runtime/Serialize/TypeTree.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class ManagerAndAssetTest : public ::testing::Test
{
protected:
    void SetUp() override { EnsureObjectModelInitialized(); }
};
} // namespace

TEST_F(ManagerAndAssetTest, TableClassIDsFollowTheSlotOrder)
{
    const int expected[kManagerCount] = { 129, 13, 78, 11, 94, 116, 30, 5, 71, 98, 55, 141, 52, 47, 147, 149, 155, 29, 104, 127, 157 };
    for (int i = 0; i < kManagerCount; ++i)
        EXPECT_EQ(GetManagerTable().classIDs[i], expected[i]) << "slot " << i;
}

TEST_F(ManagerAndAssetTest, DestroyingAManagerEmptiesItsSlot)
{
    ManagerTable& table = GetManagerTable();
    StandIn::Scene* scene = NewObject<StandIn::Scene>();
    StandIn::TimeManager* time = NewObject<StandIn::TimeManager>();
    // The slots are filled by hand, but from here on the test does not write to the table, so a
    // slot that turns null was emptied by the deletion itself.
    table.managers[kSceneManager] = scene;
    table.managers[kTimeManager] = time;
    EXPECT_EQ(GetManagerFromTable(kSceneManager), scene);
    EXPECT_EQ(GetGameManagerPtr(kTimeManager), time);
    EXPECT_STREQ(scene->GetName(), "Scene");
    EXPECT_STREQ(time->GetName(), "TimeManager");

    DeleteObjectLowLevel(scene);
    EXPECT_EQ(GetManagerFromTable(kSceneManager), nullptr);
    // Deleting one manager must leave the other slots alone.
    EXPECT_EQ(GetManagerFromTable(kTimeManager), time);
    DeleteObjectLowLevel(time);
    EXPECT_EQ(GetManagerFromTableOrNull(kTimeManager), nullptr);
}

TEST_F(ManagerAndAssetTest, NoObjectIsAPrefab)
{
    EditorExtension* extension = NewObject<EditorExtension>();
    TextAsset* text = NewObject<TextAsset>();
    EXPECT_FALSE(extension->IsPrefab());
    EXPECT_FALSE(text->IsPrefab());
    DeleteObjectLowLevel(extension);
    DeleteObjectLowLevel(text);
}

TEST_F(ManagerAndAssetTest, SetScriptCheckedDropsHighBytesOnlyFromInvalidText)
{
    struct Case
    {
        const char* name;
        std::string text;
        bool keepAsIs;
        std::string stored;
    };
    // One invalid sequence condemns the whole text: in "x\x7F\x80y" the stray 0x80 makes it
    // invalid, so 0x7F goes as well and "xy" remains. Valid text keeps its high bytes, as does
    // invalid text when keepAsIs is set. "a\xE9" "b" is split in two because a hex escape would
    // otherwise swallow the b as a further digit.
    const Case cases[] = {
        { "valid two-byte sequence", "a\xC3\xA9", false, "a\xC3\xA9" },
        { "lone high byte", "a\xE9" "b", false, "ab" },
        { "lone high byte kept as is", "a\xE9" "b", true, "a\xE9" "b" },
        { "DEL and above go", "x\x7F\x80y", false, "xy" },
        { "truncated sequence", "ok\xE2\x82", false, "ok" },
        { "overlong encoding", "\xC0\xAFz", false, "z" },
        { "encoded surrogate", "\xED\xA0\x80q", false, "q" },
        { "four-byte sequence", "\xF0\x9F\x98\x80", false, "\xF0\x9F\x98\x80" },
        { "empty", "", false, "" },
    };
    TextAsset* asset = NewObject<TextAsset>();
    for (const Case& c : cases)
    {
        // Dropping bytes still counts as success, and each call replaces the text of the case
        // before it.
        EXPECT_TRUE(asset->SetScriptChecked(c.text, c.keepAsIs)) << c.name;
        EXPECT_EQ(asset->GetScript(), c.stored) << c.name;
    }
    EXPECT_TRUE(asset->SetScript("plain"));
    EXPECT_EQ(asset->GetScript(), "plain");
    EXPECT_EQ(asset->GetScriptName(), "");
    DeleteObjectLowLevel(asset);
}

TEST_F(ManagerAndAssetTest, NamedObjectKeepsItsStringWhenGivenTheSameName)
{
    TextAsset* asset = NewObject<TextAsset>();
    asset->SetName("A name long enough to live on the heap");
    const char* storage = asset->GetName();
    asset->SetName("A name long enough to live on the heap");
    // Compares addresses, not text: a pointer obtained from GetName has to survive setting an
    // equal name.
    EXPECT_EQ(asset->GetName(), storage);
    asset->SetName(nullptr);
    EXPECT_STREQ(asset->GetName(), "");
    DeleteObjectLowLevel(asset);
}

TEST_F(ManagerAndAssetTest, TextAssetRoundTripsAndDescribesItsFields)
{
    TextAsset* asset = NewObject<TextAsset>();
    asset->SetName("Readme");
    asset->SetScript("line one\nline two");
    asset->SetPathName("Assets/Readme.txt");

    std::vector<UInt8> first = WriteObjectBytes(*asset);
    TextAsset* copy = NewObject<TextAsset>();
    ASSERT_TRUE(ReadObjectBytes(*copy, first));
    EXPECT_STREQ(copy->GetName(), "Readme");
    EXPECT_EQ(copy->GetScript(), "line one\nline two");
    EXPECT_EQ(copy->GetPathName(), "Assets/Readme.txt");
    // Writing the copy again compares the complete output, which also catches a difference that
    // the three getters do not show.
    EXPECT_EQ(WriteObjectBytes(*copy), first);

    TypeTree tree;
    GenerateObjectTypeTree(*asset, tree);
    EXPECT_EQ(tree.m_Type, "TextAsset");
    // Has to stop the test on a mismatch, because the loop below indexes the three names by child.
    ASSERT_EQ(tree.m_Children.size(), 3u);
    const char* names[] = { "m_Name", "m_Script", "m_PathName" };
    int i = 0;
    for (const TypeTree& child : tree.m_Children)
    {
        EXPECT_EQ(child.m_Name, names[i++]);
        EXPECT_EQ(child.m_Type, "string");
    }
    DeleteObjectLowLevel(asset);
    DeleteObjectLowLevel(copy);
}
