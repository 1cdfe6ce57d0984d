// The phone's screen manager (sizes per orientation, orientation and
// resolution changes, what they tell the render manager and the preferences)
// and the device identity answers.

#include "Platform/App/DeviceIdentity.h"
#include "Runtime/Misc/Player/ScreenManagerIPhone.h"
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/Camera/Tests/ScopedRenderManager.h"
#include "Runtime/Misc/Player/PlayerPrefs.h"
#include "Runtime/Misc/Player/SystemInfo.h"
#include "cmake/ScratchFolder.h"

#include <gtest/gtest.h>


namespace
{
// Each test gets a fresh screen manager that has been told of a 640 by 960 screen, a render
// manager scoped to the test, and preferences in a scratch folder of its own. The tests change the
// orientation or ask for a resolution, then compare what the manager reports, the rectangles the
// render manager holds and the three recorded preferences.
class ScreenManagerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The flag starts out true when the class registry already knows RenderManager, as it does
        // once another suite in the same process has registered it.
        static bool done = Object::ClassIDToRTTI(RenderManager::GetClassIDStatic()) != nullptr;
        SetUpTestClassesOnce(done, [] { RegisterObjectClass<RenderManager>(); }, kSetUpRegistryOnly);
    }

    void SetUp() override
    {
        // Orientation changes are read back through GetRenderManager(), so the scoped manager has
        // to exist before the screen manager is first used.
        m_RenderManager = std::make_unique<ScopedRenderManager>();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with its
        // preferences outside a folder of its own.
        ASSERT_FALSE(m_Folder.Path().empty());
        // The preferences are process-wide. Loading them from this test's own path keeps values
        // recorded by an earlier test from being read as this test's.
        PlayerPrefsReload(m_Folder / "preferences.json");
        m_Screen.SetScreenSize(640, 960);
    }

    // The three preferences a resolution change records, -1 when unset.
    std::vector<int> RecordedPreferences() const
    {
        return { PlayerPrefsGetInt("Screenmanager Resolution Width", -1), PlayerPrefsGetInt("Screenmanager Resolution Height", -1),
            PlayerPrefsGetInt("Screenmanager Is Fullscreen mode", -1) };
    }

    ScratchFolder m_Folder;
    ScreenManagerIPhone m_Screen;
    // Held by pointer so that SetUp decides when it is made; declared last, it is destroyed before
    // the screen manager and the folder.
    std::unique_ptr<ScopedRenderManager> m_RenderManager;
};
} // namespace

TEST_F(ScreenManagerTest, SizesFollowTheOrientation)
{
    EXPECT_EQ(m_Screen.GetLandscapeWidth(), 960);
    EXPECT_EQ(m_Screen.GetLandscapeHeight(), 640);
    struct Case
    {
        // As the cases of the resolution test name them, 1 is upright, 2 upside down, 3 landscape
        // left and 4 landscape right. The last entry sets 0 straight after 4 and expects the
        // landscape size to stand, so the order of the entries matters.
        int orientation;
        int width, height;
    };
    // Starting from portrait: each entry is a change.
    for (const Case& c : { Case { 3, 960, 640 }, Case { 1, 640, 960 }, Case { 2, 640, 960 }, Case { 4, 960, 640 }, Case { 0, 960, 640 } })
    {
        m_Screen.SetScreenOrientation(c.orientation);
        EXPECT_EQ(m_Screen.GetScreenOrientation(), c.orientation);
        EXPECT_EQ(m_Screen.GetWidth(), c.width) << "orientation " << c.orientation;
        EXPECT_EQ(m_Screen.GetHeight(), c.height) << "orientation " << c.orientation;
        EXPECT_EQ(GetRenderManager().GetWindowRect(), Rectf(0, 0, float(c.width), float(c.height)));
        // The unrotated rectangle stays 640 by 960 through each change; only the window rectangle
        // swaps its sides.
        EXPECT_EQ(GetRenderManager().GetUnrotatedWindowRect(), Rectf(0, 0, 640, 960));
    }
    // The current resolution describes the screen as it was set up, so it is still 640 by 960
    // although the window is now 960 by 640.
    const Resolution current = m_Screen.GetCurrentResolution();
    EXPECT_EQ(current.width, 640);
    EXPECT_EQ(current.height, 960);
    EXPECT_EQ(current.refreshRate, 60);
}

TEST_F(ScreenManagerTest, AnOrientationChangeReappliesItsSizeAndRecordsIt)
{
    // Going from 3 to 4 swaps one landscape for the other at the same size. A request for a
    // different landscape shape would fold 4 back into 3, so this checks that reapplying 960 by
    // 640 leaves 4 alone.
    m_Screen.SetScreenOrientation(3);
    m_Screen.SetScreenOrientation(4);
    EXPECT_EQ(m_Screen.GetScreenOrientation(), 4) << "the size matches the current width: no fold";
    EXPECT_EQ(RecordedPreferences(), (std::vector<int> { 960, 640, 0 }));
    EXPECT_EQ(GetRenderManager().GetWindowRect(), Rectf(0, 0, 960, 640));

    // Out of range, or the current one again: nothing, no preference written.
    PlayerPrefsSetInt("Screenmanager Resolution Width", -5);
    // The -5 written above is a marker: had any of these calls recorded its size, the width would
    // read 960 or 640 instead.
    for (int orientation : { 5, -1, 4 })
    {
        m_Screen.SetScreenOrientation(orientation);
        EXPECT_EQ(m_Screen.GetScreenOrientation(), 4) << orientation;
        EXPECT_EQ(PlayerPrefsGetInt("Screenmanager Resolution Width", 0), -5) << orientation;
    }
}

TEST_F(ScreenManagerTest, AResolutionRequestPicksOrFoldsTheOrientation)
{
    struct Case
    {
        const char* name;
        int from;
        int width, height;
        int to;
    };
    // A request for the screen's own size in the other direction picks 3 or 1, and one for the
    // current size keeps the orientation. Any other shape only folds within its own direction: 800
    // by 600 turns 4 into 3 but leaves 1, and 600 by 800 turns 2 into 1 but leaves 4. A square
    // belongs to neither direction and folds nothing.
    const Case cases[] = {
        { "the screen sideways from portrait", 1, 960, 640, 3 },
        { "the screen sideways from upside down", 2, 960, 640, 3 },
        { "the screen upright from landscape left", 3, 640, 960, 1 },
        { "the screen upright from landscape right", 4, 640, 960, 1 },
        { "the current size", 4, 960, 640, 4 },
        { "the current size upright", 2, 640, 960, 2 },
        { "another landscape shape folds right into left", 4, 800, 600, 3 },
        { "another landscape shape keeps portrait", 1, 800, 600, 1 },
        { "another portrait shape folds upside down", 2, 600, 800, 1 },
        { "another portrait shape keeps landscape", 4, 600, 800, 4 },
        { "a square changes nothing", 2, 700, 700, 2 },
    };
    for (const Case& c : cases)
    {
        m_Screen.SetScreenOrientation(c.from);
        ASSERT_EQ(m_Screen.GetScreenOrientation(), c.from) << c.name;
        EXPECT_TRUE(m_Screen.SetResolutionImmediate(c.width, c.height, false, 0));
        EXPECT_EQ(m_Screen.GetScreenOrientation(), c.to) << c.name;
        // Compared with the size the manager reports, not the size asked for, so the two must
        // agree even after a request such as 800 by 600.
        EXPECT_EQ(RecordedPreferences(), (std::vector<int> { m_Screen.GetWidth(), m_Screen.GetHeight(), 0 })) << c.name;
    }
}

TEST_F(ScreenManagerTest, PendingRequestsApplyOnceAndCursorFlags)
{
    m_Screen.SetScreenOrientation(1);
    m_Screen.RequestResolution(960, 640, true, 60);
    m_Screen.ApplyRequestedResolution();
    EXPECT_EQ(m_Screen.GetScreenOrientation(), 3);
    // Back to upright by hand, so that a request still pending would show itself by turning the
    // screen to 3 again in the second apply.
    m_Screen.SetScreenOrientation(1);
    m_Screen.ApplyRequestedResolution();
    EXPECT_EQ(m_Screen.GetScreenOrientation(), 1) << "the request was used up";

    EXPECT_TRUE(m_Screen.GetCursorLockFlag());
    m_Screen.SetCursorLock(false);
    m_Screen.SetCursorInsideWindow(true);
    EXPECT_FALSE(m_Screen.GetCursorLockFlag());
    EXPECT_TRUE(m_Screen.GetCursorInsideWindow());
}

TEST_F(ScreenManagerTest, StartupOrientationFromThePlayerSetting)
{
    // Indexed by the setting: 0 gives 1, 1 gives 2, 2 gives 4 and 3 gives 3, so the two landscape
    // settings are crossed. Settings 4 and 5, like the negative one below, give 0.
    const int expected[] = { 1, 2, 4, 3, 0, 0 };
    for (int setting = 0; setting < 6; ++setting)
        EXPECT_EQ(ScreenOrientationForDefault(setting), expected[setting]) << setting;
    EXPECT_EQ(ScreenOrientationForDefault(-1), 0);
}

// ---- Device identity ----

TEST(SystemInfo, GenerationCodesOfMachineStrings)
{
    struct Case
    {
        const char* machine;
        int code;
    };
    // The whole string has to match: another case, a trailing space, an empty string or a model
    // outside the table gives 0.
    const Case cases[] = {
        { "iPhone1,1", 1 }, { "iPhone1,2", 2 }, { "iPhone2,1", 3 }, { "iPod1,1", 4 }, { "iPod2,1", 5 },
        { "iPod3,1", 6 }, { "iPad1,1", 7 }, { "iPhone3,1", 8 }, { "iPod4,1", 9 },
        { "iPad2,1", 0 }, { "iphone3,1", 0 }, { "", 0 }, { "iPhone3,1 ", 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeviceGenerationOfMachine(c.machine), c.code) << '"' << c.machine << '"';
}

TEST(SystemInfo, AnUnrecognizedModelIsReportedOnce)
{
    SetCurrentDeviceProfile(DeviceProfileForMachine("iPad2,1"));
    // The answer is cached for the process, so one left by an earlier test has to go before the
    // new profile can count.
    ResetSystemInfoCache();
    testing::internal::CaptureStdout();
    EXPECT_EQ(GetDeviceGeneration(), 0);
    EXPECT_EQ(GetDeviceGeneration(), 0);
    SetCurrentDeviceProfile(DeviceProfileForMachine("iPhone3,1"));
    // The cached 0 is an answer like any other: neither a second call nor a known model in the
    // profile makes it look again, which is why the message is printed once. Only the reset below
    // lets iPhone3,1 give 8.
    EXPECT_EQ(GetDeviceGeneration(), 0) << "worked out once per process";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "UNRECOGNIZED device generation: iPad2,1\n");
    ResetSystemInfoCache();
    EXPECT_EQ(GetDeviceGeneration(), 8);
}

TEST(SystemInfo, StringsComeFromTheProfileAndAreKept)
{
    SetCurrentDeviceProfile({ "iPhone3,1", "iPhone", "iPhone OS", "4.1" });
    ResetSystemInfoCache();
    EXPECT_EQ(GetOperatingSystem(), "iPhone OS 4.1");
    EXPECT_EQ(GetDeviceModel(), "iPhone");
    SetCurrentDeviceProfile({ "iPod4,1", "iPod touch", "Other OS", "5" });
    EXPECT_EQ(GetOperatingSystem(), "iPhone OS 4.1") << "cached";
    EXPECT_EQ(GetDeviceModel(), "iPhone");

    // An empty answer is asked again next time.
    ResetSystemInfoCache();
    SetCurrentDeviceProfile({ "iPod4,1", "", "", "" });
    EXPECT_EQ(GetDeviceModel(), "");
    SetCurrentDeviceProfile({ "iPod4,1", "iPod touch", "", "" });
    EXPECT_EQ(GetDeviceModel(), "iPod touch");
    const std::string identifier = GetDeviceUniqueIdentifier();
    // A device may have no identifier, but one that is given has exactly 40 characters.
    EXPECT_TRUE(identifier.empty() || identifier.size() == 40u) << identifier;
}
