#include "Runtime/Misc/Player/PlayerState.h"

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Misc/Player/PlayerPrefs.h"
#include "Runtime/Misc/Player/PlayerSettings.h"
#include "Runtime/Utilities/StartupSteps.h"

namespace
{
int gPlayerPause = kPlayerRunning;
int gTargetFrameRate = -1;
bool gPlayerInitialized = false;
// The player's start-up has got through: the global settings are loaded.
bool gEngineInitialized = false;
LoadedLevelState gLoadedLevelState;
// A script's frame rate lasts its engine start, also where the engine ends
// without the player's end (a test program's suites, a program that owns
// the engine): the next start reads the unset rate, as a new process does.
bool gTargetFrameRateSet = false;

void ForgetTargetFrameRate()
{
    gTargetFrameRate = -1;
}

// "OnApplicationPause" to every active game object.
void SendApplicationPause(bool paused)
{
    MessageData data(paused, kMessageDataBool);
    SendMessageToActiveGameObjects(kApplicationPause, data);
}
} // namespace

// ---- Start-up state ----

bool IsPlayerEngineInitialized()
{
    return gEngineInitialized;
}

void SetPlayerEngineInitialized(bool initialized)
{
    gEngineInitialized = initialized;
}

bool IsGlobalManagerLoaded(int slot)
{
    if (GetManagerFromTableOrNull(slot) != nullptr)
        return true;
    return gEngineInitialized && GetManagerTable().classIDs[slot] == -1;
}

bool IsPlayerInitialized()
{
    return gPlayerInitialized;
}

void SetPlayerInitialized(bool initialized)
{
    gPlayerInitialized = initialized;
}

void ResetPlayerState()
{
    gPlayerInitialized = false;
    gEngineInitialized = false;
    gPlayerPause = kPlayerRunning;
    gTargetFrameRate = -1;
    gLoadedLevelState = LoadedLevelState();
}

// ---- Levels ----

void LoadedLevelState::Reset(int index)
{
    keepSet.clear();
    loadedLevelIndex = index;
}

LoadedLevelState& GetLoadedLevelState()
{
    return gLoadedLevelState;
}

void MarkDontDestroyOnLoad(Object* object)
{
    gLoadedLevelState.keepSet.insert(object ? object->GetInstanceID() : 0);
}

void MarkDontDestroyOnLoadIfPlaying(Object* object)
{
    if (IsWorldPlaying() && object)
        MarkDontDestroyOnLoad(object);
}

int GetLoadedLevelIndex()
{
    return gLoadedLevelState.loadedLevelIndex;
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

    if (AudioManager* audio = GetAudioManagerPtr())
        audio->SetPause(state);
    // The first frame after the change is not measured, so the pause is not
    // counted as game time.
    if (TimeManager* time = GetTimeManagerPtr())
        time->UseDefaultDeltaNextFrame();

    switch (state)
    {
    case kPlayerPausedWithNotification:
        if (ScreenManager* screen = GetScreenManagerPtr())
        {
            screen->SetCursorInsideWindow(false);
            screen->SetCursorLock(false);
        }
        gPlayerPause = kPlayerPausedWithNotification;
        SendApplicationPause(true);
        break;
    case kPlayerPaused:
        gPlayerPause = kPlayerPaused;
        break;
    case kPlayerRunning:
        gPlayerPause = kPlayerRunning;
        SendApplicationPause(false);
        break;
    default:
        break;
    }
}

void PlayerPause(bool pause)
{
    SetPlayerPause(pause ? kPlayerPausedWithNotification : kPlayerRunning);
    PlayerPrefsSync();
    SaveDeferredUserFiles(SaveUrgency::kDuringPlay);
}

bool GetRunInBackground()
{
    PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings && settings->GetRunInBackground();
}

void SetRunInBackground(bool run)
{
    PlayerSettings* settings = GetPlayerSettingsPtr();
    if (!settings || settings->GetRunInBackground() == run)
        return;
    settings->SetRunInBackground(run);
    if (run)
        SetPlayerPause(kPlayerRunning);
}

void SetPlayerPauseStateOnly(int state)
{
    gPlayerPause = state;
}

// ---- Frame rate ----

int GetTargetFrameRate()
{
    return gTargetFrameRate;
}

void SetTargetFrameRate(int frameRate)
{
    BeginStartupStep(gTargetFrameRateSet, &ForgetTargetFrameRate);
    gTargetFrameRate = frameRate;
}
