/*
 * Checks the build settings: their defaults, their stored form, and how level paths become file
 * names and names to look up. Most tests get their settings from Loaded, which composes the stored
 * bytes by hand, reads them into a new object, awakes it and checks that writing returns the same
 * bytes. Objects come from Made, which records them for deletion in TearDown. Awaking is a
 * separate step from creation, and it changes what settings without levels report.
 */
#include "Runtime/Misc/BuildSettings.h"

#include "Runtime/Misc/Tests/Assets/AssetTestSupport.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Utilities/VersionNumber.h"

#include <gtest/gtest.h>

namespace
{

// Settings as read from the global settings: the fields stored, then awoken.
class BuildSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override { EnsureAssetTestsInitialized(); }
    void TearDown() override
    {
        for (BuildSettings* settings : m_Made)
            DeleteObjectLowLevel(settings);
    }

    // Settings written with levels, batching and version and read back.
    BuildSettings* Loaded(const std::vector<std::string>& levels, bool batching = true, const char* version = "3.3.0f4")
    {
        // The stored form: the level count and paths, the flag padded to 4, the version.
        std::vector<UInt8> stored;
        // Copies the integer's bytes as they lie in memory, so the hand-made data has the byte
        // order of the machine running the test.
        auto putInt = [&](SInt32 value) {
            const UInt8* p = reinterpret_cast<const UInt8*>(&value);
            stored.insert(stored.end(), p, p + 4);
        };
        auto putString = [&](const std::string& s) {
            putInt(static_cast<SInt32>(s.size()));
            stored.insert(stored.end(), s.begin(), s.end());
            // Padding is measured on the whole buffer, which works because each item before it
            // ended on a multiple of 4. "Outro" takes 4 bytes of length, 5 of text and 3 zeros.
            while (stored.size() % 4 != 0)
                stored.push_back(0);
        };
        putInt(static_cast<SInt32>(levels.size()));
        for (const std::string& level : levels)
            putString(level);
        stored.insert(stored.end(), { static_cast<UInt8>(batching ? 1 : 0), 0, 0, 0 });
        putString(version);

        BuildSettings* settings = Made();
        // EXPECT and not ASSERT, since a fatal assertion returns without a value and this function
        // must return a pointer.
        EXPECT_TRUE(ReadObjectBytes(*settings, stored));
        settings->Awake(kAwakeLoadedFromFile);
        // Writing gives back exactly what was read.
        EXPECT_EQ(stored, WriteObjectBytes(*settings)) << "levels: " << levels.size();
        return settings;
    }

    BuildSettings* Made()
    {
        // TearDown deletes whatever is listed here; a test that destroys its settings itself must
        // take them off the list first.
        m_Made.push_back(NewObject<BuildSettings>());
        return m_Made.back();
    }

    std::vector<BuildSettings*> m_Made;
};

TEST_F(BuildSettingsTest, ANewManagerHasTheDefaults)
{
    BuildSettings* settings = Made();
    // Holds only because Made does not awake the object: awaking settings without levels gives
    // them one.
    EXPECT_EQ(0, settings->GetLevelCount());
    EXPECT_TRUE(settings->GetEnableDynamicBatching());
    EXPECT_EQ("1.6.0", settings->GetVersion());
    EXPECT_EQ(0x01608000, settings->GetIntVersion());
    // The same order in which Loaded lays out its bytes; a change to the transferred fields has to
    // be made in both places.
    EXPECT_EQ((std::vector<std::string>{ "levels", "enableDynamicBatching", "m_Version" }), FieldNames(*settings));

    TypeTree tree;
    GenerateObjectTypeTree(*settings, tree);
    EXPECT_EQ("BuildSettings", tree.m_Type);
    EXPECT_EQ(2, tree.m_Version);
}

TEST_F(BuildSettingsTest, LevelsGetTheirFileNamesAndNames)
{
    BuildSettings* settings = Loaded({ "Levels/Menu.level", "Scenes/Play.json", "Outro" }, false, "2.7a1");
    EXPECT_FALSE(settings->GetEnableDynamicBatching());
    EXPECT_EQ(0x02704001, settings->GetIntVersion());
    ASSERT_EQ(3, settings->GetLevelCount());

    // The first level has a file name of its own and the numbering starts after it, so index 1 is
    // "level0". Indices just outside the range, -1 and 3, give empty strings.
    const struct
    {
        int index;
        const char* fileName;
        const char* name;
    } cases[] = {
        { 0, "mainData", "Menu" },
        { 1, "level0", "Play" },
        { 2, "level1", "Outro" },
        { -1, "", "" },
        { 3, "", "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(c.fileName, settings->GetLevelFileName(c.index));
        EXPECT_EQ(c.name, settings->GetLevelName(c.index));
    }
}

TEST_F(BuildSettingsTest, LevelsAreFoundByNameIgnoringCaseFolderAndExtension)
{
    // Folder and extension are stripped from the stored paths, not from the name asked for, which
    // is why "Play.json" and "Scenes/Play" find nothing. The first and third paths both reduce to
    // "menu" apart from case.
    BuildSettings* settings = Loaded({ "Levels/Menu.level", "Scenes/Play.json", "Other/menu.scene" });
    const struct
    {
        const char* name;
        int index;
    } cases[] = {
        { "MENU", 0 }, // the first of two that match
        { "menu", 0 },
        { "play", 1 },
        { "Play.json", -1 },
        { "Scenes/Play", -1 },
        { "Credits", -1 },
        { "", -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.index, settings->GetLevelIndexByName(c.name)) << c.name;
}

TEST_F(BuildSettingsTest, SettingsWithoutLevelsHaveOneUnnamedLevelInMainData)
{
    BuildSettings* settings = Made();
    settings->Awake(kAwakeLoadedFromFile);
    ASSERT_EQ(1, settings->GetLevelCount());
    EXPECT_EQ("", settings->GetLevelName(0));
    EXPECT_EQ("mainData", settings->GetLevelFileName(0));
    // An empty name matches here because the single level is unnamed; with named levels the same
    // query gives -1.
    EXPECT_EQ(0, settings->GetLevelIndexByName(""));
    EXPECT_TRUE(settings->CanStreamedLevelBeLoaded(0));
    EXPECT_FALSE(settings->CanStreamedLevelBeLoaded(1));
    EXPECT_FALSE(settings->CanStreamedLevelBeLoaded(-1));
    EXPECT_EQ(1.0f, settings->GetLevelStreamProgress(0));
    EXPECT_EQ(0.0f, settings->GetLevelStreamProgress(1));
    EXPECT_EQ(0, settings->GetStreamedBytes());
    // Awaking again changes nothing.
    settings->Awake(kAwakeLoadedFromFile);
    EXPECT_EQ(1, settings->GetLevelCount());
}

TEST_F(BuildSettingsTest, TheManagerSlotServesTheGetters)
{
    // A reference to the table's entry, so the assignment below installs the manager for the whole
    // process. The check for null shows that no earlier test left one behind.
    GameManager*& slot = GetManagerTable().managers[kBuildSettingsManager];
    ASSERT_EQ(nullptr, slot);
    EXPECT_EQ(nullptr, GetBuildSettingsPtr());
    BuildSettings* settings = Made();
    slot = settings;
    EXPECT_EQ(settings, GetBuildSettingsPtr());
    EXPECT_EQ(settings, &GetBuildSettings());
    EXPECT_EQ(BuildSettings::GetClassIDStatic(), GetManagerTable().classIDs[kBuildSettingsManager]);
    // Destroying the manager empties its slot.
    m_Made.pop_back();
    // Taken off the list just before, or TearDown would delete it a second time.
    DeleteObjectLowLevel(settings);
    EXPECT_EQ(nullptr, GetBuildSettingsPtr());
}

} // namespace
