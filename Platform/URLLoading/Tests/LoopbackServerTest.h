#pragma once

// A test suite whose tests share one loopback HTTP server (LoopbackServer.h),
// started once per suite.

#include "Platform/URLLoading/Tests/LoopbackServer.h"

#include <gtest/gtest.h>

namespace LoopbackTest
{
class SharedServerTest : public ::testing::Test
{
protected:
    // filesFolder: what the server's /file/NAME serves.
    static void StartServer(const std::string& filesFolder = std::string())
    {
        s_Server = new Server(Server::kHTTP, filesFolder);
        ASSERT_TRUE(s_Server->IsRunning()) << s_Server->GetError();
    }
    static void SetUpTestSuite() { StartServer(); }
    static void TearDownTestSuite()
    {
        delete s_Server;
        s_Server = nullptr;
    }

    inline static Server* s_Server = nullptr;
};
} // namespace LoopbackTest
