#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/Tests/TestClasses.h"
#include "Runtime/Threads/Thread.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
// A persistent manager that "loads" one object per ID from a fixed table and
// records what it was asked.
struct FakeFiles
{
    std::vector<int> loadRequests;
    std::vector<int> threadedRequests;
    std::vector<int> availabilityRequests;
    Object* fileObject = nullptr;
    int fileObjectID = 0;
};
FakeFiles* gFiles = nullptr;

const PersistentManagerHooks kFakePersistentManager = {
    [](int id) -> Object* {
        gFiles->loadRequests.push_back(id);
        return id == gFiles->fileObjectID ? gFiles->fileObject : nullptr;
    },
    [](int id) -> Object* {
        gFiles->threadedRequests.push_back(id);
        return id == gFiles->fileObjectID ? gFiles->fileObject : nullptr;
    },
    [](int id) {
        gFiles->availabilityRequests.push_back(id);
        return id == gFiles->fileObjectID;
    },
    [](int, int) {},
    [](int fileID, int pathID) { return fileID == 1 ? pathID * 2 : 0; },
    [](int id) { return LocalObjectIdentifier{1, id / 2}; },
};

class PPtrTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureTestClassesInitialized();
        gFiles = &m_Files;
        SetPersistentManagerHooks(&kFakePersistentManager);
    }
    void TearDown() override
    {
        SetPersistentManagerHooks(nullptr);
        gFiles = nullptr;
    }
    FakeFiles m_Files;
};
} // namespace

TEST_F(PPtrTest, ResolvesLiveObjectsAndNullForNothing)
{
    Object* mesh = Object::Produce(43);
    PPtr<TestMesh> pointer(static_cast<TestMesh*>(mesh));
    EXPECT_EQ(pointer.GetInstanceID(), mesh->GetInstanceID());
    EXPECT_EQ(static_cast<Object*>(pointer.Resolve()), mesh);
    pointer->SetName("quad");
    EXPECT_STREQ((*pointer).GetName(), "quad");

    PPtr<TestMesh> none;
    EXPECT_TRUE(none.IsNull());
    EXPECT_EQ(none.Resolve(), nullptr);
    EXPECT_EQ(PPtr<TestMesh>(nullptr).GetInstanceID(), 0);
    for (int id : {0, -1, -2})
        EXPECT_EQ(Object::IDToPointer(id), nullptr) << id;
    DeleteObjectLowLevel(mesh);
    EXPECT_TRUE(m_Files.loadRequests.empty()) << "no run-time ID is ever looked for in a file";
}

// IDs are never reused, so a reference to a destroyed object cannot come to
// name a newer one however many objects are made afterwards.
TEST_F(PPtrTest, AStaleReferenceResolvesToNullNotToANewerObject)
{
    Object* target = Object::Produce(2);
    PPtr<TestComponent> stale(static_cast<TestComponent*>(target));
    CachedPPtr cached;
    cached.SetInstanceID(target->GetInstanceID());
    int staleID = target->GetInstanceID();
    DeleteObjectLowLevel(target);

    std::vector<Object*> newer;
    for (int i = 0; i < 2000; ++i)
    {
        newer.push_back(Object::Produce(2));
        ASSERT_NE(newer.back()->GetInstanceID(), staleID);
    }
    EXPECT_EQ(stale.Resolve(), nullptr);
    EXPECT_EQ(cached.Resolve(), nullptr);
    EXPECT_TRUE(m_Files.loadRequests.empty());
    for (Object* o : newer)
        DeleteObjectLowLevel(o);
}

TEST_F(PPtrTest, AReferenceToTheWrongClassResolvesToNull)
{
    Object* script = Object::Produce(114);
    PPtr<TestMesh> wrong = PPtr<TestMesh>::FromInstanceID(script->GetInstanceID());
    PPtr<TestComponent> base = PPtr<TestComponent>::FromInstanceID(script->GetInstanceID());
    PPtr<Object> any = PPtr<Object>::FromInstanceID(script->GetInstanceID());
    EXPECT_EQ(wrong.Resolve(), nullptr);
    EXPECT_EQ(static_cast<Object*>(base.Resolve()), script);
    EXPECT_EQ(any.Resolve(), script);

    PPtr<TestComponent> upcast = PPtr<TestScript>(static_cast<TestScript*>(script));
    EXPECT_EQ(upcast, base);
    DeleteObjectLowLevel(script);
}

TEST_F(PPtrTest, OnlyPositiveIDsAreLoadedFromFiles)
{
    TestMesh* fromFile = static_cast<TestMesh*>(Object::Produce(43, 0, nullptr));
    m_Files.fileObject = fromFile;
    m_Files.fileObjectID = 20;

    EXPECT_EQ(PPtr<TestMesh>::FromInstanceID(20).Resolve(), fromFile);
    EXPECT_EQ(PPtr<TestMesh>::FromInstanceID(22).Resolve(), nullptr);
    EXPECT_EQ(ReadObjectByInstanceID(-40), nullptr);
    EXPECT_EQ(ReadObjectByInstanceID(0), nullptr);
    EXPECT_EQ(m_Files.loadRequests, (std::vector<int>{20, 22}));

    // A class mismatch of a loaded object reads as missing too.
    EXPECT_EQ(PPtr<TestComponent>::FromInstanceID(20).Resolve(), nullptr);

    SetPersistentManagerHooks(nullptr);
    EXPECT_EQ(PPtr<TestMesh>::FromInstanceID(20).Resolve(), nullptr) << "without a persistent manager nothing loads";
    DeleteObjectLowLevel(fromFile);
}

TEST_F(PPtrTest, CachedPointerResolvesOnceAndThenHoldsTheObject)
{
    Object* object = Object::Produce(2);
    CachedPPtr cached;
    cached.SetInstanceID(object->GetInstanceID());
    EXPECT_FALSE(cached.IsResolved());
    EXPECT_EQ(cached.GetInstanceID(), object->GetInstanceID());

    EXPECT_EQ(cached.Resolve(), object);
    EXPECT_TRUE(cached.IsResolved());
    EXPECT_EQ(cached.GetWord(), reinterpret_cast<CachedPPtr::Word>(object));
    EXPECT_EQ(cached.GetInstanceID(), object->GetInstanceID());

    // A reference that fails to load is cached as null and not asked for again.
    CachedPPtr missing;
    missing.SetInstanceID(30);
    EXPECT_EQ(missing.Resolve(), nullptr);
    EXPECT_EQ(missing.Resolve(), nullptr);
    EXPECT_TRUE(missing.IsResolved());
    EXPECT_EQ(m_Files.loadRequests, (std::vector<int>{30}));
    DeleteObjectLowLevel(object);
}

TEST_F(PPtrTest, ThreadSafeLookupReadsOnTheCallingThreadWhenNotLive)
{
    Object* live = Object::Produce(2);
    TestMesh* fromFile = static_cast<TestMesh*>(Object::Produce(43, 40, nullptr, kCreateObjectOnLoadingThread));
    m_Files.fileObject = fromFile;
    m_Files.fileObjectID = 40;

    Object* liveSeen = nullptr;
    Object* fileSeen = nullptr;
    Object* zeroSeen = reinterpret_cast<Object*>(1);
    std::thread worker([&] {
        liveSeen = InstanceIDToObjectThreadSafe(live->GetInstanceID());
        fileSeen = InstanceIDToObjectThreadSafe(40);
        zeroSeen = InstanceIDToObjectThreadSafe(0);
    });
    worker.join();
    EXPECT_EQ(liveSeen, live);
    EXPECT_EQ(fileSeen, fromFile);
    EXPECT_EQ(zeroSeen, nullptr);
    EXPECT_EQ(m_Files.threadedRequests, (std::vector<int>{40}));
    EXPECT_TRUE(m_Files.loadRequests.empty());

    // The main thread loads instead.
    EXPECT_EQ(InstanceIDToObjectThreadSafe(40), fromFile);
    EXPECT_EQ(m_Files.loadRequests, (std::vector<int>{40}));
    DeleteObjectLowLevel(live);
    DeleteObjectLowLevel(fromFile);
}

TEST_F(PPtrTest, AvailabilityAndBatchClearingAskTheMapFirst)
{
    Object* live = Object::Produce(2);
    m_Files.fileObjectID = 50;
    EXPECT_TRUE(IsObjectAvailable(live->GetInstanceID()));
    EXPECT_TRUE(IsObjectAvailable(50));
    EXPECT_FALSE(IsObjectAvailable(52));
    EXPECT_EQ(m_Files.availabilityRequests, (std::vector<int>{50, 52}));

    int ids[] = {50, live->GetInstanceID(), 0, 52};
    {
        ObjectCreationLock lock;
        ClearLoadedInstanceIDs(ids, 4);
    }
    EXPECT_EQ(ids[0], 50);
    EXPECT_EQ(ids[1], 0);
    EXPECT_EQ(ids[3], 52);
    DeleteObjectLowLevel(live);
}

TEST_F(PPtrTest, FileReferencesGoThroughThePersistentManager)
{
    EXPECT_EQ(LocalObjectIdentifierToInstanceID(1, 7), 14);
    LocalObjectIdentifier stored = InstanceIDToLocalObjectIdentifier(14);
    EXPECT_EQ(stored.fileID, 1);
    EXPECT_EQ(stored.pathID, 7);

    SetPersistentManagerHooks(nullptr);
    EXPECT_EQ(LocalObjectIdentifierToInstanceID(1, 7), 0);
    stored = InstanceIDToLocalObjectIdentifier(14);
    EXPECT_EQ(stored.fileID, 0);
    EXPECT_EQ(stored.pathID, 0);
}

// The loader produces an object into the ID map before its bytes are read,
// and deletes it when they do not fit its class; a read in between (one its
// own transfer started) may find it through any cached word: a game object's
// component list resolving, a component's owner set. None may keep its
// address: after the deletion every such word reads null, asking the loader
// once more (which knows the read failed), never the freed object.
TEST_F(PPtrTest, AnObjectDeletedByAFailedReadIsKeptByNoCachedWord)
{
    Object* reading = Object::Produce(2);
    const int id = reading->GetInstanceID();
    reading->SetIsBeingRead(true);

    CachedPPtr resolved;
    resolved.SetInstanceID(id);
    EXPECT_EQ(resolved.Resolve(), reading) << "found meanwhile, as the reads it started need it";
    CachedPPtr set;
    set.SetObject(reading);
    CachedPPtr::Word word = static_cast<CachedPPtr::Word>(static_cast<std::intptr_t>(id)) | 1u;
    EXPECT_EQ(CachedPPtr::Resolve(word), reading);
    for (const CachedPPtr* cached : { &resolved, &set })
    {
        EXPECT_FALSE(cached->IsResolved());
        EXPECT_EQ(cached->GetInstanceID(), id);
    }

    DeleteObjectLowLevel(reading);
    EXPECT_EQ(resolved.Resolve(), nullptr);
    EXPECT_EQ(set.Resolve(), nullptr);
    EXPECT_EQ(CachedPPtr::Resolve(word), nullptr);

    // Once read whole, the object is kept by its address as any other.
    Object* read = Object::Produce(2);
    read->SetIsBeingRead(true);
    read->SetIsBeingRead(false);
    CachedPPtr kept;
    kept.SetObject(read);
    EXPECT_TRUE(kept.IsResolved());
    EXPECT_EQ(kept.Resolve(), read);
    DeleteObjectLowLevel(read);
}
