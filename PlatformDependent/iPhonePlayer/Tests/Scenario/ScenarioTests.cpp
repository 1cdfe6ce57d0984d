// The game end to end: the built player, headless, driven by the committed
// scenario script (TouchScripts/Scenario.touches) from the intro through the
// menu, a game of two players to its result panel, its friends' scores
// (Submit), both shares (each share panel's page opened, a panel closed on
// the way), the friends, the gallery's demonstration, the scoreboard's
// leaderboard and achievements screens, the music muted, both logins
// toggled off and on, the evening level's tutorial played through, a game
// of one player to its result panel, then a minute of steady two-ball
// play; beside the social services' stand-in. What it checks: the levels and game events in order,
// no error, the preferences the run leaves, what the stand-in and the local
// scoreboard were told, no garbage collection in the minute of play, no
// combination title reaching the top row, and the named frames against
// reviewed goldens (Scenario/Goldens, whose README.md says what each shows;
// QUARN_UPDATE_GOLDEN=1 writes them).

#include "PlatformDependent/iPhonePlayer/Tests/Goldens.h"
#include "PlatformDependent/iPhonePlayer/Tests/Scenario/StandInRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

namespace ScenarioTests
{

namespace
{
const std::filesystem::path kScenarioFolder = std::filesystem::path(QUARN_SOURCE_DIR) / "PlatformDependent/iPhonePlayer/Tests/Scenario";
const std::filesystem::path kScenarioScript = std::filesystem::path(QUARN_SOURCE_DIR) / "PlatformDependent/iPhonePlayer/Tests/TouchScripts/Scenario.touches";
const std::filesystem::path kSmallPhoneScript = std::filesystem::path(QUARN_SOURCE_DIR) / "PlatformDependent/iPhonePlayer/Tests/TouchScripts/SmallPhone.touches";
// The named frames of the scenario that have goldens (Goldens/README.md
// says what each must show).
const char* const kScenarioGoldens[] = { "intro", "menu", "combination", "title", "result", "share", "menu-after-game", "friends", "gallery",
    "leaderboard", "achievements", "logged-out", "logged-in", "evening", "lesson", "lesson-paused", "tutorial-done", "menu-again", "result-alone" };

// Whether `events` hold the names in this order (each after the one
// before; a name with " (payload)" matches that payload only), or the
// first that does not follow.
::testing::AssertionResult InOrder(const std::vector<GameEventLine>& events, const std::vector<std::string>& names)
{
    size_t at = 0;
    for (const std::string& name : names)
    {
        while (at < events.size() && events[at].name + (events[at].payload.empty() ? "" : " (" + events[at].payload + ")") != name &&
               events[at].name != name)
            ++at;
        if (at == events.size())
            return ::testing::AssertionFailure() << name << " does not follow the events before it in the list";
        ++at;
    }
    return ::testing::AssertionSuccess();
}

// Whether every pixel of a frame's top row is the same (the sky, where
// nothing else reaches the edge): a combination title that grew or turned
// into the edge would break it.
::testing::AssertionResult TopRowIsClear(const std::filesystem::path& frame)
{
    Goldens::Picture picture;
    if (!Goldens::ReadPicture(frame, picture) || picture.width == 0)
        return ::testing::AssertionFailure() << "no frame " << frame;
    for (int x = 1; x < picture.width; ++x)
        if (!std::equal(picture.rgba.begin() + 4 * x, picture.rgba.begin() + 4 * x + 4, picture.rgba.begin()))
            return ::testing::AssertionFailure() << frame.filename() << ": pixel " << x << " of the top row is not the sky's";
    return ::testing::AssertionSuccess();
}

// Whether the two folders hold the same named frames (every PNG of the one
// is in the other with the same bytes), or the first that differs.
::testing::AssertionResult SameNamedFrames(const std::filesystem::path& a, const std::filesystem::path& b)
{
    size_t compared = 0;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(a))
    {
        if (entry.path().extension() != ".png")
            continue;
        const std::string bytes = ReadWhole(entry.path());
        if (bytes.empty() || bytes != ReadWhole(b / entry.path().filename()))
            return ::testing::AssertionFailure() << entry.path().filename() << " differs";
        ++compared;
    }
    if (compared == 0)
        return ::testing::AssertionFailure() << "no named frame in " << a;
    return ::testing::AssertionSuccess() << compared << " frames";
}

size_t CountLines(const std::string& out, const std::string& line)
{
    size_t count = 0;
    for (const std::string& each : OutputLines(out))
        count += each == line;
    return count;
}
} // namespace


TEST(Scenario, FromTheIntroThroughAGameToTheHighScoresAndAMinuteOfPlay)
{
    TestBundle bundle;
    ASSERT_TRUE(bundle.IsReady());
    ASSERT_TRUE(bundle.CopyBuiltData());
    // The scenario twice, side by side, each beside a stand-in of its own:
    // both runs log the same events in the same frames and draw the same
    // named frames.
    const std::filesystem::path folder = bundle.GetFolder() / "run";
    const std::filesystem::path againFolder = bundle.GetFolder() / "again";
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories(againFolder);
    ServiceStandIn standIn(folder);
    ServiceStandIn againStandIn(againFolder);
    ASSERT_TRUE(standIn.IsServing() && againStandIn.IsServing()) << "the services' stand-in did not start";
    // Well inside the suite's ten-minute bound (a run takes under a minute,
    // about 70 s under the address checker): a player that hangs is killed
    // here and its output printed, where the suite's bound would end the
    // test with nothing to show why.
    const double runSeconds = 300.0;
    auto runAgain = std::async(std::launch::async, RunPlayerProcess, bundle.GetPlayer(),
        ScenarioEnvironment(againFolder, kScenarioScript, againStandIn.GetServices()), runSeconds);
    const PlayerRun run = RunPlayerProcess(bundle.GetPlayer(), ScenarioEnvironment(folder, kScenarioScript, standIn.GetServices()), runSeconds);
    const PlayerRun again = runAgain.get();
    ASSERT_TRUE(run.started);
    ASSERT_FALSE(run.timedOut) << run.out << run.err;
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(ErrorLines(run.out + run.err), std::vector<std::string>()) << run.out << run.err;
    ASSERT_TRUE(again.started);
    ASSERT_FALSE(again.timedOut) << again.out << again.err;
    EXPECT_EQ(LinesStartingWith(run.out, "Game "), LinesStartingWith(again.out, "Game ")) << "the two runs' events";
    EXPECT_TRUE(SameNamedFrames(folder / "frames", againFolder / "frames")) << "the two runs' frames";

    // The game: player one joins by key, pushes right then straight (the
    // Side Step combination), player two joins; a swipe in each half
    // bounces each ball; nobody pushes again, so both are missed and lost.
    const std::vector<GameEventLine> events = GameEventsOf(run.out);
    std::vector<GameEventLine> firstGame;
    for (const GameEventLine& event : events)
    {
        firstGame.push_back(event);
        if (event.name == "GameOver")
            break;
    }
    EXPECT_TRUE(InOrder(firstGame, { "SessionReset", "FirstPlayerJoined", "BallSpawned", "BallPushed", "BallBounced", "BallPushed", "BallBounced",
                                       "SecondPlayerJoined", "ComboScored (Side Step)", "BallSpawned", "BallPushed", "BallPushed", "BallBounced",
                                       "BallBounced", "BallMissed", "BallLost", "BallMissed", "BallLost", "GameOver" }))
        << run.out;
    int finalScore = -1;
    int combinations = 0;
    for (const GameEventLine& event : events)
    {
        if (event.name == "GameOver" && finalScore < 0)
            finalScore = std::atoi(event.payload.c_str());
        combinations += finalScore < 0 && event.name == "ComboScored";
    }
    EXPECT_GT(finalScore, 0);
    EXPECT_EQ(combinations, 1) << "one combination in the game";
    // The levels in order; the gallery's demonstration scores its combination.
    std::vector<std::string> levels;
    for (const std::string& line : LinesStartingWith(run.out, "Level "))
        levels.push_back(line.substr(6, line.find(' ', 6) - 6));
    EXPECT_EQ(levels, (std::vector<std::string> { "Intro", "Menu", "Play", "Menu", "Friends", "Menu", "GallerySmall", "Menu", "PlayAlt", "Menu", "Play",
                          "Menu", "Play" }))
        << run.out;
    EXPECT_TRUE(InOrder(events, { "GameOver", "FriendsUserLoaded", "HighscoreReceived (1200)", "ComboInfoRequested", "ComboScored (Side Step)",
                                    "FirstPlayerJoined", "SecondPlayerJoined", "BallSpawned", "BallSpawned" }))
        << run.out;
    // The result panel offered the friends' scores to a player not logged
    // in: Submit logged in to the friends network (before the share panel's
    // More, the first page opened) and sent the score to the friends' table.
    const size_t resultShown = run.out.find("Game result group"), friendsLogin = run.out.find("Friends: the client logged in"),
                 firstPage = run.out.find("OpenURL: ");
    EXPECT_TRUE(resultShown < friendsLogin && friendsLogin < firstPage) << run.out;
    // The evening's tutorial, lesson by lesson, to its end; then a game of
    // one player, over at 0, in which nobody else joins.
    EXPECT_TRUE(InOrder(events, { "TutorialStarted", "FirstPlayerJoined", "BallNearFloor", "BallPushed", "BallPushed", "BallPushed", "BallPushed",
                                    "BallPushed", "BallPushed", "TutorialJoinPrompt", "SecondPlayerJoined", "BallPushed", "BallPushed", "BallPushed",
                                    "BallPushed", "TutorialCompleted", "SessionReset", "FirstPlayerJoined", "GameOver (0)", "SessionReset",
                                    "FirstPlayerJoined", "SecondPlayerJoined" }))
        << run.out;
    {
        size_t games = 0, secondJoins = 0;
        bool alone = false;
        for (const GameEventLine& event : events)
        {
            if (event.name == "GameOver")
                alone = ++games == 2;
            else if (event.name == "SessionReset")
                alone = false;
            secondJoins += alone && event.name == "SecondPlayerJoined";
        }
        EXPECT_EQ(games, 2u) << run.out;
        EXPECT_EQ(secondJoins, 0u) << "a join after the one-player game's end\n" << run.out;
    }
    // Each load of the player's friends score is logged once: as many lines
    // as the stand-in answered requests for that one score.
    size_t ownScoreRequests = 0;
    for (const ServiceStandIn::Request& request : standIn.RequestsTo("/web/scores/friends"))
        ownScoreRequests += request.Param("ids") == "100001" && request.status == 200;
    EXPECT_GT(ownScoreRequests, 0u);
    EXPECT_EQ(LinesStartingWith(run.out, "Friends high score: loaded ").size(), ownScoreRequests) << run.out;

    // The scoreboard screens show their rows in the log and stay over the
    // paused menu until a tap (the leaderboard) or Escape (the
    // achievements) closes them: the evening level's button is pressed after.
    const size_t leaderboard = run.out.find("Scoreboard leaderboard \"High scores\" (all time)\n");
    const size_t achievements = run.out.find("Scoreboard achievements\n");
    const size_t evening = run.out.find("Level PlayAlt loaded");
    ASSERT_NE(leaderboard, std::string::npos) << run.out;
    ASSERT_NE(achievements, std::string::npos) << run.out;
    EXPECT_TRUE(leaderboard < achievements && achievements < evening) << run.out;

    // The share panels' pages, the stand-in's (a scripted run has no
    // display to show them on, and says so).
    for (const char* page : { "/friends/more on", "/chatter/help on" })
    {
        bool opened = false;
        for (const std::string& line : LinesStartingWith(run.out, "OpenURL: no display to open http://127.0.0.1:"))
            opened = opened || (line.size() > std::string(page).size() && line.compare(line.size() - std::string(page).size(), std::string::npos, page) == 0);
        EXPECT_TRUE(opened) << page << "\n" << run.out;
    }
    // The login toggles: each tap logged its service out, the next in again.
    const size_t loggedOut = run.out.find("Game event FriendsLoggedOut"), loggedIn = run.out.find(std::string("Friends: connected"), loggedOut == std::string::npos ? 0 : loggedOut);
    EXPECT_TRUE(loggedOut != std::string::npos && loggedIn != std::string::npos) << "the friends toggle's logout and login\n" << run.out;
    EXPECT_EQ(LinesStartingWith(run.out, "Chatter: logged in as ").size(), 2u) << "the chatter share's login and the toggle's\n" << run.out;

    // What the run leaves in the preferences.
    const nlohmann::json preferences = PreferencesOf(folder);
    EXPECT_EQ(preferences.value("ReportedVersion 1.0", 0), 1) << preferences.dump(1);
    EXPECT_EQ(preferences.value("MusicMuted", 0), 1) << "the music toggle's choice is kept\n" << preferences.dump(1);
    EXPECT_EQ(preferences.value("LocalBestScore", -1), finalScore) << preferences.dump(1);
    for (const char* flag : { "AchievementReported_game_started", "AchievementReported_combo01", "AchievementPosted_game_started",
             "AchievementPosted_combo01" })
        EXPECT_EQ(preferences.value(flag, 0), 1) << flag << " in " << preferences.dump(1);
    // Every report was confirmed: the player's pending list is empty.
    size_t pendingLists = 0;
    for (const auto& [key, value] : preferences.items())
        if (key.rfind("AchievementsPending_", 0) == 0)
        {
            ++pendingLists;
            EXPECT_EQ(value, "") << key;
        }
    EXPECT_EQ(pendingLists, 1u) << preferences.dump(1);
    EXPECT_EQ(preferences.value("FriendsLoggedIn", 0), 1) << preferences.dump(1);

    // The stand-in's log: one registration; the score upload with its
    // parameters in the service's order, which the stand-in answers only
    // when its signature (the MD5, by Python's hashlib, of the key and the
    // values in that order) holds; the friends' scores asked for by
    // identifiers joined by ","; both shares.
    const std::vector<ServiceStandIn::Request> registrations = standIn.RequestsTo("/web/register");
    ASSERT_EQ(registrations.size(), 1u);
    EXPECT_EQ(registrations[0].status, 200);
    const std::vector<ServiceStandIn::Request> uploads = standIn.RequestsTo("/web/scores/upload");
    ASSERT_FALSE(uploads.empty());
    const std::vector<std::string> order = { "score", "fr", "ch", "r1", "dev", "r2", "id", "plat", "model", "shared", "sig" };
    for (const ServiceStandIn::Request& upload : uploads)
    {
        EXPECT_EQ(upload.Names(), order);
        EXPECT_EQ(upload.status, 200) << "the stand-in refused the signature";
    }
    EXPECT_EQ(uploads.front().Param("score"), std::to_string(finalScore));
    bool submitted = false;
    for (const ServiceStandIn::Request& upload : uploads)
        submitted = submitted || (upload.Param("score") == std::to_string(finalScore) && upload.Param("shared") == "1");
    EXPECT_TRUE(submitted) << "the friends' scores asked for by Submit";
    bool friendsAsked = false;
    for (const ServiceStandIn::Request& request : standIn.RequestsTo("/web/scores/friends"))
        friendsAsked = friendsAsked || (request.Param("ids") == "100001,100002,100003" && request.status == 200);
    EXPECT_TRUE(friendsAsked) << "the friends' scores by the player's and the friends' identifiers";
    bool facebookShare = false;
    for (const ServiceStandIn::Request& request : standIn.Requests())
        facebookShare = facebookShare || (request.method == "POST" && request.path == "/friends/graph/me/feed" && request.status == 200);
    EXPECT_TRUE(facebookShare) << "no share on the friends network";
    const std::vector<ServiceStandIn::Request> tweets = standIn.RequestsTo("/chatter/statuses/update.json");
    ASSERT_EQ(tweets.size(), 1u) << "no chatter status";
    EXPECT_NE(tweets[0].Param("status").find(std::to_string(finalScore)), std::string::npos) << tweets[0].Param("status");

    // The local scoreboard: the game's start reported once, the
    // combination's achievement twice (the session reports it, then at once
    // resends what is pending, and it is pending until the scoreboard's answer
    // comes), the score on the leaderboard once; the demonstration reports
    // nothing.
    EXPECT_EQ(CountLines(run.out, "Scoreboard: achievement \"game_started\" reported at 100%"), 1u) << run.out;
    EXPECT_EQ(CountLines(run.out, "Scoreboard: achievement \"combo01\" reported at 100%"), 2u) << run.out;
    EXPECT_EQ(CountLines(run.out, "Scoreboard: score " + std::to_string(finalScore) + " reported under \"highscore\""), 1u) << run.out;

    // The minute of two-ball play, from a second after both balls of the
    // last game came in to the end of the run: no ball lost and no
    // collection.
    long lastSpawn = -1;
    for (const GameEventLine& event : events)
        if (event.name == "BallSpawned")
            lastSpawn = event.frame;
    const long minuteStart = lastSpawn + 60;
    const std::vector<std::string> summary = LinesStartingWith(run.out, "Scripted run: ");
    ASSERT_EQ(summary.size(), 1u) << run.out;
    const long runEnd = std::atol(summary[0].c_str() + 14);
    EXPECT_GE(runEnd - minuteStart, 3600) << "the steady play lasts a minute";
    for (const GameEventLine& event : events)
    {
        const bool ended = event.name == "BallMissed" || event.name == "BallLost" || event.name == "GameOver";
        EXPECT_FALSE(event.frame >= minuteStart && ended) << event.name << " at " << event.frame;
    }
    for (long frame : CollectionFrames(run.out))
        EXPECT_LT(frame, minuteStart) << "a garbage collection in frame " << frame << " of the steady play";

    // The named frames against their goldens.
    const std::filesystem::path goldens = kScenarioFolder / "Goldens";
    Goldens::RecordRenderer(goldens);
    EXPECT_GT(CountColours(folder / "frames" / "minute.png"), 8u) << "the last frame of the steady play is blank";
    for (const char* name : kScenarioGoldens)
        EXPECT_TRUE(Goldens::MatchesGolden(folder / "frames" / (std::string(name) + ".png"), goldens)) << Goldens::RendererNote(goldens);
    for (const char* name : { "combination", "title" })
        EXPECT_TRUE(TopRowIsClear(folder / "frames" / (std::string(name) + ".png")));
}

// A 1x phone (QUARN_DEVICE=iPhone2,1): its screen has half the pixels a
// side; the game draws its 480 x 320 picture all the same, and the menu
// opens the gallery in its small layout, whose list scrolls under a drag
// and plays the combination of the row tapped.
TEST(Scenario, APhoneAt1xOpensTheSmallGallery)
{
    TestBundle bundle;
    ASSERT_TRUE(bundle.IsReady());
    ASSERT_TRUE(bundle.CopyBuiltData());
    const std::filesystem::path folder = bundle.GetFolder() / "run";
    std::map<std::string, std::string> environment = ScenarioEnvironment(folder, kSmallPhoneScript, WriteRefusingServices(bundle.GetFolder()));
    environment["QUARN_DEVICE"] = "iPhone2,1";
    const PlayerRun run = RunPlayerProcess(bundle.GetPlayer(), environment, 300.0);
    ASSERT_TRUE(run.started);
    ASSERT_FALSE(run.timedOut) << run.out << run.err;
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(ErrorLines(run.out + run.err), std::vector<std::string>()) << run.out << run.err;
    std::vector<std::string> levels;
    for (const std::string& line : LinesStartingWith(run.out, "Level "))
        levels.push_back(line.substr(6, line.find(' ', 6) - 6));
    EXPECT_EQ(levels, (std::vector<std::string> { "Intro", "Menu", "GallerySmall" })) << run.out;
    std::vector<std::string> scored;
    for (const GameEventLine& event : GameEventsOf(run.out))
    {
        if (event.name == "ComboScored")
            scored.push_back(event.payload);
    }
    EXPECT_EQ(scored, std::vector<std::string> { "Zig Zag" }) << "the row under the tap, the list scrolled by the drag\n" << run.out;
    const std::filesystem::path goldens = kScenarioFolder / "Goldens";
    Goldens::RecordRenderer(goldens);
    EXPECT_TRUE(Goldens::MatchesGolden(folder / "frames" / "gallery-small.png", goldens)) << Goldens::RendererNote(goldens);
    EXPECT_TRUE(Goldens::MatchesGolden(folder / "frames" / "gallery-small-played.png", goldens)) << Goldens::RendererNote(goldens);
}
} // namespace ScenarioTests
