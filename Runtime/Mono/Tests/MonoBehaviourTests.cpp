/*
 * Runs C# test scripts inside the engine and checks which of their methods get called, when, and
 * with what data. A typical test adds or loads a behaviour, advances the player with PlayerFrame,
 * then compares TakeTrace with the exact lines the scripts recorded. Taking the trace also empties
 * it, so each comparison covers just the calls since the previous one, and a bare TakeTrace call
 * discards setup noise. Other tests look at return values, captured log entries or fields reached
 * through the Mono embedding API. Engine state is shared between tests, so the fixture clears the
 * trace before each and destroys the objects after each.
 */
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/Export/BaseClassBindings.h"
#include "Runtime/Export/Generated/InternalCalls.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptObjectConversion.h"
#include "Runtime/Mono/Tests/ScriptingTestEnvironment.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Utilities/File.h"

#include <gtest/gtest.h>

#include <mono/metadata/appdomain.h>
#include <mono/metadata/class.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace ScriptingTest::MonoBehaviourTests
{

namespace
{
typedef std::vector<std::string> Trace;

class ScriptComponentTest : public ::testing::Test
{
protected:
    // Destroying the previous test's objects can itself record lines such as OnDisable and
    // OnDestroy after that test's last check. Emptying the trace here keeps them out of the next
    // test's first comparison.
    void SetUp() override { TakeTrace(); }
    void TearDown() override { DestroyAllObjects(); }
};

// A static method of the test scripts, its exception expected to be none.
MonoObject* CallStatic(const char* className, const char* method, std::initializer_list<void*> arguments)
{
    // An initializer_list exposes its elements as const, while mono_runtime_invoke wants a plain
    // void**, hence the copy. Each entry follows Mono's convention: a managed object is passed as
    // its own pointer, a value such as a bool as the address of the value.
    std::vector<void*> args(arguments);
    // With a place to store it, Mono hands a thrown exception back here instead of letting it
    // propagate into native code. A test that wants an exception has to invoke the method itself,
    // since this helper reports one as a failure.
    MonoObject* exception = nullptr;
    // The argument count is part of the method lookup, so a call with too few or too many
    // arguments asks for a different overload.
    MonoObject* result = mono_runtime_invoke(ScriptMethod(className, method, static_cast<int>(args.size())), nullptr, args.data(), &exception);
    EXPECT_EQ(exception, nullptr) << className << "." << method;
    return result;
}

std::string CallText(const char* className, const char* method, std::initializer_list<void*> arguments)
{
    // The cast is unchecked: use this only for methods that return a string.
    return ScriptStringToStdString(reinterpret_cast<MonoString*>(CallStatic(className, method, arguments)));
}

MonoObject* TypeOf(const char* className)
{
    // Yields the System.Type object of the class, the managed counterpart of typeof, which can be
    // passed as it is to a script method that takes a Type.
    return reinterpret_cast<MonoObject*>(mono_type_get_object(mono_domain_get(), mono_class_get_type(ScriptClass(className))));
}

std::string ToString(MonoObject* object)
{
    // mono_runtime_invoke does no virtual dispatch. It runs exactly the method found on this
    // class, even if the class of the object overrides it.
    MonoMethod* method = mono_class_get_method_from_name(Manager().GetCommonClasses().object, "ToString", 0);
    MonoObject* exception = nullptr;
    MonoObject* text = mono_runtime_invoke(method, object, nullptr, &exception);
    EXPECT_EQ(exception, nullptr);
    return ScriptStringToStdString(reinterpret_cast<MonoString*>(text));
}

// The line of the test scripts' source that holds text; 0 when none.
int ScriptLineOf(const std::string& text)
{
    // Expected line numbers are looked up in the source at run time, so editing the scripts does
    // not break the tests that check stack traces.
    std::string source;
    if (!ReadWholeFile(source, QUARN_SOURCE_DIR "/Runtime/Mono/Tests/Scripts/Behaviours.cs"))
        return 0;
    const size_t at = source.find(text);
    // Only the first occurrence counts, so the text must be unique in the source. The line is one
    // more than the newlines ahead of it: text on the third line has two newlines before it and
    // gives 3.
    return at == std::string::npos ? 0 : 1 + static_cast<int>(std::count(source.begin(), source.begin() + static_cast<long>(at), '\n'));
}

// The behaviour must be attached to a game object, as GetGameObject returns a reference.
Transform* TransformOfBehaviour(MonoBehaviour* behaviour)
{
    return behaviour->GetGameObject().QueryComponent<Transform>();
}
} // namespace

TEST_F(ScriptComponentTest, FixedMethodsRunInTheEngineOrder)
{
    MonoBehaviour* behaviour = AddScriptedGameObject("A", "Lifecycle");
    // Made at run time: Awake and OnEnable at once; Start waits for the frame.
    EXPECT_EQ(TakeTrace(), Trace({ "A Awake", "A OnEnable" }));
    // Start comes ahead of everything else in the first frame, including the fixed update.
    PlayerFrame();
    EXPECT_EQ(TakeTrace(), Trace({ "A Start", "A FixedUpdate", "A Update", "A LateUpdate" }));
    // Repeated frames show that Start does not come back and that the order of the three updates
    // is stable.
    for (int frame = 0; frame < 3; ++frame)
    {
        PlayerFrame();
        EXPECT_EQ(TakeTrace(), Trace({ "A FixedUpdate", "A Update", "A LateUpdate" })) << frame;
    }
    // Two fixed steps in a long frame, none in a short one.
    PlayerFrame(0.04);
    EXPECT_EQ(TakeTrace(), Trace({ "A FixedUpdate", "A FixedUpdate", "A Update", "A LateUpdate" }));
    // The frame still gets its Update and LateUpdate: only the fixed updates depend on how much
    // time passes.
    PlayerFrame(0.005);
    EXPECT_EQ(TakeTrace(), Trace({ "A Update", "A LateUpdate" }));

    behaviour->SetEnabled(false);
    // Changing the enabled state calls the script within SetEnabled, without waiting for a frame.
    EXPECT_EQ(TakeTrace(), Trace({ "A OnDisable" }));
    PlayerFrame();
    EXPECT_TRUE(TakeTrace().empty());
    behaviour->SetEnabled(true);
    EXPECT_EQ(TakeTrace(), Trace({ "A OnEnable" }));
    // The behaviour is enabled again at this point, which is why its destruction gives OnDisable
    // before OnDestroy.
    DestroyObjectImmediately(&behaviour->GetGameObject());
    EXPECT_EQ(TakeTrace(), Trace({ "A OnDisable", "A OnDestroy" }));
}

TEST_F(ScriptComponentTest, BehavioursJoinOnlyTheManagersOfTheirMethods)
{
    // The managers are global and may already hold behaviours, so the test measures differences
    // and not absolute counts.
    const size_t updates = GetBehaviourManager().GetActiveCount();
    const size_t fixedUpdates = GetFixedBehaviourManager().GetActiveCount();
    const size_t lateUpdates = GetLateBehaviourManager().GetActiveCount();
    AddScriptedGameObject("U", "UpdateOnly");
    AddScriptedGameObject("L", "Lifecycle");
    // The counts are read after a frame, so the test does not settle whether a behaviour joins a
    // manager when it is added or during the frame.
    PlayerFrame();
    // Both scripts have an Update, but just Lifecycle has the fixed and the late one: Update grows
    // by two, the others by one.
    EXPECT_EQ(GetBehaviourManager().GetActiveCount(), updates + 2);
    EXPECT_EQ(GetFixedBehaviourManager().GetActiveCount(), fixedUpdates + 1);
    EXPECT_EQ(GetLateBehaviourManager().GetActiveCount(), lateUpdates + 1);
}

TEST_F(ScriptComponentTest, GuardedMessagesRunExactlyWhenTheirFieldsSaySo)
{
    // Every message of the counter begins with a guard the engine reads.
    ASSERT_NE(Script("GuardedCounter")->GetUpdateGuards(), nullptr);
    // Updated in this order: the switcher turns the fields of one counter
    // that has had its Update this frame and of one that has not.
    MonoBehaviour* before = AddScriptedGameObject("Before", "GuardedCounter");
    MonoBehaviour* switcher = AddScriptedGameObject("Switcher", "GuardSwitcher");
    MonoBehaviour* after = AddScriptedGameObject("After", "GuardedCounter");
    MonoClass* counterClass = ScriptClass("GuardedCounter");
    // Writes the managed fields directly, so no script code runs and the engine gets no notice of
    // the change. Mono takes a value-type field by address, and the bool must have the one-byte
    // size of the C# field. The traces below show the guards' meaning: FixedUpdate and Update run
    // while active is true, LateUpdate while paused is false.
    auto set = [&](MonoBehaviour* counter, bool active, bool paused) {
        mono_field_set_value(counter->GetInstance(), mono_class_get_field_from_name(counterClass, "active"), &active);
        mono_field_set_value(counter->GetInstance(), mono_class_get_field_from_name(counterClass, "paused"), &paused);
    };
    set(before, false, true);
    set(after, false, true);
    TakeTrace();
    PlayerFrame();
    EXPECT_TRUE(TakeTrace().empty()) << "every guard says return";

    set(before, true, false);
    PlayerFrame();
    // With active true and paused false, all three guards let their method run. The other counter
    // is still off and stays silent, so guards are judged per instance.
    EXPECT_EQ(TakeTrace(), Trace({ "Before FixedUpdate", "Before Update", "Before LateUpdate" })) << "set between frames";
    set(before, true, true);
    PlayerFrame();
    // Setting paused to true silences LateUpdate alone, as the other two guards depend on active.
    EXPECT_EQ(TakeTrace(), Trace({ "Before FixedUpdate", "Before Update" })) << "one field changed between frames";
    set(before, false, true);
    PlayerFrame();
    EXPECT_TRUE(TakeTrace().empty()) << "set back";

    // A field of reference type takes the object pointer itself, unlike the bool fields above,
    // which take an address.
    mono_field_set_value(switcher->GetInstance(), mono_class_get_field_from_name(ScriptClass("GuardSwitcher"), "before"), before->GetInstance());
    mono_field_set_value(switcher->GetInstance(), mono_class_get_field_from_name(ScriptClass("GuardSwitcher"), "after"), after->GetInstance());
    PlayerFrame();
    // In this frame the switcher turns both counters on during its own Update. The fixed pass is
    // over and Before has already been skipped, so neither gets those calls. After comes later in
    // the same pass and is updated, and both get LateUpdate. A guard result cached at the start of
    // the frame or of the pass would fail here.
    EXPECT_EQ(TakeTrace(), Trace({ "After Update", "Before LateUpdate", "After LateUpdate" })) << "turned on in the update pass";
    PlayerFrame();
    // The mirror image: both counters are on for the fixed pass and Before still gets its Update.
    // Then the switcher turns them off, so After loses its Update and both lose LateUpdate.
    EXPECT_EQ(TakeTrace(), Trace({ "Before FixedUpdate", "After FixedUpdate", "Before Update" })) << "turned off in the update pass";
}

// The walks test a started behaviour's guards without calling it: a
// behaviour given another script must answer to the new script's guards, or
// to none, never to the fields of the one it had.
TEST_F(ScriptComponentTest, ABehaviourGivenAnotherScriptTakesThatScriptsGuards)
{
    MonoBehaviour* behaviour = AddScriptedGameObject("Changed", "GuardedCounter");
    MonoClass* counterClass = ScriptClass("GuardedCounter");
    bool no = false, yes = true;
    mono_field_set_value(behaviour->GetInstance(), mono_class_get_field_from_name(counterClass, "active"), &no);
    mono_field_set_value(behaviour->GetInstance(), mono_class_get_field_from_name(counterClass, "paused"), &yes);
    // These frames get the behaviour past its start, since the walks test the guards of a started
    // behaviour without calling it. The frame after them is the one that is measured.
    PlayerFrame();
    PlayerFrame();
    TakeTrace();
    PlayerFrame();
    ASSERT_TRUE(TakeTrace().empty()) << "every guard says return";

    // The old instance's fields said return for every method. If the engine still consulted them,
    // the next frame would be silent although Lifecycle has no guards.
    behaviour->SetScript(PPtr<MonoScript>(Script("Lifecycle")));
    TakeTrace();
    PlayerFrame();
    EXPECT_EQ(TakeTrace(), Trace({ "Changed FixedUpdate", "Changed Update", "Changed LateUpdate" })) << "a script without guards";

    // The new instance has active false and paused false, so just LateUpdate may run. The first
    // instance had paused true: reading its fields would give an empty trace, which is how this
    // check tells the two instances apart.
    behaviour->SetScript(PPtr<MonoScript>(Script("GuardedCounter")));
    TakeTrace();
    PlayerFrame();
    // A new counter is neither active nor paused.
    EXPECT_EQ(TakeTrace(), Trace({ "Changed LateUpdate" })) << "the guarded script again, with a new instance";
}

TEST_F(ScriptComponentTest, LoadedBehavioursAwakeWhileLoadingOrInTheFirstPass)
{
    LoadScriptedGameObject("Early", "Lifecycle");
    // With OnEnable, Awake runs as the behaviour joins its managers.
    EXPECT_EQ(TakeTrace(), Trace({ "Early Awake", "Early OnEnable" }));
    // Going by the traces, AwakeOnly also has Start and Update. What matters is that it records no
    // OnEnable, so nothing forces its Awake during loading and it is put off to the next frame.
    LoadScriptedGameObject("Late", "AwakeOnly");
    EXPECT_TRUE(TakeTrace().empty());
    PlayerFrame();
    // The deferred Awake and Start run in one pass, Awake first.
    EXPECT_EQ(TakeTrace(), Trace({ "Late Awake", "Early Start", "Late Start", "Early FixedUpdate", "Early Update", "Late Update", "Early LateUpdate" }));
}

TEST_F(ScriptComponentTest, StartRunsOnceAndNotWhileDisabled)
{
    MonoBehaviour* behaviour = AddScriptedGameObject("S", "Lifecycle");
    // Disabled before any frame has run, so Start is still owed when the behaviour is enabled
    // again.
    behaviour->SetEnabled(false);
    EXPECT_EQ(TakeTrace(), Trace({ "S Awake", "S OnEnable", "S OnDisable" }));
    PlayerFrame();
    EXPECT_TRUE(TakeTrace().empty());
    behaviour->SetEnabled(true);
    PlayerFrame();
    // OnEnable comes from SetEnabled, the rest from the frame. The Start that was held back now
    // runs, ahead of the first FixedUpdate.
    EXPECT_EQ(TakeTrace(), Trace({ "S OnEnable", "S Start", "S FixedUpdate", "S Update", "S LateUpdate" }));
    // Turning the behaviour off and on after its Start gives OnDisable and OnEnable but no second
    // Start.
    behaviour->SetEnabled(false);
    behaviour->SetEnabled(true);
    PlayerFrame();
    EXPECT_EQ(TakeTrace(), Trace({ "S OnDisable", "S OnEnable", "S FixedUpdate", "S Update", "S LateUpdate" }));
}

TEST_F(ScriptComponentTest, InactiveGameObjectGetsNoCallsUntilActivated)
{
    Quarn::GameObject* gameObject = CreateGameObjectWithComponents("Sleeper", { "Transform" });
    // The object must be inactive before the component is added. On an active one, Awake and
    // OnEnable would run inside AddComponent and there would be nothing left to wait for.
    gameObject->Deactivate(kNormalDeactivate);
    std::string error;
    AddComponent(*gameObject, MonoBehaviour::GetClassIDStatic(), Script("Lifecycle"), error);
    PlayerFrame();
    EXPECT_TRUE(TakeTrace().empty());
    gameObject->Activate();
    // Activation makes both calls at once, with no frame in between. Start is absent because it
    // waits for a frame.
    EXPECT_EQ(TakeTrace(), Trace({ "Sleeper Awake", "Sleeper OnEnable" }));

    // Never awoken: no OnDisable and no OnDestroy.
    Quarn::GameObject* never = CreateGameObjectWithComponents("Never", { "Transform" });
    never->Deactivate(kNormalDeactivate);
    AddComponent(*never, MonoBehaviour::GetClassIDStatic(), Script("Lifecycle"), error);
    DestroyObjectImmediately(never);
    EXPECT_TRUE(TakeTrace().empty());
}

TEST_F(ScriptComponentTest, ExceptionInUpdateIsLoggedAndTheNextFrameRuns)
{
    MonoBehaviour* behaviour = AddScriptedGameObject("Thrower", "ThrowsInUpdate");
    const int line = ScriptLineOf("throw new InvalidOperationException(\"thrown in Update\")");
    // A result of 0 means the throw statement was not found in the source, and the line checks
    // below would then be meaningless.
    ASSERT_NE(line, 0);
    LogCapture log;
    // The capture must enclose the frame, because the console text is written while the exception
    // is being logged. GetCapturedStdout ends the capture and returns the text.
    testing::internal::CaptureStdout();
    PlayerFrame();
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(TakeTrace(), Trace({ "Update 1" }));
    ASSERT_EQ(log.Entries().size(), 1u);
    // A reference to the element, not a copy, so it is used only before the log is cleared.
    const LogCapture::Entry& entry = log.Entries()[0];
    EXPECT_EQ(entry.type, kLogTypeException);
    EXPECT_EQ(entry.message, "InvalidOperationException: thrown in Update");
    // The path between these two pieces depends on where the sources were built and is left
    // unchecked. Together they expect a frame of the form "Class.Update () (at
    // <path>Behaviours.cs:<line>)".
    EXPECT_NE(entry.stackTrace.find("ScriptingTests.ThrowsInUpdate.Update () (at "), std::string::npos) << entry.stackTrace;
    EXPECT_NE(entry.stackTrace.find("Behaviours.cs:" + std::to_string(line) + ")"), std::string::npos) << entry.stackTrace;
    // The console form names the script's file and line.
    EXPECT_NE(console.find("InvalidOperationException: thrown in Update\n"), std::string::npos) << console;
    EXPECT_NE(console.find("Behaviours.cs Line: " + std::to_string(line) + ")"), std::string::npos) << console;

    log.Clear();
    PlayerFrame();
    // The behaviour is still updated after throwing. This second Update logs nothing, and the
    // managed instance remains bound to the native object.
    EXPECT_EQ(TakeTrace(), Trace({ "Update 2" }));
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_TRUE(behaviour->IsInstanceAlive());
}

TEST_F(ScriptComponentTest, ExceptionInALaterUpdateIsLoggedTooAndTheNextFrameRuns)
{
    MonoBehaviour* behaviour = AddScriptedGameObject("Thrower", "ThrowsInALaterUpdate");
    LogCapture log;
    testing::internal::CaptureStdout();
    // Four frames with exactly one logged exception: the throw neither costs the behaviour a later
    // Update nor is reported again.
    for (int frame = 1; frame <= 4; ++frame)
        PlayerFrame();
    // The text is not examined, but the call is needed to end the capture and restore stdout.
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(TakeTrace(), Trace({ "Update 1", "Update 2", "Update 3", "Update 4" }));
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].type, kLogTypeException);
    EXPECT_EQ(log.Entries()[0].message, "InvalidOperationException: thrown in a later Update");
    EXPECT_NE(log.Entries()[0].stackTrace.find("ScriptingTests.ThrowsInALaterUpdate.Update () (at "), std::string::npos) << log.Entries()[0].stackTrace;
    EXPECT_TRUE(behaviour->IsInstanceAlive());
}

TEST_F(ScriptComponentTest, ScriptsThatCannotRunLeaveTheBehaviourInert)
{
    // One way for a script to be unusable, with the single warning it must produce.
    struct Case
    {
        const char* className; // null: no script
        const char* warning;
    };
    const Case cases[] = {
        { nullptr, "The referenced script on this Behaviour is missing!" },
        { "NoSuchClass", "The class defined in script file named 'NoSuchScript' does not match the file name!" },
        { "NotABehaviour", "The class defined in the script is not derived from MonoBehaviour or ScriptableObject!" },
        { "AbstractBehaviour", "The class in script file named 'AbstractBehaviour' is abstract. Change script to be not abstract!" },
    };
    for (const Case& c : cases)
    {
        MonoScript* script = nullptr;
        if (c.className != nullptr)
        {
            script = static_cast<MonoScript*>(Object::Produce(MonoScript::GetClassIDStatic()));
            // For the missing class, the script's name differs from its class name. The expected
            // warning quotes NoSuchScript, which shows that it reports the name of the script and
            // not the class it looked for.
            script->SetName(std::string(c.className) == "NoSuchClass" ? "NoSuchScript" : c.className);
            script->SetScriptClassName(c.className);
            script->SetNameSpace("ScriptingTests");
            script->SetAssemblyName(kScriptsAssembly);
            script->Awake(kAwakeCreatedAtRunTime);
        }
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(Object::Produce(MonoBehaviour::GetClassIDStatic()));
        // Capturing starts after the script object is set up, so the count of one below covers
        // just what assigning the script logs.
        LogCapture log;
        // The case without a script calls the rebuild directly with null to provoke the warning
        // about a missing script.
        if (script != nullptr)
            behaviour->SetScript(PPtr<MonoScript>(script));
        else
            behaviour->RebuildScriptInstance(nullptr, Manager());
        ASSERT_EQ(log.Entries().size(), 1u) << c.warning;
        EXPECT_EQ(log.Entries()[0].message, c.warning);
        EXPECT_EQ(log.Entries()[0].type, kLogTypeWarning);
        EXPECT_EQ(behaviour->GetInstance(), nullptr);
        // The behaviour reports the kind of its script even though no instance could be made.
        // Without any script it falls back to kScriptNotCompiledYet.
        EXPECT_EQ(behaviour->GetScriptKind(), script != nullptr ? script->GetScriptKind() : kScriptNotCompiledYet);
        // With no managed instance there is no object to hand to scripts, so the conversion gives
        // null.
        EXPECT_EQ(ObjectToScriptObject(behaviour), nullptr);
    }
}

TEST_F(ScriptComponentTest, EngineMessagesReachTheScriptWithTheirData)
{
    MonoBehaviour* behaviour = AddScriptedGameObject("Receiver", "MessageReceiver");
    Quarn::GameObject& gameObject = behaviour->GetGameObject();
    Quarn::GameObject* other = CreateGameObjectWithComponents("Other", { "Transform" });
    // The object answers for its components: the receiver script handles the level message but has
    // no method for the trigger one.
    EXPECT_TRUE(gameObject.WillHandleMessage(kLevelWasLoaded));
    EXPECT_FALSE(gameObject.WillHandleMessage(kTriggerEnter));
    EXPECT_EQ(behaviour->GetSupportedMessages(), 16u);

    gameObject.SendMessage(kLevelWasLoaded, 3, kMessageDataInt);
    gameObject.SendMessage(kApplicationPause, true, kMessageDataBool);
    gameObject.SendMessage(kJointBreak, 2.5f, kMessageDataFloat);
    // For an engine object, the type tag sent with the data is the object's class ID, where plain
    // values use one of the kMessageData constants.
    gameObject.SendMessage(kParticleCollision, other, Quarn::GameObject::GetClassIDStatic());
    int version[] = { 1, 2 };
    MonoClass* versionClass = mono_class_from_name(mono_get_corlib(), "System", "Version");
    // mono_object_new only allocates, so the constructor has to be invoked separately. The
    // receiver's parameter is declared as System.Version, and the object built from 1 and 2 prints
    // as 1.2 in the trace. The temporary vector of argument addresses lives until the end of the
    // invoking statement, which is long enough.
    MonoObject* hit = mono_object_new(mono_domain_get(), versionClass);
    mono_runtime_invoke(mono_class_get_method_from_name(versionClass, ".ctor", 2), hit, std::vector<void*>({ &version[0], &version[1] }).data(), nullptr);
    gameObject.SendMessage(kControllerColliderHit, hit, kMessageDataManagedObject);
    gameObject.SendMessage(kWillRenderObject, 0, kMessageDataNone);
    EXPECT_EQ(TakeTrace(), Trace({ "OnLevelWasLoaded 3", "OnApplicationPause True", "OnJointBreak 2.5", "OnParticleCollision Other", "OnControllerColliderHit 1.2", "OnWillRenderObject" }));

    LogCapture log;
    // A managed argument is checked against the parameter type before the call. A string where a
    // Version is expected is logged and the message dropped.
    gameObject.SendMessage(kControllerColliderHit, reinterpret_cast<MonoObject*>(CStringToScriptString("not a hit")), kMessageDataManagedObject);
    EXPECT_TRUE(log.Contains("OnControllerColliderHit couldn't be called because the expected parameter String doesn't match Version."));
    // An exception thrown by a message handler ends up in the log and does not reach the sender.
    gameObject.SendMessage(kApplicationQuit, 0, kMessageDataNone);
    EXPECT_TRUE(log.Contains("InvalidOperationException: quit refused"));
    // A disabled behaviour still gets messages, except those marked otherwise.
    behaviour->SetEnabled(false);
    gameObject.SendMessage(kWillRenderObject, 0, kMessageDataNone);
    gameObject.SendMessage(kLevelWasLoaded, 4, kMessageDataInt);
    // This covers everything since the last full comparison: neither the rejected string nor the
    // refused quit left a line. OnWillRenderObject is skipped while the behaviour is disabled, and
    // OnLevelWasLoaded is delivered.
    EXPECT_EQ(TakeTrace(), Trace({ "OnLevelWasLoaded 4" }));
}

TEST_F(ScriptComponentTest, CallsWithOneArgumentConvertBetweenNumberKinds)
{
    MonoBehaviour* behaviour = AddScriptedGameObject("Numbers", "NumberTaker");
    MonoDomain* domain = mono_domain_get();
    // Boxing copies the value into a new managed object, so taking the address of a parameter that
    // dies on return is fine.
    const auto boxInt = [&](int value) { return mono_value_box(domain, mono_get_int32_class(), &value); };
    const auto boxFloat = [&](float value) { return mono_value_box(domain, mono_get_single_class(), &value); };
    const auto boxDouble = [&](double value) { return mono_value_box(domain, mono_get_double_class(), &value); };
    struct Case
    {
        const char* method;
        MonoObject* argument;
        const char* result;
    };
    // Conversion to int drops the fraction toward zero, so 2.9 gives 2 and -2.9 gives -2. A float
    // of 1e10 is beyond the int range and gives the largest int, 2147483647, and NaN gives 0. The
    // boxed arguments are referenced only from this array: it should stay on the stack, which
    // Mono's collector scans, and not move to native heap memory, which it does not.
    const Case cases[] = {
        { "TakeInt", boxFloat(2.9f), "int 2" },
        { "TakeInt", boxDouble(-2.9), "int -2" },
        { "TakeInt", boxFloat(1e10f), "int 2147483647" },
        { "TakeInt", boxFloat(NAN), "int 0" },
        { "TakeFloat", boxInt(3), "float 3" },
        { "TakeFloat", boxDouble(0.5), "float 0.5" },
        { "TakeDouble", boxFloat(1.5f), "double 1.5" },
        { "TakeDouble", boxInt(-7), "double -7" },
        { "TakeInt", boxInt(5), "int 5" },
    };
    for (const Case& c : cases)
    {
        MonoObject* result = behaviour->CallMethodWithOptionalArgument(behaviour->FindMethod(c.method), nullptr, c.argument);
        EXPECT_EQ(ScriptStringToStdString(reinterpret_cast<MonoString*>(result)), c.result) << c.method << " " << c.result;
    }

    LogCapture log;
    EXPECT_EQ(behaviour->CallMethodWithOptionalArgument(behaviour->FindMethod("TakeTwo"), nullptr, boxInt(1)), nullptr);
    EXPECT_TRUE(log.Contains("Failed to call function TakeTwo of class NumberTaker\nCalling function TakeTwo with 1 parameter but the function requires 2."));
    // A null argument counts as no argument at all, not as a null value for the parameter, so a
    // method that needs one is refused. As with the wrong count above, the result is null and the
    // reason is logged.
    EXPECT_EQ(behaviour->CallMethodWithOptionalArgument(behaviour->FindMethod("TakeInt"), nullptr, nullptr), nullptr);
    EXPECT_TRUE(log.Contains("Failed to call function TakeInt of class NumberTaker\nCalling function TakeInt with no parameters but the function requires 1."));
}

TEST_F(ScriptComponentTest, DestroyedObjectsAreNullToScripts)
{
    MonoBehaviour* behaviour = AddScriptedGameObject("Held", "Holder");
    // Taken before the destruction: the managed wrapper outlives the native object, and the test
    // is about what scripts see through such a leftover reference.
    MonoObject* gameObjectWrapper = ObjectToScriptObject(&behaviour->GetGameObject());
    ASSERT_NE(gameObjectWrapper, nullptr);
    // A behaviour needs no separate wrapper, since its script instance is the object that scripts
    // see.
    EXPECT_EQ(ObjectToScriptObject(behaviour), behaviour->GetInstance());
    EXPECT_EQ(CallText("Holder", "Describe", {}), "!=null true != not-equals-null name=Held");
    EXPECT_EQ(CallText("Holder", "DescribeObject", { gameObjectWrapper }), "!=null true != not-equals-null name=Held");
    EXPECT_EQ(ToString(gameObjectWrapper), "Held (QuarnEngine.GameObject)");
    EXPECT_EQ(ToString(behaviour->GetInstance()), "Held (ScriptingTests.Holder)");

    DestroyObjectImmediately(&behaviour->GetGameObject());
    // The reference held by the script is not really null, yet each form of null test now says it
    // is, and reading the name raises NullReferenceException.
    EXPECT_EQ(CallText("Holder", "Describe", {}), "==null false == equals-null NullReferenceException[]");
    EXPECT_EQ(CallText("Holder", "DescribeObject", { gameObjectWrapper }), "==null false == equals-null NullReferenceException[]");
    EXPECT_EQ(ToString(gameObjectWrapper), "null");
}

TEST_F(ScriptComponentTest, ABehaviourThatDestroysItselfStopsThere)
{
    MonoBehaviour* behaviour = AddScriptedGameObject("Self", "DestroysItself");
    // Fetched before the frame, because the behaviour is deleted during it and its pointer must
    // not be used afterwards. The game object survives.
    Quarn::GameObject& gameObject = behaviour->GetGameObject();
    PlayerFrame();
    // OnDisable and OnDestroy run nested inside the DestroyImmediate call. The script's own Update
    // then continues to its end, so the engine has to cope with returning into a method whose
    // native object is gone.
    EXPECT_EQ(TakeTrace(), Trace({ "Update", "OnDisable", "OnDestroy", "after DestroyImmediate" }));
    // The one component left is the Transform.
    EXPECT_EQ(gameObject.GetComponentCount(), 1);
    PlayerFrame();
    EXPECT_TRUE(TakeTrace().empty());
}

TEST_F(ScriptComponentTest, AComponentDestroyedInItsOwnAwakeWhileBeingAddedIsGoneAndAddGivesNull)
{
    // Named variables because Mono takes bool arguments by address; they must stay valid during
    // the invoke.
    bool yes = true;
    bool no = false;
    struct Case
    {
        const char* name;
        const char* className;
        bool wholeObject;
        bool byName;
        const char* result;
        Trace trace;
    };
    // The two scripts differ in having an OnEnable. The one that has it gets OnDisable before
    // OnDestroy although no OnEnable was recorded, and the other gets OnDestroy alone. Destroying
    // the component leaves its object with one component, while destroying the whole object leaves
    // nothing.
    const Case cases[] = {
        { "component, with OnEnable", "DestroysItselfInAwake", false, false, "null, object has 1", { "Awake", "OnDisable", "OnDestroy", "after DestroyImmediate" } },
        { "game object, with OnEnable", "DestroysItselfInAwake", true, false, "null, object gone", { "Awake", "OnDisable", "OnDestroy", "after DestroyImmediate" } },
        { "component, no OnEnable", "DestroysItselfInAwakeNoEnable", false, false, "null, object has 1", { "Awake", "OnDestroy", "after DestroyImmediate" } },
        { "game object, no OnEnable", "DestroysItselfInAwakeNoEnable", true, false, "null, object gone", { "Awake", "OnDestroy", "after DestroyImmediate" } },
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        // AddTo takes two parameters in one script and one in the other, and the lookup goes by
        // argument count, so each needs its own call.
        const std::string result = std::string(c.className) == "DestroysItselfInAwake"
                                       ? CallText(c.className, "AddTo", { c.wholeObject ? &yes : &no, c.byName ? &yes : &no })
                                       : CallText(c.className, "AddTo", { c.wholeObject ? &yes : &no });
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(TakeTrace(), c.trace) << c.name;
        EXPECT_TRUE(log.Contains(std::string("Adding 'ScriptingTests.") + c.className + " (Script)' to 'Target': the component was destroyed by its own Awake.")) << c.name;
        // Nothing of it is left to update or start.
        PlayerFrame();
        EXPECT_TRUE(TakeTrace().empty()) << c.name;
        // Clears away the Target object that the component cases leave behind, so the next case
        // starts from nothing.
        DestroyAllObjects();
    }
}

TEST_F(ScriptComponentTest, DestroyStopsTheBehaviourAtOnceAndDestroysItInTheNextPass)
{
    MonoBehaviour* behaviour = AddScriptedGameObject("Later", "DestroysItselfLater");
    // Kept from before the frame for the same reason as with DestroyImmediate: the behaviour does
    // not survive it.
    Quarn::GameObject& gameObject = behaviour->GetGameObject();
    PlayerFrame();
    // Destroyed in the pass right after the update behaviours.
    EXPECT_EQ(TakeTrace(), Trace({ "Update", "OnDisable", "after Destroy True", "OnDestroy" }));
    EXPECT_EQ(gameObject.GetComponentCount(), 1);
    MonoClass* klass = ScriptClass("DestroysItselfLater");
    MonoObject* destroyed = nullptr;
    // Static fields belong to a class within a domain, so Mono reads them through the vtable for
    // that pair. The script keeps its destroyed instance in this field, which lets the test
    // examine it after the native object is gone.
    mono_field_static_get_value(mono_class_vtable(mono_domain_get(), klass), mono_class_get_field_from_name(klass, "destroyed"), &destroyed);
    EXPECT_EQ(CallText("Holder", "DescribeObject", { destroyed }), "==null false == equals-null NullReferenceException[]");
}

TEST_F(ScriptComponentTest, DestroyingAGameObjectStopsItAndItsChildrenButNotDeeper)
{
    MonoBehaviour* root = AddScriptedGameObject("Root", "Lifecycle");
    MonoBehaviour* child = AddScriptedGameObject("Child", "Lifecycle");
    MonoBehaviour* grandchild = AddScriptedGameObject("Grandchild", "Lifecycle");
    TransformOfBehaviour(child)->SetParent(TransformOfBehaviour(root));
    TransformOfBehaviour(grandchild)->SetParent(TransformOfBehaviour(child));
    PlayerFrame();
    TakeTrace();

    // A delay keeps every behaviour running until then.
    DestroyObjectFromScripting(root->GetGameObject().GetInstanceID(), 2.5f);
    // Scheduling a destruction with a delay calls nothing yet, not even OnDisable.
    EXPECT_TRUE(TakeTrace().empty());
    DestroyObjectFromScripting(root->GetGameObject().GetInstanceID(), 0.0f);
    // Without a delay, the object and its direct children are disabled inside the call. The
    // grandchild is left running, and the earlier delayed request does not hold this one back.
    EXPECT_EQ(TakeTrace(), Trace({ "Root OnDisable", "Child OnDisable" }));
    // Root and Child were disabled already and get just OnDestroy. The grandchild is still
    // enabled, so it gets OnDisable first, and it has no Update line because it is destroyed
    // before its turn in the update pass.
    PlayerFrame();
    // The grandchild runs its fixed update before the pass that destroys the hierarchy.
    EXPECT_EQ(TakeTrace(), Trace({ "Grandchild FixedUpdate", "Root OnDestroy", "Child OnDestroy", "Grandchild OnDisable", "Grandchild OnDestroy" }));
    // Unknown and null IDs do nothing.
    DestroyObjectFromScripting(0, 0.0f);
    DestroyObjectFromScripting(-999999, 0.0f);
}

TEST_F(ScriptComponentTest, RequiredScriptsAreAddedFirst)
{
    // A requirement of a base class holds for its subclasses too.
    for (const char* className : { "NeedsRequired", "InheritsNeedsRequired" })
    {
        SCOPED_TRACE(className);
        Script("Required");
        MonoBehaviour* behaviour = AddScriptedGameObject("Needs", className);
        Quarn::GameObject& gameObject = behaviour->GetGameObject();
        // The Transform is at index 0, the required script at 1 and the script that asked for it
        // at 2. The requirement must be in place before the dependent component is added.
        ASSERT_EQ(gameObject.GetComponentCount(), 3);
        MonoBehaviour* required = AsMonoBehaviour(gameObject.GetComponentPtrAtIndex(1));
        ASSERT_NE(required, nullptr);
        EXPECT_EQ(required->GetClass(), ScriptClass("Required"));
        EXPECT_EQ(gameObject.GetComponentPtrAtIndex(2), behaviour);
        std::string error;
        // The dependency also works in the other direction: the required component cannot be
        // removed while the other is present, and the error names both. For the inherited
        // requirement it names the subclass that is attached.
        EXPECT_FALSE(CanRemoveComponent(*required, error));
        EXPECT_EQ(error, std::string("Can't remove Required (Script) because ") + className + " (Script) depends on it");
    }
    // A script that requires nothing gets nothing more.
    EXPECT_EQ(AddScriptedGameObject("Alone", "Required")->GetGameObject().GetComponentCount(), 2);
}

TEST_F(ScriptComponentTest, DataScriptsGetOnEnableBeforeAwake)
{
    // Produced directly and never attached to a game object, as suits a script that holds data.
    // Its calls come in the opposite order to those of a component, which gets Awake first.
    MonoBehaviour* data = static_cast<MonoBehaviour*>(Object::Produce(MonoBehaviour::GetClassIDStatic()));
    data->SetScript(PPtr<MonoScript>(Script("DataScript")));
    ResetAndAwakeObject(*data);
    EXPECT_EQ(TakeTrace(), Trace({ "Data OnEnable", "Data Awake" }));
    // The behaviour stays enabled after this, which is why PrepareForUnload calls OnDisable a
    // second time.
    EXPECT_TRUE(data->WillUnloadScriptableObject());
    EXPECT_EQ(TakeTrace(), Trace({ "Data OnDisable" }));
    EXPECT_TRUE(data->PrepareForUnload());
    EXPECT_EQ(TakeTrace(), Trace({ "Data OnDisable" }));
    // Disabled, it is deleted without a call.
    data->SetEnabled(false);
    EXPECT_TRUE(data->PrepareForUnload());
    // The trace was last emptied before SetEnabled, so this also shows that disabling a data
    // script makes no call of its own.
    EXPECT_TRUE(TakeTrace().empty());

    // Made with new in a script: bound to a new native behaviour, with a warning.
    LogCapture log;
    // The object is usable and its name is empty, since nothing has set one.
    EXPECT_EQ(CallText("DataScripts", "MadeWithNew", {}), "!=null true != not-equals-null name=");
    EXPECT_TRUE(log.Contains("ScriptingTests.DataScript must be instantiated using the ScriptableObject.CreateInstance method instead of new DataScript."));
    EXPECT_EQ(TakeTrace(), Trace({ "Data OnEnable", "Data Awake" }));
    // With no script registered for the class there is nothing to bind to, so the new object
    // behaves like a destroyed one: equal to null, and raising when its name is read.
    EXPECT_EQ(CallText("DataScripts", "UnregisteredMadeWithNew", {}), "==null false == equals-null NullReferenceException[]");
    EXPECT_TRUE(log.Contains("Instance of UnregisteredData couldn't be created because there is no script with that name."));
}

TEST_F(ScriptComponentTest, FindObjectsOfTypeKeepsActiveUnhiddenObjectsInIDOrder)
{
    MonoBehaviour* first = AddScriptedGameObject("First", "Lifecycle");
    MonoBehaviour* second = AddScriptedGameObject("Second", "Lifecycle");
    AddScriptedGameObject("Third", "Lifecycle")->GetGameObject().Deactivate(kNormalDeactivate);
    AddScriptedGameObject("Fourth", "UpdateOnly");
    EXPECT_EQ(CallStatic("Searches", "CountOf", { TypeOf("Lifecycle") }) != nullptr, true);
    // An int result comes back boxed. mono_object_unbox points into the managed object, so the
    // value is copied out at once.
    const auto count = [](const char* className) { return *static_cast<int*>(mono_object_unbox(CallStatic("Searches", "CountOf", { TypeOf(className) }))); };
    // Third has the same script but its object is inactive, so two of the three are found.
    EXPECT_EQ(count("Lifecycle"), 2);
    EXPECT_EQ(count("UpdateOnly"), 1);
    // Newer run-time objects have lower instance IDs.
    EXPECT_EQ(CallText("Searches", "FirstName", { TypeOf("Lifecycle") }), "Second (ScriptingTests.Lifecycle)");
    // Hiding the second object removes it from the search while it stays active, which leaves
    // First as the first match.
    CallStatic("Searches", "Hide", { second->GetInstance() });
    EXPECT_EQ(count("Lifecycle"), 1);
    EXPECT_EQ(CallText("Searches", "FirstName", { TypeOf("Lifecycle") }), "First (ScriptingTests.Lifecycle)");
    EXPECT_EQ(CallText("Searches", "FirstName", { TypeOf("DerivedUpdate") }), "none");
    (void)first;

    LogCapture log;
    // A type that is not an engine object gives -1, distinct from the 0 of a valid type without
    // objects.
    EXPECT_EQ(count("NotABehaviour"), -1);
    EXPECT_TRUE(log.Contains("FindAllObjectsOfType: The type has to be derived from QuarnEngine.Object. Type is NotABehaviour."));
    // Called natively because the null type is the point of the check. The result is null, not an
    // empty array.
    EXPECT_EQ(FindAllObjectsOfType(nullptr, kFindActiveSceneObjects), nullptr);
    EXPECT_TRUE(log.Contains("FindAllObjectsOfType: Invalid Type"));
}

TEST_F(ScriptComponentTest, AComponentWithoutAGameObjectHasNoneAndRaisesWhereItNeedsOne)
{
    MonoBehaviour* attached = AddScriptedGameObject("Owner", "Holder");
    // Produced without a game object, a state that components added in the usual way are not in.
    Transform* detached = static_cast<Transform*>(Object::Produce(Transform::GetClassIDStatic()));
    const std::string noGameObject = "QuarnException[The component is not attached to any game object!]";
    // Asking for the game object answers null, while transform, tag and GetComponent need the
    // owner and raise an exception.
    EXPECT_EQ(CallText("ObjectChecks", "DescribeOwner", { ObjectToScriptObject(detached) }),
        "gameObject=null transform=" + noGameObject + " tag=" + noGameObject + " GetComponent=" + noGameObject);
    // These tests register no tag names: tag 0 has none.
    EXPECT_EQ(CallText("ObjectChecks", "DescribeOwner", { ObjectToScriptObject(TransformOfBehaviour(attached)) }),
        "gameObject=Owner transform=found tag=QuarnException[GameObject has undefined tag!] GetComponent=found");
    DeleteObjectLowLevel(detached);
}

TEST_F(ScriptComponentTest, ObjectCallsOnADestroyedObjectRaiseOrDoNothing)
{
    ScriptingProbe* probe = NewProbe("probe");
    // The wrapper must be obtained while the native object exists; afterwards it is the only
    // handle left.
    MonoObject* wrapper = ObjectToScriptObject(probe);
    DeleteObjectLowLevel(probe);
    MonoObject* exception = nullptr;
    void* args[] = { wrapper };
    // Invoked directly and not through CallStatic, which would report the expected exception as a
    // failure.
    mono_runtime_invoke(ScriptMethod("Searches", "Hide", 1), nullptr, args, &exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_STREQ(mono_class_get_name(mono_object_get_class(exception)), "NullReferenceException");
    // Destroy and DestroyImmediate of a destroyed object or null do nothing.
    Object_Destroy(wrapper, 0.0f);
    // There is nothing to compare here: the test passes if each of these calls returns.
    Object_Destroy(nullptr, 0.0f);
    Object_DestroyImmediate(wrapper, false);
    Object_DestroyImmediate(nullptr, false);
}

TEST_F(ScriptComponentTest, StoredFormRoundTripsAndReadingAssignsTheScript)
{
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(Object::Produce(MonoBehaviour::GetClassIDStatic()));
    behaviour->SetScript(PPtr<MonoScript>(Script("UpdateOnly")));
    behaviour->SetName("Stored");
    std::vector<UInt8> bytes = WriteObjectBytes(*behaviour);
    // A blank behaviour: whatever it has after the read must have come from the stored bytes.
    MonoBehaviour* copy = static_cast<MonoBehaviour*>(Object::Produce(MonoBehaviour::GetClassIDStatic()));
    {
        MemoryCacher cache(bytes);
        BinaryReadTransfer transfer;
        transfer.Init(cache, 0, static_cast<int>(bytes.size()));
        copy->TransferBinaryRead(transfer);
        // Reading must use up exactly what writing produced. A mismatch would mean that the two
        // directions disagree about the fields.
        EXPECT_EQ(transfer.End(), static_cast<int>(bytes.size()));
        EXPECT_FALSE(transfer.DidReadFail());
    }
    EXPECT_EQ(copy->GetScript(), behaviour->GetScript());
    EXPECT_STREQ(copy->GetName(), "Stored");
    // The instance exists straight after the read, without an Awake, so reading the script
    // reference is enough to build it.
    EXPECT_NE(copy->GetInstance(), nullptr);
    EXPECT_EQ(copy->GetClass(), ScriptClass("UpdateOnly"));
    const std::vector<UInt8> again = WriteObjectBytes(*copy);
    // Writing the copy again must give identical bytes, which also covers stored fields that are
    // not compared one by one above.
    EXPECT_EQ(again, bytes);

    TypeTree tree;
    GenerateObjectTypeTree(*behaviour, tree);
    std::vector<std::string> names;
    for (const TypeTree& child : tree.m_Children)
        names.push_back(child.m_Name);
    // Fixes both the names and the order of the top-level stored fields, so adding, renaming or
    // moving one fails here.
    EXPECT_EQ(names, std::vector<std::string>({ "m_GameObject", "m_Enabled", "m_Script", "m_Name" }));
}
} // namespace ScriptingTest::MonoBehaviourTests
