/*
 * Turns the time a frame took into the sleep after it, repeating until a request is refused.
 */
#include "PlatformDependent/iPhonePlayer/FramePacing.h"

#include "Platform/App/Clock.h"

namespace
{
// A frame later than this still yields the main thread this long.
constexpr double kOverrunSleep = 0.001;
}

double FramePacingSleep(double elapsed)
{
    // With a period of about 16.7 ms, a 10 ms frame sleeps 6.7 ms, a 17 ms one 0 and a 20 ms one 1
    // ms.
    const double remaining = kFramePeriod - elapsed;
    if (remaining < -kOverrunSleep)
        return kOverrunSleep;
    if (remaining <= 0.0)
        return 0.0;
    return remaining;
}

void RunFramePacing(Clock& clock, const std::function<bool()>& requestFrame)
{
    for (;;)
    {
        const double start = clock.Now();
        if (!requestFrame())
            return;
        const double sleep = FramePacingSleep(clock.Now() - start);
        if (sleep > 0.0)
            clock.Sleep(sleep);
    }
}
