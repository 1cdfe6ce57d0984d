#pragma once

// Screenshots that scripts ask for: the file name joined to the persistent
// data folder waits as the pending path until the frame is captured after
// rendering. The capture itself comes with the render loop.
//
// Main thread.

#include <string>

void QueueScreenshot(const std::string& fileName);
// The pending path, "" when none; taking it clears it.
std::string TakePendingScreenshotPath();
