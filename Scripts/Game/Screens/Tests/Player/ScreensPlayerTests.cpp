// The player started in this process on the build's own bundle, headless,
// with its preferences in a folder of the test's own: the intro level as the
// showcase's button loads it, skipped by a key, fades to the menu; the menu
// cursor walks to its buttons and Return presses them, each level change
// through the fader: the gallery, then the friends level, whose friends
// login, user list and scores come from the social services' stand-in.

#include "PlatformDependent/iPhonePlayer/Tests/InProcessPlayer.h"
#include "External/StorePlugins/StorePlugins.h"
#include "Platform/URLLoading/URLConnection.h"
#include "PlatformDependent/iPhonePlayer/PlayerEntryPoints.h"
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Misc/PreloadLevelOperation.h"
#include "cmake/ScratchFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <memory>
#include <string>
#include <vector>

namespace ScreensPlayerTests
{

#if defined(__SANITIZE_THREAD__)
// The run draws its levels with the software GL driver, whose shader compiler
// takes a lock per compiled shader where the thread checker sees it and
// releases it inside the driver, where the checker (told to look away from the
// driver's own calls, Tools/tsan.supp) does not. The drawing thread then seems
// to hold more locks than the checker's lock-order table takes (64), and the
// checker stops the process. Races are still checked; only the lock-order
// check, which cannot work on such a thread, is off for this program.
extern "C" const char* __tsan_default_options()
{
    return "detect_deadlocks=0";
}
#endif

namespace
{
const std::string kScreensBundle = std::string(QUARN_DATA_DIR) + "/..";
const int kSpaceKey = 32;
const int kReturnKey = 13;
const int kDownKey = 274;
const int kRightKey = 275;

HeadlessGfxWindow* gScreensWindow = nullptr;
// The social services' stand-in, serving until its standard input closes.
FILE* gScreensStandIn = nullptr;
std::unique_ptr<ScratchFolder> gScreensHome;

// The levels the run went through and what it logged as errors.
struct ScreensRun
{
    bool introLoaded = false;
    bool introStillThere = false;
    std::string afterSkip;
    bool menuHiddenPutAway = false;
    std::string introAtFiveSeconds;
    std::string afterTimeline;
    std::string afterFriends;
    int friendRows = 0;
    bool friendsStatusGone = false;
    bool menuAgain = false;
    std::string afterGallery;
    bool galleryListed = false;
    std::vector<std::string> errors;
};
ScreensRun gScreensRun;

void ScreensFrames(int count)
{
    for (int frame = 0; frame < count; ++frame)
        RunInProcessPlayerFrame();
}

// Frames while the plug-ins' and the scripts' web requests run, as the
// shell runs them: the web's network work between frames; a login pauses
// the player and its request's end resumes it through the shell's
// main-thread queue, which this process has not, so the test resumes the
// player once nothing is in flight.
void ServeFrames(int count)
{
    for (int frame = 0; frame < count; ++frame)
    {
        ServiceURLConnections(0.005);
        if (GetPlayerPause() != kPlayerRunning && GetStorePluginRequestsInFlight() == 0)
            PlayerPause(false);
        RunInProcessPlayerFrame();
    }
}

void PressKey(int key)
{
    GetInputManager().SetKeyState(key, true);
    RunInProcessPlayerFrame();
    GetInputManager().SetKeyState(key, false);
    RunInProcessPlayerFrame();
}

bool LoadScreensLevel(const char* name)
{
    std::string sceneFile, sharedAssetsFile;
    int index = -1;
    if (!GetLevelFilesToLoad(name, -1, sceneFile, sharedAssetsFile, index))
        return false;
    AsyncOperation* operation = LoadLevelAsync(sceneFile, sharedAssetsFile, index, kLoadLevelReplace, true);
    if (operation == nullptr)
        return false;
    operation->Release();
    for (int frame = 0; frame < 60 && GetLoadedLevelName() != name; ++frame)
        RunInProcessPlayerFrame();
    ScreensFrames(5);
    return GetLoadedLevelName() == name;
}

class ScreensPlayer : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        gScreensHome = std::make_unique<ScratchFolder>();
        ::setenv("XDG_CONFIG_HOME", (*gScreensHome / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (*gScreensHome / "data").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (*gScreensHome / "cache").c_str(), 1);
        // The stand-in on a free port over plain http, with the shipped
        // settings (the player, its two friends and their scores).
        const std::string services = (*gScreensHome / "Services.json");
        const std::string command = std::string("'" QUARN_PYTHON "' '") + QUARN_SOURCE_DIR + "/Tools/ServiceStandIn/service_stand_in.py' --services '" +
                                    QUARN_SOURCE_DIR + "/Content/Services.json' --write-services '" + services + "' --log '" +
                                    (*gScreensHome / "requests.log") + "' > /dev/null";
        gScreensStandIn = ::popen(command.c_str(), "w");
        for (int wait = 0; wait < 1200 && !std::filesystem::exists(services); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ::setenv("QUARN_SERVICES", services.c_str(), 1);
        if (!PrepareInProcessPlayer(gScreensWindow, kScreensBundle))
            return;
        RunInProcessPlayer(kScreensBundle, 2, 1.0 / 60.0, "Sandbox");
        // The showcase level signs in to the social services as it starts;
        // the player is paused while a login request runs.
        ServeFrames(300);

        // The intro runs its timeline until a key skips it: fade out, load, fade in.
        gScreensRun.introLoaded = LoadScreensLevel("Intro");
        ScreensFrames(30);
        gScreensRun.introStillThere = GetLoadedLevelName() == "Intro";
        PressKey(kSpaceKey);
        ScreensFrames(60);
        gScreensRun.afterSkip = GetLoadedLevelName();
        if (Quarn::GameObject* hidden = FindLiveGameObject("MenuHidden"))
            gScreensRun.menuHiddenPutAway = !hidden->IsActive();

        // Without a key the timeline's events run the fades and its last one skips.
        LoadScreensLevel("Intro");
        ScreensFrames(300);
        gScreensRun.introAtFiveSeconds = GetLoadedLevelName();
        ScreensFrames(120);
        gScreensRun.afterTimeline = GetLoadedLevelName();

        // The cursor starts on Play; down and right go to the gallery.
        PressKey(kDownKey);
        PressKey(kRightKey);
        ScreensFrames(30);
        PressKey(kReturnKey);
        ScreensFrames(90);
        gScreensRun.afterGallery = GetLoadedLevelName();
        gScreensRun.galleryListed = FindLiveGameObject("Gallery List") != nullptr && FindLiveGameObject("ComboEntry") == nullptr;

        // Back at the menu, down goes to the friends.
        gScreensRun.menuAgain = LoadScreensLevel("Menu");
        PressKey(kDownKey);
        ScreensFrames(30);
        PressKey(kReturnKey);
        ScreensFrames(90);
        gScreensRun.afterFriends = GetLoadedLevelName();
        // The login, the user list and the score request go to the stand-in.
        for (int frame = 0; frame < 600 && FindLiveGameObject("Item 0") == nullptr; ++frame)
            ServeFrames(1);
        ScreensFrames(5);
        for (const char* row : { "Item 0", "Item 1", "Item 2", "Item 3" })
            gScreensRun.friendRows += FindLiveGameObject(row) != nullptr;
        gScreensRun.friendsStatusGone = FindLiveGameObject("FriendsStatus") == nullptr;
        gScreensRun.errors = InProcessPlayerErrors();
    }
    static void TearDownTestSuite()
    {
        EndInProcessPlayer(gScreensWindow);
        if (gScreensStandIn != nullptr)
            ::pclose(gScreensStandIn);
        gScreensStandIn = nullptr;
        ::unsetenv("QUARN_SERVICES");
        gScreensHome.reset();
    }
    void SetUp() override { ASSERT_TRUE(InProcessPlayerIsRunning(gScreensWindow, kScreensBundle)); }
};

TEST_F(ScreensPlayer, AKeySkipsTheIntroToTheMenuThroughTheFader)
{
    ASSERT_TRUE(gScreensRun.introLoaded);
    EXPECT_TRUE(gScreensRun.introStillThere) << "the intro waits for its timeline";
    EXPECT_EQ("Menu", gScreensRun.afterSkip);
    EXPECT_TRUE(gScreensRun.menuHiddenPutAway) << "the menu started and put its hidden object away";
}

TEST_F(ScreensPlayer, TheTimelinesLastEventSkipsTheIntro)
{
    EXPECT_EQ("Intro", gScreensRun.introAtFiveSeconds);
    EXPECT_EQ("Menu", gScreensRun.afterTimeline);
}

TEST_F(ScreensPlayer, TheMenuCursorOpensTheFriendsAndTheGallery)
{
    EXPECT_EQ("Friends", gScreensRun.afterFriends);
    EXPECT_EQ(3, gScreensRun.friendRows) << "the player and two friends";
    EXPECT_TRUE(gScreensRun.friendsStatusGone) << "the loading text goes with the list";
    EXPECT_TRUE(gScreensRun.menuAgain);
    EXPECT_EQ("Gallery", gScreensRun.afterGallery);
    EXPECT_TRUE(gScreensRun.galleryListed) << "the gallery's list took its entries from the template";
}

TEST_F(ScreensPlayer, NothingLogsAnError)
{
    for (const std::string& error : gScreensRun.errors)
        ADD_FAILURE() << error;
}
} // namespace
} // namespace ScreensPlayerTests
