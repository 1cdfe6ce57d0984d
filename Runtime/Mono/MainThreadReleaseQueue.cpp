/*
 * Holds two collections behind one mutex: a queue of releases waiting for the main thread, and a
 * map of adopted objects to their release functions. Both are drained the same way: swapped into a
 * local under the lock, then run after it is dropped.
 */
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
    // Never destroyed: an engine cleaned up from a static object's destructor
    // at exit still reaches it (ClassRegistration.h).
    static Mutex* const mutex = new Mutex();
    return *mutex;
}

std::vector<PendingRelease>& Queue()
{
    // Never destroyed, as above.
    static std::vector<PendingRelease>* const queue = new std::vector<PendingRelease>();
    return *queue;
}

// Guarded by QueueMutex.
std::unordered_map<void*, MainThreadReleaseFunction>& Adopted()
{
    // Never destroyed, as above.
    static std::unordered_map<void*, MainThreadReleaseFunction>* const adopted = new std::unordered_map<void*, MainThreadReleaseFunction>();
    return *adopted;
}
} // namespace

void ReleaseOnMainThread(MainThreadReleaseFunction release, void* object)
{
    if (!release || !object)
        return;
    if (IsMainThread())
    {
        // Runs ahead of releases still waiting in the queue.
        release(object);
        return;
    }
    Mutex::AutoLock lock(QueueMutex());
    // Duplicates are not filtered: an object queued twice is released twice.
    Queue().push_back({ release, object });
}

void ProcessMainThreadReleases()
{
    std::vector<PendingRelease> taken;
    {
        Mutex::AutoLock lock(QueueMutex());
        // Other threads can keep queueing while the releases run; what they add waits for the next
        // call.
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
    // Keyed by address: adopting an object again replaces its release function, so it is still
    // released once.
    Adopted()[object] = release;
}

bool GiveUpScriptOwnedObject(void* object)
{
    Mutex::AutoLock lock(QueueMutex());
    // Of two threads giving up the same object, only one gets true.
    return Adopted().erase(object) != 0;
}

void ReleaseScriptOwnedObjects()
{
    std::unordered_map<void*, MainThreadReleaseFunction> taken;
    {
        Mutex::AutoLock lock(QueueMutex());
        // The map is empty before the first release runs, so giving up a taken object now returns
        // false.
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
