#include "Runtime/Mono/MainThreadReleaseQueue.h"

#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"

#include <unordered_map>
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

// Guarded by QueueMutex.
std::unordered_map<void*, MainThreadReleaseFunction>& Adopted()
{
    static std::unordered_map<void*, MainThreadReleaseFunction> adopted;
    return adopted;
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

void AdoptScriptOwnedObject(MainThreadReleaseFunction release, void* object)
{
    if (!release || !object)
        return;
    Mutex::AutoLock lock(QueueMutex());
    Adopted()[object] = release;
}

bool GiveUpScriptOwnedObject(void* object)
{
    Mutex::AutoLock lock(QueueMutex());
    return Adopted().erase(object) != 0;
}

void ReleaseScriptOwnedObjects()
{
    std::unordered_map<void*, MainThreadReleaseFunction> taken;
    {
        Mutex::AutoLock lock(QueueMutex());
        taken.swap(Adopted());
    }
    for (const auto& [object, release] : taken)
        release(object);
}

int GetScriptOwnedObjectCount()
{
    Mutex::AutoLock lock(QueueMutex());
    return static_cast<int>(Adopted().size());
}
