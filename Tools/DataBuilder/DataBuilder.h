#pragma once

// The data-building tool: turns the content sources (ContentProject.h) into
// the player's data folder, through the engine's own class registry,
// transfer functions and serialized-file writer.
//
// What it writes, for a build of n levels:
//   mainData                 the global managers (manager-table slot i at
//                            local ID i + 1; every registered one, from its
//                            source or with its defaults), then level 0 from
//                            local ID 18: its level managers first, then its
//                            other objects in source order
//   level0 .. level{n-2}     levels 1 .. n-1, level managers first, from local ID 1
//   sharedassets{i}.assets   the asset-group objects and shaders that level i is
//                            the first to reach through references (an empty
//                            file when none); every shader is reached through
//                            the ScriptMapper of mainData, which lists them all
//   quarn default resources  the objects of Content/Builtin, at the local IDs of
//                            the engine's built-in table (only when there are any)
// Script behaviours get their managed instance from the assemblies that
// Settings/MonoManager.json names, loaded from the data folder's "Managed"
// folder (so the scripts are built first), and their script's fields are
// filled like any other fields. The managed runtime starts once per process.
// Every build writes into a temporary folder inside the data folder and moves
// the files into place only when nothing failed, so an error leaves the data
// folder as it was; files of levels that the build no longer has are removed.
// Other files in the data folder (the "Managed" assemblies) are left alone.
//
// Main thread; one build at a time (it installs the process's persistent manager).

#include "Tools/DataBuilder/ContentProject.h"

#include <string>
#include <vector>

// Builds the class registry once per process: the engine's start-up list, the
// audio filters and reverb zones (which the player's list leaves out), then
// registerExtraClasses (tests add their own classes; may be null), the class
// matrix, the message identifiers, the manager table's class IDs and the
// default tags and layers, and starts the physics kit (the physics settings
// go through it). Later calls do nothing.
void InitializeDataBuilderEngine(void (*registerExtraClasses)() = nullptr);

// Builds dataFolder from contentFolder. False when anything failed: messages
// then holds every error found (each naming its file, object and field) and
// the data folder is untouched.
bool BuildDataFolder(const std::string& contentFolder, const std::string& dataFolder, BuildMessages& messages);

// The folder where generated sounds (SoundGenerator.h) are kept between
// builds; empty (the default) makes each build generate them afresh in a
// temporary folder of its own.
void SetSoundCacheFolder(const std::string& folder);

// The JSON of a new object of className (its defaults, as a source would give
// them). False with error set for unknown and abstract classes.
bool DescribeClassDefaults(const std::string& className, Json& out, std::string& error);

// The JSON of a script behaviour of the script asset that scriptReference
// names as a scene does ("Assets/Scripts:Ball"): its fields, the script's
// included, at the values a new one has. The script assets and the Mono
// manager's assembly list come from contentFolder, the assemblies from the
// "Managed" folder of dataFolder, as in a build. False with messages set.
bool DescribeScriptDefaults(const std::string& scriptReference, const std::string& contentFolder, const std::string& dataFolder, Json& out,
                            BuildMessages& messages);

// The registered classes that can be produced, by name.
std::vector<std::string> ListProducibleClasses();

// The file names of a build of levelCount levels, in writing order.
std::vector<std::string> DataFileNames(int levelCount);
// The file of the resources that no level's objects reach (only the resource
// container): no level load reads it whole; the player reads each of its
// objects when a script loads the object's path. Written only when it holds any.
const char* const kResourcesFileName = "resources.assets";
