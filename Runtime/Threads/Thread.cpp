#include "Runtime/Threads/Thread.h"

#include <atomic>

namespace
{
constinit std::atomic<ThreadID> gMainThreadID{ThreadID()};
constinit std::atomic<bool> gMainThreadRecorded{false};
}

ThreadID CurrentThreadID()
{
    return pthread_self();
}

bool IsCurrentThread(ThreadID id)
{
    return pthread_equal(id, pthread_self()) != 0;
}

void SetMainThreadID(ThreadID id)
{
    gMainThreadID.store(id, std::memory_order_relaxed);
    gMainThreadRecorded.store(true, std::memory_order_release);
}

ThreadID GetMainThreadID()
{
    return gMainThreadID.load(std::memory_order_relaxed);
}

bool IsMainThread()
{
    if (!gMainThreadRecorded.load(std::memory_order_acquire))
        return false;
    return IsCurrentThread(gMainThreadID.load(std::memory_order_relaxed));
}
