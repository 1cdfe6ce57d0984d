// The per-frame input paths.
//
// A frame of 16 moving touches (one touch callback with all 16 changes, then
// the frame's ageing with the mouse emulation and its GUI events) beside
// copying the 16 touches' platform records into 16 slots, the least any touch
// table does: meant to stay within 10 times that copy.
//
// The input manager's update of the 17 default axes beside the same
// arithmetic written out inline over plain records: meant to stay within
// 2 times.

#include "Runtime/Input/TouchInput.h"
#include "PlatformDependent/iPhonePlayer/WindowSurface.h"
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/GUI/GUIManager.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/Player/ScreenManagerIPhone.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
void RegisterInputClasses()
{
    RegisterObjectClass<InputManager>();
}

// Creates the input manager on first use and puts it in the manager table, followed by the screen
// and GUI managers. The touch and axis benchmarks share this one object, so state left in it
// carries over from one to the next.
InputManager& BenchInputManager()
{
    static InputManager* input = nullptr;
    if (input == nullptr)
    {
        SetUpTestClasses(&RegisterInputClasses, kSetUpManagerTable);
        input = static_cast<InputManager*>(Object::Produce(InputManager::GetClassIDStatic()));
        GetManagerTable().managers[kInputManager] = input;
        CreateScreenManager();
        InitializeGUIManager();
    }
    return *input;
}

// Sixteen fingers down, each moving a little every frame.
struct MovingFingers
{
    MovingFingers()
    {
        for (int i = 0; i < kMaxTouchCount; ++i)
        {
            // Identifiers start at 1, so finger 0 has id 1. Both points are equal because nothing
            // has moved yet.
            touches[i] = PlatformTouch(i + 1, TouchPhase::Began, Point { 10.0f * i, 20.0f }, Point { 10.0f * i, 20.0f }, 1, 0.0);
            pointers[i] = &touches[i];
        }
    }

    // Passes the old location along as the previous one and steps y by 1. From 399 it goes to 400;
    // from 400 the step would give 401, so it returns to 20.
    void Move(double time)
    {
        for (int i = 0; i < kMaxTouchCount; ++i)
        {
            const Point from = touches[i].GetLocation();
            const Point to { from.x, from.y + 1.0f > 400.0f ? 20.0f : from.y + 1.0f };
            touches[i] = PlatformTouch(i + 1, TouchPhase::Moved, to, from, 1, time);
        }
    }

    PlatformTouch touches[kMaxTouchCount];
    // Points into touches of this same object, so Move changes what the pointers show without
    // touching them. A copied object would still point at the original's touches.
    const PlatformTouch* pointers[kMaxTouchCount];
};
} // namespace

static void BM_TouchFrame16Moving(benchmark::State& state)
{
    BenchInputManager();
    InputInitialize();
    MovingFingers fingers;
    const TouchSet all(fingers.pointers, kMaxTouchCount);
    // Feeds the Began phase once and ages it before timing starts, so the loop sees only fingers
    // that are already down and moving.
    ProcessTouches(all, all);
    UpdateTouchPhases();
    double time = 0.0;
    for (auto _ : state)
    {
        time += 1.0 / 60.0;
        fingers.Move(time);
        // The same set is given twice because every touch has changed in this frame.
        ProcessTouches(all, all);
        UpdateTouchPhases();
        // Drained in every iteration, so the GUI events of one frame do not pile up into the next.
        GetGUIManagerState()->ProcessQueuedEvents();
        benchmark::DoNotOptimize(GetTouchSlot(15));
    }
    InputShutdown();
}
BENCHMARK(BM_TouchFrame16Moving);

static void BM_TouchFrameCopySlotsBaseline(benchmark::State& state)
{
    MovingFingers fingers;
    TouchSlot slots[kMaxTouchCount];
    double time = 0.0;
    for (auto _ : state)
    {
        time += 1.0 / 60.0;
        // The baseline moves the fingers too, so that cost is on both sides of the comparison.
        fingers.Move(time);
        for (int i = 0; i < kMaxTouchCount; ++i)
        {
            const PlatformTouch& touch = *fingers.pointers[i];
            TouchSlot& slot = slots[i];
            slot.touch.position = Vector2f(touch.GetLocation().x, touch.GetLocation().y);
            slot.touch.tapCount = touch.GetTapCount();
            slot.touch.phase = static_cast<int>(touch.GetPhase());
            slot.platformTouch = touch.GetId();
            slot.lastTimestamp = static_cast<float>(touch.GetTimestamp());
        }
        benchmark::DoNotOptimize(slots);
    }
}
BENCHMARK(BM_TouchFrameCopySlotsBaseline);

namespace
{
// One default axis as plain numbers, for the inline arithmetic.
struct PlainAxis
{
    // The inline loop reads type as 0 for buttons, 1 for mouse movement, 2 for a joystick and any
    // other value for window movement.
    int type, positive, negative, altPositive, altNegative, axis, joystick;
    float value, raw, gravity, dead, sensitivity;
    bool snap, invert;
};

// The initializer is positional, so its order must follow the fields of PlainAxis. The two zeros
// are value and raw, which start at rest.
std::vector<PlainAxis> PlainDefaultAxes(const InputManager& input)
{
    std::vector<PlainAxis> plain;
    for (const InputAxis& a : input.GetAxes())
        plain.push_back({ a.m_Type, a.m_PositiveButton, a.m_NegativeButton, a.m_AltPositiveButton, a.m_AltNegativeButton, a.m_Axis,
            a.m_JoyNum, 0.0f, 0.0f, a.m_Gravity, a.m_Dead, a.m_Sensitivity, a.m_Snap, a.m_Invert });
    return plain;
}

// Holds the right arrow and mouse button 0 every other frame, moves the mouse.
void PressSomeKeys(InputManager& input, bool held)
{
    input.SetKeyState(275, held);
    input.SetKeyState(kMouseButton0, held);
    // The x movement changes sign with held, so a mouse axis gets a new value in each frame.
    input.SetMouseDelta(Vector3f(held ? 3.0f : -3.0f, 1.0f, 0.0f));
}
} // namespace

static void BM_ProcessInputDefaultAxes(benchmark::State& state)
{
    InputManager& input = BenchInputManager();
    input.SetDefaults();
    bool held = false;
    for (auto _ : state)
    {
        // Toggled before use, so the first iteration presses the keys and the second releases
        // them.
        PressSomeKeys(input, held = !held);
        input.ProcessInput();
        benchmark::DoNotOptimize(input.GetAxes()[0].m_Value);
    }
    // The manager is shared, so the axis values are cleared for whatever runs next.
    input.ResetInputAxes();
}
BENCHMARK(BM_ProcessInputDefaultAxes);

static void BM_ProcessInputInlinedBaseline(benchmark::State& state)
{
    InputManager& input = BenchInputManager();
    input.SetDefaults();
    std::vector<PlainAxis> axes = PlainDefaultAxes(input);
    // A fixed step, so the amount an axis moves does not depend on how fast the loop runs.
    const float dt = 1.0f / 60.0f;
    bool held = false;
    for (auto _ : state)
    {
        PressSomeKeys(input, held = !held);
        for (PlainAxis& a : axes)
        {
            // The stored value of an inverted axis is already negated, so it is turned back before
            // the arithmetic and negated again at the end. With sensitivity 3 and the positive key
            // held, a stored -0.5 becomes 0.5, grows to 0.55 and is stored as -0.55.
            if (a.invert)
                a.value = -a.value;
            if (a.type == 0)
            {
                const bool pos = input.GetKey(a.positive) || input.GetKey(a.altPositive);
                const bool neg = input.GetKey(a.negative) || input.GetKey(a.altNegative);
                if (pos && !neg)
                {
                    a.raw = 1.0f;
                    // With snap, a value on the opposite side goes to 0 in this frame and starts
                    // to grow in the next. Otherwise it climbs by dt * sensitivity and stops at 1.
                    a.value = a.snap && a.value < 0.0f ? 0.0f : std::min(1.0f, a.value + dt * a.sensitivity);
                }
                else if (neg && !pos)
                {
                    a.raw = -1.0f;
                    a.value = a.snap && a.value > 0.0f ? 0.0f : std::max(-1.0f, a.value - dt * a.sensitivity);
                }
                else
                {
                    a.raw = 0.0f;
                    // With both directions held the value stays where it is. With neither it falls
                    // back towards 0 and the clamp stops it from crossing: 0.02 with gravity 3
                    // would drop by 0.05, and becomes 0.
                    if (!(pos && neg))
                        a.value = a.value > 0.0f ? std::max(0.0f, a.value - dt * a.gravity) : std::min(0.0f, a.value + dt * a.gravity);
                }
            }
            else if (a.type == 1)
            {
                // Axes 0 and 1 pick x and y; anything higher reads the third component, which
                // keeps the index within the vector.
                a.raw = input.GetMouseDelta()[a.axis < 2 ? a.axis : 2];
                a.value = a.raw * a.sensitivity;
            }
            else if (a.type == 2)
            {
                a.raw = input.GetJoystickPosition(a.joystick, a.axis);
                const float v = a.raw * a.sensitivity;
                // Strictly inside the dead zone the value is 0. Outside it is clamped but not
                // rescaled, so with dead 0.2 an input of 0.3 stays 0.3.
                a.value = v > -a.dead && v < a.dead ? 0.0f : std::clamp(v, -1.0f, 1.0f);
            }
            else
            {
                a.raw = a.axis ? input.GetWindowMovement().y : input.GetWindowMovement().x;
                a.value = a.raw * a.sensitivity;
            }
            // Only button axes build on their previous value. The other types overwrite it, so for
            // them this second negation alone sets the sign.
            if (a.invert)
            {
                a.value = -a.value;
                a.raw = -a.raw;
            }
        }
        benchmark::DoNotOptimize(axes[0].value);
    }
    input.ResetInputAxes();
}
BENCHMARK(BM_ProcessInputInlinedBaseline);
