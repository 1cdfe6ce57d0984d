#pragma once

// The engine's start-up, level and shutdown glue: it initialises the class and
// message tables, loads the global managers from the global settings file
// ("mainData") into the manager table, checks that each manager exists once,
// finishes level loads (destroying the previous level, installing the new
// level's managers, integrating what the loading thread read, merging the
// lightmaps of levels loaded on top, closing level files) and destroys every
// object in a fixed order at shutdown.
//
// The player calls, in this order:
//
//     InitializeEngine ()                          // ClassRegistration.h
//     PreloadGlobalManagers ("mainData")           // slots 0, 1, 11, 6, 13
//     PreloadScriptManager ("mainData")            // slot 5 (optional)
//     ... the graphics device ...
//     InitializeEngineGraphics ()                  // ClassRegistration.h
//     PlayerLoadGlobalManagers ("mainData")        // slots 0 to 16
//     ResolveLevelGameManagers ({})                // default level managers
//     ... the first level (PreloadManager.h, load mode 2, ends in FinishLevelLoad) ...
//     ... frames; level loads end in DestroyLevelObjects + FinishLevelReplace
//         (replacing) or ReleaseLevelFile (additive) ...
//     CleanupEngine ()                             // ClassRegistration.h
//
// Everything here runs on the main thread. A persistent manager must exist
// (PersistentManager.h) for everything that reads files.

#include <string>
#include <vector>

class GameManager;

// ---- Global managers ----

// Loads the managers that are needed before the graphics device exists
// (player, input, build, render and quality settings: slots 0, 1, 11, 6, 13)
// from local ID slot + 1 of path. A slot whose class is not registered is
// skipped. Empty on success, else "Could not preload global game manager #%i".
std::string PreloadGlobalManagers(const std::string& path);
// Loads the script manager (slot 5) stored at its local ID of path, and with
// it the script assemblies, which need no graphics device: a start whose
// display is still being set up on another thread reads them meanwhile.
// Nothing when path stores no script manager there (PlayerLoadGlobalManagers
// then reports it or makes the default, as without this call).
void PreloadScriptManager(const std::string& path);
// Fills slots 0 to 16: the manager stored at local ID slot + 1 of path, or a
// default one when nothing or no global manager is stored there; a slot whose
// class is not registered stays empty. Then checks the table and, on success,
// restarts the instance-ID counters (persistent IDs above 10000, run-time IDs
// below -10000). Empty on success, else the error ("Could not load global
// game manager #%i\n" or "PlayerLoadGlobalManagers: %s\n" with the report of
// CheckGlobalManagers).
std::string PlayerLoadGlobalManagers(const std::string& path);
// Rebuilds the whole table from the live managers: a slot gets the one live
// manager of its class. For global slots the report names each class with no
// live manager (" Missing " + name) or several (" Too many instances of " +
// name), whose slots stay empty; level slots are left empty without a report.
std::string CheckGlobalManagers();
// A new run-time manager of classID with default values, awoken (mode 0) and
// named after its class; null when the class cannot be produced or is no manager.
GameManager* CreateDefaultGameManager(int classID);

// ---- Levels ----

// Installs managers after a load: each of managerIDs is dereferenced (so a
// queued thread-read one is integrated and awoken now, in list order); then
// every slot gets the live manager of exactly its class, a default one when
// there is none, or, when there are several (an error is logged), the one it
// held before if that is among them.
void ResolveLevelGameManagers(const std::vector<int>& managerIDs);
// The game objects of the current scene: not persistent and without hide flag
// 4, in ID-map order.
std::vector<int> CollectSceneObjectIDs();
// The level managers in the manager table.
std::vector<int> CollectLevelManagerIDs();
// Destroys the current level before a replacing load completes: every scene
// game object (CollectSceneObjectIDs; so objects the player marked with hide
// flag 4 survive), then the level managers; then tells the physics manager.
void DestroyLevelObjects();
// Completes a load that replaced the level (after DestroyLevelObjects):
// installs the new managers first, integrates every other object read for the
// level, closes the level file (unless it came from a downloaded stream),
// keeps the running global managers, collects unused assets and resets what
// depends on the scene.
void FinishLevelReplace(const std::string& levelPath, const std::vector<int>& managerIDs);
// Completes the first level, read from levelPath ("mainData" unless start-up
// named another level): replaces the default level managers, integrates the
// level and closes the level file and "mainData" (the global managers stay
// alive).
void FinishLevelLoad(const std::string& levelPath, const std::vector<int>& managerIDs);
// Completes a load on top of the running level, after the caller integrated
// every thread-read object: merges the level's lightmaps into the scene's,
// keeps the running global managers and closes the level file.
void ReleaseLevelFile(const std::string& levelPath, const std::vector<int>& levelObjectIDs);

// Looks for the level's LightmapSettings among levelObjectIDs; when it holds
// lightmaps, shifts the level's lightmap indices past the scene's lightmaps
// and appends its lightmaps to the scene's; then destroys it.
void MergeAdditiveLightmaps(const std::vector<int>& levelObjectIDs);
// Adds the scene's lightmap count to the lightmap index of every lightmapped
// renderer among objectIDs (looked up, never loaded) and tells terrain
// scripts by "ShiftLightmapIndex". A shifted index past the last lightmap is
// reported and the renderer is left without a lightmap.
void ShiftLightmapIndices(const std::vector<int>& objectIDs);

// ---- Shutdown ----

// Destroys every object, in passes over the objects alive at the start of
// each: scene game objects not marked with hide flag 4, then every other
// game object that belongs to no file; under the object-creation lock every
// object that is not a manager (unmarked first), then the managers of slots
// 20 down to 1, then whatever is left. Only CleanupEngine calls it.
void DestroyAllObjects();
