#pragma once

// The runtime's touch input: the table of touches that the shell's touch
// callbacks fill (handing each set of touches down once, ProcessTouches) and
// that ages once per frame, so that scripts see one consistent set of
// touches for the whole frame; the mouse buttons, position and GUI mouse
// events emulated from the touches; the device orientation; acceleration
// samples. Scripts and the player's clean-up read it here, in the layer that
// owns it. Before InputInitialize there are no touches and the orientation
// is unknown (0).
//
// An input frame runs from one UpdateTouchPhases to the next; touch events in
// between update the slots they concern. While the player is paused the
// touches keep accumulating into the same input frame.
//
// Main thread only.

#include "Platform/App/Touch.h"
#include "Runtime/Math/Vector2.h"

#include <cstdint>
#include <vector>

struct GUIEvent;

// What scripts see of one touch, copied out of its slot; laid out as the
// managed Touch.
struct Touch
{
    int fingerId = 0;       // the slot, 0 to 15: a slot is reused by later touches
    Vector2f position;      // pixels, origin at the bottom left of the screen
    Vector2f positionDelta; // movement during the current input frame
    float timeDelta = 0.0f; // seconds between this touch's events in the frame
    int tapCount = 0;
    int phase = 0; // a TouchPhase value
};

enum
{
    kMaxTouchCount = 16,
};

// One slot of the touch table.
struct TouchSlot
{
    Touch touch;
    // The platform touch (its identifier) that owns the slot; 0 when free.
    uint64_t platformTouch = 0;
    // The input frame of the slot's last update.
    uint32_t frameStamp = 0;
    // Platform seconds of the last event, never negative.
    float lastTimestamp = 0.0f;
    // 0, or an end phase that came in the input frame of the touch's begin;
    // it is applied at the next ageing.
    int pendingPhase = 0;
};

struct AccelerationEvent
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float deltaTime = 0.0f; // seconds since the previous sample, 0 for the first
};

// Start-up: input frame 1, every slot free, no acceleration samples (the
// first sample's interval is 0), the mouse emulation at rest.
void InputInitialize();
// Clean-up: the table reset, acceleration cleared, orientation updates stopped.
void InputShutdown();

// A touch callback: the touches that changed (in the platform's order) and
// every touch the platform knows to be down. More than 16 live touches: the
// extra ones are ignored. A live slot whose touch is missing from allTouches
// is cancelled ("Stale touch detected!").
void ProcessTouches(TouchSet changed, TouchSet allTouches);
// Closes the input frame: pending ends are applied, touches without an event
// turn stationary, the next input frame opens, and the mouse is emulated.
// Once before each player loop run, only while the player runs.
void UpdateTouchPhases();

// The touches of the current frame, in slot order.
int GetActiveTouchCount();
// False when there is no touch at index (negative ones included).
bool GetTouchByIndex(int index, Touch& touch);
// Slots holding a touch that has not ended, whatever its frame.
int CountTouchesDown();
// Pixels per point of the window surface, which touch positions (in points)
// are multiplied by; 1.0 unless the surface is drawn at the screen's scale.
// The window code sets it as it sizes the surface.
void SetScreenScaleFactor(float scale);
float GetScreenScaleFactor();
// Window pixels to the screen's coordinates for its orientation (origin at
// the bottom left), from the screen manager; unchanged without one.
Vector2f ConvertTouchPositionForOrientation(float x, float y);

// The touches as mouse buttons 0 to 2, mouse position and delta in the input
// manager, then as GUI mouse events. Run at the end of UpdateTouchPhases.
void EmulateMouseFromTouches();
void SendEmulatedMouseEvents();
// A mouse event at the input manager's mouse position in GUI coordinates
// (origin at the top left), pressure 1 and the largest tap count of the
// touches down as click count (at least 1).
void InitMouseEventFromTouches(GUIEvent& event);

// The device orientation (0 unknown, 1 portrait, 2 portrait upside down,
// 3 landscape left, 4 landscape right, 5 face up, 6 face down); asks the
// device to report it first when it does not yet. 0 before InputInitialize.
int GetDeviceOrientation();
void EndDeviceOrientationUpdates();

// One accelerometer sample; the list holds the samples of one input frame.
void PushAccelerationSample(float x, float y, float z, double timestamp);
void ResetAccelerationState();
const std::vector<AccelerationEvent>& GetAccelerationEvents();

// The current input frame number (0 before InputInitialize).
uint32_t GetInputFrame();
// The slot itself (tests and diagnostics); index 0 to 15.
const TouchSlot& GetTouchSlot(int index);

// Level loading and resuming the player need nothing on this platform.
inline void InputLevelLoadHook() {}
inline void InputResumeHook() {}
