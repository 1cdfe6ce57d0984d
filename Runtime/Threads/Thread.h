#pragma once

#include <pthread.h>

#include <cstddef>
#include <ctime>
#include <memory>

// A thread's POSIX handle, as compared by IsCurrentThread.
typedef pthread_t ThreadID;

// The calling thread's handle.
ThreadID CurrentThreadID();
// Whether id is the calling thread's handle.
bool IsCurrentThread(ThreadID id);

// The main-thread record. Start-up records the main thread once, before the
// engine's classes are initialised; every "am I on the main thread" test of the
// engine (the log callback, thread-safe object look-ups) compares with it.
// Until it is recorded no thread counts as the main thread. Any thread may read it.
void SetMainThreadID(ThreadID id);
ThreadID GetMainThreadID();
// IsCurrentThread (GetMainThreadID ()).
bool IsMainThread();

// Sleeps the calling thread for seconds (fractions down to microseconds); one
// nanosleep, not resumed when a signal interrupts it. 0 or less returns at once.
void ThreadSleep(double seconds);
// The duration ThreadSleep asks nanosleep for: whole seconds, and the whole
// microseconds of the rest as nanoseconds.
timespec ThreadSleepDuration(double seconds);

// The engine's one way to start a thread. The owner (one thread) runs, joins and
// destroys it; the started thread polls IsQuitSignaled. Every engine thread is
// joined with WaitForExit before its Thread is destroyed.
class Thread
{
public:
    typedef void* (*EntryFunction)(void* userData);

    // Requested priority classes; any other value counts as lowest.
    enum
    {
        kLowestPriority = 0,
        kBelowNormalPriority = 1,
        kNormalPriority = 2,
        kHighestPriority = 4,
    };

    Thread();
    // Logs "***Thread was not cleaned up!***" when the thread still runs or was
    // never joined, and then lets it go on on its own: it is neither joined nor
    // killed, and it never touches this object again.
    ~Thread();

    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts entry (userData) on a new thread. stackSize in bytes, 0 for the
    // system's default. A priority requested before takes effect now. A Thread
    // may be run again once it was joined.
    void Run(EntryFunction entry, void* userData, size_t stackSize = 0);

    // Asks the thread to quit (when signalQuit and it still runs), joins it and
    // forgets its handle. Does nothing for a thread never run or already joined.
    void WaitForExit(bool signalQuit = false);

    // Set from Run until the entry function returns. Any thread.
    bool IsRunning() const;
    // Whether the owner asked the thread to quit; polled by the thread's loop.
    bool IsQuitSignaled() const;

    // One of the priority classes above; callable before or after Run.
    // 1 puts the thread halfway between its scheduling class's minimum and the
    // priority it started with, 2 back to that start priority, 4 at the maximum,
    // anything else at the minimum.
    void SetPriority(int priority);
    int GetPriority() const { return m_Priority; }

    // ThreadSleep.
    static void Sleep(double seconds) { ThreadSleep(seconds); }

private:
    // What the started thread shares with its owner. It lives until both let go
    // of it, so a thread that outlives its Thread writes into nothing freed.
    struct SharedState;
    static void* Trampoline(void* state);
    void ApplyPriority(int policy);

    pthread_t m_Thread;
    bool m_HasHandle;
    // The scheduling priority the thread had right after it was created.
    int m_DefaultPriority;
    std::shared_ptr<SharedState> m_State;
    int m_Priority;
};

// The scheduling priority that priority class `priority` selects within a
// policy's range [minimum, maximum], for a thread that started at defaultPriority.
int ThreadSchedulingPriority(int priority, int minimum, int maximum, int defaultPriority);

// The platform's scheduling calls behind Thread::SetPriority. Linux gives its
// normal scheduling class a single priority (0), so the arithmetic above has
// nothing to choose from there; tests install their own calls to see it at
// work. Each returns 0 or an error code, like pthread's. Without a table:
// pthread's own calls, which the player always uses.
struct ThreadSchedulingHooks
{
    int (*getParameters)(pthread_t thread, int* policy, int* priority);
    int (*setParameters)(pthread_t thread, int policy, int priority);
    int (*priorityMinimum)(int policy);
    int (*priorityMaximum)(int policy);
};
// The table must outlive its installation; null gives pthread's own calls
// back. Not while threads are being prioritised.
void SetThreadSchedulingHooks(const ThreadSchedulingHooks* calls);
