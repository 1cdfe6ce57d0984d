// The player started in this process on the build's own bundle (the game's
// Data folder), headless, with its preferences in a folder of the test's
// own. The play level is loaded as the showcase's button loads it; its level
// script makes the sound manager from its prefab, and a ball that joins (its
// down key, S) copies its trail prefab below its screen marker. The play
// level loaded a second time keeps the one manager that survived.

#include "PlatformDependent/iPhonePlayer/Tests/InProcessPlayer.h"
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/Camera/TrailRenderer.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Misc/PreloadLevelOperation.h"
#include "cmake/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace PlayLevelPlayerTests
{

namespace
{
const std::string kPlayBundle = std::string(QUARN_DATA_DIR) + "/..";
const int kDownKey = 115; // S: the first ball's down key

HeadlessGfxWindow* gPlayWindow = nullptr;
std::unique_ptr<ScratchFolder> gPlayHome;

// What the run showed.
struct PlayLevelRun
{
    bool loaded = false;
    int managersAfterLoad = 0;
    bool managerActive = false;
    bool prefabInactive = false;
    std::string trailParent;
    float trailStartWidth = 0.0f;
    bool trailEnabled = false;
    int managersAfterReload = 0;
    std::vector<std::string> errors;
};
PlayLevelRun gPlayRun;

int CountLiveGameObjects(const std::string& name)
{
    std::vector<Object*> gameObjects;
    Object::FindAllDerivedObjects(Quarn::GameObject::GetClassIDStatic(), &gameObjects);
    int count = 0;
    for (Object* object : gameObjects)
        count += name == object->GetName();
    return count;
}

bool LoadPlayLevel()
{
    std::string sceneFile, sharedAssetsFile;
    int index = -1;
    if (!GetLevelFilesToLoad("Play", -1, sceneFile, sharedAssetsFile, index))
        return false;
    AsyncOperation* operation = LoadLevelAsync(sceneFile, sharedAssetsFile, index, kLoadLevelReplace, true);
    if (operation == nullptr)
        return false;
    operation->Release();
    // The load, then the level script's start: the stage beside it, a frame later the links.
    for (int frame = 0; frame < 10; ++frame)
        RunInProcessPlayerFrame();
    return GetLoadedLevelName() == "Play";
}

class PlayLevelPlayer : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        gPlayHome = std::make_unique<ScratchFolder>();
        ::setenv("XDG_CONFIG_HOME", (*gPlayHome / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (*gPlayHome / "data").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (*gPlayHome / "cache").c_str(), 1);
        if (!PrepareInProcessPlayer(gPlayWindow, kPlayBundle))
            return;
        RunInProcessPlayer(kPlayBundle, 2, 1.0 / 60.0, "Sandbox");
        gPlayRun.loaded = LoadPlayLevel();

        gPlayRun.managersAfterLoad = CountLiveGameObjects("Sound Manager(Clone)");
        if (Quarn::GameObject* manager = FindLiveGameObject("Sound Manager(Clone)"))
            gPlayRun.managerActive = manager->IsActive();
        if (Quarn::GameObject* prefab = FindLiveGameObject("Sound Manager"))
            gPlayRun.prefabInactive = !prefab->IsActive();

        // A join: the countdown (0.5 s), then the ball falls from the top and is drawn.
        GetInputManager().SetKeyState(kDownKey, true);
        RunInProcessPlayerFrame();
        GetInputManager().SetKeyState(kDownKey, false);
        for (int frame = 0; frame < 60; ++frame)
            RunInProcessPlayerFrame();
        if (Quarn::GameObject* trail = FindLiveGameObject("FirstBallTrail(Clone)"))
        {
            Transform* parent = trail->QueryComponent<Transform>() != nullptr ? trail->QueryComponent<Transform>()->GetParent() : nullptr;
            gPlayRun.trailParent = parent != nullptr ? parent->GetGameObject().GetName() : "(none)";
            if (TrailRenderer* renderer = trail->QueryComponent<TrailRenderer>())
            {
                gPlayRun.trailStartWidth = renderer->GetStartWidth();
                gPlayRun.trailEnabled = renderer->GetEnabled();
            }
        }

        LoadPlayLevel();
        gPlayRun.managersAfterReload = CountLiveGameObjects("Sound Manager(Clone)");
        gPlayRun.errors = InProcessPlayerErrors();
    }
    static void TearDownTestSuite()
    {
        EndInProcessPlayer(gPlayWindow);
        gPlayHome.reset();
    }
    void SetUp() override { ASSERT_TRUE(InProcessPlayerIsRunning(gPlayWindow, kPlayBundle)); }
};

TEST_F(PlayLevelPlayer, TheLevelScriptMakesOneSoundManagerFromItsPrefab)
{
    ASSERT_TRUE(gPlayRun.loaded);
    EXPECT_EQ(1, gPlayRun.managersAfterLoad);
    EXPECT_TRUE(gPlayRun.managerActive);
    EXPECT_TRUE(gPlayRun.prefabInactive) << "the prefab itself stays as it was loaded";
    EXPECT_EQ(1, gPlayRun.managersAfterReload) << "the manager survives the level load and no second one is made";
}

TEST_F(PlayLevelPlayer, AJoinedBallCopiesItsTrailBelowItsMarker)
{
    EXPECT_EQ("FirstBallMarker", gPlayRun.trailParent);
    EXPECT_TRUE(gPlayRun.trailEnabled);
    EXPECT_GT(gPlayRun.trailStartWidth, 0.0f);
}

TEST_F(PlayLevelPlayer, NothingLogsAnError)
{
    std::string all;
    for (const std::string& error : gPlayRun.errors)
        all += error + "\n";
    EXPECT_TRUE(gPlayRun.errors.empty()) << all;
}

} // namespace
} // namespace PlayLevelPlayerTests
