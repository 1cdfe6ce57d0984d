// The runtime's test program runs each suite in a process of its own under
// CTest, and the whole program in one process as well (in order and
// shuffled). Between two suites in one process the engine ends as the
// player's end would end it: every object a suite left goes, and the
// engine's clean-up undoes the class registry, the messages, the shader
// language's globals and every start-up step's mark, so that the next suite's
// start-up (its classes, an engine, an in-process player) runs in full.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/Misc/Player/PlayerPrefs.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"

void ResetBetweenTestSuites()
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
