/*
 * Runs the delayed-call manager through simulated player-loop frames and checks which calls run,
 * in which pass and order, and when their cleanups run. The fixture puts the time manager on a
 * clock that the tests move by hand, so due times can be worked out on paper. Scheduled calls land
 * in Record, which logs pass name and id to gRan, and in Cleanup, which logs the id to gCleaned;
 * the tests compare these two logs. Call data lives on a test's stack, so its calls must have run
 * or been cancelled before it returns.
 */
#include "Runtime/GameCode/CallDelayed.h"

#include "Runtime/BaseClasses/ObjectHooks.h"
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/BaseClasses/TimeManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace
{
// What delayed calls belong to.
class CallTarget : public Object
{
    DECLARE_OBJECT_CLASS(CallTarget, Object, 191)
public:
    CallTarget(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}

protected:
    ~CallTarget() override = default;
};
} // namespace

IMPLEMENT_OBJECT_CLASS(CallTarget)

namespace
{
// The real time in seconds that the time manager reads. It moves only when a test adds to it.
double gClock = 0.0;
double VirtualClock()
{
    return gClock;
}

// What ran, as "<pass>:<id>", and which cleanups ran.
std::vector<std::string> gRan;
// Ids in the order their cleanups ran; the tests check the order too, not just the set.
std::vector<int> gCleaned;
// The prefix for gRan entries. Pass sets it, so a test that calls Update directly has to set and
// restore it itself.
std::string gDelayedPass;

// The user data of a test call: its id, and what the call does when it runs.
struct CallData
{
    int id;
    // Runs after the call is logged, so a call precedes in gRan whatever its action runs from
    // inside. It is a plain function pointer: lambdas given here cannot capture and reach
    // everything through self.
    void (*action)(CallData& self) = nullptr;
    // The object the action schedules for or cancels on, which need not be the object this call
    // belongs to.
    Object* target = nullptr;
    // The user data the action hands to a follow-up call.
    CallData* other = nullptr;
    // Runs left for a call that schedules itself again.
    int again = 0;
};

// Logs before it acts. The object is ignored, so the log tells calls apart by id alone.
void Record(Object*, void* userData)
{
    CallData& data = *static_cast<CallData*>(userData);
    gRan.push_back(gDelayedPass + ":" + std::to_string(data.id));
    if (data.action != nullptr)
        data.action(data);
}

// Does the same as Record under another address, so that tests can tell whether a cancel or
// CallAgain compares the callback.
void RecordOther(Object* object, void* userData)
{
    Record(object, userData);
}

// Dereferences its argument, so the call data must still exist when the cleanup runs and null must
// not reach it.
void Cleanup(void* userData)
{
    gCleaned.push_back(static_cast<CallData*>(userData)->id);
}

// Each test gets new managers and two new target objects; m_Target is the default owner of calls
// and m_Other shows that an operation keeps to one object.
class CallDelayedTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Static, because the classes are registered once for the whole test run while SetUp runs
        // for each test.
        static bool registered = false;
        SetUpTestClassesOnce(registered, [] {
            RegisterObjectClass<TimeManager>();
            RegisterObjectClass<DelayedCallManager>();
            RegisterObjectClass<CallTarget>();
        }, kSetUpRegistryOnly);
        gClock = 10.0;
        gRan.clear();
        gCleaned.clear();
        m_Time = static_cast<TimeManager*>(Object::Produce(TimeManager::GetClassIDStatic()));
        m_Time->SetRealClock(&VirtualClock);
        m_Time->ResetTime();
        m_Calls = static_cast<DelayedCallManager*>(Object::Produce(DelayedCallManager::GetClassIDStatic()));
        // CallDelayed and the callbacks are not handed the fixture's managers, so these are
        // entered in the global table.
        GetManagerTable().managers[kTimeManager] = m_Time;
        GetManagerTable().managers[kDelayedCallManager] = m_Calls;
        m_Target = Object::Produce(CallTarget::GetClassIDStatic());
        m_Other = Object::Produce(CallTarget::GetClassIDStatic());
        // Past the two frames after a reset that are not measured: time 0.02.
        m_Time->Update();
        m_Time->Update();
    }
    void TearDown() override
    {
        // The call manager goes first: destroying it runs the cleanups of pending calls, and the
        // targets and the time manager still exist then.
        DeleteObjectLowLevel(m_Calls);
        DeleteObjectLowLevel(m_Target);
        DeleteObjectLowLevel(m_Other);
        DeleteObjectLowLevel(m_Time);
    }

    // The name is only a label for the log; the mask alone decides which calls may run.
    void Pass(const char* name, int mask)
    {
        gDelayedPass = name;
        m_Calls->Update(mask);
    }

    // The passes of one player-loop frame after realSeconds, in their order.
    void Frame(double realSeconds)
    {
        // The clock has to move before Update, which turns the difference into game time.
        gClock += realSeconds;
        m_Time->Update();
        Pass("start", kDelayedCallFrameStart);
        // A frame holds as many fixed passes as the time manager grants steps, possibly none.
        while (m_Time->StepFixedTime())
            Pass("fixed", kDelayedCallFixedStep);
        Pass("update", kDelayedCallAfterUpdate);
        // The same mask as the pass before under another name, so the log shows whether a call ran
        // in the first or the second matching pass.
        Pass("late", kDelayedCallAfterUpdate);
        Pass("end", kDelayedCallEndOfFrame);
    }

    // Before a test's call data goes out of scope: the cleanups of pending
    // calls would otherwise run on it when the manager is destroyed.
    void CancelAll()
    {
        // Covers the fixture's two objects only; a call left on a third object fails the count
        // below.
        m_Calls->CancelAllCallDelayed(m_Target);
        m_Calls->CancelAllCallDelayed(m_Other);
        EXPECT_EQ(m_Calls->GetPendingCount(), 0u);
    }

    // The flags come before the repeat rate here, unlike in CallDelayed. A rate of 0 means a
    // single call, a positive one repeats after that many seconds, and a negative one repeats
    // every frame.
    void Schedule(CallData& data, float delay, int flags, float repeatRate = 0.0f, Object* target = nullptr)
    {
        CallDelayed(&Record, target != nullptr ? target : m_Target, delay, &data, repeatRate, &Cleanup, flags);
    }

    TimeManager* m_Time = nullptr;
    DelayedCallManager* m_Calls = nullptr;
    Object* m_Target = nullptr;
    Object* m_Other = nullptr;
};

// Short enough to write expected logs in place. A list of several entries needs extra parentheses
// inside EXPECT_EQ, since the preprocessor would split it at its commas.
typedef std::vector<std::string> Ran;

TEST_F(CallDelayedTest, EachCallRunsAtTheFirstPassItsFlagsName)
{
    struct Case
    {
        int flags;
        const char* firstPass;
    };
    // With two flags the earlier pass of the frame wins, and the call is then used up: fixed step
    // plus after update logs "fixed:1" and nothing in "update".
    const Case cases[] = {
        { kDelayedCallFrameStart, "start" },
        { kDelayedCallFixedStep, "fixed" },
        { kDelayedCallAfterUpdate, "update" },
        { kDelayedCallEndOfFrame, "end" },
        { kDelayedCallFixedStep | kDelayedCallAfterUpdate, "fixed" },
        { kDelayedCallAfterLevelLoad, "level" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.flags);
        // Only the run log starts afresh for each case; gCleaned keeps growing, which is why its
        // size is compared with the number of cases at the end.
        gRan.clear();
        CallData data{ 1 };
        Schedule(data, 0.0f, c.flags);
        Frame(0.02);
        // Frame has no level-load pass, so it is added here. It also shows that the calls of the
        // other cases do not run a second time.
        Pass("level", kDelayedCallAfterLevelLoad);
        EXPECT_EQ(gRan, Ran{ std::string(c.firstPass) + ":1" });
        EXPECT_EQ(m_Calls->GetPendingCount(), 0u);
    }
    EXPECT_EQ(gCleaned.size(), std::size(cases)) << "a single call's cleanup runs after it";
}

TEST_F(CallDelayedTest, CallsRunInTimeOrderOnceDueAndEqualTimesInSchedulingOrder)
{
    CallData late{ 3 }, first{ 1 }, second{ 2 };
    // Scheduled at time 0.02, so 3 is due at 0.12 and both 1 and 2 at 0.05. The latest goes in
    // first to show that due time outranks scheduling order.
    Schedule(late, 0.1f, kDelayedCallAfterUpdate);
    Schedule(first, 0.03f, kDelayedCallAfterUpdate);
    Schedule(second, 0.03f, kDelayedCallAfterUpdate);
    Frame(0.02); // 0.04: not due yet
    EXPECT_TRUE(gRan.empty());
    Frame(0.02); // 0.06
    EXPECT_EQ(gRan, (Ran{ "update:1", "update:2" }));
    Frame(0.1); // 0.16
    EXPECT_EQ(gRan, (Ran{ "update:1", "update:2", "update:3" }));
}

// The inner call is due at once and matches the running pass, yet it is logged under "late", the
// next pass with the same mask in that frame.
TEST_F(CallDelayedTest, ACallScheduledDuringAPassWaitsForTheNextMatchingPass)
{
    CallData inner{ 2 };
    CallData outer{ 1, [](CallData& self) { CallDelayed(&Record, self.target, 0.0f, self.other, 0.0f, &Cleanup, kDelayedCallAfterUpdate); } };
    outer.target = m_Target;
    outer.other = &inner;
    Schedule(outer, 0.0f, kDelayedCallAfterUpdate);
    Frame(0.02);
    EXPECT_EQ(gRan, (Ran{ "update:1", "late:2" }));
}

TEST_F(CallDelayedTest, NotThisFrameSkipsEveryLaterPassOfTheFrame)
{
    CallData data{ 1 };
    // The frame is spelled out instead of calling Frame, because the call must be scheduled after
    // the frame's time update and before its later passes.
    m_Time->Update();
    Pass("start", kDelayedCallFrameStart);
    Schedule(data, 0.0f, kDelayedCallAfterUpdate | kDelayedCallEndOfFrame | kDelayedCallNotThisFrame);
    Pass("update", kDelayedCallAfterUpdate);
    Pass("late", kDelayedCallAfterUpdate);
    Pass("end", kDelayedCallEndOfFrame);
    EXPECT_TRUE(gRan.empty());
    // In the next frame the call matches "update", "late" and "end", but as a single call it runs
    // in the first of them only.
    Frame(0.02);
    EXPECT_EQ(gRan, Ran{ "update:1" });
}

TEST_F(CallDelayedTest, AnEveryFrameCallRunsOncePerFrameUntilCancelled)
{
    CallData data{ 7 };
    Schedule(data, 0.0f, kDelayedCallAfterUpdate | kDelayedCallNotThisFrame, -1.0f);
    // Four frames hold eight passes that match the flag, "update" and "late" in each; the call
    // still runs four times, always in "update".
    for (int frame = 0; frame < 4; ++frame)
        Frame(0.02);
    EXPECT_EQ(gRan, (Ran{ "update:7", "update:7", "update:7", "update:7" }));
    EXPECT_TRUE(gCleaned.empty()) << "a repeating call keeps its user data";

    // Without a predicate the cancel takes each Record call of the object. The cleanup runs right
    // away, not in the next pass.
    m_Calls->CancelCallDelayed(m_Target, &Record);
    EXPECT_EQ(gCleaned, std::vector<int>{ 7 });
    Frame(0.02);
    EXPECT_EQ(gRan.size(), 4u);
}

TEST_F(CallDelayedTest, AnEveryFrameCallStaysAheadOfTheCallsScheduledAfterIt)
{
    CallData every{ 7 }, later{ 8 }, once{ 9 };
    // Traced from time 0.02: 8 is due at 0.07. The frame at 0.04 runs 7; 9 is then scheduled, due
    // at 0.04. The frame at 0.06 runs 7 before 9, and the one at 0.08 runs 7 before 8.
    Schedule(every, 0.0f, kDelayedCallAfterUpdate | kDelayedCallNotThisFrame, -1.0f);
    Schedule(later, 0.05f, kDelayedCallAfterUpdate);
    Frame(0.02);
    Schedule(once, 0.0f, kDelayedCallAfterUpdate);
    Frame(0.02);
    Frame(0.02);
    EXPECT_EQ(gRan, (Ran{ "update:7", "update:7", "update:9", "update:7", "update:8" }));
    // Cancelling finds it in the time index where it was scheduled.
    CancelAll();
    EXPECT_EQ(gCleaned, (std::vector<int>{ 9, 8, 7 }));
}

TEST_F(CallDelayedTest, ARepeatedCopyThatLandsAfterTheUpdatePositionRunsAgainInThePass)
{
    // At 0.06: 1 is due at 0.021, 0.041 and 0.061; 2 at 0.03.
    CallData repeating{ 1 }, single{ 2 };
    Schedule(repeating, 0.001f, kDelayedCallAfterUpdate, 0.02f);
    Schedule(single, 0.01f, kDelayedCallAfterUpdate);
    // One step of 0.04 instead of two frames, so that the due times 0.021 and 0.041 of call 1 both
    // fall into a single pass.
    gClock += 0.04;
    m_Time->Update();
    Pass("update", kDelayedCallAfterUpdate);
    // The first copy lands after 2, the update position then; the second lands
    // at the end, where the pass has already stopped.
    EXPECT_EQ(gRan, (Ran{ "update:1", "update:2", "update:1" }));
    // What is left is the copy of 1 due at 0.061, just past the current time; 2 was a single call
    // and is gone.
    EXPECT_EQ(m_Calls->GetPendingCount(), 1u);
    CancelAll();
}

// Calls are found by time through the last call of each time; cancelling the
// first, a middle or the last call of a time, or a time's only call, must
// leave later calls of every time in their places.
TEST_F(CallDelayedTest, CancellingAnyCallOfATimeKeepsTheOrderOfTheOthers)
{
    struct Case
    {
        const char* name;
        // Ids cancelled one by one in this order, before 7 and 8 are scheduled.
        std::vector<int> cancelled;
        Ran ran;
    };
    // Delays 0.3, 0.1, 0.2, 0.1, 0.3, 0.1 for ids 1 to 6, then 7 at 0.1 and 8
    // at 0.2 after the cancel.
    const Case cases[] = {
        { "none", {}, { "update:2", "update:4", "update:6", "update:7", "update:3", "update:8", "update:1", "update:5" } },
        { "last of a time", { 6 }, { "update:2", "update:4", "update:7", "update:3", "update:8", "update:1", "update:5" } },
        { "first and middle", { 2, 4 }, { "update:6", "update:7", "update:3", "update:8", "update:1", "update:5" } },
        { "a whole time", { 2, 4, 6 }, { "update:7", "update:3", "update:8", "update:1", "update:5" } },
        { "a time's only call", { 3 }, { "update:2", "update:4", "update:6", "update:7", "update:8", "update:1", "update:5" } },
        { "the latest time", { 1, 5 }, { "update:2", "update:4", "update:6", "update:7", "update:3", "update:8" } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        gRan.clear();
        // Lives for one case only, so each case has to finish all its calls; the last check in the
        // loop confirms it.
        CallData data[8] = { { 1 }, { 2 }, { 3 }, { 4 }, { 5 }, { 6 }, { 7 }, { 8 } };
        const float delays[6] = { 0.3f, 0.1f, 0.2f, 0.1f, 0.3f, 0.1f };
        for (int i = 0; i < 6; ++i)
            Schedule(data[i], delays[i], kDelayedCallAfterUpdate);
        for (int id : c.cancelled)
        {
            // The predicate gets the user data of a candidate call and the pointer passed last,
            // here the id to cancel. Pointing at the loop variable is fine because the cancel
            // finishes before it returns.
            m_Calls->CancelCallDelayed(m_Target, &Record, [](void* userData, void* cancelData) {
                return static_cast<CallData*>(userData)->id == *static_cast<int*>(cancelData);
            }, &id);
        }
        // These two join times that may have lost calls. In "a whole time" no call at 0.1 is left,
        // and 7 must still run before 3 at 0.2.
        Schedule(data[6], 0.1f, kDelayedCallAfterUpdate);
        Schedule(data[7], 0.2f, kDelayedCallAfterUpdate);
        EXPECT_EQ(m_Calls->GetPendingCount(), 8u - c.cancelled.size());
        Frame(0.5);
        EXPECT_EQ(gRan, c.ran);
        EXPECT_EQ(m_Calls->GetPendingCount(), 0u);
    }
}

TEST_F(CallDelayedTest, ACallOfADestroyedObjectIsDroppedWithItsCleanup)
{
    Object* doomed = Object::Produce(CallTarget::GetClassIDStatic());
    CallData data{ 5 };
    Schedule(data, 0.05f, kDelayedCallAfterUpdate, 0.0f, doomed);
    // Destroying the object leaves its call in the manager. The call is due at 0.07: at 0.04 it is
    // still pending, and the second frame drops it, running the cleanup but not the callback.
    DeleteObjectLowLevel(doomed);
    Frame(0.02);
    EXPECT_EQ(m_Calls->GetPendingCount(), 1u) << "kept until it is due";
    Frame(0.1);
    EXPECT_TRUE(gRan.empty());
    EXPECT_EQ(gCleaned, std::vector<int>{ 5 });
    EXPECT_EQ(m_Calls->GetPendingCount(), 0u);
}

TEST_F(CallDelayedTest, ACallbackMayCancelTheCallsAfterItAndItself)
{
    // Belongs to m_Target but cancels the calls of m_Other, which stand directly after it in the
    // pass that is running.
    CallData cancelNext{ 1, [](CallData& self) { GetDelayedCallManager().CancelAllCallDelayed(self.target); } };
    cancelNext.target = m_Other;
    CallData next{ 2 }, later{ 3 }, mine{ 4 }, selfCancelling{ 5, [](CallData& self) {
        GetDelayedCallManager().CancelCallDelayed(self.target, &Record);
    } };
    selfCancelling.target = m_Target;
    Schedule(cancelNext, 0.0f, kDelayedCallAfterUpdate);
    Schedule(next, 0.0f, kDelayedCallAfterUpdate, 0.0f, m_Other);
    Schedule(later, 0.0f, kDelayedCallAfterUpdate, 0.0f, m_Other);
    Schedule(selfCancelling, 0.0f, kDelayedCallAfterUpdate, -1.0f);
    Schedule(mine, 0.0f, kDelayedCallAfterUpdate);
    Frame(0.02);
    // 5 repeats: its copy is cancelled by its own call, and so is 4.
    EXPECT_EQ(gRan, (Ran{ "update:1", "update:5" }));
    // 1 cancels 2 and 3, whose cleanups run inside its callback, and its own follows when it
    // returns. 5 then cancels its own repeat and 4, so 5 is cleaned up once although it was set to
    // repeat.
    EXPECT_EQ(gCleaned, (std::vector<int>{ 2, 3, 1, 5, 4 }));
    EXPECT_EQ(m_Calls->GetPendingCount(), 0u);
}

TEST_F(CallDelayedTest, CancelChoosesByObjectCallbackAndPredicate)
{
    CallData a{ 1 }, b{ 2 }, c{ 3 }, d{ 4 };
    Schedule(a, 1.0f, kDelayedCallAfterUpdate);
    Schedule(b, 1.0f, kDelayedCallAfterUpdate);
    // Goes past Schedule, which has Record built in.
    CallDelayed(&RecordOther, m_Target, 1.0f, &c, 0.0f, &Cleanup, kDelayedCallAfterUpdate);
    Schedule(d, 1.0f, kDelayedCallAfterUpdate, 0.0f, m_Other);

    // Call 1 has the same object and callback as 2, so only the predicate keeps it.
    m_Calls->CancelCallDelayed(m_Target, &Record, [](void* userData, void* cancelData) {
        return static_cast<CallData*>(userData)->id == *static_cast<int*>(cancelData);
    }, &b.id);
    EXPECT_EQ(gCleaned, std::vector<int>{ 2 });
    // Either callback matches. The cleanups follow the order of the calls, 1 before 3, not the
    // order in which the callbacks are named.
    m_Calls->CancelCallDelayedEither(m_Target, &RecordOther, &Record);
    EXPECT_EQ(gCleaned, (std::vector<int>{ 2, 1, 3 }));
    EXPECT_EQ(m_Calls->GetPendingCount(), 1u) << "the other object's call stays";
    CancelAll();
}

TEST_F(CallDelayedTest, ACleanupMayCancelOtherCalls)
{
    // Static because the cleanup is a plain function pointer that receives only its own user data
    // and cannot capture the victim.
    static CallData* s_Victim;
    CallData victim{ 2 }, first{ 1 };
    s_Victim = &victim;
    auto cancelVictim = [](void* userData) {
        gCleaned.push_back(static_cast<CallData*>(userData)->id);
        GetDelayedCallManager().CancelCallDelayed(s_Victim->target, &Record);
    };
    victim.target = m_Other;
    CallDelayed(&Record, m_Target, 1.0f, &first, 0.0f, cancelVictim, kDelayedCallAfterUpdate);
    Schedule(victim, 1.0f, kDelayedCallAfterUpdate, 0.0f, m_Other);
    CallData third{ 3 };
    Schedule(third, 1.0f, kDelayedCallAfterUpdate);
    // All three calls share one time, in the order 1, 2, 3. The cleanup of 1 removes 2, the entry
    // right after it, and the cancel must still go on to reach 3.
    m_Calls->CancelAllCallDelayed(m_Target);
    EXPECT_EQ(gCleaned, (std::vector<int>{ 1, 2, 3 }));
    EXPECT_EQ(m_Calls->GetPendingCount(), 0u);
}

TEST_F(CallDelayedTest, RepeatingCallsWhoseRateIsLostToRoundingLetThePassEnd)
{
    // At about 4e6 s a float time moves in steps of 0.25 s: a 0.1 s rate adds nothing.
    m_Time->SetMaximumTimestep(1e7f);
    // A single huge step, which the raised maximum timestep lets through.
    gClock += 4e6;
    m_Time->Update();
    // Stops the test if the step was cut short, since at small times the rate would not be lost
    // and the checks below would mean nothing.
    ASSERT_GT(m_Time->GetCurTime(), 3.9e6);
    CallData a{ 1 }, b{ 2 };
    Schedule(a, 0.0f, kDelayedCallAfterUpdate, 0.1f);
    Schedule(b, 0.0f, kDelayedCallAfterUpdate, 0.1f);
    // The repeat of each call lands on the same time and is due again at once. A pass that ran
    // whatever is due would not end; each call must run once here and once more in "late".
    Pass("update", kDelayedCallAfterUpdate);
    EXPECT_EQ(gRan, (Ran{ "update:1", "update:2" }));
    Pass("late", kDelayedCallAfterUpdate);
    EXPECT_EQ(gRan.size(), 4u);
    CancelAll();
}

TEST_F(CallDelayedTest, ACallWithANaNDelayIsNeverDueAndBlocksNothing)
{
    CallData lost{ 1 }, fine{ 2 };
    // Comparisons with NaN are false, so no time makes this call due. It is scheduled first to
    // show that it does not hold up the call after it.
    Schedule(lost, std::numeric_limits<float>::quiet_NaN(), kDelayedCallAfterUpdate);
    Schedule(fine, 0.01f, kDelayedCallAfterUpdate);
    Frame(0.05);
    Frame(1000.0);
    EXPECT_EQ(gRan, Ran{ "update:2" });
    m_Calls->CancelAllCallDelayed(m_Target);
    // 2 was cleaned up after its run; 1 is still found by the cancel, which is the only thing that
    // ends it.
    EXPECT_EQ(gCleaned, (std::vector<int>{ 2, 1 }));
}

TEST_F(CallDelayedTest, ACallCancelledWhileItsObjectLoadsIsNotTouchedAgain)
{
    // The object of the call lives in a file; loading it cancels the call.
    static const int kStoredID = 4242;
    // Static, since the hooks are installed by address.
    static PersistentManagerHooks hooks = {};
    hooks.loadObject = [](int instanceID) -> Object* {
        GetDelayedCallManager().CancelAllCallDelayed(PPtr<Object>::FromInstanceID(instanceID));
        return nullptr;
    };
    SetPersistentManagerHooks(&hooks);
    CallData stored{ 1 }, next{ 2 };
    // The call names its object by instance ID. When the pass looks the object up, the hook runs
    // in the middle of handling this very call, cancels it and reports that nothing was loaded.
    CallDelayed(&Record, PPtr<Object>::FromInstanceID(kStoredID), 0.0f, &stored, 0.0f, &Cleanup, kDelayedCallAfterUpdate);
    Schedule(next, 0.0f, kDelayedCallAfterUpdate);
    Frame(0.02);
    // Removed before the checks, so that later tests do not load through this hook.
    SetPersistentManagerHooks(nullptr);
    EXPECT_EQ(gRan, Ran{ "update:2" });
    EXPECT_EQ(gCleaned, (std::vector<int>{ 1, 2 })) << "the cancel ran the cleanup once";
}

TEST_F(CallDelayedTest, DestroyingTheManagerRunsThePendingCleanups)
{
    CallData a{ 1 }, b{ 2 };
    // Due at 5.02, after 2 at 1.02: the cleanups run in due order, 2 then 1, not in scheduling
    // order.
    Schedule(a, 5.0f, kDelayedCallAfterUpdate);
    Schedule(b, 1.0f, kDelayedCallAfterUpdate, -1.0f);
    CallDelayed(&Record, m_Target, 1.0f, nullptr, 0.0f, &Cleanup, kDelayedCallAfterUpdate); // no user data: no cleanup
    // Shares its user data with the first call, so a cleanup run for this one would show as a
    // second 1 in gCleaned.
    CallDelayed(&Record, m_Target, 1.0f, &a, 0.0f, nullptr, kDelayedCallAfterUpdate);      // no cleanup
    DeleteObjectLowLevel(m_Calls);
    // TearDown deletes m_Calls, so it needs a live manager again.
    m_Calls = static_cast<DelayedCallManager*>(Object::Produce(DelayedCallManager::GetClassIDStatic()));
    EXPECT_EQ(gCleaned, (std::vector<int>{ 2, 1 }));
    EXPECT_TRUE(gRan.empty());
}
} // namespace

TEST_F(CallDelayedTest, CallsThatScheduleFollowUpsAroundANestedPassEachRunOnce)
{
    // 1 runs a level-load pass from inside its call, in which 2 schedules 4;
    // then 1 schedules 3. Each entry a finished call leaves is taken by the
    // next schedule or given back exactly once.
    CallData third{ 3 }, fourth{ 4 };
    CallData nested{ 2, [](CallData& self) { CallDelayed(&Record, self.target, 0.0f, self.other, 0.0f, &Cleanup, kDelayedCallAfterUpdate); } };
    nested.target = m_Target;
    nested.other = &fourth;
    CallData outer{ 1, [](CallData& self) {
        // Update is called directly here, not through Pass, so the label is switched for the
        // nested pass and put back for what follows.
        const std::string pass = gDelayedPass;
        gDelayedPass = "level";
        GetDelayedCallManager().Update(kDelayedCallAfterLevelLoad);
        gDelayedPass = pass;
        CallDelayed(&Record, self.target, 0.0f, self.other, 0.0f, &Cleanup, kDelayedCallAfterUpdate);
    } };
    outer.target = m_Target;
    outer.other = &third;
    // Carries only the level-load flag, which no pass of Frame has, so it can run only in the pass
    // nested in 1.
    Schedule(nested, 0.0f, kDelayedCallAfterLevelLoad);
    Schedule(outer, 0.0f, kDelayedCallAfterUpdate);
    Frame(0.02);
    // A second frame, so that an entry kept by mistake would run again and show up in the log.
    Frame(0.02);
    std::vector<std::string> ids;
    // Pass names are cut off and the ids sorted, because the test fixes how often 3 and 4 run but
    // not their order or pass.
    for (const std::string& ran : gRan)
        ids.push_back(ran.substr(ran.find(':') + 1));
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (Ran{ "1", "2", "3", "4" })) << "every call once";
    EXPECT_EQ(gRan.front(), "update:1");
    EXPECT_EQ(gRan[1], "level:2");
    std::sort(gCleaned.begin(), gCleaned.end());
    EXPECT_EQ(gCleaned, (std::vector<int>{ 1, 2, 3, 4 }));
    EXPECT_EQ(m_Calls->GetPendingCount(), 0u);
}

TEST_F(CallDelayedTest, ACallCalledAgainRunsWhereAFreshScheduleWouldAndCleansUpOnce)
{
    // 1 calls itself again from inside each run; 2 schedules itself afresh,
    // so its cleanup runs after every run. Both keep their places.
    const int flags = kDelayedCallAfterUpdate | kDelayedCallNotThisFrame;
    CallData again{ 1, [](CallData& self) {
        if (self.again-- > 0)
        {
            // Keeps the entry and its user data for another run, so the cleanup is put off until a
            // run that does not ask again.
            EXPECT_TRUE(GetDelayedCallManager().CallAgain(&Record, &self, 0.0f, kDelayedCallAfterUpdate | kDelayedCallNotThisFrame));
        }
    } };
    CallData fresh{ 2, [](CallData& self) {
        if (self.again-- > 0)
            CallDelayed(&Record, self.target, 0.0f, &self, 0.0f, &Cleanup, kDelayedCallAfterUpdate | kDelayedCallNotThisFrame);
    } };
    // Two further runs after the first, three in all; the fourth frame below shows that nothing is
    // left.
    again.again = fresh.again = 2;
    fresh.target = m_Target;
    Schedule(again, 0.0f, flags);
    Schedule(fresh, 0.0f, flags);
    for (int frame = 0; frame < 4; ++frame)
        Frame(0.02);
    EXPECT_EQ(gRan, (Ran{ "update:1", "update:2", "update:1", "update:2", "update:1", "update:2" }));
    // Frames one and two clean up only 2, as 1 has called itself again. In frame three 1 does not
    // ask again, so its cleanup runs, followed by the last one of 2.
    EXPECT_EQ(gCleaned, (std::vector<int>{ 2, 2, 1, 2 }));
    EXPECT_EQ(m_Calls->GetPendingCount(), 0u);
}

TEST_F(CallDelayedTest, CallAgainRefusesAnythingButTheRunningCallsOwnEntry)
{
    EXPECT_FALSE(m_Calls->CallAgain(&Record, nullptr, 0.0f, kDelayedCallAfterUpdate)) << "outside a pass";
    // 1 asks with another callback and another user data, then after its
    // entry went to the fresh schedule of 3: each is refused and schedules nothing.
    CallData third{ 3 };
    CallData asking{ 1, [](CallData& self) {
        DelayedCallManager& calls = GetDelayedCallManager();
        EXPECT_FALSE(calls.CallAgain(&RecordOther, &self, 0.0f, kDelayedCallAfterUpdate));
        EXPECT_FALSE(calls.CallAgain(&Record, self.other, 0.0f, kDelayedCallAfterUpdate));
        // Scheduling inside a call may take over the entry of the running call, after which there
        // is nothing left to call again.
        CallDelayed(&Record, self.target, 0.0f, self.other, 0.0f, &Cleanup, kDelayedCallAfterUpdate | kDelayedCallNotThisFrame);
        EXPECT_FALSE(calls.CallAgain(&Record, &self, 0.0f, kDelayedCallAfterUpdate));
    } };
    asking.target = m_Target;
    asking.other = &third;
    Schedule(asking, 0.0f, kDelayedCallAfterUpdate);
    Frame(0.02);
    Frame(0.02);
    EXPECT_EQ(gRan, (Ran{ "update:1", "update:3" }));
    // The refused requests do not disturb the ordinary end of 1: its cleanup runs once, after its
    // only run.
    EXPECT_EQ(gCleaned, (std::vector<int>{ 1, 3 }));
    EXPECT_EQ(m_Calls->GetPendingCount(), 0u);
}

TEST_F(CallDelayedTest, APassRunsTheDueCallsThatShareAnyFlagBitWithItsMask)
{
    // Bits past the named points included: a pass that holds nothing of its
    // own points still finds such a call.
    const int kUnnamedBit = 64;
    struct Case
    {
        int flags;
        int mask;
        bool runs;
    };
    // One shared bit is enough and the other bits do not matter: flags of after update plus end of
    // frame run under an end-of-frame mask, while bit 64 alone does not run under a mask of all
    // other bits.
    const Case cases[] = {
        { kDelayedCallAfterUpdate, kDelayedCallFrameStart | kDelayedCallEndOfFrame, false },
        { kDelayedCallAfterUpdate | kDelayedCallEndOfFrame, kDelayedCallEndOfFrame, true },
        { kUnnamedBit, ~0, true },
        { kUnnamedBit, kUnnamedBit, true },
        { kUnnamedBit, ~kUnnamedBit, false },
        { kUnnamedBit | kDelayedCallFrameStart, kDelayedCallFrameStart, true },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " mask " << c.mask);
        gRan.clear();
        CallData data{ 1 };
        Schedule(data, 0.0f, c.flags);
        // Time is moved by hand because the passes of Frame would run the call under their own
        // masks.
        gClock += 0.02;
        m_Time->Update();
        Pass("pass", c.mask);
        EXPECT_EQ(gRan, c.runs ? Ran{ "pass:1" } : Ran{});
        // In the cases where the call does not run it is still pending, and its data ends with
        // this turn of the loop.
        CancelAll();
    }
}
