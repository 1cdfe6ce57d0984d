// The built player driven by touch scripts (QUARN_TOUCH_SCRIPT), and by
// Tools/play.sh as `make play` runs it: a script that cannot be read stops
// the start; the showcase's script runs the same twice (its game events and
// its frames), and otherwise under another seed; no run logs an error.
// The window's run is in WindowedPlay/, the game's scenario in Scenario/.

#include "PlatformDependent/iPhonePlayer/Tests/PlayerOutput.h"
#include "PlatformDependent/iPhonePlayer/Tests/PlayerProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace
{
const std::filesystem::path kShowcaseScript = std::filesystem::path(QUARN_SOURCE_DIR) / "PlatformDependent/iPhonePlayer/Tests/TouchScripts/Showcase.touches";

std::map<std::string, std::string> ScriptedEnvironment(const TestBundle& bundle, const std::string& name, const std::filesystem::path& script)
{
    const std::filesystem::path folder = bundle.GetFolder() / name;
    std::filesystem::create_directories(folder / "config");
    return { { "QUARN_TOUCH_SCRIPT", script.string() }, { "QUARN_FIRST_LEVEL", "Sandbox" }, { "QUARN_SAVE_FRAMES", (folder / "frames").string() },
        { "XDG_CONFIG_HOME", (folder / "config").string() }, { "QUARN_SERVICES", WriteRefusingServices(folder).string() } };
}
} // namespace

TEST(ScriptedRun, AScriptThatCannotBeReadStopsTheStart)
{
    TestBundle bundle;
    ASSERT_TRUE(bundle.IsReady());
    ASSERT_TRUE(bundle.CopyBuiltData());
    struct Case
    {
        const char* text;
        const char* message; // after the script's path
    };
    const Case cases[] = {
        { "seed 1\n5 0 down 1 1\n4 0 up 1 1\n", ":3: frame 4 goes back (the row before is at frame 5)" },
        { "0 0 up 1 1\n", ":1: finger 0 up without down" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        const std::filesystem::path script = bundle.GetFolder() / "bad.touches";
        std::ofstream(script, std::ios::binary | std::ios::trunc) << c.text;
        const PlayerRun run = RunPlayerProcess(bundle.GetPlayer(), { { "QUARN_TOUCH_SCRIPT", script.string() } });
        EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
        EXPECT_NE(run.out.find("Error: touch script " + script.string() + c.message + "\n"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("applicationDidFinishLaunching"), std::string::npos) << run.out;
    }
    const PlayerRun missing = RunPlayerProcess(bundle.GetPlayer(), { { "QUARN_TOUCH_SCRIPT", "/nonexistent/play.touches" } });
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.out.find("Error: touch script /nonexistent/play.touches is missing\n"), std::string::npos) << missing.out;
}

// A services file that is not there stops the start too, naming the path: a
// folder, or a path that names nothing.
TEST(ScriptedRun, AServicesFileThatCannotBeReadStopsTheStart)
{
    TestBundle bundle;
    ASSERT_TRUE(bundle.IsReady());
    ASSERT_TRUE(bundle.CopyBuiltData());
    const std::pair<std::string, std::string> cases[] = {
        { "/nonexistent/Services.json", "is missing" },
        { bundle.GetFolder().string(), "is not a regular file (a folder)" },
    };
    for (const auto& [services, fault] : cases)
    {
        SCOPED_TRACE(services);
        const PlayerRun run = RunPlayerProcess(bundle.GetPlayer(), { { "QUARN_HEADLESS", "1" }, { "QUARN_SERVICES", services } });
        EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
        EXPECT_NE(run.out.find("Error: QUARN_SERVICES=" + services + " " + fault + "\n"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("applicationDidFinishLaunching"), std::string::npos) << run.out;
    }
}

// Two runs of one script, side by side: the same events in the same frames
// and the same pixels in every named frame, with no error logged. A third
// run of the script under another seed draws the showcase differently.
TEST(ScriptedRun, TheShowcaseRunsTheSameTwiceAndDiffersUnderAnotherSeed)
{
    TestBundle bundle;
    ASSERT_TRUE(bundle.IsReady());
    ASSERT_TRUE(bundle.CopyBuiltData());
    std::string reseeded = ReadWhole(kShowcaseScript);
    const size_t seedRow = reseeded.find("\nseed 5\n");
    ASSERT_NE(seedRow, std::string::npos) << "the showcase's script is seeded with 5";
    reseeded.replace(seedRow, 8, "\nseed 6\n");
    const std::filesystem::path otherScript = bundle.GetFolder() / "reseeded.touches";
    std::ofstream(otherScript, std::ios::binary) << reseeded;
    const auto first = std::async(std::launch::async, RunPlayerProcess, bundle.GetPlayer(), ScriptedEnvironment(bundle, "first", kShowcaseScript), 300.0);
    const auto third = std::async(std::launch::async, RunPlayerProcess, bundle.GetPlayer(), ScriptedEnvironment(bundle, "third", otherScript), 300.0);
    const PlayerRun second = RunPlayerProcess(bundle.GetPlayer(), ScriptedEnvironment(bundle, "second", kShowcaseScript), 300.0);
    const PlayerRun one = const_cast<std::future<PlayerRun>&>(first).get();
    const PlayerRun other = const_cast<std::future<PlayerRun>&>(third).get();
    for (const PlayerRun* run : { &one, &second, &other })
    {
        ASSERT_TRUE(run->started);
        EXPECT_FALSE(run->timedOut);
        EXPECT_EQ(run->exitCode, 0) << run->out << run->err;
        EXPECT_EQ(ErrorLines(run->out + run->err), std::vector<std::string>()) << run->out << run->err;
        const std::vector<std::string> summary = LinesStartingWith(run->out, "Scripted run: ");
        ASSERT_EQ(summary.size(), 1u) << run->out;
        EXPECT_EQ(summary[0].rfind("Scripted run: 300 frames, ", 0), 0u) << summary[0];
    }

    const std::vector<std::string> events = LinesStartingWith(one.out, "Game event ");
    EXPECT_EQ(events, LinesStartingWith(second.out, "Game event "));
    // The play level starts its session; the tap joins player one, whose
    // ball falls, takes the swipe's push and bounces.
    std::vector<std::string> names;
    for (const std::string& line : events)
        names.push_back(line.substr(11, line.find(' ', 11) - 11));
    const std::vector<std::string> expected = { "SessionReset", "FirstPlayerJoined", "BallSpawned", "BallPushed", "BallBounced" };
    auto at = names.begin();
    for (const std::string& name : expected)
    {
        at = std::find(at, names.end(), name);
        EXPECT_NE(at, names.end()) << name << " in order among:\n" << one.out;
    }

    for (const char* shot : { "showcase.png", "buttons.png", "play.png", "joined.png" })
    {
        SCOPED_TRACE(shot);
        const std::filesystem::path a = bundle.GetFolder() / "first" / "frames" / shot;
        const std::filesystem::path b = bundle.GetFolder() / "second" / "frames" / shot;
        EXPECT_GT(CountColours(a), 8u) << "a blank frame";
        const std::string pixelsA = ReadWhole(a);
        EXPECT_FALSE(pixelsA.empty());
        EXPECT_TRUE(pixelsA == ReadWhole(b)) << "the two runs drew " << shot << " differently";
    }
    EXPECT_NE(ReadWhole(bundle.GetFolder() / "first" / "frames" / "showcase.png"), ReadWhole(bundle.GetFolder() / "first" / "frames" / "buttons.png"))
        << "the keys, the swipe and the button changed nothing";
    // What the showcase draws at random follows the seed.
    for (const char* shot : { "showcase.png", "buttons.png" })
        EXPECT_NE(ReadWhole(bundle.GetFolder() / "first" / "frames" / shot), ReadWhole(bundle.GetFolder() / "third" / "frames" / shot))
            << shot << " is the same under seeds 5 and 6";
}

// `make play` on a machine without a display, and on one whose DISPLAY names
// a display that does not answer: the script builds nothing here (the build
// made the player), runs it headless beside the services' stand-in and saves
// frames that show something; the run says why it is headless in one line,
// and nothing logs an error.
TEST(PlayScript, RunsHeadlessAndSavesFramesThatShowSomething)
{
    TestBundle bundle;
    ASSERT_TRUE(bundle.IsReady());
    const std::filesystem::path wrapper = bundle.GetFolder() / "play";
    std::ofstream(wrapper) << "#!/bin/sh\nexec bash '" << QUARN_SOURCE_DIR << "/Tools/play.sh' '" << QUARN_BUILD_DIR << "'\n";
    std::filesystem::permissions(wrapper, std::filesystem::perms::owner_all);
    // A display number no server of this machine listens on.
    int dead = 97;
    while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(dead)) || std::filesystem::exists("/tmp/.X" + std::to_string(dead) + "-lock"))
        ++dead;
    struct Case
    {
        const char* name;
        std::map<std::string, std::string> environment; // beside the frames' folder and length
        bool headlessSettings;                          // the settings for a run that turns out headless
        const char* line;
    };
    const Case cases[] = {
        { "no display", {}, false, "No display: running headless for 90 frames; frames are saved in " },
        { "a display that does not answer", { { "DISPLAY", ":" + std::to_string(dead) } }, true, "No window (" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::filesystem::path folder = bundle.GetFolder() / (c.headlessSettings ? "dead" : "none");
        const std::filesystem::path frames = folder / "frames";
        std::filesystem::create_directories(folder / "config");
        std::map<std::string, std::string> environment = c.environment;
        environment[c.headlessSettings ? "QUARN_HEADLESS_FRAMES" : "QUARN_FRAMES"] = "90";
        environment[c.headlessSettings ? "QUARN_HEADLESS_SAVE_FRAMES" : "QUARN_SAVE_FRAMES"] = frames.string();
        environment["XDG_CONFIG_HOME"] = (folder / "config").string();
        const PlayerRun run = RunPlayerProcess(wrapper, environment, 300.0);
        ASSERT_TRUE(run.started);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        const size_t line = run.out.find(c.line);
        ASSERT_NE(line, std::string::npos) << run.out;
        EXPECT_NE(run.out.find(": running headless for 90 frames; frames are saved in " + frames.string() + "\n", line), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("-> applicationWillTerminate()"), std::string::npos) << run.out;
        EXPECT_EQ(ErrorLines(run.out + run.err), std::vector<std::string>()) << run.out << run.err;
        for (const char* name : { "frame-0001.png", "frame-0045.png", "frame-0090.png" })
            EXPECT_GT(CountColours(frames / name), 8u) << name << " is blank or missing";
    }
}
