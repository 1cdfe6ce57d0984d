// What a player can reach in the committed content: every level of the build
// is loaded by a button, a level script or a timeline of a level that is
// itself reached (or is where a run starts), and every screen operation the
// game's scenes are meant to offer as a button is the target of one. A
// button taken out of a scene fails these tests, as the check on a copy of
// the content with one button fewer shows.

#include "Tools/DataBuilder/ContentProject.h"
#include "Tools/DataBuilder/Tests/DataBuilderTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace
{
namespace reachable
{
const std::string kContent = QUARN_SOURCE_DIR "/Content";

std::string FieldText(const ObjectSource& object, const char* name)
{
    const auto it = object.fields.find(name);
    return it != object.fields.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The class a component runs: its engine class, or its script's class.
std::string ClassOf(const ContentProject& project, const ObjectSource& component)
{
    if (component.className != "MonoBehaviour")
        return component.className;
    const std::string script = FieldText(component, "m_Script");
    const size_t colon = script.find(':');
    for (const SourceFile& file : project.files)
    {
        if (colon == std::string::npos || file.path != script.substr(0, colon) + ".json")
            continue;
        const auto named = file.names.find(script.substr(colon + 1));
        if (named != file.names.end())
            return FieldText(project.objects[static_cast<size_t>(named->second)], "m_ClassName");
    }
    return std::string();
}

// The components of a scene's game objects, with whether their game object
// and all its fathers are active (a button in an inactive hierarchy cannot
// be pressed until a script shows it, which a table row then says).
struct PlacedComponent
{
    const ObjectSource* component;
    std::string className;
    bool active;
};

std::vector<PlacedComponent> ComponentsOf(const ContentProject& project, const std::string& scene)
{
    std::vector<PlacedComponent> placed;
    for (const SourceFile& file : project.files)
    {
        if (file.path != scene)
            continue;
        std::vector<std::pair<int, bool>> pending;
        for (int index : file.objects)
        {
            const ObjectSource& object = project.objects[static_cast<size_t>(index)];
            if (object.className == "GameObject" && object.inHierarchy && object.gameObject < 0)
                pending.push_back({ index, true });
        }
        // Roots first; children are reached through their fathers only.
        std::vector<int> isChild(project.objects.size(), 0);
        for (int index : file.objects)
            for (int child : project.objects[static_cast<size_t>(index)].children)
                isChild[static_cast<size_t>(child)] = 1;
        std::vector<std::pair<int, bool>> walk;
        for (const auto& [index, active] : pending)
            if (!isChild[static_cast<size_t>(index)])
                walk.push_back({ index, active });
        for (size_t i = 0; i < walk.size(); ++i)
        {
            const ObjectSource& gameObject = project.objects[static_cast<size_t>(walk[i].first)];
            const bool active = walk[i].second && gameObject.fields.value("m_IsActive", true);
            for (int component : gameObject.components)
            {
                const ObjectSource& c = project.objects[static_cast<size_t>(component)];
                placed.push_back({ &c, ClassOf(project, c), active });
            }
            for (int child : gameObject.children)
                walk.push_back({ child, active });
        }
    }
    return placed;
}

bool HasButton(const ContentProject& project, const std::string& scene, const std::string& target, bool mayBeHidden)
{
    for (const PlacedComponent& placed : ComponentsOf(project, scene))
        if (placed.className == "InputButton" && FieldText(*placed.component, "TargetSpec") == target && (placed.active || mayBeHidden))
            return true;
    return false;
}

bool HasScript(const ContentProject& project, const std::string& scene, const std::string& className)
{
    for (const PlacedComponent& placed : ComponentsOf(project, scene))
        if (placed.className == className)
            return true;
    return false;
}

// Whether a clip that an Animation of the scene plays calls the function.
bool HasTimelineCall(const ContentProject& project, const std::string& scene, const std::string& function)
{
    for (const PlacedComponent& placed : ComponentsOf(project, scene))
    {
        if (placed.className != "Animation")
            continue;
        for (const Json& reference : placed.component->fields.value("m_Animations", Json::array()))
            for (const SourceFile& file : project.files)
            {
                const std::string clip = reference.get<std::string>();
                const size_t colon = clip.find(':');
                if (colon == std::string::npos || file.path != clip.substr(0, colon) + ".json")
                    continue;
                const auto named = file.names.find(clip.substr(colon + 1));
                if (named == file.names.end())
                    continue;
                for (const Json& event : project.objects[static_cast<size_t>(named->second)].fields.value("m_Events", Json::array()))
                    if (event.value("functionName", std::string()) == function)
                        return true;
            }
    }
    return false;
}

enum class Way
{
    kStart,    // where a run starts: level 0, or the level the platform names
    kButton,   // an input button of the scene targets `what`
    kHiddenButton, // the same, in a panel a script shows first
    kScript,   // a level script of the scene (`what`) loads it
    kTimeline, // a timeline of the scene calls `what`, which loads it
};

struct Reach
{
    const char* level;
    Way way;
    const char* scene;
    const char* what;
};

// How each level of the build is reached.
const Reach kLevels[] = {
    { "Intro", Way::kStart, "", "level 0" },
    { "Sandbox", Way::kStart, "", "the showcase, when the platform names it the first level" },
    { "Menu", Way::kTimeline, "Scenes/Intro.json", "Skip" },
    { "Menu", Way::kButton, "Scenes/Sandbox.json", "MenuScreen.GoToMenu" },
    { "Menu", Way::kScript, "Scenes/Play.json", "PlayScreen" },
    { "Menu", Way::kScript, "Scenes/Friends.json", "FacebookHighscore" },
    { "Menu", Way::kButton, "Scenes/Gallery.json", "Gallery List.ComboList.OnPlay" },
    { "Play", Way::kButton, "Scenes/Menu.json", "MenuScreen.PlayGame" },
    { "Play", Way::kButton, "Scenes/Menu.json", "MenuScreen.PlayGameAlternate" },
    { "PlayStage", Way::kScript, "Scenes/Play.json", "ComboLevel" },
    { "PlayAlt", Way::kButton, "Scenes/Menu.json", "MenuScreen.PlayThirdLevel" },
    { "Friends", Way::kButton, "Scenes/Menu.json", "MenuScreen.GoToHighscores" },
    { "Gallery", Way::kButton, "Scenes/Menu.json", "MenuScreen.GoToInfo" },
    { "GallerySmall", Way::kButton, "Scenes/Menu.json", "MenuScreen.GoToInfo" },
    { "GalleryStage", Way::kScript, "Scenes/Gallery.json", "GalleryLevel" },
};

// The screen operations the game offers as buttons, each in the scene that
// shows it (share panels and the result panel are shown by the play screen).
const Reach kOperations[] = {
    { "the menu's play buttons", Way::kButton, "Scenes/Menu.json", "MenuScreen.PlayGame" },
    { "", Way::kButton, "Scenes/Menu.json", "MenuScreen.PlayGameAlternate" },
    { "", Way::kButton, "Scenes/Menu.json", "MenuScreen.PlayThirdLevel" },
    { "the menu's screens", Way::kButton, "Scenes/Menu.json", "MenuScreen.GoToHighscores" },
    { "", Way::kButton, "Scenes/Menu.json", "MenuScreen.GoToInfo" },
    { "", Way::kButton, "Scenes/Sandbox.json", "MenuScreen.GoToMenu" },
    { "the scoreboard's screens", Way::kHiddenButton, "Scenes/Menu.json", "MenuScreen.ShowLeaderboard" },
    { "", Way::kHiddenButton, "Scenes/Menu.json", "MenuScreen.ShowAchievements" },
    { "", Way::kButton, "Scenes/Menu.json", "MenuScreen.GameCenterPanelVisible" },
    { "the menu's switches", Way::kButton, "Scenes/Menu.json", "MenuScreen.SwitchOn" },
    { "", Way::kButton, "Scenes/Menu.json", "SoundManager.MusicMuted" },
    { "the share panels", Way::kButton, "Scenes/Play.json", "Play Screen.PlayScreen.OnCloseFacebook" },
    { "", Way::kButton, "Scenes/Play.json", "Play Screen.PlayScreen.OnCloseTwitter" },
    { "", Way::kButton, "Scenes/Play.json", "Play Screen.PlayScreen.OnLink1" },
    { "", Way::kButton, "Scenes/Play.json", "Play Screen.PlayScreen.OnLink2" },
    { "", Way::kButton, "Scenes/Play.json", "Play Screen.PlayScreen.ShowTwitterPostButton" },
    { "the gallery's list", Way::kButton, "Scenes/Gallery.json", "Gallery List.ComboList.OnPlay" },
    { "the intro's timeline", Way::kTimeline, "Scenes/Intro.json", "SetState" },
    { "", Way::kTimeline, "Scenes/Intro.json", "SetStateAfter" },
    { "", Way::kTimeline, "Scenes/Intro.json", "Pulse" },
    { "", Way::kTimeline, "Scenes/Intro.json", "Skip" },
    { "the showcase's level loads", Way::kButton, "Scenes/Sandbox.json", "LevelLoadButton.LoadLevel" },
    { "", Way::kButton, "Scenes/Sandbox.json", "FadingLevelLoadButton.Load" },
};

bool Holds(const ContentProject& project, const Reach& reach)
{
    switch (reach.way)
    {
    case Way::kStart: return true;
    case Way::kButton: return HasButton(project, reach.scene, reach.what, false);
    case Way::kHiddenButton: return HasButton(project, reach.scene, reach.what, true);
    case Way::kScript: return HasScript(project, reach.scene, reach.what);
    case Way::kTimeline: return HasTimelineCall(project, reach.scene, reach.what);
    }
    return false;
}

// The rows of a table that the project does not hold, as "scene: what".
std::vector<std::string> Unreached(const ContentProject& project, const Reach* table, size_t count)
{
    std::vector<std::string> missing;
    for (size_t i = 0; i < count; ++i)
        if (!Holds(project, table[i]))
            missing.push_back(std::string(table[i].scene) + ": " + table[i].what);
    return missing;
}

std::vector<std::string> UnreachedAnyway(const ContentProject& project)
{
    std::vector<std::string> missing = Unreached(project, kLevels, std::size(kLevels));
    const std::vector<std::string> operations = Unreached(project, kOperations, std::size(kOperations));
    missing.insert(missing.end(), operations.begin(), operations.end());
    return missing;
}

std::string SceneName(const std::string& path)
{
    return std::filesystem::path(path).stem().string();
}
} // namespace reachable
} // namespace

// Every level of the build has a way in, and every way the table names is
// there: a button (shown from the start unless the row says a script shows
// it), a level script, a timeline's call.
TEST(Reachability, EveryLevelAndEveryScreenOperationHasItsButtonOrScript)
{
    using namespace reachable;
    ContentProject project;
    BuildMessages messages;
    ASSERT_TRUE(LoadContentProject(kContent, project, messages)) << AllErrors(messages);
    for (const std::string& path : project.levelPaths)
    {
        bool listed = false;
        for (const Reach& reach : kLevels)
            listed = listed || SceneName(path) == reach.level;
        EXPECT_TRUE(listed) << path << ": no button, script or start loads it";
    }
    EXPECT_EQ(std::vector<std::string>(), UnreachedAnyway(project));
}

// The same check on a copy whose menu lost its third play button, and whose
// play level lost a share panel's close button: both are named.
TEST(Reachability, AButtonTakenOutIsMissed)
{
    using namespace reachable;
    ScratchFolder copy;
    std::filesystem::copy(kContent, copy.Path(), std::filesystem::copy_options::recursive);
    for (const auto& [file, target] : { std::pair<std::string, std::string> { "Scenes/Menu.json", "MenuScreen.PlayThirdLevel" },
             { "Scenes/Play.json", "Play Screen.PlayScreen.OnCloseTwitter" } })
    {
        std::ifstream in(copy / file, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        in.close();
        const std::string binding = "\"TargetSpec\": \"" + target + "\"";
        const size_t at = text.find(binding);
        ASSERT_NE(std::string::npos, at) << file << " " << target;
        text.replace(at, binding.size(), "\"TargetSpec\": \"\"");
        copy.Write(file, text);
    }
    ContentProject project;
    BuildMessages messages;
    ASSERT_TRUE(LoadContentProject(copy.Path(), project, messages)) << AllErrors(messages);
    EXPECT_EQ((std::vector<std::string> { "Scenes/Menu.json: MenuScreen.PlayThirdLevel", "Scenes/Menu.json: MenuScreen.PlayThirdLevel",
                  "Scenes/Play.json: Play Screen.PlayScreen.OnCloseTwitter" }),
        UnreachedAnyway(project));
}

namespace
{
namespace reachable
{
// The buttons the scripts wire by their object's name (or, in a prefab, by
// the field that holds them): the object, the identifier the script finds
// it by, the operation it gets, and the script that wires it.
struct NameWired
{
    const char* scene;
    const char* object;
    const char* identifier;
    const char* operation;
    const char* script;
};

const NameWired kNameWired[] = {
    { "Assets/Menus.json", "Popup Confirm", "confirmButton", "Confirm", "Screens/PopupDialog.cs" },
    { "Assets/Menus.json", "Popup Cancel", "cancelButton", "Cancel", "Screens/PopupDialog.cs" },
    { "Scenes/Friends.json", "FriendsBackButton", "FriendsBackButtonObject", "OnBack", "Screens/FacebookHighscore.cs" },
    { "Scenes/Gallery.json", "ComboEntry", "ComboEntryTemplateName", "OnEntryClicked", "Screens/ComboList.cs" },
    { "Scenes/Menu.json", "FriendsLoginButton", "FacebookToggleButtonObject", "ToggleFacebook", "Screens/MenuScreen.cs" },
    { "Scenes/Menu.json", "ChatterLoginButton", "TwitterToggleButtonObject", "ToggleTwitter", "Screens/MenuScreen.cs" },
    { "Scenes/Play.json", "PauseButton", "PauseButtonObject", "OnPause", "Screens/PlayScreen.cs" },
    { "Scenes/Play.json", "ResumeButton", "ResumeButtonObject", "OnResume", "Screens/PlayScreen.cs" },
    { "Scenes/Play.json", "RestartButton", "RestartButtonObject", "OnRestart", "Screens/PlayScreen.cs" },
    { "Scenes/Play.json", "QuitButton", "QuitButtonObject", "OnQuit", "Screens/PlayScreen.cs" },
    { "Scenes/Play.json", "QuitButton2", "QuitButtonObject2", "OnQuit", "Screens/PlayScreen.cs" },
    { "Scenes/Play.json", "QuitButton3", "QuitButtonObject3", "OnQuit", "Screens/PlayScreen.cs" },
    { "Scenes/Play.json", "FriendsShareButton", "FacebookShareButtonObject", "OnFacebookShare", "Screens/PlayScreen.cs" },
    { "Scenes/Play.json", "ChatterShareButton", "TwitterShareButtonObject", "OnTwitterShare", "Screens/PlayScreen.cs" },
    { "Scenes/Play.json", "FriendsScoresButton", "FacebookScoresButtonObject", "OnFacebookScores", "Screens/PlayScreen.cs" },
    { "Scenes/Play.json", "LeaderboardButton", "LeaderboardButtonObject", "OnLeaderboard", "Screens/PlayScreen.cs" },
    { "Scenes/Play.json", "FriendsPostButton", "FacebookPostButtonObject", "OnFacebookPost", "Screens/PlayScreen.cs" },
    { "Scenes/Play.json", "ChatterPostButton", "TwitterPostButtonObject", "OnTwitterPost", "Screens/PlayScreen.cs" },
    { "Scenes/PlayStage.json", "FirstJoinButton", "SetJoinButtons", "JoinFirst", "Play/GameSession.cs" },
    { "Scenes/PlayStage.json", "SecondJoinButton", "SetJoinButtons", "JoinSecond", "Play/GameSession.cs" },
};

std::string ScriptText(const std::string& relative)
{
    std::ifstream in(std::string(QUARN_SOURCE_DIR "/Scripts/Game/") + relative, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The scene a scene is like ("like" in its source), else itself.
std::string LikeOf(const std::string& scene)
{
    std::ifstream in(kContent + "/" + scene, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::smatch like;
    return std::regex_search(text, like, std::regex("\"like\"\\s*:\\s*\"([^\"]+)\"")) ? std::string(like[1]) : scene;
}

// Every button of every level and prefab with what pressing it does: its
// target, or the operation a script wires to it by name; "" when nothing.
std::vector<std::pair<std::string, std::string>> ButtonsAndTargets(const ContentProject& project)
{
    std::vector<std::pair<std::string, std::string>> buttons;
    for (const SourceFile& file : project.files)
    {
        if (file.kind != SourceKind::kScene && file.kind != SourceKind::kAssetGroup)
            continue;
        for (const PlacedComponent& placed : ComponentsOf(project, file.path))
        {
            if (placed.className != "InputButton")
                continue;
            const std::string name = FieldText(project.objects[static_cast<size_t>(placed.component->gameObject)], "m_Name");
            std::string target = FieldText(*placed.component, "TargetSpec");
            for (const NameWired& wired : kNameWired)
                if (LikeOf(file.path) == wired.scene && name == wired.object)
                {
                    const std::string script = ScriptText(wired.script);
                    if (script.find(wired.identifier) != std::string::npos && script.find(wired.operation) != std::string::npos)
                        target += std::string(target.empty() ? "" : ", ") + wired.script + ": " + wired.operation;
                }
            buttons.push_back({ file.path + ": " + name + (placed.active ? "" : " (shown by a script)"), target });
        }
    }
    return buttons;
}
} // namespace reachable
} // namespace

// No button a player can see does nothing: each one, listed with its
// target, fires an operation of its own or one a script wires to it by
// name.
TEST(Reachability, EveryButtonListedWithWhatItDoes)
{
    using namespace reachable;
    ContentProject project;
    BuildMessages messages;
    ASSERT_TRUE(LoadContentProject(kContent, project, messages)) << AllErrors(messages);
    const std::vector<std::pair<std::string, std::string>> buttons = ButtonsAndTargets(project);
    for (const auto& [button, target] : buttons)
    {
        std::printf("  %s -> %s\n", button.c_str(), target.empty() ? "(nothing)" : target.c_str());
        EXPECT_FALSE(target.empty()) << button << " does nothing";
    }
    EXPECT_GE(buttons.size(), 40u);
}
