// The files that keep what the player earned and typed (the scoreboard's
// state, the social logins), damaged in every way a file can be: each is set
// aside whole with one line that names it and the fault, the service starts
// afresh, and the damaged bytes outlive the start and the next write. And
// the same files shared by two players at once: neither's save drops what
// the other wrote, and neither freezes while the other is stopped inside
// its save.

#include "External/StorePlugins/ScoreboardBridge.h"
#include "External/StorePlugins/SocialBridge.h"
#include "External/StorePlugins/SocialWeb.h"
#include "External/StorePlugins/StorePlugins.h"
#include "Platform/Preferences/SharedUserFile.h"
#include "Platform/Preferences/Tests/StoppedFolderHolder.h"
#include "cmake/ScratchFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
void IgnorePost(const char*, const char*, const char*) {}

const char* const kScoreboardSettings = R"({"enabled":true, "localPlayer":{"playerId":"G:me","alias":"Me"},
    "leaderboards":{"hs":"High"}, "achievements":[{"identifier":"a","title":"A"}]})";

std::string ReadBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// One kind of the player's files: how a start reads it, and whether the
// service took what a sound file holds.
struct FileKind
{
    const char* name;
    const char* prefix; // of the line that names a damaged file
    const char* sound;
    void (*start)(const std::string& path);
    bool (*restored)();
};

const FileKind kScoreboard = {
    "scoreboard.json", "Scoreboard: Scoreboard state file ",
    R"({"signedIn": true, "scores": {"hs": {"value": 1200, "date": 1.5e9}}, "achievements": {"a": {"percentComplete": 100, "lastReportedDate": 1.5e9}}})",
    [](const std::string& path) { QuarnScoreboardConfigure(kScoreboardSettings, "4.1", path.c_str()); },
    [] { return _gameCenterIsPlayerAuthenticated() != 0; },
};

const FileKind kLogins = {
    "social-logins.json", "Social logins: Social logins file ",
    R"({"friendsToken": "t", "friendsExpiry": 4.0e9, "chatterToken": "a", "chatterSecret": "b", "chatterUser": "me"})",
    [](const std::string& path) { QuarnSocialConfigure(nullptr, nullptr, path.c_str()); },
    [] { return QuarnSocialKeptLogins()[0] == 1 && QuarnSocialKeptLogins()[1] == 1; },
};

class PlayerFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static const StorePluginHooks kHooks = { &IgnorePost, nullptr, nullptr };
        SetStorePluginHooks(&kHooks);
        m_Folder = TestScratchFolder().Path();
    }

    void TearDown() override
    {
        WaitForStorePluginRequests(10.0);
        QuarnScoreboardConfigure(nullptr, "4.1", "");
        QuarnSocialConfigure(nullptr, nullptr, "");
    }

    std::string m_Folder;
};
} // namespace

TEST_F(PlayerFileTest, DamagedScoreboardAndLoginFilesAreSetAsideWhole)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        const char* fault; // the words of the line after the file's name
    };
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const std::vector<Case> common = {
        { "empty", "", "is not a JSON object" },
        { "NUL-filled", std::string(4096, '\0'), "is not a JSON object" },
        { "an array", "[1, 2, 3]", "is not a JSON object" },
        { "100,000 deep", deep, "nests deeper than" },
        { "100,000 deep inside an object", "{\"scores\": " + deep + "}", "nests deeper than" },
        { "ill-formed UTF-8", "{\"chatterUser\": \"\xff\xfe\xc3\"}", "is not a JSON object" },
    };
    const std::vector<Case> scoreboard = {
        { "signed in as text", R"({"signedIn": "yes"})", "has a member \"signedIn\" that is not what the scoreboard keeps there" },
        { "scores as a list", R"({"scores": [1200]})", "has a member \"scores\"" },
        { "a score as text", R"({"scores": {"hs": {"value": "high"}}})", "has a score under \"hs\" with a member \"value\"" },
        { "a score as a bare number", R"({"scores": {"hs": 1200}})", "has a score under \"hs\" that is not an object" },
        { "a score past 64 bits", R"({"scores": {"hs": {"value": 18446744073709551615}}})", "has a score under \"hs\" with a member \"value\"" },
        { "a score of 1e300", R"({"scores": {"hs": {"value": 1e300}}})", "has a score under \"hs\" with a member \"value\"" },
        { "a date past the doubles", R"({"scores": {"hs": {"value": 1, "date": 1e400}}})", "" },
        { "progress past 100 percent", R"({"achievements": {"a": {"percentComplete": 1e30}}})",
          "has an achievement under \"a\" with a member \"percentComplete\"" },
        { "a member it does not know", R"({"signedIn": true, "coins": 5})", "has a member \"coins\"" },
    };
    const std::vector<Case> logins = {
        { "a token as a number", R"({"friendsToken": 5})", "has a member \"friendsToken\" that is not what the logins keep there" },
        { "an expiry as text", R"({"friendsToken": "t", "friendsExpiry": "never"})", "has a member \"friendsExpiry\"" },
        { "a user of null", R"({"chatterToken": "a", "chatterSecret": "b", "chatterUser": null})", "has a member \"chatterUser\"" },
        { "an expiry past the doubles", R"({"friendsToken": "t", "friendsExpiry": 1e400})", "" },
    };
    for (const FileKind* kind : { &kScoreboard, &kLogins })
    {
        const std::string path = m_Folder + "/" + kind->name;
        std::vector<Case> cases = common;
        cases.push_back({ "truncated", std::string(kind->sound).substr(0, std::string(kind->sound).size() / 2), "is not a JSON object" });
        const std::vector<Case>& own = kind == &kScoreboard ? scoreboard : logins;
        cases.insert(cases.end(), own.begin(), own.end());
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(kind->name) + ": " + c.name);
            std::filesystem::remove(path + ".damaged");
            WriteBytes(path, c.bytes);
            testing::internal::CaptureStderr();
            kind->start(path);
            const std::string said = testing::internal::GetCapturedStderr();
            EXPECT_EQ(std::string(kind->prefix) + path + " " + c.fault, said.substr(0, std::string(kind->prefix).size() + path.size() + 1 +
                                                                                          std::string(c.fault).size()));
            EXPECT_NE(said.find("it was moved aside to " + path + ".damaged and "), std::string::npos) << said;
            EXPECT_EQ(1, std::count(said.begin(), said.end(), '\n')) << "one line: " << said;
            EXPECT_FALSE(kind->restored()) << "a fresh start";
            EXPECT_FALSE(std::filesystem::exists(path));
            EXPECT_EQ(c.bytes, ReadBytes(path + ".damaged")) << "the damaged bytes are kept whole";
        }
        // A sound file is taken as it is; the kept copies stay.
        WriteBytes(path, kind->sound);
        testing::internal::CaptureStderr();
        kind->start(path);
        EXPECT_EQ("", testing::internal::GetCapturedStderr());
        EXPECT_TRUE(kind->restored());
    }
}

// What the player earns after a damaged scoreboard file was set aside is
// kept in a new file; the damaged one survives that write and the next start.
TEST_F(PlayerFileTest, AScoreboardStartedAfreshWritesBesideTheKeptCopy)
{
    const std::string path = m_Folder + "/scoreboard.json";
    const std::string damaged = R"({"signedIn": true, "scores": {"hs": {"value": 1200.5, "date": 1}}})";
    WriteBytes(path, damaged);
    testing::internal::CaptureStderr();
    kScoreboard.start(path);
    testing::internal::GetCapturedStderr();
    QuarnScoreboardSignIn(1);
    _gameCenterReportScore(300, "hs");
    ASSERT_TRUE(WaitForStorePluginRequests(10.0));
    const nlohmann::json fresh = nlohmann::json::parse(ReadBytes(path), nullptr, false);
    EXPECT_EQ(300, fresh["scores"]["hs"]["value"].get<int>());
    EXPECT_EQ(damaged, ReadBytes(path + ".damaged"));
    kScoreboard.start(path);
    EXPECT_TRUE(kScoreboard.restored());
    EXPECT_EQ(damaged, ReadBytes(path + ".damaged"));
    EXPECT_FALSE(std::filesystem::exists(path + ".damaged-2"));
}

// A FIFO where a file of the player's belongs does not hold up the start.
TEST_F(PlayerFileTest, AFifoInPlaceOfAFileIsSetAsideWithoutWaiting)
{
    for (const FileKind* kind : { &kScoreboard, &kLogins })
    {
        SCOPED_TRACE(kind->name);
        const std::string path = m_Folder + "/" + kind->name;
        ASSERT_EQ(0, ::mkfifo(path.c_str(), 0600));
        testing::internal::CaptureStderr();
        kind->start(path);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(path + " is not a regular file (a FIFO); it was moved aside to " + path + ".damaged"), std::string::npos) << said;
        struct stat kept = {};
        ASSERT_EQ(0, ::lstat((path + ".damaged").c_str(), &kept));
        EXPECT_TRUE(S_ISFIFO(kept.st_mode));
    }
}

// The temporaries that a killed player left of its scoreboard and logins go
// at the next start; those of other files stay.
TEST_F(PlayerFileTest, AStartRemovesTheStaleTemporariesOfItsOwnFiles)
{
    const pid_t ended = ::fork();
    if (ended == 0)
        ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    const std::string mark = ".partial-" + std::to_string(ended) + "-Qx81zA";
    for (const FileKind* kind : { &kScoreboard, &kLogins })
    {
        SCOPED_TRACE(kind->name);
        const std::string path = m_Folder + "/" + kind->name;
        WriteBytes(path, kind->sound);
        WriteBytes(path + mark, "{\"half\": ");
        WriteBytes(m_Folder + "/preferences.json" + mark, "{\"other\": ");
        kind->start(path);
        EXPECT_TRUE(kind->restored());
        EXPECT_FALSE(std::filesystem::exists(path + mark));
        EXPECT_TRUE(std::filesystem::exists(m_Folder + "/preferences.json" + mark)) << "another file's temporary";
    }
}

namespace
{
const char* const kSharedScoreboardSettings = R"({"enabled":true, "localPlayer":{"playerId":"G:me","alias":"Me"},
    "leaderboards":{"hs":"High","ls":"Low"}, "achievements":[{"identifier":"a"},{"identifier":"b"},{"identifier":"c"}]})";

// A second copy of the game on the same settings folder, started at the same
// moment as this one: a child process with the state this one loaded, which
// runs work when told to go and then ends. The plug-ins' worker is ended
// first, so that the child starts one of its own.
class SecondPlayer
{
public:
    explicit SecondPlayer(bool (*work)())
    {
        EndStorePluginRequests();
        int go[2];
        if (::pipe(go) != 0)
            return;
        m_Child = ::fork();
        if (m_Child == 0)
        {
            ::close(go[1]);
            char byte = 0;
            const bool told = ::read(go[0], &byte, 1) == 1;
            ::_exit(told && work() ? 0 : 1);
        }
        ::close(go[0]);
        m_Go = go[1];
    }
    ~SecondPlayer()
    {
        if (m_Go >= 0)
            ::close(m_Go);
        if (m_Child > 0)
            ::waitpid(m_Child, nullptr, 0);
    }

    // Lets the second player do its work and waits for it to end; true when
    // every step of it went as it should.
    bool Play()
    {
        if (m_Child <= 0 || ::write(m_Go, "!", 1) != 1)
            return false;
        int status = 0;
        const bool ended = ::waitpid(m_Child, &status, 0) == m_Child;
        m_Child = -1;
        return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    pid_t m_Child = -1;
    int m_Go = -1;
};

nlohmann::json ReadJson(const std::string& path)
{
    return nlohmann::json::parse(ReadBytes(path), nullptr, false);
}
} // namespace

// Two copies of the game on one settings folder, both started from the same
// scoreboard state: each report of either merges with what the other wrote.
// The best score per board and the highest progress per achievement of both
// stay, whichever saves last; a sign-out stays until the other signs in or
// out itself.
TEST_F(PlayerFileTest, TwoPlayersOnOneScoreboardKeepEachOthersBests)
{
    const std::string path = m_Folder + "/scoreboard.json";
    WriteBytes(path, R"({"signedIn": true, "scores": {"hs": {"value": 100, "date": 1.5e9}, "ls": {"value": 7, "date": 1.5e9}},
        "achievements": {"a": {"percentComplete": 50, "lastReportedDate": 1.5e9}}})");
    QuarnScoreboardConfigure(kSharedScoreboardSettings, "4.1", path.c_str());
    ASSERT_TRUE(_gameCenterIsPlayerAuthenticated());
    SecondPlayer second([] {
        // Lower than the first player's best, higher than what it loaded.
        _gameCenterReportScore(200, "hs");
        _gameCenterReportAchievement("b", 100.0f);
        _gameCenterReportAchievement("a", 30.0f);
        QuarnScoreboardSignIn(0);
        return WaitForStorePluginRequests(10.0);
    });

    _gameCenterReportScore(300, "hs");
    _gameCenterReportAchievement("a", 20.0f);
    ASSERT_TRUE(WaitForStorePluginRequests(10.0));
    ASSERT_TRUE(second.Play());
    nlohmann::json state = ReadJson(path);
    EXPECT_EQ(300, state["scores"]["hs"]["value"].get<int>()) << state.dump();
    EXPECT_EQ(7, state["scores"]["ls"]["value"].get<int>()) << state.dump();
    EXPECT_EQ(50.0, state["achievements"]["a"]["percentComplete"].get<double>()) << state.dump();
    EXPECT_EQ(100.0, state["achievements"]["b"]["percentComplete"].get<double>()) << state.dump();
    EXPECT_FALSE(state["signedIn"].get<bool>()) << "the second player signed out";

    // The first player's next report keeps all of it, and its own state
    // takes the other's bests.
    _gameCenterReportAchievement("c", 10.0f);
    _gameCenterReportScore(250, "hs");
    ASSERT_TRUE(WaitForStorePluginRequests(10.0));
    state = ReadJson(path);
    EXPECT_EQ(300, state["scores"]["hs"]["value"].get<int>()) << state.dump();
    EXPECT_EQ(100.0, state["achievements"]["b"]["percentComplete"].get<double>()) << state.dump();
    EXPECT_EQ(10.0, state["achievements"]["c"]["percentComplete"].get<double>()) << state.dump();
    EXPECT_FALSE(state["signedIn"].get<bool>()) << "a save of the first player does not undo the other's sign-out";
    EXPECT_FALSE(std::filesystem::exists(path + ".damaged"));
}

// The same for the logins: each player's login survives the other's saves,
// and a logout takes out only a login its player had.
TEST_F(PlayerFileTest, TwoPlayersOnOneLoginFileKeepEachOthersLogins)
{
    const std::string path = m_Folder + "/social-logins.json";
    WriteBytes(path, R"({"friendsToken": "old", "friendsExpiry": 4.0e9})");
    QuarnSocialConfigure(nullptr, nullptr, path.c_str());
    SecondPlayer second([] {
        // Its own chatter login; then it logs out of the friends login it
        // loaded, which the first player has replaced since: that one stays.
        const bool kept = storeplugins::GetLoginStore().SetChatter("chatter-2", "secret-2", "two");
        const bool out = storeplugins::GetLoginStore().SetFriends("", 0.0);
        return kept && out;
    });

    ASSERT_TRUE(storeplugins::GetLoginStore().SetFriends("friends-1", 4.1e9));
    ASSERT_TRUE(second.Play());
    nlohmann::json stored = ReadJson(path);
    EXPECT_EQ("friends-1", stored.value("friendsToken", "")) << stored.dump();
    EXPECT_EQ("chatter-2", stored.value("chatterToken", "")) << stored.dump();
    EXPECT_EQ("two", stored.value("chatterUser", "")) << stored.dump();
    EXPECT_EQ(0, QuarnSocialKeptLogins()[1]) << "each player goes on with the logins it has";

    // The first player's logout of its own login takes it out; the other's
    // chatter login stays.
    ASSERT_TRUE(storeplugins::GetLoginStore().SetFriends("", 0.0));
    stored = ReadJson(path);
    EXPECT_FALSE(stored.contains("friendsToken")) << stored.dump();
    EXPECT_EQ("chatter-2", stored.value("chatterToken", "")) << stored.dump();
    QuarnSocialConfigure(nullptr, nullptr, path.c_str());
    EXPECT_EQ(0, QuarnSocialKeptLogins()[0]);
    EXPECT_EQ(1, QuarnSocialKeptLogins()[1]);
}

// Another player stopped inside its save holds the settings folder: score
// reports and a login are answered as usual and kept in memory, with one
// line for each file; the end of the first frame after the holder lets go
// writes them.
TEST_F(PlayerFileTest, WhatWaitsForAHeldFolderIsSavedAtALaterFrame)
{
    const std::string scoreboard = m_Folder + "/scoreboard.json";
    const std::string logins = m_Folder + "/social-logins.json";
    QuarnScoreboardConfigure(kSharedScoreboardSettings, "4.1", scoreboard.c_str());
    QuarnScoreboardSignIn(1);
    QuarnSocialConfigure(nullptr, nullptr, logins.c_str());
    ASSERT_TRUE(WaitForStorePluginRequests(10.0));
    const std::string signedIn = ReadBytes(scoreboard);

    StoppedFolderHolder holder(m_Folder + "/preferences.json");
    ASSERT_TRUE(holder.IsStopped());
    testing::internal::CaptureStderr();
    _gameCenterReportScore(500, "hs");
    ASSERT_TRUE(WaitForStorePluginRequests(10.0));
    _gameCenterReportScore(600, "hs");
    ASSERT_TRUE(WaitForStorePluginRequests(10.0));
    EXPECT_TRUE(storeplugins::GetLoginStore().SetFriends("held", 4.0e9)) << "waiting for the folder is no failure";
    SaveDeferredUserFiles(SaveUrgency::kDuringPlay);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(signedIn, ReadBytes(scoreboard)) << "nothing written under the held lock";
    EXPECT_FALSE(std::filesystem::exists(logins));
    EXPECT_EQ(2, std::count(said.begin(), said.end(), '\n')) << "one line for each file: " << said;
    EXPECT_NE(said.find("Scoreboard: The settings folder " + m_Folder + " is held by another player's save"), std::string::npos) << said;
    EXPECT_NE(said.find("Social logins: The settings folder " + m_Folder + " is held by another player's save"), std::string::npos) << said;
    EXPECT_EQ(1, QuarnSocialKeptLogins()[0]) << "the login holds in memory";

    ASSERT_TRUE(holder.Release());
    testing::internal::CaptureStderr();
    SaveDeferredUserFiles(SaveUrgency::kDuringPlay);
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    EXPECT_EQ(600, ReadJson(scoreboard)["scores"]["hs"]["value"].get<int>());
    EXPECT_EQ("held", ReadJson(logins).value("friendsToken", ""));
}

// What another process leaves damaged in the file meanwhile is met by this
// player's next save: set aside whole, with one line, and the save writes
// everything this player has, what it loaded included.
TEST_F(PlayerFileTest, ADamagedFileMetByASaveIsSetAsideAndNothingOfThePlayersIsLost)
{
    struct Case
    {
        const FileKind* kind;
        void (*change)();
        bool (*kept)(const nlohmann::json& written);
    };
    const Case cases[] = {
        { &kScoreboard,
          [] {
              _gameCenterReportScore(1300, "ls");
              WaitForStorePluginRequests(10.0);
          },
          [](const nlohmann::json& written) {
              return written["scores"]["hs"]["value"] == 1200 && written["scores"]["ls"]["value"] == 1300 &&
                     written["achievements"]["a"]["percentComplete"] == 100;
          } },
        { &kLogins, [] { storeplugins::GetLoginStore().SetChatter("new", "secret", "me"); },
          [](const nlohmann::json& written) { return written.value("friendsToken", "") == "t" && written.value("chatterToken", "") == "new"; } },
    };
    const std::string damaged = "{\"half\": ";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kind->name);
        const std::string path = m_Folder + "/" + c.kind->name;
        WriteBytes(path, c.kind->sound);
        c.kind->start(path);
        ASSERT_TRUE(c.kind->restored());
        // Another process's write: a new file in its place.
        WriteBytes(path + ".other", damaged);
        std::filesystem::rename(path + ".other", path);
        testing::internal::CaptureStderr();
        c.change();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(std::string(c.kind->prefix) + path + " is not a JSON object; it was moved aside to " + path + ".damaged"),
                  std::string::npos) << said;
        EXPECT_EQ(damaged, ReadBytes(path + ".damaged"));
        const nlohmann::json written = ReadJson(path);
        EXPECT_TRUE(c.kept(written)) << written.dump();
    }
}
