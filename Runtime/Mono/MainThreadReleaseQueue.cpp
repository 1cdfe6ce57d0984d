#include "Runtime/Mono/MainThreadReleaseQueue.h"

#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"

#include <utility>
#include <vector>

namespace
{
struct PendingRelease
{
    MainThreadReleaseFunction release;
    void* object;
};

Mutex& QueueMutex()
{
    static Mutex mutex;
    return mutex;
}

std::vector<PendingRelease>& Queue()
{
    static std::vector<PendingRelease> queue;
    return queue;
}
} // namespace

void ReleaseOnMainThread(MainThreadReleaseFunction release, void* object)
{
    if (!release || !object)
        return;
    if (IsMainThread())
    {
        release(object);
        return;
    }
    Mutex::AutoLock lock(QueueMutex());
    Queue().push_back({ release, object });
}

void ProcessMainThreadReleases()
{
    std::vector<PendingRelease> taken;
    {
        Mutex::AutoLock lock(QueueMutex());
        taken.swap(Queue());
    }
    for (const PendingRelease& pending : taken)
        pending.release(pending.object);
}

int GetPendingMainThreadReleaseCount()
{
    Mutex::AutoLock lock(QueueMutex());
    return static_cast<int>(Queue().size());
}
