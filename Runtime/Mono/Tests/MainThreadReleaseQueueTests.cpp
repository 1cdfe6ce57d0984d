#include "Runtime/Mono/MainThreadReleaseQueue.h"

#include "Runtime/Threads/Thread.h"

#include <gtest/gtest.h>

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
