/*
 * Turns pointer events into touches delivered to views. The view is hit-tested once, on
 * touch-down, and later events go to it wherever the finger travels. m_Touches owns one touch per
 * pointer, while m_Down lists the same objects in touch-down order for the set passed with an
 * event.
 */
#include "Touch.h"

#include "Platform/App/View.h"

#include <algorithm>

TouchTracker::TouchTracker()
{
    // Each pointer has at most one touch, so the list never outgrows this reservation.
    m_Down.reserve(kMaxPointers);
}

void TouchTracker::PointerDown(int pointer, Point location, int tapCount, double timestamp, View* root)
{
    if (pointer < 0 || pointer >= kMaxPointers || m_Touches[pointer])
        return;
    View* view = root ? root->HitTest(location) : nullptr;
    // A miss leaves the slot empty, so this pointer's later moves and release are ignored too.
    if (!view)
        return;
    auto touch = std::make_unique<PlatformTouch>();
    touch->m_Id = m_NextId++;
    touch->m_Pointer = pointer;
    touch->m_Phase = TouchPhase::Began;
    touch->m_Location = location;
    touch->m_PreviousLocation = location;
    touch->m_TapCount = tapCount;
    touch->m_View = view;
    PlatformTouch& added = *touch;
    m_Touches[pointer] = std::move(touch);
    m_Down.push_back(&added);
    Dispatch(added, timestamp);
}

void TouchTracker::PointerMove(int pointer, Point location, double timestamp)
{
    if (pointer < 0 || pointer >= kMaxPointers || !m_Touches[pointer])
        return;
    PlatformTouch& touch = *m_Touches[pointer];
    if (touch.m_Location.x == location.x && touch.m_Location.y == location.y)
        return;
    touch.m_PreviousLocation = touch.m_Location;
    touch.m_Location = location;
    touch.m_Phase = TouchPhase::Moved;
    Dispatch(touch, timestamp);
}

void TouchTracker::PointerUp(int pointer, Point location, double timestamp)
{
    if (pointer < 0 || pointer >= kMaxPointers || !m_Touches[pointer])
        return;
    PlatformTouch& touch = *m_Touches[pointer];
    // Lifting without movement keeps the previous location: after a move from (10,10) to (20,20),
    // a release at (20,20) still reports (10,10).
    if (touch.m_Location.x != location.x || touch.m_Location.y != location.y)
    {
        touch.m_PreviousLocation = touch.m_Location;
        touch.m_Location = location;
    }
    touch.m_Phase = TouchPhase::Ended;
    Dispatch(touch, timestamp);
    // Removal follows dispatch, so the ended touch is still in its own event's set.
    Remove(touch);
}

void TouchTracker::CancelAll(double timestamp)
{
    // Each cancelled touch is its own event, in touch-down order; every touch
    // still down stays in the later events' set of all touches.
    while (!m_Down.empty())
    {
        PlatformTouch& touch = *const_cast<PlatformTouch*>(m_Down.front());
        touch.m_PreviousLocation = touch.m_Location;
        touch.m_Phase = TouchPhase::Cancelled;
        Dispatch(touch, timestamp);
        Remove(touch);
    }
}

// The touch stays down without a view: its events go nowhere, but its pointer stays taken until
// release or cancellation.
void TouchTracker::ForgetView(const View* view)
{
    for (auto& touch : m_Touches)
    {
        if (touch && touch->m_View == view)
            touch->m_View = nullptr;
    }
}

void TouchTracker::Dispatch(PlatformTouch& touch, double timestamp)
{
    touch.m_Timestamp = timestamp;
    View* view = touch.m_View;
    if (!view)
        return;
    const PlatformTouch* changed[1] = { &touch };
    const TouchEvent event { TouchSet(m_Down.data(), m_Down.size()), timestamp };
    switch (touch.m_Phase)
    {
    case TouchPhase::Began:
        view->TouchesBegan(changed, event);
        break;
    case TouchPhase::Moved:
    case TouchPhase::Stationary:
        view->TouchesMoved(changed, event);
        break;
    case TouchPhase::Ended:
        view->TouchesEnded(changed, event);
        break;
    case TouchPhase::Cancelled:
        view->TouchesCancelled(changed, event);
        break;
    }
}

void TouchTracker::Remove(PlatformTouch& touch)
{
    // The list entry goes first, because the reset destroys the touch and ends the reference.
    m_Down.erase(std::remove(m_Down.begin(), m_Down.end(), &touch), m_Down.end());
    m_Touches[touch.m_Pointer].reset();
}
