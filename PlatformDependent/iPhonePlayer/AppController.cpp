#include "PlatformDependent/iPhonePlayer/AppController.h"

#include "Platform/App/ApplicationMain.h"
#include "Platform/App/Clock.h"
#include "Platform/App/PlatformSettings.h"
#include "PlatformDependent/iPhonePlayer/FramePacing.h"
#include "PlatformDependent/iPhonePlayer/KeyboardDelegate.h"
#include "PlatformDependent/iPhonePlayer/PlayerEntryPoints.h"
#include "PlatformDependent/iPhonePlayer/WindowSurface.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Input/InputManager.h"

#include <cstdio>

namespace
{
// The life-cycle lines go out at once, in order with the engine's console.
void PrintLine(const char* line)
{
    std::puts(line);
    std::fflush(stdout);
}
} // namespace

AppController::~AppController()
{
    PlayerDestroyGfxWindow();
}

void AppController::DidFinishLaunching(Application& app)
{
    PrintLine("-> applicationDidFinishLaunching()");
    StartQuarn(app);
}

void AppController::StartQuarn(Application& app)
{
    const PlatformSettings settings = PlatformSettings::FromEnvironment();
    PlayerInitialize(GetMainBundlePath().c_str(), settings.firstLevel.c_str());
    // The accelerometer is left unregistered: the game takes no samples.
    InitKeyboardViewController();
    app.DetachNewThread([this, &app] { StartRendering(app); });
    Repaint();
    Repaint();
}

void AppController::StartRendering(Application& app)
{
    RunFramePacing(GetPlatformClock(), [this, &app] { return app.PerformOnMainThread([this] { Repaint(); }, true); });
}

void AppController::Repaint()
{
    PlayerUpdateTouches();
    PlayerUpdateFrame();
}

void AppController::AccelerometerDidAccelerate(float x, float y, float z, double timestamp)
{
    PlayerAccelerometerSample(x, y, z, timestamp);
}

void AppController::WillResignActive(Application&)
{
    PrintLine("-> applicationDidResignActive()");
    PlayerPause(true);
    m_PausedByResign = true;
}

void AppController::DidBecomeActive(Application&)
{
    PrintLine("-> applicationDidBecomeActive()");
    if (m_PausedByResign)
        PlayerPause(false);
    m_PausedByResign = false;
}

void AppController::WillTerminate(Application&)
{
    PrintLine("-> applicationWillTerminate()");
    PlayerShutdown();
}

void AppController::DidReceiveMemoryWarning(Application&)
{
    PrintLine("WARNING -> applicationDidReceiveMemoryWarning()");
}

void AppController::KeyChanged(Application&, int key, bool down)
{
    InputManager* input = GetInputManagerPtr();
    if (input != nullptr && key > 0 && key < kKeyCodeCount)
        input->SetKeyState(key, down);
}

void AppController::WillEnterForeground(Application&)
{
    PrintLine("-> applicationWillEnterForeground()");
}

void AppController::DidEnterBackground(Application&)
{
    PrintLine("-> applicationDidEnterBackground()");
}
