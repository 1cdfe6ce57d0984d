#include "PlatformDependent/iPhonePlayer/AppController.h"

#include "Platform/App/ApplicationMain.h"
#include "Platform/App/Clock.h"
#include "Platform/App/ScriptedRun.h"
#include "Platform/App/StartupTrace.h"
#include "Platform/App/SystemScreen.h"
#include "PlatformDependent/iPhonePlayer/FramePacing.h"
#include "PlatformDependent/iPhonePlayer/PlayerEntryPoints.h"
#include "PlatformDependent/iPhonePlayer/WindowSurface.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Export/ApplicationBindings.h"
#include "Runtime/Export/BaseClassBindings.h"
#include "Runtime/Filters/Particles/ParticleEmitter.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/Player/KeyboardDelegate.h"
#include "Runtime/Misc/Player/Player.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Utilities/Rand.h"

#include <mono/metadata/appdomain.h>
#include <mono/metadata/mono-gc.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>

namespace
{
// The life-cycle lines go out at once, in order with the engine's console.
void PrintLine(const char* line)
{
    std::puts(line);
    std::fflush(stdout);
}

// The game's event bus logs each event it dispatches, with its frame, when
// its class-wide switch is on; only scripted runs turn it on.
void TraceGameEvents()
{
    MonoClass* dispatcher = GetMonoManager().FindClassInAssemblies("EventDispatcher", "");
    MonoClassField* field = dispatcher ? mono_class_get_field_from_name(dispatcher, "s_LogEvents") : nullptr;
    MonoVTable* table = field ? mono_class_vtable(mono_domain_get(), dispatcher) : nullptr;
    if (table == nullptr)
    {
        PrintLine("Scripted run: the game's EventDispatcher is not loaded; its events are not logged");
        return;
    }
    MonoBoolean on = 1;
    mono_field_static_set_value(table, field, &on);
}

// Starts the engine's clock on a scripted run.
void BeginScriptedPlayer()
{
    GetTimeManager().SetRealClock(&GetScriptedRunSeconds);
    GetTimeManager().ResetTime();
}

int CountCollections(int* young, int* whole)
{
    *young = mono_gc_collection_count(0);
    *whole = mono_gc_max_generation() > 0 ? mono_gc_collection_count(mono_gc_max_generation()) : 0;
    return *young + *whole;
}
} // namespace

// A scripted run says in which frame the collector ran, in the frame
// numbers of the game events, so a test can tell the collections of play
// from those of loading.
void AppController::LogCollectionsOfTheFrame()
{
    int young = 0, whole = 0;
    const int collections = CountCollections(&young, &whole);
    if (m_LoggedCollections >= 0 && collections != m_LoggedCollections)
        std::printf("Garbage collection in frame %ld (%d of the young generation, %d of the whole heap so far)\n",
            std::lround(GetScriptedRunSeconds() * 60.0), young, whole);
    m_LoggedCollections = collections;
}

// A traced run says when a level has loaded, in the frame numbers of the
// game events, so the order of the levels can be read beside them.
void AppController::LogLoadedLevel()
{
    const int level = GetLoadedLevelIndex();
    if (level == m_LoggedLevel)
        return;
    m_LoggedLevel = level;
    std::printf("Level %s loaded at frame %ld\n", GetLoadedLevelName().c_str(), std::lround(GetTimeManager().GetRealtime() * 60.0));
    std::fflush(stdout);
}

AppController::~AppController()
{
    PlayerDestroyGfxWindow();
}

void AppController::DidFinishLaunching(Application& app)
{
    PrintLine("-> applicationDidFinishLaunching()");
    TraceStartupStep("application launched");
    StartQuarn(app);
}

void AppController::StartQuarn(Application& app)
{
    // Seeded first: the first level's scripts draw as they wake, and its
    // particles as its first frame emits them.
    if (IsScriptedRun())
    {
        SetScriptingRandSeed(GetScriptedRunSeed());
        SetParticleSystemRunSeed(GetScriptedRunSeed());
    }
    SetGameDiagnosticsLogged(GetRunSettings().verbose);
    PlayerInitialize(GetMainBundlePath().c_str(), GetRunSettings().firstLevel.c_str());
    if (IsScriptedRun())
        BeginScriptedPlayer();
    if (GetRunSettings().traceGameEvents)
        TraceGameEvents();
    // The accelerometer is left unregistered: the game takes no samples.
    InitKeyboardViewController();
    app.DetachNewThread([this, &app] { StartRendering(app); });
    // Each frame of a scripted run waits for the work started before it
    // (ScriptedRun.h): a login that the first frame starts pauses the player
    // until it ends, so drawing the second frame here, before it ended or
    // after, would shift the game clock of every later frame. The pacing
    // draws them all.
    if (IsScriptedRun())
        return;
    Repaint();
    TraceStartupStep("first frame");
    Repaint();
    TraceStartupStep("second frame");
}

void AppController::StartRendering(Application& app)
{
    if (IsScriptedRun())
    {
        // Frames follow each other at once; the platform clock moves in the
        // frames themselves (Repaint), so the pacing keeps a clock of its own.
        VirtualClock pacing;
        RunFramePacing(pacing, [this, &app] {
            return WaitForScriptedWork(app) && app.PerformOnMainThread([this] { Repaint(); }, true);
        });
        return;
    }
    RunFramePacing(GetPlatformClock(), [this, &app] { return app.PerformOnMainThread([this] { Repaint(); }, true); });
}

void AppController::Repaint()
{
    if (IsScriptedRun())
    {
        AdvanceScriptedFrame();
        // A load on the loading thread would end after however many frames
        // the machine's speed allows: a scripted frame begins only once the
        // loads asked for before it have ended.
        PreloadManager& loads = GetPreloadManager();
        if (loads.IsLoadingOrQueued())
            loads.WaitForAllAsyncOperationsToComplete();
    }
    PlayerUpdateTouches();
    PlayerUpdateFrame();
    // A screen of the platform's own stays drawn over the paused game: the
    // last frame goes on being presented under it (and a scripted run's
    // frames go on counting, so the press that closes it can come).
    if (GetPlayerPause() != kPlayerRunning && IsSystemScreenShown())
        PlayerPresentSurface();
    if (IsScriptedRun())
        LogCollectionsOfTheFrame();
    if (GetRunSettings().traceGameEvents)
        LogLoadedLevel();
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

void AppController::WillTerminate(Application& app)
{
    PrintLine("-> applicationWillTerminate()");
    if (IsScriptedRun())
    {
        // The collector counts the young generation's collections and the
        // whole heap's apart.
        int young = 0, whole = 0;
        CountCollections(&young, &whole);
        std::printf("Scripted run: %" PRIu64 " frames, %d garbage collections (%d of the young generation, %d of the whole heap)\n",
            app.GetFramesPresented(), young + whole, young, whole);
        std::fflush(stdout);
    }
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
