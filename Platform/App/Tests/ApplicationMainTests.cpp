#include "Platform/App/ApplicationMain.h"
#include "TestShell.h"
#include "cmake/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

// The whole headless run as `make play` does it without a display: the frame
// limit ends it, three frames are saved as PNG showing what was drawn, and
// scripted touches reach the GL view in points.
TEST(ApplicationMain, HeadlessRunEndsAfterItsFramesAndSavesThree)
{
    const ScratchFolder scratch;
    const std::filesystem::path folder = scratch / "frames";

    PlatformConfig config;
    config.settings.headless = true;
    config.settings.frameLimit = 6;
    config.settings.saveFramesFolder = folder.string();
    config.screenPoints = Size { 32, 48 };
    config.screenScale = 2.0f;
    using T = PlatformEvent::Type;
    PlatformEvent down { T::PointerDown, 0, Point { 3, 4 }, 1, {} };
    PlatformEvent up { T::PointerUp, 0, Point { 5, 6 }, 1, {} };
    config.script = { { 2, down }, { 3, up } };

    ShellResults results;
    EXPECT_EQ(RunApplication(config, [&] { return std::make_unique<TestShell>(results); }), 0);
    EXPECT_EQ(results.error, "");
    EXPECT_FALSE(results.hadWindow);
    EXPECT_EQ(results.repaints, 6);
    EXPECT_EQ(results.touches, (std::vector<std::string> { "began 3,4", "ended 5,6" }));

    const char* names[] = { "frame-0001.png", "frame-0003.png", "frame-0006.png" };
    for (const char* name : names)
    {
        SCOPED_TRACE(name);
        const PngProbe png((folder / name).string());
        EXPECT_EQ(png.width, 64u);
        EXPECT_EQ(png.height, 96u);
        EXPECT_EQ(png.upper, TestShell::kColor);
        EXPECT_EQ(png.lower, TestShell::kLowerColor);
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 3);
}

// Without a delegate there is nothing to run.
TEST(ApplicationMain, NoDelegateIsExitCodeOne)
{
    PlatformConfig config;
    config.settings.headless = true;
    EXPECT_EQ(RunApplication(config, [] { return std::unique_ptr<ApplicationDelegate>(); }), 1);
}

// The GL display is set up on a thread of its own while the run starts; when
// the driver cannot be loaded there, the run says so as it always did, the
// delegate finds no GL host and the run still ends cleanly. In a process of
// its own: the driver may be loaded in this one already.
TEST(ApplicationMain, ADisplayThatFailsOnItsThreadIsReportedAndLeavesNoHost)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::setenv("LIBGL_DRIVERS_PATH", "/nonexistent", 1);
            ::dup2(2, 1); // the run's messages, for the pattern below
            PlatformConfig config;
            config.settings.headless = true;
            config.settings.frameLimit = 2;
            ShellResults results;
            const int code = RunApplication(config, [&] { return std::make_unique<TestShell>(results); });
            std::fprintf(stderr, "exit %d, error \"%s\", repaints %d\n", code, results.error.c_str(), results.repaints);
            std::fflush(nullptr);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0),
        "No OpenGL ES 1.1 without a window: eglInitialize failed[^\n]*\n(.|\n)*exit 0, error \"no GL host\", repaints 0");
}
