// The animation component with scripts: the event walk with handlers that
// write down, stop and destroy, fields of scripts driven by curves, and the
// managed Animation and AnimationState API.

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationManager.h"
#include "Runtime/Animation/Tests/AnimationTestBuilders.h"
#include "Runtime/BaseClasses/NotificationManager.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptObjectConversion.h"
#include "Runtime/Mono/Tests/ScriptingTestEnvironment.h"

#include <gtest/gtest.h>

#include <mono/metadata/appdomain.h>
#include <mono/metadata/class.h>
#include <mono/metadata/object.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace ScriptingTest::AnimationScriptingTests
{

namespace
{
typedef std::vector<std::string> Trace;

// A global, so its constructor receives the class list during static initialisation, before the
// tests run.
const ExtraClasses gAnimationClasses([] {
    RegisterObjectClass<NotificationManager>();
    RegisterObjectClass<AnimationClip>();
    RegisterObjectClass<Animation>();
    RegisterObjectClass<AnimationManager>();
});

class AnimationScriptingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The managers stay in the table after a test, since TearDown leaves them alone. The null
        // checks keep a later test from replacing them.
        ManagerTable& table = GetManagerTable();
        if (table.managers[kNotificationManager] == nullptr)
            table.managers[kNotificationManager] = static_cast<GameManager*>(Object::Produce(NotificationManager::GetClassIDStatic()));
        if (table.managers[kAnimationManager] == nullptr)
            table.managers[kAnimationManager] = static_cast<GameManager*>(Object::Produce(AnimationManager::GetClassIDStatic()));
        // Static fields of the scripts keep their values from one test to the next. The events in
        // these tests have positive times, so -1 matches none of them, and a null victim leaves
        // nothing to destroy.
        SetStatic("StepStopper", "stopAt", -1.0f);
        SetStaticObject("StepDestroyer", "victim", nullptr);
        TakeTrace();
    }

    void TearDown() override
    {
        // Game objects go first, so no animation component is left holding a clip when the clips
        // are deleted. The IDs are collected before the first deletion, so the search does not run
        // over a changing set.
        DestroyAllObjects();
        std::vector<int> clips;
        Object::FindAllDerivedObjectIDs(AnimationClip::GetClassIDStatic(), &clips);
        for (int id : clips)
            DeleteObjectLowLevel(Object::IDToPointer(id));
    }

    // A game object with a script behaviour of each class, in order.
    static Quarn::GameObject& Scripted(const char* name, std::initializer_list<const char*> classNames)
    {
        // The first name creates the game object, so the list must not be empty. The others become
        // further components in list order.
        auto it = classNames.begin();
        Quarn::GameObject& gameObject = AddScriptedGameObject(name, *it)->GetGameObject();
        for (++it; it != classNames.end(); ++it)
        {
            std::string error;
            AddComponent(gameObject, MonoBehaviour::GetClassIDStatic(), Script(*it), error);
            EXPECT_EQ("", error);
        }
        return gameObject;
    }

    // Without a default clip the component has nothing for a plain Play() to start; clips in the
    // list are then reached by name.
    static Animation& AddAnimation(Quarn::GameObject& gameObject, std::initializer_list<AnimationClip*> clips, AnimationClip* defaultClip = nullptr)
    {
        return AddAnimationComponent(gameObject, clips, defaultClip);
    }

    // A clip of range [0, end] with a Step event at each time, its parameter
    // the time.
    static AnimationClip* Stepping(const char* name, float end, int wrapMode, std::initializer_list<float> events)
    {
        ClipBuilder builder(name, wrapMode);
        // The curve gives the clip its range and makes x equal to the time: at 0.5 seconds x is
        // 0.5. A pose can so be checked against the time directly.
        builder.Position("", { { 0.0f, Vector3f(0, 0, 0) }, { end, Vector3f(end, 0, 0) } });
        // The time doubles as the event's float parameter, which is how a trace line such as "Step
        // 0.1" tells which event fired.
        for (float time : events)
            builder.Event(time, "Step", time);
        return builder.Build();
    }

    // One frame of the scripts' loop, then the animation manager's frame update.
    static void Frame(double seconds)
    {
        // The scripts' frame comes first because it moves the clock on; the manager's update then
        // advances the states by that step and fires their events.
        PlayerFrame(seconds);
        GetAnimationManagerPtr()->Update();
    }

    // Calls a static method of the script class AnimationApi, hence the null target. Following
    // Mono's convention, objects are passed as their MonoObject pointer and value types, such as a
    // float, by the address of the value.
    static MonoObject* Invoke(const char* methodName, std::initializer_list<void*> arguments)
    {
        // The number of arguments picks the method, so the list must match the script's signature
        // in length.
        MonoMethod* method = ScriptMethod("AnimationApi", methodName, static_cast<int>(arguments.size()));
        EXPECT_NE(method, nullptr) << methodName;
        std::vector<void*> args(arguments);
        // A managed exception comes back through this pointer instead of unwinding through native
        // code, and it fails the test that made the call.
        MonoObject* exception = nullptr;
        MonoObject* result = mono_runtime_invoke(method, nullptr, args.empty() ? nullptr : args.data(), &exception);
        EXPECT_EQ(exception, nullptr) << methodName;
        return result;
    }

    // For a field of a value type Mono wants the address of the value. The field must be a float,
    // since its bytes are copied as they are.
    static void SetStatic(const char* className, const char* field, float value)
    {
        MonoClass* klass = ScriptClass(className);
        mono_field_static_set_value(mono_class_vtable(mono_domain_get(), klass), mono_class_get_field_from_name(klass, field), &value);
    }

    // For a field of a reference type Mono takes the object pointer itself, not its address; null
    // clears the field.
    static void SetStaticObject(const char* className, const char* field, MonoObject* value)
    {
        MonoClass* klass = ScriptClass(className);
        mono_field_static_set_value(mono_class_vtable(mono_domain_get(), klass), mono_class_get_field_from_name(klass, field), value);
    }
};
} // namespace

TEST_F(AnimationScriptingTest, ALoopFiresTheEventsToItsEndThenFromItsStart)
{
    Quarn::GameObject& mascot = Scripted("Mascot", { "StepRecorder" });
    Animation& animation = AddAnimation(mascot, { Stepping("Walk", 2.0f, kWrapModeLoop, { 0.1f, 0.3f, 1.95f }) });
    animation.PlayByName("Walk", kPlayStopSameLayer);
    AnimationState& walk = *animation.FindStateByName("Walk");
    // Jumping to 1.9 does not fire the events at 0.1 and 0.3 that were skipped. The frame then
    // reaches 2.2, which wraps to 0.2: it passes 1.95 before the end and 0.1 after the restart.
    walk.SetTime(1.9);
    Frame(0.3);
    EXPECT_EQ(TakeTrace(), (Trace{ "Mascot Step 1.95", "Mascot Step 0.1" }));
    EXPECT_NEAR(walk.GetWrappedTime(), 0.2f, 1e-5f);

    // The walk goes on from there.
    Frame(0.15);
    // From 0.2 to 0.35 only the event at 0.3 lies on the way; the one at 0.1 is not fired a second
    // time.
    EXPECT_EQ(TakeTrace(), (Trace{ "Mascot Step 0.3" }));
}

TEST_F(AnimationScriptingTest, AHandlerThatStopsItsStateEndsTheWalk)
{
    Quarn::GameObject& mascot = Scripted("Mascot", { "StepStopper" });
    Animation& animation = AddAnimation(mascot, { Stepping("Jump", 1.0f, kWrapModeLoop, { 0.1f, 0.2f }) });
    SetStatic("StepStopper", "stopAt", 0.1f);
    animation.PlayByName("Jump", kPlayStopSameLayer);
    // One step of 0.3 covers both events. The handler stops the state at 0.1, so the event at 0.2
    // must not fire although the step had already passed it.
    Frame(0.3);
    EXPECT_EQ(TakeTrace(), (Trace{ "Mascot Step 0.1" }));
    AnimationState& jump = *animation.FindStateByName("Jump");
    // Stopping also rewinds: the rest of the step is not added to the time after the handler
    // returns.
    EXPECT_FALSE(jump.IsEnabled());
    EXPECT_EQ(jump.GetWrappedTime(), 0.0f);
    EXPECT_EQ(jump.GetTime(), 0.0);
}

TEST_F(AnimationScriptingTest, PingPongPassesAnEventOnTheWayThereAndBack)
{
    Quarn::GameObject& mascot = Scripted("Mascot", { "StepRecorder" });
    Animation& animation = AddAnimation(mascot, { Stepping("Nod", 1.0f, kWrapModePingPong, { 0.2f, 0.8f }) });
    animation.PlayByName("Nod", kPlayStopSameLayer);
    // Times run on while the position folds back at 1. From 0.6 the frames reach 0.9, 1.1, 1.3,
    // 1.6 and 1.9, which are the positions 0.9, 0.9, 0.7, 0.4 and 0.1.
    animation.FindStateByName("Nod")->SetTime(0.6);
    // Frames stay under the time manager's largest step (1/3 s).
    Frame(0.3);
    EXPECT_EQ(TakeTrace(), (Trace{ "Mascot Step 0.8" })) << "towards the end";
    // The step from 0.9 to 1.1 turns at the end and lies wholly above 0.8, so it passes no event.
    Frame(0.2);
    EXPECT_EQ(TakeTrace(), Trace{}) << "turning at the end";
    Frame(0.2);
    EXPECT_EQ(TakeTrace(), (Trace{ "Mascot Step 0.8" })) << "on the way back";
    Frame(0.3);
    Frame(0.3);
    EXPECT_EQ(TakeTrace(), (Trace{ "Mascot Step 0.2" })) << "down towards the start";
}

TEST_F(AnimationScriptingTest, AComponentDestroyedByAHandlerIsNotUpdatedAfterIt)
{
    Quarn::GameObject& first = Scripted("First", { "StepDestroyer" });
    Quarn::GameObject& second = Scripted("Second", { "StepRecorder" });
    Animation& firstAnimation = AddAnimation(first, { Stepping("A", 1.0f, kWrapModeLoop, { 0.1f }) });
    Animation& secondAnimation = AddAnimation(second, { Stepping("B", 1.0f, kWrapModeLoop, { 0.1f }) });
    firstAnimation.PlayByName("A", kPlayStopSameLayer);
    secondAnimation.PlayByName("B", kPlayStopSameLayer);
    // The first object's handler destroys the animation of the second while the manager is still
    // in its update. The second has an event at 0.1 as well, so a stale visit would show in the
    // trace.
    SetStaticObject("StepDestroyer", "victim", ObjectToScriptObject(&secondAnimation));
    Frame(0.2);
    EXPECT_EQ(TakeTrace(), (Trace{ "First Step 0.1" }));
    // The component behind secondAnimation is gone, so the check asks the game object instead of
    // using the reference.
    EXPECT_EQ(second.QueryComponent<Animation>(), nullptr);
    EXPECT_EQ(GetAnimationManagerPtr()->GetAnimationCount(), 1u);
}

TEST_F(AnimationScriptingTest, AHandlerThatDestroysItsOwnComponentEndsItsUpdate)
{
    Quarn::GameObject& first = Scripted("First", { "StepDestroyer" });
    Quarn::GameObject& second = Scripted("Second", { "StepRecorder" });
    // Both events lie within the step of 0.2. The first one's handler destroys the component, so
    // the event at 0.15 must be dropped with it.
    Animation& firstAnimation = AddAnimation(first, { Stepping("A", 1.0f, kWrapModeLoop, { 0.1f, 0.15f }) });
    Animation& secondAnimation = AddAnimation(second, { Stepping("B", 1.0f, kWrapModeLoop, { 0.1f }) });
    firstAnimation.PlayByName("A", kPlayStopSameLayer);
    secondAnimation.PlayByName("B", kPlayStopSameLayer);
    SetStaticObject("StepDestroyer", "victim", ObjectToScriptObject(&firstAnimation));
    Frame(0.2);
    // The manager goes on to the second object even though the component it was just updating has
    // vanished.
    EXPECT_EQ(TakeTrace(), (Trace{ "First Step 0.1", "Second Step 0.1" }));
    EXPECT_EQ(first.QueryComponent<Animation>(), nullptr);
}

TEST_F(AnimationScriptingTest, ScriptsPlayCrossFadeStopAndLookUpStates)
{
    AnimationClip* idle = Stepping("Idle", 1.0f, kWrapModeLoop, {});
    Quarn::GameObject& mascot = Scripted("Mascot", { "StepRecorder" });
    Animation& animation = AddAnimation(mascot, { idle, Stepping("Walk", 1.0f, kWrapModeLoop, {}) }, idle);
    LogCapture log;
    Invoke("PlayAndLookUp", { ObjectToScriptObject(&animation) });
    EXPECT_EQ(TakeTrace(), (Trace{ "Play() True", "Play(Missing) True", "indexer True same object True", "missing True", "walk at 2", "count 2" }));
    // The lookups in the script log nothing; the one entry comes from playing the missing name.
    // The assertion guards the reads of the first entry below.
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].type, kLogTypeError);
    EXPECT_EQ(log.Entries()[0].message, "The animation state Missing could not be played because it couldn't be found!\nPlease attach an animation "
                                        "clip with the name 'Missing' or call this function only for existing animations.");

    AnimationState& walk = *animation.FindStateByName("Walk");
    EXPECT_EQ(walk.GetLayer(), 2) << "set from the script";
    // Changing the layer just marks the states for sorting. No frame runs in this test, so the
    // mark is still there to be seen.
    EXPECT_EQ(walk.GetDirtyBits() & AnimationState::kResortDirty, AnimationState::kResortDirty);
    EXPECT_FALSE(animation.IsPlaying()) << "stopped from the script";
}

TEST_F(AnimationScriptingTest, EnumerationFollowsTheStateListInItsSortedOrder)
{
    Quarn::GameObject& mascot = Scripted("Mascot", { "StepRecorder" });
    Animation& animation = AddAnimation(mascot, { Stepping("Idle", 1.0f, kWrapModeLoop, {}), Stepping("Walk", 1.0f, kWrapModeLoop, {}),
                                                  Stepping("Wave", 1.0f, kWrapModeLoop, {}) });
    MonoObject* wrapper = ObjectToScriptObject(&animation);
    Invoke("Enumerate", { wrapper });
    EXPECT_EQ(TakeTrace(), (Trace{ "Idle=0 Walk=1 Wave=2" })) << "as built";

    animation.FindStateByName("Walk")->SetLayer(1);
    // The new layer alone does not reorder the list. A state has to play and a frame has to sample
    // it before the order changes.
    animation.PlayByName("Idle", kPlayStopSameLayer);
    Frame(0.02);
    Invoke("Enumerate", { wrapper });
    // Walk leads with layer 1. Wave and Idle share layer 0, where the greater name comes first.
    EXPECT_EQ(TakeTrace(), (Trace{ "Idle=2 Walk=0 Wave=1" })) << "after a sample: the higher layer, then names from the greatest";
}

TEST_F(AnimationScriptingTest, AnIndexOutsideTheStatesRaisesTheEnginesException)
{
    Quarn::GameObject& mascot = Scripted("Mascot", { "StepRecorder" });
    Animation& animation = AddAnimation(mascot, { Stepping("Idle", 1.0f, kWrapModeLoop, {}), Stepping("Walk", 1.0f, kWrapModeLoop, {}) });
    Invoke("OutOfBounds", { ObjectToScriptObject(&animation) });
    // Both bad accesses end in an exception the script can catch, and the state count below shows
    // that neither of them changed the list.
    EXPECT_EQ(TakeTrace(), (Trace{ "QuarnException Animation State out of bounds!", "QuarnException Animation State out of bounds!" }));
    EXPECT_EQ(animation.GetStateCount(), 2);
}

TEST_F(AnimationScriptingTest, TheWrapperOfADeletedStateRaisesNullReference)
{
    Quarn::GameObject& mascot = Scripted("Mascot", { "StepRecorder" });
    Animation& animation = AddAnimation(mascot, { Stepping("Idle", 1.0f, kWrapModeLoop, {}), Stepping("Walk", 1.0f, kWrapModeLoop, {}) });
    animation.PlayByName("Idle", kPlayStopSameLayer);
    // Queueing adds a clone of a state, which makes three out of two, and the script keeps the
    // clone's wrapper in managed memory.
    Invoke("QueueAndKeep", { ObjectToScriptObject(&animation) });
    EXPECT_EQ(TakeTrace(), (Trace{ "kept True" }));
    ASSERT_EQ(animation.GetStateCount(), 3);

    // Stopping drops the queued clone, and the count is taken after a frame update. The wrapper
    // now outlives its native state.
    animation.Stop();
    Frame(0.02);
    ASSERT_EQ(animation.GetStateCount(), 2) << "the dropped clone is deleted";
    Invoke("UseKept", {});
    // The kept wrapper compares equal to null, and using it raises a managed exception instead of
    // reaching freed memory.
    EXPECT_EQ(TakeTrace(), (Trace{ "kept == null True", "NullReferenceException" }));
}

TEST_F(AnimationScriptingTest, PlayingWithoutADefaultClipAnswersFalseQuietly)
{
    Quarn::GameObject& mascot = Scripted("Mascot", { "StepRecorder" });
    Animation& animation = AddAnimation(mascot, { Stepping("Idle", 1.0f, kWrapModeLoop, {}) });
    LogCapture log;
    Invoke("PlayWithoutDefault", { ObjectToScriptObject(&animation) });
    EXPECT_EQ(TakeTrace(), (Trace{ "Play() False" }));
    // Having no default clip is a normal answer, unlike a name that cannot be found, which logs an
    // error.
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(AnimationScriptingTest, ScriptsPoseAGameObjectFromAClip)
{
    Quarn::GameObject& mascot = Scripted("Mascot", { "StepRecorder" });
    // The clip is sampled straight onto the game object, which has no animation component here.
    AnimationClip* clip = Stepping("Slide", 2.0f, kWrapModeOnce, {});
    float time = 0.5f;
    Invoke("Sample", { ObjectToScriptObject(&mascot), ObjectToScriptObject(clip), &time });
    EXPECT_NEAR(mascot.QueryComponent<Transform>()->GetLocalPosition().x, 0.5f, 1e-5f);
    // 7 lies past the clip's end at 2, and a clip that plays once holds its last key, so x stays
    // at 2.
    time = 7.0f;
    Invoke("Sample", { ObjectToScriptObject(&mascot), ObjectToScriptObject(clip), &time });
    EXPECT_NEAR(mascot.QueryComponent<Transform>()->GetLocalPosition().x, 2.0f, 1e-5f) << "clamped by the clip's mode";
}

TEST_F(AnimationScriptingTest, FieldsOfAScriptFollowTheirCurves)
{
    Quarn::GameObject& lamp = Scripted("Lamp", { "StepRecorder", "Glow" });
    // Both behaviours share one class ID, so a curve also names the script it belongs to.
    Object* glow = Script("Glow");
    const int script = kAnimatedScriptClassID;
    // Intensity rises by 2 per second and lit holds 0.5, which a bool field takes as true. The
    // curve for count meets an int field, and the last one names a script without that field, so
    // two of the four are bound.
    AnimationClip* clip = ClipBuilder("Flicker", kWrapModeLoop)
                              .Float("", "intensity", script, { { 0.0f, 0.0f }, { 2.0f, 4.0f } }, glow)
                              .Float("", "lit", script, { { 0.0f, 0.5f }, { 2.0f, 0.5f } }, glow)
                              .Float("", "count", script, { { 0.0f, 3.0f }, { 2.0f, 3.0f } }, glow)
                              .Float("", "intensity", script, { { 0.0f, 9.0f }, { 2.0f, 9.0f } }, Script("StepRecorder"))
                              .Build();
    Animation& animation = AddAnimation(lamp, { clip });
    animation.PlayByName("Flicker", kPlayStopSameLayer);
    Frame(0.25);
    Frame(0.25);
    EXPECT_EQ(animation.GetBoundCurves().size(), 2u) << "an int field and a script without the field are not bound";

    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(lamp.QueryScriptComponent(kAnimatedScriptClassID, glow));
    ASSERT_NE(behaviour, nullptr);
    MonoObject* instance = behaviour->GetInstance();
    MonoClass* klass = mono_object_get_class(instance);
    float intensity = 0.0f;
    mono_field_get_value(instance, mono_class_get_field_from_name(klass, "intensity"), &intensity);
    // Mono copies the field's raw bytes, so the local must have the size of a managed bool.
    MonoBoolean lit = 0;
    mono_field_get_value(instance, mono_class_get_field_from_name(klass, "lit"), &lit);
    // Starts at -1 so that the 0 expected below can only come from the field itself, which the
    // curve's 3 did not reach.
    int count = -1;
    mono_field_get_value(instance, mono_class_get_field_from_name(klass, "count"), &count);
    const float time = animation.FindStateByName("Flicker")->GetWrappedTime();
    // Makes sure the time has really advanced; at time 0 the intensity check would also pass for a
    // field that was not driven.
    EXPECT_GT(time, 0.4f);
    EXPECT_NEAR(intensity, 2.0f * time, 1e-5f);
    EXPECT_EQ(lit, 1);
    EXPECT_EQ(count, 0);
}
} // namespace ScriptingTest::AnimationScriptingTests
