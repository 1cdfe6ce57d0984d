/*
 * Checks how touches find their view and how the device and the screen report their geometry.
 * Views on the stack are hung into a window, and hit tests or a touch tracker are run against that
 * tree; the views write what they receive into a log shared by the test, so both the receiver and
 * the order can be compared. The remaining tests cover the pixel size of a GL view's drawable and
 * the device's orientation, including how a turned picture maps onto the upright screen. Device
 * and main screen are shared by the process, so a test that changes them affects those after it.
 */
#include "Platform/App/Screen.h"
#include "Platform/App/Touch.h"
#include "Platform/App/View.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class NamedView : public View
{
public:
    NamedView(std::string name, Rect frame, std::vector<std::string>* log)
        : View(frame), m_Name(std::move(name)), m_Log(log)
    {
    }
    void TouchesBegan(TouchSet set, const TouchEvent& event) override { Log("began", set, event); }
    void TouchesMoved(TouchSet set, const TouchEvent& event) override { Log("moved", set, event); }
    void TouchesEnded(TouchSet set, const TouchEvent& event) override { Log("ended", set, event); }
    void TouchesCancelled(TouchSet set, const TouchEvent& event) override { Log("cancelled", set, event); }

private:
    // An entry such as "left moved #1 of 2" holds the view, the phase, the identity of the first
    // touch in the set and the number of touches in the whole event, those on other views
    // included.
    void Log(const char* what, TouchSet set, const TouchEvent& event)
    {
        m_Log->push_back(m_Name + " " + what + " #" + std::to_string(set[0]->GetId()) + " of " + std::to_string(event.allTouches.size()));
    }
    std::string m_Name;
    // Not owned: the log is declared before the views in each test and so outlives them.
    std::vector<std::string>* m_Log;
};
}

// Touches go to the frontmost visible, interactive view under the point, in
// nested coordinates, and stay with that view until they end.
TEST(Views, HitTestingPicksTheFrontmostVisibleView)
{
    std::vector<std::string> log;
    Window window(Rect { {}, { 100, 100 } });
    NamedView back("back", Rect { {}, { 100, 100 } }, &log);
    NamedView panel("panel", Rect { { 50, 50 }, { 50, 50 } }, &log);
    NamedView button("button", Rect { { 10, 10 }, { 10, 10 } }, &log); // at (60..70, 60..70) in the window
    NamedView hidden("hidden", Rect { {}, { 100, 100 } }, &log);
    // Later subviews lie in front of earlier ones, so "hidden" is frontmost and would take each
    // hit inside the window if it were not hidden.
    window.AddSubview(&back);
    window.AddSubview(&panel);
    panel.AddSubview(&button);
    window.AddSubview(&hidden);
    hidden.SetHidden(true);

    struct Case
    {
        Point point;
        const View* hit;
    };
    // The point (65, 65) is (15, 15) in the panel and (5, 5) in the button, so it hits. At (70,
    // 70) the button sees (10, 10), which equals its size and is already outside. In the same way
    // x = 100 misses the window itself.
    const Case cases[] = {
        { { 5, 5 }, &back },
        { { 55, 55 }, &panel },
        { { 65, 65 }, &button },
        { { 70, 70 }, &panel }, // the far edges belong to the neighbour
        { { 100, 5 }, nullptr },
    };
    for (const Case& c : cases)
        EXPECT_EQ(window.HitTest(c.point), c.hit) << c.point.x << "," << c.point.y;

    // Turning off the panel takes its button out as well, though the button's own setting is
    // untouched, and the touch falls through to the view behind.
    panel.SetUserInteractionEnabled(false);
    EXPECT_EQ(window.HitTest({ 65, 65 }), &back);
    hidden.SetHidden(false);
    EXPECT_EQ(window.HitTest({ 65, 65 }), &hidden);
    window.BringSubviewToFront(&back);
    EXPECT_EQ(window.HitTest({ 65, 65 }), &back);
    // The button hangs in the panel, not directly in the window, so the window is found through
    // its parent.
    EXPECT_EQ(button.GetWindow(), &window);
}

TEST(Views, TouchesStayWithTheViewTheyBeganOn)
{
    std::vector<std::string> log;
    Window window(Rect { {}, { 100, 100 } });
    NamedView left("left", Rect { {}, { 50, 100 } }, &log);
    NamedView right("right", Rect { { 50, 0 }, { 50, 100 } }, &log);
    window.AddSubview(&left);
    window.AddSubview(&right);

    TouchTracker tracker;
    tracker.PointerDown(0, { 10, 10 }, 1, 0.0, &window);
    tracker.PointerDown(1, { 60, 10 }, 1, 0.0, &window);
    tracker.PointerMove(0, { 80, 10 }, 0.1); // dragged over the right view
    tracker.PointerMove(0, { 80, 10 }, 0.2); // no movement: nothing
    tracker.PointerUp(0, { 90, 10 }, 0.3);
    tracker.PointerDown(0, { 10, 10 }, 1, 0.4, &window); // a new touch, a new identity
    tracker.PointerUp(5, { 0, 0 }, 0.5); // never went down: nothing
    // The highest valid pointer is one less than this, so the call adds neither a touch nor a log
    // line.
    tracker.PointerDown(TouchTracker::kMaxPointers, { 10, 10 }, 1, 0.5, &window);
    // Pointer 1 is still down and pointer 0 is down again.
    EXPECT_EQ(tracker.GetTouchCount(), 2);
    // A touch that ends is still counted in its own event, hence "ended #1 of 2" with the right
    // view's touch as the other one.
    EXPECT_EQ(log, (std::vector<std::string> {
                       "left began #1 of 1",
                       "right began #2 of 2",
                       "left moved #1 of 2",
                       "left ended #1 of 2",
                       "left began #3 of 2",
                   }));

    // A view that goes away gets nothing more, and nothing dangles.
    log.clear();
    {
        NamedView temporary("temporary", Rect { {}, { 100, 100 } }, &log);
        window.AddSubview(&temporary);
        tracker.PointerDown(2, { 30, 30 }, 1, 0.6, &window);
        // The tracker has to let go while the view still exists. The touch is dropped without an
        // ended or cancelled call, so the log keeps only its "began".
        tracker.ForgetView(&temporary);
    }
    // The view's destructor took it out of the window, leaving left and right.
    EXPECT_EQ(window.GetSubviews().size(), 2u);
    tracker.PointerUp(2, { 30, 30 }, 0.7);
    EXPECT_EQ(log, (std::vector<std::string> { "temporary began #4 of 3" }));
}

TEST(Views, TheGLViewsDrawableFollowsItsSizeAndScale)
{
    GLView view(Rect { { 5, 5 }, { 320, 480 } });
    view.SetContentScaleFactor(2.0f);
    EXPECT_EQ(view.GetDrawable().GetPixelWidth(), 640);
    EXPECT_EQ(view.GetDrawable().GetPixelHeight(), 960);
    // The scale of 2 is kept, and sizes round to the nearest pixel: 320.8 becomes 321 and 481.2
    // becomes 481. Cutting off would give 320 for the width, rounding up 482 for the height.
    view.SetFrame(Rect { {}, { 160.4f, 240.6f } });
    EXPECT_EQ(view.GetDrawable().GetPixelWidth(), 321);
    EXPECT_EQ(view.GetDrawable().GetPixelHeight(), 481);
}

TEST(Views, TheDeviceTellsItsOrientationOnlyWhileAsked)
{
    Screen::SetMain(Size { 320, 480 }, 2.0f);
    Device& device = Device::GetCurrent();
    // Holds only while no earlier begin is left without its end, because the device is shared.
    EXPECT_EQ(device.GetOrientation(), DeviceOrientation::Unknown);
    device.BeginGeneratingOrientationNotifications();
    EXPECT_TRUE(device.IsGeneratingOrientationNotifications());
    EXPECT_EQ(device.GetOrientation(), DeviceOrientation::Portrait);
    device.EndGeneratingOrientationNotifications();
    device.EndGeneratingOrientationNotifications(); // more ends than begins are harmless
    EXPECT_FALSE(device.IsGeneratingOrientationNotifications());
    EXPECT_EQ(Screen::GetMain().GetScale(), 2.0f);
    EXPECT_EQ(Screen::GetMain().GetBounds().size.height, 480.0f);
}

// The phone is held the way its screen is turned: the device reports that
// orientation, the listener (the window) hears each change once, and the
// picture shown has its sides swapped when held sideways.
TEST(Views, TheDeviceIsHeldAsItsScreenIsTurned)
{
    Device& device = Device::GetCurrent();
    std::vector<DeviceOrientation> heard;
    // The listener refers to a local vector, so it is removed again before the test returns.
    // Setting it does not report the current orientation; the first entry comes from the first
    // change.
    device.SetHeldOrientationListener([&heard](DeviceOrientation held) { heard.push_back(held); });
    device.BeginGeneratingOrientationNotifications();
    device.SetHeldOrientation(DeviceOrientation::LandscapeLeft);
    device.SetHeldOrientation(DeviceOrientation::LandscapeLeft);
    EXPECT_EQ(device.GetOrientation(), DeviceOrientation::LandscapeLeft);
    // Besides giving the second change to hear, this leaves the shared device upright for later
    // tests.
    device.SetHeldOrientation(DeviceOrientation::Portrait);
    device.EndGeneratingOrientationNotifications();
    device.SetHeldOrientationListener(nullptr);
    EXPECT_EQ(heard, (std::vector<DeviceOrientation> { DeviceOrientation::LandscapeLeft, DeviceOrientation::Portrait }));

    const Size screen { 320, 480 };
    struct Case
    {
        DeviceOrientation held;
        Size shown;
        Point topLeft; // the shown picture's top-left corner on the screen
    };
    // Corners are given on the upright 320 by 480 screen. Held LandscapeLeft, the picture is 480
    // by 320 and starts at the screen's top right, (320, 0); LandscapeRight starts at the bottom
    // left, (0, 480). FaceUp names no side as up and is treated like Portrait.
    const Case cases[] = {
        { DeviceOrientation::Portrait, { 320, 480 }, { 0, 0 } },
        { DeviceOrientation::PortraitUpsideDown, { 320, 480 }, { 320, 480 } },
        { DeviceOrientation::LandscapeLeft, { 480, 320 }, { 320, 0 } },
        { DeviceOrientation::LandscapeRight, { 480, 320 }, { 0, 480 } },
        { DeviceOrientation::FaceUp, { 320, 480 }, { 0, 0 } },
    };
    for (const Case& c : cases)
    {
        const Size shown = PresentedSize(screen, c.held);
        EXPECT_EQ(shown.width, c.shown.width) << static_cast<int>(c.held);
        EXPECT_EQ(shown.height, c.shown.height) << static_cast<int>(c.held);
        const Point corner = PresentedToScreenPoint(Point {}, screen, c.held);
        EXPECT_EQ(corner.x, c.topLeft.x) << static_cast<int>(c.held);
        EXPECT_EQ(corner.y, c.topLeft.y) << static_cast<int>(c.held);
    }
}
