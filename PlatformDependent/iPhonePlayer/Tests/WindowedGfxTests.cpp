// The window code and the graphics device in a real SDL window on a virtual X
// display: start-up makes the window surface and the device, frames are
// cleared and presented to the window, and what the window shows is read back.
// Then the whole player, as its own process, in a window on that display.
// Last, the window's keyboard: SDL key events pushed into a real window, and
// key events injected into a headless run, go through the application to the
// player's delegate and on to the input manager, where scripts see them go
// down, stay held and come up in the frames they happened in; losing focus
// lets go of every held key.

#include "Platform/App/ApplicationMain.h"
#include "Platform/App/Tests/XvfbDisplay.h"
#include "Platform/GLContext/FrameSink.h"
#include "Platform/GLContext/GLContext.h"
#include "PlatformDependent/iPhonePlayer/Tests/PlayerProcess.h"
#include "PlatformDependent/iPhonePlayer/AppController.h"
#include "PlatformDependent/iPhonePlayer/WindowSurface.h"
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Input/InputManager.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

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

namespace
{
void RegisterKeyboardClasses()
{
    RegisterObjectClass<InputManager>();
}

// The keys looked at, as the engine numbers them.
const std::vector<std::pair<int, const char*>> kKeys = {
    { 119, "w" }, { 97, "a" }, { 32, "space" }, { 13, "return" }, { 27, "escape" },
    { 273, "up" }, { 274, "down" }, { 275, "right" }, { 276, "left" }, { 304, "lshift" },
};

// The player's delegate with frames of its own instead of the player's: each
// frame reads the keys as a script would ("w+" down this frame, "w" held,
// "w-" up this frame), then ends the input frame; the events of a frame are
// fed in before it. Frame 0 sees nothing fed.
class KeyShell : public AppController
{
public:
    using Feed = std::function<void(Application&, int frame)>;

    KeyShell(int frames, Feed feed, std::vector<std::string>& seen) : m_Frames(frames), m_Feed(std::move(feed)), m_Seen(seen) {}

    void DidFinishLaunching(Application& app) override
    {
        app.PerformOnMainThread([this, &app] { Frame(app, 0); }, false);
    }
    // No player runs to pause, resume or shut down.
    void WillResignActive(Application&) override { m_Seen.push_back("(resign)"); }
    void DidBecomeActive(Application&) override {}
    void WillTerminate(Application&) override {}

private:
    void Frame(Application& app, int frame)
    {
        InputManager& input = GetInputManager();
        std::string line;
        for (const auto& [code, name] : kKeys)
        {
            const std::string suffix = input.GetKeyDown(code) ? "+" : input.GetKeyUp(code) ? "-" : input.GetKey(code) ? "" : "?";
            if (suffix != "?")
                line += (line.empty() ? "" : " ") + std::string(name) + suffix;
        }
        m_Seen.push_back(line);
        input.InputEndFrame();
        app.FramePresented();
        if (frame + 1 >= m_Frames)
        {
            app.Terminate();
            return;
        }
        m_Feed(app, frame + 1);
        app.PerformOnMainThread([this, &app, frame] { Frame(app, frame + 1); }, false);
    }

    int m_Frames;
    Feed m_Feed;
    std::vector<std::string>& m_Seen;
};

class WindowKeysTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static bool done = false;
        SetUpTestClassesOnce(done, &RegisterKeyboardClasses, kSetUpManagerTable);
        m_Input = NewObject<InputManager>();
        GetManagerTable().managers[kInputManager] = m_Input;
    }

    void TearDown() override
    {
        GetManagerTable().managers[kInputManager] = nullptr;
        DeleteObjectLowLevel(m_Input);
    }

    InputManager* m_Input = nullptr;
};

// What every run feeds, frame by frame, and what scripts must see.
struct KeyStep
{
    int frame;
    int sdlKey;     // the window's key
    int engineKey;  // the same key as the headless platform event carries it
    bool down;
};

const std::vector<KeyStep> kSteps = {
    { 1, SDLK_w, 119, true }, { 1, SDLK_a, 97, true },
    { 2, SDLK_w, 119, true }, // a repeat: nothing new
    { 3, SDLK_w, 119, false }, { 3, SDLK_SPACE, 32, true }, { 3, SDLK_SPACE, 32, false },
    { 4, SDLK_RETURN, 13, true }, { 4, SDLK_ESCAPE, 27, true }, { 4, SDLK_UP, 273, true }, { 4, SDLK_DOWN, 274, true },
    { 4, SDLK_RIGHT, 275, true }, { 4, SDLK_LEFT, 276, true }, { 4, SDLK_LSHIFT, 304, true },
    { 5, SDLK_RETURN, 13, false }, { 5, SDLK_ESCAPE, 27, false }, { 5, SDLK_DOWN, 274, false },
};

// The focus goes before frame 7; what is still held comes up then.
constexpr int kFocusLostFrame = 7;
constexpr int kFrames = 9;

const std::vector<std::string> kSeen = {
    "",
    "w+ a+",
    "w a",
    "w- a space+",
    "a return+ escape+ up+ down+ right+ left+ lshift+",
    "a return- escape- up down- right left lshift",
    "a up right left lshift",
    "(resign)",
    "a- up- right- left- lshift-",
    "",
};
} // namespace

TEST_F(WindowKeysTest, KeysInjectedIntoAHeadlessRun)
{
    PlatformConfig config;
    config.settings.headless = true;
    using T = PlatformEvent::Type;
    for (const KeyStep& step : kSteps)
    {
        PlatformEvent event;
        event.type = T::Key;
        event.key = step.engineKey;
        event.down = step.down;
        config.script.push_back({ static_cast<uint64_t>(step.frame), event });
    }
    PlatformEvent focusLost;
    focusLost.type = T::FocusLost;
    config.script.push_back({ kFocusLostFrame, focusLost });
    std::vector<std::string> seen;
    EXPECT_EQ(RunApplication(config, [&] { return std::make_unique<KeyShell>(kFrames, [](Application&, int) {}, seen); }), 0);
    EXPECT_EQ(seen, kSeen);
}

TEST_F(WindowKeysTest, KeysPressedInAWindow)
{
    XvfbDisplay display;
    std::string why;
    if (!display.Start(&why))
        GTEST_SKIP() << why;
    PlatformConfig config;
    config.settings.headless = false;
    config.screenPoints = Size { 40, 60 };
    config.screenScale = 1.0f;
    std::vector<std::string> seen;
    auto feed = [](Application&, int frame) {
        // The one window of the run.
        Uint32 window = 0;
        for (Uint32 id = 1; id < 64 && window == 0; ++id)
            window = SDL_GetWindowFromID(id) != nullptr ? id : 0;
        for (const KeyStep& step : kSteps)
        {
            if (step.frame != frame)
                continue;
            SDL_Event event {};
            event.type = step.down ? SDL_KEYDOWN : SDL_KEYUP;
            event.key.windowID = window;
            event.key.state = step.down ? SDL_PRESSED : SDL_RELEASED;
            event.key.repeat = frame == 2 ? 1 : 0;
            event.key.keysym.sym = step.sdlKey;
            event.key.keysym.scancode = SDL_GetScancodeFromKey(step.sdlKey);
            SDL_PushEvent(&event);
        }
        if (frame == kFocusLostFrame)
        {
            SDL_Event event {};
            event.type = SDL_WINDOWEVENT;
            event.window.windowID = window;
            event.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
            SDL_PushEvent(&event);
        }
    };
    EXPECT_EQ(RunApplication(config, [&] { return std::make_unique<KeyShell>(kFrames, feed, seen); }), 0);
    EXPECT_EQ(seen, kSeen);
}
