// The certificate authorities that QUARN_CA_BUNDLE names, from the player's
// environment through the platform's entry to the web requests the engine
// makes: each case starts the application as the player's main does, and a
// web request of the engine's own goes to a loopback HTTPS server certified
// by a test authority.

#include "Platform/App/ApplicationMain.h"
#include "Platform/URLLoading/Tests/LoopbackServer.h"
#include "Runtime/Misc/Player/iPhoneWWW.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

namespace LoopbackTest::CertificateAuthorityTests
{

namespace
{
// How the request ended; outlives the delegate, which the run destroys.
struct Outcome
{
    bool done = false;
    std::string error;
    size_t size = 0;
};

// Starts one web request once launching has finished and ends the run when it
// is done (or after 20 s).
class RequestingDelegate : public ApplicationDelegate
{
public:
    RequestingDelegate(std::string url, Outcome& outcome) : m_Url(std::move(url)), m_Outcome(outcome) {}
    ~RequestingDelegate() override
    {
        if (m_Request != nullptr)
            m_Request->Release();
    }

    void DidFinishLaunching(Application& app) override
    {
        m_Request = new iPhoneWWW(m_Url.c_str(), nullptr, -1, {});
        m_Request->Retain();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        app.DetachNewThread([this, &app, end] {
            while (app.PerformOnMainThread([this, &app, end] {
                if (m_Request->IsDone() || std::chrono::steady_clock::now() > end)
                {
                    m_Outcome.done = m_Request->IsDone();
                    m_Outcome.error = m_Request->GetError() != nullptr ? m_Request->GetError() : "";
                    m_Outcome.size = m_Request->GetSize();
                    app.Terminate();
                }
            }, true))
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }

private:
    std::string m_Url;
    Outcome& m_Outcome;
    WWW* m_Request = nullptr;
};

// Sets or clears an environment variable for the scope.
class ScopedVariable
{
public:
    ScopedVariable(const char* name, const char* value) : m_Name(name)
    {
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedVariable() { unsetenv(m_Name); }

private:
    const char* m_Name;
};
} // namespace

TEST(PlayerCertificateAuthorities, TheBundleInTheEnvironmentDecidesWhichServersWebRequestsTrust)
{
    Server trusted(Server::kHTTPS);
    Server otherHost(Server::kOtherHostHTTPS);
    ASSERT_TRUE(trusted.IsRunning()) << trusted.GetError();
    ASSERT_TRUE(otherHost.IsRunning()) << otherHost.GetError();
    const std::string noCertificate = TestCertificates().folder + "/no-certificate.pem";
    std::ofstream(noCertificate) << "# a bundle file without any certificate in it\n";

    struct Case
    {
        const char* what;
        const char* bundle; // null: QUARN_CA_BUNDLE unset
        const Server* server;
        bool accepted;
        const char* printed; // empty: nothing about the bundle
    };
    const std::string authority = TestCertificates().authorityFile;
    const Case cases[] = {
        { "without a bundle", nullptr, &trusted, false, "" },
        { "with the test authority", authority.c_str(), &trusted, true, "" },
        { "a certificate for another host name", authority.c_str(), &otherHost, false, "" },
        { "a bundle without a certificate", noCertificate.c_str(), &trusted, false, "holds no PEM certificate; web requests trust the system's certificate authorities alone" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each run is a player's first: nothing trusted from the run before.
        SetExtraCertificateAuthorities("");
        ScopedVariable headless("QUARN_HEADLESS", "1");
        ScopedVariable bundle("QUARN_CA_BUNDLE", c.bundle);
        Outcome outcome;
        testing::internal::CaptureStdout();
        const int exitCode = ApplicationMain(0, nullptr, [&] {
            return std::make_unique<RequestingDelegate>(c.server->Url("/bytes/1000"), outcome);
        });
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(exitCode, 0);
        ASSERT_TRUE(outcome.done) << "the request ended";
        if (c.accepted)
        {
            EXPECT_EQ(outcome.error, "");
            EXPECT_EQ(outcome.size, 1000u);
        }
        else
        {
            EXPECT_NE(outcome.error.find("certificate"), std::string::npos) << outcome.error;
            EXPECT_EQ(outcome.size, 0u);
        }
        if (*c.printed != 0)
            EXPECT_NE(printed.find(c.printed), std::string::npos) << printed;
        else
            EXPECT_EQ(printed.find("QUARN_CA_BUNDLE"), std::string::npos) << printed;
    }
    SetExtraCertificateAuthorities("");
}
} // namespace LoopbackTest::CertificateAuthorityTests
