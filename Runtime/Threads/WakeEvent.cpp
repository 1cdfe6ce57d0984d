/*
 * Latches a wake-up in a mutex-guarded flag that Signal sets and Wait consumes.
 */
#include "Runtime/Threads/WakeEvent.h"

#include <chrono>

void WakeEvent::Signal()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Signalled = true;
    }
    m_Condition.notify_all();
}

bool WakeEvent::Wait(double seconds)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    const bool signalled = m_Condition.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return m_Signalled; });
    // Cleared while the lock is still held, so a later Signal is not lost.
    m_Signalled = false;
    return signalled;
}
