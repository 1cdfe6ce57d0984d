// Reading on a loading thread and integrating on the main thread. The
// threaded tests are also run under ThreadSanitizer (-DQUARN_TSAN=ON).
#include "Runtime/Serialize/Tests/PersistentSceneFixture.h"

#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>

namespace
{
// Runs work on an engine thread; the destructor joins it.
class LoadingThread
{
public:
    explicit LoadingThread(std::function<void()> work) : m_Work(std::move(work))
    {
        m_Thread.Run(&LoadingThread::Entry, this);
    }
    ~LoadingThread() { Join(); }
    void Join() { m_Thread.WaitForExit(); }
    bool IsRunning() const { return m_Thread.IsRunning(); }

private:
    static void* Entry(void* self)
    {
        static_cast<LoadingThread*>(self)->m_Work();
        return nullptr;
    }
    std::function<void()> m_Work;
    Thread m_Thread;
};

// level0 with `count` nodes at local IDs 1 .. count, each pointing to the next
// (the last to the first) and to shared.assets' asset 1.
void WriteChain(PersistentFixture& fixture, int count)
{
    PersistentManager& manager = fixture.Manager();
    FileFixtureAsset* asset = MakeFixtureAsset("shared");
    manager.MakeObjectPersistent(asset->GetInstanceID(), "shared.assets", 1);
    std::vector<FileFixtureNode*> nodes;
    for (int i = 1; i <= count; ++i)
    {
        nodes.push_back(MakeFixtureNode(i));
        manager.MakeObjectPersistent(nodes.back()->GetInstanceID(), "level0", i);
    }
    for (int i = 0; i < count; ++i)
    {
        nodes[i]->m_Next = nodes[(i + 1) % count];
        nodes[i]->m_Asset = asset;
    }
    ASSERT_TRUE(manager.WriteFile("shared.assets"));
    ASSERT_TRUE(manager.WriteFile("level0"));
}

FileFixtureNode* NodeAt(PersistentManager& manager, int localID)
{
    return dynamic_cast<FileFixtureNode*>(Object::IDToPointer(manager.InstanceIDFromPathAndLocalID("level0", localID)));
}
} // namespace

TEST(PersistentManagerThreads, AFileReadOnTheLoadingThreadIsIntegratedInAwakeOrder)
{
    PersistentFixture fixture;
    WriteScene(fixture);
    fixture.Restart();
    PersistentManager& manager = fixture.Manager();

    LoadingThread thread([&] { EXPECT_EQ(0, manager.ReadFileThreaded("level0", nullptr, nullptr, -1, false)); });
    thread.Join();

    // Read, but not published until the main thread integrates.
    const int first = manager.InstanceIDFromPathAndLocalID("level0", 1);
    const int second = manager.InstanceIDFromPathAndLocalID("level0", 2);
    EXPECT_EQ(nullptr, Object::IDToPointer(first));
    EXPECT_TRUE(manager.HasThreadedObjectsToIntegrate());
    EXPECT_TRUE(manager.IsObjectBeingLoaded(second));
    EXPECT_FALSE(manager.IsStreamLoaded("shared.assets"));

    manager.IntegrateAllThreadedObjects();
    EXPECT_FALSE(manager.HasThreadedObjectsToIntegrate());
    for (int id : { first, second })
    {
        FileFixtureNode* node = dynamic_cast<FileFixtureNode*>(Object::IDToPointer(id));
        ASSERT_NE(nullptr, node);
        EXPECT_EQ(kCreateObjectOnLoadingThread, node->m_CreationMode);
        EXPECT_EQ(1, node->m_ThreadAwakeCount);
        EXPECT_FALSE(node->m_ThreadAwakeOnMainThread);
        EXPECT_EQ(kAwakeLoadedFromFile | kAwakeThreadAwakeDone, node->m_AwakeMode);
        EXPECT_TRUE(node->IsPersistent());
    }
    // Every object is repaired before any is awoken, in instance-ID order.
    EXPECT_EQ((std::vector<std::string>{ "CheckConsistency 1", "CheckConsistency 2", "Awake 1", "Awake 2" }), FileFixtureEvents());

    // References into the other file load on demand on the main thread.
    ExpectSceneLoaded(PPtr<FileFixtureNode>::FromInstanceID(first));
    EXPECT_TRUE(manager.IsStreamLoaded("shared.assets"));
}

TEST(PersistentManagerThreads, PreallocatedIDsFormOneBlockAndAreNotPersistent)
{
    PersistentFixture fixture;
    WriteChain(fixture, 5);
    fixture.Restart();
    PersistentManager& manager = fixture.Manager();
    manager.GetRemapper().RaiseHighestInstanceID(100);

    const int localIDs[5] = { 1, 2, 3, 4, 5 };
    int ids[5] = {};
    LoadingThread thread([&] { EXPECT_EQ(0, manager.ReadFileThreaded("level0", localIDs, ids, 5, true)); });
    thread.Join();
    EXPECT_EQ((std::vector<int>{ 104, 106, 108, 110, 112 }), std::vector<int>(ids, ids + 5));
    // The block ends at 112; the shared asset the nodes refer to came next.
    EXPECT_EQ(114, manager.GetRemapper().GetHighestInstanceID());
    EXPECT_EQ(114, manager.InstanceIDFromPathAndLocalID("shared.assets", 1));
    EXPECT_FALSE(manager.GetRemapper().IsPreallocatedRangeActive());
    manager.IntegrateAllThreadedObjects();

    for (int i = 0; i < 5; ++i)
    {
        FileFixtureNode* node = dynamic_cast<FileFixtureNode*>(Object::IDToPointer(ids[i]));
        ASSERT_NE(nullptr, node);
        EXPECT_FALSE(node->IsPersistent());
        EXPECT_EQ(i + 1, node->m_Value);
        // References inside the file were read within the block.
        EXPECT_EQ(ids[(i + 1) % 5], node->m_Next.GetInstanceID());
    }
    // The block no longer resolves to the file.
    EXPECT_EQ("", manager.GetPathName(ids[2]));
    EXPECT_NE(ids[2], manager.InstanceIDFromPathAndLocalID("level0", 3));
}

TEST(PersistentManagerThreads, ARangeThatWouldOverflowIsRefused)
{
    PersistentFixture fixture;
    WriteChain(fixture, 3);
    fixture.Restart();
    PersistentManager& manager = fixture.Manager();
    manager.GetRemapper().RaiseHighestInstanceID(0x7FFFFFFF - 4);
    LogCapture log;
    EXPECT_EQ(1, manager.ReadFileThreaded("level0", nullptr, nullptr, -1, true));
    EXPECT_FALSE(manager.HasThreadedObjectsToIntegrate());
    EXPECT_EQ(1, log.Count("would run past the persistent instance-ID space"));
    EXPECT_EQ(1, manager.ReadFileThreaded("no such file", nullptr, nullptr, -1, false));
}

TEST(PersistentManagerThreads, TrickledIntegrationWhileTheLoadingThreadWaits)
{
    PersistentFixture fixture;
    const int count = 40;
    WriteChain(fixture, count);
    fixture.Restart();
    PersistentManager& manager = fixture.Manager();

    std::atomic<bool> done{false};
    LoadingThread thread([&] {
        EXPECT_EQ(0, manager.ReadFileThreaded("level0", nullptr, nullptr, -1, false));
        std::vector<int> more = { manager.InstanceIDFromPathAndLocalID("shared.assets", 1) };
        manager.ReadObjectsThreaded(more.data(), 1);
        manager.WaitUntilIntegrationQueueEmpty();
        done = true;
    });
    // The main thread's frames: integrate a little each time, never blocking.
    while (!done)
    {
        manager.IntegrateThreadedObjects(0.0005f);
        ThreadSleep(0.001);
    }
    thread.Join();
    EXPECT_FALSE(manager.HasThreadedObjectsToIntegrate());
    EXPECT_FALSE(manager.IsIntegrationEnabled());

    // Integrated one by one in read order: each repaired just before its awake.
    ASSERT_EQ(static_cast<size_t>(2 * count), FileFixtureEvents().size());
    for (int i = 1; i <= count; ++i)
    {
        FileFixtureNode* node = NodeAt(manager, i);
        ASSERT_NE(nullptr, node);
        EXPECT_EQ(1, node->m_AwakeCount);
        EXPECT_TRUE(node->m_CheckedBeforeAwake);
        EXPECT_EQ("CheckConsistency " + std::to_string(i), FileFixtureEvents()[2 * (i - 1)]);
        EXPECT_EQ(NodeAt(manager, i % count + 1), node->m_Next.Resolve());
    }
    FileFixtureAsset* asset = NodeAt(manager, 1)->m_Asset;
    ASSERT_NE(nullptr, asset);
    EXPECT_EQ("shared", asset->m_Name);
}

std::atomic<bool> gSecondQueued{false};

// The loading thread takes its permission to integrate back as soon as the
// queue is empty; what it reads after that waits for the whole batch, even
// when the main thread is still inside the per-frame integration that emptied
// the queue (here: in the awake of the last object it integrated).
TEST(PersistentManagerThreads, ObjectsQueuedAfterThePermissionEndsWaitForTheBatch)
{
    PersistentFixture fixture;
    WriteChain(fixture, 2);
    fixture.Restart();
    PersistentManager& manager = fixture.Manager();
    const int first = manager.InstanceIDFromPathAndLocalID("level0", 1);
    const int second = manager.InstanceIDFromPathAndLocalID("level0", 2);

    gSecondQueued = false;
    FileFixtureNode::s_AwakeHook = [] {
        while (!gSecondQueued)
            ThreadSleep(0.001);
    };
    LoadingThread thread([&] {
        manager.ReadObjectsThreaded(&first, 1);
        manager.WaitUntilIntegrationQueueEmpty();
        manager.ReadObjectsThreaded(&second, 1);
        gSecondQueued = true;
    });
    while (!manager.IsIntegrationEnabled())
        ThreadSleep(0.001);
    manager.IntegrateThreadedObjects(10.0f);
    thread.Join();
    FileFixtureNode::s_AwakeHook = nullptr;

    EXPECT_NE(nullptr, Object::IDToPointer(first));
    EXPECT_EQ(nullptr, Object::IDToPointer(second)) << "left for the batch";
    EXPECT_TRUE(manager.HasThreadedObjectsToIntegrate());
    manager.IntegrateAllThreadedObjects();
    EXPECT_NE(nullptr, Object::IDToPointer(second));
}

namespace
{
struct InverseOrderRun
{
    PersistentManager* manager = nullptr;
    int queuedLater = 0;
    int loadedInAwake = 0;
    std::atomic<bool> started{false};
    std::atomic<bool> queued{false};
    bool readWhileAwake = false;
    Object* loaded = nullptr;
    std::unique_ptr<LoadingThread> thread;
};
InverseOrderRun* gInverseOrderRun = nullptr;
} // namespace

// The loader reads under the file mutex and queues under the integration
// mutex; the batch integration's awake code loads under the file mutex. The
// two run at once here: while the first awake of the batch runs, the loading
// thread reads another object, and the awake then loads a third one. Should
// the integration still hold its mutex in the awakes, the loading thread
// could not queue (and the awake's load would wait for the loading thread's
// file mutex for good, so it is only tried once the read is through).
TEST(PersistentManagerThreads, AwakesOfTheBatchLoadWhileTheLoadingThreadReads)
{
    PersistentFixture fixture;
    WriteChain(fixture, 3);
    fixture.Restart();
    PersistentManager& manager = fixture.Manager();
    const int first = manager.InstanceIDFromPathAndLocalID("level0", 1);
    InverseOrderRun run;
    run.manager = &manager;
    run.queuedLater = manager.InstanceIDFromPathAndLocalID("level0", 2);
    run.loadedInAwake = manager.InstanceIDFromPathAndLocalID("level0", 3);
    {
        LoadingThread thread([&] { manager.ReadObjectsThreaded(&first, 1); });
    }

    gInverseOrderRun = &run;
    FileFixtureNode::s_AwakeHook = [] {
        InverseOrderRun& run = *gInverseOrderRun;
        if (run.started.exchange(true))
            return;
        run.thread = std::make_unique<LoadingThread>([&run] {
            run.manager->ReadObjectsThreaded(&run.queuedLater, 1);
            run.queued = true;
        });
        for (int i = 0; i < 5000 && !run.queued; ++i)
            ThreadSleep(0.001);
        run.readWhileAwake = run.queued;
        if (run.readWhileAwake)
            run.loaded = run.manager->LoadObject(run.loadedInAwake);
    };
    manager.IntegrateAllThreadedObjects();
    FileFixtureNode::s_AwakeHook = nullptr;
    run.thread.reset();
    gInverseOrderRun = nullptr;

    EXPECT_TRUE(run.readWhileAwake) << "the loading thread waited for the awakes";
    EXPECT_NE(nullptr, run.loaded);
    EXPECT_NE(nullptr, Object::IDToPointer(first));
    EXPECT_EQ(nullptr, Object::IDToPointer(run.queuedLater)) << "queued after the hand-over: left for the next batch";
    manager.IntegrateAllThreadedObjects();
    EXPECT_NE(nullptr, Object::IDToPointer(run.queuedLater));
}

TEST(PersistentManagerThreads, AReferenceBackToAnObjectBeingReadFindsThatObject)
{
    PersistentFixture fixture;
    WriteChain(fixture, 2);
    // Both nodes follow m_Next in ThreadAwake: 1 reads 2, and 2 comes back to 1
    // while 1 is still being read.
    fixture.Restart();
    PersistentManager& manager = fixture.Manager();
    for (int localID : { 1, 2 })
    {
        FileFixtureNode* node = PPtr<FileFixtureNode>::FromInstanceID(manager.InstanceIDFromPathAndLocalID("level0", localID));
        node->m_Value = FileFixtureNode::kFollowNextInThreadAwake;
    }
    ASSERT_TRUE(manager.WriteFile("level0"));
    fixture.Restart();
    PersistentManager& reader = fixture.Manager();

    const int first = reader.InstanceIDFromPathAndLocalID("level0", 1);
    const int second = reader.InstanceIDFromPathAndLocalID("level0", 2);
    Object* read = nullptr;
    LoadingThread thread([&] { read = InstanceIDToObjectThreadSafe(first); });
    thread.Join();
    ASSERT_NE(nullptr, read);
    EXPECT_EQ(read, reader.FindThreadedObject(first));
    Object* other = reader.FindThreadedObject(second);
    ASSERT_NE(nullptr, other);
    EXPECT_EQ(other, static_cast<FileFixtureNode*>(read)->m_FoundInThreadAwake);
    EXPECT_EQ(read, static_cast<FileFixtureNode*>(other)->m_FoundInThreadAwake);
    // Each was read once.
    EXPECT_EQ(1, static_cast<FileFixtureNode*>(read)->m_ThreadAwakeCount);
    reader.IntegrateAllThreadedObjects();
    EXPECT_EQ(read, Object::IDToPointer(first));
    EXPECT_EQ(other, Object::IDToPointer(second));
}

TEST(PersistentManagerThreads, PerFrameIntegrationStallsOnUnfinishedReadsAndKeepsItsBudget)
{
    PersistentFixture fixture;
    PersistentManager& manager = fixture.Manager();
    auto produce = [](int id) { return Object::Produce(FileFixtureNode::GetClassIDStatic(), id, nullptr, kCreateObjectOnLoadingThread); };
    ThreadedObjectEntry* unfinished = manager.AddToIntegrationQueue(500);
    unfinished->object = produce(500);
    ThreadedObjectEntry* ready = manager.AddToIntegrationQueue(502);
    ready->object = produce(502);
    manager.FinishThreadedRead(*ready);
    manager.FinishThreadedRead(*manager.AddToIntegrationQueue(504)); // nothing could be produced

    LogCapture log;
    // Not while the loading thread is busy elsewhere, however long the queue.
    manager.IntegrateThreadedObjects(10.0f);
    EXPECT_EQ(nullptr, Object::IDToPointer(502));

    LoadingThread waiter([&] { manager.WaitUntilIntegrationQueueEmpty(); });
    while (!manager.IsIntegrationEnabled())
        ThreadSleep(0.001);
    // The head is not ready: nothing behind it goes either.
    manager.IntegrateThreadedObjects(10.0f);
    EXPECT_EQ(1, log.Count("Stalling Integration because ThreadAwake for object is not completed"));
    EXPECT_EQ(nullptr, Object::IDToPointer(502));

    manager.FinishThreadedRead(*unfinished);
    // A budget of 0 still integrates one object, and stops after it.
    manager.IntegrateThreadedObjects(0.0f);
    EXPECT_NE(nullptr, Object::IDToPointer(500));
    EXPECT_EQ(nullptr, Object::IDToPointer(502));
    manager.IntegrateThreadedObjects(10.0f);
    EXPECT_NE(nullptr, Object::IDToPointer(502));
    EXPECT_EQ(kAwakeLoadedFromFile | kAwakeThreadAwakeDone, static_cast<FileFixtureNode*>(Object::IDToPointer(502))->m_AwakeMode);
    EXPECT_FALSE(manager.HasThreadedObjectsToIntegrate());
    waiter.Join();
    EXPECT_EQ(1, log.Total());
}

TEST(PersistentManagerThreads, ALoadOfAQueuedObjectIntegratesItWithoutReading)
{
    PersistentFixture fixture;
    PersistentManager& manager = fixture.Manager();
    // 700 belongs to no file: the object can only come from the queue.
    ThreadedObjectEntry* entry = manager.AddToIntegrationQueue(700);
    entry->object = Object::Produce(FileFixtureNode::GetClassIDStatic(), 700, nullptr, kCreateObjectOnLoadingThread);
    ThreadedObjectEntry* pending = manager.AddToIntegrationQueue(702);
    LogCapture log;
    EXPECT_EQ(nullptr, manager.LoadObject(702));
    EXPECT_EQ(1, log.Count("Internal thread activation error. Activating object that has not been fully thread loaded."));
    manager.FinishThreadedRead(*pending);

    manager.FinishThreadedRead(*entry);
    FileFixtureNode* node = PPtr<FileFixtureNode>::FromInstanceID(700);
    ASSERT_NE(nullptr, node);
    EXPECT_EQ(kAwakeLoadedFromFile | kAwakeThreadAwakeDone, node->m_AwakeMode);
    EXPECT_EQ(1, node->m_CheckCount);
    EXPECT_TRUE(manager.HasThreadedObjectsToIntegrate()); // 702, which has no object
}

TEST(PersistentManagerThreads, AnObjectThatFailsToReadIsNeverIntegrated)
{
    PersistentFixture fixture;
    WriteChain(fixture, 3);
    ASSERT_TRUE(ChangeObjectSize(fixture.PathOf("level0"), 2, -4));
    fixture.Restart();
    PersistentManager& manager = fixture.Manager();
    LogCapture log;
    LoadingThread thread([&] { manager.ReadFileThreaded("level0", nullptr, nullptr, -1, false); });
    thread.Join();
    manager.IntegrateAllThreadedObjects();
    EXPECT_NE(nullptr, NodeAt(manager, 1));
    EXPECT_EQ(nullptr, NodeAt(manager, 2));
    EXPECT_NE(nullptr, NodeAt(manager, 3));
    EXPECT_EQ(1, log.Count("could not be read; it is not loaded"));
    EXPECT_EQ((std::vector<std::string>{ "CheckConsistency 1", "CheckConsistency 3", "Awake 1", "Awake 3" }), FileFixtureEvents());
}

TEST(PersistentManagerThreads, BatchReadsSkipLiveAndQueuedObjects)
{
    PersistentFixture fixture;
    WriteChain(fixture, 4);
    fixture.Restart();
    PersistentManager& manager = fixture.Manager();
    std::vector<int> ids;
    for (int i = 1; i <= 4; ++i)
        ids.push_back(manager.InstanceIDFromPathAndLocalID("level0", i));
    Object* live = PPtr<Object>::FromInstanceID(ids[0]).Resolve();
    ASSERT_NE(nullptr, live);

    std::vector<int> filtered = ids;
    LoadingThread thread([&] {
        manager.ReadObjectsThreaded(&ids[1], 1);
        manager.RemoveIDsBeingLoaded(filtered.data(), static_cast<int>(filtered.size()));
        manager.ReadObjectsThreaded(ids.data(), static_cast<int>(ids.size()));
    });
    thread.Join();
    EXPECT_EQ((std::vector<int>{ 0, 0, ids[2], ids[3] }), filtered);
    manager.IntegrateAllThreadedObjects();
    for (int i = 1; i <= 4; ++i)
    {
        FileFixtureNode* node = NodeAt(manager, i);
        ASSERT_NE(nullptr, node);
        EXPECT_EQ(1, node->m_AwakeCount) << i;
    }
    EXPECT_EQ(live, NodeAt(manager, 1));
}
