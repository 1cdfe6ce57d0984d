/*
 * Fires animation events at game objects whose scripts write a trace, and checks which managed
 * methods ran, in which order and with what argument. A test builds its object with
 * GameObjectWith, takes a filled event from Event, hands both straight to FireAnimationEvent and
 * compares the result of TakeTrace. No animation component is involved, so a made-up state pointer
 * serves as the sender. Reading the trace also empties it, which is why a second read in a test
 * sees just what came since the first.
 */
#include "Runtime/Animation/AnimationEvent.h"

#include "Runtime/Export/AnimationBindings.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Tests/ScriptingTestEnvironment.h"

#include <gtest/gtest.h>

#include <mono/metadata/appdomain.h>
#include <mono/metadata/class.h>
#include <mono/metadata/loader.h>
#include <mono/metadata/object.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace ScriptingTest::AnimationEventTests
{

namespace
{
typedef std::vector<std::string> Trace;

// Native side of a script call: true while the managed event still leads to a native event and
// that event has its sender set. Both hold during a handler's call, which gives the "state set" in
// the trace.
ScriptingBool EventProbe_HasState(MonoObject* managedEvent)
{
    AnimationEvent* event = GetManagedAnimationEventPointer(managedEvent);
    return event != nullptr && event->stateSender != nullptr;
}

// Stands in for the animation state that fires the events.
AnimationState* const kFiringState = reinterpret_cast<AnimationState*>(static_cast<uintptr_t>(0x1000));

class AnimationEventTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Registration with Mono lasts for the whole process while SetUp runs per test, so a
        // static flag keeps it to one time.
        static bool s_Registered = false;
        if (!s_Registered)
        {
            mono_add_internal_call("ScriptingTests.EventProbe::HasState", reinterpret_cast<const void*>(&EventProbe_HasState));
            s_Registered = true;
        }
        TakeTrace();
    }
    void TearDown() override { DestroyAllObjects(); }

    // A game object with one behaviour of each class, in order; the first is returned.
    static MonoBehaviour* GameObjectWith(std::initializer_list<const char*> classNames, const char* name = "Mascot")
    {
        // The first class name creates the game object, so the list must hold at least one name;
        // the rest are added to that object in list order.
        auto it = classNames.begin();
        MonoBehaviour* first = AddScriptedGameObject(name, *it);
        for (++it; it != classNames.end(); ++it)
        {
            std::string error;
            AddComponent(first->GetGameObject(), MonoBehaviour::GetClassIDStatic(), Script(*it), error);
            EXPECT_EQ("", error);
        }
        // Drops what the scripts wrote while they were being added, so that a test's trace starts
        // with its event.
        TakeTrace();
        return first;
    }

    // Each kind of parameter has its own distinct value here, so a trace shows which field of the
    // event was handed over.
    static AnimationEvent Event(const char* function = "Step")
    {
        AnimationEvent event;
        event.time = 0.5f;
        event.functionName = function;
        event.data = "left foot";
        event.floatParameter = 0.25f;
        event.intParameter = 3;
        return event;
    }
};
} // namespace

TEST_F(AnimationEventTest, EachParameterKindGetsItsArgument)
{
    struct Case
    {
        const char* className;
        int intParameter;
        const char* expected;
    };
    // The int parameter also feeds the enum handlers. 200 lies above 127, so a byte enum read as a
    // signed byte would not come out as High.
    const Case cases[] = {
        { "EventNone", 3, "Mascot Step()" },
        { "EventInt", 3, "Mascot Step(int 3)" },
        { "EventFloat", 3, "Step(float 0.25)" },
        { "EventString", 3, "Step(string left foot)" },
        { "EventEnum", 3, "Step(enum Happy)" },
        { "EventSmallEnum", 200, "Step(byte enum High)" },
        { "EventWideEnum", 5, "Step(long enum Far)" },
        { "EventRecord", 3, "Step(AnimationEvent) address set, state set, int 3, float 0.25" },
        { "EventOverloaded", 4, "Step(int 4, float 0.25)" },
    };
    for (const Case& c : cases)
    {
        MonoBehaviour* behaviour = GameObjectWith({ c.className });
        AnimationEvent event = Event();
        event.intParameter = c.intParameter;
        EXPECT_TRUE(FireAnimationEvent(event, kFiringState, *behaviour)) << c.className;
        EXPECT_EQ(Trace{ c.expected }, TakeTrace()) << c.className;
        // The sender is set on the caller's event for the length of the call and cleared again
        // before FireAnimationEvent returns.
        EXPECT_EQ(nullptr, event.stateSender) << c.className;
        DestroyAllObjects();
    }
}

TEST_F(AnimationEventTest, AHandlerTakingTheEventSeesItOnlyDuringTheCall)
{
    MonoBehaviour* behaviour = GameObjectWith({ "EventRecord" });
    AnimationEvent event = Event();
    FireAnimationEvent(event, kFiringState, *behaviour);
    // The handler stores its event object in the static field "kept", so the managed object
    // outlives the call and can be examined afterwards.
    MonoClassField* kept = mono_class_get_field_from_name(ScriptClass("EventProbe"), "kept");
    MonoObject* managedEvent = nullptr;
    mono_field_static_get_value(mono_class_vtable(mono_domain_get(), ScriptClass("EventProbe")), kept, &managedEvent);
    ASSERT_NE(nullptr, managedEvent);
    // The managed object survives, but its link to the native event is cut. The native event is a
    // local of the caller, so a link left in place would dangle.
    EXPECT_EQ(nullptr, GetManagedAnimationEventPointer(managedEvent));
    EXPECT_EQ(nullptr, event.stateSender);
}

TEST_F(AnimationEventTest, ObjectParametersGetTheReferencedObject)
{
    ScriptingProbe* probe = NewProbe("Target");
    struct Case
    {
        const char* className;
        int reference;
        const char* expected;
    };
    // Instance ID 0 and an ID that leads to no object both arrive as null, and the handler is
    // still called. A parameter of a derived class accepts the empty reference too.
    const Case cases[] = {
        { "EventObject", probe->GetInstanceID(), "Step(Object Target)" },
        { "EventObject", 0, "Step(Object null)" },
        { "EventObject", 123456, "Step(Object null)" },
        { "EventBehaviourParameter", 0, "Step(MonoBehaviour)" },
    };
    for (const Case& c : cases)
    {
        MonoBehaviour* behaviour = GameObjectWith({ c.className });
        AnimationEvent event = Event();
        event.objectReferenceParameter = PPtr<Object>::FromInstanceID(c.reference);
        FireAnimationEvent(event, kFiringState, *behaviour);
        EXPECT_EQ(Trace{ c.expected }, TakeTrace()) << c.className << " " << c.reference;
        DestroyAllObjects();
    }

    // An object of another class than the parameter's is not handed over.
    LogCapture log;
    MonoBehaviour* behaviour = GameObjectWith({ "EventBehaviourParameter" });
    AnimationEvent event = Event();
    event.objectReferenceParameter = PPtr<Object>::FromInstanceID(probe->GetInstanceID());
    FireAnimationEvent(event, kFiringState, *behaviour);
    EXPECT_EQ(Trace{}, TakeTrace());
    EXPECT_TRUE(log.Contains("Step couldn't be called because the expected parameter Object doesn't match MonoBehaviour."));
    // The probe is used again after DestroyAllObjects has run in the loop, so it is not among what
    // that call removes and is deleted by hand.
    DeleteObjectLowLevel(probe);
}

TEST_F(AnimationEventTest, HandlersThatTakeAnythingElseAreReportedNotCalled)
{
    for (const char* className : { "EventBool", "EventDouble", "EventTwo" })
    {
        // EventInt comes second so that its trace line shows the walk going on past the handler
        // that was refused.
        MonoBehaviour* behaviour = GameObjectWith({ className, "EventInt" });
        LogCapture log;
        testing::internal::CaptureStdout();
        AnimationEvent event = Event();
        EXPECT_TRUE(FireAnimationEvent(event, kFiringState, *behaviour));
        const std::string console = testing::internal::GetCapturedStdout();
        // The next behaviour still gets the event.
        EXPECT_EQ(Trace{ "Mascot Step(int 3)" }, TakeTrace()) << className;
        const std::string message = std::string("Failed to call AnimationEvent Step of class ") + className +
                                    ".\nThe function must have either 0 or 1 parameters and the parameter can only be: string, float, int, enum, Object and AnimationEvent.";
        // Stops the test here if the count is wrong, because the next lines read the first entry.
        ASSERT_EQ(1u, log.Entries().size()) << className;
        EXPECT_EQ(message, log.Entries()[0].message);
        EXPECT_EQ(kLogTypeError, log.Entries()[0].type);
        // The source position is looked for in the console text; the logged message itself has to
        // match in full without it.
        EXPECT_NE(std::string::npos, console.find("(Filename: Runtime/Animation/AnimationEvent Line: 117)")) << console;
        DestroyAllObjects();
    }
}

TEST_F(AnimationEventTest, EveryBehaviourWithTheMethodRunsInComponentOrder)
{
    // Lifecycle sits between the others and adds nothing to the trace, so a behaviour without the
    // method is passed over silently.
    MonoBehaviour* behaviour = GameObjectWith({ "EventNone", "EventThrows", "Lifecycle", "EventInt" });
    LogCapture log;
    AnimationEvent event = Event();
    EXPECT_TRUE(FireAnimationEvent(event, kFiringState, *behaviour));
    // The exception is logged and the behaviours after it still run.
    EXPECT_EQ((Trace{ "Mascot Step()", "throws", "Mascot Step(int 3)" }), TakeTrace());
    EXPECT_TRUE(log.Contains("thrown in Step"));

    // A method nobody has: nothing called, nothing logged.
    log.Clear();
    AnimationEvent nobody = Event("Jump");
    // The result is true although no handler ran: it does not tell whether a method was found. For
    // an inactive game object it is false.
    EXPECT_TRUE(FireAnimationEvent(nobody, kFiringState, *behaviour));
    EXPECT_EQ(Trace{}, TakeTrace());
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(AnimationEventTest, AnInactiveGameObjectGetsNothing)
{
    MonoBehaviour* behaviour = GameObjectWith({ "EventNone" });
    behaviour->GetGameObject().Deactivate(kNormalDeactivate);
    AnimationEvent event = Event();
    EXPECT_FALSE(FireAnimationEvent(event, kFiringState, *behaviour));
    EXPECT_EQ(Trace{}, TakeTrace());
}

TEST_F(AnimationEventTest, AHandlerReturningAnEnumeratorRunsOnAsACoroutine)
{
    MonoBehaviour* behaviour = GameObjectWith({ "EventCoroutine", "EventValueResult" });
    AnimationEvent event = Event();
    FireAnimationEvent(event, kFiringState, *behaviour);
    // The coroutine runs up to its first yield inside the event call, and the next behaviour
    // follows at once. The int that the second handler returns is ignored.
    EXPECT_EQ((Trace{ "coroutine begins", "Step() -> int" }), TakeTrace());
    PlayerFrame();
    EXPECT_EQ(Trace{ "coroutine resumes" }, TakeTrace());
}
} // namespace ScriptingTest::AnimationEventTests
