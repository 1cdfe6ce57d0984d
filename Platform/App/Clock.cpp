#include "Clock.h"

#include <chrono>
#include <thread>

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
    Clock* installed = g_InstalledClock.load(std::memory_order_acquire);
    return installed ? *installed : GetSystemClock();
}

void SetPlatformClock(Clock* clock)
{
    g_InstalledClock.store(clock, std::memory_order_release);
}
