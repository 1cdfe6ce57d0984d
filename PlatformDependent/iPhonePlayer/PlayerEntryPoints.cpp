#include "PlatformDependent/iPhonePlayer/PlayerEntryPoints.h"

#include "Platform/App/StartupTrace.h"
#include "Platform/GLContext/GLHost.h"
#include "Runtime/Input/TouchInput.h"
#include "PlatformDependent/iPhonePlayer/WindowSurface.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/Player/Player.h"
#include "Runtime/Misc/Player/PlayerLoop.h"
#include "Runtime/Misc/Player/PlayerSettings.h"
#include "Runtime/Misc/Player/ScreenManagerIPhone.h"
#include "Runtime/Misc/Player/ScriptMessageQueue.h"
#include "Runtime/Misc/RuntimeHooks.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"

#include <cstdlib>

namespace
{
[[noreturn]] void FailStartup(const char* message)
{
    ConsolePrintf("%s", message);
    // The GL display may still be being set up on a thread of its own: it
    // ends before the exit runs the driver's destructors.
    GLHost::GetDefault();
    std::exit(1);
}

// A start that fails once the engine is up, with its built-in assets made:
// the engine ends as a quit ends it, or the exit drops what it made unfreed.
[[noreturn]] void FailStartedEngine(const char* message)
{
    PlayerCleanup(true, true);
    FailStartup(message);
}
} // namespace

void PlayerInitialize(const char* bundlePath, const char* firstLevel)
{
    InstallRuntimeHooks();
    // Made now, before any other thread can post to it.
    GetScriptMessageQueue();

    const std::string bundle = bundlePath ? bundlePath : "";
    const std::string dataFolder = AppendPathName(bundle, "Data");
    const std::string managedFolder = AppendPathName(dataFolder, "Managed");

    if (!InitializeMonoRuntime({ managedFolder }, managedFolder))
        FailStartup("   mono intialization failed\n");
    TraceStartupStep("managed runtime started");
    // Every assembly is compared with the data tool's record before the
    // runtime reads it: the runtime aborts on damaged metadata.
    MonoManager::SetCheckAssemblyDigests(true);
    if (!PlayerInitEngineNoGraphics(dataFolder, bundle))
        FailStartup("   engine intialization failed\n");
    TraceStartupStep("engine and global managers (no graphics)");
    if (!InitializeGfxDevice())
        FailStartup("   gfx device intialization failed\n");
    TraceStartupStep("graphics device and context");
    if (!PlayerInitEngineGraphics())
        FailStartup("   gfx intialization failed\n");
    TraceStartupStep("graphics managers");
    // The assemblies load with the global managers; a damaged one was refused
    // (and named) before the runtime read it, and the game cannot run without it.
    if (MonoManager* mono = GetMonoManagerPtr(); mono != nullptr && mono->HasDamagedAssembly())
        FailStartedEngine("A managed assembly is damaged, quitting player!\n");
    InputInitialize();
    if (!PlayerLoadFirstLevel(firstLevel ? firstLevel : ""))
        FailStartedEngine("   first level loading failed\n");
    TraceStartupStep("first level loaded and awake");
    if (PlayerSettings* settings = GetPlayerSettingsPtr())
        GetScreenManager().SetScreenOrientation(ScreenOrientationForDefault(settings->GetDefaultScreenOrientation()));
    SetPlayerInitialized(true);
}

void PlayerUpdateTouches()
{
    if (GetPlayerPause() != kPlayerRunning)
        return;
    UpdateTouchPhases();
}

void PlayerUpdateFrame()
{
    if (GetPlayerPause() != kPlayerRunning)
        return;
    PlayerLoop(false, true);
    InputManager* input = GetInputManagerPtr();
    if (input && input->GetShouldQuit())
    {
        PlayerShutdown();
        std::exit(0);
    }
}

void PlayerShutdown()
{
    PlayerCleanup(true, true);
}

void PlayerAccelerometerSample(float x, float y, float z, double timestamp)
{
    PushAccelerationSample(x, y, z, timestamp);
}

void PlayerTouchesBegan(TouchSet touches, const TouchEvent& event)
{
    ProcessTouches(touches, event.allTouches);
}

void PlayerTouchesMoved(TouchSet touches, const TouchEvent& event)
{
    ProcessTouches(touches, event.allTouches);
}

void PlayerTouchesEnded(TouchSet touches, const TouchEvent& event)
{
    ProcessTouches(touches, event.allTouches);
}

void PlayerTouchesCancelled(TouchSet touches, const TouchEvent& event)
{
    ProcessTouches(touches, event.allTouches);
}
