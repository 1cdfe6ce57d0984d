// The touch table: what scripts see of touches frame by frame, the mouse
// emulated from them with its GUI events, positions in each orientation, and
// the acceleration samples of a frame.

#include "Runtime/Input/TouchInput.h"

#include "Platform/App/Screen.h"
#include "PlatformDependent/iPhonePlayer/EAGLView.h"
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/GUI/GUIManager.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/Player/ScreenManagerIPhone.h"
#include "Runtime/Utilities/LogAssert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
void RegisterInputClasses()
{
    RegisterObjectClass<InputManager>();
}

std::vector<std::string> gErrors;

void RecordErrors(const std::string& message, const std::string&, LogType type)
{
    if (type == kLogTypeError)
        gErrors.push_back(message);
}

const char* const kPhaseNames[] = { "began", "moved", "stationary", "ended", "cancelled" };

std::string Describe(const Touch& touch)
{
    char text[160];
    std::snprintf(text, sizeof(text), "%d %s (%g,%g) d(%g,%g) t%g tap%d", touch.fingerId, kPhaseNames[touch.phase],
        touch.position.x, touch.position.y, touch.positionDelta.x, touch.positionDelta.y, touch.timeDelta, touch.tapCount);
    return text;
}

// What scripts see of the current frame, one line per touch in index order.
std::vector<std::string> CurrentTouches()
{
    std::vector<std::string> lines;
    const int count = GetActiveTouchCount();
    for (int i = 0; i < count; ++i)
    {
        Touch touch;
        EXPECT_TRUE(GetTouchByIndex(i, touch));
        lines.push_back(Describe(touch));
    }
    Touch none;
    EXPECT_FALSE(GetTouchByIndex(count, none));
    EXPECT_FALSE(GetTouchByIndex(-1, none));
    return lines;
}

std::string Describe(const GUIEvent& event)
{
    const char* const types[] = { "down", "up", "move", "drag" };
    char text[120];
    std::snprintf(text, sizeof(text), "%s b%d (%g,%g) c%d p%g", event.type <= 3 ? types[event.type] : "?", event.button,
        event.mousePosition.x, event.mousePosition.y, event.clickCount, event.pressure);
    return text;
}

// Fingers as the platform reports them: each a platform touch whose changes
// go to the touch table with the set of every touch that is down.
class Fingers
{
public:
    void Begin(int finger, float x, float y, double time, int taps = 1)
    {
        auto touch = std::make_unique<PlatformTouch>(m_NextId++, TouchPhase::Began, Point { x, y }, Point { x, y }, taps, time);
        const PlatformTouch* changed = touch.get();
        m_Down.push_back(changed);
        m_Touches[finger] = std::move(touch);
        Send(changed);
    }
    void Change(int finger, TouchPhase phase, float x, float y, double time)
    {
        PlatformTouch& old = *m_Touches[finger];
        old = PlatformTouch(old.GetId(), phase, Point { x, y }, old.GetLocation(), old.GetTapCount(), time);
        Send(&old);
        if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled)
            m_Down.erase(std::find(m_Down.begin(), m_Down.end(), &old));
    }
    // The platform forgets a touch without telling: it leaves the set of
    // touches that are down.
    void Lose(int finger) { m_Down.erase(std::find(m_Down.begin(), m_Down.end(), m_Touches[finger].get())); }

private:
    void Send(const PlatformTouch* changed) { ProcessTouches(TouchSet(&changed, 1), TouchSet(m_Down.data(), m_Down.size())); }

    std::map<int, std::unique_ptr<PlatformTouch>> m_Touches;
    std::vector<const PlatformTouch*> m_Down;
    uint64_t m_NextId = 1;
};

class TouchInputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static bool done = false;
        SetUpTestClassesOnce(done, &RegisterInputClasses, kSetUpManagerTable);
        m_Input = NewObject<InputManager>();
        GetManagerTable().managers[kInputManager] = m_Input;
        CreateScreenManager(); // 320 x 480 pixels in portrait
        InitializeGUIManager();
        SetScreenScaleFactor(1.0f);
        InputInitialize();
        gErrors.clear();
        SetLogCallback(&RecordErrors, false);
    }

    void TearDown() override
    {
        SetLogCallback(nullptr, false);
        InputShutdown();
        DeleteObjectLowLevel(m_Input);
        CleanupGUIManager();
        DestroyScreenManager();
    }

    // One player frame as far as input goes: the touches age (and the mouse
    // is emulated) before it, the frame's key sets clear after it.
    std::vector<std::string> Frame()
    {
        UpdateTouchPhases();
        std::vector<std::string> touches = CurrentTouches();
        m_Input->InputEndFrame();
        return touches;
    }

    // The GUI events queued since the last call.
    std::vector<std::string> TakeGUIEvents()
    {
        std::vector<std::string> events;
        for (const GUIEvent& event : GetGUIManagerState()->GetQueuedEvents())
            events.push_back(Describe(event));
        GetGUIManagerState()->ProcessQueuedEvents();
        return events;
    }

    InputManager* m_Input = nullptr;
    Fingers m_Fingers;
};

using Lines = std::vector<std::string>;
} // namespace

// Each case plays finger events between frames and lists, frame by frame,
// what scripts see. Window points become pixels from the bottom left of the
// 320 x 480 portrait screen.
TEST_F(TouchInputTest, WhatScriptsSeeFrameByFrame)
{
    // A finger's change (kBegin for a new finger), or a frame whose touches
    // are checked against expected when check is set.
    const int kBegin = -1;
    const int kFrame = -2;
    struct Step
    {
        int change; // kBegin, kFrame or a TouchPhase
        int finger;
        float x;
        float y;
        double time;
        int taps;
        bool check;
        Lines expected;
    };
    const int kMove = static_cast<int>(TouchPhase::Moved);
    const int kStill = static_cast<int>(TouchPhase::Stationary); // a change that reports the touch stationary
    const int kEnd = static_cast<int>(TouchPhase::Ended);
    const int kCancel = static_cast<int>(TouchPhase::Cancelled);
    const auto begin = [&](int finger, float x, float y, double time, int taps = 1) { return Step { kBegin, finger, x, y, time, taps, false, {} }; };
    const auto change = [](int phase, int finger, float x, float y, double time) { return Step { phase, finger, x, y, time, 0, false, {} }; };
    const auto frame = [&](Lines expected) { return Step { kFrame, 0, 0, 0, 0, 0, true, std::move(expected) }; };
    const Step anyFrame { kFrame, 0, 0, 0, 0, 0, false, {} };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        { "begin and end before a frame: began with both events, then ended, then gone",
          { begin(0, 10, 10, 1.0), change(kEnd, 0, 20, 15, 1.25),
            frame({ "0 began (20,465) d(10,-5) t0.25 tap1" }),
            frame({ "0 ended (20,465) d(0,0) t0.25 tap1" }),
            frame({}) } },
        { "a frame without events: stationary, no movement, the time delta kept",
          { begin(0, 10, 10, 1.0, 2), frame({ "0 began (10,470) d(0,0) t0 tap2" }),
            change(kMove, 0, 12, 10, 1.5), frame({ "0 moved (12,470) d(2,0) t0.5 tap2" }),
            frame({ "0 stationary (12,470) d(0,0) t0.5 tap2" }) } },
        { "two moves add up; a move after a stationary report moves again",
          { begin(0, 10, 10, 1.0), frame({ "0 began (10,470) d(0,0) t0 tap1" }),
            change(kMove, 0, 11, 10, 1.125), change(kMove, 0, 13, 10, 1.375),
            frame({ "0 moved (13,470) d(3,0) t0.375 tap1" }),
            change(kStill, 0, 13, 10, 1.5), change(kMove, 0, 15, 12, 1.75),
            frame({ "0 moved (15,468) d(2,-2) t0.375 tap1" }) } },
        { "finger ids are slots: a new touch takes the slot of one that ended",
          { begin(0, 10, 10, 1.0), begin(1, 50, 10, 1.0),
            frame({ "0 began (10,470) d(0,0) t0 tap1", "1 began (50,470) d(0,0) t0 tap1" }),
            change(kEnd, 0, 10, 10, 1.5),
            frame({ "0 ended (10,470) d(0,0) t0.5 tap1", "1 stationary (50,470) d(0,0) t0 tap1" }),
            begin(2, 90, 20, 2.0),
            frame({ "0 began (90,460) d(0,0) t0 tap1", "1 stationary (50,470) d(0,0) t0 tap1" }) } },
        { "while paused the input frame stands still: a whole tap and more arrive as one frame",
          { begin(0, 10, 10, 1.0), change(kMove, 0, 15, 10, 2.0), change(kMove, 0, 20, 10, 3.0), change(kEnd, 0, 20, 10, 4.0),
            begin(1, 100, 100, 4.5),
            frame({ "0 began (20,470) d(10,0) t3 tap1", "1 began (100,380) d(0,0) t0 tap1" }),
            frame({ "0 ended (20,470) d(0,0) t3 tap1", "1 stationary (100,380) d(0,0) t0 tap1" }) } },
        { "a cancelled touch is counted in its frame like an ended one",
          { begin(0, 10, 10, 1.0), frame({ "0 began (10,470) d(0,0) t0 tap1" }),
            change(kCancel, 0, 10, 10, 1.25), frame({ "0 cancelled (10,470) d(0,0) t0.25 tap1" }),
            frame({}) } },
        { "an event time before the last one adds nothing",
          { begin(0, 10, 10, 2.0), anyFrame, change(kMove, 0, 11, 10, 1.0),
            frame({ "0 moved (11,470) d(1,0) t0 tap1" }) } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        InputInitialize();
        Fingers fingers;
        int frames = 0;
        for (const Step& step : c.steps)
        {
            if (step.change == kBegin)
            {
                fingers.Begin(step.finger, step.x, step.y, step.time, step.taps);
            }
            else if (step.change != kFrame)
            {
                fingers.Change(step.finger, static_cast<TouchPhase>(step.change), step.x, step.y, step.time);
            }
            else
            {
                const Lines seen = Frame();
                if (step.check)
                {
                    EXPECT_EQ(seen, step.expected) << "frame " << frames;
                }
                ++frames;
            }
        }
    }
    EXPECT_TRUE(gErrors.empty());
}

// The GL view takes several touches at once and keeps them to itself; each
// of its callbacks hands the touches to the table.
TEST_F(TouchInputTest, TheViewHandsEveryPhaseToTheTable)
{
    EAGLView view(Rect { Point {}, Size { 320.0f, 480.0f } });
    EXPECT_TRUE(view.IsMultipleTouchEnabled());
    EXPECT_TRUE(view.IsExclusiveTouch());

    PlatformTouch first(1, TouchPhase::Began, Point { 10, 10 }, Point { 10, 10 }, 1, 1.0);
    PlatformTouch second(2, TouchPhase::Began, Point { 50, 10 }, Point { 50, 10 }, 1, 1.0);
    const PlatformTouch* both[] = { &first, &second };
    TouchEvent event;
    event.allTouches = TouchSet(both, 2);
    view.TouchesBegan(TouchSet(both, 2), event);
    EXPECT_EQ(Frame(), (Lines { "0 began (10,470) d(0,0) t0 tap1", "1 began (50,470) d(0,0) t0 tap1" }));

    first = PlatformTouch(1, TouchPhase::Moved, Point { 12, 10 }, Point { 10, 10 }, 1, 1.5);
    view.TouchesMoved(TouchSet(both, 1), event);
    second = PlatformTouch(2, TouchPhase::Cancelled, Point { 50, 10 }, Point { 50, 10 }, 1, 1.5);
    view.TouchesCancelled(TouchSet(both + 1, 1), event);
    EXPECT_EQ(Frame(), (Lines { "0 moved (12,470) d(2,0) t0.5 tap1", "1 cancelled (50,470) d(0,0) t0.5 tap1" }));

    first = PlatformTouch(1, TouchPhase::Ended, Point { 12, 10 }, Point { 12, 10 }, 1, 2.0);
    event.allTouches = TouchSet(both, 1);
    view.TouchesEnded(TouchSet(both, 1), event);
    EXPECT_EQ(Frame(), (Lines { "0 ended (12,470) d(0,0) t0.5 tap1" }));
    EXPECT_TRUE(gErrors.empty());
}

// Sixteen touches fill the table; the seventeenth is not tracked, silently.
// Once one ends, the next new touch takes its slot and its index.
TEST_F(TouchInputTest, TheSeventeenthTouchIsIgnored)
{
    for (int finger = 0; finger < 17; ++finger)
        m_Fingers.Begin(finger, 10.0f + finger, 10.0f, 1.0);
    const Lines seen = Frame();
    ASSERT_EQ(seen.size(), 16u);
    EXPECT_EQ(seen.back(), "15 began (25,470) d(0,0) t0 tap1");
    EXPECT_EQ(CountTouchesDown(), 16);

    m_Fingers.Change(16, TouchPhase::Moved, 40, 40, 1.5);
    EXPECT_EQ(Frame().size(), 16u) << "its later changes find no slot either";
    m_Fingers.Change(3, TouchPhase::Ended, 13, 10, 2.0);
    Frame();
    m_Fingers.Begin(17, 99, 10, 3.0);
    const Lines after = Frame();
    ASSERT_EQ(after.size(), 16u);
    EXPECT_EQ(after[3], "3 began (99,470) d(0,0) t0 tap1");
    EXPECT_TRUE(gErrors.empty()) << "the untracked touch is no stale one";
}

// A live touch missing from an event's set of every touch is cancelled with
// an error, in the frame it was last updated in, so scripts do not see it
// again; a later event frees its slot.
TEST_F(TouchInputTest, AStaleTouchIsCancelled)
{
    m_Fingers.Begin(0, 10, 10, 1.0);
    m_Fingers.Begin(1, 20, 10, 1.0);
    Frame();
    m_Fingers.Lose(0);
    m_Fingers.Change(1, TouchPhase::Moved, 25, 10, 1.5);
    EXPECT_EQ(gErrors, (Lines { "Stale touch detected!" }));
    EXPECT_EQ(GetTouchSlot(0).touch.phase, 4);
    EXPECT_EQ(Frame(), (Lines { "1 moved (25,470) d(5,0) t0.5 tap1" }));
    EXPECT_EQ(CountTouchesDown(), 1);
    m_Fingers.Change(1, TouchPhase::Moved, 30, 10, 2.0);
    EXPECT_EQ(GetTouchSlot(0).platformTouch, 0u);
    EXPECT_EQ(gErrors.size(), 1u);
}

TEST_F(TouchInputTest, PositionsFollowTheScreenOrientationAndScale)
{
    struct Case
    {
        int orientation;
        float scale;
        Vector2f expected;
    };
    // The window point (10, 0); the screen is 320 x 480 in portrait, 480 x 320 turned.
    const Case cases[] = {
        { kPortrait, 1.0f, Vector2f(10, 480) },
        { kPortrait, 2.0f, Vector2f(20, 480) },
        { kPortraitUpsideDown, 1.0f, Vector2f(310, 0) },
        { kLandscapeLeft, 1.0f, Vector2f(0, 10) },
        { kLandscapeRight, 1.0f, Vector2f(480, 310) },
        { kScreenOrientationUnknown, 1.0f, Vector2f(480, 310) },
    };
    for (const Case& c : cases)
    {
        GetScreenManager().SetScreenOrientation(c.orientation);
        SetScreenScaleFactor(c.scale);
        InputInitialize();
        Fingers fingers;
        fingers.Begin(0, 10, 0, 1.0);
        UpdateTouchPhases();
        Touch touch;
        ASSERT_TRUE(GetTouchByIndex(0, touch));
        EXPECT_EQ(touch.position.x, c.expected.x) << c.orientation << " at scale " << c.scale;
        EXPECT_EQ(touch.position.y, c.expected.y) << c.orientation << " at scale " << c.scale;
    }
}

// The desktop holds the phone the way the screen is turned, and turns the
// pointer back into the phone's window points: a click at a point of the
// picture the window shows is a touch at that point of the screen, in every
// orientation (screen pixels count up from the bottom left).
TEST_F(TouchInputTest, APointerLandsWhereTheTurnedPictureShowsIt)
{
    const Size screen { 320, 480 };
    const Point shown { 30, 70 };
    const int orientations[] = { kPortrait, kPortraitUpsideDown, kLandscapeLeft, kLandscapeRight, kScreenOrientationUnknown };
    for (int orientation : orientations)
    {
        GetScreenManager().SetScreenOrientation(orientation);
        const DeviceOrientation held = Device::GetCurrent().GetHeldOrientation();
        const Size picture = PresentedSize(screen, held);
        EXPECT_EQ(picture.width, static_cast<float>(GetScreenManager().GetWidth())) << orientation;
        EXPECT_EQ(picture.height, static_cast<float>(GetScreenManager().GetHeight())) << orientation;
        InputInitialize();
        Fingers fingers;
        const Point window = PresentedToScreenPoint(shown, screen, held);
        fingers.Begin(0, window.x, window.y, 1.0);
        UpdateTouchPhases();
        Touch touch;
        ASSERT_TRUE(GetTouchByIndex(0, touch));
        EXPECT_EQ(touch.position.x, shown.x) << orientation;
        EXPECT_EQ(touch.position.y, picture.height - shown.y) << orientation;
    }
    GetScreenManager().SetScreenOrientation(kPortrait);
    EXPECT_EQ(Device::GetCurrent().GetHeldOrientation(), DeviceOrientation::Portrait);
}

// One touch holds mouse button 0, two hold 0 and 1; the mouse is their mean.
// The GUI gets a drag when the mouse moved with a button held, and a down or
// up when button 0 or 1 changed, at GUI coordinates (origin at the top left).
TEST_F(TouchInputTest, TouchesEmulateTheMouseAndItsGUIEvents)
{
    Frame();
    EXPECT_TRUE(TakeGUIEvents().empty());
    EXPECT_FALSE(m_Input->GetAnyKey());

    m_Fingers.Begin(0, 10, 10, 1.0, 2);
    Frame();
    EXPECT_EQ(m_Input->GetMousePosition().x, 10.0f);
    EXPECT_EQ(m_Input->GetMousePosition().y, 470.0f);
    EXPECT_EQ(TakeGUIEvents(), (Lines { "drag b0 (10,10) c2 p1", "down b0 (10,10) c2 p1" }));

    m_Fingers.Begin(1, 30, 10, 1.5);
    UpdateTouchPhases();
    EXPECT_TRUE(m_Input->GetKey(kMouseButton0) && !m_Input->GetKeyDown(kMouseButton0));
    EXPECT_TRUE(m_Input->GetKeyDown(kMouseButton0 + 1));
    EXPECT_FALSE(m_Input->GetKey(kMouseButton0 + 2));
    EXPECT_EQ(m_Input->GetMousePosition().x, 20.0f);
    EXPECT_EQ(m_Input->GetMouseDelta().x, 10.0f);
    EXPECT_EQ(m_Input->GetMouseDelta().y, 0.0f);
    m_Input->InputEndFrame();
    EXPECT_EQ(TakeGUIEvents(), (Lines { "drag b1 (20,10) c2 p1", "down b1 (20,10) c2 p1" }));

    // Nothing moves: no drag, no button change.
    Frame();
    EXPECT_TRUE(TakeGUIEvents().empty());

    // Both lift: in the frame they end, they still make the mouse position.
    // The mouse moved with no button held: a move, which only becomes the
    // GUI's current event and is not queued.
    m_Fingers.Change(0, TouchPhase::Ended, 12, 10, 2.0);
    m_Fingers.Change(1, TouchPhase::Ended, 36, 10, 2.0);
    UpdateTouchPhases();
    EXPECT_TRUE(m_Input->GetKeyUp(kMouseButton0) && m_Input->GetKeyUp(kMouseButton0 + 1));
    EXPECT_EQ(m_Input->GetMousePosition().x, 24.0f);
    m_Input->InputEndFrame();
    EXPECT_EQ(TakeGUIEvents(), (Lines { "up b0 (24,10) c1 p1", "up b1 (24,10) c1 p1" }));

    // No touches: the mouse stays where it was.
    Frame();
    EXPECT_EQ(m_Input->GetMousePosition().x, 24.0f);
    EXPECT_EQ(m_Input->GetMouseDelta().x, 0.0f);
    EXPECT_TRUE(TakeGUIEvents().empty());
    EXPECT_FALSE(m_Input->GetAnyKey());
}

// Only a frame's samples are kept; the interval is to the previous sample.
TEST_F(TouchInputTest, AccelerationSamplesOfOneFrame)
{
    // A sample of an earlier input run (the player's shell tests push them
    // at later times than these) is forgotten at start-up: the first
    // interval is 0, not one to that sample.
    PushAccelerationSample(0.0f, 0.0f, -1.0f, 50.0);
    InputShutdown();
    InputInitialize();
    PushAccelerationSample(0.0f, -1.0f, 0.0f, 10.0);
    PushAccelerationSample(0.5f, -1.0f, 0.0f, 10.25);
    ASSERT_EQ(GetAccelerationEvents().size(), 2u);
    EXPECT_EQ(GetAccelerationEvents()[0].deltaTime, 0.0f);
    EXPECT_EQ(GetAccelerationEvents()[1].deltaTime, 0.25f);
    UpdateTouchPhases();
    PushAccelerationSample(1.0f, 0.0f, 0.0f, 10.5);
    ASSERT_EQ(GetAccelerationEvents().size(), 1u);
    EXPECT_EQ(GetAccelerationEvents()[0].deltaTime, 0.25f);
}

TEST_F(TouchInputTest, TheOrientationIsAskedForFirst)
{
    EXPECT_FALSE(Device::GetCurrent().IsGeneratingOrientationNotifications());
    EXPECT_EQ(GetDeviceOrientation(), static_cast<int>(DeviceOrientation::Portrait));
    EXPECT_TRUE(Device::GetCurrent().IsGeneratingOrientationNotifications());
    GetDeviceOrientation();
    InputShutdown();
    EXPECT_FALSE(Device::GetCurrent().IsGeneratingOrientationNotifications()) << "asked once, ended once";
}
