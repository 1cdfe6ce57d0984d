#include "Platform/App/Application.h"
#include "Platform/App/HeadlessEventSource.h"
#include "Platform/App/View.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Records the life-cycle callbacks in order; each test adds what it does on launch.
class RecordingDelegate : public ApplicationDelegate
{
public:
    std::vector<std::string> calls;
    std::function<void(Application&)> onLaunch;

    void DidFinishLaunching(Application& app) override
    {
        calls.push_back("launch");
        if (onLaunch)
            onLaunch(app);
    }
    void WillResignActive(Application&) override { calls.push_back("resign"); }
    void DidBecomeActive(Application&) override { calls.push_back("active"); }
    void DidEnterBackground(Application&) override { calls.push_back("background"); }
    void WillEnterForeground(Application&) override { calls.push_back("foreground"); }
    void DidReceiveMemoryWarning(Application&) override { calls.push_back("memory"); }
    void WillTerminate(Application&) override { calls.push_back("terminate"); }
    void KeyChanged(Application&, int key, bool down) override { calls.push_back("key " + std::to_string(key) + (down ? " down" : " up")); }
};

struct RecordedTouch
{
    std::string callback;
    uint64_t id;
    TouchPhase phase;
    Point location;
    Point previous;
    int tapCount;
    size_t allTouches;
};

class RecordingView : public View
{
public:
    using View::View;
    std::vector<RecordedTouch> touches;

    void TouchesBegan(TouchSet set, const TouchEvent& event) override { Record("began", set, event); }
    void TouchesMoved(TouchSet set, const TouchEvent& event) override { Record("moved", set, event); }
    void TouchesEnded(TouchSet set, const TouchEvent& event) override { Record("ended", set, event); }
    void TouchesCancelled(TouchSet set, const TouchEvent& event) override { Record("cancelled", set, event); }

private:
    void Record(const char* callback, TouchSet set, const TouchEvent& event)
    {
        for (const PlatformTouch* touch : set)
        {
            touches.push_back({ callback, touch->GetId(), touch->GetPhase(), touch->GetLocation(), touch->GetPreviousLocation(),
                touch->GetTapCount(), event.allTouches.size() });
        }
    }
};

PlatformEvent Pointer(PlatformEvent::Type type, int pointer, float x, float y, int taps = 1)
{
    PlatformEvent event;
    event.type = type;
    event.pointer = pointer;
    event.location = Point { x, y };
    event.tapCount = taps;
    return event;
}

PlatformEvent KeyEvent(int code, bool down)
{
    PlatformEvent event;
    event.type = PlatformEvent::Type::Key;
    event.key = code;
    event.down = down;
    return event;
}

PlatformEvent Simple(PlatformEvent::Type type)
{
    PlatformEvent event;
    event.type = type;
    return event;
}
}

// What the frame pacing relies on: a posted call runs on the main thread, the
// poster is blocked until it has, and posts run in order.
TEST(Application, PostedWorkRunsOnTheMainThreadWhileThePosterWaits)
{
    HeadlessEventSource events;
    Application app(events);
    RecordingDelegate delegate;
    const std::thread::id mainThread = std::this_thread::get_id();
    std::atomic<int> ranOnMain { 0 };
    std::atomic<int> ranElsewhere { 0 };
    std::vector<int> order;
    std::atomic<bool> posterSawItsWork { true };

    delegate.onLaunch = [&](Application& application) {
        application.DetachNewThread([&] {
            for (int i = 0; i < 50; ++i)
            {
                const bool ran = app.PerformOnMainThread([&, i] {
                    // Slow enough that a poster which did not wait would overtake it.
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                    (std::this_thread::get_id() == mainThread ? ranOnMain : ranElsewhere)++;
                    order.push_back(i);
                }, true);
                if (!ran || static_cast<int>(order.size()) != i + 1)
                    posterSawItsWork = false;
            }
            app.Terminate();
        });
    };
    EXPECT_EQ(app.Run(delegate), 0);
    EXPECT_EQ(ranOnMain.load(), 50);
    EXPECT_EQ(ranElsewhere.load(), 0);
    EXPECT_TRUE(posterSawItsWork.load());
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(order[i], i);
    EXPECT_EQ(delegate.calls, (std::vector<std::string> { "launch", "active", "terminate" }));
}

// On the main thread a waiting post runs at once, as the phone does; one that
// does not wait runs after the current work.
TEST(Application, PostsFromTheMainThreadRunInlineOrLater)
{
    HeadlessEventSource events;
    Application app(events);
    RecordingDelegate delegate;
    std::vector<std::string> order;
    delegate.onLaunch = [&](Application& application) {
        application.PerformOnMainThread([&] { order.push_back("later"); application.Terminate(); }, false);
        application.PerformOnMainThread([&] { order.push_back("inline"); }, true);
        order.push_back("after posting");
    };
    EXPECT_EQ(app.Run(delegate), 0);
    EXPECT_EQ(order, (std::vector<std::string> { "inline", "after posting", "later" }));
}

// However the application ends, a poster is released (with false) and work
// that was refused never runs after WillTerminate.
TEST(Application, ShutdownNeverStrandsAPoster)
{
    // Posters queued behind work that terminates: they are refused, not run.
    {
        HeadlessEventSource events;
        Application app(events);
        RecordingDelegate delegate;
        std::atomic<int> ran { 0 };
        std::vector<std::future<bool>> posters;
        delegate.onLaunch = [&](Application& application) {
            application.PerformOnMainThread([&] {
                // Hold the main thread while the posters queue, then end.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                application.Terminate();
            }, false);
            for (int i = 0; i < 4; ++i)
                posters.push_back(std::async(std::launch::async, [&] { return app.PerformOnMainThread([&] { ran++; }, true); }));
        };
        EXPECT_EQ(app.Run(delegate), 0);
        for (auto& poster : posters)
            EXPECT_FALSE(poster.get()); // would hang here if a poster were stranded
        EXPECT_EQ(ran.load(), 0);
        EXPECT_EQ(delegate.calls.back(), "terminate");
    }
    // After the loop has ended a post is refused at once, from any thread.
    {
        HeadlessEventSource events;
        Application app(events);
        RecordingDelegate delegate;
        delegate.onLaunch = [](Application& application) { application.Terminate(); };
        app.Run(delegate);
        bool ran = true;
        std::thread([&] { ran = app.PerformOnMainThread([] {}, true); }).join();
        EXPECT_FALSE(ran);
        EXPECT_FALSE(app.PerformOnMainThread([] {}, true));
        EXPECT_FALSE(app.DetachNewThread([] {}));
    }
    // An application that is destroyed without having run releases its posters.
    {
        // The poster wakes the event source once its work is queued: only then
        // may the application go, since a call cannot begin on a destroyed one.
        struct QueuedWatch : HeadlessEventSource
        {
            std::promise<void> queued;
            std::atomic<bool> signalled { false };
            void Wake() override
            {
                HeadlessEventSource::Wake();
                if (!signalled.exchange(true))
                    queued.set_value();
            }
        } events;
        std::future<void> queued = events.queued.get_future();
        std::future<bool> poster;
        {
            Application app(events);
            poster = std::async(std::launch::async, [&] { return app.PerformOnMainThread([] {}, true); });
            queued.wait();
        }
        EXPECT_FALSE(poster.get());
    }
}

// The pacing thread's shape: post with waiting until a post is refused. The
// loop must end by itself and be joined before Run returns, and no posted
// work may run once WillTerminate has begun.
TEST(Application, APostingLoopEndsWithTheApplication)
{
    HeadlessEventSource events;
    Application app(events);
    std::atomic<bool> terminating { false };
    std::atomic<int> frames { 0 };
    std::atomic<int> framesAfterTerminate { 0 };
    std::atomic<bool> loopEnded { false };

    struct Delegate : RecordingDelegate
    {
        std::atomic<bool>* terminating = nullptr;
        void WillTerminate(Application& app) override
        {
            *terminating = true;
            RecordingDelegate::WillTerminate(app);
        }
    } delegate;
    delegate.terminating = &terminating;
    delegate.onLaunch = [&](Application& application) {
        application.DetachNewThread([&] {
            while (app.PerformOnMainThread([&] {
                if (terminating)
                    framesAfterTerminate++;
                if (++frames == 20)
                    app.Terminate();
            }, true))
            {
            }
            loopEnded = true;
        });
    };
    EXPECT_EQ(app.Run(delegate), 0);
    EXPECT_TRUE(loopEnded.load()); // joined by Run
    EXPECT_EQ(frames.load(), 20);
    EXPECT_EQ(framesAfterTerminate.load(), 0);
}

// Headless runs end by the frame limit; scripted events arrive once their
// frame has been presented, in order, and reach the delegate and the view.
TEST(Application, HeadlessFrameLimitAndScriptedEventsReachTheDelegate)
{
    HeadlessEventSource events;
    Application app(events);
    app.SetFrameLimit(8);
    RecordingDelegate delegate;
    Window window(Rect { {}, { 320, 480 } });
    RecordingView view(Rect { { 0, 240 }, { 320, 240 } }); // the lower half
    window.AddSubview(&view);
    std::vector<std::string> frameMarks;

    using T = PlatformEvent::Type;
    events.Inject({
        { 1, Pointer(T::PointerDown, 0, 10, 300, 2) },
        { 1, Pointer(T::PointerMove, 0, 10, 300) }, // no movement: not a change
        { 1, Pointer(T::PointerMove, 0, 20, 310) },
        { 2, Pointer(T::PointerUp, 0, 25, 320) },
        { 2, Pointer(T::PointerDown, 0, 10, 10) }, // upper half: the window, not the view
        { 2, Pointer(T::PointerUp, 0, 10, 10) },
        { 3, Simple(T::FocusLost) },
        { 3, Simple(T::FocusLost) }, // no second resign
        { 4, Simple(T::MemoryWarning) },
        { 4, Simple(T::FocusGained) },
        { 5, Simple(T::EnterBackground) },
        { 6, Simple(T::FocusGained) }, // focus while in the background also brings it forward
    });
    delegate.onLaunch = [&](Application& application) {
        window.MakeKeyAndVisible();
        application.DetachNewThread([&] {
            while (app.PerformOnMainThread([&] {
                frameMarks.push_back("frame " + std::to_string(app.GetFramesPresented() + 1));
                app.FramePresented();
            }, true))
            {
            }
        });
    };
    EXPECT_EQ(app.Run(delegate), 0);
    EXPECT_EQ(app.GetFramesPresented(), 8u);
    EXPECT_EQ(frameMarks.size(), 8u);
    EXPECT_EQ(delegate.calls, (std::vector<std::string> { "launch", "active", "resign", "memory", "active", "resign",
                                  "background", "foreground", "active", "terminate" }));

    ASSERT_EQ(view.touches.size(), 3u);
    const RecordedTouch& began = view.touches[0];
    EXPECT_EQ(began.callback, "began");
    EXPECT_EQ(began.phase, TouchPhase::Began);
    EXPECT_EQ(began.location.x, 10);
    EXPECT_EQ(began.location.y, 300);
    EXPECT_EQ(began.previous.y, 300);
    EXPECT_EQ(began.tapCount, 2);
    EXPECT_EQ(began.allTouches, 1u);
    const RecordedTouch& moved = view.touches[1];
    EXPECT_EQ(moved.callback, "moved");
    EXPECT_EQ(moved.id, began.id);
    EXPECT_EQ(moved.location.x, 20);
    EXPECT_EQ(moved.previous.x, 10);
    const RecordedTouch& ended = view.touches[2];
    EXPECT_EQ(ended.callback, "ended");
    EXPECT_EQ(ended.phase, TouchPhase::Ended);
    EXPECT_EQ(ended.location.y, 320);
    EXPECT_EQ(ended.previous.y, 310);
    EXPECT_EQ(ended.allTouches, 1u); // the ending touch is still in its own event
}

// A touch that is down when the application resigns is cancelled, so the view
// never waits for an end that will not come; the later mouse-up is ignored.
TEST(Application, ResigningCancelsTouchesThatAreDown)
{
    HeadlessEventSource events;
    Application app(events);
    RecordingDelegate delegate;
    Window window(Rect { {}, { 100, 100 } });
    RecordingView view(Rect { {}, { 100, 100 } });
    window.AddSubview(&view);
    using T = PlatformEvent::Type;
    events.Inject({
        { 0, Pointer(T::PointerDown, 0, 5, 5) },
        { 0, Pointer(T::PointerDown, 1, 50, 50) },
        { 0, Simple(T::FocusLost) },
        { 0, Pointer(T::PointerUp, 0, 6, 6) },
        { 0, Simple(T::Quit) },
    });
    delegate.onLaunch = [&](Application&) { window.MakeKeyAndVisible(); };
    EXPECT_EQ(app.Run(delegate), 0);
    ASSERT_EQ(view.touches.size(), 4u);
    EXPECT_EQ(view.touches[1].allTouches, 2u);
    EXPECT_EQ(view.touches[2].callback, "cancelled");
    EXPECT_EQ(view.touches[2].allTouches, 2u);
    EXPECT_EQ(view.touches[3].callback, "cancelled");
    EXPECT_EQ(view.touches[3].allTouches, 1u);
    EXPECT_EQ(delegate.calls, (std::vector<std::string> { "launch", "active", "resign", "terminate" }));
}

// Keys come to the delegate paired: a second press of a held key and the
// release of a key that is not held say nothing, and resigning lets go of
// every held key before the delegate hears of it.
TEST(Application, KeysArePairedAndResigningReleasesThem)
{
    HeadlessEventSource events;
    Application app(events);
    RecordingDelegate delegate;
    events.Inject({
        { 0, KeyEvent(119, true) },
        { 0, KeyEvent(119, true) },
        { 0, KeyEvent(27, false) },
        { 0, KeyEvent(304, true) },
        { 0, KeyEvent(32, true) },
        { 0, KeyEvent(32, false) },
        { 0, Simple(PlatformEvent::Type::FocusLost) },
        { 0, KeyEvent(119, false) },
        { 0, Simple(PlatformEvent::Type::Quit) },
    });
    EXPECT_EQ(app.Run(delegate), 0);
    EXPECT_EQ(delegate.calls, (std::vector<std::string> { "launch", "active", "key 119 down", "key 304 down", "key 32 down",
                                  "key 32 up", "key 304 up", "key 119 up", "resign", "terminate" }));
}

namespace
{
int gOverlaysUp = 0;
bool CloseOneOverlay()
{
    if (gOverlaysUp == 0)
        return false;
    --gOverlaysUp;
    return true;
}
}

// A press that closes a system screen is the screen's alone: neither that
// touch (with its moves and release) nor that key (with its repeats and
// release) reaches the game, and the next press does.
TEST(Application, APressThatClosesAScreenNeverReachesTheGame)
{
    HeadlessEventSource events;
    Application app(events);
    RecordingDelegate delegate;
    Window window(Rect { {}, { 100, 100 } });
    RecordingView view(Rect { {}, { 100, 100 } });
    window.AddSubview(&view);
    using T = PlatformEvent::Type;
    events.Inject({
        { 0, Pointer(T::PointerDown, 0, 5, 5) },
        { 0, Pointer(T::PointerMove, 0, 6, 6) },
        { 0, Pointer(T::PointerUp, 0, 7, 7) },
        { 0, KeyEvent(32, true) },
        { 0, KeyEvent(32, true) },
        { 0, KeyEvent(32, false) },
        { 0, Pointer(T::PointerDown, 0, 8, 8) },
        { 0, Pointer(T::PointerUp, 0, 8, 8) },
        { 0, KeyEvent(13, true) },
        { 0, KeyEvent(13, false) },
        { 0, Simple(T::Quit) },
    });
    delegate.onLaunch = [&](Application& launched) {
        window.MakeKeyAndVisible();
        static const Application::OverlayHooks kOverlayHooks = { &CloseOneOverlay };
        launched.SetOverlayHooks(&kOverlayHooks);
        gOverlaysUp = 2;
    };
    EXPECT_EQ(app.Run(delegate), 0);
    EXPECT_EQ(gOverlaysUp, 0);
    ASSERT_EQ(view.touches.size(), 2u);
    EXPECT_EQ(view.touches[0].callback, "began");
    EXPECT_EQ(view.touches[0].location.x, 8);
    EXPECT_EQ(view.touches[1].callback, "ended");
    EXPECT_EQ(delegate.calls, (std::vector<std::string> { "launch", "active", "key 13 down", "key 13 up", "terminate" }));
}
