/*
 * Wraps a POSIX unnamed semaphore and logs failures through errno instead of returning them.
 * m_Created makes a repeated Create or Destroy do nothing; Signal and both waits don't look at it,
 * so they need a Create that succeeded.
 */
#include "Runtime/Threads/Semaphore.h"

#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <cerrno>
#include <ctime>

namespace
{
void ReportSemaphoreError(const char* action, int error)
{
    ErrorString(Format("Failed to %s a semaphore (errno:%d)\n", action, error));
}
} // namespace

void Semaphore::Create()
{
    if (m_Created)
        return;
    if (sem_init(&m_Semaphore, 0, 0) != 0)
    {
        ReportSemaphoreError("open", errno);
        return;
    }
    m_Created = true;
}

void Semaphore::Destroy()
{
    if (!m_Created)
        return;
    if (sem_destroy(&m_Semaphore) != 0)
        ReportSemaphoreError("close", errno);
    m_Created = false;
}

void Semaphore::Signal()
{
    if (sem_post(&m_Semaphore) != 0)
        ReportSemaphoreError("post to", errno);
}

void Semaphore::WaitForSignal()
{
    while (sem_wait(&m_Semaphore) != 0)
    {
        if (errno == EINTR)
            continue;
        ReportSemaphoreError("wait on", errno);
        return;
    }
}

bool Semaphore::WaitForSignal(double seconds)
{
    // sem_timedwait takes an absolute realtime deadline, so it is computed once and a wait resumed
    // after EINTR keeps the same end.
    timespec deadline;
    clock_gettime(CLOCK_REALTIME, &deadline);
    const long long nanoseconds = static_cast<long long>(seconds * 1e9);
    deadline.tv_sec += static_cast<time_t>(nanoseconds / 1000000000LL);
    deadline.tv_nsec += static_cast<long>(nanoseconds % 1000000000LL);
    // tv_nsec must stay below one billion: 0.7 s added to a clock at .6 gives 1300000000, which
    // becomes 300000000 and one more second.
    if (deadline.tv_nsec >= 1000000000L)
    {
        deadline.tv_nsec -= 1000000000L;
        ++deadline.tv_sec;
    }
    while (sem_timedwait(&m_Semaphore, &deadline) != 0)
    {
        if (errno == EINTR)
            continue;
        if (errno != ETIMEDOUT)
            ReportSemaphoreError("wait on", errno);
        return false;
    }
    return true;
}
