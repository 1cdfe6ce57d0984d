// The built player as a process, from a bundle folder of the test's making:
// start-up failures print their message and end with exit code 1; on the
// tool-built data it runs a bounded number of frames headless and ends with
// exit code 0.

#include "PlatformDependent/iPhonePlayer/Tests/PlayerProcess.h"

#include <gtest/gtest.h>

#include <fstream>

namespace
{
const std::map<std::string, std::string> kHeadless = { { "QUARN_HEADLESS", "1" }, { "QUARN_FRAMES", "5" } };

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}
} // namespace

TEST(PlayerProcess, WithoutMainDataSaysSoAndExitsWithOne)
{
    TestBundle bundle;
    ASSERT_TRUE(bundle.IsReady());
    const PlayerRun run = RunPlayerProcess(bundle.GetPlayer(), kHeadless);
    ASSERT_TRUE(run.started);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_TRUE(Contains(run.out, "No mainData file was found, quitting player!\n   engine intialization failed\n")) << run.out;
    EXPECT_FALSE(Contains(run.out, "gfx")) << "start-up stops at the first failure";
}
