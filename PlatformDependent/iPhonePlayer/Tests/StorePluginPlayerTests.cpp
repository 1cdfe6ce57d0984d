// The player with the service settings beside it: the showcase's scoreboard
// button signs in at start, the sign-in is kept in a private state file
// beside the preferences, and the next run of the player finds it. The
// showcase's narration is a diagnostic of the game's own: the runs ask for it.

#include "PlatformDependent/iPhonePlayer/Tests/PlayerProcess.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sys/stat.h>

namespace
{
bool OutputHas(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}
} // namespace

TEST(StorePluginPlayer, TheShowcaseSignsInAndTheNextRunIsStillSignedIn)
{
    TestBundle bundle;
    ASSERT_TRUE(bundle.IsReady());
    ASSERT_TRUE(bundle.CopyBuiltData());
    std::error_code error;
    std::filesystem::copy_file(std::filesystem::path(QUARN_SOURCE_DIR) / "Content" / "Services.json", bundle.GetFolder() / "Services.json", error);
    ASSERT_FALSE(error) << error.message();
    const std::filesystem::path config = bundle.GetFolder() / "config";
    const std::map<std::string, std::string> environment = { { "QUARN_HEADLESS", "1" }, { "QUARN_FRAMES", "5" }, { "XDG_CONFIG_HOME", config.string() },
        { "QUARN_FIRST_LEVEL", "Sandbox" }, { "QUARN_VERBOSE", "1" } };

    const PlayerRun first = RunPlayerProcess(bundle.GetPlayer(), environment);
    ASSERT_TRUE(first.started);
    EXPECT_EQ(0, first.exitCode) << first.out << first.err;
    EXPECT_TRUE(OutputHas(first.out, "Scoreboard showcase: signed in as Local Player")) << first.out;
    EXPECT_FALSE(OutputHas(first.out, "still signed in")) << first.out;
    EXPECT_FALSE(OutputHas(first.out, "SendMessage:")) << "every answer found its receiver: " << first.out;

    const std::filesystem::path state = config / "quarn" / "scoreboard.json";
    struct stat info {};
    ASSERT_EQ(0, ::stat(state.c_str(), &info)) << state;
    EXPECT_EQ(0600u, info.st_mode & 0777);
    std::ifstream file(state);
    EXPECT_TRUE(nlohmann::json::parse(file, nullptr, false).value("signedIn", false));

    const PlayerRun second = RunPlayerProcess(bundle.GetPlayer(), environment);
    EXPECT_EQ(0, second.exitCode) << second.out << second.err;
    EXPECT_TRUE(OutputHas(second.out, "Scoreboard showcase: still signed in as Local Player")) << second.out;
}

// Another settings file through QUARN_SERVICES: switched off, nothing answers
// and the showcase stays quiet.
TEST(StorePluginPlayer, ASettingsFileThatSwitchesGameCenterOffKeepsTheShowcaseQuiet)
{
    TestBundle bundle;
    ASSERT_TRUE(bundle.IsReady());
    ASSERT_TRUE(bundle.CopyBuiltData());
    const std::filesystem::path services = bundle.GetFolder() / "other-services.json";
    std::ofstream(services) << R"({ "scoreboard": { "enabled": false } })";
    const std::filesystem::path config = bundle.GetFolder() / "config";
    const PlayerRun run = RunPlayerProcess(bundle.GetPlayer(), { { "QUARN_HEADLESS", "1" }, { "QUARN_FRAMES", "5" }, { "QUARN_FIRST_LEVEL", "Sandbox" },
                                                                 { "XDG_CONFIG_HOME", config.string() }, { "QUARN_SERVICES", services.string() },
                                                                 { "QUARN_VERBOSE", "1" } });
    EXPECT_EQ(0, run.exitCode) << run.out << run.err;
    EXPECT_FALSE(OutputHas(run.out, "Scoreboard showcase")) << run.out;
    EXPECT_FALSE(std::filesystem::exists(config / "quarn" / "scoreboard.json"));
}

// The showcase's narration is the game's own diagnostics: a run logs it only
// when asked (QUARN_VERBOSE=1), while the lines the game's scripts are to log
// (the high-score provider's sign-in) come either way; a value the player
// does not understand is named, and the run stays quiet.
TEST(StorePluginPlayer, TheShowcasesNarrationIsLoggedOnlyWhenVerbose)
{
    TestBundle bundle;
    ASSERT_TRUE(bundle.IsReady());
    ASSERT_TRUE(bundle.CopyBuiltData());
    std::error_code error;
    std::filesystem::copy_file(std::filesystem::path(QUARN_SOURCE_DIR) / "Content" / "Services.json", bundle.GetFolder() / "Services.json", error);
    ASSERT_FALSE(error) << error.message();
    const struct
    {
        const char* verbose; // null: unset
        bool narrated;
        const char* refused; // the line naming a value not understood, or null
    } cases[] = {
        { nullptr, false, nullptr },
        { "1", true, nullptr },
        { "0", false, nullptr },
        { "yes", false, "QUARN_VERBOSE=yes is neither 0 nor 1; ignored" },
    };
    int run = 0;
    for (const auto& each : cases)
    {
        SCOPED_TRACE(each.verbose != nullptr ? each.verbose : "unset");
        // A settings folder of its own: the sign-in is remembered between runs.
        const std::filesystem::path config = bundle.GetFolder() / ("config-" + std::to_string(run++));
        std::map<std::string, std::string> environment = { { "QUARN_HEADLESS", "1" }, { "QUARN_FRAMES", "5" }, { "XDG_CONFIG_HOME", config.string() },
            { "QUARN_FIRST_LEVEL", "Sandbox" } };
        if (each.verbose != nullptr)
            environment["QUARN_VERBOSE"] = each.verbose;
        const PlayerRun result = RunPlayerProcess(bundle.GetPlayer(), environment);
        ASSERT_TRUE(result.started);
        EXPECT_EQ(0, result.exitCode) << result.out << result.err;
        EXPECT_TRUE(OutputHas(result.out, "Scoreboard high score: signed in as Local Player")) << result.out;
        EXPECT_EQ(OutputHas(result.out, "Scoreboard showcase: signed in as Local Player"), each.narrated) << result.out;
        if (each.refused != nullptr)
        {
            EXPECT_TRUE(OutputHas(result.out + result.err, each.refused)) << result.out << result.err;
        }
        EXPECT_FALSE(OutputHas(result.out + result.err, "QUARN_VERBOSE=") && each.refused == nullptr) << result.out << result.err;
    }
}
