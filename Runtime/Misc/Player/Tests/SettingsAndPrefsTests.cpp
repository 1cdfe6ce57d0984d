// The player and quality settings through their stored form, the player
// preferences through the player loop's end of frame (also across a restart
// and a killed process), and the writable folders.

#include "Runtime/Misc/Player/Tests/PlayerLoopTestSupport.h"

#include "Platform/Preferences/Tests/StoppedFolderHolder.h"

#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Misc/Player/Player.h"
#include "Runtime/Misc/Player/PlayerLoop.h"
#include "Runtime/Misc/Player/PlayerPrefs.h"
#include "Runtime/Misc/Player/PlayerSettings.h"
#include "Runtime/Misc/Player/QualitySettings.h"
#include "Runtime/Misc/Player/WebRequestSettings.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/Tests/LogCapture.h"
#include "cmake/ScratchFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// A quality settings object read as the player reads one from a file: its
// stored form with the given changes, read back, checked, awoken.
QualitySettings* LoadQualitySettings(const std::function<void(QualitySettings&)>& change)
{
    // The source object serves only to produce bytes. A second, new object reads them, so nothing
    // but the stored form can carry a change across.
    QualitySettings* source = NewObject<QualitySettings>();
    change(*source);
    std::vector<UInt8> bytes = WriteObjectBytes(*source);
    DeleteObjectLowLevel(source);
    QualitySettings* loaded = NewObject<QualitySettings>();
    // EXPECT and not ASSERT, because a failing ASSERT returns without a value and this function
    // has to return a pointer.
    EXPECT_TRUE(ReadObjectBytes(*loaded, bytes));
    loaded->CheckConsistency();
    loaded->Awake(kAwakeLoadedFromFile);
    // Callers delete the result themselves, since several of them load one object per case and the
    // fixture cleans up only after the whole test.
    return loaded;
}


class SettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeTestEngine();
        // Points the preferences at a file in this test's folder that does not exist yet, so each
        // test starts without stored values.
        PlayerPrefsReload(m_Folder.Path() + "/preferences.json");
    }
    void TearDown() override { DeleteAllObjectsKeepingFiles(); }

    // GoogleTest builds a new fixture object for each test, so each has its own folder, and it is
    // still there while TearDown runs.
    ScratchFolder m_Folder;
};
} // namespace

// Out-of-range levels are corrected as they are read.
TEST_F(SettingsTest, QualityLevelsAreBroughtIntoTheirRanges)
{
    // Inputs come first, then the expected results in the same order. The shadows value is used
    // for both shadows and shadowResolution.
    struct Case
    {
        const char* name;
        int cascades, blendWeights, textureQuality, anisotropic, shadows, pixelLights;
        float distance;
        int expectedCascades, expectedBlendWeights, expectedTextureQuality, expectedAnisotropic, expectedShadows, expectedPixelLights;
        float expectedDistance;
    };
    // Cascades and blend weights end at 1, 2 or 4: 3 falls to 2, 7 to 4, and -1 or 0 rises to 1.
    // Texture quality and anisotropic mode run from 0 to 3 and shadows from 0 to 2, so 9, 9 and 9
    // become 3, 3 and 2. Pixel lights and distance are only raised to 0 here.
    const Case cases[] = {
        { "three falls to two", 3, 3, 0, 0, 0, 0, 1.0f, 2, 2, 0, 0, 0, 0, 1.0f },
        { "seven is clamped to four", 7, 7, 9, 9, 9, 3, 1.0f, 4, 4, 3, 3, 2, 3, 1.0f },
        { "negatives", -1, 0, -4, -4, -1, -5, -2.0f, 1, 1, 0, 0, 0, 0, 0.0f },
        { "valid values stay", 4, 2, 2, 1, 1, 8, 50.0f, 4, 2, 2, 1, 1, 8, 50.0f },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        QualitySettings* quality = LoadQualitySettings([&c](QualitySettings& q) {
            // GetLevel gives a const reference. The object behind it is not const, so the cast can
            // write the bad values straight into the source before it is stored.
            QualitySetting& level = const_cast<QualitySetting&>(q.GetLevel(2));
            level.shadowCascades = c.cascades;
            level.blendWeights = c.blendWeights;
            level.textureQuality = c.textureQuality;
            level.anisotropicTextures = c.anisotropic;
            level.shadows = c.shadows;
            level.shadowResolution = c.shadows;
            level.pixelLightCount = c.pixelLights;
            level.shadowDistance = c.distance;
        });
        const QualitySetting& level = quality->GetLevel(2);
        EXPECT_EQ(level.shadowCascades, c.expectedCascades);
        EXPECT_EQ(level.blendWeights, c.expectedBlendWeights);
        EXPECT_EQ(level.textureQuality, c.expectedTextureQuality);
        EXPECT_EQ(level.anisotropicTextures, c.expectedAnisotropic);
        EXPECT_EQ(level.shadows, c.expectedShadows);
        EXPECT_EQ(level.shadowResolution, c.expectedShadows);
        EXPECT_EQ(level.pixelLightCount, c.expectedPixelLights);
        // Exact comparison works for these floats, because 0, 1 and 50 have exact binary forms.
        EXPECT_EQ(level.shadowDistance, c.expectedDistance);
        DeleteObjectLowLevel(quality);
    }
}

// Each value a hostile file can put out of range is repaired with exactly one
// warning naming its level and field; values in range say nothing.
TEST_F(SettingsTest, EachRepairedQualityFieldIsNamedOnce)
{
    // A null field marks the row whose values are all acceptable, for which no message may appear.
    struct Case
    {
        const char* field;
        std::function<void(QualitySetting&)> spoil;
    };
    // The rows pick different ways to be out of range: 3 cascades lies between valid values,
    // texture quality 4 is one past the top, and NaN fails every ordered comparison, so a plain
    // less-than or greater-than check would miss it. The last row shows that 50 lights and a
    // distance of 1e30 are large but accepted.
    const Case cases[] = {
        { "pixelLightCount", [](QualitySetting& l) { l.pixelLightCount = INT_MIN; } },
        { "shadows", [](QualitySetting& l) { l.shadows = 1000; } },
        { "shadowResolution", [](QualitySetting& l) { l.shadowResolution = -1; } },
        { "shadowCascades", [](QualitySetting& l) { l.shadowCascades = 3; } },
        { "shadowDistance", [](QualitySetting& l) { l.shadowDistance = std::nanf(""); } },
        { "shadowDistance", [](QualitySetting& l) { l.shadowDistance = -INFINITY; } },
        { "blendWeights", [](QualitySetting& l) { l.blendWeights = INT_MAX; } },
        { "textureQuality", [](QualitySetting& l) { l.textureQuality = 4; } },
        { "anisotropicTextures", [](QualitySetting& l) { l.anisotropicTextures = -7; } },
        { nullptr, [](QualitySetting& l) { l.antiAliasing = 64; l.shadowDistance = 1e30f; l.pixelLightCount = 50; } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.field ? c.field : "in range");
        // Created before the load and anew for each case, so it holds the messages of this load
        // alone.
        LogCapture log;
        QualitySettings* quality = LoadQualitySettings([&c](QualitySettings& q) { c.spoil(const_cast<QualitySetting&>(q.GetLevel(4))); });
        const std::vector<std::string> messages = log.Take();
        // GoogleTest evaluates the streamed text only when the expectation fails, so front() is
        // called only if there is a message to show.
        if (c.field == nullptr)
            EXPECT_TRUE(messages.empty()) << messages.front();
        else
        {
            // The size is asserted first because the next check reads messages[0].
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_NE(messages[0].find(std::string("level \"Beautiful\" ") + c.field + " was"), std::string::npos) << messages[0];
        }
        const QualitySetting& level = quality->GetLevel(4);
        // This holds for the accepted row as well, since 1e30 is far below the largest float.
        EXPECT_TRUE(std::isfinite(level.shadowDistance) && level.shadowDistance >= 0.0f);
        DeleteObjectLowLevel(quality);
    }

    // The mobile default chooses the current level (the third int stored).
    LogCapture log;
    // The change is made in the object's bytes: index 2 of the ints covers bytes 8 to 11. The
    // object then reads the patched bytes back, and LoadQualitySettings stores and reads it once
    // more.
    QualitySettings* quality = LoadQualitySettings([](QualitySettings& q) {
        std::vector<UInt8> bytes = WriteObjectBytes(q);
        reinterpret_cast<int32_t*>(bytes.data())[2] = 900;
        ReadObjectBytes(q, bytes);
    });
    // 900 is brought down to 5, the last of the six levels. Although the data is read twice on the
    // way, only one warning may come out.
    EXPECT_EQ(quality->GetCurrentIndex(), 5);
    EXPECT_EQ(log.Count("m_DefaultMobileQuality"), 1);
    EXPECT_EQ(log.Total(), 1);
    DeleteObjectLowLevel(quality);
}

// The build's mobile level, unless the preference chooses another one.
TEST_F(SettingsTest, TheStartingLevelIsTheMobileDefaultOrThePreference)
{
    QualitySettings* fromFile = LoadQualitySettings([](QualitySettings& q) {
        std::vector<UInt8> bytes = WriteObjectBytes(q);
        // m_DefaultMobileQuality 4, m_EditorQuality 1: the four ints after the
        // manager's (empty) part.
        reinterpret_cast<int32_t*>(bytes.data())[2] = 4;
        // The two neighbouring fields get different values, so the expected level 4 shows that the
        // mobile default was used and not this one.
        reinterpret_cast<int32_t*>(bytes.data())[3] = 1;
        ReadObjectBytes(q, bytes);
    });
    EXPECT_EQ(fromFile->GetCurrentIndex(), 4);
    DeleteObjectLowLevel(fromFile);

    struct Case
    {
        int preference;
        int level;
    };
    // The preference is set before the load because the load chooses the level. 9 is limited to 5,
    // the last level, -2 to 0, and 1 is taken as it is.
    for (const Case& c : { Case { 9, 5 }, Case { -2, 0 }, Case { 1, 1 } })
    {
        PlayerPrefsSetInt("QuarnGraphicsQuality", c.preference);
        QualitySettings* quality = LoadQualitySettings([](QualitySettings&) {});
        EXPECT_EQ(quality->GetCurrentIndex(), c.level) << "preference " << c.preference;
        // The level's texture settings apply at once.
        EXPECT_EQ(Texture::GetMasterTextureLimit(), quality->GetCurrent().textureQuality) << "preference " << c.preference;
        EXPECT_EQ(Texture::GetAnisotropicMode(), quality->GetCurrent().anisotropicTextures) << "preference " << c.preference;
        DeleteObjectLowLevel(quality);
    }
}

TEST_F(SettingsTest, QualityDefaultsAndStoredFlags)
{
    QualitySettings* quality = NewObject<QualitySettings>();
    EXPECT_EQ(quality->GetCurrentIndex(), 3);
    EXPECT_EQ(quality->GetLevel(0).textureQuality, 1);
    EXPECT_EQ(quality->GetLevel(5).shadowDistance, 300.0f);
    EXPECT_EQ(quality->GetLevel(4).antiAliasing, 2);
    EXPECT_TRUE(quality->GetLevel(3).syncToVBL);
    EXPECT_FALSE(quality->GetLevel(3).softParticles);

    // Level 3 stored: nine 4-byte numbers, then soft particles, soft
    // vegetation, sync to vertical blank, one padding byte.
    const std::vector<UInt8> bytes = WriteObjectBytes(*quality);
    // Nine numbers and four single bytes make 40 bytes a level, so the object takes 16 + 6 * 40 =
    // 256 bytes. The size is asserted before the pointer below reaches into the data.
    const size_t levelSize = 9 * 4 + 4;
    ASSERT_EQ(bytes.size(), 4 * 4 + 6 * levelSize);
    // 16 + 3 * 40 + 36 = 172, the first byte after the nine numbers of level 3. The four bytes
    // there match the flags checked above: soft particles off, sync on, and the padding 0.
    const UInt8* good = bytes.data() + 16 + 3 * levelSize + 36;
    EXPECT_EQ((std::vector<UInt8>(good, good + 4)), (std::vector<UInt8> { 0, 1, 1, 0 }));
    DeleteObjectLowLevel(quality);
}

TEST_F(SettingsTest, PlayerSettingsClampTheRenderingPathAndStoreAspectRatiosInFileOrder)
{
    PlayerSettings* settings = NewObject<PlayerSettings>();
    std::vector<UInt8> bytes = WriteObjectBytes(*settings);
    // The rendering path is the 11th number after the two empty strings.
    // Layout: bool+pad, 4 ints, 2 empty strings, 4 ints, m_RenderingPath.
    const size_t renderingPath = 4 + 4 * 4 + 2 * 4 + 4 * 4;
    // The offset adds up to 44: 4 for the padded bool, 16 for four ints, 4 for each empty string
    // and 16 for four more ints. Finding the default 1 there confirms the layout before the value
    // is overwritten; a field added ahead of it moves the offset.
    ASSERT_EQ(*reinterpret_cast<int32_t*>(bytes.data() + renderingPath), 1);
    *reinterpret_cast<int32_t*>(bytes.data() + renderingPath) = 5;
    // The aspect ratios: the last five bytes before the padding; "Others" last.
    const size_t aspects = bytes.size() - 8;
    EXPECT_EQ((std::vector<UInt8>(bytes.begin() + aspects, bytes.begin() + aspects + 5)), (std::vector<UInt8> { 1, 1, 1, 1, 1 }));
    // Only the first and last of the five flags are cleared, so an end flag read from the byte
    // beside it would still be true and fail below.
    bytes[aspects + 4] = 0;
    bytes[aspects] = 0;

    PlayerSettings* loaded = NewObject<PlayerSettings>();
    ASSERT_TRUE(ReadObjectBytes(*loaded, bytes));
    loaded->CheckConsistency();
    // The stored 5 is above the range and ends at 2.
    EXPECT_EQ(loaded->GetRenderingPath(), 2);
    EXPECT_FALSE(loaded->GetAspectRatios().m_Others);
    EXPECT_FALSE(loaded->GetAspectRatios().m_4_3);
    EXPECT_TRUE(loaded->GetAspectRatios().m_5_4);
    EXPECT_TRUE(loaded->GetAspectRatios().m_16_9);
    EXPECT_TRUE(loaded->GetUsePlayerLog());
    DeleteObjectLowLevel(settings);
    DeleteObjectLowLevel(loaded);
}

// ---- Preferences ----

TEST_F(SettingsTest, PreferencesReachTheFileAtTheEndOfTheFrameThatChangedThem)
{
    // The frames run below work with the time and delayed-call managers, so both have to be in the
    // table first.
    InstallTestTimeAndDelayedCalls();
    const std::string file = m_Folder.Path() + "/preferences.json";
    // A thousand calls go to ten keys, and the last write to each wins: key 3 ends at 993 and key
    // 9 at 999.
    for (int i = 0; i < 1000; ++i)
        PlayerPrefsSetInt("key " + std::to_string(i % 10), i);
    PlayerPrefsSetString("name", "12abc");
    EXPECT_FALSE(std::filesystem::exists(file)) << "nothing is written per call";
    // Presentation is suppressed and rendering is off, so the frame needs no window; the
    // preferences are still written at its end.
    PlayerLoop(true, false);
    ASSERT_TRUE(std::filesystem::exists(file));
    const auto written = std::filesystem::last_write_time(file);

    // A frame that changed nothing writes nothing.
    PlayerLoop(true, false);
    EXPECT_EQ(std::filesystem::last_write_time(file), written);

    // Reloading makes the checks below read what the file holds and not what was left in memory.
    PlayerPrefsReload(file);
    EXPECT_EQ(PlayerPrefsGetInt("key 9", -1), 999);
    // Values convert between types when read: "12abc" gives its leading number 12, and the integer
    // 993 comes back as text.
    EXPECT_EQ(PlayerPrefsGetInt("name", -1), 12);
    EXPECT_EQ(PlayerPrefsGetString("key 3", "none"), "993");
    EXPECT_EQ(PlayerPrefsGetString("missing", "none"), "none");
    EXPECT_EQ(PlayerPrefsGetInt("missing", 7), 7);
    DestroyTestObjects();
}

// A process killed right after a frame keeps every value set in that frame;
// values set after the frame's end are lost with the process.
TEST_F(SettingsTest, APreferenceSetBeforeTheFramesEndSurvivesAKill)
{
    InstallTestTimeAndDelayedCalls();
    const std::string file = m_Folder.Path() + "/preferences.json";
    // The child inherits the managers and the preferences path but has its own copy of memory. The
    // parent can therefore see the child's values only through the file.
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0)
    {
        PlayerPrefsSetInt("highscore", 4200);
        PlayerPrefsSetString("player", "abc");
        PlayerLoop(true, false);
        // No later frame runs in the child to write this value, so the parent must get its default
        // of -1.
        PlayerPrefsSetInt("after the frame", 1);
        ::kill(::getpid(), SIGKILL);
        // Reached only if the signal could not be sent. _Exit skips exit handlers and the rest of
        // the test run in the child, and a normal exit makes the parent's signal check fail.
        std::_Exit(3);
    }
    int status = 0;
    // Waiting ensures that the child has ended before its file is read. SIGKILL cannot be caught,
    // so no clean-up code in the child had a chance to save anything more.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    PlayerPrefsReload(file);
    EXPECT_EQ(PlayerPrefsGetInt("highscore", 0), 4200);
    EXPECT_EQ(PlayerPrefsGetInt("player", 7), 0) << "a string without a number reads as 0";
    EXPECT_EQ(PlayerPrefsGetInt("after the frame", -1), -1);
    DestroyTestObjects();
}

// Another player stopped inside its save of a file beside the preferences:
// this player's frames go on (one waits a moment, with one warning), its
// preferences wait in memory, and the first frame after the holder lets go
// writes every one of them.
TEST_F(SettingsTest, FramesGoOnWhileAnotherPlayerIsStoppedInsideItsSave)
{
    InstallTestTimeAndDelayedCalls();
    const std::string file = m_Folder.Path() + "/preferences.json";
    // The holder is saving a different file in the same folder, so the test shows that a save
    // there holds up the preferences too, not just a save of the same file.
    StoppedFolderHolder holder(m_Folder.Path() + "/scoreboard.json");
    ASSERT_TRUE(holder.IsStopped());
    LogCapture log;
    const auto start = std::chrono::steady_clock::now();
    // The value changes in each frame, so each one has something to write while the folder is
    // held.
    for (int frame = 0; frame < 30; ++frame)
    {
        PlayerPrefsSetInt("frame", frame);
        PlayerLoop(true, false);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The limit averages 0.1 s a frame, which leaves room for one wait but not for a long wait
    // repeated in each frame.
    EXPECT_LT(seconds, 3.0) << "30 frames";
    EXPECT_FALSE(std::filesystem::exists(file));
    const std::vector<std::pair<LogType, std::string>> said = log.TakeTyped();
    // Thirty frames could not write, yet only one message may appear. The assertion also guards
    // the access to said[0].
    ASSERT_EQ(1u, said.size());
    EXPECT_EQ(kLogTypeWarning, said[0].first);
    EXPECT_NE(said[0].second.find("is held by another player's save"), std::string::npos) << said[0].second;

    ASSERT_TRUE(holder.Release());
    // Nothing is set before this frame, so what it writes is the change still pending from the
    // loop.
    PlayerLoop(true, false);
    EXPECT_TRUE(log.Take().empty());
    PlayerPrefsReload(file);
    // The last of the thirty values, 29, is the one that has to arrive.
    EXPECT_EQ(PlayerPrefsGetInt("frame", -1), 29);
    DestroyTestObjects();
}

TEST_F(SettingsTest, ShutdownWritesPendingPreferences)
{
    const std::string file = m_Folder.Path() + "/preferences.json";
    PlayerPrefsSetInt("on shutdown", 5);
    // No frame runs in this test, so the clean-up alone has to bring the value to the file.
    PlayerCleanup(false, true);
    PlayerPrefsReload(file);
    EXPECT_EQ(PlayerPrefsGetInt("on shutdown", 0), 5);
}

// ---- Writable folders ----

TEST_F(SettingsTest, WritableFoldersAreMadeOnDemand)
{
    const std::string root = m_Folder.Path();
    // The temporary stream is closed at the end of the statement, so the file exists before the
    // first case looks at it.
    std::ofstream(root + "/file") << "x";
    struct Case
    {
        std::string path;
        bool made;
    };
    // A folder that already exists counts as made, and missing parents are created along the way,
    // as with /b/c/d. A regular file at the path or above it makes the call fail, and so does a
    // path that does not start at the root.
    const Case cases[] = {
        { root, true },
        { root + "/a", true },
        { root + "/b/c/d", true },
        { root + "/file", false },
        { root + "/file/below", false },
        { "relative/without/root", false },
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(CreateDirectoryRecursive(c.path), c.made) << c.path;
        // Looks at the disk as well as the answer, so a refused relative path must not leave a
        // folder behind in the working directory.
        EXPECT_EQ(std::filesystem::is_directory(c.path), c.made) << c.path;
    }

    ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (root + "/file").c_str(), 1);
    // None of data, quarn and Documents exists yet, so asking for the path has to create all
    // three. The cache variable names a regular file, below which no folder can be made.
    EXPECT_EQ(GetPersistentDataPath(), root + "/data/quarn/Documents");
    EXPECT_TRUE(std::filesystem::is_directory(root + "/data/quarn/Documents"));
    EXPECT_EQ(GetTemporaryCachePath(), "") << "a file is in the way";
}

// The web requests' limits from the service settings: each value taken when
// it is a sensible limit, the default with a line saying why otherwise, and
// every section's base address as a service's.
TEST(WebRequestSettings, LimitsAndServiceAddressesComeFromTheServiceSettings)
{
    // The first two limits are usable; the third is negative and the fourth is text where a number
    // belongs, so those two must keep their defaults. Of the other sections, only highscores
    // contributes an address.
    const nlohmann::json services = nlohmann::json::parse(R"({
        "webRequests": { "timeoutSeconds": 12, "maximumAnswerBytes": 2048, "scriptTimeoutSeconds": -1, "scriptMaximumAnswerBytes": "big" },
        "highscores": { "baseUrl": "https://scores.example:8443/" },
        "friends": { "baseUrl": "" },
        "network": { "masterServer": { "host": "127.0.0.1" } }
    })");
    std::string problems;
    const WebRequestServiceSettings settings = ReadWebRequestServiceSettings(services, problems);
    // A default-made object supplies the expected values, so the test need not change when a
    // default does.
    const WebRequestServiceSettings defaults;
    EXPECT_EQ(settings.timeoutSeconds, 12.0);
    EXPECT_EQ(settings.maximumAnswerBytes, 2048u);
    EXPECT_EQ(settings.scriptTimeoutSeconds, defaults.scriptTimeoutSeconds);
    EXPECT_EQ(settings.scriptMaximumAnswerBytes, defaults.scriptMaximumAnswerBytes);
    EXPECT_NE(problems.find("webRequests.scriptTimeoutSeconds"), std::string::npos) << problems;
    EXPECT_NE(problems.find("webRequests.scriptMaximumAnswerBytes"), std::string::npos) << problems;
    EXPECT_EQ(settings.serviceAddresses, std::vector<std::string>({ "https://scores.example:8443/" }));

    SetWebRequestServiceSettings(settings);
    struct Case
    {
        const char* url;
        bool service;
    };
    // Case in the scheme and host does not matter, nor does a missing final slash. The third and
    // fourth rows continue directly after 8443, so comparing only the leading text would wrongly
    // count them as the service's; the match has to end where the port does.
    const Case cases[] = {
        { "https://scores.example:8443/web/scores/upload?score=1", true },
        { "HTTPS://Scores.Example:8443", true },
        { "https://scores.example:84430/x", false },
        { "https://scores.example:8443.evil.example/x", false },
        { "https://elsewhere.example/file.bin", false },
    };
    for (const Case& c : cases)
    {
        double deadline = 0.0;
        std::uint64_t ceiling = 0;
        GetWebRequestLimits(c.url, deadline, ceiling);
        // A service address gets the 12 s and 2048 bytes read above. Any other gets the script
        // limits, which are the defaults here because both script values were refused.
        EXPECT_EQ(deadline, c.service ? 12.0 : defaults.scriptTimeoutSeconds) << c.url;
        EXPECT_EQ(ceiling, c.service ? 2048u : defaults.scriptMaximumAnswerBytes) << c.url;
    }
    // The settings apply beyond this test, so the defaults are put back for whatever runs next in
    // the process.
    SetWebRequestServiceSettings(WebRequestServiceSettings());
    EXPECT_TRUE(ReadWebRequestServiceSettings(nlohmann::json::parse("{}"), problems).serviceAddresses.empty());
    EXPECT_EQ(problems, "");
}
