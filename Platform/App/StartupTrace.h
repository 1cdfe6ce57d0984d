#pragma once

// A developer's view of where the start goes: with QUARN_TRACE_STARTUP=1 each
// step the player marks is logged as Platform/Base/StartupStepLine.h prints
// it (times, processor time, heap and page faults, each so far and since the
// step before). Without the setting a mark costs a flag test.

void TraceStartupStep(const char* step);
