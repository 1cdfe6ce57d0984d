#pragma once

// Full-screen movies: while one is up the player is paused with notification
// (the game hears "OnApplicationPause" true, and false when it closes) and no
// frames run; the movie fills the window with its background colour (the
// platform's player decodes no video, Platform/App/MoviePlayer.h). With
// cancel-on-touch, a touch that ends at least 0.5 s after the start stops it.
//
// MoviePlayerContext starts a movie that follows another within 0.75 s of its
// end a little later; MoviePlayerContext_OS_3_2, for systems with the newer
// movie view controller, starts at once and detaches the on-screen keyboard's
// view while it plays. Nothing in this program opens a movie: these are the
// platform layer's service.
//
// Threads: main thread only. Times are the platform clock's (GetPlatformClock).

#include "Platform/App/MainThreadTimers.h"
#include "Platform/App/View.h"

#include <memory>
#include <string>

class MoviePlayer;
class MoviePlayerContext;

// Over the whole window while a movie plays with cancel-on-touch.
class CancelMovieView : public View
{
public:
    CancelMovieView(const Rect& frame, MoviePlayerContext* context, double startTime);
    // Ignored in the first 0.5 s; afterwards stops the movie.
    void TouchesEnded(TouchSet touches, const TouchEvent& event) override;

    MoviePlayerContext* moviePlayerContext;
    double movieStartTime;
};

class MoviePlayerContext
{
public:
    MoviePlayerContext() = default;
    // Finishes a movie that is still up.
    virtual ~MoviePlayerContext();
    MoviePlayerContext(const MoviePlayerContext&) = delete;
    MoviePlayerContext& operator=(const MoviePlayerContext&) = delete;

    // url: a file path or "file://" URL. color: r, g, b, a from 0 to 1.
    virtual void InitAndPlay(const std::string& url, const float color[4], int movieControlMode, int scalingMode, bool cancelOnTouch);
    // Stops playback; its end then finishes the movie.
    virtual void Stop();
    // Notifications of the platform's player.
    virtual void MoviePreloadDidFinish(const std::string& error);
    virtual void MoviePlayBackDidFinish();
    // Takes the movie down and resumes the player.
    virtual void Finish();

    // Whether a movie is up.
    static bool IsPlaying();
    // Platform-clock seconds of the last movie's end.
    static double GetLastMovieEnd();

protected:
    virtual void ActuallyStartTheMovie(const std::string& url);
    void StoreSettings(const float color[4], int controlMode, int scaling, bool cancel);
    // The player with the stored colour and modes; its notifications reach
    // this context.
    void MakePlayer(const std::string& url, bool observePreload);
    // A CancelMovieView over the window, when there is one.
    std::unique_ptr<CancelMovieView> MakeCancelView();

    std::unique_ptr<MoviePlayer> moviePlayer;
    int movieControlMode = 0;
    float backgroundColor[4] = { 0.0f, 0.0f, 0.0f, 1.0f };
    int scalingMode = 0;
    bool cancelOnTouch = false;
    // The cancel view of this movie. The window keeps it only while the
    // movie is up: a view left behind would take every touch of the game.
    std::unique_ptr<CancelMovieView> m_CancelView;
    MainThreadTimerID m_StartTimer = 0;
};

class MoviePlayerContext_OS_3_2 : public MoviePlayerContext
{
public:
    ~MoviePlayerContext_OS_3_2() override;

    void InitAndPlay(const std::string& url, const float color[4], int movieControlMode, int scalingMode, bool cancelOnTouch) override;
    void Stop() override;
    void MoviePreloadDidFinish(const std::string& error) override;
    void MoviePlayBackDidFinish() override;
    void Finish() override;

protected:
    void ActuallyStartTheMovie(const std::string& url) override;

    // The controller's full-window view.
    std::unique_ptr<View> movieController;
};

// Fills the window with colour and shows it (the device's frame, drawn
// outside the player loop); nothing without a usable device.
void FillWindowWithMovieColor(const float color[4]);
