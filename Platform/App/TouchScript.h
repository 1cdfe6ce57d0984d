#pragma once

// A touch script: what a headless run is to do, frame by frame, as text that
// people write (QUARN_TOUCH_SCRIPT=FILE). One row a line; `#` starts a comment;
// blank lines are skipped. Frames count the frames presented before the row
// takes effect, so rows go forward (equal frames keep their order).
//
//   F finger phase x y     a finger (0 to TouchTracker::kMaxPointers - 1)
//                          touches down, moves or lifts (phase down, move or
//                          up) at window point (x, y) once F frames were
//                          presented
//   key F code down|up     a key, by the engine's key code (1 to 529), goes
//                          down or up once F frames were presented
//   shot F name            the frame presented once F frames were presented
//                          (frame number F + 1) is saved as name.png
//   seed n                 the seed of the run's random generators (0 to
//                          4294967295); at most one
//
// A finger moves and lifts only while down and touches down only while up.

#include "Platform/App/HeadlessEventSource.h"

#include <cstdint>
#include <string>
#include <vector>

struct TouchScriptShot
{
    uint64_t frameNumber = 0; // as FrameSink numbers frames: from 1
    std::string name;         // the file's name without ".png"
};

struct TouchScript
{
    std::vector<ScriptedEvent> events;
    std::vector<TouchScriptShot> shots;
    bool hasSeed = false;
    uint32_t seed = 0;
    // The frame of the last row (0 for an empty script).
    uint64_t lastFrame = 0;
};

// Reads `text`; `fileName` only names the file in the error. On a mistake
// returns false with `error` as "FILE:LINE: what is wrong" and `script`
// holding what came before.
bool ParseTouchScript(const std::string& text, const std::string& fileName, TouchScript& script, std::string& error);
// Reads the file at `path`; a file that cannot be read (missing, a folder, too
// large) or is empty is an error naming it ("PATH is not a regular file (a folder)").
bool LoadTouchScript(const std::string& path, TouchScript& script, std::string& error);
