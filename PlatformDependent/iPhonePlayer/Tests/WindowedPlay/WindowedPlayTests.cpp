// The player in a window on a virtual display (Xvfb), driven by xdotool.

#include "Platform/App/Tests/XvfbDisplay.h"
#include "PlatformDependent/iPhonePlayer/Tests/Goldens.h"
#include "PlatformDependent/iPhonePlayer/Tests/PlayerOutput.h"
#include "PlatformDependent/iPhonePlayer/Tests/PlayerProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>

namespace WindowedPlayTests
{

namespace
{
// The menu's Play button, in points of the picture shown (480 x 320 from
// the top left).
const float kPlayButton[2] = { 112.0f, 220.0f };

// Runs an xdotool command line on the test's display; its output, or
// nullopt when it failed.
std::optional<std::string> Xdotool(const std::string& arguments)
{
    FILE* pipe = ::popen(("xdotool " + arguments + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return std::nullopt;
    std::string out;
    char buffer[256];
    while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr)
        out += buffer;
    return ::pclose(pipe) == 0 ? std::optional<std::string>(out) : std::nullopt;
}

// Waits until `log` holds `count` lines starting with `prefix`, at most
// `seconds`.
bool WaitForLog(const std::filesystem::path& log, const std::string& prefix, size_t count, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline)
    {
        if (LinesStartingWith(ReadWhole(log), prefix).size() >= count)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// Clicks at `where` (a window and a position) until `log` has a line
// starting with `prefix`. A slow player, a checking build's, may still be
// fading the level in or not yet reading input when a click at a fixed time
// after its load comes, and a lost click would leave the test waiting for a
// load that never starts; a repeat only comes once a click had a fade-out's
// time to take effect, so it is not taken for a second press.
bool ClickUntil(const std::string& where, const std::filesystem::path& log, const std::string& prefix)
{
    for (int attempt = 0; attempt < 6; ++attempt)
    {
        if (!Xdotool("mousemove" + where + " click 1").has_value())
            return false;
        if (WaitForLog(log, prefix, 1, 10.0))
            return true;
    }
    return false;
}

// The player started in a window of a virtual display (its log going to a
// file as it is written, so a test can wait for it), and the window found.
// It runs until the test has seen what it waits for and asks it to quit, as
// the window system asks an application to (a paced window draws at most 60
// frames a second: a run of a fixed number of frames long enough for a
// loaded machine's clicks spent most of the test waiting for it to end).
struct WindowedPlayer
{
    XvfbDisplay display;
    TestBundle bundle;
    std::filesystem::path log;
    std::filesystem::path frames;
    std::filesystem::path pidFile;
    std::future<PlayerRun> running;
    std::string window;
    int width = 0;
    int height = 0;

    // Starts the display: `available` false, the test skipped (failed in
    // CI), where the player cannot run in a window (no Xvfb, no xdotool).
    void StartDisplay(bool& available)
    {
        std::string why;
        if (display.Start(&why) && std::system("command -v xdotool > /dev/null 2>&1") != 0)
            why = "xdotool is not installed (Tools/install-deps.sh installs it)";
        available = why.empty();
        if (available)
            return;
        if (std::getenv("CI") != nullptr && *std::getenv("CI") != '\0')
            FAIL() << why;
        GTEST_SKIP() << why;
    }

    // Starts the player with no frame limit, saving its first and last
    // frames, with the given settings beside the display's (from the intro
    // unless they name a first level); waits until its window is up.
    ::testing::AssertionResult Start(std::map<std::string, std::string> settings)
    {
        if (!bundle.IsReady() || !bundle.CopyBuiltData())
            return ::testing::AssertionFailure() << "no bundle";
        log = bundle.GetFolder() / "player.log";
        pidFile = bundle.GetFolder() / "player.pid";
        const std::filesystem::path wrapper = bundle.GetFolder() / "windowed";
        std::ofstream(wrapper) << "#!/bin/sh\necho $$ > '" << pidFile.string() << "'\nexec '" << bundle.GetPlayer().string() << "' > '"
                               << log.string() << "' 2>&1\n";
        std::filesystem::permissions(wrapper, std::filesystem::perms::owner_all);
        frames = bundle.GetFolder() / "frames";
        std::filesystem::create_directories(bundle.GetFolder() / "config");
        settings.insert({ { "DISPLAY", display.GetDisplay() }, { "SDL_VIDEODRIVER", "x11" },
            { "QUARN_SAVE_FRAMES", frames.string() }, { "XDG_CONFIG_HOME", (bundle.GetFolder() / "config").string() },
            { "QUARN_SERVICES", WriteRefusingServices(bundle.GetFolder()).string() } });
        running = std::async(std::launch::async, RunPlayerProcess, wrapper, settings, 300.0);
        if (!WaitForLog(log, "-> applicationDidBecomeActive()", 1, 120.0))
            return ::testing::AssertionFailure() << ReadWhole(log);
        const std::optional<std::string> found = Xdotool("search --sync --onlyvisible --name '^Quarn$'");
        if (!found.has_value())
            return ::testing::AssertionFailure() << "no window";
        window = found->substr(0, found->find('\n'));
        const std::optional<std::string> geometry = Xdotool("getwindowgeometry --shell " + window);
        for (const std::string& line : OutputLines(geometry.value_or("")))
        {
            if (line.rfind("WIDTH=", 0) == 0)
                width = std::atoi(line.c_str() + 6);
            if (line.rfind("HEIGHT=", 0) == 0)
                height = std::atoi(line.c_str() + 7);
        }
        if (width <= 0 || height <= 0)
            return ::testing::AssertionFailure() << "no window size";
        if (!Xdotool("windowfocus --sync " + window).has_value())
            return ::testing::AssertionFailure() << "the window takes no focus";
        return ::testing::AssertionSuccess();
    }

    // Window points of the picture shown (the game holds the phone
    // sideways: 480 x 320) as the window's pixels.
    std::string At(float x, float y) const
    {
        return std::to_string(static_cast<int>(x * width / 480.0f)) + " " + std::to_string(static_cast<int>(y * height / 320.0f));
    }
    std::string Target() const { return " --window " + window + " "; }

    // Asks the player to quit (the termination signal, which the window
    // library turns into the window system's quit request) and waits for
    // its end.
    PlayerRun Quit()
    {
        const int pid = std::atoi(ReadWhole(pidFile).c_str());
        if (pid > 0)
            ::kill(pid, SIGTERM);
        return running.get();
    }

    // The last frame saved: the one the player presented last.
    std::filesystem::path LastFrame() const
    {
        std::filesystem::path last;
        std::error_code error;
        for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(frames, error))
            if (entry.path().extension() == ".png" && entry.path().filename() != "frame-0001.png" && entry.path() > last)
                last = entry.path();
        return last;
    }
};
} // namespace

// The player in a window on a virtual display, driven as a person would,
// from its first level: a click skips the intro, a click on the menu's Play
// loads the play level, a click on player one's join button joins, and W
// pushes the ball, which bounces. The log (game events and level loads
// traced, QUARN_TRACE_EVENTS) shows the loads in order, the join, the key's
// push before any other and a bounce; the frames show something, nothing
// logs an error. Without Xvfb or xdotool the test skips, except in CI.
TEST(WindowedPlay, ClicksAndKeysDriveThePlayerInAWindow)
{
    WindowedPlayer player;
    bool available = false;
    player.StartDisplay(available);
    if (!available)
        return;
    ASSERT_TRUE(player.Start({ { "QUARN_TRACE_EVENTS", "1" } }));
    const std::filesystem::path& log = player.log;
    const std::filesystem::path& frames = player.frames;
    auto at = [&](float x, float y) { return player.At(x, y); };
    const std::string target = player.Target();

    // A click skips the intro: the menu loads.
    ASSERT_TRUE(WaitForLog(log, "Level Intro loaded", 1, 60.0)) << ReadWhole(log);
    ASSERT_TRUE(ClickUntil(target + at(240, 160), log, "Level Menu loaded")) << ReadWhole(log);
    // A click on Play, once the menu has started: the play level loads.
    ASSERT_TRUE(WaitForLog(log, "Menu: start done", 1, 60.0)) << ReadWhole(log);
    ASSERT_TRUE(ClickUntil(target + at(kPlayButton[0], kPlayButton[1]), log, "Level Play loaded")) << ReadWhole(log);
    // Player one's join button.
    ASSERT_TRUE(ClickUntil(target + at(88, 216), log, "Game event FirstPlayerJoined")) << ReadWhole(log);
    // W pushes the ball high, but only while it falls: the key goes down
    // now and then until the log has the push.
    bool pushedByKey = false;
    for (int attempt = 0; attempt < 40 && !pushedByKey; ++attempt)
    {
        EXPECT_TRUE(Xdotool("key" + target + "w").has_value());
        pushedByKey = WaitForLog(log, "Game event BallPushed", 1, 0.25);
    }
    EXPECT_TRUE(pushedByKey) << ReadWhole(log);
    EXPECT_TRUE(WaitForLog(log, "Game event BallBounced", 1, 30.0)) << ReadWhole(log);

    const PlayerRun run = player.Quit();
    const std::string out = ReadWhole(log);
    ASSERT_TRUE(run.started);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << out;
    EXPECT_EQ(out.find("No window"), std::string::npos) << "the player fell back to a headless run: " << out;
    EXPECT_EQ(ErrorLines(out), std::vector<std::string>()) << out;
    // The loads in order: the intro, the menu, the play level.
    std::vector<std::string> levels;
    for (const std::string& line : LinesStartingWith(out, "Level "))
        levels.push_back(line.substr(6, line.find(' ', 6) - 6));
    EXPECT_EQ(levels, (std::vector<std::string> { "Intro", "Menu", "Play" })) << out;
    // The join came by the click, the push by the key: nothing pushed before.
    std::vector<std::string> events;
    for (const std::string& line : LinesStartingWith(out, "Game event "))
        events.push_back(line.substr(11, line.find(' ', 11) - 11));
    const auto joined = std::find(events.begin(), events.end(), "FirstPlayerJoined");
    const auto pushed = std::find(events.begin(), events.end(), "BallPushed");
    EXPECT_TRUE(joined < pushed && pushed != events.end()) << out;
    EXPECT_NE(std::find(pushed, events.end(), "BallBounced"), events.end()) << out;
    for (const std::filesystem::path& frame : { frames / "frame-0001.png", player.LastFrame() })
        EXPECT_GT(CountColours(frame), 8u) << frame << " is blank or missing";
}

// In a window, every screen whose buttons once did nothing answers its
// clicks: a game of one player played to a score, the result panel's
// Submit (the friends' scores; the login is refused) and no join after the
// game over, the result panel's Share and the
// friends panel's More, the chatter panel's Help (each page handed to the
// desktop's opener, here a stand-in that notes the address), back to the
// menu, both login toggles (the refusing services turn both down) and the
// gallery. Without Xvfb or xdotool the test skips, except in CI.
TEST(WindowedPlay, TheSharePagesTheLoginsAndTheGalleryAnswerClicks)
{
    WindowedPlayer player;
    bool available = false;
    player.StartDisplay(available);
    if (!available)
        return;
    // The desktop's opener: a script first on the path that notes each address.
    const std::filesystem::path opener = player.bundle.GetFolder() / "opener";
    const std::filesystem::path opened = player.bundle.GetFolder() / "opened.txt";
    std::filesystem::create_directories(opener);
    std::ofstream(opener / "xdg-open") << "#!/bin/sh\necho \"$1\" >> '" << opened.string() << "'\n";
    std::filesystem::permissions(opener / "xdg-open", std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    ASSERT_TRUE(player.Start({ { "QUARN_TRACE_EVENTS", "1" }, { "PATH", opener.string() + ":" + (path != nullptr ? path : "/usr/bin:/bin") } }));
    const std::filesystem::path& log = player.log;
    auto at = [&](float x, float y) { return player.At(x, y); };
    const std::string target = player.Target();
    auto click = [&](float x, float y) { return Xdotool("mousemove" + target + at(x, y) + " click 1").has_value(); };
    auto openedHolds = [&](const std::string& page) {
        for (int wait = 0; wait < 30; ++wait)
        {
            if (ReadWhole(opened).find(page) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    };

    // A game to a score: join, one push (a bounce scores), then the ball is missed.
    ASSERT_TRUE(WaitForLog(log, "Level Intro loaded", 1, 60.0)) << ReadWhole(log);
    ASSERT_TRUE(ClickUntil(target + at(240, 160), log, "Level Menu loaded")) << ReadWhole(log);
    ASSERT_TRUE(WaitForLog(log, "Menu: start done", 1, 60.0)) << ReadWhole(log);
    ASSERT_TRUE(ClickUntil(target + at(kPlayButton[0], kPlayButton[1]), log, "Level Play loaded")) << ReadWhole(log);
    ASSERT_TRUE(ClickUntil(target + at(88, 216), log, "Game event FirstPlayerJoined")) << ReadWhole(log);
    bool pushed = false;
    for (int attempt = 0; attempt < 40 && !pushed; ++attempt)
    {
        EXPECT_TRUE(Xdotool("key" + target + "s").has_value());
        pushed = WaitForLog(log, "Game event BallPushed", 1, 0.25);
    }
    ASSERT_TRUE(pushed) << ReadWhole(log);
    ASSERT_TRUE(WaitForLog(log, "Game event GameOver", 1, 60.0)) << ReadWhole(log);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));

    // A scored game without a friends login: the result panel offers the
    // friends' scores (Submit), which asks for the login (the refusing
    // services turn it down). Where player two's Join stood, a click joins
    // nobody: the game is over.
    bool submitted = false;
    for (int attempt = 0; attempt < 5 && !submitted; ++attempt)
    {
        EXPECT_TRUE(click(328, 188));
        submitted = WaitForLog(log, "Friends: the client's login failed", 1, 10.0);
    }
    EXPECT_TRUE(submitted) << ReadWhole(log);
    EXPECT_TRUE(click(298, 216));

    // Share, then the friends panel's More; its close button, Chatter, then
    // the chatter panel's Help. A click lost to a slow frame is repeated.
    bool more = false;
    for (int attempt = 0; attempt < 5 && !more; ++attempt)
    {
        EXPECT_TRUE(click(152, 188));
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        EXPECT_TRUE(click(152, 242));
        more = openedHolds("/friends/more");
    }
    EXPECT_TRUE(more) << ReadWhole(opened) << ReadWhole(log);
    bool help = false;
    for (int attempt = 0; attempt < 5 && !help; ++attempt)
    {
        EXPECT_TRUE(click(346, 242));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_TRUE(click(240, 188));
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        EXPECT_TRUE(click(152, 242));
        help = openedHolds("/chatter/help");
    }
    EXPECT_TRUE(help) << ReadWhole(opened) << ReadWhole(log);

    // Menu; the login toggles, each asking its service; the gallery.
    bool menu = false;
    for (int attempt = 0; attempt < 5 && !menu; ++attempt)
    {
        EXPECT_TRUE(click(346, 242));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_TRUE(click(64, 188));
        menu = WaitForLog(log, "Menu: start done", 2, 10.0);
    }
    ASSERT_TRUE(menu) << ReadWhole(log);
    EXPECT_TRUE(click(56, 72));
    EXPECT_TRUE(WaitForLog(log, "Friends: the login failed", 1, 30.0)) << ReadWhole(log);
    EXPECT_TRUE(click(424, 72));
    EXPECT_TRUE(WaitForLog(log, "Chatter: the login failed", 1, 30.0)) << ReadWhole(log);
    ASSERT_TRUE(ClickUntil(target + at(304, 258), log, "Level Gallery")) << ReadWhole(log);

    const PlayerRun run = player.Quit();
    const std::string out = ReadWhole(log);
    ASSERT_TRUE(run.started);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << out;
    // The only errors: the refusing services' answers to the logins.
    for (const std::string& line : ErrorLines(out))
        EXPECT_TRUE(line.find("Friends") != std::string::npos || line.find("Chatter") != std::string::npos) << line << "\n" << out;
    // One game, of one player, over once: the click where player two's Join
    // stood joined nobody.
    EXPECT_TRUE(LinesStartingWith(out, "Game event SecondPlayerJoined").empty()) << out;
    EXPECT_EQ(LinesStartingWith(out, "Game event GameOver").size(), 1u) << out;
}

// In a window, the menu's Tutorial: player one's join button, then the
// first two lessons, each shown as the ball comes down and passed by its key
// (S, a low push; W, a high one) while the ball is held; nothing logs an
// error. Without Xvfb or xdotool the test skips, except in CI.
TEST(WindowedPlay, TheTutorialsLessonsAnswerTheirKeysInAWindow)
{
    WindowedPlayer player;
    bool available = false;
    player.StartDisplay(available);
    if (!available)
        return;
    ASSERT_TRUE(player.Start({ { "QUARN_TRACE_EVENTS", "1" } }));
    const std::filesystem::path& log = player.log;
    auto at = [&](float x, float y) { return player.At(x, y); };
    const std::string target = player.Target();

    ASSERT_TRUE(WaitForLog(log, "Level Intro loaded", 1, 60.0)) << ReadWhole(log);
    ASSERT_TRUE(ClickUntil(target + at(240, 160), log, "Level Menu loaded")) << ReadWhole(log);
    ASSERT_TRUE(WaitForLog(log, "Menu: start done", 1, 60.0)) << ReadWhole(log);
    ASSERT_TRUE(ClickUntil(target + at(368, 220), log, "Game event TutorialStarted")) << ReadWhole(log);
    ASSERT_TRUE(ClickUntil(target + at(88, 216), log, "Game event FirstPlayerJoined")) << ReadWhole(log);
    // Each lesson holds the ball above the floor until its push: the key is
    // pressed once the ball is near the floor, again until the push is logged.
    const char* const keys[] = { "s", "w" };
    for (size_t lesson = 0; lesson < 2; ++lesson)
    {
        ASSERT_TRUE(WaitForLog(log, "Game event BallNearFloor", lesson + 1, 30.0)) << ReadWhole(log);
        bool pushed = false;
        for (int attempt = 0; attempt < 20 && !pushed; ++attempt)
        {
            EXPECT_TRUE(Xdotool(std::string("key") + target + keys[lesson]).has_value());
            pushed = WaitForLog(log, "Game event BallPushed", lesson + 1, 0.5);
        }
        EXPECT_TRUE(pushed) << "lesson " << lesson + 1 << "\n" << ReadWhole(log);
    }
    ASSERT_TRUE(WaitForLog(log, "Game event BallNearFloor", 3, 30.0)) << ReadWhole(log);

    const PlayerRun run = player.Quit();
    const std::string out = ReadWhole(log);
    ASSERT_TRUE(run.started);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << out;
    EXPECT_EQ(ErrorLines(out), std::vector<std::string>()) << out;
    // The first lesson's low push and the second's high one, each after its
    // ball came near the floor: the two pushes are a bounce apart.
    std::vector<std::string> events;
    for (const std::string& line : LinesStartingWith(out, "Game event "))
        events.push_back(line.substr(11, line.find(' ', 11) - 11));
    const auto first = std::find(events.begin(), events.end(), "BallPushed");
    ASSERT_NE(first, events.end()) << out;
    EXPECT_NE(std::find(first, events.end(), "BallBounced"), events.end()) << out;
    EXPECT_EQ(std::count(events.begin(), events.end(), "BallPushed"), 2) << out;
    EXPECT_EQ(std::count(events.begin(), events.end(), "GameOver"), 0) << "a tutorial does not end in a game over\n" << out;
}

// In a window, the showcase's scoreboard button opens the leaderboard: the
// platform's screen is drawn over the paused game in the window (the saved
// frames are read from it) and stays, the player presenting under it, until
// something is pressed; nothing is pressed here, so the last frame still
// shows its card. Without Xvfb or xdotool the test skips, except in CI.
TEST(WindowedPlay, TheScoreboardScreenIsDrawnOverTheWindow)
{
    WindowedPlayer player;
    bool available = false;
    player.StartDisplay(available);
    if (!available)
        return;
    ASSERT_TRUE(player.Start({ { "QUARN_FIRST_LEVEL", "Sandbox" }, { "QUARN_VERBOSE", "1" } }));
    ASSERT_TRUE(WaitForLog(player.log, "Scoreboard showcase: signed in", 1, 60.0)) << ReadWhole(player.log);
    // The showcase's scoreboard button, left of its Menu button.
    EXPECT_TRUE(Xdotool("mousemove" + player.Target() + player.At(288, 132) + " click 1").has_value());
    ASSERT_TRUE(WaitForLog(player.log, "Scoreboard leaderboard", 1, 30.0)) << ReadWhole(player.log);
    // Seconds of frames with nothing pressed; the screen is still up at the end.
    std::this_thread::sleep_for(std::chrono::seconds(3));

    const PlayerRun run = player.Quit();
    const std::string out = ReadWhole(player.log);
    ASSERT_TRUE(run.started);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << out;
    EXPECT_EQ(ErrorLines(out), std::vector<std::string>()) << out;
    // The card's colour in the middle of the window's last frame (within
    // what a window of fewer bits a channel keeps of it).
    Goldens::Picture last;
    ASSERT_TRUE(Goldens::ReadPicture(player.LastFrame(), last)) << player.LastFrame();
    const uint8_t* middle = last.rgba.data() + (static_cast<size_t>(last.height / 2) * last.width + last.width / 2) * 4;
    const int card[3] = { 0x1F, 0x25, 0x2D };
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(middle[c], card[c], 8) << "channel " << c << " of the screen's card";
}
} // namespace WindowedPlayTests
