// The GUI manager's event queue as the input layer feeds it.

#include "Runtime/GUI/GUIManager.h"

#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/BaseClasses/TimeManager.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
double gRealTime = 0.0;

double TestClock()
{
    return gRealTime;
}

void RegisterTimeManager()
{
    RegisterObjectClass<TimeManager>();
}
} // namespace

// Moves only become the current event, ignored events vanish, the rest queue
// in order; presses, releases and key downs stamp the time of the last input.
TEST(GUIManager, QueuedEventsFollowTheirType)
{
    static bool done = false;
    SetUpTestClassesOnce(done, &RegisterTimeManager, kSetUpManagerTable);
    TimeManager* time = NewObject<TimeManager>();
    time->SetRealClock(&TestClock);
    // Real time counts from the reset on the test's clock, not from the
    // process's start, however long the process has run.
    gRealTime = 0.0;
    time->ResetTime();
    GetManagerTable().managers[kTimeManager] = time;

    struct Case
    {
        int type;
        bool queued;
        bool stampsTime;
    };
    const Case cases[] = {
        { GUIEvent::kMouseDown, true, true },  { GUIEvent::kMouseMove, false, false }, { GUIEvent::kMouseDrag, true, false },
        { GUIEvent::kIgnore, false, false },   { GUIEvent::kKeyDown, true, true },     { GUIEvent::kMouseUp, true, true },
        { GUIEvent::kRepaint, true, false },
    };
    GUIManager gui;
    size_t queued = 0;
    int step = 0;
    for (const Case& c : cases)
    {
        gRealTime = 10.0 + ++step;
        const float before = gui.GetLastInputEventTime();
        GUIEvent event;
        event.type = c.type;
        event.button = step;
        gui.QueueEvent(event);
        queued += c.queued ? 1 : 0;
        ASSERT_EQ(gui.GetQueuedEvents().size(), queued) << c.type;
        if (c.queued)
        {
            EXPECT_EQ(gui.GetQueuedEvents().back().button, step);
        }
        if (c.type != GUIEvent::kIgnore)
            EXPECT_EQ(gui.GetCurrentEvent().button, step) << c.type;
        else
            EXPECT_NE(gui.GetCurrentEvent().button, step);
        if (c.stampsTime)
            EXPECT_GT(gui.GetLastInputEventTime(), before) << c.type;
        else
            EXPECT_EQ(gui.GetLastInputEventTime(), before) << c.type;
    }
    gui.ProcessQueuedEvents();
    EXPECT_TRUE(gui.GetQueuedEvents().empty());
    DeleteObjectLowLevel(time);
}

// Every copy owns its command name.
TEST(GUIManager, EventCopiesOwnTheirCommandName)
{
    GUIEvent event;
    EXPECT_EQ(event.type, GUIEvent::kIgnore);
    EXPECT_EQ(event.GetCommandName(), nullptr);
    event.SetCommandName("Copy");
    GUIEvent copy = event;
    event.SetCommandName("Paste");
    ASSERT_NE(copy.GetCommandName(), nullptr);
    EXPECT_STREQ(copy.GetCommandName(), "Copy");
    copy = event;
    EXPECT_STREQ(copy.GetCommandName(), "Paste");
    EXPECT_NE(copy.GetCommandName(), event.GetCommandName());
    copy = GUIEvent();
    EXPECT_EQ(copy.GetCommandName(), nullptr);
}
