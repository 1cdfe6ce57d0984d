#include "ApplicationMain.h"

#include "Platform/App/DeviceIdentity.h"
#include "Platform/App/MoviePlayer.h"
#include "Platform/App/Screen.h"
#include "Platform/App/ScriptedRun.h"
#include "Platform/App/TouchScript.h"
#include "Platform/App/SdlEventSource.h"
#include "Platform/App/StartupTrace.h"
#include "Platform/GLContext/FrameSink.h"
#include "Platform/GLContext/HeadlessGLHost.h"
#include "Platform/GLContext/SdlGLHost.h"
#include "Platform/URLLoading/URLConnection.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace
{
PlatformSettings s_RunSettings;
}

const PlatformSettings& GetRunSettings()
{
    return s_RunSettings;
}

int RunApplication(const PlatformConfig& config, const DelegateFactory& makeDelegate)
{
    const PlatformSettings& settings = config.settings;
    s_RunSettings = settings;
    TraceStartupStep("process loaded, settings read");
    const Size points = config.screenPoints;
    const float scale = config.screenScale > 0.0f ? config.screenScale : 1.0f;

    // A touch script that cannot be read stops the start: a run it would not
    // drive is no use to whoever wrote it.
    const bool scripted = !settings.touchScript.empty();
    TouchScript touchScript;
    if (scripted)
    {
        std::string scriptError;
        if (!LoadTouchScript(settings.touchScript, touchScript, scriptError))
        {
            std::printf("Error: touch script %s\n", scriptError.c_str());
            std::fflush(stdout);
            return 1;
        }
    }
    // So does a services file that is not there: the run would quietly have
    // no services, and whoever named the file would not learn why.
    if (!settings.servicesFile.empty())
    {
        std::error_code error;
        if (!std::filesystem::is_regular_file(settings.servicesFile, error) || !std::ifstream(settings.servicesFile))
        {
            std::printf("Error: QUARN_SERVICES=%s names no readable file\n", settings.servicesFile.c_str());
            std::fflush(stdout);
            return 1;
        }
    }
    bool headless = settings.headless || scripted;

    std::unique_ptr<SdlEventSource> window;
    std::unique_ptr<HeadlessEventSource> noWindow;
    std::unique_ptr<GLHost> host;
    // A headless host whose display is still being set up on its own thread.
    HeadlessGLHost* settingUp = nullptr;
    std::string error;
    if (!headless)
    {
        window = SdlEventSource::Create(points, scale, config.title, &error);
        if (window)
        {
            // A display without OpenGL ES 1.1 (a remote one, say) is no use:
            // find out now, while a headless run can still take over.
            // The context made to find out is the engine's first.
            auto windowHost = std::make_unique<SdlGLHost>(window->GetWindow());
            if (windowHost->Probe())
                host = std::move(windowHost);
            else
            {
                error = windowHost->GetError();
                windowHost.reset();
                window.reset();
            }
        }
        if (!window)
        {
            headless = true;
            std::printf("No window (%s): running headless for %" PRIu64 " frames\n", error.c_str(),
                settings.FrameLimitFor(true));
        }
    }
    if (headless)
    {
        noWindow = std::make_unique<HeadlessEventSource>();
        noWindow->Inject(config.script);
        noWindow->Inject(touchScript.events);
        const int width = static_cast<int>(std::lround(points.width * scale));
        const int height = static_cast<int>(std::lround(points.height * scale));
        // Loading the driver is most of a start's wait for GL: it goes on
        // beside the managed runtime's start and the engine's first managers,
        // and the first ask for the default host waits for it. (The runtime's
        // own library loads wait for the driver's: the loader has one lock.
        // What overlaps is the runtime's work after them, and the driver's
        // context set-up after its load.)
        std::unique_ptr<HeadlessGLHost> headlessHost = HeadlessGLHost::Start(width, height, &error);
        settingUp = headlessHost.get();
        host = std::move(headlessHost);
        if (!host)
            std::printf("No OpenGL ES 1.1 without a window: %s\n", error.c_str());
    }
    std::fflush(stdout);
    EventSource& events = window ? static_cast<EventSource&>(*window) : *noWindow;

    uint64_t frameLimit = settings.FrameLimitFor(headless);
    // Unless told otherwise, a scripted run lasts until its last row has shown.
    if (scripted && settings.frameLimit == 0 && frameLimit < touchScript.lastFrame + 1)
        frameLimit = touchScript.lastFrame + 1;
    FrameSink sink;
    if (!settings.saveFramesFolder.empty())
        sink.SetSaveFolder(settings.saveFramesFolder, frameLimit);
    const std::string shotFolder = settings.saveFramesFolder.empty() ? std::string(".") : settings.saveFramesFolder;
    for (const TouchScriptShot& shot : touchScript.shots)
        sink.AddNamedShot(shot.frameNumber, shotFolder, shot.name);
    const bool readBack = !settings.saveFramesFolder.empty() || !touchScript.shots.empty();
    if (scripted)
    {
        BeginScriptedRun(touchScript.hasSeed ? touchScript.seed : 0, settings.pendingWorkSeconds);
        std::printf("Touch script %s: %zu events, %zu shots, seed %u, %" PRIu64 " frames\n", settings.touchScript.c_str(),
            touchScript.events.size(), touchScript.shots.size(), GetScriptedRunSeed(), frameLimit);
    }
    // The run's screen lasts as long as the run: the one before it comes back.
    const Screen before = Screen::GetMain();
    Screen::SetMain(points, scale);
    SetCurrentDeviceProfile(DeviceProfileForMachine(settings.deviceMachine));
    MoviePlayer::SetPlaybackSeconds(settings.movieSeconds);
    if (!settings.certificateAuthorities.empty() && !SetExtraCertificateAuthorities(settings.certificateAuthorities))
        std::printf("QUARN_CA_BUNDLE=%s holds no readable certificate; web requests trust the system's alone\n",
            settings.certificateAuthorities.c_str());

    int exitCode = 1;
    s_RunSettings = settings;
    TraceStartupStep(settingUp ? "platform layer, EGL display begun" : "platform layer and EGL display");
    {
        Application app(events);
        app.SetFrameLimit(frameLimit);
        // The window and the saved frames turn with the phone.
        auto turn = [&window, &host](DeviceOrientation held) {
            if (host)
                host->SetPresentOrientation(static_cast<int>(held));
            if (window)
                window->SetHeldOrientation(held);
        };
        turn(Device::GetCurrent().GetHeldOrientation());
        Device::GetCurrent().SetHeldOrientationListener(turn);
        if (host)
        {
            host->SetFrameSink(readBack ? &sink : nullptr);
            host->SetPresentListener([&app] { app.FramePresented(); });
            if (settingUp)
            {
                GLHost::SetDefaultWhenReady([settingUp]() -> GLHost* {
                    const bool ready = settingUp->WaitUntilReady();
                    TraceStartupStep("waited for the EGL display");
                    if (ready)
                        return settingUp;
                    std::printf("No OpenGL ES 1.1 without a window: %s\n", settingUp->GetError().c_str());
                    std::fflush(stdout);
                    return nullptr;
                });
            }
            else
                GLHost::SetDefault(host.get());
        }
        std::unique_ptr<ApplicationDelegate> delegate = makeDelegate ? makeDelegate() : nullptr;
        if (delegate)
            exitCode = app.Run(*delegate);
        if (ScriptedRunFailed())
            exitCode = 1;
        delegate.reset();
        Device::GetCurrent().SetHeldOrientationListener(nullptr);
        if (host)
        {
            host->SetPresentListener(nullptr);
            host->SetFrameSink(nullptr);
        }
    }
    sink.Close();
    // A run that never asked for GL still says when the display could not be set up.
    GLHost::GetDefault();
    GLHost::SetDefault(nullptr);
    host.reset();
    window.reset();
    EndScriptedRun();
    Screen::SetMain(before.GetBounds().size, before.GetScale());
    s_RunSettings = PlatformSettings();
    return exitCode;
}

int ApplicationMain(int, char**, const DelegateFactory& makeDelegate)
{
    PlatformConfig config;
    config.settings = PlatformSettings::FromEnvironment();
    // The screen is the device's: a 1x phone draws half as many pixels a side.
    config.screenScale = DeviceProfileForMachine(config.settings.deviceMachine).screenScale;
    for (const std::string& warning : config.settings.warnings)
        std::printf("%s\n", warning.c_str());
    return RunApplication(config, makeDelegate);
}

std::string GetMainBundlePath()
{
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : executable.parent_path().string();
}
