#include "EAGLView.h"

#include "PlatformDependent/iPhonePlayer/WindowSurface.h"

namespace
{
const EAGLView::TouchHooks* s_TouchHooks = nullptr;

void Forward(TouchPhase phase, TouchSet touches, const TouchEvent& event)
{
    if (s_TouchHooks != nullptr)
        s_TouchHooks->touches(phase, touches, event);
}
}

void EAGLView::SetTouchHooks(const TouchHooks* hooks)
{
    s_TouchHooks = hooks;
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
