// The friends and chatter clients against the service stand-in
// (Tools/ServiceStandIn), over HTTPS with the test authority.

#include "External/StorePlugins/SocialBridge.h"
#include "External/StorePlugins/SocialWeb.h"
#include "External/StorePlugins/StorePlugins.h"
#include "Platform/URLLoading/Tests/LoopbackServer.h"
#include "cmake/ScratchFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

using nlohmann::json;

namespace
{
struct SocialAnswer
{
    std::string method;
    std::string argument;
};

// Guards the three lists below, which the hooks fill while the test thread reads them.
std::mutex gSocialMutex;
std::vector<SocialAnswer> gSocialAnswers;
std::vector<bool> gSocialPauses;
std::vector<std::string> gSocialLog;

void SocialPost(const char* object, const char* method, const char* argument)
{
    std::lock_guard<std::mutex> lock(gSocialMutex);
    // Answers addressed to other objects are dropped, so the exact counts in the tests concern the
    // two social clients alone.
    if (std::string(object) == "SocialNetworkingManager")
        gSocialAnswers.push_back(SocialAnswer { method, argument });
}

void SocialPause(bool pause)
{
    std::lock_guard<std::mutex> lock(gSocialMutex);
    gSocialPauses.push_back(pause);
}

void SocialLog(const char* text)
{
    std::lock_guard<std::mutex> lock(gSocialMutex);
    gSocialLog.push_back(text);
}

// Waits first and locks afterwards, because SocialPost needs the same mutex to deliver what is
// being waited for. The swap leaves the list empty, so each call returns only the answers since
// the one before.
std::vector<SocialAnswer> TakeSocialAnswers()
{
    EXPECT_TRUE(WaitForStorePluginRequests(30.0));
    std::lock_guard<std::mutex> lock(gSocialMutex);
    std::vector<SocialAnswer> taken;
    taken.swap(gSocialAnswers);
    return taken;
}

// Keeps the order of arrival, so comparing the result with a list also checks the sequence of the
// answers.
std::vector<std::string> Methods(const std::vector<SocialAnswer>& answers)
{
    std::vector<std::string> methods;
    for (const SocialAnswer& answer : answers)
        methods.push_back(answer.method);
    return methods;
}

// A file that cannot be opened reads as empty text, so callers cannot tell it from an empty file.
std::string ReadWhole(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The stand-in with the shipped settings, changed by a patch of its
// "standIn" members; HTTPS with the test authority.
class StandInServer
{
public:
    // certificate and key: the server's own, "" for the test authority's
    // certificate for 127.0.0.1.
    StandInServer(const std::filesystem::path& folder, const json& facebookStandIn, const json& twitterStandIn, bool https = true,
                  const std::string& certificate = "", const std::string& key = "")
    {
        // The last argument lets the parser skip comments in the settings file; the one before it
        // makes malformed text throw.
        json services = json::parse(ReadWhole(QUARN_SOURCE_DIR "/Content/Services.json"), nullptr, true, true);
        // A merge patch replaces only the members it names: { "refuseLogin": true } changes that
        // one setting and leaves the others as shipped. A null member would remove its setting.
        services["friends"]["standIn"].merge_patch(facebookStandIn);
        services["chatter"]["standIn"].merge_patch(twitterStandIn);
        const std::string servicesFile = (folder / "services.json").string();
        // The temporary stream is flushed and closed at the end of this statement, so the server
        // started below finds the whole file.
        std::ofstream(servicesFile) << services.dump();
        m_Log = (folder / "requests.log").string();
        std::vector<std::string> arguments = { QUARN_PYTHON, QUARN_SOURCE_DIR "/Tools/ServiceStandIn/service_stand_in.py", "--services",
                                               servicesFile, "--log", m_Log };
        std::string scheme = "http";
        if (https)
        {
            const LoopbackTest::Certificates& certificates = LoopbackTest::TestCertificates();
            // Each early return leaves m_Running false, which is how a failed start is reported;
            // callers have to check IsRunning before using the sections.
            if (!certificates.error.empty())
                return;
            // An empty certificate or key falls back to the shared test one. The two are chosen
            // separately, so a caller with its own certificate must pass the matching key as well.
            arguments.insert(arguments.end(), { "--cert", certificate.empty() ? certificates.serverCertificate : certificate, "--key",
                                                key.empty() ? certificates.serverKey : key });
            scheme = "https";
        }
        int input[2];
        int output[2];
        // Close-on-exec keeps the pipe ends out of the child, apart from the two copies made
        // below, which do not inherit the flag. If the child held a copy of its own input's write
        // end, closing m_Input would never look like the end of input to it.
        if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        // These pointers lead into the strings of arguments, so that vector must not change until
        // the child has been spawned. The list has to end in a null pointer.
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        // Returns an error number directly, not through errno; zero means the child was started.
        const int spawned = posix_spawnp(&m_Pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(input[0]);
        // The child has its own copy of the write end. Unless this one is closed, the read below
        // would not see the end of the output if the child died early.
        close(output[1]);
        // Kept open for the object's whole life; the destructor closes it to end the child's
        // input.
        m_Input = input[1];
        if (spawned != 0)
        {
            // After a failed spawn the process id is not to be relied on, and the destructor acts
            // on any value above zero.
            m_Pid = 0;
            close(output[0]);
            return;
        }
        std::string line;
        pollfd wait { output[0], POLLIN, 0 };
        // The server's first line is its port number. It may arrive in pieces, such as "54" and
        // then "321\n", so the pieces are joined until a newline is seen. Each wait lasts up to a
        // minute, and a time-out, an error or the end of the output leaves the loop with whatever
        // was read.
        while (line.find('\n') == std::string::npos && poll(&wait, 1, 60000) > 0)
        {
            char buffer[64];
            const ssize_t n = read(output[0], buffer, sizeof(buffer));
            if (n <= 0)
                break;
            line.append(buffer, static_cast<size_t>(n));
        }
        close(output[0]);
        // Empty or non-numeric text gives 0, which the next check treats as a failed start.
        const int port = std::atoi(line.c_str());
        if (port <= 0)
            return;
        m_Friends = services["friends"];
        m_Chatter = services["chatter"];
        // One process serves both clients, so they share an address, and RequestLog covers the
        // requests of both.
        m_Friends["baseUrl"] = m_Chatter["baseUrl"] = scheme + "://127.0.0.1:" + std::to_string(port);
        // Set last, so a true IsRunning means that both sections are filled in, address included.
        m_Running = true;
    }

    ~StandInServer()
    {
        // The child sees the end of its input and gets the chance to leave by itself.
        if (m_Input >= 0)
            close(m_Input);
        if (m_Pid > 0)
        {
            // Polls 500 times with 10 milliseconds between, so the child has about five seconds to
            // finish.
            for (int i = 0; i < 500 && waitpid(m_Pid, nullptr, WNOHANG) != m_Pid; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            kill(m_Pid, SIGKILL);
            waitpid(m_Pid, nullptr, 0);
        }
    }

    bool IsRunning() const { return m_Running; }
    json& Friends() { return m_Friends; }
    json& Chatter() { return m_Chatter; }
    std::string RequestLog() const { return ReadWhole(m_Log); }

private:
    // Zero while there is no child, just as -1 in m_Input means no open pipe; the destructor
    // relies on both.
    pid_t m_Pid = 0;
    int m_Input = -1;
    bool m_Running = false;
    std::string m_Log;
    // The patched settings sections with the running server's address added, ready to be passed to
    // the clients. They stay null until the start has succeeded.
    json m_Friends;
    json m_Chatter;
};

class SocialClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static const StorePluginHooks kHooks = { &SocialPost, &SocialPause, &SocialLog };
        SetStorePluginHooks(&kHooks);
        m_Folder = TestScratchFolder().Path();
        m_LoginFile = (m_Folder / "logins" / "social-logins.json").string();
        // Checked before anything else uses the certificates, so that a failure to make them is
        // reported with its own reason and not as a failed login.
        ASSERT_TRUE(LoopbackTest::TestCertificates().error.empty()) << LoopbackTest::TestCertificates().error;
        // Makes the clients accept the certificates that the test authority has signed. The
        // setting is not tied to the fixture, so TearDown has to undo it.
        ASSERT_TRUE(SetExtraCertificateAuthorities(LoopbackTest::TestCertificates().authorityFile));
        // Taken last, after the hooks have been set, so whatever reached them before this point is
        // discarded.
        std::lock_guard<std::mutex> lock(gSocialMutex);
        gSocialAnswers.clear();
        gSocialPauses.clear();
        gSocialLog.clear();
    }

    void TearDown() override
    {
        // Requests still running use the configuration and the server, so they have to end before
        // either goes away. The server is a member of the fixture and is destroyed only after
        // TearDown.
        WaitForStorePluginRequests(30.0);
        QuarnSocialConfigure(nullptr, nullptr, "");
        SetExtraCertificateAuthorities("");
    }

    // Starts the stand-in and points both clients at it.
    bool Start(const json& facebookStandIn = json::object(), const json& twitterStandIn = json::object(), bool https = true)
    {
        m_Server = std::make_unique<StandInServer>(m_Folder, facebookStandIn, twitterStandIn, https);
        if (!m_Server->IsRunning())
            return false;
        // The sections hold the server's address, which is known only once it runs, so the clients
        // are configured here and given their application keys afterwards.
        Configure();
        _facebookInit(m_Server->Friends()["appId"].get<std::string>().c_str());
        _twitterInit(m_Server->Chatter()["consumerKey"].get<std::string>().c_str(), m_Server->Chatter()["consumerSecret"].get<std::string>().c_str());
        return true;
    }

    // As a restarted player: the settings again, the login file read again.
    void Configure()
    {
        // The dumped texts are temporaries that live until this call returns. Tests that change
        // m_LoginFile or write the login file themselves must call this again for the change to
        // take effect.
        QuarnSocialConfigure(m_Server->Friends().dump().c_str(), m_Server->Chatter().dump().c_str(), m_LoginFile.c_str());
    }

    // Both clients on a server that never finishes its answers, with this
    // time-out, then a friends login, a graph request and a chatter login.
    void StartThreeRequestsOn(const LoopbackTest::Server& hanging, int timeoutSeconds)
    {
        // The address leads every call to a path that never completes, so a request can end only
        // by its time-out or by being abandoned.
        const json facebook = { { "baseUrl", hanging.Url("/hang/100000") },
                                { "appId", "app" },
                                { "authorizeUrl", "unknown" },
                                { "graphUrl", "" },
                                { "timeoutSeconds", timeoutSeconds } };
        const json twitter = { { "baseUrl", hanging.Url("/hang/100000") }, { "requestTokenUrl", "unknown" }, { "timeoutSeconds", timeoutSeconds } };
        QuarnSocialConfigure(facebook.dump().c_str(), twitter.dump().c_str(), m_LoginFile.c_str());
        _facebookInit("app");
        _twitterInit("key", "secret");
        // The order matters: the failures are expected in the order of these three calls. Both
        // logins pause the player and the graph request between them does not.
        _facebookLogin();
        _facebookGraphRequest("slow", "GET", "{}");
        _twitterShowOauthLoginDialog();
    }

    // Does not wait for anything, so tests take the answers first; by then the logins have resumed
    // the player.
    std::vector<bool> TakePauses()
    {
        std::lock_guard<std::mutex> lock(gSocialMutex);
        std::vector<bool> taken;
        taken.swap(gSocialPauses);
        return taken;
    }

    std::filesystem::path m_Folder;
    std::string m_LoginFile;
    std::unique_ptr<StandInServer> m_Server;
};

// Takes over the text and frees it. Null becomes "(null)", which keeps a missing value apart from
// an empty one.
std::string TakeText(char* text)
{
    std::string copy = text ? text : "(null)";
    std::free(text);
    return copy;
}
} // namespace

TEST(SocialWebTest, BothClientsEntryPointsAreInTheTable)
{
    size_t count = 0;
    const StorePluginSymbol* symbols = GetStorePluginSymbols(count);
    int facebook = 0;
    int twitter = 0;
    for (size_t i = 0; i < count; ++i)
    {
        // Counts names that start with the prefix. The totals below are exact, so adding or
        // removing an entry point means changing them too.
        facebook += std::string(symbols[i].name).rfind("_facebook", 0) == 0;
        twitter += std::string(symbols[i].name).rfind("_twitter", 0) == 0;
    }
    EXPECT_EQ(16, facebook);
    EXPECT_EQ(8, twitter);
}

TEST(SocialWebTest, PlainHttpIsRefusedExceptToTheLoopbackHost)
{
    const std::pair<const char*, bool> cases[] = {
        { "https://graph.example.com/me", true },  { "http://127.0.0.1:9/x", true },   { "http://localhost/x", true },
        { "http://[::1]:80/x", true },             { "http://example.com/x", false },  { "http://127.0.0.1.example.com/x", false },
        { "http://user@example.com/x", false },    { "ftp://127.0.0.1/x", false },     { "", false },
    };
    for (const auto& [url, allowed] : cases)
    {
        std::string why;
        EXPECT_EQ(storeplugins::IsAllowedAddress(url, why), allowed) << url;
        // A reason is given exactly when the address is refused.
        EXPECT_EQ(why.empty(), allowed) << url;
    }
    storeplugins::WebCall call;
    // The query carries a token, and the check below makes sure that the refusal does not repeat
    // it. Error texts are handed on to the game, so an address quoted in full would spread the
    // token.
    call.url = "http://example.com/me?access_token=t";
    const storeplugins::WebReply refused = storeplugins::PerformWebCall(call);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error.find("access_token"), std::string::npos);
    EXPECT_EQ(refused.error.rfind("refused", 0), 0u);
}

// A service's answer may hold only so many bytes, announced or not; one
// that holds more fails with the reason and keeps none of it.
TEST(SocialWebTest, AnswersPastTheCeilingFail)
{
    LoopbackTest::Server server;
    ASSERT_TRUE(server.IsRunning());
    struct Case
    {
        const char* path;
        bool ok;
    };
    // The ceiling itself is still allowed: with a maximum of 4096, an answer of 4096 bytes passes
    // and one of 4097 fails.
    for (const Case& c : { Case { "/bytes/4096", true }, Case { "/bytes/4097", false }, Case { "/stream/100000", false },
                           Case { "/lies/1000000000/10", false } })
    {
        storeplugins::WebCall call;
        call.url = server.Url(c.path);
        call.maximumBytes = 4096;
        const storeplugins::WebReply reply = storeplugins::PerformWebCall(call);
        EXPECT_EQ(reply.ok, c.ok) << c.path << ": " << reply.error;
        // A failed call returns an empty body, so a caller cannot mistake the first part of a long
        // answer for all of it.
        EXPECT_EQ(reply.body.size(), c.ok ? 4096u : 0u) << c.path;
        if (!c.ok)
        {
            EXPECT_EQ(reply.error, "The answer is larger than the request's ceiling of 4096 bytes") << c.path;
        }
    }
    // Without the setting the ceiling is 1024 * 1024 = 1048576 bytes; a section that names its
    // own, such as 2000, gets exactly that.
    EXPECT_EQ(storeplugins::ServiceMaximumAnswerBytes(json::object()), 1024u * 1024u);
    EXPECT_EQ(storeplugins::ServiceMaximumAnswerBytes(json { { "maximumAnswerBytes", 2000 } }), 2000u);
}

TEST_F(SocialClientTest, FacebookLoginIsKeptPrivatelyAcrossRestartsUntilLogout)
{
    ASSERT_TRUE(Start());
    EXPECT_EQ(_facebookIsLoggedIn(), 0);
    EXPECT_EQ(TakeText(_facebookGetFacebookAccessToken()), "(null)");
    _facebookLogin();
    EXPECT_EQ(Methods(TakeSocialAnswers()), std::vector<std::string>({ "facebookLoginSucceeded" }));
    // The login pauses the player when it starts and resumes it when it ends, once each.
    EXPECT_EQ(TakePauses(), std::vector<bool>({ true, false }));
    ASSERT_EQ(_facebookIsLoggedIn(), 1);
    // Word 0 belongs to the friends client and word 1 to the chatter client.
    EXPECT_EQ(QuarnSocialKeptLogins()[0], 1);
    const std::string token = TakeText(_facebookGetFacebookAccessToken());

    struct stat info {};
    ASSERT_EQ(stat(m_LoginFile.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // The file holds the token itself, which is why its mode has to keep other users out.
    EXPECT_NE(ReadWhole(m_LoginFile).find(token), std::string::npos);

    // A restarted player is still logged in, and a login answers at once.
    QuarnSocialConfigure(nullptr, nullptr, "");
    // Without a configuration the login is gone from memory, so the one seen after Configure must
    // have been read from the file.
    EXPECT_EQ(_facebookIsLoggedIn(), 0);
    Configure();
    EXPECT_EQ(_facebookIsLoggedIn(), 1);
    _facebookLoginWithRequestedPermissions("publish_stream,read_friendlists");
    EXPECT_EQ(Methods(TakeSocialAnswers()), std::vector<std::string>({ "facebookLoginSucceeded" }));
    // The login was already there, so no authorization took place and the player was never paused.
    EXPECT_TRUE(TakePauses().empty());

    _facebookLogout();
    EXPECT_EQ(_facebookIsLoggedIn(), 0);
    EXPECT_EQ(QuarnSocialKeptLogins()[0], 0);
    // With no login left to keep, the file is removed and not rewritten empty.
    EXPECT_FALSE(std::filesystem::exists(m_LoginFile));
    EXPECT_TRUE(TakeSocialAnswers().empty());
}

// A settings folder that cannot keep the logins (read-only or full; here a
// file stands where the folder should be) refuses neither login: both hold
// for the session, the store says they will not be remembered, and the
// next start has none.
TEST_F(SocialClientTest, LoginsTheFolderCannotKeepHoldForTheSession)
{
    ASSERT_TRUE(Start());
    // A plain file in the folder's place fails for every user, whereas removing write permission
    // would not stop a test that runs as root.
    std::ofstream(m_Folder / "blocked") << "a file, not a folder";
    m_LoginFile = (m_Folder / "blocked" / "social-logins.json").string();
    // The clients were started with the old path, so they have to be configured again to use the
    // blocked one.
    Configure();
    ::testing::internal::CaptureStderr();
    _facebookLogin();
    _twitterShowOauthLoginDialog();
    // Collected before the capture ends, because the waiting is what guarantees that both logins
    // have tried to save and printed their message.
    const std::vector<std::string> answers = Methods(TakeSocialAnswers());
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(answers, std::vector<std::string>({ "facebookLoginSucceeded", "twitterLoginSucceeded" }));
    EXPECT_EQ(_facebookIsLoggedIn(), 1);
    EXPECT_EQ(_twitterIsLoggedIn(), 1);
    EXPECT_NE(said.find("the logins are kept for this session and will not be remembered"), std::string::npos) << said;
    TakePauses();

    // Plays a restart: what was held in memory is dropped and there is no file to read it back
    // from.
    Configure();
    EXPECT_EQ(_facebookIsLoggedIn(), 0);
    EXPECT_EQ(_twitterIsLoggedIn(), 0);
}

// The login questions read a summary of the stored logins: it follows what
// a restart reads from the file, an expiry in the past included.
TEST_F(SocialClientTest, StoredLoginsCountOnlyWhileComplete)
{
    ASSERT_TRUE(Start());
    // Seconds since the epoch on the system clock, to be compared with friendsExpiry. That has to
    // be wall-clock time, since a steady clock has no meaning across restarts.
    const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    struct Case
    {
        const char* name;
        json stored;
        int friends;
        int chatter;
        // The kept word says only that a token is stored and does not judge its expiry. A token
        // that ran out a second ago gives 1 here but 0 from the login question, so a 1 still has
        // to be confirmed through the entry point, while a 0 can be taken as final.
        int keptFriends;
        int keptChatter;
    };
    // keptFriends, keptChatter: the words read in place; a 0 there must never
    // hide a login the entry point would report.
    const Case cases[] = {
        { "a friends token expiring later", { { "friendsToken", "t" }, { "friendsExpiry", now + 3600.0 } }, 1, 0, 1, 0 },
        { "a friends token that expired", { { "friendsToken", "t" }, { "friendsExpiry", now - 1.0 } }, 0, 0, 1, 0 },
        { "a friends token without expiry", { { "friendsToken", "t" } }, 0, 0, 1, 0 },
        { "an empty friends token", { { "friendsToken", "" }, { "friendsExpiry", now + 3600.0 } }, 0, 0, 0, 0 },
        { "a chatter token and secret", { { "chatterToken", "a" }, { "chatterSecret", "b" } }, 0, 1, 0, 1 },
        { "a chatter token without secret", { { "chatterToken", "a" } }, 0, 0, 0, 0 },
        { "both", { { "friendsToken", "t" }, { "friendsExpiry", now + 3600.0 }, { "chatterToken", "a" }, { "chatterSecret", "b" } }, 1, 1, 1, 1 },
        { "not an object", json::array({ 1 }), 0, 0, 0, 0 },
    };
    // No login has run in this test, so nothing has created the folder yet.
    std::filesystem::create_directories(std::filesystem::path(m_LoginFile).parent_path());
    for (const Case& c : cases)
    {
        // Replaces the previous case's file completely and closes it before Configure reads it.
        std::ofstream(m_LoginFile, std::ios::binary | std::ios::trunc) << c.stored.dump();
        Configure();
        EXPECT_EQ(_facebookIsLoggedIn(), c.friends) << c.name;
        EXPECT_EQ(_twitterIsLoggedIn(), c.chatter) << c.name;
        EXPECT_EQ(QuarnSocialKeptLogins()[0], c.keptFriends) << c.name;
        EXPECT_EQ(QuarnSocialKeptLogins()[1], c.keptChatter) << c.name;
    }
}

TEST_F(SocialClientTest, RefusedAuthorizationsFailOnceAndResume)
{
    ASSERT_TRUE(Start({ { "refuseLogin", true } }, { { "refuseLogin", true } }));
    _facebookLogin();
    std::vector<SocialAnswer> answers = TakeSocialAnswers();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].method, "facebookLoginDidFail");
    // The two clients differ in a refusal: this one fails without a text, while the chatter client
    // says "cancelled".
    EXPECT_EQ(answers[0].argument, "");
    _twitterShowOauthLoginDialog();
    answers = TakeSocialAnswers();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].method, "twitterLoginDidFail");
    EXPECT_EQ(answers[0].argument, "cancelled");
    // Each login was answered before the next began, so the pauses come in pairs. Compare
    // RequestsThatHangEndAsFailures, where both logins are waiting at once.
    EXPECT_EQ(TakePauses(), std::vector<bool>({ true, false, true, false }));
    EXPECT_EQ(_facebookIsLoggedIn(), 0);
    EXPECT_EQ(_twitterIsLoggedIn(), 0);
    // A refused login must not even create the file.
    EXPECT_FALSE(std::filesystem::exists(m_LoginFile));
}

TEST_F(SocialClientTest, FacebookRequestsAnswerByTheirPath)
{
    ASSERT_TRUE(Start());
    _facebookLogin();
    TakeSocialAnswers();
    // Drops the pause and resume of the login, so that the check after the loop sees only what the
    // requests did.
    TakePauses();
    const std::string image = (m_Folder / "photo.png").string();
    // The file only has to exist for this test; its content need not be an image.
    std::ofstream(image) << "not really a picture";

    struct Case
    {
        const char* name;
        std::function<void()> request;
        // In order of arrival. An empty list means the request is dropped without any answer, as
        // for a missing photo or parameters that are not a JSON object.
        std::vector<std::string> answers;
    };
    // The path decides which answers a graph request gives: me brings the user name and then the
    // raw reply, me/friends the friends, me/feed a post's success, and another path such as
    // 100002/picture only the raw reply. The named entry points for the same data must give the
    // same answers. The lambda for the photo refers to image, which therefore has to outlive the
    // list.
    const std::vector<Case> cases = {
        { "user name", [] { _facebookGetLoggedinUsersName(); }, { "facebookDidReceiveUsername", "facebookDidReceiveCustomRequest" } },
        { "friends", [] { _facebookGetFriends(); }, { "facebookDidReceiveFriends" } },
        { "message", [] { _facebookPostMessage("hello"); }, { "facebookPostSucceeded" } },
        { "message with link", [] { _facebookPostMessageWithLink("hi", "https://q.example/", nullptr); }, { "facebookPostSucceeded" } },
        { "message with image", [] { _facebookPostMessageWithLinkAndLinkToImage("hi", "l", "n", "https://q.example/i.png", "c"); },
          { "facebookPostSucceeded" } },
        { "photo", [&] { _facebookPostImage(image.c_str(), "caption"); }, { "facebookDidReceiveCustomRequest" } },
        { "missing photo", [] { _facebookPostImage("/nonexistent/photo.png", "caption"); }, {} },
        { "graph me", [] { _facebookGraphRequest("/me", "GET", "{}"); }, { "facebookDidReceiveUsername", "facebookDidReceiveCustomRequest" } },
        { "graph friends", [] { _facebookGraphRequest("me/friends", "GET", "{}"); }, { "facebookDidReceiveFriends" } },
        { "graph feed", [] { _facebookGraphRequest("me/feed", "POST", R"({"message":"m","count":3})"); }, { "facebookPostSucceeded" } },
        { "graph other", [] { _facebookGraphRequest("100002/picture", "GET", R"({"type":"large"})"); }, { "facebookDidReceiveCustomRequest" } },
        { "graph unknown", [] { _facebookGraphRequest("nothing", "DELETE", "{}"); }, { "facebookCustomRequestDidFail" } },
        { "graph not an object", [] { _facebookGraphRequest("me", "GET", "[1]"); }, {} },
        { "graph malformed", [] { _facebookGraphRequest("me", "GET", "{"); }, {} },
        { "dialog", [] { _facebookShowPostMessageDialog(); }, { "facebookDialogDidComplete" } },
        { "dialog with message", [] { _facebookShowPostMessageDialogWithMessage("m"); }, { "facebookDialogDidComplete" } },
        { "dialog with options", [] { _facebookShowPostMessageDialogWithOptions("m", "", nullptr, "p", "c"); }, { "facebookDialogDidComplete" } },
    };
    for (const Case& c : cases)
    {
        c.request();
        // Taking the answers after each request ties them to that case; a stray or late one would
        // show up in the next.
        EXPECT_EQ(Methods(TakeSocialAnswers()), c.answers) << c.name;
    }
    EXPECT_TRUE(TakePauses().empty()) << "only a login pauses";

    _facebookGetLoggedinUsersName();
    std::vector<SocialAnswer> answers = TakeSocialAnswers();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].argument, "Pat Player");
    // The id is a JSON string and not a number.
    EXPECT_EQ(json::parse(answers[1].argument)["id"], "100001");
    _facebookGetFriends();
    answers = TakeSocialAnswers();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(json::parse(answers[0].argument)["data"].size(), 2u);
    {
        std::lock_guard<std::mutex> lock(gSocialMutex);
        // The missing photo gave the game no answer, so this log line is the only sign of it.
        EXPECT_NE(std::find(gSocialLog.begin(), gSocialLog.end(), "image does not exist: /nonexistent/photo.png"), gSocialLog.end());
    }

    // Logged out, the service refuses; the failure is the service's text.
    _facebookLogout();
    // The request is still sent after the logout; it is the service that refuses it.
    _facebookPostMessage("late");
    answers = TakeSocialAnswers();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].method, "facebookPostDidFail");
    EXPECT_EQ(answers[0].argument, "Invalid OAuth access token");
}

TEST_F(SocialClientTest, FacebookDialogOutcomes)
{
    ASSERT_TRUE(Start({ { "dialogResult", "cancelled" } }));
    // No login comes first: the dialog works without one.
    _facebookShowPostMessageDialog();
    EXPECT_EQ(Methods(TakeSocialAnswers()), std::vector<std::string>({ "facebookDialogDidNotComplete" }));
    // Replaces the application id that Start set with one the service does not know, which turns
    // the outcome from a cancelled dialog into an error with a text.
    _facebookInit("another-app");
    _facebookShowPostMessageDialogWithMessage("m");
    std::vector<SocialAnswer> answers = TakeSocialAnswers();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].method, "facebookDialogDidFailWithError");
    EXPECT_EQ(answers[0].argument, "unknown application");
}

TEST_F(SocialClientTest, TwitterDialogLoginSignsPostsAndTheTimeline)
{
    ASSERT_TRUE(Start());
    // Both calls are made before a login and must each fail with their own method, in the order of
    // the calls.
    _twitterPostStatusUpdate("too early");
    _twitterGetHomeTimeline();
    std::vector<SocialAnswer> answers = TakeSocialAnswers();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].method, "twitterPostDidFail");
    EXPECT_EQ(answers[0].argument, "User is not logged in");
    EXPECT_EQ(answers[1].method, "twitterHomeTimelineDidFail");
    EXPECT_EQ(answers[1].argument, "User is not logged in");
    // Null, and not an empty name, while nobody is logged in.
    EXPECT_EQ(TakeText(_twitterLoggedInUsername()), "(null)");

    _twitterShowOauthLoginDialog();
    EXPECT_EQ(Methods(TakeSocialAnswers()), std::vector<std::string>({ "twitterLoginSucceeded" }));
    EXPECT_EQ(TakePauses(), std::vector<bool>({ true, false }));
    EXPECT_EQ(_twitterIsLoggedIn(), 1);
    EXPECT_EQ(TakeText(_twitterLoggedInUsername()), "quarn_player");

    // Chosen for characters that need percent-encoding: spaces, &, %, = and a snowman of three
    // UTF-8 bytes, which becomes %E2%98%83. An OAuth signature covers the encoded text, so
    // encoding it differently in the request and in the signature would get the post refused, and
    // encoding it twice would change what the timeline shows.
    const std::string status = "Scored 1200 \xE2\x98\x83 & more: 100% =)";
    _twitterPostStatusUpdate(status.c_str());
    EXPECT_EQ(Methods(TakeSocialAnswers()), std::vector<std::string>({ "twitterPostSucceeded" }));
    _twitterGetHomeTimeline();
    answers = TakeSocialAnswers();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].method, "twitterHomeTimelineDidFinish");
    const json timeline = json::parse(answers[0].argument);
    // These two stop the test before the first entry is read from something that is not an array
    // or has none.
    ASSERT_TRUE(timeline.is_array());
    ASSERT_FALSE(timeline.empty());
    // The newest post comes first, and its text must be byte for byte what was sent.
    EXPECT_EQ(timeline[0]["text"], status);

    // The login outlives a restart; a logout ends it.
    Configure();
    EXPECT_EQ(_twitterIsLoggedIn(), 1);
    _twitterLogout();
    EXPECT_EQ(_twitterIsLoggedIn(), 0);
    EXPECT_FALSE(std::filesystem::exists(m_LoginFile));
    EXPECT_TRUE(TakeSocialAnswers().empty());
}

TEST_F(SocialClientTest, TwitterRefusesABadSignature)
{
    ASSERT_TRUE(Start());
    // Replaces only the secret; the key stays the right one, so the service knows the application
    // and the signature is what it has to refuse.
    _twitterInit(m_Server->Chatter()["consumerKey"].get<std::string>().c_str(), "not the consumer secret");
    _twitterShowOauthLoginDialog();
    std::vector<SocialAnswer> answers = TakeSocialAnswers();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].method, "twitterLoginDidFail");
    EXPECT_EQ(answers[0].argument, "Invalid signature");
    EXPECT_EQ(_twitterIsLoggedIn(), 0);
}

TEST_F(SocialClientTest, TwitterPasswordLoginExchangesThePairOnce)
{
    ASSERT_TRUE(Start());
    // Read from the settings the server runs with, so a change of the shipped password does not
    // break the test.
    const std::string password = m_Server->Chatter()["standIn"]["password"].get<std::string>();
    struct Case
    {
        const char* name;
        std::string user;
        std::string password;
        const char* answer;
        const char* argument;
    };
    // The refusals come before the success, so they are tried with no login in place. A wrong user
    // and a wrong password give the same text, which does not reveal which of the two was wrong.
    const Case cases[] = {
        { "wrong password", "quarn_player", "guess", "twitterLoginDidFail", "Invalid user name or password" },
        { "wrong user", "someone", password, "twitterLoginDidFail", "Invalid user name or password" },
        { "the test user", "quarn_player", password, "twitterLoginSucceeded", "" },
    };
    for (const Case& c : cases)
    {
        _twitterLogin(c.user.c_str(), c.password.c_str());
        const std::vector<SocialAnswer> answers = TakeSocialAnswers();
        ASSERT_EQ(answers.size(), 1u) << c.name;
        EXPECT_EQ(answers[0].method, c.answer) << c.name;
        EXPECT_EQ(answers[0].argument, c.argument) << c.name;
    }
    // The pair is exchanged without an authorization screen, so there is nothing to pause for.
    EXPECT_TRUE(TakePauses().empty());
    EXPECT_EQ(TakeText(_twitterLoggedInUsername()), "quarn_player");
    // Neither the password nor anything of it is kept.
    EXPECT_EQ(ReadWhole(m_LoginFile).find(password), std::string::npos);
}

TEST_F(SocialClientTest, ThePasswordGoesOverHttpsOnly)
{
    // The last argument starts the server over plain HTTP. Its loopback address is one that other
    // calls may use without HTTPS, so the refusal below is a stricter rule for the password alone.
    ASSERT_TRUE(Start(json::object(), json::object(), false));
    _twitterLogin("quarn_player", m_Server->Chatter()["standIn"]["password"].get<std::string>().c_str());
    const std::vector<SocialAnswer> answers = TakeSocialAnswers();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].method, "twitterLoginDidFail");
    // Only the start of the text is fixed, as for other refused addresses.
    EXPECT_EQ(answers[0].argument.rfind("refused", 0), 0u);
    // Nothing reached the service.
    EXPECT_EQ(m_Server->RequestLog(), "");
}

TEST_F(SocialClientTest, NoTokenSecretOrPasswordReachesALog)
{
    ASSERT_TRUE(Start());
    // Switched on before the logins, so that the call carrying the password is among those
    // recorded.
    QuarnStorePluginsRecordCalls(1);
    const std::string password = m_Server->Chatter()["standIn"]["password"].get<std::string>();
    _facebookLogin();
    _facebookGetFriends();
    _facebookPostMessage("shared");
    _twitterLogin("quarn_player", password.c_str());
    // Waits until the logins are through, so that the post and the timeline below are sent by a
    // logged-in user.
    TakeSocialAnswers();
    _twitterPostStatusUpdate("posted");
    _twitterGetHomeTimeline();
    std::vector<SocialAnswer> answers = TakeSocialAnswers();
    // Taken before recording is switched off again for the tests that follow.
    const std::string recorded = TakeText(QuarnStorePluginsTakeCalls());
    QuarnStorePluginsRecordCalls(0);

    // The tokens are issued during the test, so the login file is where their real values can be
    // found.
    const json stored = json::parse(ReadWhole(m_LoginFile));
    const std::vector<std::string> secrets = { stored["friendsToken"].get<std::string>(), stored["chatterToken"].get<std::string>(),
                                               stored["chatterSecret"].get<std::string>(), password,
                                               m_Server->Chatter()["consumerSecret"].get<std::string>() };
    // Gathers everything that could end up in a log: the recorded calls, the server's request log,
    // the log hook's lines and the last answers.
    std::string logged = recorded + m_Server->RequestLog();
    {
        std::lock_guard<std::mutex> lock(gSocialMutex);
        for (const std::string& line : gSocialLog)
            logged += line + "\n";
    }
    for (const SocialAnswer& answer : answers)
        logged += answer.method + " " + answer.argument + "\n";
    for (const std::string& secret : secrets)
    {
        // An empty text is found in any string, so without this check a missing secret would be
        // reported as a leak.
        ASSERT_FALSE(secret.empty());
        // Prints the length only, so that a failing test does not itself put the secret into a
        // log.
        EXPECT_EQ(logged.find(secret), std::string::npos) << "a secret of " << secret.size() << " characters is in a log";
    }
}

// Logins over a connection that cannot be trusted fail and say why, for
// both clients; nothing is kept.
TEST_F(SocialClientTest, ALoginTheConnectionCannotBeTrustedForSaysWhy)
{
    const LoopbackTest::Certificates& certificates = LoopbackTest::TestCertificates();
    struct Case
    {
        const char* name;
        std::string certificate;
        std::string key;
        // Separates the two kinds of failure: a good certificate whose authority is unknown, and
        // certificates that must fail although the test authority is trusted.
        bool authorityTrusted;
        const char* reason;
    };
    const Case cases[] = {
        { "no authority trusted for it", certificates.serverCertificate, certificates.serverKey, false, "certificate" },
        { "a self-signed certificate", certificates.strangerCertificate, certificates.strangerKey, true, "certificate" },
        { "a certificate for another host", certificates.otherHostCertificate, certificates.otherHostKey, true, "certificate" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The new server is started before the old one is destroyed, so the two briefly run side
        // by side, and the clients need the new address from Configure.
        m_Server = std::make_unique<StandInServer>(m_Folder, json::object(), json::object(), true, c.certificate, c.key);
        ASSERT_TRUE(m_Server->IsRunning());
        Configure();
        _facebookInit(m_Server->Friends()["appId"].get<std::string>().c_str());
        _twitterInit(m_Server->Chatter()["consumerKey"].get<std::string>().c_str(), m_Server->Chatter()["consumerSecret"].get<std::string>().c_str());
        // SetUp has already trusted the test authority, so this has to be set for each case, and
        // before the logins connect.
        ASSERT_TRUE(SetExtraCertificateAuthorities(c.authorityTrusted ? certificates.authorityFile : ""));
        _facebookLogin();
        _twitterShowOauthLoginDialog();
        const std::vector<SocialAnswer> answers = TakeSocialAnswers();
        EXPECT_EQ(Methods(answers), std::vector<std::string>({ "facebookLoginDidFail", "twitterLoginDidFail" }));
        // The exact wording is left open; the text only has to mention the certificate, so that
        // the player can tell this from a wrong password or a dead network.
        for (const SocialAnswer& answer : answers)
            EXPECT_NE(answer.argument.find(c.reason), std::string::npos) << answer.method << ": " << answer.argument;
        EXPECT_EQ(_facebookIsLoggedIn(), 0);
        EXPECT_EQ(_twitterIsLoggedIn(), 0);
        TakePauses();
    }
}

// A service that never finishes its answer: every request still ends, as a
// failure, once the section's time-out has passed; a login resumes the player.
TEST_F(SocialClientTest, RequestsThatHangEndAsFailures)
{
    LoopbackTest::Server hanging;
    ASSERT_TRUE(hanging.IsRunning()) << hanging.GetError();
    // A time-out of one second for each request; the wait in TakeSocialAnswers allows 30 seconds
    // for all three.
    StartThreeRequestsOn(hanging, 1);
    const std::vector<SocialAnswer> answers = TakeSocialAnswers();
    EXPECT_EQ(Methods(answers), std::vector<std::string>({ "facebookLoginDidFail", "facebookCustomRequestDidFail", "twitterLoginDidFail" }));
    // The text searched for leaves out the first letter, so both "Timed out" and "timed out"
    // match.
    for (const SocialAnswer& answer : answers)
        EXPECT_NE(answer.argument.find("imed out"), std::string::npos) << answer.method << ": " << answer.argument;
    // Both logins pause the player as soon as they are called, before either is answered, so the
    // two pauses come first and the two resumes follow.
    EXPECT_EQ(TakePauses(), std::vector<bool>({ true, true, false, false }));
}

// The player ending while its requests wait on a service that answers
// nothing: they all end within moments, long before their time-out, each
// with its failure (a login resumes the player), and no worker is left inside
// a web call for the exit to pull the network library from under. Requests
// made afterwards run as before.
TEST_F(SocialClientTest, EndingTheRequestsAbandonsTheCallInFlightAndFailsTheQueued)
{
    LoopbackTest::Server hanging;
    ASSERT_TRUE(hanging.IsRunning()) << hanging.GetError();
    // The time-out of 120 seconds is far above the limit of ten checked below, so a quick end
    // cannot be a time-out.
    StartThreeRequestsOn(hanging, 120);
    // The first call is under way and held.
    EXPECT_FALSE(WaitForStorePluginRequests(0.5));
    // A steady clock, so that a change of the system time cannot distort the measurement.
    const auto start = std::chrono::steady_clock::now();
    EndStorePluginRequests();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 10.0);
    // Read straight after the call, without waiting: EndStorePluginRequests returns only when
    // nothing is left in flight.
    EXPECT_EQ(GetStorePluginRequestsInFlight(), 0);
    const std::vector<SocialAnswer> answers = TakeSocialAnswers();
    // The queued requests fail as well, in the order they were made, so the game hears about every
    // one of them.
    EXPECT_EQ(Methods(answers), std::vector<std::string>({ "facebookLoginDidFail", "facebookCustomRequestDidFail", "twitterLoginDidFail" }));
    for (const SocialAnswer& answer : answers)
        EXPECT_NE(answer.argument.find("abandoned"), std::string::npos) << answer.method << ": " << answer.argument;
    // Each pause has its resume, even though the requests were cut short.
    EXPECT_EQ(TakePauses(), std::vector<bool>({ true, true, false, false }));

    // The same requests again, now with a one-second time-out. Failing by time-out and not as
    // abandoned shows that they really ran, so the ending does not carry over to later requests.
    StartThreeRequestsOn(hanging, 1);
    const std::vector<SocialAnswer> later = TakeSocialAnswers();
    EXPECT_EQ(Methods(later), std::vector<std::string>({ "facebookLoginDidFail", "facebookCustomRequestDidFail", "twitterLoginDidFail" }));
    for (const SocialAnswer& answer : later)
        EXPECT_NE(answer.argument.find("imed out"), std::string::npos) << answer.method << ": " << answer.argument;
}
