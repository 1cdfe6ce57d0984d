/*
 * Drives the scoreboard entry points the way a game would and checks what comes back through the
 * plugin hooks. Post records the answers, which may arrive on another thread, and TakePosted waits
 * for the requests in flight before it hands them over, so a test calls it before looking at
 * results. The fixture configures the service with fixed settings and a state file in a scratch
 * folder, and calling the configure function again with the same path plays a restart. The first
 * three tests need no fixture: they check version comparison, the settings lookup and the symbol
 * table.
 */
#include "External/StorePlugins/ScoreboardBridge.h"
#include "External/StorePlugins/StorePlugins.h"
#include "cmake/ScratchFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
struct Posted
{
    std::string object;
    std::string method;
    std::string argument;
};

std::mutex gPostedMutex;
// Guarded by gPostedMutex, because a test goes on running while its answers are being posted.
std::vector<Posted> gPosted;
// While set, posting waits: answers stay in flight.
std::mutex gGateMutex;
std::condition_variable gGateChanged;
// Guarded by gGateMutex. Whoever opens the gate must also notify gGateChanged, or a waiting Post
// sleeps on.
bool gGateClosed = false;
// The screen test reads this straight after each call without waiting, so it relies on a screen's
// pause being delivered before the call returns.
std::vector<bool> gPauses;

// Waits at the gate before touching gPostedMutex. The inner block gives up the gate's lock first,
// so the two locks are never held together.
void Post(const char* object, const char* method, const char* argument)
{
    {
        std::unique_lock<std::mutex> lock(gGateMutex);
        gGateChanged.wait(lock, [] { return !gGateClosed; });
    }
    std::lock_guard<std::mutex> lock(gPostedMutex);
    gPosted.push_back(Posted { object, method, argument });
}

void Pause(bool pause)
{
    gPauses.push_back(pause);
}

std::vector<Posted> TakePosted()
{
    // Must come before the lock below: Post needs gPostedMutex to deliver, so waiting while
    // holding it would keep the answers out. A time-out marks the test as failed but still returns
    // what has arrived.
    EXPECT_TRUE(WaitForStorePluginRequests(10.0));
    std::lock_guard<std::mutex> lock(gPostedMutex);
    std::vector<Posted> taken;
    // Swapping empties the shared list, so the next call sees only later answers.
    taken.swap(gPosted);
    return taken;
}

// The ranking test depends on these numbers: Ann, a friend, has 500 and Bo, no friend, has 300. Bo
// has no alias on purpose, and the local player starts without a score.
const char* const kSettings = R"({"enabled":true,
    "localPlayer":{"playerId":"G:me","alias":"Me"},
    "players":[{"playerId":"G:ann","alias":"Ann","isFriend":true,"scores":{"hs":500}},
               {"playerId":"G:bo","isFriend":false,"scores":{"hs":300}}],
    "leaderboards":{"hs":"High"},
    "achievements":[{"identifier":"a","title":"A","hidden":false,"maximumPoints":5}]})";

class ScoreboardServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Static, so that the table and its pointers outlive SetUp however long the plugins hold
        // on to them.
        static const StorePluginHooks kHooks = { &Post, &Pause, nullptr };
        SetStorePluginHooks(&kHooks);
        m_Folder = TestScratchFolder().Path();
        m_State = (m_Folder / "state" / "scoreboard.json").string();
        QuarnScoreboardConfigure(kSettings, "4.1", m_State.c_str());
        // Throws away anything posted so far, so each test counts only its own answers.
        TakePosted();
    }

    void TearDown() override
    {
        QuarnScoreboardConfigure(nullptr, "4.1", "");
    }

    std::filesystem::path m_Folder;
    std::string m_State;
};
} // namespace

// Parts compare as numbers, so 4.10 is above 4.9 although it sorts below it as text. Missing parts
// count as zero: 4 equals 4.0, while 4.1.1 is above 4.1.
TEST(StorePluginsTest, SystemVersionsCompareNumerically)
{
    struct Case
    {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        { "4.1", "4.1", 0 }, { "4.0", "4.1", -1 }, { "3.2", "4.1", -1 }, { "4.10", "4.9", 1 }, { "4.1.1", "4.1", 1 },
        { "4", "4.0", 0 }, { "5", "4.1", 1 }, { "10.0", "9.3", 1 }, { "", "4.1", -1 }, { "4.1", "4.1.0", 0 },
    };
    for (const Case& c : cases)
    {
        const int result = CompareSystemVersions(c.a, c.b);
        // Reduces the result to -1, 0 or 1, since only its sign matters: 7 gives 1 - 0 = 1 and -3
        // gives 0 - 1 = -1.
        EXPECT_EQ(c.sign, (result > 0) - (result < 0)) << c.a << " vs " << c.b;
    }
}

TEST(StorePluginsTest, ServiceSettingsAreReadFromTheSettingsLastGiven)
{
    const auto shared = std::make_shared<const nlohmann::json>(nlohmann::json::parse(R"({"a":{"b":2},"c":"x"})"));
    SetStorePluginServiceSettings(shared);
    struct Case
    {
        const char* path;
        const char* expected; // null: no setting
    };
    // Values come back as JSON text, so the string x keeps its quotes. The last path tries to go
    // below a string, which must read as no setting and not as an error.
    const Case cases[] = { { "a.b", "2" }, { "c", "\"x\"" }, { "a.missing", nullptr }, { "c.deeper", nullptr } };
    for (const Case& c : cases)
    {
        char* value = QuarnServiceSetting(c.path);
        EXPECT_EQ(c.expected == nullptr ? std::string("(none)") : std::string(c.expected), value == nullptr ? std::string("(none)") : std::string(value)) << c.path;
        // The caller owns the returned text; freeing null does nothing.
        std::free(value);
    }
    // No settings at all read as empty ones.
    SetStorePluginServiceSettings(std::shared_ptr<const nlohmann::json>());
    EXPECT_EQ(nullptr, QuarnServiceSetting("a.b"));
    // Leaves empty settings behind, so later tests do not see this one's members.
    SetStorePluginServiceSettings(nlohmann::json::object());
}

TEST(StorePluginsTest, EveryEntryPointIsInTheTable)
{
    size_t count = 0;
    const StorePluginSymbol* symbols = GetStorePluginSymbols(count);
    int gameCenter = 0;
    for (size_t i = 0; i < count; ++i)
    {
        EXPECT_NE(nullptr, symbols[i].address) << symbols[i].name;
        // Searching backwards from position 0 can only match at the start, so this adds one for
        // each name with the prefix.
        gameCenter += std::string(symbols[i].name).rfind("_gameCenter", 0) == 0;
    }
    // The binding's 21 and the multiplayer binding's 20.
    EXPECT_EQ(21 + 20, gameCenter);
}

TEST_F(ScoreboardServiceTest, SigningInIsKeptInAPrivateFileAcrossRestarts)
{
    EXPECT_EQ(0, _gameCenterIsPlayerAuthenticated());
    EXPECT_EQ(nullptr, _gameCenterPlayerAlias());
    _gameCenterAuthenticateLocalPlayer();
    std::vector<Posted> posted = TakePosted();
    ASSERT_EQ(2u, posted.size());
    EXPECT_EQ("GameCenterManager", posted[0].object);
    EXPECT_EQ("playerDidAuthenticate", posted[0].method);
    EXPECT_EQ("Me", posted[0].argument);
    // The achievements follow the sign-in unasked; none has been reported yet, hence the empty
    // array.
    EXPECT_EQ("achievementsDidLoad", posted[1].method);
    EXPECT_EQ("[]", posted[1].argument);

    struct stat info {};
    ASSERT_EQ(0, ::stat(m_State.c_str(), &info));
    // Only the owner may read or write the file.
    EXPECT_EQ(0600u, info.st_mode & 0777);
    std::ifstream file(m_State);
    const nlohmann::json state = nlohmann::json::parse(file, nullptr, false);
    EXPECT_EQ(true, state.value("signedIn", false));
    // The folder's gate to its lock stays beside the file.
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(m_State).parent_path()))
    {
        if (entry.path().filename() != ".lock")
        {
            EXPECT_EQ("scoreboard.json", entry.path().filename().string()) << "no temporary file left";
        }
    }

    // Configuring again with the same path makes the service read its file, so the sign-in below
    // has come from the disk.
    QuarnScoreboardConfigure(kSettings, "4.1", m_State.c_str());
    EXPECT_EQ(1, _gameCenterIsPlayerAuthenticated());
    char* alias = _gameCenterPlayerAlias();
    ASSERT_NE(nullptr, alias);
    EXPECT_STREQ("Me", alias);
    std::free(alias);
    char* identifier = _gameCenterPlayerIdentifier();
    EXPECT_STREQ("G:me", identifier);
    std::free(identifier);

    QuarnScoreboardSignIn(0);
    posted = TakePosted();
    ASSERT_EQ(1u, posted.size());
    EXPECT_EQ("playerDidLogOut", posted[0].method);
    // Signing out is saved too: without that, this restart would bring the old sign-in back.
    QuarnScoreboardConfigure(kSettings, "4.1", m_State.c_str());
    EXPECT_EQ(0, _gameCenterIsPlayerAuthenticated());
}

TEST_F(ScoreboardServiceTest, AnUnreadableStateFileStartsAfresh)
{
    // Nothing has been saved yet, so the folder may not exist, and the stream would not create it.
    std::filesystem::create_directories(std::filesystem::path(m_State).parent_path());
    // Cut off in the middle of a word, as an interrupted write might leave it. The temporary
    // stream closes at the end of the statement, before the file is read.
    std::ofstream(m_State) << "{\"signedIn\": tru";
    QuarnScoreboardConfigure(kSettings, "4.1", m_State.c_str());
    EXPECT_EQ(0, _gameCenterIsPlayerAuthenticated());
    // Entries of the wrong kind are damage too: taking the rest and saving it
    // would lose them. The file is kept aside whole (PlayerFileTests.cpp).
    std::ofstream(m_State) << R"({"signedIn":true,"scores":{"hs":"high"},"achievements":[1]})";
    QuarnScoreboardConfigure(kSettings, "4.1", m_State.c_str());
    EXPECT_EQ(0, _gameCenterIsPlayerAuthenticated());
    // The second damaged file in this test gets a numbered name.
    EXPECT_TRUE(std::filesystem::exists(m_State + ".damaged-2"));
}

TEST_F(ScoreboardServiceTest, ScoresAreRankedAndRanged)
{
    QuarnScoreboardSignIn(1);
    TakePosted();
    _gameCenterReportScore(400, "hs");
    _gameCenterReportScore(100, "hs"); // not better: kept at 400
    TakePosted();
    // Asks for one page and flattens it to "rank:player:value " entries, so a single comparison
    // covers order, ranks and scores.
    const auto ranks = [&](int friendsOnly, int start, int length) {
        _gameCenterRetrieveScoresForCategory(friendsOnly, 2, start, length, "hs");
        std::vector<Posted> posted = TakePosted();
        EXPECT_EQ(1u, posted.size());
        std::string seen;
        for (const nlohmann::json& score : nlohmann::json::parse(posted.back().argument))
            seen += std::to_string(score["rank"].get<int>()) + ":" + score["playerId"].get<std::string>() + ":" + std::to_string(score["value"].get<int64_t>()) + " ";
        return seen;
    };
    EXPECT_EQ("1:G:ann:500 2:G:me:400 3:G:bo:300 ", ranks(0, 1, 25));
    EXPECT_EQ("2:G:me:400 ", ranks(0, 2, 1));
    EXPECT_EQ("1:G:ann:500 2:G:me:400 ", ranks(0x100 | 1, 1, 25)) << "friends and the player; the low byte decides";
    // Three players have scores, so a page starting at rank 4 is empty, yet an answer is still
    // posted.
    EXPECT_EQ("", ranks(0, 4, 10));

    _gameCenterRetrieveScoresForPlayerId("G:bo");
    std::vector<Posted> posted = TakePosted();
    ASSERT_EQ(1u, posted.size());
    const nlohmann::json bo = nlohmann::json::parse(posted[0].argument);
    ASSERT_EQ(1u, bo.size());
    EXPECT_TRUE(bo[0].contains("alias") && bo[0]["alias"].is_null()) << "every score report has the alias member";
}

TEST_F(ScoreboardServiceTest, UnavailableAnswersNothing)
{
    // One step below the 4.1 the fixture uses, which is enough to make the service unavailable.
    QuarnScoreboardConfigure(kSettings, "4.0", m_State.c_str());
    EXPECT_EQ(0, _gameCenterIsGameCenterAvailable());
    _gameCenterAuthenticateLocalPlayer();
    _gameCenterReportScore(1, "hs");
    _gameCenterRetrieveScores(0, 2, 1, 10);
    _gameCenterShowAchievements();
    EXPECT_EQ(0, GetStorePluginRequestsInFlight());
    EXPECT_TRUE(TakePosted().empty());
    // SetUp does not clear gPauses, so entries of earlier tests may be in it; in that case the
    // check is that no screen is up.
    EXPECT_TRUE(gPauses.empty() || !IsStorePluginScreenShown());
}

TEST_F(ScoreboardServiceTest, RequestsCountInFlightUntilAnswered)
{
    QuarnScoreboardSignIn(1);
    TakePosted();
    {
        std::lock_guard<std::mutex> lock(gGateMutex);
        // Holds both answers inside Post, which keeps their requests unfinished.
        gGateClosed = true;
    }
    _gameCenterReportScore(1, "hs");
    _gameCenterReportAchievement("a", 100.0f);
    EXPECT_GE(GetStorePluginRequestsInFlight(), 1);
    EXPECT_FALSE(WaitForStorePluginRequests(0.05));
    {
        std::lock_guard<std::mutex> lock(gGateMutex);
        gGateClosed = false;
    }
    // Has to happen before TakePosted, which would otherwise wait its full ten seconds and fail.
    gGateChanged.notify_all();
    std::vector<Posted> posted = TakePosted();
    EXPECT_EQ(0, GetStorePluginRequestsInFlight());
    ASSERT_EQ(2u, posted.size());
    EXPECT_EQ("reportScoreDidFinish", posted[0].method);
    EXPECT_EQ("reportAchievementDidFinish", posted[1].method);
}

TEST_F(ScoreboardServiceTest, ScreensPauseThePlayerUntilClosed)
{
    gPauses.clear();
    // Keeps the screen up until it is closed by hand, so the pause and the resume can be seen
    // separately.
    SetStorePluginScreensCloseAtOnce(false);
    _gameCenterShowLeaderboardWithTimeScope(2);
    EXPECT_TRUE(IsStorePluginScreenShown());
    EXPECT_EQ(std::vector<bool>({ true }), gPauses);
    EXPECT_TRUE(CloseStorePluginScreen());
    EXPECT_EQ(std::vector<bool>({ true, false }), gPauses);
    // From here a screen closes before the call returns, but it must still pause and resume once.
    SetStorePluginScreensCloseAtOnce(true);
    _gameCenterShowAchievements();
    EXPECT_FALSE(IsStorePluginScreenShown());
    EXPECT_EQ(std::vector<bool>({ true, false, true, false }), gPauses);
}
