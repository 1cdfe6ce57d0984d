#pragma once

// The full-screen GL view: its layer is the GL drawable the window surface's
// colour renderbuffer takes its storage from, and it receives the touches,
// which it hands down to the runtime's touch table (ProcessTouches, Runtime/Input/TouchInput.h).
// Made by the window code (CreateMainWindow).
//
// Main thread only.

#include "Platform/App/View.h"

class EAGLView : public GLView
{
public:
    // Takes several touches at once and keeps them to itself.
    explicit EAGLView(const Rect& frame);

    // A new size rebuilds the window surface when this is the main window's view.
    void SetFrame(const Rect& frame) override;

    void TouchesBegan(TouchSet touches, const TouchEvent& event) override;
    void TouchesMoved(TouchSet touches, const TouchEvent& event) override;
    void TouchesEnded(TouchSet touches, const TouchEvent& event) override;
    void TouchesCancelled(TouchSet touches, const TouchEvent& event) override;
};
