#include "PlatformDependent/iPhonePlayer/TouchInput.h"

#include <ctime>

namespace
{
// Whole nanoseconds, so that the difference of two readings is exact before it
// is turned into seconds.
long long MonotonicNanoseconds()
{
    timespec now;
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0)
        return 0;
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

bool gWorldIsPlaying = true;
} // namespace

double GetTimeSinceStartup()
{
    // A thread-safe first-use initialiser: the first caller's reading is the start.
    static const long long s_Start = MonotonicNanoseconds();
    return static_cast<double>(MonotonicNanoseconds() - s_Start) * 1e-9;
}

bool IsWorldPlaying()
{
    return gWorldIsPlaying;
}
