// The full-screen movie and the web view over a running player: the pause
// they set and lift (heard by the game as "OnApplicationPause"), the window
// filled with the movie's colour, the cancel touch's 0.5 s, the 0.75 s before
// a movie follows another, the keyboard's view, a missing movie file, and the
// web view's close button. Time is a virtual platform clock.

#include "Platform/App/Application.h"
#include "Platform/App/Clock.h"
#include "Platform/App/HeadlessEventSource.h"
#include "Platform/App/MainThreadTimers.h"
#include "Platform/App/MoviePlayer.h"
#include "PlatformDependent/iPhonePlayer/PlayerEntryPoints.h"
#include "PlatformDependent/iPhonePlayer/Tests/HeadlessGfxWindow.h"
#include "PlatformDependent/iPhonePlayer/Tests/InProcessPlayer.h"
#include "PlatformDependent/iPhonePlayer/WebViewController.h"
#include "PlatformDependent/iPhonePlayer/iPhoneVideo.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Misc/Player/KeyboardDelegate.h"
#include "Runtime/Misc/Player/Player.h"
#include "Runtime/Misc/Player/ScriptMessageQueue.h"
#include "Runtime/Utilities/LogAssert.h"
#include "cmake/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace ScreenTests
{

namespace
{
typedef std::vector<std::string> Lines;

// What the listener heard, in order. Tests read it through TakeTrace().
Lines gTrace;

Lines TakeTrace()
{
    Lines trace;
    // The swap leaves the shared trace empty, so each check sees only the messages since the one
    // before.
    trace.swap(gTrace);
    return trace;
}

// Hears the pause messages the game would.
class PauseListener : public Behaviour
{
    DECLARE_OBJECT_CLASS(PauseListener, Behaviour, 197)
public:
    PauseListener(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}
    // With both manager hooks empty the listener joins no manager; it is there only to be sent
    // messages.
    void AddToManager() override {}
    void RemoveFromManager() override {}
    void OnApplicationPause(bool paused) { gTrace.push_back(paused ? "pause" : "resume"); }
    // Binds the pause message to the method above. It is passed along when the class is
    // registered, and without it the listener would stay silent and each trace would be empty.
    static void RegisterMessages() { REGISTER_MESSAGE(PauseListener, kApplicationPause, OnApplicationPause, bool); }

protected:
    ~PauseListener() override = default;
};

IMPLEMENT_OBJECT_CLASS(PauseListener)

std::vector<std::string> gErrors;

// The log callback between SetUp and TearDown. Only errors are kept, so a warning or a plain line
// can't upset a test that counts them.
void RecordErrors(const std::string& message, const std::string&, LogType type)
{
    if (type == kLogTypeError)
        gErrors.push_back(message);
}

// Made once per process: the engine starts only once.
struct ScreenRun
{
    // Time stands still unless a test calls Advance(), so the delays can be checked to the
    // hundredth of a second without waiting.
    VirtualClock clock { 100.0 };
    HeadlessEventSource events;
    std::unique_ptr<Application> application;
    HeadlessGfxWindow* window = nullptr;
    std::string movieFile;
};
ScreenRun* gRun = nullptr;

const float kRed[4] = { 1.0f, 0.0f, 0.0f, 1.0f };
const float kBlue[4] = { 0.0f, 0.0f, 1.0f, 1.0f };

// A touch that ends at point (window points), handed to view.
void TouchEnds(View& view, Point point)
{
    const PlatformTouch touch(1, TouchPhase::Ended, point, point, 1, 1.0);
    const PlatformTouch* touches[1] = { &touch };
    // Only the end of the touch is delivered, with no beginning before it, so the views under test
    // have to act on the end alone. The touch lives on this stack frame and is valid just for the
    // call.
    view.TouchesEnded(TouchSet(touches, 1), TouchEvent { TouchSet(touches, 1), 1.0 });
}

// All tests share one running player, made by the first suite setup and kept in gRun. Each test
// adds a game object that listens for pause messages, starts a movie or a web view, and moves the
// clock by hand to run the timers that drive it. It then looks at the pause state, the messages
// heard, the window's subviews and the last frame drawn. TearDown has to leave the player running
// and the window as it was, because the next test starts from there.
class ScreenTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (gRun)
            return;
        gRun = new ScreenRun();
        // Set before the application and the player are made, so that neither starts out on real
        // time.
        SetPlatformClock(&gRun->clock);
        RegisterObjectClass<PauseListener>(&PauseListener::RegisterMessages);
        // Made before the player, so the player's window becomes its key window.
        gRun->application = std::make_unique<Application>(gRun->events);
        gRun->window = new HeadlessGfxWindow();
        // Without a graphics host the player is never started; SetUp then fails each test with the
        // window's error.
        if (!gRun->window->HasHost())
            return;
        PlayerInitialize(QUARN_BUILD_DIR "/bundle", "Sandbox");
        PlayerUpdateFrame();
        // The file only has to exist: its text is no video, and how long a movie plays comes from
        // the 2.0 s set below.
        gRun->movieFile = TestScratchFolder().Write("intro.m4v", "no video inside");
        MoviePlayer::SetPlaybackSeconds(2.0);
        setenv("QUARN_HEADLESS", "1", 1);
    }

    static void TearDownTestSuite()
    {
        if (gRun == nullptr)
            return;
        // The run ends as the platform's termination ends it: what the
        // scripts' wrappers still own (the game's styles) goes with the
        // runtime instead of outliving the process.
        EndInProcessPlayer(gRun->window);
    }

    void SetUp() override
    {
        ASSERT_TRUE(gRun->window->HasHost()) << gRun->window->GetError();
        ASSERT_TRUE(IsPlayerInitialized());
        // A pause left behind by an earlier test would change which messages are heard, so the
        // test stops here instead of failing in a confusing place.
        ASSERT_EQ(GetPlayerPause(), kPlayerRunning);
        ASSERT_NE(Window(), nullptr);
        m_GameObject = static_cast<Quarn::GameObject*>(Object::Produce(Quarn::GameObject::GetClassIDStatic()));
        m_GameObject->InitializeAfterCreation("Listener");
        m_GameObject->AddComponentInternal(static_cast<PauseListener*>(Object::Produce(PauseListener::GetClassIDStatic())));
        // The baseline TearDown compares with. A test that changes the window's views on purpose
        // has to update it.
        m_Subviews = Window()->GetSubviews().size();
        SetLogCallback(&RecordErrors, false);
        // Cleared last, so that nothing logged or heard while the listener was being set up counts
        // for the test.
        gErrors.clear();
        TakeTrace();
    }

    void TearDown() override
    {
        SetLogCallback(nullptr, false);
        // The listener goes before the clock moves, so a movie that ends during the clean-up sends
        // its resume to nobody.
        DeleteGameObjectAndComponents(*m_GameObject);
        // Whatever a test left running ends, and the next starts later than
        // the restart delay.
        Advance(5.0);
        SetPlayerPause(kPlayerRunning);
        EXPECT_EQ(Window()->GetSubviews().size(), m_Subviews);
    }

    // The leading colons are needed: inside this class the plain name means this method and hides
    // the type.
    static ::Window* Window() { return gRun->application->GetKeyWindow(); }

    // Moves the clock and runs the timers that fell due.
    static void Advance(double seconds)
    {
        gRun->clock.Advance(seconds);
        // Advance(0.0) is useful too: it moves no time but runs the work that is already due, such
        // as a movie's loading right after InitAndPlay().
        RunDueMainThreadTimers();
    }

    Quarn::GameObject* m_GameObject = nullptr;
    size_t m_Subviews = 0;
};
} // namespace

TEST_F(ScreenTest, AMoviePausesThePlayerAndFillsTheWindowWhileItPlays)
{
    struct Case
    {
        const char* name;
        std::unique_ptr<MoviePlayerContext> context;
        Lines printed;
    };
    Case cases[2];
    // The base context prints one line when the movie has loaded and one when it has ended; the
    // newer one prints neither. Both have to pause, draw and resume alike.
    cases[0] = { "base", std::make_unique<MoviePlayerContext>(), { "-> moviePreloadDidFinish()\n", "-> moviePlayBackDidFinish()\n" } };
    cases[1] = { "newer", std::make_unique<MoviePlayerContext_OS_3_2>(), { "", "" } };
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.context->InitAndPlay(gRun->movieFile, kRed, 0, 1, false);
        EXPECT_TRUE(MoviePlayerContext::IsPlaying());
        // The pause and its message come from InitAndPlay() itself, before any timer has run.
        EXPECT_EQ(GetPlayerPause(), kPlayerPausedWithNotification);
        EXPECT_EQ(TakeTrace(), Lines { "pause" });
        testing::internal::CaptureStdout();
        // The first pass of the timers loads the movie and fills the window with its colour.
        Advance(0.0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed[0]);
        EXPECT_TRUE(gRun->window->LastFrameIs({ 255, 0, 0, 255 }));
        // The shell still asks for frames; none runs.
        const uint64_t frames = gRun->window->GetSink().GetFrameCount();
        PlayerUpdateFrame();
        EXPECT_EQ(gRun->window->GetSink().GetFrameCount(), frames);

        // 1.9 s is just short of the 2.0 s a movie lasts; the 0.2 s below takes it to 2.1 s and
        // past the end.
        Advance(1.9);
        EXPECT_TRUE(MoviePlayerContext::IsPlaying());
        testing::internal::CaptureStdout();
        Advance(0.2);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed[1]);
        EXPECT_FALSE(MoviePlayerContext::IsPlaying());
        EXPECT_EQ(GetPlayerPause(), kPlayerRunning);
        EXPECT_EQ(TakeTrace(), Lines { "resume" });
        // The end is stamped with the time at which its timer ran, here 2.1 s after the start, not
        // with the 2.0 s at which it fell due.
        EXPECT_EQ(MoviePlayerContext::GetLastMovieEnd(), gRun->clock.Now());
        // Takes the clock well past the restart delay; otherwise the second context's movie would
        // be held back and the checks after its first timer pass would fail.
        Advance(5.0);
    }
}

TEST_F(ScreenTest, ACancelTouchCountsFromHalfASecondOn)
{
    for (bool newer : { false, true })
    {
        SCOPED_TRACE(newer ? "newer" : "base");
        std::unique_ptr<MoviePlayerContext> context =
            newer ? std::make_unique<MoviePlayerContext_OS_3_2>() : std::make_unique<MoviePlayerContext>();
        // The last argument is true here, and the movie puts a cancel view over the window.
        context->InitAndPlay(gRun->movieFile, kBlue, 0, 1, true);
        Advance(0.0);
        // The view added last lies on top, where it gets the touches. The pointer is used only
        // while the movie plays, since the cancel view leaves the window when it ends.
        View* cancel = Window()->GetSubviews().back();
        ASSERT_NE(dynamic_cast<CancelMovieView*>(cancel), nullptr);
        EXPECT_EQ(cancel->GetFrame().size.width, Window()->GetFrame().size.width);

        Advance(0.3);
        TouchEnds(*cancel, Point { 100, 100 });
        // Runs whatever the touch may have queued, so the movie is shown to have ignored it and
        // not merely to be about to end.
        Advance(0.0);
        EXPECT_TRUE(MoviePlayerContext::IsPlaying());
        EXPECT_EQ(cancel->GetSuperview(), Window());

        // 0.3 s and 0.3 s make 0.6 s, past the half second, so the same touch now counts.
        Advance(0.3);
        testing::internal::CaptureStdout();
        TouchEnds(*cancel, Point { 100, 100 });
        const std::string printed = testing::internal::GetCapturedStdout();
        // The cancel line is printed during the touch itself, while the movie is checked for its
        // end after the next timer pass. Searching the output allows for other lines beside it.
        EXPECT_NE(printed.find("-> moviePlayBackCancelled()\n"), std::string::npos) << printed;
        Advance(0.0);
        EXPECT_FALSE(MoviePlayerContext::IsPlaying());
        EXPECT_EQ(GetPlayerPause(), kPlayerRunning);
        // Exactly one pair: the ignored touch sent no resume, and the cancelled movie sent no
        // second one.
        EXPECT_EQ(TakeTrace(), (Lines { "pause", "resume" }));
        // Nothing of the movie is left over the game to take its touches.
        EXPECT_EQ(Window()->GetSubviews().size(), m_Subviews);
        Advance(5.0);
    }
}

TEST_F(ScreenTest, AMovieRightAfterAnotherWaits)
{
    MoviePlayerContext first;
    first.InitAndPlay(gRun->movieFile, kRed, 0, 1, false);
    Advance(0.0);
    // The whole 2.0 s of the first movie, so its end is the moment the restart delay is measured
    // from.
    Advance(2.0);
    ASSERT_FALSE(MoviePlayerContext::IsPlaying());
    const double ended = gRun->clock.Now();

    Advance(0.25);
    MoviePlayerContext second;
    testing::internal::CaptureStdout();
    // A different context object, yet it still waits: the time of the last end is kept for the
    // class, not for each object. The pause does not wait and is set at once.
    second.InitAndPlay(gRun->movieFile, kBlue, 0, 1, false);
    EXPECT_EQ(GetPlayerPause(), kPlayerPausedWithNotification);
    Advance(0.55); // 0.80 s after the end
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    testing::internal::CaptureStdout();
    Advance(0.06); // 0.86 s after the end
    // The timer that fell due at 0.86 s may queue the loading as further work, which this pass
    // runs without moving the clock.
    Advance(0.0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "-> moviePreloadDidFinish()\n");
    EXPECT_GT(gRun->clock.Now() - ended, 0.85);
    EXPECT_TRUE(gRun->window->LastFrameIs({ 0, 0, 255, 255 }));
    Advance(2.0);
    EXPECT_FALSE(MoviePlayerContext::IsPlaying());
    // The pause messages are not this test's subject, so they are dropped unread.
    TakeTrace();
}

TEST_F(ScreenTest, AMissingMovieIsAPreloadError)
{
    MoviePlayerContext context;
    testing::internal::CaptureStdout();
    // The player is paused before the file is looked at, so even a movie that never starts has to
    // resume it; otherwise the game would stay stopped.
    context.InitAndPlay("/nonexistent/intro.m4v", kRed, 0, 1, true);
    Advance(0.0);
    // The capture only keeps the printed lines out of the test's output; what counts is the logged
    // error.
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(MoviePlayerContext::IsPlaying());
    EXPECT_EQ(GetPlayerPause(), kPlayerRunning);
    EXPECT_EQ(TakeTrace(), (Lines { "pause", "resume" }));
    // Fatal, because the next line reads the first error and there has to be one.
    ASSERT_EQ(gErrors.size(), 1u);
    EXPECT_NE(gErrors[0].find("/nonexistent/intro.m4v"), std::string::npos);
}

TEST_F(ScreenTest, TheNewerMovieDetachesTheKeyboardView)
{
    SetMainWindow(Window());
    InitKeyboardViewController();
    View& keyboard = GetKeyboardViewController()->GetView();
    Window()->AddSubview(&keyboard);
    // Taken again with the keyboard's view in the window, since the movie has to put that view
    // back by its end.
    m_Subviews = Window()->GetSubviews().size();

    MoviePlayerContext_OS_3_2 context;
    context.InitAndPlay(gRun->movieFile, kRed, 0, 1, false);
    // The view is detached within InitAndPlay(), before any timer runs, and returns to the window
    // when the movie has ended.
    EXPECT_EQ(keyboard.GetSuperview(), nullptr);
    Advance(2.0);
    EXPECT_FALSE(MoviePlayerContext::IsPlaying());
    EXPECT_EQ(keyboard.GetSuperview(), Window());
    TakeTrace();
    // Undoes the setup in full: the view leaves the window, the baseline drops with it so that
    // TearDown's count agrees, and the main window is cleared for the tests that follow.
    keyboard.RemoveFromSuperview();
    m_Subviews = Window()->GetSubviews().size();
    SetMainWindow(nullptr);
}

TEST_F(ScreenTest, TheWebViewClosesWithItsButtonAndResumesThePlayer)
{
    struct Case
    {
        int pausedBefore;
        Lines heard;
    };
    // Closing always leaves the player running, but what the game hears depends on the state
    // before. A running player hears nothing. A plain pause is set silently, yet lifting it still
    // sends a resume. A pause with notification sends both.
    for (const Case& c : { Case { kPlayerRunning, {} }, Case { kPlayerPaused, { "resume" } }, Case { kPlayerPausedWithNotification, { "pause", "resume" } } })
    {
        SCOPED_TRACE(c.pausedBefore);
        SetPlayerPause(c.pausedBefore);
        WebViewController controller;
        EXPECT_EQ(controller.GetCloseTitle(), "Close");
        controller.Load("https://quarn.invalid/scores");
        // Opening the page does not pause the player by itself; the state set above still stands.
        EXPECT_EQ(GetPlayerPause(), c.pausedBefore);
        EXPECT_FALSE(controller.IsStatusBarHidden());
        EXPECT_EQ(controller.GetWebView().GetSuperview(), Window());
        EXPECT_EQ(controller.GetCloseButton().GetSuperview(), Window());

        // Touched, but not up inside the button.
        TouchEnds(controller.GetCloseButton(), Point { 160, 300 });
        EXPECT_EQ(controller.GetCloseButton().GetSuperview(), Window());
        // The same x as the touch before but further down, at 460, which falls inside the button.
        TouchEnds(controller.GetCloseButton(), Point { 160, 460 });
        EXPECT_EQ(controller.GetWebView().GetSuperview(), nullptr);
        EXPECT_EQ(controller.GetCloseButton().GetSuperview(), nullptr);
        EXPECT_TRUE(controller.IsStatusBarHidden());
        EXPECT_EQ(GetPlayerPause(), kPlayerRunning);
        EXPECT_EQ(TakeTrace(), c.heard);
    }

    WebViewController refused;
    // A string that does not work as an address is not loaded; the view shows a page of its own
    // that names it.
    refused.Load("-not-an-address");
    EXPECT_EQ(refused.GetShownHTML(),
        "<html><center><font size=+5 color='red'>An error occurred:<br>The page -not-an-address could not be opened</font></center></html>");
    // Called directly, without a touch, so that no view of this controller is left when TearDown
    // counts them.
    refused.Action();
}
} // namespace ScreenTests
