/*
 * Provides real, virtual and installable clocks. GetPlatformClock returns whatever
 * SetPlatformClock last stored in an atomic pointer, or one shared system clock when that is null.
 * The virtual clock moves a number under a mutex instead of waiting, while GetTimeSinceStartup
 * reads CLOCK_MONOTONIC itself.
 */
#include "Clock.h"

#include <chrono>
#include <thread>

#include <ctime>

namespace
{
std::atomic<Clock*> g_InstalledClock { nullptr };

SystemClock& GetSystemClock()
{
    static SystemClock clock;
    return clock;
}
}

double SystemClock::Now()
{
    using namespace std::chrono;
    // Set before the second reading, so the first result is not negative; being static, this zero
    // is shared by all SystemClock objects.
    static const steady_clock::time_point start = steady_clock::now();
    return duration<double>(steady_clock::now() - start).count();
}

void SystemClock::Sleep(double seconds)
{
    if (seconds > 0.0)
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

double VirtualClock::Now()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Now;
}

void VirtualClock::Sleep(double seconds)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Sleeps.push_back(seconds);
    // A clock at 1.0 given Sleep(0.5) and then Sleep(-2.0) ends at 1.5, with both intervals
    // recorded.
    if (seconds > 0.0)
        m_Now += seconds;
}

void VirtualClock::Advance(double seconds)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (seconds > 0.0)
        m_Now += seconds;
}

std::vector<double> VirtualClock::GetSleeps() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Sleeps;
}

Clock& GetPlatformClock()
{
    // Pairs with the release store, so a thread that sees the pointer also sees the clock's
    // construction.
    Clock* installed = g_InstalledClock.load(std::memory_order_acquire);
    return installed ? *installed : GetSystemClock();
}

void SetPlatformClock(Clock* clock)
{
    g_InstalledClock.store(clock, std::memory_order_release);
}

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
} // namespace

double GetTimeSinceStartup()
{
    // A thread-safe first-use initialiser: the first caller's reading is the start.
    static const long long s_Start = MonotonicNanoseconds();
    return static_cast<double>(MonotonicNanoseconds() - s_Start) * 1e-9;
}
