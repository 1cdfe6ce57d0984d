/*
 * Runs a function on a POSIX thread and lets its owner ask it to quit, join it and change its
 * priority. Run creates a state block that the owner and the started thread both hold; the running
 * and quit flags in it are their only channel, so either side may go first. Priorities are kept as
 * a class and turned into a scheduler value relative to the priority read at start, through a
 * table of calls that can be replaced. The main thread's identity is kept separately in two
 * atomics.
 */
#include "Runtime/Threads/Thread.h"

#include <sched.h>

#include <atomic>
#include <cerrno>
#include <cmath>

#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
constinit std::atomic<ThreadID> gMainThreadID{ThreadID()};
// Kept apart from the id because POSIX reserves no thread id that means none.
constinit std::atomic<bool> gMainThreadRecorded{false};

// Errors are logged with these fixed line numbers, not with the place of the call, so moving code
// leaves the messages unchanged. The thread tests compare 84, 117, 301 and 336 literally.
const char kSourceFile[] = "Runtime/Threads/Thread.cpp";
const int kSetPriorityGetParametersLine = 84;
const int kSetPriorityFailedLine = 117;
const int kNotCleanedUpLine = 301;
const int kCreateFailedLine = 330;
const int kRunGetParametersLine = 336;
const int kJoinFailedLine = 356;
const int kStillRunningLine = 362;

int PosixGetParameters(pthread_t thread, int* policy, int* priority)
{
    sched_param parameters = {};
    const int rc = pthread_getschedparam(thread, policy, &parameters);
    *priority = parameters.sched_priority;
    return rc;
}

int PosixSetParameters(pthread_t thread, int policy, int priority)
{
    sched_param parameters = {};
    parameters.sched_priority = priority;
    return pthread_setschedparam(thread, policy, &parameters);
}

const ThreadSchedulingHooks kPosixSchedulingCalls = {
    PosixGetParameters,
    PosixSetParameters,
    sched_get_priority_min,
    sched_get_priority_max,
};

// Constant-initialised, so the POSIX table is in place before any dynamic initialiser starts a
// thread.
constinit std::atomic<const ThreadSchedulingHooks*> gSchedulingCalls { &kPosixSchedulingCalls };

const ThreadSchedulingHooks& SchedulingCalls()
{
    return *gSchedulingCalls.load(std::memory_order_acquire);
}
}

ThreadID CurrentThreadID()
{
    return pthread_self();
}

bool IsCurrentThread(ThreadID id)
{
    return pthread_equal(id, pthread_self()) != 0;
}

// The id is written before the flag. The release here pairs with the acquire in IsMainThread, so a
// thread that sees the flag also sees the id.
void SetMainThreadID(ThreadID id)
{
    gMainThreadID.store(id, std::memory_order_relaxed);
    gMainThreadRecorded.store(true, std::memory_order_release);
}

ThreadID GetMainThreadID()
{
    return gMainThreadID.load(std::memory_order_relaxed);
}

// Answers false on every thread until an id has been recorded.
bool IsMainThread()
{
    if (!gMainThreadRecorded.load(std::memory_order_acquire))
        return false;
    return IsCurrentThread(gMainThreadID.load(std::memory_order_relaxed));
}

timespec ThreadSleepDuration(double seconds)
{
    timespec duration = {};
    // Written as a negation so that NaN, too, gives a zero duration.
    if (!(seconds > 0.0))
        return duration;
    // Whole seconds in double precision: in single precision they may round past
    // the value, which would leave a negative or over-long remainder.
    const double whole = std::floor(seconds);
    const long microseconds = static_cast<long>((seconds - whole) * 1000000.0);
    duration.tv_sec = static_cast<time_t>(whole);
    duration.tv_nsec = microseconds * 1000;
    return duration;
}

// Times under a microsecond become zero and return at once. A signal handler can end the sleep
// early, as the remaining time is not waited out.
void ThreadSleep(double seconds)
{
    const timespec duration = ThreadSleepDuration(seconds);
    if (duration.tv_sec == 0 && duration.tv_nsec == 0)
        return;
    nanosleep(&duration, nullptr);
}

// Integer division drops the half: minimum 2 and default 40 give 21 for below normal, minimum 1
// and default 4 give 2. A value without a case of its own gets the minimum.
int ThreadSchedulingPriority(int priority, int minimum, int maximum, int defaultPriority)
{
    switch (priority)
    {
        case Thread::kBelowNormalPriority:
            return minimum + (defaultPriority - minimum) / 2;
        case Thread::kNormalPriority:
            return defaultPriority;
        case Thread::kHighestPriority:
            return maximum;
        default:
            return minimum;
    }
}

// Only the pointer is stored, so the table must outlive its use; null brings the POSIX calls back.
void SetThreadSchedulingHooks(const ThreadSchedulingHooks* calls)
{
    gSchedulingCalls.store(calls != nullptr ? calls : &kPosixSchedulingCalls, std::memory_order_release);
}

// Owned jointly by the Thread and the started thread, and freed when the last of them lets go. The
// entry and its argument are set before the thread is created and not changed afterwards.
struct Thread::SharedState
{
    EntryFunction entry = nullptr;
    void* userData = nullptr;
    // Written by the started thread, read by the owner.
    std::atomic<bool> running{false};
    // Written by the owner, polled by the started thread.
    std::atomic<bool> quitRequested{false};
};

Thread::Thread()
    : m_Thread()
    , m_HasHandle(false)
    , m_DefaultPriority(0)
    , m_State(std::make_shared<SharedState>())
    , m_Priority(kNormalPriority)
{
}

Thread::~Thread()
{
    if (IsRunning() || m_HasHandle)
        LogDebugMessage("***Thread was not cleaned up!***", 0, kSourceFile, kNotCleanedUpLine, kError);
    // The thread holds its own reference to the shared state, so it may run on
    // after this object is gone; detaching lets the system reclaim it then.
    if (m_HasHandle)
        pthread_detach(m_Thread);
}

// Takes over the reference that Run allocated and frees its holder. From here on only the local
// state is used, never the Thread object, which may already be gone.
void* Thread::Trampoline(void* argument)
{
    std::shared_ptr<SharedState>* handed = static_cast<std::shared_ptr<SharedState>*>(argument);
    const std::shared_ptr<SharedState> state = std::move(*handed);
    delete handed;

    void* result = state->entry(state->userData);
    // A sequentially consistent store is a full barrier: the owner sees the
    // thread finished as soon as it is.
    state->running.store(false, std::memory_order_seq_cst);
    return result;
}

// Overwrites m_Thread and m_State, so an earlier run should be joined through WaitForExit first. A
// stackSize of 0 keeps the system's default.
void Thread::Run(EntryFunction entry, void* userData, size_t stackSize)
{
    // A fresh state per run: a thread of an earlier run, if one was let go,
    // keeps its own.
    m_State = std::make_shared<SharedState>();
    m_State->entry = entry;
    m_State->userData = userData;
    // Set before the thread exists: set afterwards, it could overwrite the false of a job that had
    // already finished.
    m_State->running.store(true);
    m_DefaultPriority = 0;

    pthread_attr_t attributes;
    pthread_attr_t* usedAttributes = nullptr;
    if (stackSize != 0 && pthread_attr_init(&attributes) == 0)
    {
        pthread_attr_setstacksize(&attributes, stackSize);
        usedAttributes = &attributes;
    }
    // pthread_create passes a single pointer, so the thread's reference travels in a heap object.
    // On success the trampoline deletes it, on failure the branch below does.
    std::shared_ptr<SharedState>* handed = new std::shared_ptr<SharedState>(m_State);
    const int created = pthread_create(&m_Thread, usedAttributes, Trampoline, handed);
    if (usedAttributes != nullptr)
        pthread_attr_destroy(usedAttributes);
    if (created != 0)
    {
        // Nothing runs, so nothing may be joined or waited for.
        delete handed;
        m_State->running.store(false);
        m_HasHandle = false;
        LogDebugMessageString(FormatString("Error creating thread: %d", created), 0, kSourceFile, kCreateFailedLine, kError);
        return;
    }
    m_HasHandle = true;

    int policy = 0;
    int priority = 0;
    const int rc = SchedulingCalls().getParameters(m_Thread, &policy, &priority);
    if (rc != 0)
    {
        // A short job may have finished and left before its parameters could
        // be read; that is not a failure, there is just nothing left to tune.
        if (m_State->running.load())
            LogDebugMessage("pthread_getschedparam(thread, &policy, &param)", rc, kSourceFile, kRunGetParametersLine, kError);
        return;
    }
    m_DefaultPriority = priority;
    if (m_Priority != kNormalPriority)
        ApplyPriority(policy);
}

void Thread::ApplyPriority(int policy)
{
    const ThreadSchedulingHooks& calls = SchedulingCalls();
    const int priority = ThreadSchedulingPriority(m_Priority, calls.priorityMinimum(policy), calls.priorityMaximum(policy), m_DefaultPriority);
    const int rc = calls.setParameters(m_Thread, policy, priority);
    if (rc != 0)
        LogDebugMessage("pthread_setschedparam(thread, policy, &param)", rc, kSourceFile, kSetPriorityFailedLine, kError);
}

void Thread::SetPriority(int priority)
{
    if (IsRunning() && m_HasHandle && priority != m_Priority)
    {
        int policy = 0;
        int current = 0;
        const int rc = SchedulingCalls().getParameters(m_Thread, &policy, &current);
        if (rc != 0)
        {
            LogDebugMessage("pthread_getschedparam(thread, &policy, &param)", rc, kSourceFile, kSetPriorityGetParametersLine, kError);
        }
        else
        {
            // Stored before the call because ApplyPriority reads m_Priority, not an argument.
            m_Priority = priority;
            ApplyPriority(policy);
        }
    }
    // Reached on every path, so a request made before Run, or one whose read failed, is still
    // remembered. Run applies it at the next start.
    m_Priority = priority;
}

// Blocks until the entry function returns. With signalQuit the thread is asked first, which helps
// only if its function polls IsQuitSignaled; without it the function must end by itself.
void Thread::WaitForExit(bool signalQuit)
{
    if (IsRunning() && signalQuit)
        m_State->quitRequested.store(true);
    if (m_HasHandle)
    {
        const int rc = pthread_join(m_Thread, nullptr);
        if (rc != 0)
            LogDebugMessageString(FormatString("Error joining threads: %d", rc), 0, kSourceFile, kJoinFailedLine, kError);
        // Cleared even after a failed join, so a second call does not join the same handle again.
        m_HasHandle = false;
    }
    if (IsRunning())
        LogDebugMessage("Thread shouldn't be running anymore", 0, kSourceFile, kStillRunningLine, kError);
    m_State->running.store(false);
}

bool Thread::IsRunning() const
{
    return m_State->running.load();
}

bool Thread::IsQuitSignaled() const
{
    return m_State->quitRequested.load(std::memory_order_relaxed);
}
