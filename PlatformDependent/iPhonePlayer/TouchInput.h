#pragma once

// The player's platform input layer. So far it offers the two services the core
// reads: the player's monotonic clock and the world-playing flag; the touch
// table, acceleration and orientation grow here.

// Seconds since the first call (which reads 0), from the system's monotonic
// clock, never going back. Any thread; never fails.
double GetTimeSinceStartup();

// True from load: the player always plays its world and nothing clears the flag.
bool IsWorldPlaying();
