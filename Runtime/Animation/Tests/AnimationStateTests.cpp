// The playback state on its own: wrapping, advancing, fading, stopping and
// what a clip tells the states that play it. Event walks need script
// handlers and are tested in Scripting/.

#include "Runtime/Animation/Tests/AnimationTestSupport.h"

#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Misc/GameObjectUtility.h"

#include <cmath>
#include <limits>
#include <memory>

namespace
{
const float kInfinity = std::numeric_limits<float>::infinity();

// The states under test are built directly and updated by hand. m_Owner has no clips of its own
// and only serves as the Animation that Update takes.
class AnimationStateTest : public AnimationTest
{
protected:
    void SetUp() override
    {
        // The base set-up has to run first: it registers the classes and installs the managers
        // that MakeObject and AddAnimation rely on.
        AnimationTest::SetUp();
        m_Owner = &AddAnimation(MakeObject("Owner"), {});
    }

    // A clip whose range is [0, end].
    static AnimationClip* ClipOfLength(float end, const char* name = "Clip")
    {
        // The end value equals the end time, so x rises by one unit a second and the sampled x is
        // the clip time itself.
        return ClipBuilder(name).Position("", { { 0.0f, Vector3f(0, 0, 0) }, { end, Vector3f(end, 0, 0) } }).Build();
    }

    // A playing state of weight 1 at the clock's current time.
    std::unique_ptr<AnimationState> Playing(AnimationClip* clip, int wrapMode)
    {
        // The caller owns the state and no Animation lists it, so it moves on only when a test
        // calls Advance. The clip has to exist already, because Init takes its name from it.
        auto state = std::make_unique<AnimationState>();
        state->Init(clip->GetName(), clip, m_Time->GetCurTime(), wrapMode);
        state->SetEnabled(true);
        state->SetWeightImmediate(1.0f, false);
        return state;
    }

    // t is an absolute clock time, not a step, and must be later than the clock's present time.
    // Update receives the time the manager reads back, so state and clock agree even where
    // rounding makes it differ slightly from t.
    AnimationState::UpdateResult Advance(AnimationState& state, double t) { return state.Update(SetClock(t), *m_Owner); }

    Animation* m_Owner = nullptr;
};
} // namespace

TEST_F(AnimationStateTest, WrapTimeMapsEveryModeIntoTheRange)
{
    struct Case
    {
        const char* what;
        int mode;
        float begin, end, t, expected;
    };
    // Offset ranges wrap relative to begin: 3.5 in [1, 3] is 2.5 past the start, less one length
    // of 2 leaves 0.5, so 1.5. Ping-pong repeats after two lengths: 1.2 in [0, 1] is 0.2 past the
    // turn and gives 0.8, while 2.3 is 0.3 into the next round and gives 0.3.
    const Case cases[] = {
        { "loop past the end", kWrapModeLoop, 0, 2, 2.2f, 0.2f },
        { "loop before the start", kWrapModeLoop, 0, 2, -0.5f, 1.5f },
        { "loop of an offset range", kWrapModeLoop, 1, 3, 3.5f, 1.5f },
        { "ping-pong on the way back", kWrapModePingPong, 0, 1, 1.2f, 0.8f },
        { "ping-pong forwards again", kWrapModePingPong, 0, 1, 2.3f, 0.3f },
        { "once past the end", kWrapModeOnce, 0, 1, 1.5f, 1.0f },
        { "once before the start", kWrapModeOnce, 0, 1, -1.0f, 0.0f },
        { "clamp forever", kWrapModeClampForever, 0, 1, 7.0f, 1.0f },
        { "default runs on", kWrapModeDefault, 0, 1, 1.5f, 1.5f },
        { "inside the range every mode keeps t", kWrapModePingPong, 0, 1, 0.5f, 0.5f },
        { "the end itself is outside", kWrapModeLoop, 0, 2, 2.0f, 0.0f },
        // A clip of one instant has one time to show, not a division by 0.
        { "loop of no length", kWrapModeLoop, 1, 1, 3.0f, 1.0f },
        { "ping-pong of no length", kWrapModePingPong, 1, 1, -3.0f, 1.0f },
    };
    for (const Case& c : cases)
        EXPECT_NEAR(WrapTime(c.t, c.begin, c.end, c.mode), c.expected, 1e-5f) << c.what;
}

TEST_F(AnimationStateTest, AdvancingWrapsTheTimeByTheMode)
{
    struct Case
    {
        const char* what;
        int mode;
        float end;
        double start, seconds;
        float wrapped;
        bool enabled;
    };
    // Traced by hand: 1.9 + 0.3 = 2.2 wraps to 0.2, and 0.5 + 4.75 = 5.25 drops two whole cycles
    // of 2 to leave 1.25. The default mode reaches 1.5, past its end at 1, so it stops and
    // rewinds, which is why 0 is expected and not 1.5.
    const Case cases[] = {
        { "a loop at 1.9 advanced by 0.3", kWrapModeLoop, 2.0f, 1.9, 0.3, 0.2f, true },
        { "a loop skipping cycles", kWrapModeLoop, 2.0f, 0.5, 4.75, 1.25f, true },
        { "ping-pong 1.2", kWrapModePingPong, 1.0f, 0.0, 1.2, 0.8f, true },
        { "clamp forever holds the end", kWrapModeClampForever, 1.0f, 0.0, 5.0, 1.0f, true },
        { "default runs past the end and stops", kWrapModeDefault, 1.0f, 0.0, 1.5, 0.0f, false },
    };
    for (const Case& c : cases)
    {
        AnimationClip* clip = ClipOfLength(c.end);
        std::unique_ptr<AnimationState> state = Playing(clip, c.mode);
        state->SetTime(c.start);
        // The cases share one clock that is not reset between them, so each target is counted from
        // the current time. That time is read before SetClock runs, so the start-up updates of the
        // first call do not shorten or lengthen the step.
        Advance(*state, m_Time->GetCurTime() + c.seconds);
        EXPECT_NEAR(state->GetWrappedTime(), c.wrapped, 1e-5f) << c.what;
        EXPECT_EQ(state->IsEnabled(), c.enabled) << c.what;
        EXPECT_FALSE(state->IsFading()) << c.what;
    }
}

TEST_F(AnimationStateTest, AOncePlayStopsInTheUpdateThatPassesTheEnd)
{
    // The clock still reads its starting time here, so the clock times below are also the state's
    // own times.
    std::unique_ptr<AnimationState> state = Playing(ClipOfLength(1.0f), kWrapModeOnce);
    EXPECT_EQ(state->GetStopTime(), 1.0f);
    EXPECT_EQ(Advance(*state, 0.9), AnimationState::kKeepsPlaying);
    EXPECT_EQ(state->GetWeight(), 1.0f);

    // 1.05 is past the end at 1. The stop rewinds time and weight to 0 at once, so the last pose
    // would be lost if the saved stop time did not keep it. What is saved is the end, 1.0, and not
    // the 1.05 the clock reached.
    EXPECT_EQ(Advance(*state, 1.05), AnimationState::kStoppedByItself);
    EXPECT_FALSE(state->IsEnabled());
    EXPECT_EQ(state->GetTime(), 0.0);
    EXPECT_EQ(state->GetWrappedTime(), 0.0f);
    EXPECT_EQ(state->GetWeight(), 0.0f);
    EXPECT_EQ(state->GetSavedStopTime(), 1.0f) << "the time it stopped at, for the final sample";

    // The final sample shows the stopped time just above the threshold.
    state->SetupFinalSample();
    EXPECT_TRUE(state->IsEnabled());
    EXPECT_EQ(state->GetWrappedTime(), 1.0f);
    EXPECT_GT(state->GetWeight(), 1e-4f);
    // The final sample only borrows the state: restoring has to bring back the disabled, rewound
    // state of before, or it would go on counting as playing.
    state->RestoreAfterFinalSample();
    EXPECT_FALSE(state->IsEnabled());
    EXPECT_EQ(state->GetWrappedTime(), 0.0f);
    EXPECT_EQ(state->GetWeight(), 0.0f);
}

TEST_F(AnimationStateTest, AOnceStateStartedWithACrossFadeFadesOutOverItsLastPart)
{
    std::unique_ptr<AnimationState> state = Playing(ClipOfLength(2.0f), kWrapModeOnce);
    // With an end of 2 and a fade of 0.5 the fade-out begins at 1.5, and the update that lands
    // exactly there still shows full weight.
    state->SetFadeOutLength(0.5f);
    Advance(*state, 1.5);
    EXPECT_EQ(state->GetWeight(), 1.0f) << "not yet inside the last 0.5 s";

    // Weight / 0.5 per second: 0.2 per tenth.
    const float expected[] = { 0.8f, 0.6f, 0.4f, 0.2f };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(Advance(*state, 1.6 + 0.1 * i), AnimationState::kKeepsPlaying) << i;
        EXPECT_NEAR(state->GetWeight(), expected[i], 1e-4f) << i;
        EXPECT_NEAR(state->GetFadeSpeed(), -2.0f, 1e-5f) << i;
    }
    // At 2.0 the weight is 0 up to rounding, and a fade completes only on passing its target.
    // Whether this update stops the state or the next one does therefore depends on the last bits
    // of the steps, so one more update is allowed.
    AnimationState::UpdateResult result = Advance(*state, 2.0);
    if (result == AnimationState::kKeepsPlaying)
        result = Advance(*state, 2.1);
    EXPECT_EQ(result, AnimationState::kStoppedByItself);
    EXPECT_EQ(state->GetWeight(), 0.0f);
    EXPECT_FALSE(state->IsEnabled());
}

TEST_F(AnimationStateTest, FadesKeepTheFasterSpeedAndArriveExactly)
{
    std::unique_ptr<AnimationState> state = Playing(ClipOfLength(10.0f), kWrapModeLoop);

    // Towards the weight it has: completes on the next update, exactly.
    state->SetupFade(1.0f, 0.0f, false);
    EXPECT_EQ(state->GetFadeSpeed(), 1000.0f);
    Advance(*state, 0.1);
    EXPECT_FALSE(state->IsFading());
    EXPECT_EQ(state->GetWeight(), 1.0f);
    EXPECT_TRUE(state->IsEnabled());

    // From weight 1 to 0 in 0.1 s is -10 a second. No update runs between these three fades, so
    // each one starts from weight 1: the second would be -1 and loses to the running -10, the
    // third is (0.5 - 1) / 1 = -0.5.
    state->SetupFade(0.0f, 0.1f, false);
    EXPECT_NEAR(state->GetFadeSpeed(), -10.0f, 1e-5f);
    state->SetupFade(0.0f, 1.0f, false);
    EXPECT_NEAR(state->GetFadeSpeed(), -10.0f, 1e-5f) << "a slower fade to the same target does not slow it";
    state->SetupFade(0.5f, 1.0f, false);
    EXPECT_NEAR(state->GetFadeSpeed(), -0.5f, 1e-5f) << "another target is another fade";

    // Reaching the target exactly does not complete; passing it does.
    state->SetWeightImmediate(0.0f, false);
    state->SetupFade(1.0f, 0.5f, false);
    // The last update was at 0.1, so 0.5 s pass at a speed of 2 and the weight arrives at 1. The
    // fade is still open until the next update steps beyond it.
    Advance(*state, 0.6);
    EXPECT_TRUE(state->IsFading());
    EXPECT_NEAR(state->GetWeight(), 1.0f, 1e-5f);
    Advance(*state, 0.7);
    EXPECT_FALSE(state->IsFading());
    EXPECT_EQ(state->GetWeight(), 1.0f);
}

TEST_F(AnimationStateTest, StoppingKeepsTheWeightAndMarksOnlyPlayingClones)
{
    AnimationClip* clip = ClipOfLength(1.0f);
    std::unique_ptr<AnimationState> state = Playing(clip, kWrapModeLoop);
    state->SetTime(0.4);
    // The last argument is true so that Stop has a running fade and a pending stop request to
    // clear. The weight must survive, unlike in a once state that stops by itself.
    state->SetupFade(0.3f, 1.0f, true);
    state->Stop();
    EXPECT_FALSE(state->IsEnabled());
    EXPECT_FALSE(state->IsFading());
    EXPECT_EQ(state->GetFlags() & AnimationState::kStopWhenFaded, 0);
    EXPECT_EQ(state->GetTime(), 0.0);
    EXPECT_EQ(state->GetWeight(), 1.0f);
    EXPECT_FALSE(state->IsDestructionRequested());

    // Stop only raises the request to be destroyed. The clone remains owned by this test, so its
    // flag can still be read afterwards.
    std::unique_ptr<AnimationState> playingClone = Playing(clip, kWrapModeLoop);
    playingClone->SetDestroyWhenStopped();
    playingClone->Stop();
    EXPECT_TRUE(playingClone->IsDestructionRequested());

    // This clone differs only in being disabled before Stop. It has not played yet, so stopping it
    // must not throw it away.
    std::unique_ptr<AnimationState> waitingClone = Playing(clip, kWrapModeLoop);
    waitingClone->SetEnabled(false);
    waitingClone->SetDestroyWhenStopped();
    waitingClone->Stop();
    EXPECT_FALSE(waitingClone->IsDestructionRequested());
}

TEST_F(AnimationStateTest, EnablingCountsTheNextFrameFromNow)
{
    std::unique_ptr<AnimationState> state = Playing(ClipOfLength(100.0f), kWrapModeLoop);
    Advance(*state, 1.0);
    EXPECT_NEAR(state->GetTime(), 1.0, 1e-9);
    state->SetEnabled(false);
    SetClock(5.0);
    // Enabling at 5.0 makes that the point to count from: the update at 5.25 adds 0.25 to the 1.0
    // already played. Counting from the last update at 1.0 would give 5.25.
    state->SetEnabled(true);
    Advance(*state, 5.25);
    EXPECT_NEAR(state->GetTime(), 1.25, 1e-6) << "the four seconds spent disabled do not count";
    // Enabling an enabled state changes nothing.
    state->SetEnabled(true);
    Advance(*state, 5.5);
    EXPECT_NEAR(state->GetTime(), 1.5, 1e-6);
}

TEST_F(AnimationStateTest, AClipToldItChangedOrGoesUpdatesItsStates)
{
    AnimationClip* clip = ClipOfLength(1.0f);
    std::unique_ptr<AnimationState> once = Playing(clip, kWrapModeOnce);
    std::unique_ptr<AnimationState> loop = Playing(clip, kWrapModeLoop);
    // Setting up the states can leave dirty bits behind. Taking them clears them, so the check
    // after Awake sees only what the clip's message added.
    once->TakeDirtyBits();
    loop->TakeDirtyBits();

    // Longer keys, then the clip is awoken again (as after a reload).
    clip->GetPositionCurves()[0].curve.AddKey(KeyframeTpl<Vector3f>(3.0f, Vector3f(3, 0, 0)));
    // Adding a key does not by itself reach the states. Awake computes the new range and passes it
    // on.
    clip->Awake(kAwakeLoadedFromFile);
    EXPECT_EQ(once->GetRange(), std::make_pair(0.0f, 3.0f));
    EXPECT_EQ(once->GetStopTime(), 3.0f) << "a state that does not repeat stops at the new end";
    EXPECT_EQ(loop->GetStopTime(), kInfinity);
    EXPECT_EQ(once->GetDirtyBits(), AnimationState::kRebindDirty);

    // Cleared again, so that the rebind bit seen after the destruction cannot be the one left by
    // Awake.
    once->TakeDirtyBits();
    // The states outlive their clip here, so each must drop its pointer to it, or the next update
    // would read a freed object.
    DestroyObjectImmediately(clip);
    EXPECT_EQ(once->GetClip(), nullptr);
    EXPECT_EQ(loop->GetClip(), nullptr);
    EXPECT_EQ(once->GetDirtyBits(), AnimationState::kRebindDirty);
    // A state without a clip keeps its time running.
    once->SetTime(0.0);
    Advance(*once, m_Time->GetCurTime() + 0.5);
    EXPECT_NEAR(once->GetTime(), 0.5, 1e-6);
}
