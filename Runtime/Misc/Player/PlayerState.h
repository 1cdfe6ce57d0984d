#pragma once

// The player's small global state: the pause state and what changing it
// does, the loaded level with the objects that survive level loads, whether
// the engine and the player have started, and the target frame rate value.
// The player's start-up and shutdown (Player.h) set it; scripts, the shell
// and the store plug-ins read and change it without needing the start-up.
//
// Main thread only.

#include <set>

class Object;

// ---- Start-up state ----

// Set by the player's start-up once the global settings are loaded, cleared
// by its shutdown.
bool IsPlayerEngineInitialized();
void SetPlayerEngineInitialized(bool initialized);
// Whether the global manager of the table slot has been loaded. A slot whose
// class is not part of the engine yet counts as loaded once the engine has
// started.
bool IsGlobalManagerLoaded(int slot);
// Set as the last step of start-up.
bool IsPlayerInitialized();
// The player's small state as a new process has it (not initialized, not
// paused, no target frame rate, no level loaded): the end of the player's
// clean-up, so that a player started after it in the same process starts
// from there.
void ResetPlayerState();
void SetPlayerInitialized(bool initialized);

// ---- Levels ----

// The loaded level and the objects marked to survive replacing level loads.
struct LoadedLevelState
{
    // Build index of the level last loaded by a replacing load; -1 before the
    // first level, 0 once "mainData" is loaded.
    int loadedLevelIndex = -1;
    // Instance IDs of the objects to keep.
    std::set<int> keepSet;

    // Empties the keep set and sets the index.
    void Reset(int index);
};
LoadedLevelState& GetLoadedLevelState();
// Adds the object's instance ID (0 for null) to the keep set.
void MarkDontDestroyOnLoad(Object* object);
// The same, for a live object while the world is playing.
void MarkDontDestroyOnLoadIfPlaying(Object* object);
int GetLoadedLevelIndex();

// ---- Pause ----

// The pause state. While it is not running the shell runs no frames.
enum PlayerPauseState
{
    kPlayerRunning = 0,
    kPlayerPaused = 1,
    // Paused with notification: the application is inactive, a modal platform
    // screen is up, or the player is quitting.
    kPlayerPausedWithNotification = 2,
};

// A PlayerPauseState.
int GetPlayerPause();
// Changes the pause state and tells every active game object
// ("OnApplicationPause" true when entering 2, false when returning to 0).
// Paused (1) does not override paused with notification (2); nothing changes
// before the engine is initialised.
void SetPlayerPause(int state);
// Only the state, without what SetPlayerPause does: the shutdown's pause,
// which stops the frames while the quit is asked for.
void SetPlayerPauseStateOnly(int state);
// Pauses (with notification) or resumes the player, and writes the
// preferences out: the shell's answer to the application leaving and
// regaining the foreground, and the store plug-ins' around their modal
// screens.
void PlayerPause(bool pause);

// The player setting runInBackground (false without player settings).
bool GetRunInBackground();
// Stores a changed value; turning it on also resumes the player.
void SetRunInBackground(bool run);

// ---- Frame rate ----

// The value scripts set as their target frame rate; -1 until set. Stored and
// returned only: the frame pacing does not read it.
int GetTargetFrameRate();
void SetTargetFrameRate(int frameRate);
