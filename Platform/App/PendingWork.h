#pragma once

// Work the platform's services have taken but not finished (store plug-in
// requests waiting for their answers). A run that ends after a number of
// frames (QUARN_FRAMES, headless runs) goes on while some is pending, for at
// most kPendingWorkGraceFrames more frames, so scripted runs see the answers.
//
// The services sit above the platform: the player installs their table once
// at start-up (the scripting bridge's RegisterStorePlugins) and it stays for
// the process; it may be asked from any thread. A run that a touch script
// drives also waits for the work before each frame (ScriptedRun.h).

#include <cstdint>
#include <string>
#include <vector>

constexpr uint64_t kPendingWorkGraceFrames = 600;

struct PendingWorkHooks
{
    // How much work is pending. Without the table: none (0).
    int (*count)();
    // What it is, one short text each ("GET http://host/path"), for the
    // error of a run that waited too long. Without the table, or when null:
    // nothing named.
    std::vector<std::string> (*names)();
};
// The table must outlive its installation; null removes it.
void SetPendingWorkHooks(const PendingWorkHooks* hooks);
// 0 when no table is installed.
int GetPendingWork();
// Empty when no table is installed or it names nothing.
std::vector<std::string> GetPendingWorkNames();
