// A game played by a touch script in the player, on the play level of the
// built data (QUARN_FIRST_LEVEL=Play, TouchScripts/Play.touches): a join
// tap, the countdown, pushes by key through the flights, the first
// combination at its beat, the second player's join, the message that one
// ball is left, a miss, the ball lost, game over and the result group a
// second later. Its log of game events and steps of play ("Game ... at frame
// N") against the one that Play.expected writes down from the flight
// formulas and the session's times; run twice side by side, the two logs and
// the named frames (the combination's burst among them) are the same.

#include "PlatformDependent/iPhonePlayer/Tests/Scenario/StandInRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>
#include <string>
#include <vector>

namespace PlayScenarioTests
{

namespace
{
const std::filesystem::path kPlayScript = std::filesystem::path(QUARN_SOURCE_DIR) / "PlatformDependent/iPhonePlayer/Tests/TouchScripts/Play.touches";
const std::filesystem::path kPlayExpected = std::filesystem::path(QUARN_SOURCE_DIR) / "PlatformDependent/iPhonePlayer/Tests/Scenario/Play.expected";

// One line of a log of play: what happened (the line without its frame),
// the frame, and how far from it the line may be (expected lines only).
struct PlayLogLine
{
    std::string what;
    long frame = 0;
    long tolerance = 0;
};

// "Game <what> at frame N[ (payload)]" lines of a run's output, or of an
// expected log, whose lines may end in " ~T" (a tolerance of T frames) and
// whose "#" lines are comments. Lines without a frame are left out.
std::vector<PlayLogLine> ReadPlayLog(const std::string& text)
{
    std::vector<PlayLogLine> lines;
    for (std::string line : OutputLines(text))
    {
        if (line.rfind("Game ", 0) != 0)
            continue;
        PlayLogLine entry;
        const size_t tilde = line.rfind(" ~");
        if (tilde != std::string::npos)
        {
            entry.tolerance = std::atol(line.c_str() + tilde + 2);
            line.erase(tilde);
        }
        const size_t at = line.find(" at frame ");
        if (at == std::string::npos)
            continue;
        char* end = nullptr;
        entry.frame = std::strtol(line.c_str() + at + 10, &end, 10);
        entry.what = line.substr(0, at) + std::string(end);
        lines.push_back(entry);
    }
    return lines;
}

// Whether the run's log holds the expected lines, one for one, each within
// its tolerance; or the first that does not.
::testing::AssertionResult FollowsExpectedLog(const std::vector<PlayLogLine>& run, const std::vector<PlayLogLine>& expected)
{
    for (size_t i = 0; i < expected.size(); ++i)
    {
        if (i == run.size())
            return ::testing::AssertionFailure() << "the run ends before line " << i + 1 << ": " << expected[i].what;
        if (run[i].what != expected[i].what)
            return ::testing::AssertionFailure() << "line " << i + 1 << " is \"" << run[i].what << "\" at frame " << run[i].frame << ", not \""
                                                 << expected[i].what << "\"";
        if (std::labs(run[i].frame - expected[i].frame) > expected[i].tolerance)
            return ::testing::AssertionFailure() << "line " << i + 1 << ", " << expected[i].what << ", is at frame " << run[i].frame << ", not "
                                                 << expected[i].frame << " (within " << expected[i].tolerance << ")";
    }
    if (run.size() > expected.size())
        return ::testing::AssertionFailure() << "the run goes on after the expected log: " << run[expected.size()].what << " at frame "
                                             << run[expected.size()].frame;
    return ::testing::AssertionSuccess();
}

std::map<std::string, std::string> PlayEnvironment(const TestBundle& bundle, const std::string& name)
{
    const std::filesystem::path folder = bundle.GetFolder() / name;
    std::filesystem::create_directories(folder);
    std::map<std::string, std::string> environment = ScenarioEnvironment(folder, kPlayScript, WriteRefusingServices(folder));
    environment["QUARN_FIRST_LEVEL"] = "Play";
    return environment;
}
} // namespace

TEST(PlayScenario, AGameInThePlayLevelFollowsTheExpectedLogTheSameTwice)
{
    TestBundle bundle;
    ASSERT_TRUE(bundle.IsReady());
    ASSERT_TRUE(bundle.CopyBuiltData());
    auto second = std::async(std::launch::async, RunPlayerProcess, bundle.GetPlayer(), PlayEnvironment(bundle, "second"), 300.0);
    const PlayerRun run = RunPlayerProcess(bundle.GetPlayer(), PlayEnvironment(bundle, "first"), 300.0);
    const PlayerRun again = second.get();
    for (const PlayerRun* each : { &run, &again })
    {
        ASSERT_TRUE(each->started);
        ASSERT_FALSE(each->timedOut) << each->out << each->err;
        EXPECT_EQ(each->exitCode, 0) << each->out << each->err;
        EXPECT_EQ(ErrorLines(each->out + each->err), std::vector<std::string>()) << each->out << each->err;
    }

    const std::vector<PlayLogLine> expected = ReadPlayLog(ReadWhole(kPlayExpected));
    ASSERT_GT(expected.size(), 20u) << kPlayExpected;
    EXPECT_TRUE(FollowsExpectedLog(ReadPlayLog(run.out), expected)) << run.out;
    EXPECT_EQ(LinesStartingWith(run.out, "Game "), LinesStartingWith(again.out, "Game ")) << again.out;

    // The named frames: the combination's title with its burst, and the
    // result group; the same pixels in both runs.
    for (const char* shot : { "play-joined.png", "play-burst.png", "play-result.png" })
    {
        SCOPED_TRACE(shot);
        const std::string pixels = ReadWhole(bundle.GetFolder() / "first" / "frames" / shot);
        EXPECT_GT(CountColours(bundle.GetFolder() / "first" / "frames" / shot), 8u) << "a blank frame";
        EXPECT_TRUE(!pixels.empty() && pixels == ReadWhole(bundle.GetFolder() / "second" / "frames" / shot)) << "the two runs drew it differently";
    }
}
} // namespace PlayScenarioTests
