/*
 * Tests the Object class registry, production and destruction of objects, the map from instance
 * IDs to objects, the flags word, the class callbacks and the binding to a script wrapper. The
 * fixture sets up a small class tree, and the tests then produce objects by class ID and delete
 * them with DeleteObjectLowLevel. The registry, the hooks and the ID counter are shared by the
 * whole process, so a test that changes the registry or the hooks has to restore them or have the
 * start-up run again. ScriptObjectTest swaps the scripting hooks for a fake handle table.
 */
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/InstanceIDToObjectMap.h"
#include "Runtime/BaseClasses/ObjectHooks.h"
#include "Runtime/BaseClasses/Tests/TestClasses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace
{
// The set-up is asked for before each test and not once per suite, because the clean-up test below
// empties the registry and the next test needs the classes back.
class ObjectTest : public ::testing::Test
{
protected:
    void SetUp() override { EnsureTestClassesInitialized(); }
};

bool IsTestClass(int classID)
{
    return std::any_of(kTestClasses.begin(), kTestClasses.end(), [&](const TestClassInfo& c) { return c.classID == classID; });
}
} // namespace

TEST_F(ObjectTest, RegistryAnswersByIDAndByName)
{
    EXPECT_EQ(Object::StringToClassID("TestComponent"), 2);
    EXPECT_EQ(Object::StringToClassID(std::string("TestScript")), 114);
    EXPECT_EQ(Object::StringToClassID("Object"), 0);
    EXPECT_EQ(Object::StringToClassID("NoSuchClass"), -1);
    EXPECT_EQ(Object::ClassIDToString(7), "");
    EXPECT_EQ(Object::ClassIDToString(23), "TestMeshRenderer");
    EXPECT_EQ(Object::ClassIDToRTTI(7), nullptr);
    EXPECT_EQ(Object::GetSuperClassID(114), 8);
    EXPECT_EQ(Object::GetSuperClassID(18), 0);
    // The root answers 0 for its own superclass, so a walk up the tree by this call must stop at 0
    // itself. Its record, checked below, has a null base instead.
    EXPECT_EQ(Object::GetSuperClassID(0), 0);

    const RTTI* root = Object::ClassIDToRTTI(0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->base, nullptr);
    EXPECT_EQ(root->factory, nullptr);
    EXPECT_TRUE(root->isAbstract);

    for (const TestClassInfo& c : kTestClasses)
    {
        const RTTI* record = Object::ClassIDToRTTI(c.classID);
        ASSERT_NE(record, nullptr) << c.classID;
        EXPECT_EQ(record->classID, c.classID);
        EXPECT_EQ(record->isAbstract, c.isAbstract) << c.classID;
        EXPECT_EQ(record->factory == nullptr, c.isAbstract) << c.classID;
        if (c.classID != 0)
        {
            EXPECT_EQ(record->base->classID, Object::GetSuperClassID(c.classID));
        }
    }
    EXPECT_EQ(Object::ClassIDToRTTI(23)->size, static_cast<int>(sizeof(TestMeshRenderer)));
}

TEST_F(ObjectTest, DerivationMatrix)
{
    // A class counts as derived from itself only when it is registered: 114 from 114 is true, 7
    // from 7 is false.
    for (int k = 0; k < Object::GetMaxClassID(); ++k)
        EXPECT_EQ(Object::IsDerivedFromClassID(k, k), IsTestClass(k)) << k;

    struct Case
    {
        int derived, base;
        bool expected;
    };
    // 114 reaches the root through 8, 2 and 18, while 43 sits on the separate branch under 130.
    // The matrix covers IDs 0 to 199, so 200 is the first ID outside it.
    const Case cases[] = {
        {114, 8, true}, {114, 2, true}, {114, 18, true}, {114, 0, true},
        {8, 114, false}, {23, 25, true}, {23, 130, false}, {43, 130, true}, {43, 2, false},
        // Unregistered and out-of-matrix IDs are never derived.
        {7, 0, false}, {114, 7, false}, {100000, 0, false}, {0, 100000, false}, {-1, 0, false}, {200, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Object::IsDerivedFromClassID(c.derived, c.base), c.expected) << c.derived << " from " << c.base;
}

TEST_F(ObjectTest, FindAllDerivedClassesListsAscendingAndCanSkipAbstract)
{
    std::vector<int> concrete, all;
    Object::FindAllDerivedClasses(2, &concrete, true);
    Object::FindAllDerivedClasses(2, &all, false);
    // The starting class is part of its own result. 8 and 25 are abstract and so appear only in
    // the second list.
    EXPECT_EQ(concrete, (std::vector<int>{2, 23, 114}));
    EXPECT_EQ(all, (std::vector<int>{2, 8, 23, 25, 114}));

    std::vector<int> appended = {99};
    Object::FindAllDerivedClasses(130, &appended, false);
    // Results are added behind what the vector already holds. The order is by ID and not by depth,
    // which puts 43 before its base 130.
    EXPECT_EQ(appended, (std::vector<int>{99, 43, 130}));
}

TEST_F(ObjectTest, ProduceInEveryCreationMode)
{
    struct Case
    {
        const char* name;
        ObjectCreationMode mode;
        int instanceID;
        bool holdLock;    // the caller holds the lock (mode 2)
        bool enteredNow;  // in the map right after Produce
    };
    const Case cases[] = {
        {"default, new ID", kCreateObjectDefault, 0, false, true},
        {"default, given ID", kCreateObjectDefault, 5000, false, true},
        {"loading thread, new ID", kCreateObjectOnLoadingThread, 0, false, true},
        {"loading thread, given ID", kCreateObjectOnLoadingThread, 5002, false, false},
        {"no lock, new ID", kCreateObjectNoLock, 0, true, true},
        {"no lock, given ID", kCreateObjectNoLock, 5004, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CountingAllocator allocator;
        // kCreateObjectNoLock leaves the locking to its caller. The lock is released before the
        // first assertion, since a failing ASSERT returns from the test and would leave it held.
        if (c.holdLock)
            LockObjectCreation();
        Object* object = Object::Produce(114, c.instanceID, &allocator, c.mode);
        if (c.holdLock)
            UnlockObjectCreation();
        ASSERT_NE(object, nullptr);

        int id = object->GetInstanceID();
        // An instance ID of 0 asks Produce for a new one, and run-time IDs are negative and even.
        if (c.instanceID != 0)
            EXPECT_EQ(id, c.instanceID);
        else
            EXPECT_TRUE(id < -10 && id % 2 == 0) << id;
        EXPECT_EQ(object->GetClassIDVirtual(), 114);
        EXPECT_EQ(object->GetClassName(), "TestScript");
        EXPECT_EQ(object->GetAllocator(), &allocator);
        EXPECT_EQ(static_cast<TestScript*>(object)->m_CreationMode, c.mode);
        // Only a given ID on the loading thread stays out of the map after Produce; a new ID is
        // entered at once, even in that mode.
        EXPECT_EQ(Object::IDToPointer(id), c.enteredNow ? object : nullptr);

        if (!c.enteredNow)
        {
            // The loader enters it later on the main thread.
            Object::RegisterInstanceID(object);
            EXPECT_EQ(Object::IDToPointer(id), object);
        }

        DeleteObjectLowLevel(object);
        EXPECT_EQ(Object::IDToPointer(id), nullptr);
        EXPECT_EQ(allocator.m_Allocations, 1);
        EXPECT_TRUE(allocator.m_Live.empty());
        EXPECT_EQ(allocator.m_ForeignFrees, 0);
    }
}

TEST_F(ObjectTest, ProduceGivesNullForAbstractAndUnknownClasses)
{
    CountingAllocator allocator;
    for (int classID : {0, 8, 25, 130, 7, 100000, -1})
        EXPECT_EQ(Object::Produce(classID, 0, &allocator), nullptr) << classID;
    // The refusal comes before any memory is requested, for abstract, unregistered and
    // out-of-range IDs alike.
    EXPECT_EQ(allocator.m_Allocations, 0);
}

TEST_F(ObjectTest, DestructionReturnsTheWholeAllocationEvenBehindASecondBase)
{
    CountingAllocator allocator;
    Object* object = Object::Produce(23, 0, &allocator);
    ASSERT_NE(object, nullptr);
    TestMeshRenderer* renderer = static_cast<TestMeshRenderer*>(object);
    EXPECT_NE(static_cast<void*>(object), static_cast<void*>(renderer)) << "the test needs the Object part away from the start";
    EXPECT_EQ(renderer->GetLayer(), 5);
    // In TestMeshRenderer the Object part does not lie at the start, so the Object pointer is not
    // the address the allocator gave out. Destruction must hand back the start of the whole
    // object, which is where the TestSceneNodeOwner part lies.
    EXPECT_EQ(allocator.m_Live.count(static_cast<void*>(static_cast<TestSceneNodeOwner*>(renderer))), 1u);

    DeleteObjectLowLevel(object);
    EXPECT_EQ(allocator.m_Deallocations, 1);
    EXPECT_EQ(allocator.m_ForeignFrees, 0);
    EXPECT_TRUE(allocator.m_Live.empty());
}

TEST_F(ObjectTest, ProducedObjectsUseTheDefaultAllocatorAndAreFoundByClass)
{
    // With a null list the call only counts. The checks are relative to this count, because
    // objects from elsewhere in the process may still be alive.
    int componentsBefore = Object::FindAllDerivedObjects(2, nullptr);
    std::vector<Object*> made = {Object::Produce(114), Object::Produce(2), Object::Produce(43), Object::Produce(23)};
    for (Object* o : made)
    {
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->GetAllocator(), &GetDefaultAllocator());
    }

    std::vector<Object*> components;
    // Three and not four, because made[2] is of class 43, which does not derive from 2.
    EXPECT_EQ(Object::FindAllDerivedObjects(2, &components), componentsBefore + 3);
    for (Object* o : {made[0], made[1], made[3]})
        EXPECT_NE(std::find(components.begin(), components.end(), o), components.end());
    std::vector<int> meshIDs;
    Object::FindAllDerivedObjectIDs(43, &meshIDs);
    EXPECT_NE(std::find(meshIDs.begin(), meshIDs.end(), made[2]->GetInstanceID()), meshIDs.end());

    EXPECT_TRUE(made[0]->IsDerivedFrom(8));
    EXPECT_FALSE(made[2]->IsDerivedFrom(2));
    for (Object* o : made)
        DeleteObjectLowLevel(o);
    EXPECT_EQ(Object::FindAllDerivedObjects(2, nullptr), componentsBefore);
}

// A given ID that is taken already leaves the first object in the map, and
// destroying the refused one must not take the first one's entry with it.
TEST_F(ObjectTest, ASecondObjectUnderATakenIDNeitherReplacesNorUnmapsTheFirst)
{
    Object* first = Object::Produce(2, 6000);
    Object* second = Object::Produce(2, 6000);
    EXPECT_EQ(Object::IDToPointer(6000), first);
    DeleteObjectLowLevel(second);
    EXPECT_EQ(Object::IDToPointer(6000), first);
    DeleteObjectLowLevel(first);
    EXPECT_EQ(Object::IDToPointer(6000), nullptr);
}

// A suite of its own, so a process of its own: the counter starts once per
// process, and any other test that makes an object moves it on.
using FreshProcessObjectIDTest = ObjectTest;

TEST_F(FreshProcessObjectIDTest, RuntimeIDsCountDownFromMinus12AndResetBelowMinus10000)
{
    // Each call uses up one ID for good: deleting the object does not give its ID back.
    auto next = [] {
        Object* o = Object::Produce(2);
        int id = o->GetInstanceID();
        DeleteObjectLowLevel(o);
        return id;
    };
    int first = next();
    if (first != -12)
        GTEST_SKIP() << "another test used the counter first in this process; CTest runs this suite alone";
    EXPECT_EQ(next(), -14);
    EXPECT_EQ(next(), -16);
    // The reset moves the counter down to -10000, so the next ID is -10002. The second reset finds
    // it already below that and leaves it alone, hence -10004 and not -10002 again.
    Object::ResetInstanceIDCounter();
    EXPECT_EQ(next(), -10002);
    Object::ResetInstanceIDCounter();
    EXPECT_EQ(next(), -10004);
    // 5000 objects at two per step go from -10004 down to -20004, so the next ID is -20006. That
    // is far enough down for a reset that moved the counter up to show.
    for (int i = 0; i < 5000; ++i)
        next();
    int below = next();
    ASSERT_LT(below, -20000);
    Object::ResetInstanceIDCounter();
    EXPECT_EQ(next(), below - 2) << "a reset never moves the counter up";
}

TEST_F(ObjectTest, FlagsWordKeepsPersistentHideFlagsAndMarkApart)
{
    Object* o = Object::Produce(2);
    o->SetHideFlags(0x1D); // only the low four bits are kept
    o->SetTemporaryMark(0x1AB);
    o->SetIsPersistent(true);
    // 0x1D is 11101 in binary and its low four bits, 1101, are 13. The mark keeps eight bits,
    // which turns 0x1AB into 0xAB.
    EXPECT_EQ(o->GetHideFlags(), 13);
    EXPECT_EQ(o->GetTemporaryMark(), 0xAB);
    EXPECT_TRUE(o->IsPersistent());

    // Of the three values, ClearLinks resets the hide flags only.
    o->ClearLinks();
    EXPECT_EQ(o->GetHideFlags(), 0);
    EXPECT_EQ(o->GetTemporaryMark(), 0xAB);
    EXPECT_TRUE(o->IsPersistent());
    // Still persistent, the object would take the detaching path on deletion that the next test
    // covers.
    o->SetIsPersistent(false);
    DeleteObjectLowLevel(o);
}

namespace
{
// The hook is a plain function pointer that cannot capture anything, so its calls are recorded in
// globals.
int gUnpersistCalls = 0;
int gUnpersistID = 0;
int gUnpersistMode = 0;
void RecordUnpersist(int instanceID, int mode)
{
    ++gUnpersistCalls;
    gUnpersistID = instanceID;
    gUnpersistMode = mode;
}
} // namespace

TEST_F(ObjectTest, DestroyingAPersistentObjectDetachesItFromItsFileFirst)
{
    PersistentManagerHooks hooks{};
    hooks.makeObjectUnpersistent = &RecordUnpersist;
    // The hooks are passed by address and live on this test's stack, so they must be uninstalled
    // before the test ends.
    SetPersistentManagerHooks(&hooks);

    Object* transient = Object::Produce(2);
    DeleteObjectLowLevel(transient);
    EXPECT_EQ(gUnpersistCalls, 0);

    Object* persistent = Object::Produce(2, 42);
    persistent->SetIsPersistent(true);
    DeleteObjectLowLevel(persistent);
    EXPECT_EQ(gUnpersistCalls, 1);
    EXPECT_EQ(gUnpersistID, 42);
    EXPECT_EQ(gUnpersistMode, 1);
    EXPECT_EQ(Object::IDToPointer(42), nullptr);
    SetPersistentManagerHooks(nullptr);
}

namespace
{
int gRegisterCalls[2];
void RegisterFirst() { ++gRegisterCalls[0]; }
void RegisterSecond() { ++gRegisterCalls[1]; }
} // namespace

TEST_F(ObjectTest, ASecondRegistrationOfOneClassIDLogsOnceAndWins)
{
    MessageLog log;
    // Registering does not run the callback; InitializeAllClasses does. That is why the replaced
    // RegisterFirst ends with no calls and RegisterSecond with one.
    Object::RegisterClassCallbacks(150, &RegisterFirst, nullptr, nullptr);
    EXPECT_TRUE(log.Messages().empty());
    // The same class again is no conflict.
    Object::RegisterClassCallbacks(150, &RegisterFirst, nullptr, nullptr);
    EXPECT_TRUE(log.Messages().empty());
    Object::RegisterClassCallbacks(150, &RegisterSecond, nullptr, nullptr);
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0], "ClassID: 150 is already registered. ClassID's have to be unique");

    Object::InitializeAllClasses();
    EXPECT_EQ(gRegisterCalls[0], 0);
    EXPECT_EQ(gRegisterCalls[1], 1);
    // Running the start-up again leaves the registry as it was.
    EXPECT_TRUE(Object::IsDerivedFromClassID(114, 2));
    EXPECT_EQ(Object::GetMaxClassID(), 200);
}

namespace
{
std::vector<std::string> gCallOrder;
void PostInit2() { gCallOrder.push_back("post 2"); }
void PostInit114() { gCallOrder.push_back("post 114"); }
void Cleanup43() { gCallOrder.push_back("cleanup 43"); }
void Cleanup114() { gCallOrder.push_back("cleanup 114"); }
} // namespace

TEST_F(ObjectTest, PostInitializeAndCleanupRunInClassIDOrder)
{
    // Registered out of order on purpose.
    RegisterObjectClass<TestScript>(&PostInit114, &Cleanup114);
    RegisterObjectClass<TestMesh>(nullptr, &Cleanup43);
    RegisterObjectClass<TestComponent>(&PostInit2, nullptr);
    Object::CallPostInitializeClasses();
    Object::CleanupAllClasses();
    // Post-initialize callbacks and clean-ups each run by ascending class ID, whatever the order
    // of registration, and a null callback is passed over.
    EXPECT_EQ(gCallOrder, (std::vector<std::string>{"post 2", "post 114", "cleanup 43", "cleanup 114"}));

    // The callback table is gone, and the records with it: a start after the
    // clean-up registers its own classes under their IDs.
    gCallOrder.clear();
    Object::CleanupAllClasses();
    EXPECT_TRUE(gCallOrder.empty());
    EXPECT_EQ(Object::StringToClassID("TestMesh"), -1);
    EXPECT_EQ(Object::ClassIDToRTTI(43), nullptr);
    // The engine's clean-up ends there: the next test sets its classes up again.
    UndoStartupSteps();
}

TEST_F(ObjectTest, MatrixNarrowerThanTheHighestClassIDIsReportedAndKept)
{
    MessageLog log;
    Object::SetMaxClassID(100);
    Object::InitializeAllClasses();
    // The messages are copied before the second start-up so that it cannot add to them. The width
    // goes back to 200 before any ASSERT, because an early return would leave later tests with a
    // matrix of 100, too narrow for class 114.
    std::vector<std::string> messages = log.Messages();
    Object::SetMaxClassID(200);
    Object::InitializeAllClasses();

    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "ms_MaxClassID < (--gRTTI.end ())->first + 1");
    EXPECT_TRUE(Object::IsDerivedFromClassID(114, 2));
}

// ---- The managed wrapper ----

namespace
{
// A stand-in for the managed runtime's handle table: handle -> (target, weak).
struct FakeWrapper
{
    // Leads from the wrapper back to its object; null is how scripts see a destroyed or detached
    // one.
    Object* nativeObject;
    bool alive = true;
};
struct FakeHandle
{
    // Not owned: the wrappers live on the tests' stacks.
    FakeWrapper* target;
    bool weak;
};
std::map<std::uint32_t, FakeHandle> gHandles;
// Starts at 1 because a handle of 0 means that an object has no wrapper bound.
std::uint32_t gNextHandle = 1;

MonoObject* AsMono(FakeWrapper* w) { return reinterpret_cast<MonoObject*>(w); }
FakeWrapper* AsFake(MonoObject* o) { return reinterpret_cast<FakeWrapper*>(o); }

// Filled by position, so the entries must follow the member order of ScriptingObjectHooks: make a
// strong handle, make a weak one, get a handle's target, free a handle, clear the wrapper's
// object, set it.
const ScriptingObjectHooks kFakeScripting = {
    [](MonoObject* wrapper) { gHandles[gNextHandle] = {AsFake(wrapper), false}; return gNextHandle++; },
    [](MonoObject* target) { gHandles[gNextHandle] = {AsFake(target), true}; return gNextHandle++; },
    [](std::uint32_t handle) -> MonoObject* {
        // at() throws for a handle that was freed or never made, so using a stale one fails the
        // test instead of adding an empty entry.
        FakeHandle& h = gHandles.at(handle);
        return h.target->alive ? AsMono(h.target) : nullptr;
    },
    [](std::uint32_t handle) { gHandles.erase(handle); },
    [](MonoObject* wrapper) { AsFake(wrapper)->nativeObject = nullptr; },
    [](MonoObject* wrapper, Object* object) { AsFake(wrapper)->nativeObject = object; },
};

class ScriptObjectTest : public ObjectTest
{
protected:
    void SetUp() override
    {
        ObjectTest::SetUp();
        // Entries left by a failed test would point to wrappers whose stack frame is gone.
        gHandles.clear();
        // The real scripting bridge's, when a runtime an earlier suite of
        // the process started is still up: put back after the test.
        m_Installed = GetScriptingObjectHooks();
        SetScriptingObjectHooks(&kFakeScripting);
    }
    void TearDown() override { SetScriptingObjectHooks(m_Installed); }

    const ScriptingObjectHooks* m_Installed = nullptr;
};
} // namespace

TEST_F(ScriptObjectTest, BindingHoldsTheWrapperThroughAStrongHandleUntilDestruction)
{
    Object* o = Object::Produce(114);
    FakeWrapper wrapper{o};
    o->SetScriptObject(AsMono(&wrapper));
    ASSERT_NE(o->GetScriptHandle(), 0u);
    EXPECT_EQ(o->GetScriptObject(), AsMono(&wrapper));
    EXPECT_FALSE(gHandles.at(o->GetScriptHandle()).weak);

    // The wrapper must outlive this call, because destruction clears its nativeObject.
    DeleteObjectLowLevel(o);
    EXPECT_TRUE(gHandles.empty()) << "destruction frees the handle";
    EXPECT_EQ(wrapper.nativeObject, nullptr) << "scripts see the object as destroyed";
}

TEST_F(ScriptObjectTest, WeakenThenStrengthenRebindsASurvivingWrapper)
{
    Object* o = Object::Produce(114);
    FakeWrapper wrapper{o};
    o->SetScriptObject(AsMono(&wrapper));

    // Weakening swaps the strong handle for a weak one and clears the wrapper's object.
    // GetScriptObject then answers null although the wrapper is still alive, so only the handle
    // leads to it.
    o->WeakenScriptObject();
    EXPECT_EQ(o->GetScriptObject(), nullptr);
    ASSERT_EQ(gHandles.size(), 1u);
    EXPECT_TRUE(gHandles.at(o->GetScriptHandle()).weak);
    EXPECT_EQ(wrapper.nativeObject, nullptr);

    EXPECT_TRUE(o->StrengthenScriptObject());
    EXPECT_EQ(o->GetScriptObject(), AsMono(&wrapper));
    // Still one entry: the weak handle was freed when the strong one took its place.
    ASSERT_EQ(gHandles.size(), 1u);
    EXPECT_FALSE(gHandles.at(o->GetScriptHandle()).weak);
    EXPECT_EQ(wrapper.nativeObject, o) << "the wrapper leads to the object again";
    DeleteObjectLowLevel(o);
}

TEST_F(ScriptObjectTest, StrengthenAfterTheWrapperWasCollectedUnbinds)
{
    Object* o = Object::Produce(114);
    FakeWrapper wrapper{o};
    o->SetScriptObject(AsMono(&wrapper));
    o->WeakenScriptObject();
    // Plays the part of a garbage collection: the weak handle stays in the table but now answers
    // null. Strengthening must then free it and go back to handle 0.
    wrapper.alive = false;

    EXPECT_FALSE(o->StrengthenScriptObject());
    EXPECT_EQ(o->GetScriptHandle(), 0u);
    EXPECT_EQ(o->GetScriptObject(), nullptr);
    EXPECT_TRUE(gHandles.empty());
    DeleteObjectLowLevel(o);
}

TEST_F(ScriptObjectTest, StrengthenWithoutAHandleChangesNothing)
{
    Object* o = Object::Produce(114);
    // With no handle, all three calls must leave the object unbound. The empty table shows that
    // binding null does not make a handle for a null target.
    EXPECT_FALSE(o->StrengthenScriptObject());
    o->WeakenScriptObject();
    o->SetScriptObject(nullptr);
    EXPECT_EQ(o->GetScriptHandle(), 0u);
    EXPECT_TRUE(gHandles.empty());
    DeleteObjectLowLevel(o);
}
