// Web requests against loopback servers: what is sent, progress, credentials,
// failures, certificates, cancelling and releasing, and web streams found in
// the downloaded data.

#include "Platform/App/Clock.h"
#include "Platform/URLLoading/Tests/LoopbackServerTest.h"
#include "Runtime/Misc/CompressedFileStream.h"
#include "Runtime/Misc/Player/WebRequestSettings.h"
#include "Runtime/Misc/Player/iPhoneWWW.h"
#include "Runtime/Misc/QuarnWebStream.h"
#include "Runtime/Misc/Tests/WebStream/WebStreamContainer.h"
#include "cmake/ScratchFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace LoopbackTest::WWWTests
{

namespace
{
typedef std::map<std::string, std::string> Headers;

// One reference, released at the end of the scope.
struct Request
{
    WWW* www;
    explicit Request(const std::string& url, const std::string* post = nullptr, const Headers& headers = {})
        : www(new iPhoneWWW(url.c_str(), post ? reinterpret_cast<const UInt8*>(post->data()) : nullptr,
              post ? static_cast<int>(post->size()) : -1, headers))
    {
        www->Retain();
    }
    ~Request() { www->Release(); }
    WWW* operator->() const { return www; }

    bool Wait() { return ServiceUntil([this] { return www->IsDone(); }); }
    std::string Text() const { return std::string(reinterpret_cast<const char*>(www->GetData()), www->GetSize()); }
};

std::string FirstLine(const std::string& text)
{
    return text.substr(0, text.find('\n'));
}

class WWWTest : public SharedServerTest
{
protected:
    void SetUp() override { m_Live = iPhoneWWW::GetLiveCount(); }
    void TearDown() override
    {
        EXPECT_EQ(iPhoneWWW::GetLiveCount(), m_Live);
        EXPECT_EQ(GetActiveURLConnectionCount(), 0);
    }

    int m_Live = 0;
};

TEST_F(WWWTest, DownloadsAndReportsProgress)
{
    {
        Request request(s_Server->Url("/bytes/250000"));
        EXPECT_FALSE(request->IsDone());
        EXPECT_EQ(request->GetProgress(), 0.0f);
        EXPECT_EQ(request->GetUploadProgress(), 0.0f);
        EXPECT_EQ(request->GetSize(), 0u);
        ASSERT_TRUE(request.Wait());
        EXPECT_EQ(request->GetError(), nullptr);
        EXPECT_EQ(request->GetProgress(), 1.0f);
        EXPECT_EQ(request->GetUploadProgress(), 1.0f);
        EXPECT_EQ(request->GetETA(), 0.0);
        ASSERT_EQ(request->GetSize(), 250000u);
        bool same = true;
        for (size_t i = 0; i < 250000; ++i)
            same = same && request->GetData()[i] == PatternByte(i);
        EXPECT_TRUE(same);
        EXPECT_EQ(request->GetWebStream(), nullptr);
        EXPECT_EQ(request->GetResponseHeaders(), "");
    }
    // Part way: the fraction of the announced length; nothing while the
    // length is unknown.
    struct Case
    {
        const char* path;
        bool lengthKnown;
    };
    for (const Case& c : { Case { "/hang/4096", true }, Case { "/hang/4096/unknown", false } })
    {
        SCOPED_TRACE(c.path);
        Request request(s_Server->Url(c.path));
        ASSERT_TRUE(ServiceUntil([&] { return request->GetSize() >= 1024; }));
        EXPECT_FALSE(request->IsDone());
        EXPECT_EQ(request->GetUploadProgress(), 1.0f);
        EXPECT_EQ(request->GetProgress(), c.lengthKnown ? 0.25f : 0.0f);
        EXPECT_GT(request->GetETA(), 0.0);
    }
}

TEST_F(WWWTest, PostsItsBodyWithHeaderFieldsInNameOrder)
{
    const std::string body = "name=quarn&score=12";
    struct Case
    {
        const char* name;
        const std::string* post;
        Headers headers;
        const char* method;
        // The request's header fields after the library's Host and Accept,
        // before the content type it adds to a POST.
        const char* fields;
    };
    const std::string empty;
    const Case cases[] = {
        { "headers sorted", &body, { { "X-Zulu", "z" }, { "Accept-Language", "fr" }, { "X-Alpha", "a" } }, "POST /echo",
          "Content-Length: 19\nAccept-Language: fr\nX-Alpha: a\nX-Zulu: z\n" },
        { "a length of the script's", &body, { { "content-length", "4" } }, "POST /echo", "content-length: 4\n" },
        { "a GET sends none", nullptr, { { "X-Alpha", "a" } }, "GET /echo", "" },
        { "an empty POST is a GET", &empty, { { "X-Alpha", "a" } }, "GET /echo", "" },
        { "a line break is refused", &body, { { "X-Bad", "a\r\nX-Injected: 1" }, { "X-Good", "g" } }, "POST /echo",
          "Content-Length: 19\nX-Good: g\n" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Request request(s_Server->Url("/echo"), c.post, c.headers);
        ASSERT_TRUE(request.Wait());
        const std::string echo = request.Text();
        EXPECT_EQ(FirstLine(echo), c.method);
        const size_t accept = echo.find("Accept: */*\n");
        ASSERT_NE(accept, std::string::npos) << echo;
        const size_t fields = accept + 12;
        const size_t end = c.post && !c.post->empty() ? echo.find("Content-Type:", fields) : echo.find("\n\n", accept) + 1;
        EXPECT_EQ(echo.substr(fields, end - fields), c.fields) << echo;
        EXPECT_EQ(echo.find("X-Injected"), std::string::npos);
    }
}

TEST_F(WWWTest, CredentialsLeaveTheURLAndAnswerChallenges)
{
    struct Case
    {
        std::string url;
        const char* user;
        const char* password;
        const char* stripped;
    };
    const std::string longName(300, 'n');
    const Case cases[] = {
        { "http://bob:secret@host/a", "bob", "secret", "http://host/a" },
        { "http://bob@host/a", "bob", "", "http://host/a" },
        { "https://:secret@host", "", "", "https://host" },
        { "bob:secret@host/a", "bob", "secret", "host/a" },
        { "http://host/a?mail=x@y.org", "", "", "http://host/a?mail=x@y.org" },
        { "http://host/a@b", "", "", "http://host/a@b" },
        { "http://" + longName + ":pw@host", "", "pw", "http://host" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.url);
        ConnectionDelegate delegate(nullptr);
        delegate.parseUserAndPassword(c.url.c_str());
        EXPECT_EQ(std::string(delegate.user), c.url.find(longName) != std::string::npos ? longName.substr(0, 255) : c.user);
        if (c.url.find(longName) == std::string::npos)
        {
            EXPECT_STREQ(delegate.passwd, c.password);
        }
    }
    for (const Case& c : cases)
    {
        // Nothing listens there: only the URL matters.
        Request request(c.url);
        EXPECT_STREQ(request->GetUrl(), c.stripped);
        request->Cancel();
    }

    const std::string port = std::to_string(s_Server->GetPort());
    Request welcome("http://bob:secret@127.0.0.1:" + port + "/auth/bob/secret");
    Request denied("http://bob:guess@127.0.0.1:" + port + "/auth/bob/secret");
    Request atInQuery(s_Server->Url("/echo?mail=bob@127.0.0.1"));
    ASSERT_TRUE(welcome.Wait() && denied.Wait() && atInQuery.Wait());
    EXPECT_EQ(welcome.Text(), "welcome bob");
    EXPECT_EQ(denied.Text(), "denied");
    EXPECT_EQ(FirstLine(atInQuery.Text()), "GET /echo?mail=bob@127.0.0.1");
}

TEST_F(WWWTest, FailuresKeepWhatArrived)
{
    std::string closed;
    {
        Server gone;
        closed = gone.Url("/bytes/10");
    }
    Request refused(closed);
    Request cut(s_Server->Url("/truncated/100000"));
    ASSERT_TRUE(refused.Wait() && cut.Wait());
    ASSERT_NE(refused->GetError(), nullptr);
    EXPECT_GT(std::strlen(refused->GetError()), 0u);
    EXPECT_EQ(refused->GetSize(), 0u);
    ASSERT_NE(cut->GetError(), nullptr);
    EXPECT_EQ(cut->GetSize(), 50000u);
    EXPECT_EQ(cut->GetProgress(), 1.0f);
}

// Every request is held to a deadline and a ceiling on its answer, the
// service's or a script's own by its address; one that passes either fails
// with the reason and keeps nothing of the answer.
TEST_F(WWWTest, RequestsAreHeldToTheirDeadlineAndCeiling)
{
    struct Settings
    {
        Settings(const std::string& serviceAddress)
        {
            WebRequestServiceSettings settings;
            settings.timeoutSeconds = 0.4;
            settings.maximumAnswerBytes = 4096;
            settings.scriptTimeoutSeconds = 0.6;
            settings.scriptMaximumAnswerBytes = 65536;
            settings.serviceAddresses = { "https://elsewhere.example", serviceAddress };
            SetWebRequestServiceSettings(settings);
        }
        ~Settings() { SetWebRequestServiceSettings(WebRequestServiceSettings()); }
    };
    // The server's address is the service's under /service.
    const std::string root = s_Server->Url("/");
    const Settings settings(root + "service");
    struct Case
    {
        const char* path;
        // null: none; the request's text otherwise.
        const char* error;
        size_t size;
    };
    const std::string serviceTooLarge = AnswerTooLargeText(4096);
    const std::string scriptTooLarge = AnswerTooLargeText(65536);
    const std::string scriptLate = DeadlinePassedText(0.6);
    const std::string serviceLate = DeadlinePassedText(0.4);
    const Case cases[] = {
        { "bytes/65536", nullptr, 65536 },
        { "bytes/65537", scriptTooLarge.c_str(), 0 },
        { "bytes/1000000000", scriptTooLarge.c_str(), 0 },
        { "stream/1000000", scriptTooLarge.c_str(), 0 },
        // A length that is wrong: past the ceiling with little behind it is
        // refused at once; short of what follows, only what it says is read.
        { "lies/1000000000/100", scriptTooLarge.c_str(), 0 },
        { "lies/10/1000000", nullptr, 10 },
        { "drip/100", scriptLate.c_str(), 0 },
        { "hang/100000/unknown", scriptLate.c_str(), 0 },
        // The service's own limits under its address, and only there.
        { "service/../bytes/5000", serviceTooLarge.c_str(), 0 },
        { "service/../drip/100", serviceLate.c_str(), 0 },
        { "servicex/../bytes/5000", nullptr, 5000 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        const auto start = std::chrono::steady_clock::now();
        Request request(root + c.path);
        ASSERT_TRUE(request.Wait());
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (c.error == nullptr)
            EXPECT_EQ(request->GetError(), nullptr) << request->GetError();
        else
        {
            ASSERT_NE(request->GetError(), nullptr);
            EXPECT_STREQ(request->GetError(), c.error);
        }
        EXPECT_EQ(request->GetSize(), c.size);
        EXPECT_LT(took, 5.0) << "no request outlives its deadline";
    }
}

TEST_F(WWWTest, AnErrorStatusIsAFailureWhoseAnswerStaysReadable)
{
    struct Case
    {
        const char* path;
        const char* error; // null: none
        const char* text;
    };
    const Case cases[] = {
        { "/status/200", nullptr, "status 200" },
        { "/status/403", "The server answered with HTTP status 403", "status 403" },
        { "/status/500", "The server answered with HTTP status 500", "status 500" },
        { "/missing", "The server answered with HTTP status 404", "not found" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        Request request(s_Server->Url(c.path));
        ASSERT_TRUE(request.Wait());
        if (c.error == nullptr)
            EXPECT_EQ(request->GetError(), nullptr);
        else
        {
            ASSERT_NE(request->GetError(), nullptr);
            EXPECT_STREQ(request->GetError(), c.error);
        }
        EXPECT_EQ(request.Text(), c.text);
    }
}

TEST_F(WWWTest, ASecureRequestIsNotRedirectedToPlainHttp)
{
    Server secure(Server::kHTTPS);
    ASSERT_TRUE(secure.IsRunning()) << secure.GetError();
    ASSERT_TRUE(SetExtraCertificateAuthorities(TestCertificates().authorityFile));
    Request downgraded(secure.Url("/redirect?to=" + s_Server->Url("/echo")));
    Request secureToSecure(secure.Url("/redirect?to=" + secure.Url("/bytes/10")));
    ASSERT_TRUE(downgraded.Wait() && secureToSecure.Wait());
    SetExtraCertificateAuthorities("");
    ASSERT_NE(downgraded->GetError(), nullptr);
    EXPECT_NE(std::string(downgraded->GetError()).find("redirected to an address that is not secure"), std::string::npos)
        << downgraded->GetError();
    EXPECT_EQ(downgraded->GetSize(), 0u);
    EXPECT_EQ(secureToSecure->GetError(), nullptr);
    EXPECT_EQ(secureToSecure->GetSize(), 10u);
}

TEST_F(WWWTest, ServersMustBeTrusted)
{
    Server trusted(Server::kHTTPS);
    Server stranger(Server::kUntrustedHTTPS);
    ASSERT_TRUE(trusted.IsRunning() && stranger.IsRunning()) << trusted.GetError() << stranger.GetError();
    ASSERT_TRUE(SetExtraCertificateAuthorities(TestCertificates().authorityFile));
    Request good(trusted.Url("/bytes/100"));
    Request bad(stranger.Url("/bytes/100"));
    ASSERT_TRUE(good.Wait() && bad.Wait());
    SetExtraCertificateAuthorities("");
    EXPECT_EQ(good->GetError(), nullptr);
    EXPECT_EQ(good->GetSize(), 100u);
    ASSERT_NE(bad->GetError(), nullptr);
    EXPECT_NE(std::string(bad->GetError()).find("certificate"), std::string::npos) << bad->GetError();
    EXPECT_EQ(bad->GetSize(), 0u);
}

TEST_F(WWWTest, CancellingEndsTheRequestAndTheLastReleaseFreesIt)
{
    // Released unfinished with nobody else holding it: gone, connection too.
    WWW* lone = new iPhoneWWW(s_Server->Url("/hang/100000").c_str(), nullptr, -1, {});
    lone->Retain();
    ASSERT_TRUE(ServiceUntil([&] { return lone->GetSize() > 0; }));
    lone->Release();
    EXPECT_EQ(iPhoneWWW::GetLiveCount(), m_Live);
    EXPECT_EQ(GetActiveURLConnectionCount(), 0);

    // Cancelled while a waiter holds it: done, with an error, so the waiter
    // goes on; freed when the waiter lets go.
    WWW* held = new iPhoneWWW(s_Server->Url("/hang/100000").c_str(), nullptr, -1, {});
    held->Retain();
    held->Retain(); // the waiter's
    ASSERT_TRUE(ServiceUntil([&] { return held->GetSize() > 0; }));
    held->Cancel();
    EXPECT_TRUE(held->IsDone());
    EXPECT_STREQ(held->GetError(), "WWW request was cancelled");
    EXPECT_EQ(held->GetSize(), 1024u);
    EXPECT_EQ(GetActiveURLConnectionCount(), 0);
    held->Release();
    EXPECT_EQ(iPhoneWWW::GetLiveCount(), m_Live + 1);
    held->Release();

    // A finished one is freed by its last release; cancelling it changes nothing.
    WWW* finished = new iPhoneWWW(s_Server->Url("/bytes/10").c_str(), nullptr, -1, {});
    finished->Retain();
    ASSERT_TRUE(ServiceUntil([&] { return finished->IsDone(); }));
    finished->Cancel();
    EXPECT_EQ(finished->GetError(), nullptr);
    finished->Release();
}

TEST_F(WWWTest, ADownloadedWebStreamIsDecodedAsItArrives)
{
    const ScratchFolder folder;
    const std::vector<WebStreamTest::ContainedFile> files = { { "mainData", WebStreamTest::NoiseBytes(400000, 4) }, { "level1", "one" } };
    const std::string container = WebStreamTest::MakeContainer(files);
    folder.Write("game.quarnweb", container);
    Server server(Server::kHTTP, folder.Path());
    ASSERT_TRUE(server.IsRunning());

    Request whole(server.Url("/file/game.quarnweb"));
    Request cut(server.Url("/file/game.quarnweb?cut"));
    ASSERT_TRUE(whole.Wait() && cut.Wait());
    ASSERT_NE(whole->GetWebStream(), nullptr);
    whole->WaitForWebStream();
    QuarnWebStream& stream = *whole->GetWebStream();
    EXPECT_EQ(stream.GetError(), nullptr);
    EXPECT_TRUE(stream.IsReady());
    const CompressedFileStream::Directory& directory = stream.GetSink().GetDirectory();
    EXPECT_EQ(directory.size(), 2u);
    EXPECT_EQ(static_cast<int>(stream.GetConsumedBytes() + stream.GetHeader().headerSize), static_cast<int>(container.size()));

    // A download that fails part way ends its stream too, instead of leaving
    // a waiter to wait for the rest forever.
    ASSERT_NE(cut->GetWebStream(), nullptr);
    cut->WaitForWebStream();
    EXPECT_STREQ(cut->GetWebStream()->GetError(), "Bad file length.");
}

TEST(WWWETA, IsWhatIsMissingAtTheRateSoFar)
{
    const double now = GetTimeSinceStartup();
    EXPECT_NEAR(CalculateETA(100, 300, now - 2.0), 4.0, 0.01);
    // Less than 0.1 s counts as 0.1 s.
    EXPECT_NEAR(CalculateETA(10, 20, now + 5.0), 0.1, 1e-6);
    EXPECT_EQ(CalculateETA(500, 300, now - 1.0), 0.0f);
}
} // namespace
} // namespace LoopbackTest::WWWTests
