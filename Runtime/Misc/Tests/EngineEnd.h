#pragma once

// The engine's end as a player's end ends it, for test programs whose suites
// run one after another in one process: every object a suite left goes, the
// manager table is emptied, and the engine's clean-up undoes the class
// registry, the messages, the shader language's globals and every start-up
// step's mark, so that the next suite's start-up runs in full.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/Misc/ClassRegistration.h"
#include "Runtime/Misc/Player/PlayerPrefs.h"
#include "Runtime/Misc/PreloadManager.h"

inline void EndEngineAsAPlayerEnds()
{
    DestroyPreloadManager();
    DeleteAllObjectsKeepingFiles();
    ManagerTable& table = GetManagerTable();
    for (GameManager*& manager : table.managers)
        manager = nullptr;
    CleanupEngine();
    // A suite may have pointed the preferences at a file of its scratch
    // folder, which went with its test: a later player's end would write
    // them there again and make the folder anew. The next suite finds the
    // platform's file, as a new process does.
    PlayerPrefsReload();
}
