// The window code and the graphics device in a real SDL window on a virtual X
// display: start-up makes the window surface and the device, frames are
// cleared and presented to the window, and what the window shows is read back.
// Then the whole player, as its own process, in a window on that display.

#include "Platform/App/ApplicationMain.h"
#include "Platform/App/Tests/XvfbDisplay.h"
#include "Platform/GLContext/FrameSink.h"
#include "Platform/GLContext/GLContext.h"
#include "PlatformDependent/iPhonePlayer/Tests/PlayerProcess.h"
#include "PlatformDependent/iPhonePlayer/WindowSurface.h"
#include "Runtime/GfxDevice/GfxDevice.h"

#include <gtest/gtest.h>

#include <array>

namespace
{
struct RunResults
{
    bool started = false;
    bool hadWindow = false;
    int frames = 0;
    int surfaceWidth = 0;
    int surfaceHeight = 0;
};

// Start-up's graphics part, then one cleared frame per pacing tick until the
// application has presented its frames.
class GfxShell : public ApplicationDelegate
{
public:
    static constexpr float kColor[4] = { 1.0f, 0.0f, 1.0f, 1.0f };

    GfxShell(RunResults& results, FrameSink& sink) : m_Results(results), m_Sink(sink) {}

    void DidFinishLaunching(Application& app) override
    {
        GLHost::GetDefault()->SetFrameSink(&m_Sink);
        m_Results.started = InitializeGfxDevice();
        if (!m_Results.started)
        {
            app.Terminate();
            return;
        }
        XvfbDisplay::KeepGLDriverLoaded();
        m_Results.hadWindow = GetMainGLContext()->GetHost().HasWindow();
        m_Results.surfaceWidth = static_cast<int>(GetMainWindowSurface().width);
        m_Results.surfaceHeight = static_cast<int>(GetMainWindowSurface().height);
        app.DetachNewThread([this, &app] {
            while (app.PerformOnMainThread([this] { Frame(); }, true))
            {
            }
        });
    }

    ~GfxShell() override
    {
        PlayerDestroyGfxWindow();
        if (GLHost::GetDefault())
            GLHost::GetDefault()->SetFrameSink(nullptr);
    }

private:
    void Frame()
    {
        GfxDevice& device = *gGfxDevice;
        if (m_Results.frames > 0)
            device.PresentFrame();
        device.BeginFrame();
        if (device.IsValidState())
        {
            device.SetViewport(0, 0, m_Results.surfaceWidth, m_Results.surfaceHeight);
            device.Clear(kGfxClearColor | kGfxClearDepth, kColor, 1.0f, 0);
        }
        device.EndFrame();
        ++m_Results.frames;
    }

    RunResults& m_Results;
    FrameSink& m_Sink;
};
}

TEST(WindowedGfx, ClearsAndPresentsToTheWindow)
{
    XvfbDisplay display;
    std::string why;
    if (!display.Start(&why))
        GTEST_SKIP() << why;

    PlatformConfig config;
    config.settings.headless = false;
    config.settings.frameLimit = 3;
    config.screenPoints = Size { 40.0f, 60.0f };
    config.screenScale = 2.0f;

    RunResults results;
    FrameSink sink;
    sink.SetKeepEveryFrame(true);
    EXPECT_EQ(RunApplication(config, [&] { return std::make_unique<GfxShell>(results, sink); }), 0);
    ASSERT_TRUE(results.started);
    EXPECT_TRUE(results.hadWindow);
    EXPECT_EQ(results.surfaceWidth, 80);
    EXPECT_EQ(results.surfaceHeight, 120);
    EXPECT_GE(results.frames, 4);
    EXPECT_EQ(sink.GetFrameCount(), 3u);
    // Read back from the window's own framebuffer.
    ASSERT_EQ(sink.GetLastWidth(), 80);
    ASSERT_EQ(sink.GetLastHeight(), 120);
    const std::vector<uint8_t>& pixels = sink.GetLastPixels();
    for (size_t at : { size_t(0), pixels.size() / 2, pixels.size() - 4 })
        EXPECT_EQ((std::array<uint8_t, 4> { pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3] }), (std::array<uint8_t, 4> { 255, 0, 255, 255 }));
    EXPECT_EQ(gGfxDevice, nullptr);
}

TEST(WindowedPlayer, OpensRunsAndClosesItsWindow)
{
    XvfbDisplay display;
    std::string why;
    if (!display.Start(&why))
        GTEST_SKIP() << why;
    TestBundle bundle;
    ASSERT_TRUE(bundle.IsReady());
    ASSERT_TRUE(bundle.CopyBuiltData());
    const std::filesystem::path frames = bundle.GetFolder() / "frames";
    const PlayerRun run = RunPlayerProcess(bundle.GetPlayer(),
        { { "DISPLAY", display.GetDisplay() }, { "SDL_VIDEODRIVER", "x11" }, { "QUARN_FRAMES", "4" }, { "QUARN_SAVE_FRAMES", frames.string() } });
    ASSERT_TRUE(run.started);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(run.out.find("No window"), std::string::npos) << "the player fell back to a headless run: " << run.out;
    EXPECT_NE(run.out.find("-> applicationWillTerminate()\n"), std::string::npos) << run.out;
    EXPECT_TRUE(std::filesystem::is_regular_file(frames / "frame-0004.png")) << run.out;
}
