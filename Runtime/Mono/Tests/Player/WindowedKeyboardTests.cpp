// The keyboard a script opens, in a real window on a virtual X display: the
// player runs in the application's loop, text typed into the window (SDL's
// text input) reaches the keyboard's text field, and a click on the toolbar's
// Done button finishes it; the script reads both.

#include "Runtime/Mono/Tests/Player/ScriptProbe.h"

#include "Platform/App/ApplicationMain.h"
#include "Platform/App/Tests/XvfbDisplay.h"
#include "PlatformDependent/iPhonePlayer/WindowSurface.h"
#include "Runtime/Misc/Player/KeyboardDelegate.h"

#include <SDL2/SDL.h>

#include <cstring>

namespace
{
struct Results
{
    std::string error;
    std::vector<std::string> states; // the script's "text|done" whenever it changed
    bool clickedDone = false;
};

class KeyboardShell : public ApplicationDelegate
{
public:
    explicit KeyboardShell(Results& results) : m_Results(results) {}

    ~KeyboardShell() override
    {
        PlayerDestroyGfxWindow();
    }

    void DidFinishLaunching(Application& app) override
    {
        const std::string managed = std::string(kScriptedPlayerBundle) + "/Data/Managed";
        if (!InitializeMonoRuntime({ managed }, managed))
            return Fail(app, "the managed runtime did not start");
        RegisterSilentScriptTrace();
        testing::internal::CaptureStdout();
        PlayerInitialize(kScriptedPlayerBundle);
        testing::internal::GetCapturedStdout();
        if (!IsPlayerInitialized())
            return Fail(app, "the player did not start");
        XvfbDisplay::KeepGLDriverLoaded();
        InitKeyboardViewController();

        MonoString* text = StdStringToScriptString("ab");
        bool multiline = false;
        CallProbe("InputProbe", "OpenKeyboard", { text, &multiline });
        m_Window = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
        PushText("c");
        PushKey(SDLK_BACKSPACE);
        PushText("d\xC3\xA9");
        app.DetachNewThread([this, &app] {
            for (int frame = 0; frame < 300; ++frame)
            {
                if (!app.PerformOnMainThread([this, &app] { Frame(app); }, true))
                    return;
                SDL_Delay(5);
            }
            app.PerformOnMainThread([this, &app] { Fail(app, "the keyboard was not done in time"); }, false);
        });
    }

    void WillTerminate(Application&) override
    {
        if (IsPlayerInitialized())
            PlayerShutdown();
    }

private:
    void Fail(Application& app, const char* why)
    {
        m_Results.error = why;
        app.Terminate();
    }

    void Frame(Application& app)
    {
        PlayerUpdateTouches();
        PlayerUpdateFrame();
        const std::string state = CallProbeText("InputProbe", "KeyboardState");
        if (m_Results.states.empty() || m_Results.states.back() != state)
            m_Results.states.push_back(state);
        // Once the text is in and the keyboard is up, a click on Done.
        KeyboardDelegate* delegate = GetKeyboardDelegate();
        if (!m_Results.clickedDone && delegate && delegate->m_Visible && state == "abd\xC3\xA9|False")
        {
            const View& done = *delegate->m_FieldToolbar->GetButtons()[0];
            const Rect frame = done.GetFrameInWindow();
            PushClick(static_cast<int>(frame.origin.x + frame.size.width / 2), static_cast<int>(frame.origin.y + frame.size.height / 2));
            m_Results.clickedDone = true;
        }
        if (state.size() > 5 && state.compare(state.size() - 5, 5, "|True") == 0)
            app.Terminate();
    }

    void PushText(const char* text)
    {
        SDL_Event event {};
        event.text.type = SDL_TEXTINPUT;
        event.text.windowID = m_Window;
        std::strncpy(event.text.text, text, sizeof(event.text.text) - 1);
        SDL_PushEvent(&event);
    }

    void PushKey(SDL_Keycode key)
    {
        SDL_Event event {};
        event.key.type = SDL_KEYDOWN;
        event.key.windowID = m_Window;
        event.key.state = SDL_PRESSED;
        event.key.keysym.sym = key;
        SDL_PushEvent(&event);
    }

    void PushClick(int x, int y)
    {
        SDL_Event event {};
        event.button = SDL_MouseButtonEvent { SDL_MOUSEBUTTONDOWN, 0, m_Window, 0, SDL_BUTTON_LEFT, SDL_PRESSED, 1, 0, x, y };
        SDL_PushEvent(&event);
        event = {};
        event.button = SDL_MouseButtonEvent { SDL_MOUSEBUTTONUP, 0, m_Window, 0, SDL_BUTTON_LEFT, SDL_RELEASED, 1, 0, x, y };
        SDL_PushEvent(&event);
    }

    Results& m_Results;
    Uint32 m_Window = 0;
};
} // namespace

TEST(WindowedKeyboard, TypingAndDoneInTheWindowReachTheScript)
{
    if (InProcessPlayerStarted())
        GTEST_SKIP() << kNeedsAProcessOfItsOwn;
    InProcessPlayerStarted() = true;
    XvfbDisplay display;
    std::string why;
    if (!display.Start(&why))
        GTEST_SKIP() << why;
    TempFolder home;
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);

    PlatformConfig config;
    config.settings.headless = false;
    config.screenPoints = Size { 320, 480 };
    config.screenScale = 1.0f;
    Results results;
    EXPECT_EQ(RunApplication(config, [&] { return std::make_unique<KeyboardShell>(results); }), 0);
    EXPECT_EQ(results.error, "");
    EXPECT_TRUE(results.clickedDone);
    ASSERT_FALSE(results.states.empty());
    EXPECT_EQ(results.states.back(), "abd\xC3\xA9|True");
}
