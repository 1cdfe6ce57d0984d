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

TEST(PlayerProcess, WithCorruptMainDataSaysSoAndExitsWithOne)
{
    TestBundle bundle;
    ASSERT_TRUE(bundle.IsReady());
    ASSERT_TRUE(bundle.CopyBuiltData());
    {
        std::ofstream mainData(bundle.GetData() / "mainData", std::ios::binary | std::ios::trunc);
        mainData << "this is not a serialized file, only text that is long enough to have a header";
    }
    const PlayerRun run = RunPlayerProcess(bundle.GetPlayer(), kHeadless);
    ASSERT_TRUE(run.started);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_TRUE(Contains(run.out, "PlayerInitEngineNoGraphics settings: ")) << run.out;
    EXPECT_TRUE(Contains(run.out, "\n   engine intialization failed\n")) << run.out;
}

TEST(PlayerProcess, RunsTheBuiltDataHeadlessForTheAskedFramesAndSavesSome)
{
    TestBundle bundle;
    ASSERT_TRUE(bundle.IsReady());
    ASSERT_TRUE(bundle.CopyBuiltData());
    const std::filesystem::path frames = bundle.GetFolder() / "frames";
    std::map<std::string, std::string> environment = kHeadless;
    environment["QUARN_SAVE_FRAMES"] = frames.string();
    const PlayerRun run = RunPlayerProcess(bundle.GetPlayer(), environment);
    ASSERT_TRUE(run.started);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(Contains(run.out, "-> applicationDidFinishLaunching()\n")) << run.out;
    EXPECT_TRUE(Contains(run.out, "-> applicationWillTerminate()\n")) << run.out;
    EXPECT_FALSE(Contains(run.out, "(Filename:")) << "nothing was logged: " << run.out;
    // The first, middle and last of five frames.
    for (const char* name : { "frame-0001.png", "frame-0003.png", "frame-0005.png" })
    {
        EXPECT_TRUE(std::filesystem::is_regular_file(frames / name)) << name;
        EXPECT_TRUE(Contains(run.out, (frames / name).string())) << run.out;
    }
}
