#include "ApplicationMain.h"

#include "Platform/App/DeviceIdentity.h"
#include "Platform/App/MoviePlayer.h"
#include "Platform/App/Screen.h"
#include "Platform/App/ScriptedRun.h"
#include "Platform/App/ServiceSettings.h"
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

namespace
{
PlatformSettings s_RunSettings;

// Makes the folder frames are saved in (and its parents); why it cannot be
// one, as the rest of a sentence that begins with its path, "" when it is.
std::string PrepareSaveFolder(const std::string& folder)
{
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(folder, error);
    if (std::filesystem::is_directory(status))
        return std::string();
    if (std::filesystem::exists(status))
        return "is not a folder";
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(folder, error)))
        return "is a link that leads to no folder";
    std::filesystem::create_directories(folder, error);
    if (error)
        return "cannot be made (" + error.message() + ")";
    return std::string();
}
} // namespace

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

    // Every file a setting names is looked at before anything starts, and
    // each one that is not what it should be gets a line naming it. A touch
    // script or a services file that cannot be used stops the start: a run
    // the script would not drive is no use to whoever wrote it, and a run
    // without its services would fail much later, far from the cause.
    bool stop = false;
    const bool scripted = !settings.touchScript.empty();
    TouchScript touchScript;
    if (scripted)
    {
        std::string scriptError;
        if (!LoadTouchScript(settings.touchScript, touchScript, scriptError))
        {
            std::printf("Error: touch script %s\n", scriptError.c_str());
            stop = true;
        }
    }
    const std::string servicesPath = settings.servicesFile.empty() ? ServiceSettingsBesideExecutable() : settings.servicesFile;
    const std::string servicesName = settings.servicesFile.empty() ? "the service settings " + servicesPath : "QUARN_SERVICES=" + servicesPath;
    // Shared: the store plug-ins and the network services read this reading.
    const std::shared_ptr<const ServiceSettings> services = ServiceSettings::LoadShared(servicesPath);
    if (!settings.servicesFile.empty() && services->missing)
    {
        std::printf("Error: %s is missing\n", servicesName.c_str());
        stop = true;
    }
    else if (!services->problem.empty())
    {
        std::printf("Error: %s %s\n", servicesName.c_str(), services->problem.c_str());
        stop = true;
    }
    std::fflush(stdout);
    if (stop)
        return 1;
    bool headless = settings.headless || scripted;
    std::string headlessReason = headless ? settings.headlessReason : std::string();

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
            headlessReason = "No window (" + error + ")";
        }
    }
    // Frames that cannot be saved are no reason not to run: said once, here.
    std::string saveFolder = settings.SaveFramesFolderFor(headless);
    if (!saveFolder.empty())
    {
        const std::string problem = PrepareSaveFolder(saveFolder);
        if (!problem.empty())
        {
            const char* setting = settings.saveFramesFolder.empty() ? "QUARN_HEADLESS_SAVE_FRAMES" : "QUARN_SAVE_FRAMES";
            std::printf("%s=%s %s; no frame is saved there\n", setting, saveFolder.c_str(), problem.c_str());
            saveFolder.clear();
        }
    }
    if (!headlessReason.empty())
    {
        const std::string where = saveFolder.empty() ? std::string() : "; frames are saved in " + saveFolder;
        std::printf("%s: running headless for %" PRIu64 " frames%s\n", headlessReason.c_str(), settings.FrameLimitFor(true), where.c_str());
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
    if (!saveFolder.empty())
        sink.SetSaveFolder(saveFolder, frameLimit);
    // A script's shots go where it was told, or where it runs: each that
    // cannot be saved says so.
    const std::string shotFolder = settings.saveFramesFolder.empty() ? std::string(".") : settings.saveFramesFolder;
    for (const TouchScriptShot& shot : touchScript.shots)
        sink.AddNamedShot(shot.frameNumber, shotFolder, shot.name);
    const bool readBack = !saveFolder.empty() || !touchScript.shots.empty();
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
    std::string authoritiesProblem;
    if (!settings.certificateAuthorities.empty() && !SetExtraCertificateAuthorities(settings.certificateAuthorities, &authoritiesProblem))
        std::printf("QUARN_CA_BUNDLE=%s %s; web requests trust the system's certificate authorities alone\n",
            settings.certificateAuthorities.c_str(), authoritiesProblem.c_str());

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
