/*
 * Checks that queued calls stay pending until the main thread runs them, then run once and in
 * order. The queued functions append to gRan, and the tests compare that record with the queue's
 * count before and after a run. The test's own thread plays the main thread.
 */
#include "Runtime/Threads/MainThreadQueue.h"

#include "Runtime/Threads/Thread.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Needs no lock: the functions that append to it run only inside RunQueuedMainThreadCalls, on the
// test's thread.
std::vector<std::string> gRan;

struct Tagged
{
    int thread;
    int index;
};

void RecordTagged(void* userData)
{
    const Tagged& tagged = *static_cast<Tagged*>(userData);
    gRan.push_back(std::to_string(tagged.thread) + "." + std::to_string(tagged.index));
}

void Record(void* userData)
{
    gRan.push_back(static_cast<const char*>(userData));
}

void RecordAndQueueAnother(void* userData)
{
    Record(userData);
    QueueMainThreadCall(&Record, const_cast<char*>("queued while running"));
}
} // namespace

// Finalizer-like threads queue at the same time; the main thread later runs
// everything once, each thread's calls in the order it queued them.
TEST(MainThreadQueue, CallsFromSeveralThreadsRunOnceOnTheMainThreadInQueueOrder)
{
    const int kThreads = 4;
    const int kCallsPerThread = 200;
    // Filled completely before a thread starts, because the queue holds raw pointers to the
    // elements. Thread t owns the 200 entries from t * 200, so thread 2 queues entries 400 to 599.
    std::vector<Tagged> tags;
    tags.reserve(kThreads * kCallsPerThread);
    for (int t = 0; t < kThreads; ++t)
    {
        for (int i = 0; i < kCallsPerThread; ++i)
            tags.push_back({ t, i });
    }
    gRan.clear();
    {
        Thread threads[kThreads];
        for (int t = 0; t < kThreads; ++t)
        {
            threads[t].Run([](void* first) -> void* {
                Tagged* tag = static_cast<Tagged*>(first);
                for (int i = 0; i < kCallsPerThread; ++i)
                    QueueMainThreadCall(&RecordTagged, tag + i);
                return nullptr;
            }, &tags[static_cast<size_t>(t * kCallsPerThread)]);
        }
        for (Thread& thread : threads)
            thread.WaitForExit();
    }
    EXPECT_TRUE(gRan.empty()) << "nothing runs on the queuing threads";
    EXPECT_EQ(GetQueuedMainThreadCallCount(), static_cast<size_t>(kThreads * kCallsPerThread));

    RunQueuedMainThreadCalls();
    EXPECT_EQ(GetQueuedMainThreadCallCount(), 0u);
    ASSERT_EQ(gRan.size(), static_cast<size_t>(kThreads * kCallsPerThread));
    // Threads may interleave freely, so only the order within a thread is checked: next[t] is the
    // index expected from thread t, and a lost, repeated or swapped call breaks the sequence.
    std::vector<int> next(kThreads, 0);
    for (const std::string& ran : gRan)
    {
        const int thread = std::stoi(ran.substr(0, ran.find('.')));
        const int index = std::stoi(ran.substr(ran.find('.') + 1));
        EXPECT_EQ(index, next[static_cast<size_t>(thread)]++) << ran;
    }

    gRan.clear();
    RunQueuedMainThreadCalls();
    EXPECT_TRUE(gRan.empty()) << "each call runs once";
}

// The first call queues a third while the batch runs. That one lands in the emptied queue, so the
// count is 1 after the first run and the second run picks it up.
TEST(MainThreadQueue, ACallQueuedWhileTheQueueRunsWaitsForTheNextRun)
{
    gRan.clear();
    QueueMainThreadCall(&RecordAndQueueAnother, const_cast<char*>("first"));
    QueueMainThreadCall(&Record, const_cast<char*>("second"));
    RunQueuedMainThreadCalls();
    EXPECT_EQ(gRan, (std::vector<std::string>{ "first", "second" }));
    EXPECT_EQ(GetQueuedMainThreadCallCount(), 1u);
    RunQueuedMainThreadCalls();
    EXPECT_EQ(gRan, (std::vector<std::string>{ "first", "second", "queued while running" }));
}
