/*
 * Keeps pending work in a multimap keyed by absolute due time on the platform clock, so the front
 * entry is the next one due. Scheduling gives out an ID, which cancelling and running both use to
 * find the entry again by a linear search.
 */
#include "Platform/App/MainThreadTimers.h"

#include "Platform/App/Clock.h"

#include <map>
#include <utility>
#include <vector>

namespace
{
struct Timer
{
    MainThreadTimerID id;
    std::function<void()> work;
};

// By due time; equal times in the order they were scheduled.
std::multimap<double, Timer>& Timers()
{
    static std::multimap<double, Timer>* timers = new std::multimap<double, Timer>();
    return *timers;
}

MainThreadTimerID gNextID = 1;
} // namespace

MainThreadTimerID PerformOnMainThreadAfterDelay(std::function<void()> work, double seconds)
{
    const MainThreadTimerID id = gNextID++;
    // A negative delay counts as 0; otherwise the timer would sort ahead of ones already due.
    Timers().emplace(GetPlatformClock().Now() + (seconds > 0.0 ? seconds : 0.0), Timer { id, std::move(work) });
    return id;
}

void CancelMainThreadTimer(MainThreadTimerID id)
{
    auto& timers = Timers();
    for (auto i = timers.begin(); i != timers.end(); ++i)
        if (i->second.id == id)
        {
            timers.erase(i);
            return;
        }
}

double RunDueMainThreadTimers()
{
    auto& timers = Timers();
    const double now = GetPlatformClock().Now();
    // IDs rather than iterators, since work may erase entries; work scheduled meanwhile is not in
    // this list.
    std::vector<MainThreadTimerID> due;
    for (auto i = timers.begin(); i != timers.end() && i->first <= now; ++i)
        due.push_back(i->second.id);
    for (MainThreadTimerID id : due)
    {
        // Looked up again: an earlier timer's work may have cancelled it.
        for (auto i = timers.begin(); i != timers.end(); ++i)
            if (i->second.id == id)
            {
                // Moved out and erased before the call, so work can schedule or cancel timers
                // freely.
                std::function<void()> work = std::move(i->second.work);
                timers.erase(i);
                work();
                break;
            }
    }
    return timers.empty() ? -1.0 : timers.begin()->first - GetPlatformClock().Now();
}
