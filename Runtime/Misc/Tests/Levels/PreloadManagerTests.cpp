// The loading thread's queue, its hand-over to the main thread, completion
// callbacks and stopping; the semaphore under the hand-over.

#include "Runtime/Misc/Tests/Levels/LevelTestSupport.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/PreloadData.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Runtime/Threads/Semaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace
{
// Records what ran where. Perform may be told to take a while.
class RecordingOperation : public PreloadManagerOperation
{
public:
    RecordingOperation(std::string name, int priority, bool mainThreadPart = false, bool mustComplete = false, double performSeconds = 0.0)
        : m_Name(std::move(name)), m_MainThreadPart(mainThreadPart), m_MustComplete(mustComplete), m_PerformSeconds(performSeconds)
    {
        SetPriority(priority);
    }

    // Finishes the operation only when it has no main-thread part; otherwise IsDone stays false
    // until IntegrateMainThread has run.
    void Perform() override
    {
        m_PerformedOnMainThread = IsMainThread();
        if (m_PerformSeconds > 0.0)
            ThreadSleep(m_PerformSeconds);
        {
            // The loading thread appends here while the test's thread may be taking the list, so
            // both sides hold the same mutex.
            std::lock_guard<std::mutex> lock(OrderMutex());
            Performed().push_back(m_Name);
        }
        if (!m_MainThreadPart)
            SetDone();
    }
    void IntegrateMainThread() override
    {
        m_IntegratedOnMainThread = IsMainThread();
        SetDone();
    }
    bool HasMainThreadPart() override { return m_MainThreadPart; }
    bool MustCompleteNextFrame() override { return m_MustComplete; }

    static std::mutex& OrderMutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    static std::vector<std::string>& Performed()
    {
        static std::vector<std::string> names;
        return names;
    }
    static std::vector<std::string> TakePerformed()
    {
        std::lock_guard<std::mutex> lock(OrderMutex());
        std::vector<std::string> names;
        // Swapping with an empty vector also clears the shared list, so the next call returns only
        // names added since. SetUp relies on this to drop what an earlier test left.
        names.swap(Performed());
        return names;
    }
    static int& Deleted()
    {
        static int count = 0;
        return count;
    }

    // Starts as true so that a check for false passes only if Perform really ran off the main
    // thread. The integration flag below starts as false for the mirrored reason. This one is
    // atomic because the loading thread writes it.
    std::atomic<bool> m_PerformedOnMainThread{true};
    bool m_IntegratedOnMainThread = false;

protected:
    // Counts deletions, which lets a test see when the last reference went. Being protected, it
    // keeps tests from deleting an operation directly; they call Release.
    ~RecordingOperation() override { ++Deleted(); }

private:
    std::string m_Name;
    bool m_MainThreadPart;
    bool m_MustComplete;
    double m_PerformSeconds;
};

// The caller keeps the reference that came with creation and must Release it; the queue holds a
// second one of its own.
RecordingOperation* Queue(const std::string& name, int priority, bool mainThreadPart = false, bool mustComplete = false, double performSeconds = 0.0)
{
    RecordingOperation* operation = new RecordingOperation(name, priority, mainThreadPart, mustComplete, performSeconds);
    GetPreloadManager().AddToQueue(operation);
    return operation;
}

// Completion and cleanup calls, in order.
std::vector<std::string>& CallbackEvents()
{
    static std::vector<std::string> events;
    return events;
}
void RecordCompletion(Object* object, void* userData)
{
    (void)object;
    // The user data must be a C string that outlives the operation. The tests pass string
    // literals, with the const cast away to fit the void pointer.
    CallbackEvents().push_back(std::string("complete ") + static_cast<const char*>(userData));
}
void RecordCleanup(void* userData)
{
    CallbackEvents().push_back(std::string("cleanup ") + static_cast<const char*>(userData));
}

class PreloadManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // These records are static and outlive each test, so they are emptied before the next one
        // queues anything.
        RecordingOperation::TakePerformed();
        RecordingOperation::Deleted() = 0;
        CallbackEvents().clear();
    }

    LevelDataFolder m_Data;
};

TEST_F(PreloadManagerTest, RunsHighestPriorityFirstAndEqualOnesInQueueOrder)
{
    // Queued before the first step, which starts the thread.
    RecordingOperation* operations[] = { Queue("first 0", 0), Queue("second 0", 0), Queue("late 3", 3), Queue("third 0", 0), Queue("late 1", 1) };
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    // Queued with priorities 0, 0, 3, 0, 1: the 3 runs first, then the 1, then the three zeros in
    // the order they were added.
    EXPECT_EQ((std::vector<std::string>{ "late 3", "late 1", "first 0", "second 0", "third 0" }), RecordingOperation::TakePerformed());
    for (RecordingOperation* operation : operations)
    {
        EXPECT_TRUE(operation->IsDone());
        EXPECT_FALSE(operation->m_PerformedOnMainThread);
        operation->Release();
    }
}

TEST_F(PreloadManagerTest, MustCompleteNextFrameWaitsForEveryOperation)
{
    RecordingOperation* slow = Queue("slow", 5, true, false, 0.05);
    RecordingOperation* urgent = Queue("urgent", 0, true, true);
    // A single update has to finish both. The urgent operation has the lower priority, 0 against
    // 5, so the update must also sit through the 50 ms Perform of the slow one ahead of it.
    GetPreloadManager().UpdatePreloading();
    EXPECT_TRUE(slow->IsDone());
    EXPECT_TRUE(urgent->IsDone());
    EXPECT_TRUE(slow->m_IntegratedOnMainThread);
    EXPECT_TRUE(urgent->m_IntegratedOnMainThread);
    EXPECT_FALSE(GetPreloadManager().IsLoadingOrQueued());
    slow->Release();
    urgent->Release();
}

TEST_F(PreloadManagerTest, AnOperationLivesUntilTheManagerIsDoneWithIt)
{
    RecordingOperation* operation = Queue("dropped early", 0, true);
    // One reference is the test's and one the manager's. After the Release below, the pointer must
    // not be used again, which is why the rest is checked through the static records.
    EXPECT_EQ(2, operation->GetRefCount());
    operation->SetCompletionCallback(&RecordCompletion, nullptr, const_cast<char*>("early"), &RecordCleanup);
    operation->Release();
    EXPECT_EQ(0, RecordingOperation::Deleted());
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    // The deletion is checked only after this further update, so the test does not settle which of
    // the two calls drops the last reference.
    GetPreloadManager().UpdatePreloading();
    EXPECT_EQ(1, RecordingOperation::Deleted());
    // Without a completion object the callback has nothing to run on.
    EXPECT_EQ((std::vector<std::string>{ "cleanup early" }), CallbackEvents());
}

TEST_F(PreloadManagerTest, CompletionCallbackRunsOnlyWhileItsObjectLives)
{
    LevelTestAsset* kept = static_cast<LevelTestAsset*>(Object::Produce(LevelTestAsset::GetClassIDStatic()));
    LevelTestAsset* gone = static_cast<LevelTestAsset*>(Object::Produce(LevelTestAsset::GetClassIDStatic()));
    RecordingOperation* first = Queue("first", 1);
    RecordingOperation* second = Queue("second", 0);
    first->SetCompletionCallback(&RecordCompletion, kept, const_cast<char*>("kept"), &RecordCleanup);
    second->SetCompletionCallback(&RecordCompletion, gone, const_cast<char*>("gone"), &RecordCleanup);
    // Destroyed after its callback was set but before the manager has been stepped, so the
    // completion finds its object gone.
    DestroyObjectImmediately(gone);
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    GetPreloadManager().UpdatePreloading();
    // The operation with priority 1 finishes first, hence the order. The dead object costs only
    // the completion call; its cleanup still runs, so user data can be freed there in either case.
    EXPECT_EQ((std::vector<std::string>{ "complete kept", "cleanup kept", "cleanup gone" }), CallbackEvents());
    EXPECT_FALSE(first->HasCompletionCallback());
    first->Release();
    second->Release();
}

TEST_F(PreloadManagerTest, StopServesTheWaitingMainThreadPartAndDropsTheQueue)
{
    RecordingOperation* running = Queue("running", 9, true, false, 0.05);
    RecordingOperation* queued = Queue("queued", 0);
    running->SetCompletionCallback(&RecordCompletion, nullptr, const_cast<char*>("running"), &RecordCleanup);
    queued->SetCompletionCallback(&RecordCompletion, nullptr, const_cast<char*>("queued"), &RecordCleanup);
    PreloadManager& manager = GetPreloadManager();
    manager.UpdatePreloadingSingleStep();
    // Stop must find the first operation in progress. Without this wait it could still be in the
    // queue and be dropped with the other one.
    while (!manager.IsLoading())
        ThreadSleep(0.001);

    manager.Stop();
    // The operation was inside its 50 ms Perform when Stop was called, and its main-thread part
    // still had to run, so Stop itself must have served that part on this thread.
    EXPECT_TRUE(running->IsDone());
    EXPECT_TRUE(running->m_IntegratedOnMainThread);
    // A dropped operation is neither performed nor marked done, yet its cleanup runs.
    EXPECT_FALSE(queued->IsDone());
    EXPECT_EQ((std::vector<std::string>{ "running" }), RecordingOperation::TakePerformed());
    EXPECT_EQ((std::vector<std::string>{ "cleanup running", "cleanup queued" }), CallbackEvents());
    EXPECT_FALSE(manager.IsLoadingOrQueued());
    // Only the test's own reference is left, so the manager has let go of the dropped operation.
    EXPECT_EQ(1, queued->GetRefCount());

    // Usable again: new work starts the thread anew.
    RecordingOperation* after = Queue("after", 0);
    manager.WaitForAllAsyncOperationsToComplete();
    EXPECT_TRUE(after->IsDone());
    running->Release();
    queued->Release();
    after->Release();
}

TEST_F(PreloadManagerTest, StartingTheThreadSetsBelowNormalPriority)
{
    PreloadManager& manager = GetPreloadManager();
    // Set before the thread exists, and replaced when the first queued work starts it. A priority
    // set later, as below, stays.
    manager.SetThreadPriority(Thread::kHighestPriority);
    RecordingOperation* operation = Queue("any", 0);
    manager.WaitForAllAsyncOperationsToComplete();
    EXPECT_EQ(Thread::kBelowNormalPriority, manager.GetThreadPriority());
    manager.SetThreadPriority(Thread::kLowestPriority);
    EXPECT_EQ(Thread::kLowestPriority, manager.GetThreadPriority());
    operation->Release();

    // The values 3 and -1 get the same budget as 1, which makes 0.004 the fallback for priorities
    // without an entry of their own.
    const std::pair<int, float> budgets[] = { { 0, 0.002f }, { 1, 0.004f }, { 2, 0.010f }, { 4, 0.050f }, { 3, 0.004f }, { -1, 0.004f } };
    for (const std::pair<int, float>& budget : budgets)
        EXPECT_EQ(budget.second, PreloadManager::IntegrationBudgetForPriority(budget.first)) << budget.first;
}

// Assets only (no level): read on the loading thread, integrated while it
// waits, done there; there is no main-thread part.
TEST_F(PreloadManagerTest, AnAssetsOnlyLoadCompletesOnTheLoadingThread)
{
    PreloadData* preload = static_cast<PreloadData*>(Object::Produce(PreloadData::GetClassIDStatic()));
    m_Data.Store(*preload, "assets", 1);
    Object* listed = Object::Produce(LevelTestAsset::GetClassIDStatic());
    listed->SetName("listed");
    m_Data.Store(*listed, "assets");
    // The reference is added after both objects have been stored but before Write, so the file
    // contains it.
    preload->m_Assets.push_back(PPtr<Object>(listed));
    m_Data.Write("assets");
    // The preload data took local ID 1, so the asset stored next got 2. Restart deletes both
    // objects, and from then on the asset can be found only by path and local ID.
    const int listedLocalID = 2;
    m_Data.Restart();

    AsyncOperation* operation = LoadLevelAsync("", "assets", -1, kLoadLevelAdditive, false);
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    EXPECT_TRUE(operation->IsDone());
    EXPECT_EQ(1.0f, operation->GetProgress());
    Object* loaded = Object::IDToPointer(m_Data.Manager().InstanceIDFromPathAndLocalID("assets", listedLocalID));
    ASSERT_NE(nullptr, loaded);
    EXPECT_STREQ("listed", loaded->GetName());
    operation->Release();
}

TEST_F(PreloadManagerTest, AMissingLevelFileCompletesWithNothing)
{
    m_Data.StoreDefaultGlobalManagers("mainData");
    m_Data.Write("mainData");
    m_Data.Restart();
    ASSERT_EQ("", m_Data.StartEngine());
    NewGameObject("Before");
    // A result above 0 means that the load finished; -1 would mean that it ran into the frame cap.
    ASSERT_GT(m_Data.LoadLevelFrameByFrame("no such level", "", 3, kLoadLevelReplace), 0);
    // The replacing load still removes the old level's objects, and the level managers exist
    // afterwards although no file supplied them.
    EXPECT_TRUE(LiveGameObjectNames().empty());
    EXPECT_NE(nullptr, GetManagerFromTableOrNull(kLightmapSettingsManager));
}

TEST(Semaphore, WaitEndsOnlyAfterASignal)
{
    Semaphore semaphore;
    semaphore.Signal();
    semaphore.WaitForSignal(); // counted: returns at once
    // The wait above used up the only signal, so this one has to time out and return false.
    EXPECT_FALSE(semaphore.WaitForSignal(0.005));
    semaphore.Signal();
    EXPECT_TRUE(semaphore.WaitForSignal(0.005));

    std::atomic<bool> signalled{false};
    Thread thread;
    struct Context
    {
        Semaphore* semaphore;
        std::atomic<bool>* signalled;
    } context{ &semaphore, &signalled };
    thread.Run([](void* data) -> void* {
        Context& c = *static_cast<Context*>(data);
        ThreadSleep(0.02);
        // Stored before the signal, so once the main thread's wait returns, the flag must read
        // true. A wait that ended early would most likely find it false during the 20 ms sleep.
        c.signalled->store(true);
        c.semaphore->Signal();
        return nullptr;
    }, &context);
    semaphore.WaitForSignal();
    EXPECT_TRUE(signalled.load());
    // The thread uses the context, flag and semaphore on this stack frame, so it must have ended
    // before they go out of scope.
    thread.WaitForExit();
}
} // namespace
