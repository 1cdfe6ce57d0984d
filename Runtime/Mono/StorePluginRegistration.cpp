#include "Runtime/Mono/StorePluginRegistration.h"

#include "External/StorePlugins/SocialBridge.h"
#include "External/StorePlugins/StorePlugins.h"
#include "Platform/App/Application.h"
#include "Platform/App/DeviceIdentity.h"
#include "Platform/App/PendingWork.h"
#include "Platform/App/PlatformSettings.h"
#include "Platform/App/ScriptedRun.h"
#include "Platform/App/ServiceSettings.h"
#include "Platform/Preferences/PreferencesStore.h"
#include "Runtime/Misc/Player/PlayerState.h"
#include "Runtime/Misc/Player/ScriptMessageQueue.h"
#include "Runtime/Misc/Player/WebRequestSettings.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/LogAssert.h"

#include <dlfcn.h>

#include <filesystem>

namespace
{
void LogScreenLine(const char* text)
{
    LogDebugMessageString(text, 0, __FILE__, __LINE__, kLog);
}

// The social clients resume the player from their worker thread when a
// login ends: that call waits for the main thread's loop.
void PausePlayer(bool pause)
{
    if (IsMainThread())
        PlayerPause(pause);
    else if (Application* application = Application::Get())
        application->PerformOnMainThread([pause] { PlayerPause(pause); }, false);
}

// The scoreboard state and the social logins live beside the player's
// preferences.
std::string FileBesidePreferences(const char* name)
{
    const std::string preferences = PreferencesStore::DefaultPath();
    if (preferences.empty())
        return std::string();
    return (std::filesystem::path(preferences).parent_path() / name).string();
}

const StorePluginHooks kStorePluginHooks = { &PostScriptMessage, &PausePlayer, &LogScreenLine };
const PendingWorkHooks kPendingWorkHooks = { &GetStorePluginRequestsInFlight, &GetStorePluginRequestNamesInFlight };
const Application::OverlayHooks kOverlayHooks = { &CloseStorePluginScreen };
} // namespace

void RegisterStorePlugins()
{
    SetStorePluginHooks(&kStorePluginHooks);
    SetPendingWorkHooks(&kPendingWorkHooks);

    // The bindings find the entry points in this executable's dynamic symbols;
    // one that a link left out would only fail when a script first calls it.
    size_t count = 0;
    const StorePluginSymbol* symbols = GetStorePluginSymbols(count);
    for (size_t i = 0; i < count; ++i)
        if (dlsym(RTLD_DEFAULT, symbols[i].name) != symbols[i].address)
            LogDebugMessageString(std::string("Store plug-in entry point ") + symbols[i].name + " is not exported by this executable", 0, __FILE__,
                                  __LINE__, kError);

    const std::shared_ptr<const ServiceSettings> shared = ServiceSettings::LoadShared(DefaultServiceSettingsPath());
    const ServiceSettings& services = *shared;
    if (!services.error.empty())
        LogDebugMessageString(services.error, 0, __FILE__, __LINE__, kError);
    SetStorePluginServiceSettings(std::shared_ptr<const nlohmann::json>(shared, &services.values));
    std::string webProblems;
    SetWebRequestServiceSettings(ReadWebRequestServiceSettings(services.values, webProblems));
    if (!webProblems.empty())
        LogDebugMessageString(webProblems, 0, __FILE__, __LINE__, kError);
    const PlatformSettings platform = PlatformSettings::FromEnvironment();
    const DeviceProfile device = DeviceProfileForMachine(platform.deviceMachine);
    ConfigureScoreboardService(services.Find("scoreboard"), device.systemVersion, FileBesidePreferences("scoreboard.json"));
    ConfigureSocialServices(services.Find("friends"), services.Find("chatter"), FileBesidePreferences("social-logins.json"));
    // A screen is drawn over the paused game (and its rows go to the log)
    // until the next tap, click or key press closes it, in a window or a run
    // a touch script drives; a headless run without one has nobody to press
    // anything, so its screens close at once.
    Application* application = Application::Get();
    const bool pressable = application != nullptr && (application->HasWindow() || IsScriptedRun());
    SetStorePluginScreensCloseAtOnce(!pressable);
    if (application != nullptr)
        application->SetOverlayHooks(pressable ? &kOverlayHooks : nullptr);
}
