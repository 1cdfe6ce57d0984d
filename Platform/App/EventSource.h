#pragma once

// Where the application's events come from: a real window (SdlEventSource) or
// nothing at all (HeadlessEventSource). The application's loop waits on the
// source and has it dispatch what is pending.

#include "Platform/App/Geometry.h"

#include <string>

class Application;

struct PlatformEvent
{
    enum class Type
    {
        PointerDown,     // a finger (the mouse is pointer 0) touches down
        PointerMove,     // it moves while down
        PointerUp,       // it lifts
        FocusLost,       // the application is about to resign active
        FocusGained,     // the application becomes active
        EnterBackground, // hidden (minimised): resigns active, then enters the background
        EnterForeground, // shown again after the background
        MemoryWarning,
        Quit,            // the window was closed: the application terminates
        TypeText,        // the keyboard typed text (UTF-8) into the first responder
        DeleteBackward,  // the keyboard's backspace
        Return,          // the keyboard's return key
        Key              // a key of a hardware keyboard goes down or up
    };

    Type type = Type::Quit;
    int pointer = 0;      // pointer events: 0 to TouchTracker::kMaxPointers - 1
    Point location;       // pointer events: points of the picture the window shows (Screen.h)
    int tapCount = 1;     // PointerDown: taps in quick succession, 1 for a single tap
    std::string text;     // TypeText
    int key = 0;          // Key: the engine's key code (97 'a', 32 space, 273 up arrow, 304 left shift ...)
    bool down = false;    // Key: pressed (true) or released
};

class EventSource
{
public:
    virtual ~EventSource() = default;

    // Main thread: hands every event pending now to app.HandleEvent.
    virtual void DispatchEvents(Application& app) = 0;
    // Main thread: blocks until an event may be pending, Wake is called or
    // `timeout` seconds have passed. A Wake that came before the call makes
    // it return at once.
    virtual void WaitForEvents(double timeout) = 0;
    // Any thread.
    virtual void Wake() = 0;
    // Main thread: the application's key window became visible.
    virtual void ShowWindow() {}
    // Main thread: whether typed text is wanted (a text input is the
    // keyboard's first responder); the keyboard events come only meanwhile.
    virtual void SetTextInputActive(bool) {}
    virtual bool HasWindow() const = 0;
};
