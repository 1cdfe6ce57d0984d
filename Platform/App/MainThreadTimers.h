#pragma once

// Work for the main thread once a delay has passed on the platform clock (the
// platform's "perform after delay"). The application's loop runs the timers
// that are due and waits no longer than until the next one; code without the
// loop (tests) runs them itself.
//
// Threads: main thread only.

#include <functional>

typedef int MainThreadTimerID;

// Schedules work to run `seconds` from now (0 or less: at the next run).
// Never 0.
MainThreadTimerID PerformOnMainThreadAfterDelay(std::function<void()> work, double seconds);
// A timer that has not run yet will not; any other ID is ignored.
void CancelMainThreadTimer(MainThreadTimerID id);
// Runs every timer that is due by GetPlatformClock, in the order they fall
// due (timers they schedule wait for the next run). The seconds until the
// next timer, or a negative value when there is none.
double RunDueMainThreadTimers();
