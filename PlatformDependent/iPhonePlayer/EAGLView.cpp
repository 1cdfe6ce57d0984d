/*
 * Hands the view's touches to the runtime's touch table and has the window surface rebuilt when
 * the main view changes size.
 */
#include "EAGLView.h"

#include "Runtime/Input/TouchInput.h"
#include "PlatformDependent/iPhonePlayer/WindowSurface.h"

EAGLView::EAGLView(const Rect& frame)
    : GLView(frame)
{
    SetMultipleTouchEnabled(true);
    SetExclusiveTouch(true);
}

void EAGLView::SetFrame(const Rect& frame)
{
    // Read before the base call replaces the frame, or the comparison below would find no change.
    const Size old = GetFrame().size;
    GLView::SetFrame(frame);
    // Only the size counts: moving a 320 x 480 view down by 20 keeps its surface.
    if ((old.width != frame.size.width || old.height != frame.size.height) && GetMainGLView() == this)
        ResizeWindowSurface(GetMainWindowSurface(), *this);
}

// The touch table reads each touch's own phase: every callback hands it the
// same way.
void EAGLView::TouchesBegan(TouchSet touches, const TouchEvent& event)
{
    ProcessTouches(touches, event.allTouches);
}

void EAGLView::TouchesMoved(TouchSet touches, const TouchEvent& event)
{
    ProcessTouches(touches, event.allTouches);
}

void EAGLView::TouchesEnded(TouchSet touches, const TouchEvent& event)
{
    ProcessTouches(touches, event.allTouches);
}

void EAGLView::TouchesCancelled(TouchSet touches, const TouchEvent& event)
{
    ProcessTouches(touches, event.allTouches);
}
