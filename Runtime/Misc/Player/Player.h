#pragma once

// The player: the engine's start-up from the bundle's data folder, the
// loading of levels, and its shutdown when the game quits or the platform
// ends it. The small global state it keeps (the pause state, the loaded
// level, whether start-up has finished) is in PlayerState.h.
//
// The shell (PlatformDependent/iPhonePlayer) starts the player once, pauses
// and resumes it, and runs PlayerLoop between start-up and shutdown.
//
// Main thread only.

#include "Runtime/Misc/Player/PlayerLevels.h"
#include "Runtime/Misc/Player/PlayerState.h"

#include <string>
#include <vector>

// ---- Start-up ----

// The engine without graphics: records the main thread, checks that the data
// folder holds "mainData", creates the persistent manager, sets the base
// path, remaps the default resources into the bundle's data folder,
// initialises the engine and preloads the global settings managers. False,
// after printing why, on failure.
bool PlayerInitEngineNoGraphics(const std::string& dataFolder, const std::string& bundlePath);
// The graphics side, after the graphics device exists: the engine's graphics
// initialisation and every global manager. False, after printing why.
bool PlayerInitEngineGraphics();
// Loads the first level and waits until it is integrated: level 0 (the scene
// stored in "mainData") when levelName is empty, otherwise the build's level
// of that name (any case). False, after printing the build's level names,
// when the build has no such level.
bool PlayerLoadFirstLevel(const std::string& levelName = std::string());

// ---- Levels ----

// The main-thread end of a replacing level load: the objects marked to keep,
// and everything they reference, survive the scene's destruction (active
// game objects among them are inactive meanwhile); the new level is
// integrated; every active game object gets "OnLevelWasLoaded" with the
// index; the time since level load starts again. The preload manager calls
// it through PlayerCompleteLevelLoad.
void CompleteLevelLoad(LoadedLevelState& state, int levelIndex, const std::string& sceneFile, const std::vector<int>& loadedObjects);
// CompleteLevelLoad on the player's state; start-up installs it as the
// preload manager's completion of replacing loads.
void PlayerCompleteLevelLoad(int levelIndex, const std::string& sceneFile, const std::vector<int>& loadedObjects);
// ---- Quit and shutdown ----

// Quit notification: sets the quit request and sends "OnApplicationQuit" to
// every active game object. Without force a script that cancelled the quit
// in its handler makes it answer false (and nothing else happens); otherwise
// the network managers are told and loading stops. True at once when the
// global settings were never loaded.
bool PlayerPrepareQuit(bool force);
// Shutdown: pauses with notification, prepares the quit (false, running on,
// when a script cancelled it and the quit is not forced), then stops loading,
// cleans up the engine and the managed runtime (with cleanupEverything) and
// deletes the persistent manager. The shell always forces.
bool PlayerCleanup(bool cleanupEverything, bool forceQuit);
