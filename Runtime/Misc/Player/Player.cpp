#include "Runtime/Misc/Player/Player.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"

namespace
{
const char* const kMainDataName = "mainData";

int gPlayerPause = kPlayerRunning;
int gTargetFrameRate = -1;
bool gPlayerInitialized = false;
// PlayerInitEngineNoGraphics has got through: the global settings are loaded.
bool gEngineInitialized = false;
LoadedLevelState gLoadedLevelState;

// Whether the global manager of `slot` has been loaded. A slot whose class is
// not part of the engine yet counts as loaded once the engine has started.
bool IsGlobalManagerLoaded(int slot)
{
    if (GetManagerFromTableOrNull(slot) != nullptr)
        return true;
    return gEngineInitialized && GetManagerTable().classIDs[slot] == -1;
}

void SendToActiveGameObjects(const MessageIdentifier& message, MessageData data)
{
    SendMessageToActiveGameObjects(message, data);
}
} // namespace

void LoadedLevelState::Reset(int index)
{
    keepSet.clear();
    loadedLevelIndex = index;
}

LoadedLevelState& GetLoadedLevelState()
{
    return gLoadedLevelState;
}

// ---- Start-up ----

bool PlayerInitEngineNoGraphics(const std::string& dataFolder, const std::string& bundlePath)
{
    SetMainThreadID(CurrentThreadID());

    if (!IsFileCreated(AppendPathName(dataFolder, kMainDataName)))
    {
        ConsolePrintf("No mainData file was found, quitting player!\n");
        return false;
    }

    new PathNamePersistentManager(0, 2);
    SetBasePath(dataFolder);
    GetPersistentManager().SetPathRemap("library/quarn default resources", AppendPathName(bundlePath, "Data/quarn default resources"));

    gEngineInitialized = true;
    return true;
}

bool PlayerInitEngineGraphics()
{
    return true;
}

void PlayerLoadFirstLevel()
{
    gLoadedLevelState.Reset(0);
    if (TimeManager* time = GetTimeManagerPtr())
        time->ResetTime();
}

bool IsPlayerInitialized()
{
    return gPlayerInitialized;
}

void SetPlayerInitialized(bool initialized)
{
    gPlayerInitialized = initialized;
}

// ---- Pause ----

int GetPlayerPause()
{
    return gPlayerPause;
}

void SetPlayerPause(int state)
{
    if (state == gPlayerPause || (gPlayerPause == kPlayerPausedWithNotification && state == kPlayerPaused))
        return;
    if (!IsGlobalManagerLoaded(kBuildSettingsManager))
        return;

    // The audio manager pauses and resumes its sources here once it exists.
    // The first frame after the change is not measured, so the pause is not
    // counted as game time.
    if (TimeManager* time = GetTimeManagerPtr())
        time->UseDefaultDeltaNextFrame();

    switch (state)
    {
    case kPlayerPausedWithNotification:
        // The screen manager releases the cursor here once it exists.
        gPlayerPause = kPlayerPausedWithNotification;
        SendToActiveGameObjects(kApplicationPause, MessageData(true, kMessageDataBool));
        break;
    case kPlayerPaused:
        gPlayerPause = kPlayerPaused;
        break;
    case kPlayerRunning:
        // The input's resume hook runs here once the input manager exists.
        gPlayerPause = kPlayerRunning;
        SendToActiveGameObjects(kApplicationPause, MessageData(false, kMessageDataBool));
        break;
    default:
        break;
    }
}

int GetTargetFrameRate()
{
    return gTargetFrameRate;
}

void SetTargetFrameRate(int frameRate)
{
    gTargetFrameRate = frameRate;
}

// ---- Quit and shutdown ----

bool PlayerPrepareQuit(bool force)
{
    if (!IsGlobalManagerLoaded(kPlayerSettingsManager))
        return true;

    SetQuitRequested(true);
    SendToActiveGameObjects(kApplicationQuit, MessageData());
    if (!force && !IsQuitRequested())
        return false;

    if (GameManager* network = GetManagerFromTableOrNull(kNetworkManager))
        network->OnPlayerQuit();
    if (GameManager* masterServer = GetManagerFromTableOrNull(kMasterServerInterfaceManager))
        masterServer->OnPlayerQuit();
    // The screen manager shows and frees the cursor here once it exists.
    return true;
}

bool PlayerCleanup(bool cleanupEverything, bool forceQuit)
{
    gPlayerPause = kPlayerPausedWithNotification;
    if (!PlayerPrepareQuit(forceQuit))
    {
        gPlayerPause = kPlayerRunning;
        return false;
    }

    // Player preferences are written out here once they exist.
    if (cleanupEverything && IsMonoRuntimeInitialized())
        ShutdownMonoRuntime();
    // The input manager shuts its devices down here once it exists.

    delete GetPersistentManagerPtr();
    gEngineInitialized = false;
    return true;
}
