// Sound in space: the rolloff the manager answers for each mode, and heard
// in a render; the listener the kit hears from; the 3D data each source
// gives its channels every step (velocity, pan level, spread).

#include "Runtime/Audio/Tests/AudioTestSupport.h"

#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/GameCode/Behaviour.h"

#include <cmath>
#include <limits>

namespace AudioTest::SpatialTests
{

namespace
{
// Checks what distance and movement do to sound, by asking the engine and by measuring its output.
// Rolloff is tested both ways: the manager's callback is called with a given distance, and a
// rendered tone is measured at several distances. The other tests move transforms, run a frame or
// the manager's own update steps, and read back what FMOD was given. A source has to be played
// before its channel can be fetched, and a move is read back only after the next step or play.
class SpatialTest : public AudioTestBase
{
protected:
    // At 44100 samples a second one cycle of 441 Hz is exactly 100 samples.
    AudioClip& Tone(double seconds, bool is3D = true) { return MakeClip(Synthesize("tone.wav", std::to_string(seconds) + " sine 441"), is3D); }

    static Vector3f KitVelocity(FMOD::Channel* channel)
    {
        FMOD_VECTOR position{}, velocity{};
        channel->get3DAttributes(&position, &velocity);
        return Vector3f(velocity.x, velocity.y, velocity.z);
    }
};

// One row of a rolloff table: the settings, a distance, and the gain expected there. The rendered
// test reads only part of a row.
struct Rolloff
{
    const char* name;
    // 0 is logarithmic, 1 linear and 2 custom, which reads the curve.
    int mode;
    float minDistance;
    float maxDistance;
    float scale;
    std::vector<Keyframe> curve;
    float distance;
    // A plain factor, not decibels. It may pass 1 or fall below 0, since the linear mode does not
    // clamp.
    float gain;
};
} // namespace

TEST_F(SpatialTest, RolloffGainsForEachMode)
{
    StartAudio(44100, 441, false);
    AudioClip& clip = Tone(1.0);
    AudioSource& source = MakeSource("Source", &clip);
    source.Play(0);
    FMOD::Channel* channel = source.GetChannel();
    ASSERT_NE(channel, nullptr);

    const std::vector<Keyframe> none;
    const std::vector<Keyframe> single = { Keyframe(3.0f, 0.25f) };
    const std::vector<Keyframe> ramp = { Keyframe(0.0f, 1.0f), Keyframe(10.0f, 0.0f) };
    // Linear gain is (max - distance) / (max - min): at 250.5 that is 249.5 / 499 = 0.5, and at
    // 999 it is -499 / 499 = -1. Logarithmic gain is the minimum over the distance, where the
    // scale stretches only the part beyond the minimum: scale 2 at distance 2 gives 1 / (1 + 2 *
    // 1) = 1/3, while distance 1 inside a minimum of 2 gives 2 / 1 = 2 whatever the scale.
    // Distance 0 counts as 0.000001, which avoids a division by zero. A custom curve holds its end
    // values outside its keys.
    const Rolloff cases[] = {
        { "linear at the minimum", 1, 1, 500, 1, none, 1.0f, 1.0f },
        { "linear halfway", 1, 1, 500, 1, none, 250.5f, 0.5f },
        { "linear at the maximum", 1, 1, 500, 1, none, 500.0f, 0.0f },
        { "linear inside the minimum, unclamped", 1, 1, 500, 1, none, 0.0f, 500.0f / 499.0f },
        { "linear beyond the maximum, unclamped", 1, 1, 500, 1, none, 999.0f, -1.0f },
        { "linear without a range", 1, 5, 5, 1, none, 123.0f, 1.0f },
        { "logarithmic at twice the minimum", 0, 1, 500, 1, none, 2.0f, 0.5f },
        { "logarithmic at ten times", 0, 1, 500, 1, none, 10.0f, 0.1f },
        { "logarithmic with rolloff scale 2", 0, 1, 500, 2, none, 2.0f, 1.0f / 3.0f },
        { "logarithmic scale inside the minimum", 0, 2, 500, 2, none, 1.0f, 2.0f },
        { "logarithmic at distance 0", 0, 1, 500, 1, none, 0.0f, 1.0f / 0.000001f },
        { "custom without keys", 2, 1, 500, 1, none, 4.0f, 0.0f },
        { "custom with one key", 2, 1, 500, 1, single, 40.0f, 0.25f },
        { "custom halfway", 2, 1, 500, 1, ramp, 5.0f, 0.5f },
        { "custom past its last key", 2, 1, 500, 1, ramp, 50.0f, 0.0f },
        { "custom before its first key", 2, 1, 500, 1, ramp, -3.0f, 1.0f },
        { "an unknown mode", 7, 1, 500, 1, none, 50.0f, 1.0f },
    };
    for (const Rolloff& c : cases)
    {
        SCOPED_TRACE(c.name);
        source.SetRolloffMode(c.mode);
        // Dropped to 0 first, so that the new maximum never lies below the minimum left by the row
        // before; the real minimum follows once the maximum is in place.
        source.SetMinDistance(0.0f);
        source.SetMaxDistance(c.maxDistance);
        source.SetMinDistance(c.minDistance);
        source.GetCustomRolloffCurve().Assign(c.curve.data(), static_cast<int>(c.curve.size()));
        m_Audio->SetRolloffScale(c.scale);
        // The distance is passed in, so no listener or update is needed and even a negative one
        // can be tried.
        EXPECT_FLOAT_EQ(AudioManager::RolloffCallback(channel, c.distance), c.gain);
    }

    // A one-shot's channel answers with the settings of the source that fired it.
    source.SetRolloffMode(1);
    source.PlayOneShot(clip, 0.5f);
    // The range 1 to 500 and scale 1 remain from the last row, so linear gives 249.5 / 499 = 0.5.
    // The one-shot's volume of 0.5 is no part of it, or the answer would be 0.25.
    EXPECT_FLOAT_EQ(AudioManager::RolloffCallback(source.GetOneShots().back()->channel, 250.5f), 0.5f);
    // A channel that belongs to no source is silent.
    FMOD::Channel* stray = m_Audio->PlaySound(clip.GetSound(), true);
    ASSERT_NE(stray, nullptr);
    // Unlike an unknown mode on a real source, which answers full gain.
    EXPECT_EQ(AudioManager::RolloffCallback(stray, 1.0f), 0.0f);
}

TEST_F(SpatialTest, RolloffIsHeardAtItsLevel)
{
    StartAudio();
    MakeObject("Ears", Vector3f::zero, { "AudioListener" });
    AudioClip& clip = Tone(20.0);
    AudioSource& source = MakeSource("Source", &clip, Vector3f(0, 0, 1));
    // The source jumps between rows, and with Doppler on those jumps would bend the pitch of the
    // tone being measured.
    source.SetDopplerLevel(0.0f);
    Transform& transform = Get<Transform>(source.GetGameObject());

    // Each row is heard for half a second at its distance; the first, at the
    // minimum distance, is full gain. (mode, rolloff scale, curve, distance, gain)
    const std::vector<Keyframe> none;
    const std::vector<Keyframe> ramp = { Keyframe(0.0f, 1.0f), Keyframe(10.0f, 0.0f) };
    // The loop does not apply the two distances of a row. They state the range of 1 to 500 that
    // the gains assume, so the source's own range has to match it.
    const Rolloff rows[] = {
        { "full", 0, 1, 500, 1, none, 1.0f, 1.0f },
        { "logarithmic at 2", 0, 1, 500, 1, none, 2.0f, 0.5f },
        { "logarithmic at 10", 0, 1, 500, 1, none, 10.0f, 0.1f },
        { "logarithmic at 2, scale 2", 0, 1, 500, 2, none, 2.0f, 1.0f / 3.0f },
        { "linear halfway", 1, 1, 500, 1, none, 250.5f, 0.5f },
        { "custom halfway", 2, 1, 500, 1, ramp, 5.0f, 0.5f },
    };
    const int updatesPerRow = 50;
    // Played once for all rows: six half seconds take 3 of the clip's 20 seconds.
    source.Play(0);
    std::vector<size_t> starts;
    for (const Rolloff& row : rows)
    {
        source.SetRolloffMode(row.mode);
        source.GetCustomRolloffCurve().Assign(row.curve.data(), static_cast<int>(row.curve.size()));
        m_Audio->SetRolloffScale(row.scale);
        transform.SetPosition(Vector3f(0, 0, row.distance));
        // Taken before the row's updates, so it is the position of the row's first sample in the
        // render.
        starts.push_back(static_cast<size_t>(Clock()));
        Updates(updatesPerRow);
    }
    // The render has to be finished before its file is measured.
    FinishRender();

    // Measured once the new gain has settled, until the row ends.
    const size_t settle = 4410;
    // 50 * 441 - 4410 = 17640 samples are measured in each row, after the first tenth of a second
    // is skipped.
    const size_t length = updatesPerRow * 441 - settle;
    // Levels are compared with the full-gain row, so the tone's own loudness cancels out.
    const double reference = SoxValue(RenderPath(), starts[0] + settle, length, "stats", "RMS lev dB");
    for (size_t i = 1; i < std::size(rows); ++i)
    {
        SCOPED_TRACE(rows[i].name);
        const double level = SoxValue(RenderPath(), starts[i] + settle, length, "stats", "RMS lev dB");
        // A gain of 0.5 is about -6.02 dB, 0.1 is -20 dB and 1/3 is about -9.54 dB.
        EXPECT_NEAR(level - reference, 20.0 * std::log10(rows[i].gain), 0.1);
    }
}

TEST_F(SpatialTest, TheListenerAddedLastIsHeardFromAndItsMovementIsItsVelocity)
{
    StartAudio(44100, 441, false);
    Quarn::GameObject& first = MakeObject("First", Vector3f(1, 0, 0), { "AudioListener" });
    Quarn::GameObject& second = MakeObject("Second", Vector3f(5, 0, 0), { "AudioListener" });
    FMOD::System* system = m_Audio->GetFMODSystem();
    auto kitListener = [system]() {
        FMOD_VECTOR position{}, velocity{}, forward{}, up{};
        system->get3DListenerAttributes(0, &position, &velocity, &forward, &up);
        return std::make_pair(Vector3f(position.x, position.y, position.z), Vector3f(velocity.x, velocity.y, velocity.z));
    };

    Frame();
    EXPECT_EQ(m_Audio->GetAudioListener(), &Get<AudioListener>(second));
    EXPECT_EQ(kitListener().first, Vector3f(5, 0, 0));
    Get<AudioListener>(second).SetEnabled(false);
    // The manager falls back to the first listener at once, before a frame has run; FMOD's side is
    // read after the next frame.
    EXPECT_EQ(m_Audio->GetAudioListener(), &Get<AudioListener>(first));
    Frame();
    EXPECT_EQ(kitListener().first, Vector3f(1, 0, 0));
    // Hearing jumped from x = 5 to x = 1, but a change of listener is not movement: the speed
    // comes from the listener's own earlier place.
    EXPECT_EQ(kitListener().second, Vector3f::zero) << "a listener that stays reports no speed";

    // Ten units in a frame of 1/60 s: 600 units a second.
    Get<Transform>(first).SetPosition(Vector3f(1, 0, 10));
    Frame(1.0 / 60.0);
    EXPECT_NEAR(Magnitude(kitListener().second), 600.0f, 0.5f);
    EXPECT_NEAR(kitListener().second.z, 600.0f, 0.5f);
}

TEST_F(SpatialTest, SourcesGiveTheirChannelsPlaceVelocityAndTheDistanceLevels)
{
    StartAudio(44100, 441, false);
    AudioClip& clip = Tone(5.0);
    AudioSource& source = MakeSource("Source", &clip, Vector3f(0, 0, 20));
    source.Play(0);
    Frame();
    FMOD::Channel* channel = source.GetChannel();
    ASSERT_NE(channel, nullptr);
    float level = -1.0f;
    channel->get3DPanLevel(&level);
    // The level FMOD holds while there is no listener, kept to show that the new curve does not
    // reach the channel yet.
    const float untouched = level;
    EXPECT_EQ(KitVelocity(channel), Vector3f::zero) << "a source that stays";

    // No listener: the place still reaches the kit, the distance levels do not.
    source.GetPanLevelCurve().Assign(std::vector<Keyframe>{ Keyframe(0.0f, 0.3f) }.data(), 1);
    Frame();
    channel->get3DPanLevel(&level);
    EXPECT_EQ(level, untouched);

    MakeObject("Ears", Vector3f::zero, { "AudioListener" });
    const std::vector<Keyframe> spread = { Keyframe(0.0f, 0.0f), Keyframe(10.0f, 1.0f) };
    source.GetSpreadCurve().Assign(spread.data(), 2);
    Frame();
    channel->get3DPanLevel(&level);
    EXPECT_FLOAT_EQ(level, 0.3f) << "one key: its value at every distance";
    float angle = 0.0f;
    channel->get3DSpread(&angle);
    // The curve's value is a share of the full circle: 1.0 at the last key becomes 360 degrees.
    EXPECT_FLOAT_EQ(angle, 360.0f) << "distance 20 clamped to the last key";

    // A move between frames is the frame's velocity.
    Get<Transform>(source.GetGameObject()).SetPosition(Vector3f(0, 0, 22));
    Frame(1.0 / 60.0);
    // Two units in 1/60 s make 120 units a second.
    EXPECT_NEAR(KitVelocity(channel).z, 120.0f, 0.1f);

    // A move while it had no channel shows in the first update of the next play.
    source.Stop();
    Get<Transform>(source.GetGameObject()).SetPosition(Vector3f(0, 0, 25));
    source.Play(0);
    // No frame runs between the move and this check, so Play itself has to hand the velocity over:
    // 3 units, from 22 to 25, at the last frame's 1/60 s make 180.
    EXPECT_NEAR(KitVelocity(source.GetChannel()).z, 180.0f, 0.1f);

    // A source without a clip of its own spreads none of its one-shots.
    AudioSource& bare = MakeSource("Bare", nullptr, Vector3f(0, 0, 20));
    bare.GetSpreadCurve().Assign(spread.data(), 2);
    bare.PlayOneShot(clip, 1.0f);
    Frame();
    bare.GetOneShots().front()->channel->get3DSpread(&angle);
    // The angle still holds 360 from the check above, so the 0 has to come from this channel. The
    // curve and the distance are the same as there; only the source's own clip is missing.
    EXPECT_EQ(angle, 0.0f);
}

TEST_F(SpatialTest, PhysicsMovedObjectsAreUpdatedInFixedStepsWithTheirBodysVelocity)
{
    PhysicsManager* physics = NewObject<PhysicsManager>();
    // The physics manager is in place before any object with a Rigidbody is made.
    GetManagerTable().managers[kPhysicsManager] = physics;
    physics->SetDefaults();
    physics->Awake(kAwakeCreatedAtRunTime);
    StartAudio(44100, 441, false);
    AudioClip& clip = Tone(5.0);

    Quarn::GameObject& body = MakeObject("Body", Vector3f(0, 10, 0), { "Rigidbody", "AudioSource" });
    Quarn::GameObject& parent = MakeObject("Parent", Vector3f::zero, { "Rigidbody" });
    Quarn::GameObject& child = MakeObject("Child", Vector3f(0, 0, 1), { "AudioSource", "AudioListener" });
    Get<Transform>(child).SetParent(&Get<Transform>(parent), true);
    Quarn::GameObject& plain = MakeObject("Plain", Vector3f(0, 0, 3), { "AudioSource" });
    // The three cases: a body on the object itself, a body on its parent, and no body at all.
    for (Quarn::GameObject* gameObject : { &body, &child, &plain })
    {
        AudioSource& source = Get<AudioSource>(*gameObject);
        source.SetAudioClip(&clip);
        source.Play(0);
    }
    Get<Rigidbody>(body).SetVelocity(Vector3f(0, 0, 7));
    Get<Rigidbody>(parent).SetIsKinematic(true);

    // The manager's steps are called directly and not through Frame, so that a fixed step can be
    // run alone further down.
    m_Audio->Update();
    m_Audio->FixedUpdate();
    // Mode 1 goes to what a physics body moves, mode 2 to what has no body on itself or above it.
    EXPECT_EQ(Get<AudioSource>(body).GetVelocityUpdateMode(), 1);
    EXPECT_EQ(Get<AudioSource>(child).GetVelocityUpdateMode(), 1) << "an ancestor's body counts";
    EXPECT_EQ(Get<AudioListener>(child).GetVelocityUpdateMode(), 1);
    EXPECT_EQ(Get<AudioSource>(plain).GetVelocityUpdateMode(), 2);
    // The test never moved this object's transform, so the 7 can only come from the Rigidbody and
    // not from a change of place.
    EXPECT_NEAR(KitVelocity(Get<AudioSource>(body).GetChannel()).z, 7.0f, 1e-4f) << "its own body's velocity";

    // The child's velocity comes from its own movement, not the parent's body.
    Get<Transform>(child).SetPosition(Vector3f(0, 0, 2));
    m_Audio->FixedUpdate();
    // From z = 1 to z = 2 is one unit in one step, so the speed equals the inverse of the step's
    // length.
    EXPECT_NEAR(KitVelocity(Get<AudioSource>(child).GetChannel()).z, m_Time->GetInvDeltaTime(), 1e-3f);
}
} // namespace AudioTest::SpatialTests
