#pragma once

// Opening a web address with the desktop's own handler: xdg-open, started
// directly (no shell reads the text), not waited for.
//
// Threads: any.

#include <string>

enum class OpenURLResult
{
    kStarted,   // xdg-open runs with the address
    kNoDisplay, // headless: nothing could show it
    kRefused,   // empty, or starting with '-' (it would read as an option)
    kFailed,    // xdg-open could not be started
};

// displayAvailable: whether a window can be shown (PlatformSettings).
OpenURLResult OpenURLWithDesktop(const std::string& url, bool displayAvailable);
