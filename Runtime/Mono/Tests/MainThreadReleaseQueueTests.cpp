#include "Runtime/Mono/MainThreadReleaseQueue.h"

#include "Runtime/Threads/Thread.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace
{
std::vector<ThreadID> gReleasedOn;

void RecordRelease(void* object)
{
    gReleasedOn.push_back(CurrentThreadID());
    ++*static_cast<int*>(object);
}
} // namespace

// A finalizer thread's release waits for the main thread; the main thread's
// own happens at once.
TEST(MainThreadReleaseQueue, ReleasesRunOnTheMainThreadOnly)
{
    SetMainThreadID(CurrentThreadID());
    gReleasedOn.clear();
    int released = 0;
    std::thread finalizer([&] {
        for (int i = 0; i < 3; ++i)
            ReleaseOnMainThread(&RecordRelease, &released);
        ReleaseOnMainThread(&RecordRelease, nullptr);
    });
    finalizer.join();
    EXPECT_EQ(released, 0);
    EXPECT_EQ(GetPendingMainThreadReleaseCount(), 3);

    ReleaseOnMainThread(&RecordRelease, &released);
    EXPECT_EQ(released, 1);
    ProcessMainThreadReleases();
    EXPECT_EQ(released, 4);
    EXPECT_EQ(GetPendingMainThreadReleaseCount(), 0);
    for (ThreadID thread : gReleasedOn)
        EXPECT_TRUE(thread == GetMainThreadID());
}

namespace
{
struct Tagged
{
    int thread;
    int index;
};

std::vector<std::string> gReleased;

void RecordTagged(void* object)
{
    const Tagged& tagged = *static_cast<Tagged*>(object);
    gReleased.push_back(std::to_string(tagged.thread) + "." + std::to_string(tagged.index));
}
} // namespace

// Finalizer-like threads queue at the same time; the main thread later runs
// every release once, each thread's in the order it queued them.
TEST(MainThreadReleaseQueue, ReleasesFromSeveralThreadsRunOnceInTheirOrder)
{
    SetMainThreadID(CurrentThreadID());
    const int kThreads = 4;
    const int kPerThread = 200;
    std::vector<Tagged> tags;
    for (int t = 0; t < kThreads; ++t)
    {
        for (int i = 0; i < kPerThread; ++i)
            tags.push_back({ t, i });
    }
    gReleased.clear();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&tags, t] {
            for (int i = 0; i < kPerThread; ++i)
                ReleaseOnMainThread(&RecordTagged, &tags[static_cast<size_t>(t * kPerThread + i)]);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_TRUE(gReleased.empty());
    EXPECT_EQ(GetPendingMainThreadReleaseCount(), kThreads * kPerThread);

    ProcessMainThreadReleases();
    ASSERT_EQ(gReleased.size(), static_cast<size_t>(kThreads * kPerThread));
    std::vector<int> next(kThreads, 0);
    for (const std::string& released : gReleased)
    {
        const int thread = std::stoi(released.substr(0, released.find('.')));
        EXPECT_EQ(std::stoi(released.substr(released.find('.') + 1)), next[static_cast<size_t>(thread)]++) << released;
    }
    gReleased.clear();
    ProcessMainThreadReleases();
    EXPECT_TRUE(gReleased.empty()) << "each release runs once";
}

namespace
{
int gOwnedReleases = 0;

void CountOwnedRelease(void*)
{
    ++gOwnedReleases;
}
} // namespace

// A wrapper's object goes exactly once, whether the wrapper lets go of it
// first or a process's last release takes it first and the wrapper's
// finalizer comes after (a test process keeps the runtime up to its end).
TEST(MainThreadReleaseQueue, AScriptOwnedObjectIsReleasedOnce)
{
    struct Case
    {
        const char* name;
        bool wrapperFirst;
    };
    const Case cases[] = {
        { "the wrapper lets go before the last release", true },
        { "the last release comes before the wrapper's finalizer", false },
    };
    SetMainThreadID(CurrentThreadID());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        gOwnedReleases = 0;
        int object = 0;
        AdoptScriptOwnedObject(&CountOwnedRelease, &object);
        EXPECT_EQ(GetScriptOwnedObjectCount(), 1);
        if (!c.wrapperFirst)
            ReleaseScriptOwnedObjects();
        if (GiveUpScriptOwnedObject(&object))
            ReleaseOnMainThread(&CountOwnedRelease, &object);
        ReleaseScriptOwnedObjects();
        ProcessMainThreadReleases();
        EXPECT_EQ(gOwnedReleases, 1);
        EXPECT_EQ(GetScriptOwnedObjectCount(), 0);
    }
}
