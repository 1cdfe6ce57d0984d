// The bound on the work a scripted frame waits for. The friends screen
// (QUARN_FIRST_LEVEL=Friends) logs in through the friends client (a store
// plug-in request) and asks the service for the player's friends (a web
// request) as it starts; the services' stand-in holds its answers back as
// its settings say ("holdAnswers"). An answer held a few seconds lands in the
// same frame as one that comes at once; one held past the bound
// (QUARN_PENDING_WORK_SECONDS) stops the run with an error naming the
// request, and exit code 1.

#include "PlatformDependent/iPhonePlayer/Tests/Scenario/StandInRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace PendingWorkTests
{

namespace
{
// The shipped service settings with the stand-in holding the answers to
// these paths back for so many seconds, written into folder.
std::filesystem::path SettingsHolding(const std::filesystem::path& folder, const std::map<std::string, double>& held)
{
    std::string text;
    for (const std::string& line : OutputLines(ReadWhole(std::filesystem::path(QUARN_SOURCE_DIR) / "Content/Services.json")))
    {
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, 2, "//") != 0)
            text += line + "\n";
    }
    nlohmann::json settings = nlohmann::json::parse(text);
    for (const auto& [path, seconds] : held)
        settings["friends"]["standIn"]["holdAnswers"][path] = seconds;
    std::filesystem::create_directories(folder);
    const std::filesystem::path written = folder / "Input.json";
    std::ofstream(written) << settings.dump(2);
    return written;
}

// A scripted run of the friends screen beside a stand-in of its own.
PlayerRun RunFriendsScreen(const TestBundle& bundle, const std::string& name, const std::map<std::string, double>& held,
    const std::string& bound = std::string())
{
    const std::filesystem::path folder = bundle.GetFolder() / name;
    ServiceStandIn standIn(folder, SettingsHolding(folder, held));
    if (!standIn.IsServing())
        return PlayerRun();
    const std::filesystem::path script = folder / "friends.touches";
    std::ofstream(script) << "seed 3\nshot 60 friends\n";
    std::map<std::string, std::string> environment = ScenarioEnvironment(folder, script, standIn.GetServices());
    environment["QUARN_FIRST_LEVEL"] = "Friends";
    if (!bound.empty())
        environment["QUARN_PENDING_WORK_SECONDS"] = bound;
    return RunPlayerProcess(bundle.GetPlayer(), environment, 300.0);
}
} // namespace

TEST(PendingWork, AnAnswerHeldAFewSecondsLandsInTheFrameOfAnImmediateOne)
{
    TestBundle bundle;
    ASSERT_TRUE(bundle.IsReady());
    ASSERT_TRUE(bundle.CopyBuiltData());
    auto held = std::async(std::launch::async, RunFriendsScreen, std::cref(bundle), "held",
        std::map<std::string, double> { { "/friends/dialog/oauth", 2.0 }, { "/friends/query", 3.0 } }, std::string());
    const PlayerRun immediate = RunFriendsScreen(bundle, "immediate", {});
    const PlayerRun late = held.get();
    for (const PlayerRun* run : { &immediate, &late })
    {
        ASSERT_TRUE(run->started);
        EXPECT_EQ(run->exitCode, 0) << run->out << run->err;
        EXPECT_EQ(ErrorLines(run->out + run->err), std::vector<std::string>()) << run->out << run->err;
    }
    const std::vector<std::string> events = LinesStartingWith(immediate.out, "Game event ");
    // The login's answer, then the friends' scores.
    ASSERT_EQ(events.size(), 2u) << immediate.out;
    EXPECT_EQ(events[0].rfind("Game event FriendsUserLoaded at frame ", 0), 0u) << events[0];
    EXPECT_EQ(LinesStartingWith(late.out, "Game event "), events) << late.out;
}

TEST(PendingWork, AnAnswerHeldPastTheBoundStopsTheRunNamingTheRequest)
{
    TestBundle bundle;
    ASSERT_TRUE(bundle.IsReady());
    ASSERT_TRUE(bundle.CopyBuiltData());
    struct Case
    {
        const char* name;
        const char* path; // of the request held back
        const char* named; // what the error says of it, after "GET http://127.0.0.1:<port>"
    };
    const Case cases[] = {
        // The friends client's login, a store plug-in request on its worker.
        { "login", "/friends/dialog/oauth", "/friends/dialog/oauth" },
        // The friends' list, a web request of the scripts.
        { "query", "/friends/query", "/friends/query" },
    };
    // The answer is held far longer than a run takes: the player exits while
    // the login's call still waits for it, and must neither wait with it nor
    // leave the call running into the exit (a crash, or the thread
    // checker's report, as the exit frees what the call uses).
    const double heldSeconds = 120.0;
    std::vector<std::future<std::pair<PlayerRun, double>>> runs;
    for (const Case& c : cases)
        runs.push_back(std::async(std::launch::async, [&bundle, c, heldSeconds] {
            const auto start = std::chrono::steady_clock::now();
            PlayerRun run = RunFriendsScreen(bundle, c.name, std::map<std::string, double> { { c.path, heldSeconds } }, std::string("1.5"));
            return std::make_pair(std::move(run), std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }));
    for (size_t i = 0; i < runs.size(); ++i)
    {
        SCOPED_TRACE(cases[i].name);
        const auto [run, seconds] = runs[i].get();
        ASSERT_TRUE(run.started);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.signal, 0) << run.err;
        EXPECT_LT(seconds, heldSeconds / 2) << "the exit waited for the held answer";
        EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
        const std::vector<std::string> errors = ErrorLines(run.out + run.err);
        ASSERT_EQ(errors.size(), 1u) << run.out << run.err;
        const std::string& error = errors[0];
        EXPECT_EQ(error.rfind("Error: scripted run: 1 piece(s) of work still pending after 1.5 s, ", 0), 0u) << error;
        const size_t address = error.find("GET http://127.0.0.1:");
        ASSERT_NE(address, std::string::npos) << error;
        const size_t path = error.find('/', address + 21);
        EXPECT_EQ(error.compare(path, std::string(cases[i].named).size(), cases[i].named), 0) << error;
        EXPECT_EQ(error.find("access_token"), std::string::npos) << "the query's token is not logged: " << error;
        EXPECT_NE(error.find("; the run stops"), std::string::npos) << error;
        EXPECT_TRUE(LinesStartingWith(run.out, "Game event FriendsUserLoaded").empty()) << run.out;
    }
}
} // namespace PendingWorkTests
