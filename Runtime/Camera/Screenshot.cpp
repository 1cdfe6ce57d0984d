/*
 * Holds a single pending path between request and capture; a second request before it is taken
 * replaces the first.
 */
#include "Runtime/Camera/Screenshot.h"

#include "Runtime/Misc/Player/Player.h"
#include "Runtime/Utilities/PathNameUtility.h"

namespace
{
std::string gPendingScreenshot;
}

void QueueScreenshot(const std::string& fileName)
{
    gPendingScreenshot = AppendPathName(GetPersistentDataPath(), fileName);
}

std::string TakePendingScreenshotPath()
{
    std::string path;
    path.swap(gPendingScreenshot);
    return path;
}
