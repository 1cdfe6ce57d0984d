/*
 * Prints a marked start-up step when the run settings ask for it.
 */
#include "Platform/App/StartupTrace.h"

#include "Platform/App/ApplicationMain.h"
#include "Platform/Base/StartupStepLine.h"

void TraceStartupStep(const char* step)
{
    if (GetRunSettings().traceStartup)
        PrintStartupStepLine(step);
}
