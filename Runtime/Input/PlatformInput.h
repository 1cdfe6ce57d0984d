#pragma once

// The touch table and the device orientation as the runtime reads them (the
// scripts' Input.touches and Input.deviceOrientation, the player's clean-up).
// Both belong to the player shell's input layer (TouchInput.h of the iPhone
// player), which sits above the runtime: it installs its table at its
// start-up (InputInitialize) and the table stays for the process. Before
// that there are no touches and the orientation is unknown (0).
//
// Main thread only.

#include "Runtime/Math/Vector2.h"

// What scripts see of one touch, copied out of its slot; laid out as the
// managed Touch.
struct Touch
{
    int fingerId = 0;       // the slot, 0 to 15: a slot is reused by later touches
    Vector2f position;      // pixels, origin at the bottom left of the screen
    Vector2f positionDelta; // movement during the current input frame
    float timeDelta = 0.0f; // seconds between this touch's events in the frame
    int tapCount = 0;
    int phase = 0;          // a TouchPhase value
};

struct PlatformInputHooks
{
    // The touches of the current input frame, in slot order. Without the
    // table: 0.
    int (*getActiveTouchCount)();
    // False when there is no touch at index (negative ones included).
    // Without the table: false.
    bool (*getTouchByIndex)(int index, Touch& touch);
    // The device orientation (0 unknown, 1 portrait, 2 portrait upside down,
    // 3 landscape left, 4 landscape right, 5 face up, 6 face down). Without
    // the table: 0.
    int (*getDeviceOrientation)();
    // The input layer's clean-up, as the player cleans up. Without the
    // table: nothing to clean up.
    void (*shutdown)();
};

// The table must outlive its installation; null removes it.
void SetPlatformInputHooks(const PlatformInputHooks* hooks);

// Through the installed table, or as without touches.
int GetPlatformTouchCount();
bool GetPlatformTouch(int index, Touch& touch);
int GetPlatformDeviceOrientation();
void ShutdownPlatformInput();
