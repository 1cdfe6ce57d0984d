#pragma once

// The frame pacing of the shell: the pacing thread asks the main thread for
// one frame, waits until that frame is done, then sleeps for what is left of
// the frame period. A frame that overran the period by more than 1 ms is
// still followed by a 1 ms sleep, so the main thread gets a moment to itself;
// one that overran by less (or was exactly on time) is followed at once.
// Missed periods are not made up: a frame starts at most 60 times a second.

#include <functional>

class Clock;

// Seconds; fixed (a target frame rate set by scripts does not change it).
constexpr double kFramePeriod = 1.0 / 60.0;

// What to sleep, in seconds, after a frame that took `elapsed` seconds
// (0 for no sleep).
double FramePacingSleep(double elapsed);

// The pacing loop, on the pacing thread: reads `clock`, has `requestFrame`
// run one frame and wait for it, sleeps on `clock`. Returns when
// requestFrame answers false (the application has ended).
void RunFramePacing(Clock& clock, const std::function<bool()>& requestFrame);
