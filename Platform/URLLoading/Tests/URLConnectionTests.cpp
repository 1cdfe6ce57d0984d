// URL connections against loopback servers: what reaches the server, what
// reaches the delegate, credentials and to whom they go, certificates,
// failures and cancellation.

#include "Platform/App/Application.h"
#include "Platform/App/HeadlessEventSource.h"
#include "Platform/URLLoading/Tests/LoopbackServerTest.h"
#include "Platform/URLLoading/URLConnection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <optional>

namespace LoopbackTest::URLConnectionTests
{

namespace
{
// Logs the callbacks in order so that a test can compare the whole sequence. Either final callback
// sets ended, which is what Load waits for.
struct Recorder : URLConnectionDelegate
{
    std::vector<std::string> events;
    // -1 is a real value here, reported when the length is unknown, so -2 marks that no response
    // came.
    std::int64_t expected = -2;
    int status = 0;
    std::string data;
    std::string error;
    bool ended = false;
    // Called on every piece of data, once it is recorded.
    std::function<void()> onData;

    void DidReceiveResponse(std::int64_t length, int httpStatus) override
    {
        expected = length;
        status = httpStatus;
        events.push_back("response");
    }
    void DidReceiveData(const std::uint8_t* bytes, std::size_t size) override
    {
        // Pieces that follow each other make one entry, because how the network splits a body is
        // not fixed: three pieces still log response, data, finish.
        if (events.empty() || events.back() != "data")
            events.push_back("data");
        data.append(reinterpret_cast<const char*>(bytes), size);
        // Runs last, since the callback may cancel the very connection that is delivering.
        if (onData)
            onData();
    }
    void DidFinishLoading() override
    {
        events.push_back("finish");
        ended = true;
    }
    void DidFailWithError(const std::string& description) override
    {
        events.push_back("fail");
        error = description;
        ended = true;
    }
};

URLRequest Get(const std::string& url)
{
    URLRequest request;
    request.url = url;
    return request;
}

// Runs one request to its end.
std::unique_ptr<Recorder> Load(const URLRequest& request)
{
    // The connection keeps reporting to this object, so it lives on the heap: its address stays
    // the same when the pointer is returned, and it outlives the connection, which is destroyed on
    // leaving.
    auto recorder = std::make_unique<Recorder>();
    URLConnection connection(request, *recorder);
    // A timeout is recorded as a failure but does not stop here, so the caller still gets what
    // arrived.
    EXPECT_TRUE(ServiceUntil([&] { return recorder->ended; })) << request.url;
    EXPECT_FALSE(connection.IsActive());
    return recorder;
}

// The first count bytes that the server's /bytes and /stream paths are expected to send.
std::string Pattern(std::size_t count)
{
    std::string bytes(count, '\0');
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<char>(PatternByte(i));
    return bytes;
}

class URLConnectionTest : public SharedServerTest
{
protected:
    // Checked after each test of this fixture, so a connection left running is blamed on the test
    // that started it.
    void TearDown() override { EXPECT_EQ(GetActiveURLConnectionCount(), 0); }
};

TEST_F(URLConnectionTest, DownloadsWithAndWithoutALength)
{
    struct Case
    {
        const char* path;
        std::int64_t expected;
        std::size_t size;
    };
    // /bytes announces its length, while /stream does not and is reported as -1. The sizes include
    // 0 and 1 as edge cases and 3000000 for a body that needs many pieces.
    const Case cases[] = {
        { "/bytes/0", 0, 0 },
        { "/bytes/1", 1, 1 },
        { "/bytes/3000000", 3000000, 3000000 },
        { "/stream/70000", -1, 70000 },
        { "/stream/0", -1, 0 },
        { "/missing", 9, 9 }, // a 404 is a response like any other
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        auto result = Load(Get(s_Server->Url(c.path)));
        EXPECT_EQ(result->expected, c.expected);
        ASSERT_EQ(result->data.size(), c.size);
        if (std::string(c.path) != "/missing")
        {
            // Compared inside EXPECT_TRUE so that a mismatch does not print up to 3 MB of binary
            // data.
            EXPECT_TRUE(result->data == Pattern(c.size));
        }
        // An empty body brings no data callback at all, not one with size 0.
        const std::vector<std::string> events = c.size ? std::vector<std::string> { "response", "data", "finish" }
                                                       : std::vector<std::string> { "response", "finish" };
        EXPECT_EQ(result->events, events);
    }
}

TEST_F(URLConnectionTest, SendsTheMethodBodyAndHeaderFields)
{
    // The echo answer is the request line, the header fields, a blank line and the body, so the
    // checks below see what really reached the server.
    URLRequest post = Get(s_Server->Url("/echo"));
    post.post = true;
    post.body = { 'h', 'e', 'l', 'l', 'o' };
    post.headers = { { "X-Zebra", "1" }, { "X-Alpha", "two words" }, { "X-Empty", "" } };
    std::string echo = Load(post)->data;
    EXPECT_EQ(echo.substr(0, echo.find('\n')), "POST /echo");
    // One search covers three rules: fields keep the order given, not an alphabetical one, spaces
    // inside values survive, and a field with an empty value is still sent.
    EXPECT_NE(echo.find("\nX-Zebra: 1\nX-Alpha: two words\nX-Empty: \n"), std::string::npos) << echo;
    EXPECT_NE(echo.find("\nContent-Length: 5\n"), std::string::npos) << echo;
    EXPECT_EQ(echo.substr(echo.size() - 7), "\n\nhello");
    // libcurl can add an Expect: 100-continue field to a POST, which makes it wait for the server
    // before it sends the body; none may appear.
    EXPECT_EQ(echo.find("Expect"), std::string::npos) << echo;

    // A field of the library's own name replaces the library's.
    post.headers = { { "Content-Length", "3" } };
    echo = Load(post)->data;
    EXPECT_NE(echo.find("\nContent-Length: 3\n"), std::string::npos) << echo;
    // The server reads as many bytes as the field announces, so 3 of the 5 bytes of hello come
    // back.
    EXPECT_EQ(echo.substr(echo.size() - 5), "\n\nhel");

    URLRequest emptyPost = Get(s_Server->Url("/echo"));
    emptyPost.post = true;
    // A POST without a body must still announce a length of 0 and must not turn into a GET.
    echo = Load(emptyPost)->data;
    EXPECT_EQ(echo.substr(0, echo.find('\n')), "POST /echo");
    EXPECT_NE(echo.find("\nContent-Length: 0\n"), std::string::npos) << echo;

    echo = Load(Get(s_Server->Url("/echo"))).get()->data;
    EXPECT_EQ(echo.substr(0, echo.find('\n')), "GET /echo");
}

TEST_F(URLConnectionTest, CredentialsAnswerOnlyTheRequestsOwnHost)
{
    struct Case
    {
        const char* name;
        std::string url;
        const char* user;
        const char* password;
        const char* answer;
    };
    const std::string auth = "/auth/bob/secret";
    const Case cases[] = {
        { "challenged", s_Server->Url(auth), "bob", "secret", "welcome bob" },
        { "wrong password", s_Server->Url(auth), "bob", "guess", "denied" },
        { "no credentials", s_Server->Url(auth), "", "", "denied" },
        { "redirect, same host", s_Server->Url("/redirect?to=" + s_Server->Url(auth)), "bob", "secret", "welcome bob" },
        { "redirect, other host", s_Server->Url("/redirect?to=" + s_Server->Url(auth, "localhost")), "bob", "secret", "denied" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        URLRequest request = Get(c.url);
        request.user = c.user;
        request.password = c.password;
        auto result = Load(request);
        EXPECT_EQ(result->data, c.answer);
        // A refused login is still an ordinary response whose body says denied; it does not arrive
        // as a failure.
        EXPECT_EQ(result->events.front(), "response");
    }

    // No credential goes out before a challenge.
    URLRequest echo = Get(s_Server->Url("/echo"));
    // The echo path asks for no login, so credentials set on the request must not show up in what
    // it received.
    echo.user = "bob";
    echo.password = "secret";
    EXPECT_EQ(Load(echo)->data.find("Authorization"), std::string::npos);
}

TEST_F(URLConnectionTest, AProxyNeverGetsTheCredentials)
{
    struct SavedVariable
    {
        const char* name;
        // Keeps a variable that was not set apart from one set to an empty value, so that each is
        // restored as it was.
        std::optional<std::string> value;
    };
    std::vector<SavedVariable> saved;
    // All six are cleared first, since an inherited proxy or exception list could send the request
    // past the server that plays the proxy.
    for (const char* name : { "http_proxy", "HTTP_PROXY", "no_proxy", "NO_PROXY", "all_proxy", "ALL_PROXY" })
    {
        const char* value = std::getenv(name);
        saved.push_back({ name, value ? std::optional<std::string>(value) : std::nullopt });
        unsetenv(name);
    }
    setenv("http_proxy", s_Server->Url("").c_str(), 1);

    // The .invalid domain is reserved and never resolves, so an answer can only come through the
    // proxy.
    URLRequest request = Get("http://far.example.invalid/page");
    request.user = "bob";
    request.password = "secret";
    const std::string seen = Load(request)->data;

    // The environment belongs to the whole process, so it is put back before the checks and later
    // tests do not inherit the proxy.
    for (const SavedVariable& variable : saved)
    {
        if (variable.value)
            setenv(variable.name, variable.value->c_str(), 1);
        else
            unsetenv(variable.name);
    }
    // A client sends the full URL in the request line only to a proxy; a direct request would show
    // just /page.
    EXPECT_EQ(seen.substr(0, seen.find('\n')), "GET http://far.example.invalid/page");
    EXPECT_EQ(seen.find("Authorization"), std::string::npos) << seen;
}

TEST_F(URLConnectionTest, FailuresSayWhatWentWrong)
{
    // A port that nothing listens on: the server's, once it is gone.
    std::string closedPort;
    {
        // The destructor returns only after the process has ended, so its port is closed when the
        // URL is used.
        Server gone;
        closedPort = gone.Url("/bytes/10");
    }
    struct Case
    {
        const char* name;
        std::string url;
        // A part of the message that must occur. The missing first letter in onnect accepts both
        // Connect and connect.
        const char* inError;
        std::size_t kept;
    };
    const Case cases[] = {
        { "refused", closedPort, "onnect", 0 },
        { "cut short", s_Server->Url("/truncated/200000"), "transfer closed", 100000 },
        { "another protocol", "ftp://127.0.0.1/file", "not supported", 0 },
        { "a file", "file:///etc/hostname", "not supported", 0 },
        { "no URL", "", "", 0 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto result = Load(Get(c.url));
        EXPECT_EQ(result->events.back(), "fail");
        EXPECT_FALSE(result->error.empty());
        EXPECT_NE(result->error.find(c.inError), std::string::npos) << result->error;
        EXPECT_EQ(result->data.size(), c.kept);
    }
}

TEST_F(URLConnectionTest, ServersAreVerified)
{
    Server trusted(Server::kHTTPS);
    Server stranger(Server::kUntrustedHTTPS);
    ASSERT_TRUE(trusted.IsRunning()) << trusted.GetError();
    ASSERT_TRUE(stranger.IsRunning()) << stranger.GetError();

    // A file that cannot be used is reported by the return value, and the request below shows that
    // it made no server acceptable.
    EXPECT_FALSE(SetExtraCertificateAuthorities("/nonexistent/authority.pem"));
    // Without the test authority neither server is trusted.
    auto unknown = Load(Get(trusted.Url("/bytes/10")));
    // The failure comes before any response, so nothing from an unverified server reaches the
    // delegate.
    EXPECT_EQ(unknown->events, std::vector<std::string> { "fail" });
    EXPECT_NE(unknown->error.find("certificate"), std::string::npos) << unknown->error;

    // Only the authority changes: the server refused above must now be accepted.
    ASSERT_TRUE(SetExtraCertificateAuthorities(TestCertificates().authorityFile));
    auto good = Load(Get(trusted.Url("/bytes/1000")));
    EXPECT_EQ(good->events.back(), "finish") << good->error;
    EXPECT_EQ(good->data, Pattern(1000));
    // Also by name, which the certificate names too.
    EXPECT_EQ(Load(Get(trusted.Url("/bytes/10", "localhost")))->data, Pattern(10));

    // The test authority is still set here, yet it did not sign this certificate, so the refusal
    // has to remain.
    auto refused = Load(Get(stranger.Url("/bytes/10")));
    EXPECT_EQ(refused->events, std::vector<std::string> { "fail" });
    EXPECT_NE(refused->error.find("certificate"), std::string::npos) << refused->error;
    EXPECT_TRUE(refused->data.empty());
    EXPECT_TRUE(SetExtraCertificateAuthorities(""));
}

TEST_F(URLConnectionTest, ASecureRequestFollowsOnlyRedirectsThatStaySecure)
{
    Server secure(Server::kHTTPS);
    ASSERT_TRUE(secure.IsRunning()) << secure.GetError();
    ASSERT_TRUE(SetExtraCertificateAuthorities(TestCertificates().authorityFile));
    struct Case
    {
        const char* name;
        std::string url;
        bool followed;
    };
    // Covers the four combinations of schemes; only the step from https down to http is refused.
    const Case cases[] = {
        { "https to http", secure.Url("/redirect?to=" + s_Server->Url("/bytes/10")), false },
        { "https to https", secure.Url("/redirect?to=" + secure.Url("/bytes/10")), true },
        { "http to https", s_Server->Url("/redirect?to=" + secure.Url("/bytes/10")), true },
        { "http to http", s_Server->Url("/redirect?to=" + s_Server->Url("/bytes/10")), true },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto result = Load(Get(c.url));
        if (c.followed)
        {
            EXPECT_EQ(result->events.back(), "finish") << result->error;
            EXPECT_EQ(result->data, Pattern(10));
            // This is the status of the final answer, not that of the redirect before it.
            EXPECT_EQ(result->status, 200);
        }
        else
        {
            // The redirect itself is not reported as a response either; the delegate hears only of
            // the failure.
            EXPECT_EQ(result->events, std::vector<std::string> { "fail" });
            EXPECT_NE(result->error.find("redirected to an address that is not secure"), std::string::npos) << result->error;
            EXPECT_TRUE(result->data.empty());
        }
    }
    EXPECT_TRUE(SetExtraCertificateAuthorities(""));
    EXPECT_EQ(Load(Get(s_Server->Url("/missing")))->status, 404);
}

TEST_F(URLConnectionTest, CancelledConnectionsFallSilent)
{
    // From inside a callback, as soon as data arrives.
    Recorder inside;
    URLConnection hanging(Get(s_Server->Url("/hang/100000")), inside);
    // Set after construction because it needs the connection. Cancel then runs inside the
    // connection's own data callback, which has to cope with that.
    inside.onData = [&] { hanging.Cancel(); };
    ASSERT_TRUE(ServiceUntil([&] { return !inside.data.empty(); }));
    EXPECT_FALSE(hanging.IsActive());
    // Five more rounds give a late callback the chance to appear; a finish or fail entry would
    // break the comparison below.
    for (int i = 0; i < 5; ++i)
        ServiceURLConnections(0.01);
    EXPECT_EQ(inside.events, (std::vector<std::string> { "response", "data" }));
    EXPECT_EQ(GetActiveURLConnectionCount(), 0);

    // From outside, before anything came, and by destruction.
    Recorder outside;
    {
        URLConnection early(Get(s_Server->Url("/bytes/10")), outside);
        // Not cancelled by hand: leaving the block destroys it while it is active. Both
        // connections share one recorder, so a callback from either would show.
        URLConnection destroyed(Get(s_Server->Url("/hang/100000")), outside);
        early.Cancel();
        EXPECT_FALSE(early.IsActive());
        // The cancelled connection no longer counts; the other one still does.
        EXPECT_EQ(GetActiveURLConnectionCount(), 1);
    }
    for (int i = 0; i < 5; ++i)
        ServiceURLConnections(0.01);
    EXPECT_TRUE(outside.events.empty());
}
} // namespace

// In the player nobody services by hand: the application's loop does, on the
// main thread, while it also runs posted work.
TEST(URLConnectionInApplication, TheMainLoopDeliversTheCallbacks)
{
    // This test stands outside the shared fixture and so starts a server of its own.
    Server server;
    ASSERT_TRUE(server.IsRunning()) << server.GetError();
    HeadlessEventSource events;
    Application app(events);
    struct Launcher : ApplicationDelegate
    {
        std::string url;
        Recorder recorder;
        std::unique_ptr<URLConnection> connection;
        std::vector<bool> onMainThread;
        int posts = 0;

        void DidFinishLaunching(Application& application) override
        {
            // Nothing here calls ServiceURLConnections, so the download advances only if the
            // application's loop services it.
            connection = std::make_unique<URLConnection>(Get(url), recorder);
            recorder.onData = [this, &application] { onMainThread.push_back(application.IsMainThread()); };
            // Posted work still runs while the loop waits on the network;
            // it ends the run once the download has, or after 20 s.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            // The worker itself touches neither posts nor recorder; both are used only in the
            // block handed to the main thread, so they need no lock. The loop ends once
            // PerformOnMainThread returns false.
            application.DetachNewThread([this, &application, end] {
                while (application.PerformOnMainThread([this, &application, end] {
                    ++posts;
                    if (recorder.ended || std::chrono::steady_clock::now() > end)
                        application.Terminate();
                }, true))
                {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            });
        }
    } launcher;
    launcher.url = server.Url("/bytes/2000000");
    EXPECT_EQ(app.Run(launcher), 0);
    // The 20 s limit also ends the run, so the last event is what proves that the download was
    // completed.
    EXPECT_EQ(launcher.recorder.events.back(), "finish");
    EXPECT_TRUE(launcher.recorder.data == Pattern(2000000));
    // Without this check the count below would also be 0 if no data callback had come.
    EXPECT_FALSE(launcher.onMainThread.empty());
    EXPECT_EQ(std::count(launcher.onMainThread.begin(), launcher.onMainThread.end(), false), 0);
    EXPECT_GT(launcher.posts, 0);
}
} // namespace LoopbackTest::URLConnectionTests
