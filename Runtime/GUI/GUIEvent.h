#pragma once

// One GUI or input event as the native side holds it. Its fields, in this
// order, are copied field for field into the managed Event, so the layout is
// fixed. The command name is owned: every copy has its own.
//
// Any thread may hold one; the GUI manager's queue is main-thread only.

#include "Runtime/Math/Vector2.h"

#include <cstdint>

struct GUIEvent
{
    enum Type
    {
        kMouseDown = 0,
        kMouseUp = 1,
        kMouseMove = 2,
        kMouseDrag = 3,
        kKeyDown = 4,
        kNoMouseDelta = 6, // its delta is no mouse movement: the clip stack leaves it alone
        kRepaint = 7,
        kLayout = 8,
        kIgnore = 11, // what a new event is; never queued
        kUsed = 12,   // a control consumed the event
    };

    GUIEvent() = default;
    GUIEvent(const GUIEvent& other);
    GUIEvent& operator=(const GUIEvent& other);
    ~GUIEvent();

    // Null for none.
    const char* GetCommandName() const { return commandName; }
    void SetCommandName(const char* name);

    int type = kIgnore;
    Vector2f mousePosition; // GUI coordinates: origin at the top left
    Vector2f delta;
    int button = 0;
    int modifiers = 0;
    float pressure = 0.0f;
    int clickCount = 0;
    uint16_t character = 0;
    int16_t keyCode = 0;

private:
    char* commandName = nullptr;
};
