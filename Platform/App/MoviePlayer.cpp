/*
 * Plays a movie as a sequence of timers: the constructor checks the file and schedules the preload
 * report, Play schedules the end after the playback time, and Stop replaces that with an end at
 * the next timer run. Both ends go through ReportEnd, whose m_Ended flag lets the callback run
 * once only.
 */
#include "Platform/App/MoviePlayer.h"

#include <sys/stat.h>

namespace
{
double gPlaybackSeconds = 3.0;
const char* const kFilePrefix = "file://";
}

MoviePlayer::MoviePlayer(const std::string& contentURL)
    : m_Path(contentURL.rfind(kFilePrefix, 0) == 0 ? contentURL.substr(7) : contentURL)
{
    struct stat status;
    m_Missing = m_Path.empty() || stat(m_Path.c_str(), &status) != 0 || !S_ISREG(status.st_mode);
    m_PreloadTimer = PerformOnMainThreadAfterDelay([this] {
        m_PreloadTimer = 0;
        // A copy: the owner may destroy the player from inside the callback.
        const std::function<void(const std::string&)> callback = onPreloadFinished;
        if (callback)
            callback(m_Missing ? "The movie file could not be found: " + m_Path : std::string());
    }, 0.0);
}

MoviePlayer::~MoviePlayer()
{
    // Both timers capture this, so neither may outlive the player. An ID of 0 matches no timer.
    CancelMainThreadTimer(m_PreloadTimer);
    CancelMainThreadTimer(m_EndTimer);
}

void MoviePlayer::SetBackgroundColor(float r, float g, float b, float a)
{
    m_BackgroundColor[0] = r;
    m_BackgroundColor[1] = g;
    m_BackgroundColor[2] = b;
    m_BackgroundColor[3] = a;
}

void MoviePlayer::Play()
{
    if (m_Playing || m_Ended)
        return;
    m_Playing = true;
    m_EndTimer = PerformOnMainThreadAfterDelay([this] {
        m_EndTimer = 0;
        ReportEnd();
    }, m_Missing ? 0.0 : gPlaybackSeconds);
}

void MoviePlayer::Pause()
{
    m_Playing = false;
}

void MoviePlayer::Stop()
{
    if (m_Ended)
        return;
    CancelMainThreadTimer(m_EndTimer);
    m_EndTimer = PerformOnMainThreadAfterDelay([this] {
        m_EndTimer = 0;
        ReportEnd();
    }, 0.0);
}

void MoviePlayer::ReportEnd()
{
    if (m_Ended)
        return;
    // State is settled before the callback, after which the player may no longer exist.
    m_Ended = true;
    m_Playing = false;
    // A copy: the owner may destroy the player from inside the callback.
    const std::function<void()> callback = onPlaybackFinished;
    if (callback)
        callback();
}

void MoviePlayer::SetPlaybackSeconds(double seconds)
{
    gPlaybackSeconds = seconds > 0.0 ? seconds : 0.0;
}

double MoviePlayer::GetPlaybackSeconds()
{
    return gPlaybackSeconds;
}
