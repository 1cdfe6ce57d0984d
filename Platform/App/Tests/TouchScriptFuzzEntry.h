#pragma once

// A touch script of arbitrary bytes, shared by the libFuzzer target
// (fuzz/fuzz_touch_script.cpp) and the test that replays its saved corpus.
// Whatever the bytes: no crash; a refused script names the file and a line
// of it; an accepted one keeps its promises (frames never go back, fingers
// and keys in range, shots after their frames). A broken promise aborts.

#include "Platform/App/TouchScript.h"
#include "Platform/App/Touch.h"

#include <cstdlib>
#include <string>

inline int FuzzTouchScript(const unsigned char* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    TouchScript script;
    std::string error;
    if (!ParseTouchScript(text, "fuzz.touches", script, error))
    {
        if (error.rfind("fuzz.touches:", 0) != 0 || error.size() <= 13 || error[13] < '1' || error[13] > '9')
            abort();
        return 0;
    }
    uint64_t previous = 0;
    for (const ScriptedEvent& row : script.events)
    {
        if (row.afterFrames < previous || row.afterFrames > script.lastFrame)
            abort();
        previous = row.afterFrames;
        if (row.event.type == PlatformEvent::Type::Key ? (row.event.key < 1 || row.event.key > 529)
                                                        : (row.event.pointer < 0 || row.event.pointer >= TouchTracker::kMaxPointers))
            abort();
    }
    for (const TouchScriptShot& shot : script.shots)
        if (shot.frameNumber < 1 || shot.frameNumber > script.lastFrame + 1 || shot.name.empty() || shot.name.find('/') != std::string::npos)
            abort();
    return 0;
}
