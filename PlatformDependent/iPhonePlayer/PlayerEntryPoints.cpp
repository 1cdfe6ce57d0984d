#include "PlatformDependent/iPhonePlayer/PlayerEntryPoints.h"

#include "PlatformDependent/iPhonePlayer/EAGLView.h"
#include "PlatformDependent/iPhonePlayer/WindowSurface.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/Player/Player.h"
#include "Runtime/Misc/Player/PlayerLoop.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"

#include <cstdlib>

namespace
{
[[noreturn]] void FailStartup(const char* message)
{
    ConsolePrintf("%s", message);
    std::exit(1);
}

// What the window code asks of the player; the hooks of settings and
// managers that do not exist yet stay empty and read as their defaults.
void InstallWindowHooks()
{
    GfxWindowHooks hooks;
    hooks.isPlayerInitialized = [] { return IsPlayerInitialized(); };
    SetGfxWindowHooks(std::move(hooks));
}

void ForwardTouches(TouchPhase phase, TouchSet touches, const TouchEvent& event)
{
    switch (phase)
    {
    case TouchPhase::Began:
        PlayerTouchesBegan(touches, event);
        break;
    case TouchPhase::Moved:
    case TouchPhase::Stationary:
        PlayerTouchesMoved(touches, event);
        break;
    case TouchPhase::Ended:
        PlayerTouchesEnded(touches, event);
        break;
    case TouchPhase::Cancelled:
        PlayerTouchesCancelled(touches, event);
        break;
    }
}

// The four touch entries do the same: the touch table takes the changed
// touches and every touch that is down once it exists.
void ProcessTouches(TouchSet, const TouchEvent&)
{
}
} // namespace

void PlayerInitialize(const char* bundlePath)
{
    InstallWindowHooks();
    EAGLView::SetTouchHandler(&ForwardTouches);

    const std::string bundle = bundlePath ? bundlePath : "";
    const std::string dataFolder = AppendPathName(bundle, "Data");
    const std::string managedFolder = AppendPathName(dataFolder, "Managed");

    if (!InitializeMonoRuntime({ managedFolder }, managedFolder))
        FailStartup("   mono intialization failed\n");
    if (!PlayerInitEngineNoGraphics(dataFolder, bundle))
        FailStartup("   engine intialization failed\n");
    if (!InitializeGfxDevice())
        FailStartup("   gfx device intialization failed\n");
    if (!PlayerInitEngineGraphics())
        FailStartup("   gfx intialization failed\n");
    // The input initialisation runs here once the input manager exists.
    PlayerLoadFirstLevel();
    // The player settings' default orientation goes to the screen manager
    // here once both exist.
    SetPlayerInitialized(true);
}

void PlayerUpdateTouches()
{
    if (GetPlayerPause() != kPlayerRunning)
        return;
    // The touch table ages its touches here once it exists.
}

void PlayerUpdateFrame()
{
    if (GetPlayerPause() != kPlayerRunning)
        return;
    PlayerLoop(false, true);
    if (IsQuitRequested())
    {
        PlayerShutdown();
        std::exit(0);
    }
}

void PlayerPause(bool pause)
{
    SetPlayerPause(pause ? kPlayerPausedWithNotification : kPlayerRunning);
    // Player preferences are written out here once they exist.
}

void PlayerShutdown()
{
    PlayerCleanup(true, true);
}

void PlayerTouchesBegan(TouchSet touches, const TouchEvent& event)
{
    ProcessTouches(touches, event);
}

void PlayerTouchesMoved(TouchSet touches, const TouchEvent& event)
{
    ProcessTouches(touches, event);
}

void PlayerTouchesEnded(TouchSet touches, const TouchEvent& event)
{
    ProcessTouches(touches, event);
}

void PlayerTouchesCancelled(TouchSet touches, const TouchEvent& event)
{
    ProcessTouches(touches, event);
}
