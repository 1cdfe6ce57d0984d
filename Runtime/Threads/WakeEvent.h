#pragma once

#include <condition_variable>
#include <mutex>

// A wake-up one thread waits for, for at most a given time, and another
// signals: the waits of the loading hand-over, which re-check their own
// condition after every wake and so need no more than "look again now". A
// signal given while nobody waits is kept for the next wait; several signals
// before a wait count as one. Any thread may signal; one thread waits.
class WakeEvent
{
public:
    WakeEvent() = default;
    WakeEvent(const WakeEvent&) = delete;
    WakeEvent& operator=(const WakeEvent&) = delete;

    void Signal();
    // Returns once signalled (true, the signal taken) or after seconds (false).
    bool Wait(double seconds);

private:
    std::mutex m_Mutex;
    std::condition_variable m_Condition;
    bool m_Signalled = false;
};
