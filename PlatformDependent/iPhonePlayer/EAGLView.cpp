#include "EAGLView.h"

#include "PlatformDependent/iPhonePlayer/WindowSurface.h"

namespace
{
EAGLView::TouchHandler s_TouchHandler;

void Forward(TouchPhase phase, TouchSet touches, const TouchEvent& event)
{
    if (s_TouchHandler)
        s_TouchHandler(phase, touches, event);
}
}

void EAGLView::SetTouchHandler(TouchHandler handler)
{
    s_TouchHandler = std::move(handler);
}

EAGLView::EAGLView(const Rect& frame)
    : GLView(frame)
{
    SetMultipleTouchEnabled(true);
    SetExclusiveTouch(true);
}

void EAGLView::SetFrame(const Rect& frame)
{
    const Size old = GetFrame().size;
    GLView::SetFrame(frame);
    if ((old.width != frame.size.width || old.height != frame.size.height) && GetMainGLView() == this)
        ResizeWindowSurface(GetMainWindowSurface(), *this);
}

void EAGLView::TouchesBegan(TouchSet touches, const TouchEvent& event)
{
    Forward(TouchPhase::Began, touches, event);
}

void EAGLView::TouchesMoved(TouchSet touches, const TouchEvent& event)
{
    Forward(TouchPhase::Moved, touches, event);
}

void EAGLView::TouchesEnded(TouchSet touches, const TouchEvent& event)
{
    Forward(TouchPhase::Ended, touches, event);
}

void EAGLView::TouchesCancelled(TouchSet touches, const TouchEvent& event)
{
    Forward(TouchPhase::Cancelled, touches, event);
}
