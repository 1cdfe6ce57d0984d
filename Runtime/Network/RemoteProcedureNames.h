#pragma once

// The names of the script methods marked as remote procedures, which the
// scripting bridge finds as it builds each script's cache and the network
// manager registers with its peer. Kept here, below both: the bridge builds
// its caches before the global settings (and the network manager with them)
// are loaded, so the names wait here for the manager.
//
// Any thread: the bridge adds from the thread that builds a cache.

#include <string>
#include <vector>

// Keeps name (once); null is ignored.
void AddRemoteProcedureName(const char* name);
// Counts every change of the names: equal to an earlier count, nothing was
// added since.
int GetRemoteProcedureNamesVersion();
// Every name kept, in the order added.
std::vector<std::string> GetRemoteProcedureNames();
