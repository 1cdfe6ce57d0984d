// The committed content against the names the game's scripts look up: every
// level, resource path, object, child, clip and face key of the text table
// resolves where the script looks for it, as the sources say (a scene's game
// objects, asset groups' clips and prefabs, the resource container). A find
// by name sees only active objects, so an object found that way must be
// active with its fathers (or under a root that its finder activates first).

#include "Tools/DataBuilder/ContentProject.h"
#include "Tools/DataBuilder/LiteralTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <deque>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
// Loads the content project and the text table once, then checks that the names in the table lead
// somewhere in the levels, the asset groups and the resource container. The fixture's set-up turns
// each level file into a flat list of game objects with father links, and the tests share that
// list and do not change the content. Most names go through a table of rows, each resolved by a
// lookup kind that returns a reason text, empty on success. The other tests count scripts per
// level, compare clip and face names, and walk references from the levels to compare the container
// with what is loaded.
const std::string kWiringContent = std::string(QUARN_SOURCE_DIR) + "/Content";

// The play levels with their additive stage, and the gallery levels with theirs.
const std::vector<std::vector<std::string>> kPlayLevels = { { "Play", "PlayStage" }, { "PlayAlt", "PlayStage" } };
// The main level comes first in each entry and the stage second. The order matters: Check names a
// failing entry by its first level and reads the roots to be activated from that level alone.
const std::vector<std::vector<std::string>> kGalleryLevels = { { "Gallery", "GalleryStage" }, { "GallerySmall", "GalleryStage" } };
// Holds the entries of the two lists above together, so a pair added to one of them has to be
// added by hand as well.
const std::vector<std::vector<std::string>> kStagedLevels = { { "Play", "PlayStage" }, { "PlayAlt", "PlayStage" }, { "Gallery", "GalleryStage" },
    { "GallerySmall", "GalleryStage" } };

// Each value selects one case in Check. A new value needs its own case there, or its rows fail
// with "unknown lookup".
enum class Lookup
{
    kLevel,       // a level of the build, by name
    kResource,    // a path of the resource container (looked up in lower case)
    kActiveFind,  // GameObject.Find: an active game object of that name
    // Inactive objects count too, so neither the active flags nor the activated roots are
    // consulted for this kind.
    kAnyFind,     // a find among every loaded object of a class: any game object of that name
    kChild,       // transform.Find on every game object carrying the script: a direct child of that name
    kClip,        // an animation clip asset of that name
    kSpriteClip,  // a sprite animator's clip of that name, in the levels
};

// One name to check and the places to look for it. The level, resource and clip lookups ignore the
// levels and leave them empty. The find and sprite clip lookups need at least one entry: with
// none, nothing can be missing and the row would pass without a check.
struct WiringRow
{
    // The key in the text table, not the name the game looks up. It is a bare pointer, so the
    // characters must outlive the row; string literals do, and a built string must be kept alive
    // beside it.
    const char* identifier;
    Lookup lookup;
    // Where the script looks: each entry a level with what is loaded beside it.
    std::vector<std::vector<std::string>> levels;
    // kChild: the script whose game objects hold the child ("Assets/Menus:MenuCursor"),
    // or a literal identifier naming the father ("$FriendRowTemplateName").
    std::string holder;
};

// A game object of a level, reduced to what the finds by name need. Components and children are
// still read from the project through the index.
struct WiringObject
{
    // Position in s_Project.objects, not in the level's own list.
    int index = -1;
    // Also a position in s_Project.objects; -1 marks a root and ends the walk up the fathers.
    int father = -1;
    std::string name;
    // The object's own flag alone. Whether it is active in the level also depends on its fathers,
    // which ActiveInLevel works out.
    bool selfActive = true;
};

class ContentWiring : public ::testing::Test
{
protected:
    // GoogleTest runs this once before the first test of the suite. Load results are stored rather
    // than asserted, so each test has to assert s_Loaded, and s_TableLoaded where a failed table
    // must stop it, before trusting the data.
    static void SetUpTestSuite()
    {
        s_Loaded = LoadContentProject(kWiringContent, s_Project, s_Messages);
        std::string error;
        s_TableLoaded = LoadLiteralTable(kWiringContent + "/Text/literals.json", s_Table, error);
        for (size_t level = 0; level < s_Project.levels.size(); ++level)
        {
            const SourceFile& file = s_Project.files[s_Project.levels[level]];
            const std::string name = std::filesystem::path(file.path).stem().string();
            // Names are pushed in the order of s_Project.levels, so a position in one list is the
            // same level in the other. The sprite clip lookup and the halo test depend on this.
            s_LevelNames.push_back(name);
            std::vector<WiringObject>& objects = s_Objects[name];
            std::map<int, int> fathers;
            // The sources list children, not fathers, so the links are turned round first. This
            // needs a pass of its own, because a child may stand in the file before its father.
            for (int index : file.objects)
            {
                const ObjectSource& object = s_Project.objects[index];
                for (int child : object.children)
                    fathers[child] = index;
            }
            for (int index : file.objects)
            {
                const ObjectSource& object = s_Project.objects[index];
                // Components and other objects are left out, so s_Objects holds game objects
                // alone. A test that looks for another class has to go through the file's own
                // object list.
                if (object.className != "GameObject")
                    continue;
                WiringObject entry;
                entry.index = index;
                // The count guards the lookup: operator[] on a missing key would add a 0, which is
                // a valid object index, and a root would seem to have object 0 as its father.
                entry.father = fathers.count(index) ? fathers[index] : -1;
                entry.name = object.fields.value("m_Name", std::string());
                // An entry that does not state the flag counts as active.
                entry.selfActive = object.fields.value("m_IsActive", true);
                objects.push_back(entry);
            }
        }
    }

    // An unknown identifier gives an empty string instead of an error, so callers have to test for
    // empty where a missing text must fail.
    static std::string Text(const std::string& identifier)
    {
        auto it = s_Table.texts.find(identifier);
        return it == s_Table.texts.end() ? std::string() : it->second;
    }

    // The index must be a valid position in s_Project.objects. The reference stays good through
    // the tests, as the list does not change after set-up.
    static const ObjectSource& Source(int index) { return s_Project.objects[index]; }

    // The script components' local name of their script ("Assets/Menus:MenuCursor").
    static bool Carries(int gameObject, const std::string& script)
    {
        for (int component : Source(gameObject).components)
        {
            const ObjectSource& source = Source(component);
            // Matches either the component's class name or its full script reference. The group is
            // part of that reference, so "MenuCursor" alone does not match a component whose
            // script is "Assets/Menus:MenuCursor".
            if (source.className == script || source.fields.value("m_Script", std::string()) == script)
                return true;
        }
        return false;
    }

    // Active with every father, counting a father that a finder activates
    // before it looks (a root the play screen names) as active.
    static bool ActiveInLevel(const std::string& level, int index, const std::set<std::string>& activatedRoots)
    {
        // Asking the map for a level that is not in the build adds an empty list, so such a level
        // behaves like one without objects.
        const std::vector<WiringObject>& objects = s_Objects[level];
        for (int at = index; at != -1;)
        {
            auto it = std::find_if(objects.begin(), objects.end(), [&](const WiringObject& o) { return o.index == at; });
            // A father that is not a game object of this level breaks the chain, and the object
            // then counts as not active.
            if (it == objects.end())
                return false;
            // The roots are compared with the object's source name, since the play screen's fields
            // refer to it that way, and not with m_Name. For example, an active button under an
            // inactive "resultRoot" target passes, but an inactive panel between the two still
            // fails.
            if (!it->selfActive && !activatedRoots.count(Source(at).name))
                return false;
            at = it->father;
        }
        return true;
    }

    // The roots the play screen of a level activates before its finds.
    static std::set<std::string> ActivatedRoots(const std::string& level)
    {
        std::set<std::string> roots;
        for (const WiringObject& object : s_Objects[level])
        {
            for (int component : Source(object.index).components)
            {
                // Script and fields are read from the component itself. Several play screens in
                // one level would have their roots merged into one set.
                const Json& fields = Source(component).fields;
                if (fields.value("m_Script", std::string()) != "Assets/Play:PlayScreen")
                    continue;
                for (const char* field : { "resultRoot", "extraRoot1", "extraRoot2", "pauseRoot", "tutorialRoot" })
                {
                    // A field that is absent or not a string names no root and is passed over.
                    if (fields.contains(field) && fields[field].is_string())
                        roots.insert(fields[field].get<std::string>());
                }
            }
        }
        return roots;
    }

    // Every prefab game object and clip entry of the asset groups.
    static std::vector<int> AssetObjects(const std::string& className)
    {
        std::vector<int> found;
        for (size_t i = 0; i < s_Project.objects.size(); ++i)
        {
            const ObjectSource& object = s_Project.objects[i];
            // An object with a negative file index belongs to no file, so that is tested before
            // the index is used on the file list.
            if (object.file >= 0 && s_Project.files[object.file].kind == SourceKind::kAssetGroup && object.className == className)
                found.push_back(static_cast<int>(i));
        }
        return found;
    }

    // The reason a row does not resolve; empty when it does.
    static std::string Check(const WiringRow& row)
    {
        const std::string text = Text(row.identifier);
        // An unknown identifier stops here. Otherwise the lookups below would search for an empty
        // name and give a misleading reason.
        if (text.empty())
            return "the text table has no " + std::string(row.identifier);
        switch (row.lookup)
        {
        case Lookup::kLevel:
            // The comparison is exact, capitals included, unlike the resource lookup below.
            return std::count(s_LevelNames.begin(), s_LevelNames.end(), text) ? std::string() : "no level \"" + text + "\"";
        case Lookup::kResource:
        {
            std::string key = text;
            // The cast to unsigned char is needed because std::tolower is undefined for negative
            // values other than EOF, which a plain char may hold for bytes above 127.
            std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            for (const ObjectSource& object : s_Project.objects)
            {
                if (object.className == "ResourceManager" && object.fields.contains("m_Container") && object.fields["m_Container"].contains(key))
                    return std::string();
            }
            return "the resource container has no \"" + key + "\"";
        }
        case Lookup::kActiveFind:
        case Lookup::kAnyFind:
        {
            // Collects the entries that fail, so one message names them all. An entry passes when
            // any one of its levels has the object: a marker found in "PlayStage" satisfies both {
            // "Play", "PlayStage" } and { "PlayAlt", "PlayStage" }.
            std::string missing;
            for (const std::vector<std::string>& loaded : row.levels)
            {
                bool found = false;
                for (const std::string& level : loaded)
                {
                    // The roots come from the entry's main level, even while the stage's objects
                    // are examined, because the play screen is looked for in the first level.
                    const std::set<std::string> roots = ActivatedRoots(loaded.front());
                    for (const WiringObject& object : s_Objects[level])
                    {
                        if (object.name == text && (row.lookup == Lookup::kAnyFind || ActiveInLevel(level, object.index, roots)))
                            found = true;
                    }
                }
                if (!found)
                    missing += " " + loaded.front();
            }
            // The message lists main levels after the name. If an active find succeeds in "Play"
            // but not in "PlayAlt", it ends with "in PlayAlt".
            return missing.empty() ? std::string()
                                   : std::string(row.lookup == Lookup::kActiveFind ? "no active" : "no") + " game object \"" + text + "\" in" + missing;
        }
        case Lookup::kChild:
        {
            // A leading "$" means the rest is an identifier of the text table whose text is the
            // father's name: "$FriendRowTemplateName" becomes Text("FriendRowTemplateName").
            // Without it the holder is a script reference for Carries.
            const bool byName = row.holder.rfind("$", 0) == 0;
            const std::string father = byName ? Text(row.holder.substr(1)) : row.holder;
            std::string missing;
            // Counted over all the row's levels together, so a holder in one of them is enough to
            // get past the check after the loops.
            int holders = 0;
            for (const std::vector<std::string>& loaded : row.levels)
            {
                for (const std::string& level : loaded)
                {
                    for (const WiringObject& object : s_Objects[level])
                    {
                        // Either way the holder may be inactive, as this lookup does not test the
                        // active flags. By name, every object of that name is a holder, wherever
                        // it stands in the level.
                        if (byName ? object.name != father : !Carries(object.index, father))
                            continue;
                        ++holders;
                        const std::vector<int>& children = Source(object.index).children;
                        // Only direct children are compared, as transform.Find does with a plain
                        // name. Each holder must have the child, so one complete holder does not
                        // make up for another that lacks it.
                        if (std::none_of(children.begin(), children.end(),
                                [&](int child) { return Source(child).fields.value("m_Name", std::string()) == text; }))
                            missing += " " + level + ":" + object.name;
                    }
                }
            }
            // Without this a row whose script or father is nowhere in its levels would pass,
            // because no holder means no missing child.
            if (holders == 0)
                return "nothing in the levels is " + father;
            return missing.empty() ? std::string() : "no child \"" + text + "\" under" + missing;
        }
        case Lookup::kClip:
        {
            // Looks through the asset groups alone; a clip object inside a level file does not
            // satisfy the row.
            for (int clip : AssetObjects("AnimationClip"))
            {
                if (Source(clip).fields.value("m_Name", std::string()) == text)
                    return std::string();
            }
            return "no animation clip \"" + text + "\"";
        }
        case Lookup::kSpriteClip:
        {
            std::string missing;
            for (const std::vector<std::string>& loaded : row.levels)
            {
                bool found = false;
                for (const std::string& level : loaded)
                {
                    // The level's position in s_LevelNames is also its position in
                    // s_Project.levels, which gives the file index. The file's whole object list
                    // is needed because the clips sit on components, which s_Objects leaves out.
                    for (int index : s_Project.files[s_Project.levels[std::find(s_LevelNames.begin(), s_LevelNames.end(), level) -
                                                                        s_LevelNames.begin()]]
                                         .objects)
                    {
                        // Any object with a "clips" array is considered, whatever its script. An
                        // absent field gives a null value, and the loop below swaps anything that
                        // is not an array for an empty one.
                        const Json& clips = Source(index).fields.value("clips", Json());
                        for (const Json& clip : clips.is_array() ? clips : Json::array())
                            found = found || (clip.is_object() && clip.value("name", std::string()) == text);
                    }
                }
                if (!found)
                    missing += " " + loaded.front();
            }
            return missing.empty() ? std::string() : "no sprite clip \"" + text + "\" in" + missing;
        }
        }
        // Reached only by a value without a case above, since each case returns.
        return "unknown lookup";
    }

    static ContentProject s_Project;
    static BuildMessages s_Messages;
    static bool s_Loaded;
    static LiteralTable s_Table;
    static bool s_TableLoaded;
    static std::vector<std::string> s_LevelNames;
    static std::map<std::string, std::vector<WiringObject>> s_Objects;
};

// Static members declared in the class need a definition outside it, or the program does not link.
ContentProject ContentWiring::s_Project;
BuildMessages ContentWiring::s_Messages;
bool ContentWiring::s_Loaded = false;
LiteralTable ContentWiring::s_Table;
bool ContentWiring::s_TableLoaded = false;
std::vector<std::string> ContentWiring::s_LevelNames;
std::map<std::string, std::vector<WiringObject>> ContentWiring::s_Objects;

// An identifier may stand in several rows when several scripts use the same text: "LabelChildName"
// is checked under the gallery's entry template, both popups and the blinker. Each script that
// does such a lookup needs its own row, since one row says nothing about another holder.
std::vector<WiringRow> WiringTable()
{
    const std::vector<std::vector<std::string>> menu = { { "Menu" } };
    const std::vector<std::vector<std::string>> friends = { { "Friends" } };
    const std::vector<std::vector<std::string>> sandbox = { { "Sandbox" } };
    std::vector<WiringRow> rows = {
        // Level changes.
        { "SharedLevelName", Lookup::kLevel, {}, "" },
        { "PlayLevelSceneName", Lookup::kLevel, {}, "" },
        { "ButtonLevelName", Lookup::kLevel, {}, "" },
        { "MenuLevelName", Lookup::kLevel, {}, "" },
        { "HighscoreLevelName", Lookup::kLevel, {}, "" },
        { "GameLevelName", Lookup::kLevel, {}, "" },
        { "InfoLevelName", Lookup::kLevel, {}, "" },
        { "InfoLevelSmallName", Lookup::kLevel, {}, "" },
        { "ThirdPlayLevelName", Lookup::kLevel, {}, "" },
        // Resources.
        { "FirstBallTrailResource", Lookup::kResource, {}, "" },
        { "SecondBallTrailResource", Lookup::kResource, {}, "" },
        { "LoadingImagePath", Lookup::kResource, {}, "" },
        { "ProgressBarFillPath", Lookup::kResource, {}, "" },
        { "ProgressBarLeftPath", Lookup::kResource, {}, "" },
        { "ProgressBarRightPath", Lookup::kResource, {}, "" },
        { "PopupDialogResourcePath", Lookup::kResource, {}, "" },
        { "ServerConfigResourcePath", Lookup::kResource, {}, "" },
        // The level script's stage objects, found once the stage is loaded.
        { "FirstBallMarkerName", Lookup::kActiveFind, kStagedLevels, "" },
        { "SecondBallMarkerName", Lookup::kActiveFind, kStagedLevels, "" },
        { "FirstBallMarksName", Lookup::kActiveFind, kStagedLevels, "" },
        { "SecondBallMarksName", Lookup::kActiveFind, kStagedLevels, "" },
        { "FirstBallShadowName", Lookup::kActiveFind, kStagedLevels, "" },
        { "SecondBallShadowName", Lookup::kActiveFind, kStagedLevels, "" },
        { "FirstJoinButtonName", Lookup::kActiveFind, kPlayLevels, "" },
        { "SecondJoinButtonName", Lookup::kActiveFind, kPlayLevels, "" },
        { "FirstLeftHintName", Lookup::kActiveFind, kPlayLevels, "" },
        { "FirstRightHintName", Lookup::kActiveFind, kPlayLevels, "" },
        { "SecondLeftHintName", Lookup::kActiveFind, kPlayLevels, "" },
        { "SecondRightHintName", Lookup::kActiveFind, kPlayLevels, "" },
        { "HintSpriteChildName", Lookup::kChild, kPlayLevels, "$FirstLeftHintName" },
        { "HintSpriteChildName", Lookup::kChild, kPlayLevels, "$SecondRightHintName" },
        // The menu.
        { "MenuHiddenObject", Lookup::kActiveFind, menu, "" },
        { "SwitchPanelObject", Lookup::kAnyFind, menu, "" },
        { "GameCenterPanelObject", Lookup::kAnyFind, menu, "" },
        { "FacebookStatusLabelObject", Lookup::kAnyFind, menu, "" },
        { "TwitterStatusLabelObject", Lookup::kAnyFind, menu, "" },
        { "SwitchLabelObject", Lookup::kAnyFind, menu, "" },
        { "ResetLabelObject", Lookup::kAnyFind, menu, "" },
        { "FacebookToggleButtonObject", Lookup::kAnyFind, menu, "" },
        { "TwitterToggleButtonObject", Lookup::kAnyFind, menu, "" },
        { "CursorMarkerChildA", Lookup::kChild, menu, "Assets/Menus:MenuCursor" },
        { "CursorMarkerChildB", Lookup::kChild, menu, "Assets/Menus:MenuCursor" },
        // The friends' scores.
        { "FriendsBackButtonObject", Lookup::kAnyFind, friends, "" },
        { "FriendRowTemplateName", Lookup::kChild, friends, "Assets/Menus:FacebookHighscore" },
        { "FriendsStatusLabelName", Lookup::kChild, friends, "Assets/Menus:FacebookHighscore" },
        { "FriendRowBackgroundName", Lookup::kChild, friends, "$FriendRowTemplateName" },
        { "FriendRowRankName", Lookup::kChild, friends, "$FriendRowTemplateName" },
        { "FriendRowNameName", Lookup::kChild, friends, "$FriendRowTemplateName" },
        { "FriendRowScoreName", Lookup::kChild, friends, "$FriendRowTemplateName" },
        { "FriendRowPictureName", Lookup::kChild, friends, "$FriendRowTemplateName" },
        // The combination gallery.
        { "ComboHintObjectName", Lookup::kActiveFind, kGalleryLevels, "" },
        { "ComboEntryTemplateName", Lookup::kChild, kGalleryLevels, "Assets/Menus:ComboList" },
        { "ComboPointsChildName", Lookup::kChild, kGalleryLevels, "$ComboEntryTemplateName" },
        { "LabelChildName", Lookup::kChild, kGalleryLevels, "$ComboEntryTemplateName" },
        // The small behaviours' children: the popups' labels and the
        // emitters that burst when they show, the menu's blinking label, the
        // menu's and the showcase's best score.
        { "LabelChildName", Lookup::kChild, kStagedLevels, "Assets/Play:ComboTitlePopup" },
        { "EffectSecondEmitterChildName", Lookup::kChild, kStagedLevels, "Assets/Play:ComboTitlePopup" },
        { "LabelChildName", Lookup::kChild, kStagedLevels, "Assets/Play:MessagePopup" },
        { "EffectEmitterChildName", Lookup::kChild, kStagedLevels, "Assets/Play:MessagePopup" },
        { "LabelChildName", Lookup::kChild, menu, "Assets/Menus:Blinker" },
        { "FriendRowScoreName", Lookup::kChild, sandbox, "Assets/Scripts:HighscoreDisplay" },
        { "FriendRowNameName", Lookup::kChild, sandbox, "Assets/Scripts:HighscoreDisplay" },
        { "HighscoreIconChildName", Lookup::kChild, sandbox, "Assets/Scripts:HighscoreDisplay" },
        { "FriendRowScoreName", Lookup::kChild, menu, "Assets/Scripts:HighscoreDisplay" },
        { "FriendRowNameName", Lookup::kChild, menu, "Assets/Scripts:HighscoreDisplay" },
        { "HighscoreIconChildName", Lookup::kChild, menu, "Assets/Scripts:HighscoreDisplay" },
        // Sound.
        { "SfxSourceName", Lookup::kChild, menu, "Assets/Play:SoundManager" },
        // Clips.
        { "MascotIdleAnim", Lookup::kClip, {}, "" },
        { "MascotBounceAnim", Lookup::kClip, {}, "" },
        { "MascotLostAnim", Lookup::kClip, {}, "" },
        { "MascotFaceStrip", Lookup::kSpriteClip, kPlayLevels, "" },
        { "MascotTalkClip", Lookup::kSpriteClip, kPlayLevels, "" },
        { "MascotCheerClip", Lookup::kSpriteClip, kPlayLevels, "" },
        { "MascotFaceStrip", Lookup::kSpriteClip, menu, "" },
        { "NotifierTalkClip", Lookup::kSpriteClip, menu, "" },
        // The showcase's walker.
        { "MoverIdleClip", Lookup::kSpriteClip, sandbox, "" },
        { "MoverWalkClip", Lookup::kSpriteClip, sandbox, "" },
        { "MoverRunClip", Lookup::kSpriteClip, sandbox, "" },
        { "MoverJumpClip", Lookup::kSpriteClip, sandbox, "" },
        { "MoverDoubleJumpClip", Lookup::kSpriteClip, sandbox, "" },
    };
    // The play screen's finds, after it activated its roots.
    for (const char* identifier : { "PauseButtonObject", "ResumeButtonObject", "QuitButtonObject", "RestartButtonObject", "QuitButtonObject2",
             "QuitButtonObject3", "HiddenPanelObject", "ExtraPanelObject", "StartHiddenObject1", "StartHiddenObject2", "FacebookShareButtonObject",
             "TwitterShareButtonObject", "FacebookPostButtonObject", "TwitterPostButtonObject", "FacebookScoresButtonObject", "LeaderboardButtonObject",
             "TwitterBusyObject", "TwitterIdleObject", "ScoreLabelObject", "FacebookTextLabelObject", "TwitterTextLabelObject", "TwitterPanelObject",
             "FacebookPanelObject", "PlayerOneMarkerObject", "PlayerTwoMarkerObject", "MessagePanelObject1", "MessagePanelObject2",
             "MessagePanelObject3", "MessagePanelObject4", "MessageLabelObject1", "MessageLabelObject2", "MessageLabelObject3",
             "MessageLabelObject4" })
        rows.push_back({ identifier, Lookup::kActiveFind, kPlayLevels, "" });
    return rows;
}

// Adds the holder so that rows with the same identifier can be told apart in a failure, such as
// "LabelChildName (Assets/Menus:Blinker)".
std::string Describe(const WiringRow& row)
{
    return std::string(row.identifier) + (row.holder.empty() ? std::string() : " (" + row.holder + ")");
}
} // namespace

TEST_F(ContentWiring, EveryNameTheScriptsLookUpResolvesWhereTheyLook)
{
    // Asserts stop the test here, because after a failed load nearly each row would fail and hide
    // the cause. The rows themselves use EXPECT, so one run reports all the names that do not
    // resolve.
    ASSERT_TRUE(s_Loaded) << (s_Messages.errors.empty() ? std::string() : s_Messages.errors.front());
    ASSERT_TRUE(s_TableLoaded);
    for (const WiringRow& row : WiringTable())
    {
        const std::string problem = Check(row);
        EXPECT_TRUE(problem.empty()) << Describe(row) << ": " << problem;
    }
    // Covers "TutorialLesson1Anim" to "TutorialLesson8Anim". A further lesson needs the upper
    // bound raised.
    for (int lesson = 1; lesson <= 8; ++lesson)
    {
        // Has to be a named variable that lives as long as the row, which keeps only the pointer
        // from c_str().
        const std::string identifier = "TutorialLesson" + std::to_string(lesson) + "Anim";
        const WiringRow row { identifier.c_str(), Lookup::kClip, {}, "" };
        const std::string problem = Check(row);
        EXPECT_TRUE(problem.empty()) << identifier << ": " << problem;
    }
}

// The mascot's clips name the faces to show in their events: every such
// key is one the mascot animator knows.
TEST_F(ContentWiring, TheMascotClipsNameOnlyKnownFaces)
{
    ASSERT_TRUE(s_Loaded);
    // The lost clip's name serves as a face key too, beside the texts of "FaceKey1" to
    // "FaceKey15".
    std::set<std::string> known = { Text("MascotLostAnim") };
    for (int key = 1; key <= 15; ++key)
        known.insert(Text("FaceKey" + std::to_string(key)));
    // Counts the face events seen, so the test cannot pass merely because no clip has any.
    int events = 0;
    for (int clip : AssetObjects("AnimationClip"))
    {
        const Json& list = Source(clip).fields.value("m_Events", Json());
        for (const Json& event : list.is_array() ? list : Json::array())
        {
            // Events that call other functions carry data of another meaning, so only the two that
            // show a face are compared.
            const std::string function = event.value("functionName", std::string());
            if (function != "ShowExpression" && function != "ShowTalkFace")
                continue;
            ++events;
            const std::string key = event.value("data", std::string());
            EXPECT_TRUE(known.count(key)) << Source(clip).label << " shows the unknown face \"" << key << "\"";
        }
    }
    EXPECT_GT(events, 0) << "the mascot's clips show faces";
}

// Where the game's singletons live: a fader in every level that changes
// levels, the high-score manager where a run can start, and no event
// dispatcher in any scene (the game core makes one per run).
TEST_F(ContentWiring, TheSingletonsLiveWhereTheRunNeedsThem)
{
    ASSERT_TRUE(s_Loaded);
    // One rule: each listed level must hold exactly one such script, so a second copy fails as
    // well as none. Levels outside the list are checked only when nowhereElse is set, and then
    // must hold none.
    struct Placement
    {
        const char* script;
        std::vector<std::string> levels; // the levels that must hold one
        bool nowhereElse;
    };
    const Placement placements[] = {
        { "Assets/Screens:ScreenFader", { "Intro", "Menu", "Play", "PlayAlt", "Friends", "Gallery", "GallerySmall", "Sandbox" }, false },
        { "Assets/Scripts:HighscoreManager", { "Intro", "Menu", "Sandbox" }, false },
        { "EventDispatcher", {}, true },
    };
    for (const Placement& placement : placements)
    {
        for (const std::string& level : s_LevelNames)
        {
            int count = 0;
            for (const WiringObject& object : s_Objects[level])
            {
                for (int component : Source(object.index).components)
                {
                    const Json& fields = Source(component).fields;
                    const std::string script = fields.value("m_Script", std::string());
                    // Accepts the full reference or the part after the colon, so a bare
                    // "EventDispatcher" is caught in whatever group the script lives. For a script
                    // without a colon, find gives npos, npos + 1 wraps to 0, and substr(0)
                    // compares the whole name.
                    if (script == placement.script || script.substr(script.find(':') + 1) == placement.script)
                        ++count;
                }
            }
            const bool wanted = std::count(placement.levels.begin(), placement.levels.end(), level) > 0;
            if (wanted)
            {
                EXPECT_EQ(1, count) << level << " holds one " << placement.script;
            }
            else if (placement.nowhereElse)
            {
                EXPECT_EQ(0, count) << level << " holds no " << placement.script;
            }
        }
    }
}

// Every level carries one halo manager: the halos of lights (and of halo
// components) draw through their level's manager, so a level without one
// shows none, and two would draw each halo twice.
TEST_F(ContentWiring, EveryLevelCarriesOneHaloManager)
{
    ASSERT_TRUE(s_Loaded);
    // The loop below uses one index for both lists, so their lengths must agree.
    ASSERT_EQ(s_LevelNames.size(), s_Project.levels.size());
    // With no levels the loop would check nothing and the test would pass.
    ASSERT_FALSE(s_LevelNames.empty());
    for (size_t level = 0; level < s_Project.levels.size(); ++level)
    {
        const SourceFile& file = s_Project.files[s_Project.levels[level]];
        // Counts by class name in the file's own object list. The manager would not show up in
        // s_Objects, which keeps game objects only.
        const long count = std::count_if(file.objects.begin(), file.objects.end(), [](int index) { return Source(index).className == "HaloManager"; });
        EXPECT_EQ(1, count) << s_LevelNames[level];
    }
}

// Every input button that animates does so with a sprite animator that has
// the pressed and released clips the button plays.
TEST_F(ContentWiring, EveryButtonAnimatorHasTheOnAndOffClips)
{
    ASSERT_TRUE(s_Loaded);
    // Counts the sprite animators found on buttons, not the buttons. One final check then proves
    // that the clip check ran at least once.
    int buttons = 0;
    for (const std::string& level : s_LevelNames)
    {
        for (const WiringObject& object : s_Objects[level])
        {
            if (!Carries(object.index, "Assets/Scripts:InputButton"))
                continue;
            for (int component : Source(object.index).components)
            {
                const Json& fields = Source(component).fields;
                // A button without a sprite animator is passed over, since it has no clips to
                // play.
                if (fields.value("m_Script", std::string()) != "Assets/Scripts:SpriteAnimator")
                    continue;
                ++buttons;
                std::set<std::string> clips;
                const Json& list = fields.value("clips", Json());
                for (const Json& clip : list.is_array() ? list : Json::array())
                    clips.insert(clip.value("name", std::string()));
                // Both texts are looked up for each animator, so a button with only one of the two
                // clips fails once, naming the clip it lacks.
                for (const char* identifier : { "ButtonOnClip", "ButtonOffClip" })
                    EXPECT_TRUE(clips.count(Text(identifier))) << level << ": " << object.name << " has no " << Text(identifier) << " clip";
            }
        }
    }
    EXPECT_GT(buttons, 0);
}

// The resource container lists what the scripts load by path and nothing
// else (what only it reaches goes into resources.assets, so a path nobody
// loads would ship its art for nothing): the paths of the text table that
// scripts pass to Resources.Load, and the paths that the fields of objects
// the levels (or those loads) use give to it: a sprite set's atlases, a
// bitmap font's glyph texture, the text label's text.
TEST_F(ContentWiring, TheResourceContainerListsWhatTheScriptsLoadByPath)
{
    ASSERT_TRUE(s_Loaded) << (s_Messages.errors.empty() ? std::string() : s_Messages.errors.front());
    ASSERT_TRUE(s_TableLoaded);
    // A path added to the scripts' text lookups must be added here too, or its container entry is
    // reported as loaded by no script unless a field also names it. "SoundManagerPrefab" has no
    // resource row in WiringTable, so its entry is checked here.
    const char* const loadedByText[] = { "FirstBallTrailResource", "SecondBallTrailResource", "SoundManagerPrefab", "LoadingImagePath",
        "ProgressBarFillPath", "ProgressBarLeftPath", "ProgressBarRightPath", "PopupDialogResourcePath", "ServerConfigResourcePath" };
    // These names are looked for on any reached object, whatever its class. A new script field
    // that holds a resource path has to be added.
    const char* const pathFields[] = { "lowResTexturePath", "highResTexturePath", "textureName" };
    // A script whose own default path is loaded when its entry gives none.
    struct DefaultLoad
    {
        const char* script;
        const char* field;
        const char* path;
    };
    // The path counts as loaded only if an object with that script is reached and its entry leaves
    // the field out; a path given in the entry takes its place.
    const DefaultLoad defaultLoads[] = { { "Assets/Scripts:TextAssetLabel", "path", "texts/about" } };

    auto lower = [](std::string text) {
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return text;
    };
    // Stays an empty object when no resource manager has a container, which the assert below turns
    // into a failure. If several have one, the last in the list is used.
    Json container = Json::object();
    for (const ObjectSource& object : s_Project.objects)
    {
        if (object.className == "ResourceManager" && object.fields.contains("m_Container"))
            container = object.fields["m_Container"];
    }
    ASSERT_FALSE(container.empty());

    // An asset named "Assets/<Group>:<name>", alone or followed by a component or child.
    auto resolve = [&](const std::string& reference, std::vector<int>& found) {
        const size_t colon = reference.find(':');
        if (reference.rfind("Assets/", 0) != 0 || colon == std::string::npos)
            return;
        // "Assets/Menus:MenuCursor" splits into the file "Assets/Menus.json" and the name
        // "MenuCursor".
        const std::string file = reference.substr(0, colon) + ".json", name = reference.substr(colon + 1);
        for (size_t i = 0; i < s_Project.objects.size(); ++i)
        {
            const ObjectSource& object = s_Project.objects[i];
            if (object.name.empty() || s_Project.files[object.file].path != file)
                continue;
            // The separator is part of the prefix, so "Row/Label" or "Row.Label" reaches the
            // object "Row" but "RowTemplate" does not. One reference may match several objects,
            // such as a father and its named child, and all are kept.
            if (name == object.name || name.rfind(object.name + ".", 0) == 0 || name.rfind(object.name + "/", 0) == 0)
                found.push_back(static_cast<int>(i));
        }
    };
    // Lower-case paths that something loads, including those the container lacks; the last loop
    // reports these.
    std::set<std::string> needed;
    // Objects already handled. References may form circles, and this set is what makes the walk
    // end.
    std::set<int> reached;
    std::deque<int> pending;
    // Records a path as loaded and queues the asset behind it, because a loaded asset can refer to
    // further paths in its own fields.
    auto need = [&](const std::string& path) {
        // The insert comes first on purpose: a path the container lacks must still be recorded as
        // needed. A path seen before stops here, as its asset was queued the first time.
        if (!needed.insert(lower(path)).second || !container.contains(lower(path)) || !container[lower(path)].is_string())
            return;
        std::vector<int> found;
        resolve(container[lower(path)].get<std::string>(), found);
        pending.insert(pending.end(), found.begin(), found.end());
    };
    // The walk starts from all the objects of the levels, active or not.
    for (int level : s_Project.levels)
        pending.insert(pending.end(), s_Project.files[level].objects.begin(), s_Project.files[level].objects.end());
    for (const char* identifier : loadedByText)
    {
        ASSERT_FALSE(Text(identifier).empty()) << identifier;
        need(Text(identifier));
    }
    // Works through the queue until nothing new turns up. Calls to need and resolve inside the
    // loop add to the queue, so a prefab found by path has its components, children and references
    // followed in turn.
    while (!pending.empty())
    {
        const int index = pending.front();
        pending.pop_front();
        if (!reached.insert(index).second)
            continue;
        const ObjectSource& object = Source(index);
        pending.insert(pending.end(), object.components.begin(), object.components.end());
        pending.insert(pending.end(), object.children.begin(), object.children.end());
        for (const char* field : pathFields)
        {
            if (object.fields.contains(field) && object.fields[field].is_string())
                need(object.fields[field].get<std::string>());
        }
        for (const DefaultLoad& load : defaultLoads)
        {
            // A reached object with this script loads the path from its own field, or
            // "texts/about" when the field is absent.
            if (object.fields.value("m_Script", std::string()) == load.script)
                need(object.fields.value(load.field, std::string(load.path)));
        }
        // A stack instead of recursion visits the fields at any depth, so references inside nested
        // arrays and objects are found too.
        std::vector<Json> values { object.fields };
        while (!values.empty())
        {
            // Copied rather than referenced, because pop_back destroys the element it was read
            // from.
            const Json value = values.back();
            values.pop_back();
            if (value.is_string())
            {
                std::vector<int> found;
                resolve(value.get<std::string>(), found);
                pending.insert(pending.end(), found.begin(), found.end());
            }
            else if (value.is_structured())
            {
                // Iterating an object gives its values and not its keys, so a key that looks like
                // a reference is not followed.
                for (const Json& element : value)
                    values.push_back(element);
            }
        }
    }
    // The keys are compared as they stand while needed is in lower case, so a key with a capital
    // fails here and its lower-case form fails in the next loop.
    for (auto it = container.begin(); it != container.end(); ++it)
        EXPECT_TRUE(needed.count(it.key())) << "the container lists \"" << it.key() << "\", which no script loads";
    for (const std::string& path : needed)
        EXPECT_TRUE(container.contains(path)) << "a script loads \"" << path << "\", which the container lacks";
}
