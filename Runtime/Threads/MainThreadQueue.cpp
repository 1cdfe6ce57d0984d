#include "Runtime/Threads/MainThreadQueue.h"

#include "Runtime/Threads/Mutex.h"

#include <utility>
#include <vector>

namespace
{
struct QueuedCall
{
    MainThreadCall* call;
    void* userData;
};

Mutex gQueueMutex;
// Lives for the process: a finalizer may queue while static destructors run.
std::vector<QueuedCall>& Queue()
{
    static std::vector<QueuedCall>* queue = new std::vector<QueuedCall>();
    return *queue;
}
} // namespace

void QueueMainThreadCall(MainThreadCall* call, void* userData)
{
    if (call == nullptr)
        return;
    Mutex::AutoLock lock(gQueueMutex);
    Queue().push_back({ call, userData });
}

void RunQueuedMainThreadCalls()
{
    std::vector<QueuedCall> calls;
    {
        Mutex::AutoLock lock(gQueueMutex);
        if (Queue().empty())
            return;
        calls.swap(Queue());
    }
    // Outside the lock: a call may queue another, or wait for a thread that queues.
    for (const QueuedCall& queued : calls)
        queued.call(queued.userData);
}

size_t GetQueuedMainThreadCallCount()
{
    Mutex::AutoLock lock(gQueueMutex);
    return Queue().size();
}
