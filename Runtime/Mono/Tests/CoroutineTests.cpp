// Coroutines of script behaviours, frame by frame on the test clock: how they
// start, what each yielded value waits for, waiting for one another, stopping,
// exceptions, and the records that managed Coroutine objects keep alive until
// their finalizers have run. Which pass of the real player loop resumes each
// kind of wait is traced in Tests/Player.

#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/Player/WWW.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptObjectConversion.h"
#include "Runtime/Mono/Tests/ScriptingTestEnvironment.h"
#include "Runtime/Mono/MainThreadReleaseQueue.h"

#include <gtest/gtest.h>

#include <mono/metadata/appdomain.h>
#include <mono/metadata/class.h>

#include <initializer_list>

namespace ScriptingTest::CoroutineTests
{

namespace
{
typedef std::vector<std::string> Trace;

class CoroutineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TakeTrace();
        m_Records = Coroutine::GetRecordCount();
        m_Behaviour = AddScriptedGameObject("Steps", "CoroutineSteps");
    }
    void TearDown() override
    {
        DestroyAllObjects();
        ProcessMainThreadReleases();
    }

    // Records made since the test began and not freed yet.
    long NewRecords() const { return static_cast<long>(Coroutine::GetRecordCount()) - static_cast<long>(m_Records); }

    size_t m_Records = 0;
    MonoBehaviour* m_Behaviour = nullptr;
};

// An instance method of the behaviour's script; no exception expected.
MonoObject* CallCoroutine(MonoBehaviour* behaviour, const char* method, std::initializer_list<void*> arguments = {})
{
    std::vector<void*> args(arguments);
    MonoMethod* found = mono_class_get_method_from_name(behaviour->GetClass(), method, static_cast<int>(args.size()));
    EXPECT_NE(found, nullptr) << method;
    MonoObject* exception = nullptr;
    MonoObject* result = mono_runtime_invoke(found, behaviour->GetInstance(), args.empty() ? nullptr : args.data(), &exception);
    EXPECT_EQ(exception, nullptr) << method;
    return result;
}

std::string Text(MonoObject* text)
{
    return ScriptStringToStdString(reinterpret_cast<MonoString*>(text));
}

MonoObject* Box(float value)
{
    return mono_value_box(mono_domain_get(), mono_get_single_class(), &value);
}

MonoObject* Box(int value)
{
    return mono_value_box(mono_domain_get(), mono_get_int32_class(), &value);
}

MonoString* String(const char* text)
{
    return CStringToScriptString(text);
}

MonoObject* Tag(const char* text)
{
    return reinterpret_cast<MonoObject*>(CStringToScriptString(text));
}

// What each of count frames traced.
std::vector<Trace> Frames(int count, double seconds = 0.02)
{
    std::vector<Trace> frames;
    for (int i = 0; i < count; ++i)
    {
        PlayerFrame(seconds);
        frames.push_back(TakeTrace());
    }
    return frames;
}

// Points a common class at a stand-in while it lives: the engine's managed
// asynchronous operation releases its native operation when it is finalized,
// and the on-screen keyboard has no managed class yet; the stand-ins only
// hold the test's own native objects.
class ScopedCommonClass
{
public:
    ScopedCommonClass(MonoClass* CommonScriptingClasses::*field, MonoClass* klass) : m_Field(field)
    {
        CommonScriptingClasses& common = const_cast<CommonScriptingClasses&>(Manager().GetCommonClasses());
        m_Previous = common.*field;
        common.*field = klass;
    }
    ~ScopedCommonClass() { const_cast<CommonScriptingClasses&>(Manager().GetCommonClasses()).*m_Field = m_Previous; }

private:
    MonoClass* CommonScriptingClasses::*m_Field;
    MonoClass* m_Previous;
};

// A managed stand-in of class className whose first field holds native.
MonoObject* NewHolder(const char* className, void* native)
{
    MonoObject* holder = mono_object_new(mono_domain_get(), ScriptClass(className));
    SetFirstFieldPointer(holder, ScriptClass(className), native);
    return holder;
}

void SetYieldedValue(MonoObject* value)
{
    MonoClass* klass = ScriptClass("YieldsValue");
    mono_field_static_set_value(mono_class_vtable(mono_domain_get(), klass), mono_class_get_field_from_name(klass, "value"), value);
}

// Runs the finalizer of a managed Coroutine as the collector would, and the
// release it queues for the main thread.
void FinalizeNow(MonoObject* coroutine)
{
    MonoMethod* finalize = mono_class_get_method_from_name(mono_object_get_class(coroutine), "Finalize", 0);
    ASSERT_NE(finalize, nullptr);
    MonoObject* exception = nullptr;
    mono_runtime_invoke(finalize, coroutine, nullptr, &exception);
    EXPECT_EQ(exception, nullptr);
    ProcessMainThreadReleases();
}

class TestOperation : public AsyncOperation
{
public:
    bool IsDone() override { return m_Done; }
    float GetProgress() override { return m_Done ? 1.0f : 0.0f; }
    bool m_Done = false;
};

// A web request that ends when the test says; it counts its references
// instead of freeing itself, so the test sees who still holds it.
class TestRequest : public WWW
{
public:
    void Retain() override { ++m_References; }
    void Release() override { --m_References; }
    const UInt8* GetData() override { return nullptr; }
    const UInt8* GetPartialData() override { return nullptr; }
    size_t GetSize() override { return 0; }
    size_t GetPartialSize() override { return 0; }
    double GetETA() override { return 0.0; }
    void LockPartialData() override {}
    void UnlockPartialData() override {}
    void Cancel() override { m_Done = true; }
    bool IsDone() override { return m_Done; }
    float GetProgress() override { return m_Done ? 1.0f : 0.0f; }
    float GetUploadProgress() override { return 0.0f; }
    const char* GetError() override { return nullptr; }
    const char* GetUrl() override { return "http://127.0.0.1/"; }
    bool HasFinishedData() override { return m_Done; }

    int m_References = 1;
    bool m_Done = false;
};
} // namespace

TEST_F(CoroutineTest, StartingAnswersARecordOnlyWhileTheCoroutineRuns)
{
    struct Case
    {
        const char* method;
        MonoObject* argument;
        bool running;
        Trace trace;
    };
    const Case cases[] = {
        { "Finishes", nullptr, false, { "finishes" } },
        // An ordinary method is simply called.
        { "Plain", Box(3), false, { "plain 3" } },
        // The float argument becomes the int parameter.
        { "Plain", Box(2.5f), false, { "plain 2" } },
        { "YieldNull", nullptr, true, { "null 0" } },
        { "YieldSeconds", Box(1.0f), true, { "seconds 0" } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.method);
        Coroutine* coroutine = m_Behaviour->StartCoroutineByName(c.method, c.argument);
        EXPECT_EQ(coroutine != nullptr, c.running);
        EXPECT_EQ(TakeTrace(), c.trace);
        EXPECT_EQ(NewRecords(), c.running ? 1 : 0) << "a coroutine that never waited leaves no record";
        m_Behaviour->StopAllCoroutines();
        EXPECT_EQ(NewRecords(), 0);
    }

    // The managed calls answer a Coroutine object for a running one only.
    EXPECT_EQ(CallCoroutine(m_Behaviour, "StartByName", { String("Finishes"), nullptr }), nullptr);
    MonoObject* running = CallCoroutine(m_Behaviour, "StartByName", { String("YieldNull"), nullptr });
    ASSERT_NE(running, nullptr);
    EXPECT_EQ(mono_object_get_class(running), Manager().GetCommonClasses().coroutine);
    EXPECT_EQ(Text(CallCoroutine(m_Behaviour, "StartNullEnumerator")), "NullReferenceException[]");
    TakeTrace();
    m_Behaviour->StopAllCoroutines();
    EXPECT_EQ(NewRecords(), 1) << "kept for the Coroutine object";
    FinalizeNow(running);
    EXPECT_EQ(NewRecords(), 0);

    LogCapture log;
    EXPECT_EQ(CallCoroutine(m_Behaviour, "StartNotAnEnumerator"), nullptr);
    EXPECT_EQ(m_Behaviour->StartCoroutineByName("NoSuchMethod", nullptr), nullptr);
    ASSERT_EQ(log.Entries().size(), 2u);
    EXPECT_EQ(log.Entries()[0].message, "Coroutine couldn't be started!");
    EXPECT_EQ(log.Entries()[0].type, kLogTypeLog);
    EXPECT_EQ(log.Entries()[1].message, "Coroutine 'NoSuchMethod' couldn't be started!");
    EXPECT_EQ(log.Entries()[1].type, kLogTypeError);
    EXPECT_TRUE(TakeTrace().empty()) << "nothing was stepped";

    log.Clear();
    m_Behaviour->GetGameObject().Deactivate(kNormalDeactivate);
    EXPECT_EQ(m_Behaviour->StartCoroutineByName("YieldNull", nullptr), nullptr);
    EXPECT_EQ(m_Behaviour->StartCoroutineFromEnumerator(nullptr), nullptr);
    ASSERT_EQ(log.Entries().size(), 2u);
    EXPECT_EQ(log.Entries()[0].message, "Coroutine 'YieldNull' couldn't be started because the the game object 'Steps' is inactive!");
    EXPECT_EQ(log.Entries()[1].message, "Coroutine couldn't be started because the the game object 'Steps' is inactive!");
    EXPECT_TRUE(TakeTrace().empty());
}

TEST_F(CoroutineTest, EachYieldedValueResumesInItsFrame)
{
    struct Case
    {
        const char* method;
        MonoObject* argument;
        std::vector<Trace> frames;
    };
    const Case cases[] = {
        // Two nulls take two frames.
        { "YieldNull", nullptr, { { "null 1" }, { "null 2" }, {} } },
        { "YieldZeroSeconds", nullptr, { { "zero 1" }, {}, {} } },
        { "YieldAnythingElse", nullptr, { { "else 1" }, {}, {} } },
        // Due at 0.05 s after the yield: the third frame of 0.02 s.
        { "YieldSeconds", Box(0.05f), { {}, {}, { "seconds 1" } } },
        // Already due, but never in the frame it was yielded in.
        { "YieldSeconds", Box(-1.0f), { { "seconds 1" }, {}, {} } },
        // Each frame of 0.02 s takes one fixed step; the second wait takes the next.
        { "YieldFixedUpdate", nullptr, { { "fixed 1" }, { "fixed 2" }, {} } },
        { "YieldEndOfFrame", nullptr, { { "end 1", "end 2" }, {}, {} } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.method);
        ASSERT_NE(m_Behaviour->StartCoroutineByName(c.method, c.argument), nullptr);
        TakeTrace();
        EXPECT_EQ(Frames(3), c.frames);
        EXPECT_EQ(NewRecords(), 0) << "finished";
    }
}

TEST_F(CoroutineTest, AHandWrittenEnumeratorIsAskedForCurrentAfterEveryStepAndWaitsAsItSays)
{
    struct Case
    {
        const char* start;
        Trace first;
        std::vector<Trace> frames;
    };
    const Case cases[] = {
        // A getter that does more than read a field runs after each step.
        { "StartTracedCurrent", { "traced 0", "current 1" }, { {}, {}, { "traced 1", "current 2" }, { "traced 2" } } },
        // One that only reads a field gives what the step left there.
        { "StartFieldCurrent", { "field 0" }, { {}, {}, { "field 1" }, { "field 2" } } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.start);
        MonoObject* record = CallCoroutine(m_Behaviour, c.start);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(TakeTrace(), c.first);
        EXPECT_EQ(Frames(4), c.frames);
        FinalizeNow(record);
    }
}

TEST_F(CoroutineTest, StartMessagesAndCallsByNameThatReturnAnEnumeratorRunAsCoroutines)
{
    m_Behaviour->GetGameObject().SendMessage(kLevelWasLoaded, 4, kMessageDataInt);
    EXPECT_EQ(TakeTrace(), Trace({ "level 4" }));
    EXPECT_EQ(Frames(2), (std::vector<Trace>{ { "level after" }, {} }));

    // A Start that returns an enumerator (the test scripts' WrongSignatures).
    MonoBehaviour* starter = AddScriptedGameObject("Starter", "WrongSignatures");
    EXPECT_EQ(Frames(1), (std::vector<Trace>{ { "Start" } }));
    EXPECT_FALSE(starter->HasRunningCoroutines());
}

TEST_F(CoroutineTest, AFinishedCoroutineResumesItsWaiterAtOnceAndOnlyOneWaiterIsResumed)
{
    ASSERT_NE(m_Behaviour->StartCoroutineByName("WaitsForFinished", nullptr), nullptr);
    EXPECT_EQ(TakeTrace(), Trace({ "short 0" }));
    EXPECT_EQ(Frames(3), (std::vector<Trace>{ { "short end" }, { "before", "after" }, {} }));

    LogCapture log;
    EXPECT_EQ(m_Behaviour->StartCoroutineByName("TwoWaiters", nullptr), nullptr);
    EXPECT_EQ(TakeTrace(), Trace({ "target 0", "first waits", "second waits" }));
    ASSERT_EQ(log.Count("Another coroutine is already waiting for this coroutine!\nCurrently only one coroutine can wait for another coroutine!"), 1);
    EXPECT_EQ(log.Entries()[0].type, kLogTypeLog);
    // The first waiter resumes within the target's last step.
    EXPECT_EQ(Frames(3), (std::vector<Trace>{ { "target end", "first resumed" }, {}, {} }));
    EXPECT_FALSE(m_Behaviour->HasRunningCoroutines()) << "the second waiter ended when nothing was left to resume it";

    // A waiter whose target is stopped is not resumed either.
    ASSERT_NE(m_Behaviour->StartCoroutineByName("WaitsForStopped", nullptr), nullptr);
    EXPECT_EQ(TakeTrace(), Trace({ "tick 0", "waiter waits" }));
    EXPECT_EQ(Frames(3), (std::vector<Trace>{ { "tick 1", "stopped" }, {}, {} }));
    EXPECT_FALSE(m_Behaviour->HasRunningCoroutines());
}

TEST_F(CoroutineTest, StoppingByNameStopsOnlyCoroutinesStartedByThatNameThatWaitForTime)
{
    ASSERT_NE(m_Behaviour->StartCoroutineByName("Ticks", nullptr), nullptr);
    MonoObject* fromEnumerator = CallCoroutine(m_Behaviour, "StartTicks");
    ASSERT_NE(fromEnumerator, nullptr);
    ASSERT_NE(m_Behaviour->StartCoroutineByName("YieldNull", nullptr), nullptr);
    ASSERT_NE(m_Behaviour->StartCoroutineByName("WaitsForShort", nullptr), nullptr);
    EXPECT_EQ(TakeTrace(), Trace({ "tick 0", "tick 0", "null 0", "inner 0" }));

    CallCoroutine(m_Behaviour, "StopByName", { String("Ticks") });
    m_Behaviour->StopCoroutineByName("NoSuchName");
    m_Behaviour->StopCoroutineByName("WaitsForShort");
    // The one started from an enumerator ticks on; the one waiting for
    // another coroutine resumes when that one ends.
    EXPECT_EQ(Frames(2), (std::vector<Trace>{ { "tick 1", "null 1", "inner end", "waited" }, { "tick 2", "null 2" } }));

    CallCoroutine(m_Behaviour, "StopAll");
    EXPECT_EQ(Frames(1), (std::vector<Trace>{ {} }));
    EXPECT_FALSE(m_Behaviour->HasRunningCoroutines());
    FinalizeNow(fromEnumerator);
}

TEST_F(CoroutineTest, AnExceptionInMoveNextOrCurrentIsLoggedAndEndsTheCoroutine)
{
    LogCapture log;
    ASSERT_NE(m_Behaviour->StartCoroutineByName("Throws", nullptr), nullptr);
    EXPECT_EQ(CallCoroutine(m_Behaviour, "StartCurrentThrows"), nullptr);
    EXPECT_EQ(TakeTrace(), Trace({ "throws 0", "current throws 0" }));
    EXPECT_TRUE(log.Contains("InvalidOperationException: thrown by Current"));
    EXPECT_FALSE(log.Contains("thrown in a coroutine"));

    EXPECT_EQ(Frames(2), (std::vector<Trace>{ {}, {} }));
    EXPECT_TRUE(log.Contains("InvalidOperationException: thrown in a coroutine"));
    for (const LogCapture::Entry& entry : log.Entries())
        EXPECT_EQ(entry.type, kLogTypeException) << entry.message;
    EXPECT_EQ(NewRecords(), 0);
}

TEST_F(CoroutineTest, DeactivatingOrDestroyingTheOwnerStopsItsCoroutinesAndDisablingItDoesNot)
{
    ASSERT_NE(m_Behaviour->StartCoroutineByName("Ticks", nullptr), nullptr);
    TakeTrace();
    m_Behaviour->SetEnabled(false);
    EXPECT_EQ(Frames(1), (std::vector<Trace>{ { "tick 1" } }));
    m_Behaviour->SetEnabled(true);

    m_Behaviour->GetGameObject().Deactivate(kNormalDeactivate);
    m_Behaviour->GetGameObject().Activate();
    EXPECT_EQ(Frames(2), (std::vector<Trace>{ {}, {} })) << "reactivating does not bring them back";
    EXPECT_EQ(NewRecords(), 0);

    // Destroyed while waiting for seconds, for a frame and for another
    // coroutine: the pending continuations go with it.
    ASSERT_NE(m_Behaviour->StartCoroutineByName("Ticks", nullptr), nullptr);
    ASSERT_NE(m_Behaviour->StartCoroutineByName("YieldSeconds", Box(1.0f)), nullptr);
    m_Behaviour->StartCoroutineByName("TwoWaiters", nullptr);
    TakeTrace();
    DestroyObjectImmediately(&m_Behaviour->GetGameObject());
    EXPECT_EQ(Frames(2), (std::vector<Trace>{ {}, {} }));
}

// Three coroutines of one behaviour step in one pass, in the order they were
// started; the middle one acts at its second step. What it stops, starts or
// waits for, and what becomes of its behaviour, shows in that same pass and
// the ones after it.
TEST_F(CoroutineTest, WhatACoroutineDoesDuringThePassTakesEffectInOrder)
{
    struct Case
    {
        const char* action;
        std::vector<Trace> frames;
        // Coroutines the actor starts, whose records then wait for the
        // finalizers of their managed Coroutine objects.
        long started = 0;
    };
    const Case cases[] = {
        { "nothing", { { "before 1", "actor nothing", "after 1" }, { "before 2", "actor 2", "after 2" }, { "before 3", "actor 3", "after 3" } } },
        // Already stepped in this pass: only its next step is cancelled.
        { "stops Before", { { "before 1", "actor stops Before", "after 1" }, { "actor 2", "after 2" }, { "actor 3", "after 3" } } },
        // Still to come in this pass: it does not step again.
        { "stops After", { { "before 1", "actor stops After" }, { "before 2", "actor 2" }, { "before 3", "actor 3" } } },
        // A step in progress is not pending, so stopping by name misses it.
        { "stops itself", { { "before 1", "actor stops itself", "after 1" }, { "before 2", "actor 2", "after 2" }, { "before 3", "actor 3", "after 3" } } },
        // The new one starts within the step; its next step was scheduled
        // there, ahead of the actor's.
        { "restarts After", { { "before 1", "actor restarts After", "after 0" }, { "before 2", "after 1", "actor 2" }, { "before 3", "after 2", "actor 3" } }, 1 },
        { "stops all", { { "before 1", "actor stops all" }, {}, {} } },
        { "disables", { { "before 1", "actor disables", "after 1" }, { "before 2", "actor 2", "after 2" }, { "before 3", "actor 3", "after 3" } } },
        { "deactivates", { { "before 1", "actor deactivates" }, {}, {} } },
        { "destroys", { { "before 1", "actor destroys", "after 1" }, {}, {} } },
        { "destroys now", { { "before 1", "actor destroys now" }, {}, {} } },
        // Started within the step, it steps again in the next frame, not in
        // this pass, ahead of the actor, whose next step was scheduled after.
        { "starts Late", { { "before 1", "actor starts Late", "late 0", "after 1" }, { "before 2", "late 1", "actor 2", "after 2" }, { "before 3", "late 2", "actor 3", "after 3" } }, 1 },
        // Due 0.03 s after the first frame's pass: in the third frame, after
        // the waits for a frame, which are due from the moment they were made.
        { "waits for seconds", { { "before 1", "actor waits for seconds", "after 1" }, { "before 2", "after 2" }, { "before 3", "after 3", "actor waited" } } },
        // Resumed within the last step of the one it waits for.
        { "waits for Short", { { "before 1", "actor waits for Short", "short 0", "after 1" }, { "before 2", "short end", "actor waited", "after 2" }, { "before 3", "actor 2", "after 3" } }, 1 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.action);
        const long records = NewRecords();
        MonoBehaviour* mates = AddScriptedGameObject("Mates", "PassMates");
        const int owner = mates->GetGameObject().GetInstanceID();
        ASSERT_NE(mates->StartCoroutineByName("Before", nullptr), nullptr);
        ASSERT_NE(mates->StartCoroutineByName("Actor", Tag(c.action)), nullptr);
        ASSERT_NE(mates->StartCoroutineByName("After", nullptr), nullptr);
        EXPECT_EQ(TakeTrace(), Trace({ "before 0", "actor 0", "after 0" }));
        EXPECT_EQ(Frames(3), c.frames);
        // Some actions destroyed it already.
        if (Object* gameObject = Object::IDToPointer(owner))
            DestroyObjectImmediately(gameObject);
        EXPECT_EQ(NewRecords() - records, c.started) << "no other record outlives its coroutines";
    }
}

TEST_F(CoroutineTest, AnAsynchronousOperationIsWaitedForByOneCoroutineAtATime)
{
    ScopedCommonClass fake(&CommonScriptingClasses::asyncOperation, ScriptClass("FakeAsyncOperation"));
    MonoBehaviour* waiter = AddScriptedGameObject("Waiter", "YieldsValue");
    TestOperation* operation = new TestOperation();
    SetYieldedValue(NewHolder("FakeAsyncOperation", operation));

    ASSERT_NE(waiter->StartCoroutineByName("YieldIt", Tag("first")), nullptr);
    EXPECT_TRUE(operation->HasCompletionCallback());
    EXPECT_EQ(operation->GetRefCount(), 2) << "retained while waited for";

    LogCapture log;
    ASSERT_NE(waiter->StartCoroutineByName("YieldIt", Tag("second")), nullptr);
    EXPECT_TRUE(log.Contains("This asynchronous operation is already being yielded from another coroutine. An asynchronous operation can only be yielded once."));
    EXPECT_EQ(TakeTrace(), Trace({ "first 0", "second 0" }));
    EXPECT_EQ(Frames(2), (std::vector<Trace>{ { "second 1" }, {} }));

    operation->m_Done = true;
    operation->InvokeCompletionCallback();
    EXPECT_EQ(TakeTrace(), Trace({ "first 1" }));
    EXPECT_EQ(operation->GetRefCount(), 1);

    // A done operation is waited for until the next frame.
    ASSERT_NE(waiter->StartCoroutineByName("YieldIt", Tag("third")), nullptr);
    EXPECT_FALSE(operation->HasCompletionCallback());
    EXPECT_EQ(TakeTrace(), Trace({ "third 0" }));
    EXPECT_EQ(Frames(1), (std::vector<Trace>{ { "third 1" } }));

    // Stopped while waiting: the operation forgets the coroutine.
    operation->m_Done = false;
    ASSERT_NE(waiter->StartCoroutineByName("YieldIt", Tag("fourth")), nullptr);
    waiter->StopAllCoroutines();
    EXPECT_FALSE(operation->HasCompletionCallback());
    EXPECT_EQ(operation->GetRefCount(), 1);
    operation->m_Done = true;
    operation->InvokeCompletionCallback();
    EXPECT_EQ(TakeTrace(), Trace({ "fourth 0" }));
    EXPECT_EQ(NewRecords(), 0);

    SetYieldedValue(nullptr);
    operation->Release();
}

TEST_F(CoroutineTest, TheKeyboardIsCheckedEveryFrameUntilItIsActive)
{
    ScopedCommonClass fake(&CommonScriptingClasses::iPhoneKeyboard, ScriptClass("FakeKeyboard"));
    static bool active = false;
    static const Coroutine::KeyboardHooks kFakeKeyboard = { [](void* keyboard) { return *static_cast<bool*>(keyboard); } };
    Coroutine::SetKeyboardHooks(&kFakeKeyboard);
    MonoBehaviour* waiter = AddScriptedGameObject("Waiter", "YieldsValue");
    SetYieldedValue(NewHolder("FakeKeyboard", &active));
    DelayedCallManager& calls = GetDelayedCallManager();
    const size_t pending = calls.GetPendingCount();

    active = true;
    ASSERT_NE(waiter->StartCoroutineByName("YieldIt", Tag("typed")), nullptr);
    EXPECT_EQ(TakeTrace(), Trace({ "typed 0" })) << "not before the next frame";
    active = false;
    EXPECT_EQ(Frames(3), (std::vector<Trace>{ {}, {}, {} }));
    active = true;
    EXPECT_EQ(Frames(2), (std::vector<Trace>{ { "typed 1" }, {} }));
    EXPECT_EQ(calls.GetPendingCount(), pending) << "the check ended itself";
    EXPECT_EQ(NewRecords(), 0);

    // Stopping leaves the check; when it fires it finds no owner.
    active = false;
    ASSERT_NE(waiter->StartCoroutineByName("YieldIt", Tag("stopped")), nullptr);
    waiter->StopAllCoroutines();
    EXPECT_EQ(TakeTrace(), Trace({ "stopped 0" }));
    LogCapture log;
    active = true;
    EXPECT_EQ(Frames(1), (std::vector<Trace>{ {} }));
    EXPECT_TRUE(log.Contains("Coroutine continue failure"));
    EXPECT_EQ(calls.GetPendingCount(), pending);
    EXPECT_EQ(NewRecords(), 0);

    Coroutine::SetKeyboardHooks(nullptr);
    SetYieldedValue(nullptr);
}

// A coroutine stopped while it waits for a web request must not be resumed,
// nor leave its wait behind to fail when the request ends: the wait goes with
// the stop, and with it the references on the request and the record.
TEST_F(CoroutineTest, StoppingOrDeactivatingEndsTheWaitsOnWebRequestsAtOnce)
{
    ScopedCommonClass fake(&CommonScriptingClasses::www, ScriptClass("FakeWWW"));
    DelayedCallManager& calls = GetDelayedCallManager();
    struct Case
    {
        const char* name;
        void (*stop)(MonoBehaviour& behaviour);
    };
    const Case cases[] = {
        { "StopAllCoroutines", [](MonoBehaviour& behaviour) { behaviour.StopAllCoroutines(); } },
        { "deactivation", [](MonoBehaviour& behaviour) { behaviour.GetGameObject().Deactivate(kNormalDeactivate); } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MonoBehaviour* waiter = AddScriptedGameObject("Waiter", "YieldsValue");
        TestRequest request;
        SetYieldedValue(NewHolder("FakeWWW", &request));
        const size_t pending = calls.GetPendingCount();

        // Two coroutines on one request: both waits go.
        ASSERT_NE(waiter->StartCoroutineByName("YieldIt", Tag("first")), nullptr);
        ASSERT_NE(waiter->StartCoroutineByName("YieldIt", Tag("second")), nullptr);
        EXPECT_EQ(TakeTrace(), Trace({ "first 0", "second 0" }));
        EXPECT_EQ(request.m_References, 3) << "each wait holds the request";
        EXPECT_EQ(NewRecords(), 2);

        LogCapture log;
        c.stop(*waiter);
        EXPECT_EQ(request.m_References, 1) << "the waits let go of the request";
        EXPECT_EQ(NewRecords(), 0) << "the records go with their waits";
        EXPECT_FALSE(waiter->HasRunningCoroutines());
        EXPECT_EQ(calls.GetPendingCount(), pending);

        request.m_Done = true;
        EXPECT_EQ(Frames(3), (std::vector<Trace>{ {}, {}, {} })) << "nothing resumes";
        EXPECT_TRUE(log.Entries().empty()) << log.Entries().front().message;
        SetYieldedValue(nullptr);
        DestroyObjectImmediately(&waiter->GetGameObject());
    }

    // Not stopped, the wait resumes the coroutine once the request is done.
    MonoBehaviour* waiter = AddScriptedGameObject("Waiter", "YieldsValue");
    TestRequest request;
    SetYieldedValue(NewHolder("FakeWWW", &request));
    ASSERT_NE(waiter->StartCoroutineByName("YieldIt", Tag("kept")), nullptr);
    EXPECT_EQ(TakeTrace(), Trace({ "kept 0" }));
    EXPECT_EQ(Frames(2), (std::vector<Trace>{ {}, {} }));
    request.m_Done = true;
    EXPECT_EQ(Frames(2), (std::vector<Trace>{ { "kept 1" }, {} }));
    EXPECT_EQ(request.m_References, 1);
    EXPECT_EQ(NewRecords(), 0);
    SetYieldedValue(nullptr);
}

namespace
{
// Starts count coroutines through the managed method and drops the Coroutine
// objects it answers. The collector scans native stacks conservatively; made
// below a stretch of unused stack, the objects leave no copies of their
// addresses where a later collection looks.
__attribute__((noinline)) void StartAndDrop(MonoBehaviour* behaviour, const char* method, int count, MonoObject* argument)
{
    for (int i = 0; i < count; ++i)
        CallCoroutine(behaviour, method, argument != nullptr ? std::initializer_list<void*>{ argument } : std::initializer_list<void*>{});
}

__attribute__((noinline)) void StartAndDropBelowUnusedStack(MonoBehaviour* behaviour, const char* method, int count, MonoObject* argument = nullptr)
{
    void* volatile unused = __builtin_alloca(64 * 1024);
    (void)unused;
    StartAndDrop(behaviour, method, count, argument);
}
} // namespace

namespace
{
// The records made since serial, and how many of those a managed Coroutine
// object still marks. Counting only them keeps records of earlier tests,
// which the same collections may finalize, out of the sums.
struct OwnRecords
{
    long count = 0;
    long referencedByScript = 0;
};

OwnRecords CountRecordsSince(std::uint64_t serial)
{
    struct Visit
    {
        std::uint64_t serial;
        OwnRecords counts;
    } visit{ serial, {} };
    Coroutine::VisitRecords(
        [](const Coroutine& record, void* userData) {
            Visit& v = *static_cast<Visit*>(userData);
            if (record.m_Serial < v.serial)
                return;
            ++v.counts.count;
            v.counts.referencedByScript += record.m_IsReferencedByMono ? 1 : 0;
        },
        &visit);
    return visit.counts;
}
} // namespace

// The managed Coroutine's finalizer runs on the runtime's finalizer thread; the
// release it asks for waits for the main thread's next frame.
TEST_F(CoroutineTest, CollectedCoroutineObjectsAreReleasedOnTheMainThreadWithoutStoppingTheirCoroutines)
{
    const int kCount = 20;
    const std::uint64_t first = Coroutine::GetNextSerial();
    StartAndDropBelowUnusedStack(m_Behaviour, "StartTicks", kCount);
    TakeTrace();
    ASSERT_EQ(CountRecordsSince(first).count, kCount);
    ASSERT_EQ(CountRecordsSince(first).referencedByScript, kCount);

    // During the run: every record stays, marked, until the main thread runs
    // the queue, and the coroutines go on afterwards.
    CollectAndWaitForFinalizers();
    EXPECT_GT(GetPendingMainThreadReleaseCount(), 0);
    EXPECT_EQ(CountRecordsSince(first).count, kCount) << "the finalizer thread touches no record";
    EXPECT_EQ(CountRecordsSince(first).referencedByScript, kCount) << "nor its mark";
    EXPECT_EQ(Frames(1)[0].size(), static_cast<size_t>(kCount)) << "every coroutine ticked";
    EXPECT_EQ(GetPendingMainThreadReleaseCount(), 0);
    const long collectedRunning = kCount - CountRecordsSince(first).referencedByScript;
    EXPECT_GT(collectedRunning, 0);
    EXPECT_EQ(CountRecordsSince(first).count, kCount) << "still running";
    m_Behaviour->StopAllCoroutines();
    EXPECT_EQ(CountRecordsSince(first).count, kCount - collectedRunning) << "the records of collected objects go with their coroutines";

    // After the run: finished records wait for their objects' finalizers.
    const std::uint64_t second = Coroutine::GetNextSerial();
    StartAndDropBelowUnusedStack(m_Behaviour, "StartShort", kCount, Tag("short"));
    Frames(2);
    EXPECT_FALSE(m_Behaviour->HasRunningCoroutines());
    EXPECT_EQ(CountRecordsSince(second).count, kCount);
    CollectAndWaitForFinalizers();
    EXPECT_GT(GetPendingMainThreadReleaseCount(), 0);
    EXPECT_EQ(CountRecordsSince(second).count, kCount);
    PlayerFrame();
    EXPECT_EQ(GetPendingMainThreadReleaseCount(), 0);
    const long collectedDone = kCount - CountRecordsSince(second).count;
    EXPECT_GT(collectedDone, 0);
    EXPECT_EQ(CountRecordsSince(second).referencedByScript, kCount - collectedDone) << "only the records still marked are left";
}

// The same release, run on the main thread as the collector would start it:
// a running coroutine loses only its mark, a finished one its record.
TEST_F(CoroutineTest, ReleasingAManagedCoroutineFreesItsRecordOnlyOnceNothingElseHoldsIt)
{
    MonoObject* running = CallCoroutine(m_Behaviour, "StartTicks");
    MonoObject* finished = CallCoroutine(m_Behaviour, "StartShort", { Tag("short") });
    ASSERT_NE(running, nullptr);
    ASSERT_NE(finished, nullptr);
    Frames(1);
    EXPECT_EQ(NewRecords(), 2);

    FinalizeNow(finished);
    EXPECT_EQ(NewRecords(), 1);
    FinalizeNow(running);
    EXPECT_EQ(NewRecords(), 1);
    EXPECT_EQ(Frames(1)[0], Trace({ "tick 2" }));
    m_Behaviour->StopAllCoroutines();
    EXPECT_EQ(NewRecords(), 0);
    // A second finalization (the collector's own, later) finds nothing to release.
    FinalizeNow(running);
    EXPECT_EQ(NewRecords(), 0);
}
} // namespace ScriptingTest::CoroutineTests
