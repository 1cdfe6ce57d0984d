// Start-up on a global settings file and level files written in the test,
// level changes that replace the scene or add to it, the manager table's
// checks, lightmap merging of added levels and the shutdown order.

#include "Runtime/Misc/Tests/Levels/LevelTestSupport.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/NotificationManager.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Camera/LightmapSettings.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/PreloadData.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
// Each entry is a default LightmapData without textures, because the tests only care how many
// lightmaps a scene or level has. A count of 0 gives settings that exist but hold an empty list,
// which is how a level without lightmaps is written.
LightmapSettings* NewLightmapSettings(int lightmapCount)
{
    LightmapSettings* settings = static_cast<LightmapSettings*>(Object::Produce(LightmapSettings::GetClassIDStatic()));
    settings->SetLightmaps(std::vector<LightmapData>(static_cast<size_t>(lightmapCount)));
    return settings;
}

// The component is checked with EXPECT rather than ASSERT because a GoogleTest ASSERT returns
// without a value and so cannot be used in a function that returns a pointer. The text
// AddComponent puts in error becomes the failure message.
LevelTestRenderer* AddRenderer(Quarn::GameObject& gameObject, int lightmapIndex)
{
    std::string error;
    Quarn::Component* component = AddComponent(gameObject, LevelTestRenderer::GetClassIDStatic(), nullptr, error);
    EXPECT_NE(nullptr, component) << error;
    LevelTestRenderer* renderer = static_cast<LevelTestRenderer*>(component);
    renderer->SetLightmapIndex(lightmapIndex);
    return renderer;
}

// The name identifies the asset in the list of deleted assets that the shutdown test compares. The
// awake time is written into the stored asset, so an asset read back from a file carries it too;
// the default of 0 suits tests that don't measure frames.
LevelTestAsset* NewAsset(const std::string& name, float awakeSeconds = 0.0f)
{
    LevelTestAsset* asset = static_cast<LevelTestAsset*>(Object::Produce(LevelTestAsset::GetClassIDStatic()));
    asset->SetName(name.c_str());
    asset->m_AwakeSeconds = awakeSeconds;
    return asset;
}

// Returns 0 for an empty slot, so a comparison with 0 tells whether a manager is there. Tests keep
// this ID across a load instead of a pointer, since the object behind a pointer may have been
// destroyed meanwhile.
int SlotInstanceID(int slot)
{
    GameManager* manager = GetManagerFromTableOrNull(slot);
    return manager != nullptr ? manager->GetInstanceID() : 0;
}

// mainData: the global managers, then level 0 (lightmap settings with two
// lightmaps; Board with Ball and Ball 2; Keeper; Lit with a renderer on
// lightmap 1). level0 (level 1): lightmap settings without lightmaps; Menu
// with Title. level1 (level 2, to be added): lightmap settings with three
// lightmaps; Extra with a renderer on lightmap 2. sharedassets1.assets: a
// PreloadData naming the first of eight slow assets.
void WriteGame(LevelDataFolder& data)
{
    data.StoreDefaultGlobalManagers("mainData");
    // A global manager's local ID is its slot number plus one, so the level's settings get the ID
    // just behind the range of the global managers.
    data.Store(*NewLightmapSettings(2), "mainData", kFirstLevelManager + 1);
    Quarn::GameObject* board = NewGameObject("Board");
    // Storing leaves Board alive, so its transform can still become the parent of Ball and Ball 2
    // below. The test expects both children under the loaded Board.
    data.StoreGameObject(*board, "mainData");
    data.StoreGameObject(*NewGameObject("Ball", TransformOf(*board)), "mainData");
    data.StoreGameObject(*NewGameObject("Ball 2", TransformOf(*board)), "mainData");
    data.StoreGameObject(*NewGameObject("Keeper"), "mainData");
    Quarn::GameObject* lit = NewGameObject("Lit");
    AddRenderer(*lit, 1);
    data.StoreGameObject(*lit, "mainData");
    data.Write("mainData");

    data.Store(*NewLightmapSettings(0), "level0");
    Quarn::GameObject* menu = NewGameObject("Menu");
    data.StoreGameObject(*menu, "level0");
    data.StoreGameObject(*NewGameObject("Title", TransformOf(*menu)), "level0");
    data.Write("level0");

    data.Store(*NewLightmapSettings(3), "level1");
    Quarn::GameObject* extra = NewGameObject("Extra");
    AddRenderer(*extra, 2);
    data.StoreGameObject(*extra, "level1");
    data.Write("level1");

    PreloadData* preload = static_cast<PreloadData*>(Object::Produce(PreloadData::GetClassIDStatic()));
    data.Store(*preload, "sharedassets1.assets", 1);
    // Eight assets of 0.003 seconds add up to 0.024 seconds of awake time. The start-up test needs
    // them to fall into at least two different frames, so fewer or quicker assets could all fit
    // into one frame and fail it.
    for (int i = 0; i < 8; ++i)
    {
        LevelTestAsset* asset = NewAsset("slow " + std::to_string(i), 0.003f);
        data.Store(*asset, "sharedassets1.assets");
        // Only the first asset is listed, yet the start-up test counts eight awake calls. The
        // other seven therefore have to be integrated without being named in the PreloadData.
        if (i == 0)
            preload->m_Assets.push_back(PPtr<Object>(asset));
    }
    data.Write("sharedassets1.assets");
}

TEST(LevelLoading, StartsLoadsReplacingAndAdditiveLevels)
{
    LevelDataFolder data;
    WriteGame(data);
    // The objects built for the files are still alive at this point. The name lists checked later
    // contain only what the loads bring in, so the restart has to come after the last Write and
    // before the engine starts.
    data.Restart();

    ASSERT_EQ("", data.StartEngine());
    for (int slot : { kInputManager, kTagManager, kTimeManager, kDelayedCallManager, kNotificationManager })
    {
        // Three things are checked for each slot: it is filled, its manager is persistent and so
        // was read from the file rather than made as a default, and its class is the one the table
        // gives for that slot.
        GameManager* manager = GetManagerFromTableOrNull(slot);
        ASSERT_NE(nullptr, manager) << slot;
        EXPECT_TRUE(manager->IsPersistent()) << "slot " << slot << " comes from mainData";
        EXPECT_EQ(GetManagerTable().classIDs[slot], manager->GetClassIDVirtual());
    }
    // mainData holds a default of every global manager class, the master server's client among them.
    GameManager* masterServer = GetManagerFromTableOrNull(kMasterServerInterfaceManager);
    ASSERT_NE(nullptr, masterServer);
    EXPECT_EQ(GetManagerTable().classIDs[kMasterServerInterfaceManager], masterServer->GetClassIDVirtual());
    ASSERT_NE(nullptr, GetLightmapSettings()) << "a default level manager before the first level";

    data.LoadFirstLevel();
    EXPECT_EQ((std::vector<std::string>{ "Ball", "Ball 2", "Board", "Keeper", "Lit" }), LiveGameObjectNames());
    Quarn::GameObject* board = FindLiveGameObject("Board");
    ASSERT_NE(nullptr, board);
    EXPECT_EQ(2, TransformOf(*board)->GetChildrenCount());
    EXPECT_TRUE(board->IsActive());
    ASSERT_NE(nullptr, GetLightmapSettings());
    EXPECT_EQ(2u, GetLightmapSettings()->GetLightmaps().size()) << "level 0's lightmap settings replaced the default";
    // With a null list the call only counts. A count of 1 shows that the default settings were
    // destroyed and not merely pushed out of their slot.
    EXPECT_EQ(1, Object::FindAllDerivedObjects(LightmapSettings::GetClassIDStatic(), nullptr));
    EXPECT_FALSE(data.Manager().IsStreamLoaded("mainData")) << "mainData is closed after the first level";
    // Taken after the first level and compared again after the replacing and the additive load, so
    // that a tag manager recreated by either load would show up as a different ID.
    const int tagManager = SlotInstanceID(kTagManager);

    // Level 1 replaces level 0; Keeper is marked to survive.
    FindLiveGameObject("Keeper")->SetHideFlags(kHideFlagsDontSave);
    std::vector<float> progress;
    const int frames = data.LoadLevelFrameByFrame("level0", "sharedassets1.assets", 1, kLoadLevelReplace, &progress);
    ASSERT_GT(frames, 1) << "an asynchronous load takes frames";
    EXPECT_EQ((std::vector<std::string>{ "Keeper", "Menu", "Title" }), LiveGameObjectNames());
    EXPECT_EQ(1, TransformOf(*FindLiveGameObject("Menu"))->GetChildrenCount());
    EXPECT_TRUE(FindLiveGameObject("Menu")->IsActive());
    EXPECT_EQ(0u, GetLightmapSettings()->GetLightmaps().size());
    EXPECT_EQ(1, Object::FindAllDerivedObjects(LightmapSettings::GetClassIDStatic(), nullptr));
    EXPECT_EQ(tagManager, SlotInstanceID(kTagManager)) << "global managers live on";
    EXPECT_FALSE(data.Manager().IsStreamLoaded("level0"));

    // Progress: below 1 while loading, never going back, 1 at the end.
    EXPECT_LT(progress.front(), 1.0f);
    EXPECT_EQ(1.0f, progress.back());
    // Starts at 1 because each value is compared with the one before it. Equal neighbours are
    // allowed: a frame may pass without progress, but the value may not fall.
    for (size_t i = 1; i < progress.size(); ++i)
        EXPECT_LE(progress[i - 1], progress[i]);
    // The shared assets were integrated a few per frame, within the budget.
    ASSERT_EQ(8u, LevelTestAwakeFrames().size());
    // The set folds equal frame numbers together, so awake calls in frames 5, 5 and 6 count as two
    // frames. The size check above makes sure that all eight assets were woken before their spread
    // is judged.
    const std::set<int> awakeFrames(LevelTestAwakeFrames().begin(), LevelTestAwakeFrames().end());
    EXPECT_GE(awakeFrames.size(), 2u) << "integration spread over frames";

    // Level 2 is added: nothing is destroyed; its lightmaps become the scene's
    // (which had none), so the renderer's index stays.
    const int added = data.LoadLevelFrameByFrame("level1", "", 2, kLoadLevelAdditive);
    ASSERT_GT(added, 0);
    EXPECT_EQ((std::vector<std::string>{ "Extra", "Keeper", "Menu", "Title" }), LiveGameObjectNames());
    EXPECT_EQ(3u, GetLightmapSettings()->GetLightmaps().size());
    EXPECT_EQ(1, Object::FindAllDerivedObjects(LightmapSettings::GetClassIDStatic(), nullptr)) << "the added level's settings are destroyed";
    Quarn::GameObject* extra = FindLiveGameObject("Extra");
    ASSERT_NE(nullptr, extra);
    LevelTestRenderer* renderer = extra->QueryComponent<LevelTestRenderer>();
    ASSERT_NE(nullptr, renderer);
    EXPECT_EQ(2, renderer->GetLightmapIndex());
    EXPECT_EQ(tagManager, SlotInstanceID(kTagManager));
}

// A start named another first level: the global managers still come from
// mainData, level 0's objects are never read, and the first level's own
// managers and objects come from its file, which closes with mainData.
TEST(LevelLoading, TheFirstLevelMayBeAnotherThanLevelZero)
{
    LevelDataFolder data;
    WriteGame(data);
    data.Restart();

    ASSERT_EQ("", data.StartEngine());
    // Calls the loader directly because the first level is not mainData here. Waiting for all
    // operations finishes the load in one go, without the frame loop of the other tests, and
    // IsDone is read before Release gives up the test's hold on the operation.
    AsyncOperation* operation = LoadLevelAsync("level0", "sharedassets1.assets", 1, kLoadFirstLevel, true);
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    ASSERT_TRUE(operation->IsDone());
    operation->Release();
    EXPECT_EQ((std::vector<std::string>{ "Menu", "Title" }), LiveGameObjectNames());
    ASSERT_NE(nullptr, GetLightmapSettings());
    EXPECT_EQ(0u, GetLightmapSettings()->GetLightmaps().size()) << "level 1's lightmap settings replaced the default";
    EXPECT_EQ(1, Object::FindAllDerivedObjects(LightmapSettings::GetClassIDStatic(), nullptr));
    EXPECT_NE(nullptr, GetManagerFromTableOrNull(kTagManager));
    EXPECT_FALSE(data.Manager().IsStreamLoaded("mainData"));
    EXPECT_FALSE(data.Manager().IsStreamLoaded("level0"));
}

// A level that carries a global manager (stored after its first scene object,
// where the loader no longer skips managers) must not leave the manager's
// slot empty: the running manager stays and the level's copy goes.
TEST(LevelLoading, ALevelsGlobalManagerDoesNotEmptyTheSlot)
{
    // Both ways of loading must keep the running manager. Each round writes its files and starts
    // the engine anew, so the second mode does not inherit the state the first one left.
    for (int mode : { kLoadLevelReplace, kLoadLevelAdditive })
    {
        SCOPED_TRACE(mode);
        LevelDataFolder data;
        data.StoreDefaultGlobalManagers("mainData");
        data.StoreGameObject(*NewGameObject("First"), "mainData");
        data.Write("mainData");
        data.StoreGameObject(*NewGameObject("Intruded"), "level0");
        data.Store(*CreateDefaultGameManager(TagManager::GetClassIDStatic()), "level0");
        data.Write("level0");
        data.Restart();

        ASSERT_EQ("", data.StartEngine());
        data.LoadFirstLevel();
        const int running = SlotInstanceID(kTagManager);
        ASSERT_NE(0, running);

        // Created only after the start-up and the first level, so that the count below covers
        // nothing but the load that brings in the second TagManager.
        LogCapture log;
        ASSERT_GT(data.LoadLevelFrameByFrame("level0", "", 1, mode), 0);
        // The slot is compared before CheckGlobalManagers runs, because that check writes to the
        // table itself: a class with two instances leaves its slot empty. The instance count then
        // shows that the level's copy was really destroyed.
        EXPECT_EQ(running, SlotInstanceID(kTagManager));
        EXPECT_EQ(1, Object::FindAllDerivedObjects(TagManager::GetClassIDStatic(), nullptr));
        EXPECT_EQ(1, log.Count("A loaded level carried a second TagManager"));
        EXPECT_EQ("", CheckGlobalManagers());
        EXPECT_NE(nullptr, FindLiveGameObject("Intruded"));
    }
}

struct CompletionCall
{
    // The start value is one that no test passes as a level index, so a completion that was not
    // called cannot be mistaken for one that was.
    int levelIndex = -2;
    std::string levelPath;
    std::vector<int> managerIDs;
};
// Kept outside the test because the hook is a plain function without a parameter through which the
// test could hand it a place to write.
CompletionCall gCompletionCall;

// Records its arguments, then does the work a replacing load needs. The old scene has to go before
// FinishLevelReplace: DestroyLevelObjects also destroys the old level managers, and only
// afterwards are the managers in managerIDs put into their slots.
void RecordingCompletion(int levelIndex, const std::string& levelPath, const std::vector<int>& managerIDs)
{
    gCompletionCall = CompletionCall{ levelIndex, levelPath, managerIDs };
    DestroyLevelObjects();
    FinishLevelReplace(levelPath, managerIDs);
}

TEST(LevelLoading, TheInstalledCompletionFinishesAReplacingLoad)
{
    LevelDataFolder data;
    data.StoreDefaultGlobalManagers("mainData");
    data.Write("mainData");
    data.Store(*NewLightmapSettings(1), "level4");
    data.StoreGameObject(*NewGameObject("Five"), "level4");
    data.Write("level4");
    data.Restart();
    ASSERT_EQ("", data.StartEngine());

    // Static, because SetLevelLoadHooks receives the address: the structure stays valid after the
    // test body has ended.
    static const LevelLoadHooks kRecordingCompletion = { &RecordingCompletion };
    SetLevelLoadHooks(&kRecordingCompletion);
    ASSERT_GT(data.LoadLevelFrameByFrame("level4", "", 5, kLoadLevelReplace), 0);
    EXPECT_EQ(5, gCompletionCall.levelIndex);
    EXPECT_EQ("level4", gCompletionCall.levelPath);
    // level4 holds two kinds of objects, but only the lightmap settings appear in the list; the
    // game object Five does not count as a manager.
    ASSERT_EQ(1u, gCompletionCall.managerIDs.size());
    EXPECT_EQ(gCompletionCall.managerIDs[0], SlotInstanceID(kLightmapSettingsManager)) << "the level's manager is installed";
    EXPECT_EQ(1u, GetLightmapSettings()->GetLightmaps().size());
    EXPECT_EQ((std::vector<std::string>{ "Five" }), LiveGameObjectNames());
}

TEST(LevelLoading, DestroyLevelObjectsSparesMarkedAndPersistentGameObjects)
{
    LevelDataFolder data;
    data.StoreDefaultGlobalManagers("mainData");
    data.Write("mainData");
    data.Restart();
    ASSERT_EQ("", data.StartEngine());

    Quarn::GameObject* parent = NewGameObject("Parent");
    NewGameObject("Child", TransformOf(*parent));
    NewGameObject("Marked")->SetHideFlags(kHideFlagsDontSave);
    // Storing the game object is enough to make it persistent; no file is written. It carries no
    // hide flag, so it is spared for its persistence alone, whereas Marked is spared for its flag
    // alone.
    Quarn::GameObject* stored = NewGameObject("Stored");
    data.StoreGameObject(*stored, "prefabs.assets");
    ASSERT_TRUE(stored->IsPersistent());
    // The ID is kept because the object will be gone when it is checked. The assertion that it
    // isn't 0 matters: with an empty slot the later lookup would return null without proving that
    // anything was destroyed.
    const int oldLightmapSettings = SlotInstanceID(kLightmapSettingsManager);
    ASSERT_NE(0, oldLightmapSettings);

    DestroyLevelObjects();
    EXPECT_EQ((std::vector<std::string>{ "Marked", "Stored" }), LiveGameObjectNames());
    EXPECT_EQ(nullptr, Object::IDToPointer(oldLightmapSettings)) << "level managers go with the level";
    EXPECT_NE(0, SlotInstanceID(kTagManager)) << "global managers stay";
}

// ---- The manager table ----

enum StoredAtTagSlot
{
    // Stands for the manager that belongs in the slot under test. The script manager test uses
    // these values for its own slot as well, and there this one means the script manager.
    kStoredTagManager,
    kStoredTransform,
    kStoredNothing,
    kStoredOtherManager,
    // Stored just like the proper manager; the record is destroyed only later, in the opened file.
    kStoredDestroyedTagManager,
};

// Each case writes a mainData whose other global managers are all in place and varies only the
// object at the tag manager's local ID. The expected result is either the stored manager, a
// default in its place, or an error that ends the load.
TEST(GlobalManagers, PlayerLoadGlobalManagersTakesOrMakesEachManager)
{
    struct Case
    {
        const char* name;
        StoredAtTagSlot stored;
        const char* error;
        bool fromFile;
        const char* logged; // why the default took the manager's place; empty: nothing is logged
    };
    // The two numbers in the texts differ by one for the same manager: the tag manager's slot is
    // 2, which the error names, and its local ID in the file is 3, which the log lines name.
    const Case cases[] = {
        { "its manager", kStoredTagManager, "", true, "" },
        { "a transform", kStoredTransform, "", false,
            "The global manager TagManager (object 3 of \"mainData\") could not be read: it is a Transform, which is not a global manager. A default one takes its place." },
        { "nothing", kStoredNothing, "", false, "" },
        { "another global manager", kStoredOtherManager, "Could not load global game manager #2\n", false, "" },
        { "its manager, marked destroyed", kStoredDestroyedTagManager, "", false,
            "The global manager TagManager (object 3 of \"mainData\") could not be read: its record is marked destroyed. A default one takes its place." },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LevelDataFolder data;
        const int tagLocalID = kTagManager + 1;
        for (int slot = 0; slot < kFirstLevelManager; ++slot)
        {
            // A class ID of -1 marks a slot without a manager class, for which no default can be
            // made. The tag manager is left out here because the case decides below what goes to
            // its local ID.
            if (slot != kTagManager && GetManagerTable().classIDs[slot] != -1)
                data.Store(*CreateDefaultGameManager(GetManagerTable().classIDs[slot]), "mainData", slot + 1);
        }
        if (c.stored == kStoredTagManager || c.stored == kStoredDestroyedTagManager)
            data.Store(*CreateDefaultGameManager(TagManager::GetClassIDStatic()), "mainData", tagLocalID);
        else if (c.stored == kStoredTransform)
            data.Store(*TransformOf(*NewGameObject("Loose")), "mainData", tagLocalID);
        else if (c.stored == kStoredOtherManager)
            data.Store(*CreateDefaultGameManager(TimeManager::GetClassIDStatic()), "mainData", tagLocalID);
        data.Write("mainData");
        data.Restart();

        // Succeeds in every case, also with a wrong object or nothing at the tag manager's local
        // ID. That slot is only judged by PlayerLoadGlobalManagers.
        EXPECT_EQ("", PreloadGlobalManagers("mainData"));
        if (c.stored == kStoredDestroyedTagManager)
        {
            // As the open file holds a destroyed record.
            data.Manager().Lock();
            data.Manager().DestroyFromFile(data.Manager().InstanceIDFromPathAndLocalID("mainData", tagLocalID));
            data.Manager().Unlock();
        }
        LogCapture log;
        EXPECT_EQ(c.error, PlayerLoadGlobalManagers("mainData"));
        const std::vector<std::string> logged = log.Take();
        // The streamed logged.front() is evaluated only when the expectation fails, which means
        // that the list has at least one line, so an empty list is never asked for its first
        // element.
        if (*c.logged == '\0')
            EXPECT_TRUE(logged.empty()) << logged.front();
        else
            EXPECT_EQ(logged, std::vector<std::string>{ c.logged });
        if (*c.error != '\0')
            continue;
        GameManager* tags = GetManagerFromTableOrNull(kTagManager);
        ASSERT_NE(nullptr, tags);
        EXPECT_EQ(TagManager::GetClassIDStatic(), tags->GetClassIDVirtual());
        EXPECT_EQ(c.fromFile, tags->IsPersistent());
        EXPECT_STREQ("TagManager", tags->GetName());
        // The counters moved past the start-up range.
        EXPECT_GT(data.Manager().InstanceIDFromPathAndLocalID("elsewhere", 1), 10000);
        // Objects made at run time have negative IDs that count downwards, the opposite of the
        // positive IDs of file objects, so having passed the start-up range means being at or
        // below -10000.
        Object* fresh = Object::Produce(LevelTestAsset::GetClassIDStatic());
        EXPECT_LE(fresh->GetInstanceID(), -10000);
    }
}

// Loading the script manager ahead of the other global managers must leave
// the global load as it was: the same manager, the same default in its place,
// the same error and log, whatever the file holds at its slot.
TEST(GlobalManagers, PreloadingTheScriptManagerLeavesTheGlobalLoadAsItWas)
{
    // Its own engine: the suite's other tests may not have run before it.
    EnsureLevelTestEngine();
    // Reads the table before any LevelDataFolder exists, which is why the engine has to be set up
    // first. A class ID of -1 would leave no default script manager to store.
    ASSERT_NE(-1, GetManagerTable().classIDs[kMonoManager]);
    const StoredAtTagSlot stored[] = { kStoredTagManager, kStoredTransform, kStoredNothing, kStoredOtherManager };
    for (StoredAtTagSlot what : stored)
    {
        SCOPED_TRACE(static_cast<int>(what));
        std::string outcome[2];
        // Round 0 loads the managers directly, round 1 loads the script manager first. Both build
        // the same file from scratch, so any difference between the two outcomes comes from the
        // early load.
        for (int preload = 0; preload < 2; ++preload)
        {
            LevelDataFolder data;
            const int scriptLocalID = kMonoManager + 1;
            for (int slot = 0; slot < kFirstLevelManager; ++slot)
            {
                if (slot != kMonoManager && GetManagerTable().classIDs[slot] != -1)
                    data.Store(*CreateDefaultGameManager(GetManagerTable().classIDs[slot]), "mainData", slot + 1);
            }
            if (what == kStoredTagManager)
                data.Store(*CreateDefaultGameManager(GetManagerTable().classIDs[kMonoManager]), "mainData", scriptLocalID);
            else if (what == kStoredTransform)
                data.Store(*TransformOf(*NewGameObject("Loose")), "mainData", scriptLocalID);
            else if (what == kStoredOtherManager)
                data.Store(*CreateDefaultGameManager(TimeManager::GetClassIDStatic()), "mainData", scriptLocalID);
            data.Write("mainData");
            data.Restart();

            ASSERT_EQ("", PreloadGlobalManagers("mainData"));
            GameManager* early = nullptr;
            if (preload == 1)
            {
                PreloadScriptManager("mainData");
                early = GetManagerFromTableOrNull(kMonoManager);
                // With a transform, nothing or another manager at the local ID, the early load
                // must leave the slot empty and leave the fallback or the error to the global
                // load.
                EXPECT_EQ(what == kStoredTagManager, early != nullptr) << "only the stored manager is loaded early";
            }
            LogCapture log;
            const std::string error = PlayerLoadGlobalManagers("mainData");
            GameManager* manager = GetManagerFromTableOrNull(kMonoManager);
            if (early != nullptr)
            {
                EXPECT_EQ(early, manager) << "the early manager is the one the table keeps";
            }
            // Error, origin of the manager and log lines are joined into one string, so that one
            // comparison covers them all. A stored manager loaded without error or log gives
            // "|from the file".
            outcome[preload] = error + "|" + (manager == nullptr ? "none" : manager->IsPersistent() ? "from the file" : "a default");
            for (const std::string& line : log.Take())
                outcome[preload] += "|" + line;
        }
        EXPECT_EQ(outcome[0], outcome[1]);
    }
}

TEST(GlobalManagers, PreloadFailsForAMissingPreloadedManager)
{
    LevelDataFolder data;
    data.StoreDefaultGlobalManagers("mainData");
    data.Write("mainData");
    data.Restart();

    // Stand another registered manager class in for the input manager's: the
    // input manager stored at its local ID is not of that class.
    ManagerTable& table = GetManagerTable();
    // The table is shared by the whole process, so the class ID must be put back before the next
    // test. The check between uses EXPECT, which carries on after a failure; an ASSERT would
    // return and skip the restoring line.
    const int saved = table.classIDs[kInputManager];
    table.classIDs[kInputManager] = TimeManager::GetClassIDStatic();
    EXPECT_EQ("Could not preload global game manager #1", PreloadGlobalManagers("mainData"));
    table.classIDs[kInputManager] = saved;
    EXPECT_EQ(nullptr, GetManagerFromTableOrNull(kInputManager));
}

TEST(GlobalManagers, CheckGlobalManagersReportsMissingAndDuplicates)
{
    LevelDataFolder data;
    for (int slot = 0; slot < kFirstLevelManager; ++slot)
    {
        if (slot != kTimeManager && GetManagerTable().classIDs[slot] != -1)
            CreateDefaultGameManager(GetManagerTable().classIDs[slot]);
    }
    CreateDefaultGameManager(TagManager::GetClassIDStatic());

    // All findings are returned in one string, each with a leading space. A class with two
    // instances leaves its slot empty, as a missing one does, instead of one of the two being
    // picked.
    EXPECT_EQ(" Too many instances of TagManager Missing TimeManager", CheckGlobalManagers());
    EXPECT_EQ(nullptr, GetManagerFromTableOrNull(kTagManager));
    EXPECT_EQ(nullptr, GetManagerFromTableOrNull(kTimeManager));
    EXPECT_NE(nullptr, GetManagerFromTableOrNull(kDelayedCallManager));
    EXPECT_EQ(nullptr, GetManagerFromTableOrNull(kLightmapSettingsManager)) << "a missing level manager is not reported";
}

TEST(GlobalManagers, ResolveLevelGameManagersFillsEverySlot)
{
    LevelDataFolder data;
    // Made beforehand so that the call has one existing manager to keep; the other slots checked
    // below have none and need a default.
    GameManager* time = CreateDefaultGameManager(TimeManager::GetClassIDStatic());
    Object* notAManager = NewAsset("asset");

    LogCapture log;
    // The ID belongs to an object that is not a manager. It is logged and passed over, and the
    // call must still go on to fill the slots.
    ResolveLevelGameManagers({ notAManager->GetInstanceID() });
    EXPECT_EQ(1, log.Count("manager == NULL"));
    EXPECT_EQ(time, GetManagerFromTableOrNull(kTimeManager));
    for (int slot : { kTagManager, kDelayedCallManager, kNotificationManager, kLightmapSettingsManager })
        EXPECT_NE(nullptr, GetManagerFromTableOrNull(slot)) << "default for slot " << slot;
    LightmapSettings* first = GetLightmapSettings();
    ASSERT_NE(nullptr, first);

    // A second lightmap settings: reported, and the slot keeps the one it had.
    LightmapSettings* second = NewLightmapSettings(1);
    ResolveLevelGameManagers({ second->GetInstanceID() });
    EXPECT_EQ(1, log.Count("Multiple managers are loaded of type: LightmapSettings"));
    EXPECT_EQ(first, GetLightmapSettings());
}

// ---- Lightmaps of added levels ----

TEST(AdditiveLightmaps, IndicesMoveBehindTheScenesLightmaps)
{
    struct Case
    {
        const char* name;
        int sceneLightmaps;
        int levelLightmaps;
        std::vector<int> indices;
        std::vector<int> shifted;
        int sceneLightmapsAfter;
        int limitErrors;  // "Can't append"
        int indexErrors;  // an index moved past the last lightmap
    };
    // In the first case the scene's two lightmaps shift index 2 to 4, while -1 and 254 mean no
    // lightmap and stay as they are. In the last case 250 + 3 = 253 still fits, but 250 + 4 is
    // already 254, so indices 4, 5 and 9 all become -1 and give three errors.
    const Case cases[] = {
        { "three onto two", 2, 3, { 0, 1, 2, -1, 254 }, { 2, 3, 4, -1, 254 }, 5, 0, 0 },
        { "onto a scene without lightmaps", 0, 3, { 0, 2, -1 }, { 0, 2, -1 }, 3, 0, 0 },
        { "level without lightmaps", 4, 0, { 0, 1 }, { 0, 1 }, 4, 0, 0 },
        // 252 + 3 exceeds 254: lightmap 2 of the level is dropped, and the
        // renderer that used it must not end on 254 ("not lightmapped") unseen.
        { "past the limit", 252, 3, { 0, 1, 2 }, { 252, 253, -1 }, 254, 1, 1 },
        // 250 + 10: indices 5 and up would be 255 and beyond.
        { "far past the limit", 250, 10, { 3, 4, 5, 9 }, { 253, -1, -1, -1 }, 254, 1, 3 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LevelDataFolder data;
        // An empty list brings in no managers, so this only makes the defaults, among them the
        // scene's lightmap settings that the next line fills.
        ResolveLevelGameManagers({});
        GetLightmapSettings()->SetLightmaps(std::vector<LightmapData>(static_cast<size_t>(c.sceneLightmaps)));
        LightmapSettings* loaded = NewLightmapSettings(c.levelLightmaps);
        std::vector<int> ids = { loaded->GetInstanceID() };
        std::vector<LevelTestRenderer*> renderers;
        for (int index : c.indices)
        {
            Quarn::GameObject* gameObject = NewGameObject("Lit");
            renderers.push_back(AddRenderer(*gameObject, index));
            ids.push_back(gameObject->GetInstanceID());
            ids.push_back(renderers.back()->GetInstanceID());
        }
        // Read before the merge, which destroys the loaded settings; the ID is what the check
        // below can still look up.
        const int loadedID = loaded->GetInstanceID();

        LogCapture log;
        MergeAdditiveLightmaps(ids);
        for (size_t i = 0; i < renderers.size(); ++i)
            EXPECT_EQ(c.shifted[i], renderers[i]->GetLightmapIndex()) << "renderer " << i;
        EXPECT_EQ(static_cast<size_t>(c.sceneLightmapsAfter), GetLightmapSettings()->GetLightmaps().size());
        EXPECT_EQ(nullptr, Object::IDToPointer(loadedID));
        EXPECT_EQ(c.limitErrors, log.Count("Can't append"));
        EXPECT_EQ(c.indexErrors, log.Count("the renderer is left without a lightmap"));
    }
}

TEST(AdditiveLightmaps, AppendKeepsAtMost254)
{
    LevelDataFolder data;
    LightmapSettings* settings = NewLightmapSettings(253);
    std::vector<LightmapData> added(2);
    // The two IDs only tell the entries apart; no texture with them is made here. With 253
    // lightmaps there is room for one more, so 42 must end up at index 253 and 44 must be dropped.
    added[0].m_Lightmap = PPtr<Texture2D>::FromInstanceID(42);
    added[1].m_Lightmap = PPtr<Texture2D>::FromInstanceID(44);
    LogCapture log;
    settings->AppendLightmaps(added);
    EXPECT_EQ(1, log.Count("Can't append 2 lightmaps, since that would exceed the 254 lightmaps limit. Appending only 1 lightmaps."));
    ASSERT_EQ(254u, settings->GetLightmaps().size()) << "the one past the limit is dropped, not kept empty";
    EXPECT_EQ(42, settings->GetLightmaps()[253].m_Lightmap.GetInstanceID());

    // A list already at the limit takes none.
    settings->AppendLightmaps(added);
    EXPECT_EQ(1, log.Count("Can't append 2 lightmaps, since that would exceed the 254 lightmaps limit. Appending only 0 lightmaps."));
    EXPECT_EQ(254u, settings->GetLightmaps().size());
}

// ---- Shutdown ----

TEST(Shutdown, DestroyAllObjectsDeletesInItsOrder)
{
    LevelDataFolder data;
    ResolveLevelGameManagers({});
    // The marked asset is made first but must be deleted last, so the expected order cannot come
    // from the order of creation.
    NewAsset("marked")->SetHideFlags(kHideFlagsDontSave);
    NewAsset("plain");
    NewGameObject("Root");
    NewGameObject("Marked root")->SetHideFlags(kHideFlagsDontSave);

    DestroyAllObjects();
    EXPECT_EQ((std::vector<std::string>{ "plain", "marked" }), DeletedLevelTestAssets());
    // Counts every kind of object, managers included. The table is checked as well, because a slot
    // could still hold a pointer to a manager that has been deleted.
    EXPECT_EQ(0, Object::FindAllDerivedObjects(Object::GetClassIDStatic(), nullptr));
    for (GameManager* manager : GetManagerTable().managers)
        EXPECT_EQ(nullptr, manager);
}
} // namespace
