/*
 * Checks how tag and layer names map to numbers and how TagManager stores them. The storage tests
 * fill a TagSettingsRecord by hand, turn it into bytes with WriteRecord and feed those to the
 * manager through ReadObjectBytes. The result is checked by lookups, or by writing the manager out
 * again and decoding that with ReadRecord. Names are registered through static functions, so the
 * fixture registers the defaults around each test.
 */
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/BaseClasses/Tests/ObjectModel/ObjectModelTestSupport.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The stored form of the tag settings, written by hand to make test files.
struct TagSettingsRecord
{
    DECLARE_SERIALIZE(TagSettings)
    std::vector<std::string> tags;
    std::string layers[kNumLayers];
};

// Must keep the manager's stored order: the tag list, then one string per layer from 0 up. The
// shared "layer" label does no harm, because the tests exchange plain bytes with the manager.
template<class TransferFunction>
void TagSettingsRecord::Transfer(TransferFunction& transfer)
{
    TRANSFER(tags);
    for (std::string& layer : layers)
        transfer.Transfer(layer, "layer");
}

std::vector<UInt8> WriteRecord(TagSettingsRecord& record)
{
    std::vector<UInt8> bytes;
    MemoryCacher cache(bytes);
    BinaryWriteTransfer transfer;
    transfer.Begin(cache);
    record.Transfer(transfer);
    transfer.End();
    return bytes;
}

TagSettingsRecord ReadRecord(std::vector<UInt8>& bytes)
{
    TagSettingsRecord record;
    MemoryCacher cache(bytes);
    BinaryReadTransfer transfer;
    transfer.Init(cache, 0, static_cast<int>(bytes.size()));
    record.Transfer(transfer);
    transfer.End();
    return record;
}

// Names left over from one test would change another's answers: a remaining "Enemy" would break
// the -1 that DefaultTagsAndLayers expects. Hence the defaults are registered on both sides of a
// test.
class TagTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelInitialized();
        TagManager::RegisterDefaultTagsAndLayers();
        // The class registry has to be up by now, because NewObject produces by class ID.
        m_Manager = NewObject<TagManager>();
        GetManagerTable().managers[kTagManager] = m_Manager;
    }
    void TearDown() override
    {
        DestroyAllObjectModelObjects();
        TagManager::RegisterDefaultTagsAndLayers();
    }
    TagManager* m_Manager = nullptr;
};
} // namespace

TEST_F(TagTest, DefaultTagsAndLayers)
{
    struct TagCase
    {
        const char* name;
        int number;
    };
    const TagCase tags[] = {
        { "Untagged", 0 }, { "Respawn", 1 }, { "Finish", 2 }, { "EditorOnly", 3 },
        { "MainCamera", 5 }, { "Player", 6 }, { "GameController", 7 }, { "Enemy", -1 }, { "", -1 },
    };
    for (const TagCase& c : tags)
    {
        EXPECT_EQ(StringToTag(c.name), c.number) << c.name;
        if (c.number >= 0)
        {
            EXPECT_EQ(TagToString(c.number), c.name);
        }
    }
    // 4 is the gap between "EditorOnly" at 3 and "MainCamera" at 5, and 20000 is the first number
    // a project's own tag gets.
    EXPECT_EQ(TagToString(4), "");
    EXPECT_EQ(TagToString(20000), "");

    const TagCase layers[] = {
        { "Default", 0 }, { "TransparentFX", 1 }, { "Ignore Raycast", 2 }, { "Water", 4 }, { "UI", -1 }, { "", -1 },
    };
    for (const TagCase& c : layers)
    {
        EXPECT_EQ(LayerNameToIndex(c.name), c.number) << c.name;
        if (c.number >= 0)
        {
            EXPECT_EQ(LayerToString(c.number), c.name);
        }
    }
    EXPECT_EQ(LayerToString(3), "");
    EXPECT_EQ(LayerToString(32), "");
}

TEST_F(TagTest, ReadingSettingsAddsTheProjectsTagsAndUserLayers)
{
    TagSettingsRecord file;
    // A tag's number is 20000 plus its place in this list, so "Player" gets 20001 and the empty
    // name 20003.
    file.tags = { "Enemy", "Player", "Pickup", "" };
    // Layers 0 and 3 are built-in ones, below 8, so the names stored for them must be ignored on
    // reading.
    file.layers[0] = "Renamed Default";
    file.layers[3] = "Named Builtin";
    file.layers[8] = "Ground";
    file.layers[9] = "Ground";
    file.layers[31] = "Last";
    std::vector<UInt8> bytes = WriteRecord(file);

    LogCapture capture;
    ASSERT_TRUE(ReadObjectBytes(*m_Manager, bytes));
    const std::vector<std::string> reports = capture.Take();

    EXPECT_EQ(StringToTag("Enemy"), 20000);
    EXPECT_EQ(StringToTag("Pickup"), 20002);
    // A user tag with a default tag's name keeps the default number by name ...
    EXPECT_EQ(StringToTag("Player"), 6);
    // ... while its own number still names it.
    EXPECT_EQ(TagToString(20001), "Player");
    EXPECT_EQ(TagToString(20003), "");

    // Built-in layers keep their names; the second "Ground" resolves to the first.
    EXPECT_EQ(LayerToString(0), "Default");
    EXPECT_EQ(LayerToString(3), "");
    EXPECT_EQ(LayerNameToIndex("Named Builtin"), -1);
    EXPECT_EQ(LayerNameToIndex("Ground"), 8);
    EXPECT_EQ(LayerToString(9), "Ground");
    EXPECT_EQ(LayerNameToIndex("Last"), 31);
    // The empty name answers the first unnamed user layer entered.
    EXPECT_EQ(LayerNameToIndex(""), 10);

    const std::vector<std::string> expected = {
        "Default GameObject Tag: Player already registered",
        "Default GameObject BitMask: Ground already registered",
    };
    ASSERT_EQ(reports.size(), expected.size());
    // rfind with position 0 gives 0 only when the report starts with the expected text, so a
    // report may carry more text after it.
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(reports[i].rfind(expected[i], 0), 0u) << reports[i];
}

TEST_F(TagTest, WritingKeepsOneTrailingEmptyTag)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> stored;
        std::vector<std::string> written;
    };
    // The written list ends in exactly one empty name: it is added when missing and not doubled
    // when already stored.
    const Case cases[] = {
        { "ends with an empty name", { "Enemy", "Pickup", "" }, { "Enemy", "Pickup", "" } },
        { "no empty name", { "Enemy" }, { "Enemy", "" } },
        { "no tags", {}, { "" } },
        { "only an empty name", { "" }, { "" } },
    };
    for (const Case& c : cases)
    {
        TagSettingsRecord file;
        file.tags = c.stored;
        file.layers[12] = "Water Surface";
        std::vector<UInt8> bytes = WriteRecord(file);
        // One manager serves all rows, so a read must replace the earlier tags; a left-over
        // "Pickup" would show up in the second row's written list.
        ASSERT_TRUE(ReadObjectBytes(*m_Manager, bytes)) << c.name;

        std::vector<UInt8> written = WriteObjectBytes(*m_Manager);
        TagSettingsRecord back = ReadRecord(written);
        EXPECT_EQ(back.tags, c.written) << c.name;
        // The record left layer 0 empty, so this name cannot have come from the bytes read.
        EXPECT_EQ(back.layers[0], "Default") << c.name;
        EXPECT_EQ(back.layers[12], "Water Surface") << c.name;

        // What was written reads back to the same bytes.
        ASSERT_TRUE(ReadObjectBytes(*m_Manager, written)) << c.name;
        EXPECT_EQ(WriteObjectBytes(*m_Manager), written) << c.name;
    }
}

TEST_F(TagTest, DuplicateRegistrationsKeepTheFirst)
{
    LogCapture capture;
    TagManager::RegisterTag(20000, "Enemy");
    // A second number for "Enemy" is reported, yet 20001 still answers "Enemy" while the name
    // keeps leading to 20000.
    TagManager::RegisterTag(20001, "Enemy");
    // The other way round, a second name for 20000 is reported and resolves to 20000, but the
    // number keeps its first name.
    TagManager::RegisterTag(20000, "Boss");
    TagManager::RegisterLayer(8, "Ground");
    TagManager::RegisterLayer(8, "Floor");
    // 40 is beyond the last layer, 31; it is dropped without a report, so only three messages are
    // expected.
    TagManager::RegisterLayer(40, "Nowhere");
    EXPECT_EQ(StringToTag("Enemy"), 20000);
    EXPECT_EQ(TagToString(20000), "Enemy");
    EXPECT_EQ(TagToString(20001), "Enemy");
    EXPECT_EQ(StringToTag("Boss"), 20000);
    EXPECT_EQ(LayerToString(8), "Ground");
    EXPECT_EQ(LayerNameToIndex("Floor"), 8);
    EXPECT_EQ(LayerNameToIndex("Nowhere"), -1);
    const std::vector<std::string> expected = {
        "Default GameObject Tag: Enemy already registered",
        "Default GameObject Tag for name: Boss already registered",
        "Default GameObject BitMask for name: Floor already registered",
    };
    const std::vector<std::string> reports = capture.Take();
    ASSERT_EQ(reports.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(reports[i].rfind(expected[i], 0), 0u) << reports[i];
}

TEST_F(TagTest, TypeTreeNamesTheLayers)
{
    TypeTree tree;
    GenerateObjectTypeTree(*m_Manager, tree);
    EXPECT_EQ(tree.m_Type, "TagManager");
    ASSERT_EQ(tree.m_Children.size(), 33u);
    EXPECT_EQ(tree.m_Children.front().m_Name, "tags");
    EXPECT_EQ(tree.m_Children.front().m_Type, "vector");
    ASSERT_NE(GetTypeTreeChild(tree, "Builtin Layer 7"), nullptr);
    EXPECT_EQ(GetTypeTreeChild(tree, "Builtin Layer 7")->m_MetaFlag & 0x810, 0x810);
    ASSERT_NE(GetTypeTreeChild(tree, "User Layer 31"), nullptr);
    EXPECT_EQ(GetTypeTreeChild(tree, "User Layer 31")->m_Type, "string");
    // The number in the name is the layer's own index, so 7 exists only as a built-in layer.
    EXPECT_EQ(GetTypeTreeChild(tree, "User Layer 7"), nullptr);
}
