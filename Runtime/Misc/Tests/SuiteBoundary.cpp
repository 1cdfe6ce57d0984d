// The runtime's test program runs each suite in a process of its own under
// CTest, and the whole program in one process as well (in order and
// shuffled). Between two suites in one process the engine ends as the
// player's end would end it (EngineEnd.h).

#include "Runtime/Misc/Tests/EngineEnd.h"

void ResetBetweenTestSuites()
{
    EndEngineAsAPlayerEnds();
}
