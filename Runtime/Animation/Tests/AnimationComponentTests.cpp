// The Animation component: which states play, fade, queue and stop, the
// messages of its play operations, the final sample, the manager's lists and
// culling.

#include "Runtime/Animation/Tests/AnimationTestSupport.h"

#include "Runtime/BaseClasses/SceneNode.h"
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Camera/Culler.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include "Runtime/Serialize/TypeTree.h"

#include <functional>
#include <string>
#include <vector>

namespace
{
const std::string kNotFound = "could not be played because it couldn't be found!\nPlease attach an animation clip with the name";

// The clips these tests use make the pose readable as a time: the object's x equals the clip time,
// so an expected position can be worked out from the clock alone.
class AnimationComponentTest : public AnimationTest
{
protected:
    // A clip moving the animated object along x from 0 to end over [0, end].
    static AnimationClip* Slide(const char* name, float end, int wrapMode = kWrapModeDefault)
    {
        // The last key has x equal to its own time, so the object moves one unit per second
        // whatever the length. A clip of 5 seconds sampled at 0.4 puts x at 0.4.
        return ClipBuilder(name, wrapMode).Position("", { { 0.0f, Vector3f(0, 0, 0) }, { end, Vector3f(end, 0, 0) } }).Build();
    }

    // Gives the names in the component's current order, so one comparison shows both which states
    // were deleted and how the rest were sorted. It reads GetStates, which does not build states,
    // so an unused component gives an empty list.
    static std::vector<std::string> Names(const Animation& animation)
    {
        std::vector<std::string> names;
        for (const AnimationState* state : animation.GetStates())
            names.push_back(state->GetName());
        return names;
    }

    // The local position is read, so a parent's placement does not enter. The object must have a
    // Transform, since the result of the query is used unchecked.
    static float X(Quarn::GameObject& gameObject) { return gameObject.QueryComponent<Transform>()->GetLocalPosition().x; }
};
} // namespace

// GetStates only looks at the list while GetStateCount builds it. The checks for an empty
// component therefore have to stand before the first call of GetStateCount.
TEST_F(AnimationComponentTest, StatesAreBuiltOnFirstUseOnePerClip)
{
    AnimationClip* walk = Slide("Walk", 1.0f, kWrapModeLoop);
    AnimationClip* idle = Slide("Idle", 1.0f);
    Quarn::GameObject& mascot = MakeObject("Mascot");
    Animation& animation = AddAnimation(mascot, { walk, nullptr, idle, walk });
    // Set while there are no states yet, so that the clip without a mode of its own takes this one
    // when its state is built.
    animation.SetWrapMode(kWrapModeClampForever);
    EXPECT_TRUE(animation.GetStates().empty());
    EXPECT_EQ(m_Manager->GetAnimationCount(), 0u) << "a component without states is in no list";

    ASSERT_EQ(animation.GetStateCount(), 3) << "a missing clip is skipped; a clip named twice gives two states";
    EXPECT_EQ(Names(animation), (std::vector<std::string>{ "Walk", "Idle", "Walk" }));
    EXPECT_EQ(animation.GetStateAtIndex(0)->GetWrapMode(), kWrapModeLoop) << "the clip's own mode";
    EXPECT_EQ(animation.GetStateAtIndex(1)->GetWrapMode(), kWrapModeClampForever) << "the component's for a clip without one";
    // One past the last of the three states: an index out of range gives null.
    EXPECT_EQ(animation.GetStateAtIndex(3), nullptr);
    // Two states are called Walk, and the lookup by name returns the first in the current order.
    EXPECT_EQ(animation.FindStateByName("Walk"), animation.GetStateAtIndex(0));
    EXPECT_EQ(animation.FindStateByClip(idle), animation.GetStateAtIndex(1));
    // Names are compared with their case.
    EXPECT_EQ(animation.FindStateByName("walk"), nullptr);
    EXPECT_EQ(m_Manager->GetAnimationCount(), 1u);

    // Clips given later change nothing while states exist.
    animation.SetClips({ PPtr<AnimationClip>(idle) });
    EXPECT_EQ(animation.GetStateCount(), 3);
}

// Playing without a fade acts inside the call itself, so the checks after playing B run without an
// update in between.
TEST_F(AnimationComponentTest, PlayingWithoutAFadeStopsTheOtherStatesOfTheLayerAtOnce)
{
    Animation& animation = AddAnimation(MakeObject("Mascot"), { Slide("A", 2.0f, kWrapModeLoop), Slide("B", 2.0f, kWrapModeLoop) });
    AnimationState& a = *animation.FindStateByName("A");
    AnimationState& b = *animation.FindStateByName("B");
    EXPECT_TRUE(animation.PlayByName("A", kPlayStopSameLayer));
    // UpdateAt takes a point on the clock, not a step: 0.5 followed by 0.75 advances the state by
    // 0.25.
    UpdateAt(animation, 0.5);
    EXPECT_NEAR(a.GetTime(), 0.5, 1e-6);

    // A state that plays is not restarted by playing it again.
    animation.PlayByName("A", kPlayStopSameLayer);
    // Had the second play rewound A, its time would now be 0.25, not 0.75.
    UpdateAt(animation, 0.75);
    EXPECT_NEAR(a.GetTime(), 0.75, 1e-6);

    animation.PlayByName("B", kPlayStopSameLayer);
    EXPECT_FALSE(a.IsEnabled());
    // A state pushed out by another is rewound and loses its weight too, so it starts from nothing
    // when it is next faded in.
    EXPECT_EQ(a.GetTime(), 0.0);
    EXPECT_EQ(a.GetWeight(), 0.0f);
    EXPECT_TRUE(b.IsEnabled());
    EXPECT_EQ(b.GetWeight(), 1.0f);
}

// The fade begins at 0.1 and lasts 0.3, so it ends at 0.4. The updates fall at half of it, shortly
// before its end and after its end.
TEST_F(AnimationComponentTest, ACrossFadeMovesBothWeightsOverItsLength)
{
    Animation& animation = AddAnimation(MakeObject("Mascot"), { Slide("A", 5.0f, kWrapModeLoop), Slide("B", 5.0f, kWrapModeLoop) });
    AnimationState& a = *animation.FindStateByName("A");
    AnimationState& b = *animation.FindStateByName("B");
    animation.PlayByName("A", kPlayStopSameLayer);
    UpdateAt(animation, 0.1);

    animation.CrossFadeByName("B", 0.3f, kPlayStopSameLayer);
    EXPECT_TRUE(b.IsEnabled());
    // Fade speed is weight per second: A goes from 1 to 0 in 0.3 s, about -3.33, and B makes the
    // opposite way.
    EXPECT_NEAR(a.GetFadeSpeed(), -1.0f / 0.3f, 1e-4f);
    EXPECT_NEAR(b.GetFadeSpeed(), 1.0f / 0.3f, 1e-4f);
    // 0.15 of the 0.3 seconds have passed, so both weights are at one half.
    UpdateAt(animation, 0.25);
    EXPECT_NEAR(a.GetWeight(), 0.5f, 1e-4f);
    EXPECT_NEAR(b.GetWeight(), 0.5f, 1e-4f);
    // 0.25 of 0.3 seconds leave A a weight of 1 - 0.25 / 0.3, which is 1/6.
    UpdateAt(animation, 0.35);
    EXPECT_TRUE(a.IsEnabled()) << "at weight 1/6 still playing";
    // By now 0.35 seconds have passed, more than the fade lasts. The weights must stop at exactly
    // 0 and 1 and not run on to about -0.17 and 1.17.
    UpdateAt(animation, 0.45);
    EXPECT_FALSE(a.IsEnabled()) << "stopped once its weight passed 0";
    EXPECT_EQ(a.GetWeight(), 0.0f);
    EXPECT_EQ(b.GetWeight(), 1.0f);
    EXPECT_FALSE(b.IsFading());
}

TEST_F(AnimationComponentTest, StopKeepsWeightsSoALaterFadeStartsFromThem)
{
    Animation& animation = AddAnimation(MakeObject("Mascot"), { Slide("A", 5.0f, kWrapModeLoop) });
    AnimationState& a = *animation.FindStateByName("A");
    animation.PlayByName("A", kPlayStopSameLayer);
    UpdateAt(animation, 0.5);
    animation.Stop();
    EXPECT_FALSE(animation.IsPlaying());
    // Stop disables and rewinds the state but leaves its weight at 1, unlike being replaced by
    // another play, which sets the weight to 0.
    EXPECT_EQ(a.GetWeight(), 1.0f);
    EXPECT_EQ(a.GetTime(), 0.0);

    animation.CrossFadeByName("A", 0.5f, kPlayStopSameLayer);
    // With no distance to cover, the speed cannot be distance over length. The state gets 1000 per
    // second, and the next update ends the fade with the weight still 1.
    EXPECT_EQ(a.GetFadeSpeed(), 1000.0f) << "already at the target";
    UpdateAt(animation, 0.6);
    EXPECT_FALSE(a.IsFading());
    EXPECT_EQ(a.GetWeight(), 1.0f);
}

TEST_F(AnimationComponentTest, LayersPlayApartUnlessThePlayModeStopsAll)
{
    Animation& animation = AddAnimation(MakeObject("Mascot"), { Slide("Walk", 5.0f, kWrapModeLoop), Slide("Wave", 5.0f, kWrapModeLoop) });
    AnimationState& walk = *animation.FindStateByName("Walk");
    AnimationState& wave = *animation.FindStateByName("Wave");
    // The layer has to be set before playing, because kPlayStopSameLayer compares layers at the
    // moment of the call. With both in layer 0, playing Wave would stop Walk.
    wave.SetLayer(1);
    animation.PlayByName("Walk", kPlayStopSameLayer);
    animation.PlayByName("Wave", kPlayStopSameLayer);
    EXPECT_TRUE(walk.IsEnabled()) << "another layer is left alone";
    EXPECT_TRUE(wave.IsEnabled());
    EXPECT_TRUE(animation.IsLayerPlaying(0));
    EXPECT_TRUE(animation.IsLayerPlaying(1));

    // Wave already plays and goes on; the mode reaches across layers and stops Walk in layer 0.
    animation.PlayByName("Wave", kPlayStopAll);
    EXPECT_FALSE(walk.IsEnabled());
    EXPECT_TRUE(wave.IsEnabled());
    EXPECT_FALSE(animation.IsLayerPlaying(0));
}

TEST_F(AnimationComponentTest, AQueuedCloneStartsWhenItsLayerFreesAndGoesWhenItStops)
{
    Quarn::GameObject& mascot = MakeObject("Mascot");
    Animation& animation = AddAnimation(mascot, { Slide("A", 1.0f, kWrapModeOnce), Slide("B", 0.5f, kWrapModeOnce) });
    animation.PlayByName("A", kPlayStopSameLayer);
    EXPECT_TRUE(animation.PlayByName("B", kPlayQueued));
    // Queuing does not touch the B that is already there. It appends a separate state, which is
    // why the original can still be played or found by its own name.
    ASSERT_EQ(Names(animation), (std::vector<std::string>{ "A", "B", "B - Queued Clone" }));
    // Held by pointer because updates sort the states, so index 2 need not stay the clone's. The
    // pointer must not be used after the update at 1.7, which deletes the clone.
    AnimationState* clone = animation.GetStateAtIndex(2);
    EXPECT_FALSE(clone->IsEnabled());
    EXPECT_EQ(animation.GetQueuedCount(), 1);

    UpdateAt(animation, 0.5);
    EXPECT_FALSE(clone->IsEnabled()) << "A still plays in its layer";
    EXPECT_NEAR(X(mascot), 0.5f, 1e-5f);

    // A passes its end: its last pose is sampled, and the clone starts.
    UpdateAt(animation, 1.1);
    EXPECT_FALSE(animation.FindStateByName("A")->IsEnabled());
    // The clone starts in the same update that ends A, not one update later, so its clock counts
    // from 1.1.
    EXPECT_TRUE(clone->IsEnabled());
    EXPECT_EQ(clone->GetWeight(), 1.0f);
    EXPECT_EQ(animation.GetQueuedCount(), 0);
    // A's last pose weighs 0.0001 beside the clone's first.
    EXPECT_NEAR(X(mascot), 0.0f, 2e-4f);

    // 1.4 - 1.1 = 0.3 seconds into the clone. A no longer takes part, so x is exactly the clone's
    // time.
    UpdateAt(animation, 1.4);
    EXPECT_NEAR(X(mascot), 0.3f, 1e-5f);
    // 0.6 seconds after its start the clone is past B's length of 0.5. It stops and is removed
    // from the list.
    UpdateAt(animation, 1.7);
    EXPECT_EQ(Names(animation), (std::vector<std::string>{ "B", "A" })) << "deleted in the update in which it stopped by itself";
}

TEST_F(AnimationComponentTest, AQueuedCloneStoppedByAnotherPlayGoesOnTheNextUpdate)
{
    // Both clips loop, so no state ends by itself and whatever disappears below does so because of
    // a play or stop call.
    Animation& animation = AddAnimation(MakeObject("Mascot"), { Slide("A", 1.0f, kWrapModeLoop), Slide("B", 1.0f, kWrapModeLoop) });
    animation.PlayByName("A", kPlayStopSameLayer);
    animation.PlayByName("B", kPlayQueued);
    // A plays already and is not restarted, yet the call still empties the queue of its layer.
    animation.PlayByName("A", kPlayStopSameLayer);
    EXPECT_EQ(animation.GetQueuedCount(), 0) << "playing in the layer drops its queued clones";
    // The dropped clone is still in the list here. Play calls do not delete states; that waits for
    // an update, so pointers to states outlive the call.
    EXPECT_EQ(animation.GetStateCount(), 3);
    UpdateAt(animation, 0.1);
    EXPECT_EQ(Names(animation), (std::vector<std::string>{ "B", "A" })) << "deleted, and the rest sorted for the sample";

    // Queue, start, then stop the clone while it plays.
    animation.PlayByName("B", kPlayQueued);
    // Stop drops the first clone and leaves the layer free, so the second one can start at the
    // next update.
    animation.Stop();
    animation.PlayByName("B", kPlayQueued);
    UpdateAt(animation, 0.2);
    // A, B and the second clone. The first clone was deleted in the update, otherwise there would
    // be four.
    ASSERT_EQ(animation.GetStateCount(), 3);
    // The clone is now playing, not waiting, and is stopped by A. Its deletion again waits for the
    // following update.
    animation.PlayByName("A", kPlayStopSameLayer);
    EXPECT_EQ(animation.GetStateCount(), 3);
    UpdateAt(animation, 0.3);
    EXPECT_EQ(animation.GetStateCount(), 2);
}

TEST_F(AnimationComponentTest, QueuingAndStoppingAgainAndAgainKeepsTheStatesBounded)
{
    Animation& animation = AddAnimation(MakeObject("Mascot"), { Slide("A", 1.0f, kWrapModeLoop), Slide("B", 1.0f, kWrapModeLoop) });
    animation.PlayByName("A", kPlayStopSameLayer);
    for (int i = 0; i < 20; ++i)
    {
        animation.PlayByName("B", kPlayQueued);
        // Stopping before the update means the clone never starts, so it cannot be cleaned up by
        // reaching its end.
        animation.Stop();
        UpdateAt(animation, 0.1 * (i + 1));
        // Checked in each round so that a clone left behind shows in the first one. If none were
        // deleted, there would be 22 states after 20 rounds.
        EXPECT_EQ(animation.GetStateCount(), 2) << "round " << i;
    }
}

TEST_F(AnimationComponentTest, NamesAndStatesThatAreNotThereAreReported)
{
    Quarn::GameObject& mascot = MakeObject("Mascot");
    Animation& animation = AddAnimation(mascot, { Slide("A", 1.0f) });
    Animation& other = AddAnimation(MakeObject("Other"), { Slide("Foreign", 1.0f) });
    LogCapture log;

    // The result is true although no state has this name, so callers cannot use it to learn
    // whether anything plays. The log is what tells them.
    EXPECT_TRUE(animation.PlayByName("Jump", kPlayStopSameLayer));
    EXPECT_TRUE(animation.PlayByName("Jump", kPlayQueued));
    animation.CrossFadeByName("Jump", 0.2f, kPlayStopSameLayer);
    const std::string notFound = "The animation state Jump could not be played because it couldn't be found!\nPlease attach an animation clip "
                                 "with the name 'Jump' or call this function only for existing animations.";
    // One identical error for each of the three calls. Taking the entries also empties the log, so
    // the next check sees only what follows it.
    EXPECT_EQ(log.TakeTyped(), (std::vector<std::pair<LogType, std::string>>(3, { kLogTypeError, notFound })));
    EXPECT_FALSE(animation.IsPlaying());

    const std::string notAttached = "The animation state Foreign could not be played because it is not attached to the animation component!\n"
                                    "You have to provide an animation state that is attached to the same animation component.";
    AnimationState& foreign = *other.FindStateByName("Foreign");
    // The state is real but belongs to another component. Accepting it would let this component
    // drive a state that the other one owns.
    animation.CrossFade(foreign, 0.0f, kPlayStopSameLayer, true);
    EXPECT_EQ(animation.QueueCrossFade(foreign), nullptr);
    EXPECT_EQ(log.TakeTyped(), (std::vector<std::pair<LogType, std::string>>(2, { kLogTypeError, notAttached })));
    EXPECT_FALSE(foreign.IsEnabled());
    // Comes after the log was taken, so only the null result is checked here and not a message.
    EXPECT_EQ(animation.CloneState(foreign), nullptr);
}

TEST_F(AnimationComponentTest, TheDefaultClipPlaysWhenTheComponentHasItsState)
{
    AnimationClip* idle = Slide("Idle", 1.0f, kWrapModeLoop);
    AnimationClip* stray = Slide("Stray", 1.0f);
    LogCapture log;
    Animation& none = AddAnimation(MakeObject("None"), { idle });
    // Not having a default clip is a normal setup, so the call fails without a message.
    EXPECT_FALSE(none.PlayDefault(kPlayStopSameLayer));
    EXPECT_EQ(log.Total(), 0) << "no default clip: nothing to say";

    // The default clip is given but is not in the list of clips, so it has no state to play.
    Animation& missing = AddAnimation(MakeObject("Missing"), { idle }, stray);
    EXPECT_FALSE(missing.PlayDefault(kPlayStopSameLayer));
    // Logged as a plain message, not as an error like an unknown name.
    EXPECT_EQ(log.TakeTyped(), (std::vector<std::pair<LogType, std::string>>{ { kLogTypeLog, "Default clip could not be found in attached animations list." } }));

    Animation& animation = AddAnimation(MakeObject("Mascot"), { stray, idle }, idle);
    EXPECT_TRUE(animation.PlayDefault(kPlayStopSameLayer));
    EXPECT_TRUE(animation.FindStateByName("Idle")->IsEnabled());

    // Once a queued clone of the default clip's state has sorted before it,
    // the clone is the state of that clip.
    animation.PlayByName("Idle", kPlayQueued);
    // The lookup by clip depends on the order of the states. Sorting is called directly so that
    // the check does not also rest on what an update does.
    animation.SortStates();
    EXPECT_EQ(animation.FindStateByClip(idle)->GetName(), "Idle - Queued Clone");
}

TEST_F(AnimationComponentTest, AnAwakeComponentPlaysItsDefaultClipAutomatically)
{
    AnimationClip* idle = Slide("Idle", 1.0f, kWrapModeLoop);
    AnimationClip* wave = Slide("Wave", 1.0f, kWrapModeLoop);
    Quarn::GameObject& mascot = MakeObject("Mascot");
    // Put together by hand because the clips and the default clip must be set before the component
    // is added: adding it to an active object is what starts the default clip.
    Animation* animation = NewObject<Animation>();
    animation->SetClips({ PPtr<AnimationClip>(wave), PPtr<AnimationClip>(idle) });
    animation->SetClip(idle);
    mascot.AddComponentInternal(animation);
    EXPECT_TRUE(animation->FindStateByName("Idle")->IsEnabled());
    EXPECT_FALSE(animation->FindStateByName("Wave")->IsEnabled());

    // Deactivation stops it; a level load's does not.
    mascot.Deactivate(kDeactivateForLevelLoad);
    EXPECT_TRUE(animation->IsPlaying());
    mascot.Activate();
    // The object was activated again first, since the second deactivation has to act on an active
    // object to show the difference between the two reasons.
    mascot.Deactivate(kNormalDeactivate);
    EXPECT_FALSE(animation->IsPlaying());
    EXPECT_EQ(m_Manager->GetAnimationCount(), 0u);

    Animation* quiet = NewObject<Animation>();
    quiet->SetClips({ PPtr<AnimationClip>(idle) });
    quiet->SetClip(idle);
    quiet->SetPlayAutomatically(false);
    MakeObject("Quiet").AddComponentInternal(quiet);
    // With automatic play off, waking does not even build the states. They appear at the first
    // call that needs them.
    EXPECT_TRUE(quiet->GetStates().empty());
}

TEST_F(AnimationComponentTest, AOnceClipLeavesThePoseOfItsLastTime)
{
    Quarn::GameObject& mascot = MakeObject("Mascot");
    Animation& animation = AddAnimation(mascot, { Slide("Jump", 1.0f, kWrapModeOnce) });
    animation.PlayByName("Jump", kPlayStopSameLayer);
    UpdateAt(animation, 0.4);
    EXPECT_NEAR(X(mascot), 0.4f, 1e-5f);
    // The update jumps from 0.4 to 1.3, past the end at 1.0. The final sample is taken at the end,
    // so x is 1 and not 1.3 or the wrapped 0.3.
    UpdateAt(animation, 1.3);
    EXPECT_FALSE(animation.IsPlaying());
    EXPECT_NEAR(X(mascot), 1.0f, 1e-5f) << "sampled at the end before it was disabled";
    AnimationState& jump = *animation.FindStateByName("Jump");
    EXPECT_EQ(jump.GetWrappedTime(), 0.0f);
    // A state that ends by itself loses its weight, whereas Stop would have kept it.
    EXPECT_EQ(jump.GetWeight(), 0.0f);

    // Nothing plays: the pose stays.
    mascot.QueryComponent<Transform>()->SetLocalPosition(Vector3f(7, 0, 0));
    UpdateAt(animation, 1.4);
    EXPECT_EQ(X(mascot), 7.0f);
}

TEST_F(AnimationComponentTest, TheManagerAdvancesPhysicsAnimationsOnlyInFixedSteps)
{
    Quarn::GameObject& physics = MakeObject("Physics");
    // Both clips last 100 seconds, so no loop falls within the test and differences of time can be
    // taken directly.
    Animation& fixed = AddAnimation(physics, { Slide("Fixed", 100.0f, kWrapModeLoop) });
    fixed.SetAnimatePhysics(true);
    Animation& frame = AddAnimation(MakeObject("Frame"), { Slide("Frame", 100.0f, kWrapModeLoop) });
    fixed.PlayByName("Fixed", kPlayStopSameLayer);
    frame.PlayByName("Frame", kPlayStopSameLayer);
    // Each component is in exactly one of the two lists, chosen by its physics setting.
    EXPECT_EQ(m_Manager->GetPhysicsAnimationCount(), 1u);
    EXPECT_EQ(m_Manager->GetAnimationCount(), 1u);
    std::string error;
    // The probe sits on the physics object and records the change flags of each transform message
    // that reaches it.
    AnimatedFieldsProbe* probe = static_cast<AnimatedFieldsProbe*>(AddComponentByName(physics, "AnimatedFieldsProbe", error));
    ASSERT_NE(probe, nullptr) << error;

    // Warm the clock up to 0.02 s frames (the first frames keep 0 and step
    // the default delta), then count.
    Frame(0.0);
    Frame(0.0);
    // The warm-up moves both states by amounts that do not matter here, so the checks compare
    // against these times and not against fixed values.
    const double fixedBefore = fixed.FindStateByName("Fixed")->GetTime();
    const double frameBefore = frame.FindStateByName("Frame")->GetTime();
    probe->m_TransformChanges.clear();

    // 0.04 seconds hold two fixed steps of 0.02. The physics animation advances once in each, and
    // each sends its own message, so two entries are expected.
    Frame(0.04);
    EXPECT_NEAR(fixed.FindStateByName("Fixed")->GetTime() - fixedBefore, 0.04, 1e-6) << "two fixed steps";
    EXPECT_NEAR(frame.FindStateByName("Frame")->GetTime() - frameBefore, 0.04, 1e-6);
    EXPECT_EQ(probe->m_TransformChanges, (std::vector<int>{ kPositionChanged | kAnimatedWithPhysics, kPositionChanged | kAnimatedWithPhysics }));

    // 0.01 is less than a fixed step, so only the frame animation moves, to 0.04 + 0.01 = 0.05 in
    // all.
    Frame(0.01);
    EXPECT_NEAR(fixed.FindStateByName("Fixed")->GetTime() - fixedBefore, 0.04, 1e-6) << "no fixed step this frame";
    EXPECT_NEAR(frame.FindStateByName("Frame")->GetTime() - frameBefore, 0.05, 1e-6);
}

TEST_F(AnimationComponentTest, ComponentsLeaveTheManagerWhenDisabledOrDestroyed)
{
    Animation& first = AddAnimation(MakeObject("First"), { Slide("A", 10.0f, kWrapModeLoop) });
    Animation& second = AddAnimation(MakeObject("Second"), { Slide("B", 10.0f, kWrapModeLoop) });
    first.PlayByName("A", kPlayStopSameLayer);
    second.PlayByName("B", kPlayStopSameLayer);
    // Warms up the clock before any time is compared.
    Frame(0.0);
    Frame(0.0);
    Frame(0.02);
    const double secondTime = second.FindStateByName("B")->GetTime();

    // Disabling leaves the lists; destroying too.
    second.SetEnabled(false);
    EXPECT_EQ(m_Manager->GetAnimationCount(), 1u);
    Frame(0.02);
    // Compared exactly, because a disabled component must not advance at all.
    EXPECT_EQ(second.FindStateByName("B")->GetTime(), secondTime);
    second.SetEnabled(true);
    EXPECT_EQ(m_Manager->GetAnimationCount(), 2u);
    DestroyObjectImmediately(&first);
    EXPECT_EQ(m_Manager->GetAnimationCount(), 1u);
    // Runs the manager once more after the destruction: if it still held the destroyed component,
    // this frame would use it.
    Frame(0.02);
}

TEST_F(AnimationComponentTest, CullingFollowsTheRenderersOfTheHierarchy)
{
    Quarn::GameObject& root = MakeObject("Mascot", nullptr, { "MeshRenderer" });
    Quarn::GameObject& arm = MakeObject("Arm", root.QueryComponent<Transform>(), { "MeshRenderer" });
    Animation& animation = AddAnimation(root, { Slide("Wave", 100.0f, kWrapModeLoop) });
    // Set before the first play, which builds the states and with them the list of renderers that
    // decide visibility.
    animation.SetAnimateOnlyIfVisible(true);
    animation.PlayByName("Wave", kPlayStopSameLayer);
    Renderer& body = Get<Renderer>(root);
    Renderer& armRenderer = Get<Renderer>(arm);
    // Its own renderer and the one on the child object: the search covers the objects below as
    // well.
    EXPECT_EQ(animation.GetCullingRenderers().size(), 2u);
    EXPECT_EQ(body.GetCullingAnimation(), &animation);
    EXPECT_FALSE(animation.IsVisible());
    EXPECT_EQ(m_Manager->GetAnimationCount(), 0u) << "invisible: out of the lists";

    AnimationState& wave = *animation.FindStateByName("Wave");
    Frame(0.0);
    Frame(0.0);
    // Half a second passes on the clock without reaching the state. That time is made up when the
    // component becomes visible.
    Frame(0.5);
    EXPECT_EQ(wave.GetTime(), 0.0) << "an invisible component does not advance";

    // The arm comes into view: the component updates at once, by the whole
    // time it was out of view.
    Culler::AcquireCullInfo(armRenderer.GetSceneNode(), 0);
    // The clock moves without a frame, so any progress seen below comes from SetVisible itself.
    // Only the arm is in view, which is enough for the whole component.
    SetClock(m_Time->GetCurTime() + 0.25);
    animation.SetVisible(true);
    EXPECT_EQ(m_Manager->GetAnimationCount(), 1u);
    // The state was started at clock time 0, so after making up all the time out of view its time
    // equals the clock.
    EXPECT_NEAR(wave.GetTime(), m_Time->GetCurTime(), 1e-6);

    // It leaves view again.
    Culler::ReleaseCullInfo(armRenderer.GetSceneNode());
    animation.CheckRendererVisibility();
    EXPECT_FALSE(animation.IsVisible());
    EXPECT_EQ(m_Manager->GetAnimationCount(), 0u);

    // A renderer that goes leaves the list.
    DestroyObjectImmediately(&armRenderer);
    // The list holds plain pointers, so a destroyed renderer has to take itself out or the next
    // visibility check would follow a dangling one.
    EXPECT_EQ(animation.GetCullingRenderers(), (std::vector<Renderer*>{ &body }));
}

TEST_F(AnimationComponentTest, TwoCullingComponentsInOneHierarchyTurnTheSecondOff)
{
    Quarn::GameObject& parent = MakeObject("Parent");
    Quarn::GameObject& child = MakeObject("Child", parent.QueryComponent<Transform>(), { "MeshRenderer" });
    Animation& childAnimation = AddAnimation(child, { Slide("Blink", 1.0f, kWrapModeLoop) });
    childAnimation.SetAnimateOnlyIfVisible(true);
    // Called for its effect: building the states claims the renderers for the child. The child has
    // to do this before the parent for the parent to be the second one.
    childAnimation.GetStateCount();
    LogCapture log;
    Animation& parentAnimation = AddAnimation(parent, { Slide("Walk", 1.0f, kWrapModeLoop) });
    parentAnimation.SetAnimateOnlyIfVisible(true);
    parentAnimation.GetStateCount();

    EXPECT_TRUE(childAnimation.GetAnimateOnlyIfVisible());
    EXPECT_FALSE(parentAnimation.GetAnimateOnlyIfVisible());
    EXPECT_TRUE(parentAnimation.GetCullingRenderers().empty());
    // The renderer names a single culling component, and the later one does not take it over.
    EXPECT_EQ(Get<Renderer>(child).GetCullingAnimation(), &childAnimation);
    EXPECT_EQ(log.TakeTyped(), (std::vector<std::pair<LogType, std::string>>{
                                   { kLogTypeLog, "Multiple visibility culling animations in the same hierarchy, animation culling for animation "
                                                  "component in Parent will be turned off." } }));
    EXPECT_EQ(m_Manager->GetAnimationCount(), 1u) << "the parent plays unculled";
}

TEST_F(AnimationComponentTest, TheComponentAndTheManagerStoreTheirFields)
{
    AnimationClip* walk = Slide("Walk", 1.0f);
    AnimationClip* jump = Slide("Jump", 1.0f);
    struct Case
    {
        const char* className;
        std::vector<std::string> fields;
        int version;
        // Sets the fields to be stored. It receives the base class so that one table can hold rows
        // for different classes.
        std::function<void(Object&)> fill;
    };
    const Case cases[] = {
        { "Animation",
          { "m_GameObject:PPtr<GameObject>", "m_Enabled:UInt8", "m_Animation:PPtr<AnimationClip>", "m_Animations:vector", "m_WrapMode:int",
            "m_PlayAutomatically:bool", "m_AnimatePhysics:bool", "m_AnimateOnlyIfVisible:bool" },
          2,
          [&](Object& o) {
              // The cast holds because this function is in the row whose class name is Animation.
              Animation& animation = static_cast<Animation&>(o);
              animation.SetClip(walk);
              animation.SetClips({ PPtr<AnimationClip>(walk), PPtr<AnimationClip>(jump) });
              animation.SetWrapMode(kWrapModePingPong);
              animation.SetPlayAutomatically(false);
              animation.SetAnimatePhysics(true);
          } },
        { "AnimationManager", {}, 1, [](Object&) {} },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.className);
        StoredForm form;
        ASSERT_TRUE(DescribeStoredForm(c.className, c.fill, form));
        EXPECT_EQ(form.fields, c.fields);
        EXPECT_EQ(form.version, c.version);
        EXPECT_TRUE(form.roundTrips);
    }

    // The three booleans are followed by an alignment to 4 bytes.
    Animation* animation = NewObject<Animation>();
    animation->SetDefaults();
    // The size shows that the padding is written, and the flag below shows that the type tree
    // records it on the last field. Both must agree, or a reader going by the tree would lose its
    // place.
    EXPECT_EQ(WriteObjectBytes(*animation).size() % 4, 0u);
    TypeTree tree;
    GenerateObjectTypeTree(*animation, tree);
    EXPECT_NE(tree.m_Children.back().m_MetaFlag & kAlignBytesFlag, 0);
    // The object was never added to a game object, so nothing else would delete it.
    DeleteObjectLowLevel(animation);
}

TEST_F(AnimationComponentTest, AClipDestroyedWhileItPlaysLeavesItsStateWithoutCurves)
{
    AnimationClip* walk = Slide("Walk", 2.0f, kWrapModeLoop);
    Quarn::GameObject& mascot = MakeObject("Mascot");
    Animation& animation = AddAnimation(mascot, { walk });
    animation.PlayByName("Walk", kPlayStopSameLayer);
    UpdateAt(animation, 0.5);
    // The three components of the position are bound as one curve.
    EXPECT_EQ(animation.GetBoundCurves().size(), 1u);
    DestroyObjectImmediately(walk);
    // This update runs after the clip is gone. The state has to cope with a null clip and still
    // count its time.
    UpdateAt(animation, 0.75);
    AnimationState& state = *animation.FindStateByName("Walk");
    EXPECT_EQ(state.GetClip(), nullptr);
    EXPECT_TRUE(state.IsEnabled()) << "its time runs on";
    EXPECT_NEAR(state.GetTime(), 0.75, 1e-6);
    animation.Sample();
    EXPECT_TRUE(animation.GetBoundCurves().empty());
    // x stays at the 0.5 sampled before the clip was destroyed. It does not follow the state's
    // time to 0.75 or fall back to 0.
    EXPECT_NEAR(X(mascot), 0.5f, 1e-5f) << "the last pose stays";
}
