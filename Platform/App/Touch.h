#pragma once

// Touches as the platform hands them to views: one object per finger for the
// life of the touch, the set of touches that changed, and the event with every
// touch that is down. The mouse is finger 0.
//
// Threads: main thread only.

#include "Platform/App/Geometry.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class View;

// Numbered as the engine's touch phases.
enum class TouchPhase : int
{
    Began = 0,
    Moved = 1,
    Stationary = 2,
    Ended = 3,
    Cancelled = 4
};

class PlatformTouch
{
public:
    PlatformTouch() = default;
    // A touch as it stands after one change; the tracker makes its own, tests
    // make theirs to hand to the touch callbacks.
    PlatformTouch(uint64_t id, TouchPhase phase, Point location, Point previousLocation, int tapCount, double timestamp)
        : m_Id(id)
        , m_Phase(phase)
        , m_Location(location)
        , m_PreviousLocation(previousLocation)
        , m_TapCount(tapCount)
        , m_Timestamp(timestamp)
    {
    }

    // Never reused within a process; the object's address is stable from the
    // began callback until the ended or cancelled callback has returned.
    uint64_t GetId() const { return m_Id; }
    TouchPhase GetPhase() const { return m_Phase; }
    // Current and previous location in the window, in points. On began both
    // are the touch-down point.
    Point GetLocation() const { return m_Location; }
    Point GetPreviousLocation() const { return m_PreviousLocation; }
    int GetTapCount() const { return m_TapCount; }
    // Platform clock seconds (GetPlatformClock) of the last change.
    double GetTimestamp() const { return m_Timestamp; }
    // The view that was hit when the touch began; it gets every later change.
    View* GetView() const { return m_View; }

private:
    friend class TouchTracker;

    uint64_t m_Id = 0;
    int m_Pointer = 0;
    TouchPhase m_Phase = TouchPhase::Began;
    Point m_Location;
    Point m_PreviousLocation;
    int m_TapCount = 0;
    double m_Timestamp = 0.0;
    View* m_View = nullptr;
};

using TouchSet = std::span<const PlatformTouch* const>;

struct TouchEvent
{
    // Every touch that is down, the changed ones included (an ending touch is
    // still in the set of its ended event).
    TouchSet allTouches;
    double timestamp = 0.0;
};

// Turns pointer events (mouse, scripted fingers) into touches and hands them to
// the view that each touch began on. Pointers are small indices, 0 for the
// mouse; at most kMaxPointers at once, further ones are ignored.
class TouchTracker
{
public:
    static constexpr int kMaxPointers = 16;

    TouchTracker();

    // `root` is hit-tested at `location` (window points) for the touch's view;
    // without a root or a hit the pointer is ignored until it goes up.
    void PointerDown(int pointer, Point location, int tapCount, double timestamp, View* root);
    // Ignored for a pointer that is not down or did not move.
    void PointerMove(int pointer, Point location, double timestamp);
    void PointerUp(int pointer, Point location, double timestamp);
    // Cancels every touch that is down (focus lost, window gone).
    void CancelAll(double timestamp);

    int GetTouchCount() const { return static_cast<int>(m_Down.size()); }

    // Forgets a view that is going away, so no touch is sent to it any more.
    void ForgetView(const View* view);

private:
    void Dispatch(PlatformTouch& touch, double timestamp);
    void Remove(PlatformTouch& touch);

    std::unique_ptr<PlatformTouch> m_Touches[kMaxPointers];
    std::vector<const PlatformTouch*> m_Down; // in order of touch-down
    uint64_t m_NextId = 1;
};
