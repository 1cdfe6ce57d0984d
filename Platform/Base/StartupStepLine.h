#pragma once

// One step of a start, as the player's start-up trace and the start-up
// bench's floor both print it, so that their steps can be read side by side:
// the time since the process began (the kernel's start time, so loading and
// linking the executable count) and since the step before, the processor
// time of all the process's threads so far and since the step before, and
// beneath it the native heap in use and the page faults so far and since the
// step before.
//
// Threads: one at a time (the steps of a start follow each other).

void PrintStartupStepLine(const char* step);
