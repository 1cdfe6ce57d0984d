#pragma once

// The engine's entry points that the shell (AppController, EAGLView) calls:
// start-up, one frame, shutdown and the touches. Pausing is the player's own
// (PlayerPause, Runtime/Misc/Player/Player.h).
//
// Main thread only.

#include "Platform/App/Touch.h"

// The whole start-up from the bundle folder (which holds "Data"), into the
// level named firstLevel (level 0 when null or empty). A failure, a first
// level the build does not have included, prints its message and ends the
// process with exit code 1.
void PlayerInitialize(const char* bundlePath, const char* firstLevel = nullptr);

// Ages the touch table; nothing while the player is paused.
void PlayerUpdateTouches();
// One player-loop frame; nothing while the player is paused. When a quit was
// requested and is still requested at the end of the frame, shuts the player
// down and ends the process with exit code 0.
void PlayerUpdateFrame();
// Forced full clean-up; does not end the process.
void PlayerShutdown();

// The changed touches and the event with every touch that is down.
void PlayerTouchesBegan(TouchSet touches, const TouchEvent& event);
void PlayerTouchesMoved(TouchSet touches, const TouchEvent& event);
void PlayerTouchesEnded(TouchSet touches, const TouchEvent& event);
void PlayerTouchesCancelled(TouchSet touches, const TouchEvent& event);

// One accelerometer sample: acceleration in g along the device's axes, at
// timestamp seconds of the platform's clock. A platform layer that has an
// accelerometer delivers each sample here.
void PlayerAccelerometerSample(float x, float y, float z, double timestamp);
