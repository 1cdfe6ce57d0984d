#pragma once

// The platform's entry: chooses a window or headless run, sets up the GL host,
// the frame sink and the screen, makes the application delegate and runs the
// application on the calling (main) thread until it terminates.

#include "Platform/App/Application.h"
#include "Platform/App/Geometry.h"
#include "Platform/App/HeadlessEventSource.h"
#include "Platform/App/PlatformSettings.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct PlatformConfig
{
    PlatformSettings settings;
    // The screen: its size in points and pixels per point.
    Size screenPoints { 320.0f, 480.0f };
    float screenScale = 2.0f;
    const char* title = "Quarn";
    // Headless runs only: events to inject (tests, demonstrations).
    std::vector<ScriptedEvent> script;
};

using DelegateFactory = std::function<std::unique_ptr<ApplicationDelegate>()>;

// Runs the application: the delegate is made once the platform is set up and
// destroyed (on the main thread, after WillTerminate) while the GL host still
// exists, so it must release every GLContext by then. A window that cannot be
// opened falls back to a headless run, saying so. Returns the exit code: 0
// after a termination, 1 when no delegate was made.
int RunApplication(const PlatformConfig& config, const DelegateFactory& makeDelegate);

// The settings of the run RunApplication is in (its config's), for the
// delegate to read; the defaults outside a run.
const PlatformSettings& GetRunSettings();

// RunApplication with the settings from the environment and the default
// screen; prints the settings' warnings. The arguments are not read.
int ApplicationMain(int argc, char** argv, const DelegateFactory& makeDelegate);

// The folder that holds the running executable (the bundle), or "" when the
// system does not say.
std::string GetMainBundlePath();
