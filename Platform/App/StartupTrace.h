#pragma once

// A developer's view of where the start goes: with QUARN_TRACE_STARTUP=1 each
// step the player marks is logged with the time since the process began (the
// kernel's start time, so loading and linking the executable count) and the
// time since the step before, the processor time the process has used so
// far and since the step before, and beneath it the heap in use and the page
// faults so far and since the step before. Without the setting a mark costs a
// flag test.

void TraceStartupStep(const char* step);
