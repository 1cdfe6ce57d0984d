#pragma once

// The platform's full-screen movie player, as far as this machine has one: it
// decodes no video. A movie whose file does not exist fails to preload; any
// other "plays" for the platform's movie duration (QUARN_MOVIE_SECONDS in
// PlatformSettings), showing only its background colour, which the owner
// draws. Preloading and the end of playback are reported by notification
// (the callbacks below), always from a later run of the main-thread timers,
// never from inside the call that caused them.
//
// Threads: main thread only.

#include "Platform/App/MainThreadTimers.h"

#include <functional>
#include <string>

class MoviePlayer
{
public:
    // contentURL: a file path or "file://" URL. Starts preloading.
    explicit MoviePlayer(const std::string& contentURL);
    // No notification comes after this.
    ~MoviePlayer();
    MoviePlayer(const MoviePlayer&) = delete;
    MoviePlayer& operator=(const MoviePlayer&) = delete;

    void SetBackgroundColor(float r, float g, float b, float a);
    const float* GetBackgroundColor() const { return m_BackgroundColor; }
    // Kept for the owner; nothing here draws controls or scales.
    void SetControlMode(int mode) { m_ControlMode = mode; }
    void SetScalingMode(int mode) { m_ScalingMode = mode; }
    int GetControlMode() const { return m_ControlMode; }
    int GetScalingMode() const { return m_ScalingMode; }

    // Starts playback (a movie that failed to preload ends at once).
    void Play();
    void Pause();
    // Ends playback: the end is reported once, as when the movie runs out.
    void Stop();
    bool IsPlaying() const { return m_Playing; }
    // Whether the content could be loaded, once preloading has finished.
    bool IsMissing() const { return m_Missing; }

    // Preloading has finished: the error text, "" on success.
    std::function<void(const std::string& error)> onPreloadFinished;
    std::function<void()> onPlaybackFinished;

    // How long each movie plays, in seconds; from PlatformSettings at start-up.
    static void SetPlaybackSeconds(double seconds);
    static double GetPlaybackSeconds();

private:
    void ReportEnd();

    std::string m_Path;
    float m_BackgroundColor[4] = { 0.0f, 0.0f, 0.0f, 1.0f };
    int m_ControlMode = 0;
    int m_ScalingMode = 1;
    bool m_Missing = false;
    bool m_Playing = false;
    bool m_Ended = false;
    MainThreadTimerID m_PreloadTimer = 0;
    MainThreadTimerID m_EndTimer = 0;
};
