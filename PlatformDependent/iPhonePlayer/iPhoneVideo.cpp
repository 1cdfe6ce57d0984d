/*
 * Plays a movie over the paused player and resumes the player when the movie ends, fails or is
 * cancelled. The base context creates a player, waits for its preload callback and then plays,
 * holding back a movie that follows the previous one too closely. The derived context puts a view
 * of its own into the window and plays at once, taking the on-screen keyboard away meanwhile. Both
 * end in their Finish, which reaches EndMovie, where the shared playing flag and end time are
 * updated. An optional transparent-to-the-logic touch view over the window leads to Stop.
 */
#include "PlatformDependent/iPhonePlayer/iPhoneVideo.h"

#include "Platform/App/Application.h"
#include "Platform/App/Clock.h"
#include "Platform/App/MoviePlayer.h"
#include "PlatformDependent/iPhonePlayer/WindowSurface.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Misc/Player/KeyboardDelegate.h"
#include "Runtime/Misc/Player/Player.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const char* const kVideoSource = "PlatformDependent/iPhonePlayer/iPhoneVideo";
// A cancel touch must come this long after the start.
const double kCancelDelay = 0.5;
// A movie that follows the last one's end within this waits until this
// much, and a little more, has passed.
const double kRestartDelay = 0.75;
const double kRestartMargin = 0.1;

bool gMoviePlaying = false;
// Tells "no movie yet" apart from an end time of 0.0, so the first movie is not delayed when the
// clock itself is still near 0.
bool gHadMovie = false;
double gLastMovieEnd = 0.0;

double Now()
{
    return GetPlatformClock().Now();
}

Window* KeyWindow()
{
    Application* application = Application::Get();
    return application ? application->GetKeyWindow() : nullptr;
}

// Takes a view out of the window now and frees it at the next timer run:
// the view may be the one whose touch callback is finishing the movie.
template<class T>
void RetireView(std::unique_ptr<T>& view)
{
    if (!view)
        return;
    view->RemoveFromSuperview();
    // The member is empty from here on, so retiring it again does nothing. The callback has no
    // work of its own: it holds the view until the timer has run and then lets it go.
    std::shared_ptr<T> kept(view.release());
    PerformOnMainThreadAfterDelay([kept] {}, 0.0);
}

void EndMovie()
{
    SetPlayerPause(kPlayerRunning);
    gLastMovieEnd = Now();
    gHadMovie = true;
    gMoviePlaying = false;
}
} // namespace

// ---- CancelMovieView ----

CancelMovieView::CancelMovieView(const Rect& frame, MoviePlayerContext* context, double startTime)
    : View(frame), moviePlayerContext(context), movieStartTime(startTime)
{
}

void CancelMovieView::TouchesEnded(TouchSet, const TouchEvent&)
{
    // A touch ending 0.3 seconds after the start is ignored; one at 0.5 or later cancels.
    if (Now() - movieStartTime < kCancelDelay)
        return;
    ConsolePrintf("-> moviePlayBackCancelled()\n");
    RemoveFromSuperview();
    // Stopping can lead to Finish, which retires this very view while this method is still
    // running. RetireView's delayed release keeps it alive until then.
    moviePlayerContext->Stop();
}

// ---- MoviePlayerContext ----

MoviePlayerContext::~MoviePlayerContext()
{
    // The timer's callback captures this object, so it must not fire after destruction.
    CancelMainThreadTimer(m_StartTimer);
    // The derived destructor has already released the player through its own Finish, so the movie
    // is not ended a second time here.
    if (moviePlayer)
        MoviePlayerContext::Finish();
}

bool MoviePlayerContext::IsPlaying()
{
    return gMoviePlaying;
}

double MoviePlayerContext::GetLastMovieEnd()
{
    return gLastMovieEnd;
}

void MoviePlayerContext::InitAndPlay(const std::string& url, const float color[4], int controlMode, int scaling, bool cancel)
{
    // Set before a possible delay, so a movie that is still waiting counts as playing and the
    // player is already paused.
    gMoviePlaying = true;
    SetPlayerPause(kPlayerPausedWithNotification);
    StoreSettings(color, controlMode, scaling, cancel);
    const double elapsed = Now() - gLastMovieEnd;
    if (gHadMovie && elapsed < kRestartDelay)
    {
        // If the last movie ended 0.25 seconds ago, the wait is 0.75 - 0.25 + 0.1 = 0.6 seconds,
        // so the start comes 0.85 seconds after that end. The address is captured by value because
        // the caller's string may be gone by then.
        m_StartTimer = PerformOnMainThreadAfterDelay([this, url] {
            // The timer has fired, so its number is cleared and will not be cancelled later.
            m_StartTimer = 0;
            ActuallyStartTheMovie(url);
        }, kRestartDelay - elapsed + kRestartMargin);
        return;
    }
    ActuallyStartTheMovie(url);
}

void MoviePlayerContext::StoreSettings(const float color[4], int controlMode, int scaling, bool cancel)
{
    for (int i = 0; i < 4; ++i)
        backgroundColor[i] = color[i];
    movieControlMode = controlMode;
    scalingMode = scaling;
    cancelOnTouch = cancel;
}

void MoviePlayerContext::MakePlayer(const std::string& url, bool observePreload)
{
    moviePlayer = std::make_unique<MoviePlayer>(url);
    moviePlayer->SetBackgroundColor(backgroundColor[0], backgroundColor[1], backgroundColor[2], backgroundColor[3]);
    moviePlayer->SetControlMode(movieControlMode);
    moviePlayer->SetScalingMode(scalingMode);
    // The callbacks capture this object, which owns the player. Only the base context asks for the
    // preload callback; the derived one starts playing without it.
    if (observePreload)
        moviePlayer->onPreloadFinished = [this](const std::string& error) { MoviePreloadDidFinish(error); };
    moviePlayer->onPlaybackFinished = [this] { MoviePlayBackDidFinish(); };
}

std::unique_ptr<CancelMovieView> MoviePlayerContext::MakeCancelView()
{
    Window* window = KeyWindow();
    if (!window)
        return nullptr;
    // The cancel delay counts from here, after Play has been called, not from InitAndPlay. Without
    // a key window there is no view, and so no cancelling by touch.
    auto view = std::make_unique<CancelMovieView>(window->GetFrame(), this, Now());
    window->AddSubview(view.get());
    return view;
}

void MoviePlayerContext::ActuallyStartTheMovie(const std::string& url)
{
    // Only creates the player; playing begins in MoviePreloadDidFinish.
    MakePlayer(url, true);
}

void MoviePlayerContext::Stop()
{
    // With a player, Finish is left to its playback-finished callback instead of being called
    // here.
    if (moviePlayer)
        moviePlayer->Stop();
    else if (gMoviePlaying)
    {
        // Stopped before its delayed start: nothing will end it otherwise.
        CancelMainThreadTimer(m_StartTimer);
        m_StartTimer = 0;
        Finish();
    }
}

void MoviePlayerContext::MoviePreloadDidFinish(const std::string& error)
{
    ConsolePrintf("-> moviePreloadDidFinish()\n");
    if (!error.empty())
    {
        LogDebugMessageString(error, 0, kVideoSource, __LINE__, kError);
        // Nothing has played yet, but the player is paused, so the failed movie must still be
        // ended to resume it.
        Finish();
        return;
    }
    moviePlayer->Play();
    FillWindowWithMovieColor(backgroundColor);
    if (cancelOnTouch)
        m_CancelView = MakeCancelView();
}

void MoviePlayerContext::MoviePlayBackDidFinish()
{
    ConsolePrintf("-> moviePlayBackDidFinish()\n");
    Finish();
}

void MoviePlayerContext::Finish()
{
    // There may be no player: Stop comes here for a movie whose delayed start was cancelled.
    if (moviePlayer)
        moviePlayer->Stop();
    moviePlayer.reset();
    RetireView(m_CancelView);
    if (Window* window = KeyWindow())
        window->MakeKeyAndVisible();
    EndMovie();
}

// ---- MoviePlayerContext_OS_3_2 ----

MoviePlayerContext_OS_3_2::~MoviePlayerContext_OS_3_2()
{
    if (movieController)
        MoviePlayerContext_OS_3_2::Finish();
}

void MoviePlayerContext_OS_3_2::InitAndPlay(const std::string& url, const float color[4], int controlMode, int scaling, bool cancel)
{
    RemoveKeyboardView();
    gMoviePlaying = true;
    SetPlayerPause(kPlayerPausedWithNotification);
    // What is left of an earlier movie is dropped without calling Finish, so the player is not
    // resumed between the two. There is no restart delay in this variant.
    RetireView(movieController);
    moviePlayer.reset();
    RetireView(m_CancelView);
    StoreSettings(color, controlMode, scaling, cancel);
    ActuallyStartTheMovie(url);
}

void MoviePlayerContext_OS_3_2::ActuallyStartTheMovie(const std::string& url)
{
    Window* window = KeyWindow();
    // Without a key window the view gets an empty frame and is not shown, but the movie is still
    // played.
    movieController = std::make_unique<View>(window ? window->GetFrame() : Rect {});
    MakePlayer(url, false);
    if (window)
        window->AddSubview(movieController.get());
    // The newer controller plays as soon as it is shown.
    moviePlayer->Play();
    FillWindowWithMovieColor(backgroundColor);
    if (cancelOnTouch)
        m_CancelView = MakeCancelView();
}

void MoviePlayerContext_OS_3_2::Stop()
{
    Finish();
}

// Empty because MakePlayer is told not to observe the preload here.
void MoviePlayerContext_OS_3_2::MoviePreloadDidFinish(const std::string&)
{
}

void MoviePlayerContext_OS_3_2::MoviePlayBackDidFinish()
{
    Finish();
}

void MoviePlayerContext_OS_3_2::Finish()
{
    RetireView(m_CancelView);
    if (moviePlayer)
    {
        moviePlayer->Pause();
        moviePlayer.reset();
    }
    RetireView(movieController);
    EndMovie();
    // Pairs with RemoveKeyboardView in InitAndPlay, and comes after the player has been resumed.
    ReattachKeyboardView();
}

void FillWindowWithMovieColor(const float color[4])
{
    if (!gGfxDevice || !gGfxDevice->IsValidState() || !PlayerMakeGfxContextCurrent())
        return;
    // Goes back to the window as the target and turns the scissor off, so the clear covers the
    // whole window. Only colour is cleared, and the frame is presented at once so that the movie's
    // colour replaces the game's last picture.
    RenderTexture::SetActive(nullptr);
    gGfxDevice->EnableScissor(false);
    gGfxDevice->Clear(kGfxClearColor, color, 1.0f, 0);
    gGfxDevice->PresentFrame();
}
