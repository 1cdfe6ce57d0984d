// The windowed path on a virtual X display: the SDL2 window with an OpenGL ES
// 1.1 context opens, presents, takes mouse input as touches and closes cleanly.

#include "Platform/App/ApplicationMain.h"
#include "Platform/App/SdlEventSource.h"
#include "Platform/GLContext/SdlGLHost.h"
#include "TestShell.h"
#include "XvfbDisplay.h"
#include "cmake/ScratchFolder.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace
{
PlatformConfig WindowConfig()
{
    PlatformConfig config;
    config.settings.headless = false;
    config.screenPoints = Size { 40, 60 };
    config.screenScale = 2.0f;
    return config;
}
}

// What the window shows is read back from the window's own framebuffer, so the
// saved frames prove the drawable's picture reached the screen.
TEST(Windowed, OpensPresentsAndClosesAfterItsFrames)
{
    XvfbDisplay display;
    std::string why;
    if (!display.Start(&why))
        GTEST_SKIP() << why;

    const ScratchFolder scratch;
    const std::filesystem::path folder = scratch / "frames";
    PlatformConfig config = WindowConfig();
    config.settings.frameLimit = 5;
    config.settings.saveFramesFolder = folder.string();

    ShellResults results;
    results.afterLaunch = [](Application&) { XvfbDisplay::KeepGLDriverLoaded(); };
    EXPECT_EQ(RunApplication(config, [&] { return std::make_unique<TestShell>(results); }), 0);
    EXPECT_EQ(results.error, "");
    EXPECT_TRUE(results.hadWindow);
    EXPECT_EQ(results.repaints, 5);
    for (const char* name : { "frame-0001.png", "frame-0003.png", "frame-0005.png" })
    {
        SCOPED_TRACE(name);
        const PngProbe png((folder / name).string());
        EXPECT_EQ(png.width, 80u);
        EXPECT_EQ(png.height, 120u);
        EXPECT_EQ(png.upper, TestShell::kColor);
        EXPECT_EQ(png.lower, TestShell::kLowerColor);
    }
}

// The mouse is finger 0, in points (window pixels over the scale); closing the
// window terminates a run that has no frame limit.
TEST(Windowed, MouseIsATouchAndClosingTheWindowTerminates)
{
    XvfbDisplay display;
    std::string why;
    if (!display.Start(&why))
        GTEST_SKIP() << why;

    ShellResults results;
    results.afterLaunch = [](Application&) {
        XvfbDisplay::KeepGLDriverLoaded();
        const Uint32 window = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
        SDL_Event event {};
        event.type = SDL_MOUSEBUTTONDOWN;
        event.button = SDL_MouseButtonEvent { SDL_MOUSEBUTTONDOWN, 0, window, 0, SDL_BUTTON_LEFT, SDL_PRESSED, 2, 0, 20, 30 };
        SDL_PushEvent(&event);
        event = {};
        event.motion = SDL_MouseMotionEvent { SDL_MOUSEMOTION, 0, window, 0, SDL_BUTTON_LMASK, 40, 50, 20, 20 };
        SDL_PushEvent(&event);
        event = {};
        event.motion = SDL_MouseMotionEvent { SDL_MOUSEMOTION, 0, window, 0, 0, 60, 70, 20, 20 }; // no button: hover
        SDL_PushEvent(&event);
        event = {};
        event.button = SDL_MouseButtonEvent { SDL_MOUSEBUTTONUP, 0, window, 0, SDL_BUTTON_LEFT, SDL_RELEASED, 1, 0, 42, 52 };
        SDL_PushEvent(&event);
        event = {};
        event.button = SDL_MouseButtonEvent { SDL_MOUSEBUTTONDOWN, 0, window, 0, SDL_BUTTON_RIGHT, SDL_PRESSED, 1, 0, 2, 2 };
        SDL_PushEvent(&event);
        event = {};
        event.window = SDL_WindowEvent { SDL_WINDOWEVENT, 0, window, SDL_WINDOWEVENT_CLOSE, 0, 0, 0, 0, 0 };
        SDL_PushEvent(&event);
    };
    EXPECT_EQ(RunApplication(WindowConfig(), [&] { return std::make_unique<TestShell>(results); }), 0);
    EXPECT_EQ(results.error, "");
    EXPECT_TRUE(results.hadWindow);
    EXPECT_EQ(results.touches, (std::vector<std::string> { "began 10,15", "moved 20,25", "ended 21,26" }));
}

// A phone screen of 640 x 960 pixels on a 1024 x 768 display once opened at its
// full size and lost 96 rows above and below the display. The window is
// scaled down to fit, keeping its aspect: the whole frame shows, and a click
// lands on the screen point that the window shows under it.
TEST(Windowed, OnASmallerDisplayTheWindowIsScaledToFitAndClicksLandWhereTheyShow)
{
    XvfbDisplay display;
    std::string why;
    if (!display.Start(&why, "1024x768x24"))
        GTEST_SKIP() << why;

    const ScratchFolder scratch;
    const std::filesystem::path folder = scratch / "frames";
    PlatformConfig config;
    config.settings.headless = false;
    config.screenPoints = Size { 320, 480 };
    config.screenScale = 2.0f;
    config.settings.frameLimit = 5;
    config.settings.saveFramesFolder = folder.string();

    SDL_Rect window {};
    ShellResults results;
    results.afterLaunch = [&window](Application&) {
        XvfbDisplay::KeepGLDriverLoaded();
        SDL_Window* shown = SDL_GL_GetCurrentWindow();
        SDL_GetWindowPosition(shown, &window.x, &window.y);
        SDL_GetWindowSize(shown, &window.w, &window.h);
        // A quarter of the way across and down the window: screen point (80, 120).
        const Uint32 id = SDL_GetWindowID(shown);
        SDL_Event event {};
        event.button = SDL_MouseButtonEvent { SDL_MOUSEBUTTONDOWN, 0, id, 0, SDL_BUTTON_LEFT, SDL_PRESSED, 1, 0, 128, 192 };
        SDL_PushEvent(&event);
        event = {};
        event.button = SDL_MouseButtonEvent { SDL_MOUSEBUTTONUP, 0, id, 0, SDL_BUTTON_LEFT, SDL_RELEASED, 1, 0, 384, 576 };
        SDL_PushEvent(&event);
    };
    EXPECT_EQ(RunApplication(config, [&] { return std::make_unique<TestShell>(results); }), 0);
    EXPECT_EQ(results.error, "");
    ASSERT_TRUE(results.hadWindow);
    EXPECT_EQ(window.w, 512);
    EXPECT_EQ(window.h, 768);
    EXPECT_GE(window.x, 0);
    EXPECT_GE(window.y, 0);
    EXPECT_LE(window.x + window.w, 1024);
    EXPECT_LE(window.y + window.h, 768);
    EXPECT_EQ(results.touches, (std::vector<std::string> { "began 80,120", "ended 240,360" }));
    // The window shows the whole frame, its halves in their places.
    for (const char* name : { "frame-0001.png", "frame-0005.png" })
    {
        SCOPED_TRACE(name);
        const PngProbe png((folder / name).string());
        EXPECT_EQ(png.width, 512u);
        EXPECT_EQ(png.height, 768u);
        EXPECT_EQ(png.upper, TestShell::kColor);
        EXPECT_EQ(png.lower, TestShell::kLowerColor);
    }
}

// A screen that fits keeps its size; one too large shrinks by one factor.
TEST(Windowed, TheWindowFitsTheDisplayKeepingTheScreensAspect)
{
    XvfbDisplay display;
    std::string why;
    if (!display.Start(&why, "1024x768x24"))
        GTEST_SKIP() << why;
    ASSERT_TRUE(SdlEventSource::StartVideo()) << SDL_GetError();
    struct Case
    {
        Size points;
        float scale;
        Size expected;
    };
    const Case cases[] = {
        { { 320, 480 }, 2.0f, { 512, 768 } },
        { { 320, 480 }, 1.0f, { 320, 480 } },
        { { 480, 320 }, 4.0f, { 1024, 682 } },
        { { 1024, 768 }, 1.0f, { 1024, 768 } },
    };
    for (const Case& c : cases)
    {
        const Size fitted = SdlEventSource::FitWindowToDisplay(c.points, c.scale);
        EXPECT_EQ(fitted.width, c.expected.width) << c.points.width << "x" << c.points.height << " @" << c.scale;
        EXPECT_EQ(fitted.height, c.expected.height) << c.points.width << "x" << c.points.height << " @" << c.scale;
    }
    SdlEventSource::StopVideo();
}

// The context made to find out whether the display has OpenGL ES 1.1 is
// handed out once, as the first context that shares with nothing, and works;
// the next is a context of its own (the engine's and the presenter's must
// differ, or a present would take over the engine's state).
TEST(Windowed, TheProbedContextIsHandedOutOnceAndNothingIsLeftCurrent)
{
    XvfbDisplay display;
    std::string why;
    if (!display.Start(&why))
        GTEST_SKIP() << why;
    std::string error;
    auto window = SdlEventSource::Create(Size { 40, 60 }, 1.0f, "probe", &error);
    ASSERT_TRUE(window) << error;
    {
        SdlGLHost host(window->GetWindow());
        ASSERT_TRUE(host.Probe()) << host.GetError();
        EXPECT_EQ(SDL_GL_GetCurrentContext(), nullptr);
        GLHost::NativeContext first = host.CreateContext(nullptr);
        GLHost::NativeContext second = host.CreateContext(nullptr);
        ASSERT_TRUE(first && second) << host.GetError();
        EXPECT_NE(first, second);
        ASSERT_TRUE(host.MakeCurrent(first)) << host.GetError();
        EXPECT_NE(glGetString(GL_VERSION), nullptr);
        host.DestroyContext(second);
        host.DestroyContext(first);
        // A probe never taken is let go with the host.
        ASSERT_TRUE(host.Probe()) << host.GetError();
    }
    window.reset();
}

// A window that cannot open (no such display) gives way to a headless run.
TEST(Windowed, WithoutADisplayTheRunGoesHeadless)
{
    ::setenv("DISPLAY", ":4999", 1);
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    PlatformConfig config = WindowConfig();
    config.settings.frameLimit = 3;
    ShellResults results;
    EXPECT_EQ(RunApplication(config, [&] { return std::make_unique<TestShell>(results); }), 0);
    EXPECT_EQ(results.error, "");
    EXPECT_FALSE(results.hadWindow);
    EXPECT_EQ(results.repaints, 3);
}
