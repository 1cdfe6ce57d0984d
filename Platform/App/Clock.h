#pragma once

// The platform's clock: a monotonic time in seconds and a sleep. The frame
// pacing reads and sleeps through it, so tests can swap in a virtual clock and
// run the pacing without waiting.
//
// Threads: every clock here may be used from any thread.

#include <atomic>
#include <vector>
#include <mutex>

class Clock
{
public:
    virtual ~Clock() = default;

    // Monotonic seconds since an arbitrary start of this clock; never goes back.
    virtual double Now() = 0;
    // Blocks the calling thread for about the given number of seconds; zero or
    // a negative interval returns at once.
    virtual void Sleep(double seconds) = 0;
};

// Steady wall time (CLOCK_MONOTONIC); its zero is the first use in the process.
class SystemClock : public Clock
{
public:
    double Now() override;
    void Sleep(double seconds) override;
};

// A clock that moves only when told: Sleep advances it by the interval instead
// of waiting, and Advance moves it for a test. Records the sleeps it was asked
// for, so a test can check what a loop slept.
class VirtualClock : public Clock
{
public:
    explicit VirtualClock(double start = 0.0) : m_Now(start) {}

    double Now() override;
    void Sleep(double seconds) override;
    void Advance(double seconds);

    // The intervals passed to Sleep, oldest first (also zero and negative ones).
    std::vector<double> GetSleeps() const;

private:
    mutable std::mutex m_Mutex;
    double m_Now;
    std::vector<double> m_Sleeps;
};

// The clock the platform and the engine use: the system clock unless a test
// installed another. Installing does not take ownership; pass nullptr to go
// back to the system clock. Install before other threads read it.
Clock& GetPlatformClock();
void SetPlatformClock(Clock* clock);

// The engine's real-time clock (time manager, frame timings, web request
// estimates): seconds since the first call (which reads 0), from the system's
// monotonic clock, never going back. Not the installed clock: tests that swap
// the platform clock leave it alone. Any thread; never fails.
double GetTimeSinceStartup();
