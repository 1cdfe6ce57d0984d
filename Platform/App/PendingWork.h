#pragma once

// Work the platform's services have taken but not finished (store plug-in
// requests waiting for their answers). A run that ends after a number of
// frames (QUARN_FRAMES, headless runs) goes on while some is pending, for at
// most kPendingWorkGraceFrames more frames, so scripted runs see the answers.
//
// The query is installed once at start-up; it may be asked from any thread.
// A run that a touch script drives also waits for the work before each frame
// (ScriptedRun.h).

#include <cstdint>
#include <string>
#include <vector>

constexpr uint64_t kPendingWorkGraceFrames = 600;

// count answers how much work is pending; names (optional) what it is, one
// short text each ("GET http://host/path"), for the error of a run that
// waited too long.
void SetPendingWorkQuery(int (*count)(), std::vector<std::string> (*names)() = nullptr);
// 0 when no query is installed.
int GetPendingWork();
// Empty when no query is installed or it names nothing.
std::vector<std::string> GetPendingWorkNames();
