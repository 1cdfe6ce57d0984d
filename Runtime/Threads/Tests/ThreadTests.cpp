/*
 * Exercises the mutex, thread, thread-specific value and wake event with real threads. Results
 * come back through a context on the test's stack or through statics, and are mostly read after a
 * join, which makes the thread's writes visible. Error reports are checked by capturing standard
 * output and comparing the whole text, line numbers included. The priority tests replace the
 * scheduling hooks with fakes, so they depend neither on the machine's policy nor on its
 * permissions.
 */
#include "Runtime/Threads/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/ThreadSpecificValue.h"
#include "Runtime/Threads/WakeEvent.h"

namespace
{
// Takes a plain function pointer and a context, so the lambdas passed in cannot capture.
// GoogleTest allows one stdout capture at a time, so run must not call Printed itself.
std::string Printed(void (*run)(void*), void* context)
{
    ::testing::internal::CaptureStdout();
    run(context);
    return ::testing::internal::GetCapturedStdout();
}

// Runs on a Thread: reports whether it could take the mutex.
void* TryLockEntry(void* mutex)
{
    Mutex* m = static_cast<Mutex*>(mutex);
    if (!m->TryLock())
        return nullptr;
    m->Unlock();
    return mutex;
}

// The question needs a second thread, since a recursive mutex would let its holder in again.
// TryLockEntry unlocks before it returns, so asking leaves the mutex as it was, and the join keeps
// context alive for as long as the thread uses it.
bool OtherThreadCanTake(Mutex& mutex)
{
    struct Context
    {
        Mutex* mutex;
        bool taken;
    } context = {&mutex, false};
    Thread thread;
    thread.Run([](void* c) -> void* {
        Context* context = static_cast<Context*>(c);
        context->taken = TryLockEntry(context->mutex) != nullptr;
        return nullptr;
    }, &context);
    thread.WaitForExit();
    return context.taken;
}

// Two locks put the depth at 2. The first Unlock leaves 1, so the other thread is still refused;
// only the second frees the mutex.
TEST(Mutex, RecursiveLockNeedsAsManyUnlocks)
{
    Mutex mutex;
    mutex.Lock();
    mutex.Lock();
    EXPECT_FALSE(OtherThreadCanTake(mutex));
    mutex.Unlock();
    EXPECT_FALSE(OtherThreadCanTake(mutex));
    mutex.Unlock();
    EXPECT_TRUE(OtherThreadCanTake(mutex));
}

TEST(Mutex, IsLockedSeesOnlyOtherHolders)
{
    Mutex mutex;
    EXPECT_FALSE(mutex.IsLocked());
    {
        Mutex::AutoLock lock(mutex);
        // The holder's own test succeeds recursively and is undone: still one lock.
        EXPECT_FALSE(mutex.IsLocked());
        // Raises the holder's depth to 2 and the Unlock brings it back to 1, so the guard still
        // owns the mutex when the other thread looks.
        EXPECT_TRUE(mutex.TryLock());
        mutex.Unlock();

        struct Context
        {
            Mutex* mutex;
            bool locked;
        } context = {&mutex, false};
        Thread thread;
        thread.Run([](void* c) -> void* {
            Context* context = static_cast<Context*>(c);
            context->locked = context->mutex->IsLocked();
            return nullptr;
        }, &context);
        thread.WaitForExit();
        EXPECT_TRUE(context.locked);
    }
    // Would fail if one of the tries above had left an extra lock behind after the guard's own
    // unlock.
    EXPECT_TRUE(OtherThreadCanTake(mutex));
}

// A mutex at namespace scope is usable before its file's initialisers ran.
constinit Mutex gEarlyMutex;

TEST(Mutex, GuardsCountersAcrossThreads)
{
    // Static so that the captureless lambda can reach it, and reset by hand so that a repeated
    // test starts from 0. Four threads add 10000 each; a lost increment would leave the total
    // below 40000.
    static int counter = 0;
    counter = 0;
    std::vector<Thread> threads(4);
    for (Thread& thread : threads)
        thread.Run([](void*) -> void* {
            for (int i = 0; i < 10000; ++i)
            {
                Mutex::AutoLock lock(gEarlyMutex);
                ++counter;
            }
            return nullptr;
        }, nullptr);
    for (Thread& thread : threads)
        thread.WaitForExit();
    EXPECT_EQ(counter, 40000);
}

// Expects the Thread object that runs it as its argument, because the quit flag is read through
// that object. The Thread must therefore stay alive until this returns.
void* PollUntilQuit(void* thread)
{
    Thread* self = static_cast<Thread*>(thread);
    while (!self->IsQuitSignaled())
        ThreadSleep(0.001);
    return nullptr;
}

// The first WaitForExit sets the quit flag, which ends the polling, and joins. The second finds no
// handle and a cleared running flag, so it neither joins nor logs, and the captured text stays
// empty.
TEST(Thread, WaitForExitSignalsJoinsAndIsHarmlessTwice)
{
    Thread thread;
    EXPECT_FALSE(thread.IsRunning());
    thread.Run(PollUntilQuit, &thread);
    EXPECT_TRUE(thread.IsRunning());
    const std::string printed = Printed([](void* t) {
        Thread* thread = static_cast<Thread*>(t);
        thread->WaitForExit(true);
        EXPECT_FALSE(thread->IsRunning());
        thread->WaitForExit(true);
    }, &thread);
    EXPECT_EQ(printed, "");
    EXPECT_FALSE(thread.IsRunning());
}

// The first round leaves its quit flag set. Run replaces the shared state, so the flag reads false
// again in the second round; without that the thread would leave at once. The counter goes up
// before polling starts, so both rounds count even if the quit request comes early.
TEST(Thread, RunsAgainAfterJoinWithAFreshQuitFlag)
{
    struct Context
    {
        std::atomic<int> runs{0};
        Thread thread;
    } context;
    for (int i = 0; i < 2; ++i)
    {
        context.thread.Run([](void* c) -> void* {
            Context* context = static_cast<Context*>(c);
            ++context->runs;
            return PollUntilQuit(&context->thread);
        }, &context);
        EXPECT_FALSE(context.thread.IsQuitSignaled());
        context.thread.WaitForExit(true);
    }
    EXPECT_EQ(context.runs, 2);
}

// The thread reads its own attributes, as the system may round the size up. The upper bound of 2
// MiB lies below the usual 8 MiB default on Linux, so a request that was ignored would show.
TEST(Thread, RunHonoursTheStackSize)
{
    static size_t stackSize = 0;
    Thread thread;
    thread.Run([](void*) -> void* {
        pthread_attr_t attributes;
        pthread_getattr_np(pthread_self(), &attributes);
        pthread_attr_getstacksize(&attributes, &stackSize);
        pthread_attr_destroy(&attributes);
        return nullptr;
    }, nullptr, 512 * 1024);
    thread.WaitForExit();
    EXPECT_GE(stackSize, 512u * 1024u);
    EXPECT_LT(stackSize, 2u * 1024u * 1024u);
}

// The thread outlives its Thread: the destructor only reports it, and the
// thread's own bookkeeping after its entry returns must touch nothing freed
// (the sanitizer builds catch it if it does).
TEST(Thread, DestroyingARunningThreadReportsAndLetsItFinish)
{
    // Static because the thread may still read them after the Thread object is deleted. It spins
    // until release is set, which happens only after the report has been compared, so it is
    // certainly running when its owner goes away.
    static std::atomic<bool> release{false};
    static std::atomic<bool> finished{false};
    const std::string printed = Printed([](void*) {
        Thread* thread = new Thread;
        thread->Run([](void*) -> void* {
            while (!release)
                ThreadSleep(0.001);
            finished = true;
            return nullptr;
        }, nullptr);
        delete thread;
    }, nullptr);
    EXPECT_EQ(printed, "***Thread was not cleaned up!***\n \n(Filename: Runtime/Threads/Thread.cpp Line: 301)\n\n");
    release = true;
    while (!finished)
        ThreadSleep(0.001);
    // Gives the let-go thread the moment it needs to clear its running flag
    // while the process still watches.
    ThreadSleep(0.05);
}

// Below normal lies halfway between minimum and start: 1 + (50 - 1) / 2 = 25, with the half
// dropped. The values 3 and 7 match no named case that returns something else, so they end at the
// minimum.
TEST(Thread, SchedulingPriorityArithmetic)
{
    const struct
    {
        int priority;
        int minimum;
        int maximum;
        int start;
        int expected;
    } cases[] = {
        {Thread::kBelowNormalPriority, 1, 99, 50, 25},
        {Thread::kBelowNormalPriority, 1, 99, 4, 2},   // 1 + 3 / 2
        {Thread::kBelowNormalPriority, -10, 10, -3, -7}, // -10 + 7 / 2
        {Thread::kBelowNormalPriority, 0, 0, 0, 0},
        {Thread::kNormalPriority, 1, 99, 50, 50},
        {Thread::kHighestPriority, 1, 99, 50, 99},
        {Thread::kLowestPriority, 1, 99, 50, 1},
        {3, 1, 99, 50, 1},
        {7, 1, 99, 50, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ThreadSchedulingPriority(c.priority, c.minimum, c.maximum, c.start), c.expected) << "priority " << c.priority;
}

// A scheduling class with a real range, as the device has, so that the
// priorities can be seen; what was asked for is recorded instead of applied.
struct FakeScheduler
{
    static inline std::atomic<int> getResult{0};
    static inline std::atomic<int> setResult{0};
    static inline std::vector<int> applied;

    // Fills in the policy and priority even when getResult is an error, so a caller can tell
    // failure only by the return value.
    static int Get(pthread_t, int* policy, int* priority)
    {
        *policy = SCHED_RR;
        *priority = 40;
        return getResult;
    }
    // Records the priority before returning setResult, so an attempt that fails still appears in
    // applied.
    static int Set(pthread_t, int policy, int priority)
    {
        EXPECT_EQ(policy, SCHED_RR);
        applied.push_back(priority);
        return setResult;
    }
    // With a start of 40, the range 2 to 60 gives each priority class its own result: 2, 21, 40
    // and 60.
    static int Minimum(int) { return 2; }
    static int Maximum(int) { return 60; }
};

// Installs the fake scheduler around each test and clears what the previous one recorded. The hook
// table is static because SetThreadSchedulingHooks keeps only its address. TearDown joins the
// polling thread first, so m_Thread is destroyed without a handle and reports nothing.
class ThreadPriorityTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FakeScheduler::getResult = 0;
        FakeScheduler::setResult = 0;
        FakeScheduler::applied.clear();
        static const ThreadSchedulingHooks calls = { FakeScheduler::Get, FakeScheduler::Set, FakeScheduler::Minimum, FakeScheduler::Maximum };
        SetThreadSchedulingHooks(&calls);
    }
    void TearDown() override
    {
        m_Thread.WaitForExit(true);
        SetThreadSchedulingHooks(nullptr);
    }
    void Start() { m_Thread.Run(PollUntilQuit, &m_Thread); }
    Thread m_Thread;
};

// With no thread running, SetPriority only stores the request. Run then reads the start priority
// of 40 and applies the stored class relative to it.
TEST_F(ThreadPriorityTest, RequestBeforeRunTakesEffectAtStart)
{
    m_Thread.SetPriority(Thread::kBelowNormalPriority);
    EXPECT_TRUE(FakeScheduler::applied.empty());
    Start();
    EXPECT_EQ(FakeScheduler::applied, std::vector<int>{21}); // 2 + (40 - 2) / 2
}

TEST_F(ThreadPriorityTest, NormalRequestAtStartChangesNothing)
{
    Start();
    EXPECT_TRUE(FakeScheduler::applied.empty());
}

// The value 3 maps to the minimum 2 and the highest class to 60. Going back to normal yields 40
// because Run remembered the start priority, not because the scheduler is asked for it again.
TEST_F(ThreadPriorityTest, ChangesOnARunningThread)
{
    Start();
    m_Thread.SetPriority(3);
    m_Thread.SetPriority(3); // unchanged: no call
    m_Thread.SetPriority(Thread::kHighestPriority);
    m_Thread.SetPriority(Thread::kNormalPriority);
    EXPECT_EQ(FakeScheduler::applied, (std::vector<int>{2, 60, 40}));
    EXPECT_EQ(m_Thread.GetPriority(), Thread::kNormalPriority);
}

// A failed set has already reached the fake, so 60 is recorded. A failed read stops before the
// set, so the lowest class adds nothing to applied. In both cases GetPriority returns the latest
// request.
TEST_F(ThreadPriorityTest, FailuresAreLoggedAndTheRequestIsKept)
{
    Start();
    FakeScheduler::setResult = 1;
    const std::string setFailure = Printed([](void* t) { static_cast<Thread*>(t)->SetPriority(Thread::kHighestPriority); }, &m_Thread);
    EXPECT_EQ(setFailure, "pthread_setschedparam(thread, policy, &param)\n \n(Error: 1 Filename: Runtime/Threads/Thread.cpp Line: 117)\n\n");
    EXPECT_EQ(m_Thread.GetPriority(), Thread::kHighestPriority);

    FakeScheduler::getResult = 3;
    const std::string getFailure = Printed([](void* t) { static_cast<Thread*>(t)->SetPriority(Thread::kLowestPriority); }, &m_Thread);
    EXPECT_EQ(getFailure, "pthread_getschedparam(thread, &policy, &param)\n \n(Error: 3 Filename: Runtime/Threads/Thread.cpp Line: 84)\n\n");
    EXPECT_EQ(m_Thread.GetPriority(), Thread::kLowestPriority);
    EXPECT_EQ(FakeScheduler::applied, std::vector<int>{60});
}

// The read at start can only fail for real once the thread has already gone:
// the fake waits for that, so the quick job is certain to have finished.
struct GoneBeforeRead
{
    static inline std::atomic<bool> finished{false};
    static void* Job(void*) { finished.store(true); return nullptr; }
    static int Get(pthread_t, int* policy, int* priority)
    {
        while (!finished.load())
            std::this_thread::yield();
        // The trampoline clears its running flag just after the job returns.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        *policy = SCHED_RR;
        *priority = 40;
        return 1;
    }
};

// The same failing read is tried twice. While the thread polls, its running flag is set and Run
// logs the error. With the quick job the flag is already cleared when the read returns 1, so Run
// stays silent.
TEST_F(ThreadPriorityTest, AFailedReadAtStartIsOnlyAnErrorWhileTheThreadRuns)
{
    FakeScheduler::getResult = 1;
    const std::string running = Printed([](void* t) { static_cast<Thread*>(t)->Run(PollUntilQuit, t); }, &m_Thread);
    EXPECT_EQ(running, "pthread_getschedparam(thread, &policy, &param)\n \n(Error: 1 Filename: Runtime/Threads/Thread.cpp Line: 336)\n\n");

    static const ThreadSchedulingHooks gone = { GoneBeforeRead::Get, FakeScheduler::Set, FakeScheduler::Minimum, FakeScheduler::Maximum };
    SetThreadSchedulingHooks(&gone);
    Thread quick;
    const std::string finished = Printed([](void* t) { static_cast<Thread*>(t)->Run(GoneBeforeRead::Job, nullptr); }, &quick);
    EXPECT_EQ(finished, "");
    // A finished thread still has a handle to join; without this, the destructor of quick would
    // report it as not cleaned up.
    quick.WaitForExit(true);
}

// Uses the real POSIX calls. The request made before Run also takes the path that applies a
// priority at start. Under Linux's default policy minimum and maximum are both 0, so every class
// comes out as 0, which needs no privilege.
TEST(Thread, RealSchedulerAcceptsEveryPriorityClass)
{
    Thread thread;
    thread.SetPriority(Thread::kBelowNormalPriority);
    const std::string printed = Printed([](void* t) {
        Thread* thread = static_cast<Thread*>(t);
        thread->Run(PollUntilQuit, thread);
        for (int priority : {0, 1, 2, 3, 4})
            thread->SetPriority(priority);
        thread->WaitForExit(true);
    }, &thread);
    EXPECT_EQ(printed, "");
}

// Fractions are cut, not rounded: 0.0000019 s is 1.9 microseconds, which becomes 1 and so 1000 ns.
// Zero and negative times give an empty duration.
TEST(Thread, SleepDurationSplitsSecondsAndMicroseconds)
{
    const struct
    {
        double seconds;
        time_t wholeSeconds;
        long nanoseconds;
    } cases[] = {
        {1.5, 1, 500000000},
        {0.0, 0, 0},
        {-2.0, 0, 0},
        {0.001, 0, 1000000},
        {0.0000019, 0, 1000},    // whole microseconds only
        {2.25, 2, 250000000},
        {0.99999999, 0, 999999000}, // 1 in single precision
        {16777217.5, 16777217, 500000000}, // 16777216 in single precision
    };
    for (const auto& c : cases)
    {
        const timespec duration = ThreadSleepDuration(c.seconds);
        EXPECT_EQ(duration.tv_sec, c.wholeSeconds) << c.seconds;
        EXPECT_EQ(duration.tv_nsec, c.nanoseconds) << c.seconds;
    }
}

TEST(ThreadSpecificValue, EachThreadSeesItsOwnValue)
{
    ThreadSpecificValue value;
    int here = 1;
    value.SetValue(&here);
    // Starts non-null, so a null afterwards proves that the other thread ran and found no value of
    // its own.
    static void* seenElsewhere = &here;
    struct Context
    {
        ThreadSpecificValue* value;
        int there;
    } context = {&value, 2};
    Thread thread;
    thread.Run([](void* c) -> void* {
        Context* context = static_cast<Context*>(c);
        seenElsewhere = context->value->GetValue();
        context->value->SetValue(&context->there);
        return nullptr;
    }, &context);
    thread.WaitForExit();
    EXPECT_EQ(seenElsewhere, nullptr);
    EXPECT_EQ(value.GetValue(), &here);
}
}

// Signals do not add up: after two of them the first wait succeeds and the second times out.
TEST(WakeEvent, KeepsOneSignalForTheNextWaitAndTimesOutWithoutOne)
{
    WakeEvent wake;
    EXPECT_FALSE(wake.Wait(0.001)) << "nothing signalled";
    // Two signals before a wait: the wait takes them as one.
    wake.Signal();
    wake.Signal();
    EXPECT_TRUE(wake.Wait(10.0));
    EXPECT_FALSE(wake.Wait(0.001));

    // A waiter is woken by another thread's signal, not by its time limit.
    std::atomic<bool> waiting{false};
    Thread signaller;
    struct Context
    {
        WakeEvent* wake;
        std::atomic<bool>* waiting;
    } context = { &wake, &waiting };
    signaller.Run([](void* c) -> void* {
        Context* context = static_cast<Context*>(c);
        while (!*context->waiting)
            ThreadSleep(0.001);
        context->wake->Signal();
        return nullptr;
    }, &context);
    // Set just before the wait, so the signal may arrive first; the event keeps it and the wait
    // still succeeds. The limit of 600 s is long enough that a wake-up cannot be mistaken for a
    // timeout.
    waiting = true;
    EXPECT_TRUE(wake.Wait(600.0));
    signaller.WaitForExit();
}
