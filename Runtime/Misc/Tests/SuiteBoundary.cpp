// The runtime's test program runs each suite in a process of its own under
// CTest, and the whole program in one process as well (in order and
// shuffled). Between two suites in one process the engine ends as the
// player's end would end it: every object a suite left goes, and the
// engine's clean-up undoes the class registry, the messages, the shader
// language's globals and every start-up step's mark, so that the next suite's
// start-up (its classes, an engine, an in-process player) runs in full.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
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
}
