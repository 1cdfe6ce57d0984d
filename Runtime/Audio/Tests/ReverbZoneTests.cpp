// Reverb zones: the preset table against the kit's records, what the kit
// reverb receives for presets and for user settings, repairs of loaded
// values, the manager's list through enabling, moving, the kit's restart and
// close, and the reverb tail heard inside, between and beyond the distances.

#include "Runtime/Audio/AudioReverbZone.h"
#include "Runtime/Audio/Tests/AudioTestSupport.h"

#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/Misc/GameObjectUtility.h"

#include <cmath>
#include <cstring>

namespace AudioTest::ReverbZoneTests
{

namespace
{
// Compares the records byte for byte, so every member counts, including ones a zone has no setter
// for, such as Environment. Floats must match in their bits: a value that is merely close makes
// the records differ.
bool SameRecord(const FMOD_REVERB_PROPERTIES& a, const FMOD_REVERB_PROPERTIES& b)
{
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

// Reads back what the kit holds for a reverb, so the tests check what arrived there and not just
// the zone's own fields. The check inside is an EXPECT because a gtest ASSERT can't be used in a
// function that returns a value.
FMOD_REVERB_PROPERTIES KitProperties(FMOD::Reverb* reverb)
{
    FMOD_REVERB_PROPERTIES properties;
    // If the call fails, the caller compares zeros, not whatever was on the stack.
    std::memset(&properties, 0, sizeof(properties));
    EXPECT_EQ(reverb->getProperties(&properties), FMOD_OK);
    return properties;
}

class ReverbZoneTest : public AudioTestBase
{
protected:
    AudioReverbZone& MakeZone(const Vector3f& position, int preset, float minDistance, float maxDistance)
    {
        Quarn::GameObject& gameObject = MakeObject("Zone", position, {});
        std::string error;
        AudioReverbZone* zone = static_cast<AudioReverbZone*>(AddComponent(gameObject, AudioReverbZone::GetClassIDStatic(), nullptr, error));
        EXPECT_NE(zone, nullptr) << error;
        zone->SetReverbPreset(preset);
        zone->SetMinDistance(minDistance);
        zone->SetMaxDistance(maxDistance);
        // Has to come after the setters: the awakening takes the preset's values into the fields
        // and hands the record, position and distances to the kit.
        zone->Awake(kAwakeLoadedFromFile);
        return *zone;
    }

    // The energy in dB of what follows a click played at the listener, from
    // 30 ms after it for 400 ms, with a zone at distance from the listener.
    double TailAt(float distance)
    {
        StartAudio();
        MakeObject("Ears", Vector3f::zero, { "AudioListener" });
        AudioClip& clip = MakeClip(Synthesize("click.wav", "0.002 square 500"), true);
        AudioSource& source = MakeSource("Source", &clip);
        // The distances are fixed at 5 and 15, so the argument alone decides whether the listener
        // at the origin is inside, between or beyond them.
        MakeZone(Vector3f(distance, 0.0f, 0.0f), 8, 5.0f, 15.0f);
        Frame();
        source.Play(441);
        // No frame runs between Play and this reading, so both count from the same clock, and the
        // click starts 441 samples (10 ms) after it.
        const UInt64 start = Clock() + 441;
        for (int i = 0; i < 60; ++i)
            Frame();
        const Render render = FinishRender();
        double sum = 0.0;
        // 1323 samples are 30 ms at 44100 Hz. The click lasts only 2 ms, so its direct sound is
        // over by then and the sum holds just the reverb. The 17640 samples summed below are 400
        // ms.
        const size_t first = static_cast<size_t>(start) + 1323;
        for (size_t frame = first; frame < first + 17640 && frame < render.Frames(); ++frame)
            sum += static_cast<double>(render.At(frame, 0)) * render.At(frame, 0);
        // The small addend keeps the logarithm finite: complete silence gives -300 dB.
        return 10.0 * std::log10(sum + 1e-30);
    }
};
} // namespace

TEST_F(ReverbZoneTest, ThePresetTableIsTheKitsEnvironmentOrder)
{
    ASSERT_NE(AudioReverbZone::GetPreset(0), nullptr);
    EXPECT_TRUE(SameRecord(*AudioReverbZone::GetPreset(0), FMOD_PRESET_OFF));
    EXPECT_TRUE(SameRecord(*AudioReverbZone::GetPreset(1), FMOD_PRESET_GENERIC));
    EXPECT_TRUE(SameRecord(*AudioReverbZone::GetPreset(9), FMOD_PRESET_CAVE));
    EXPECT_TRUE(SameRecord(*AudioReverbZone::GetPreset(26), FMOD_PRESET_PSYCHOTIC));
    // Index 0 is the off record, so the kit's environments are shifted by one: the cave at index 9
    // has Environment 8.
    for (int index = 1; index < AudioReverbZone::kPresetCount; ++index)
        EXPECT_EQ(AudioReverbZone::GetPreset(index)->Environment, index - 1) << index;
    EXPECT_EQ(AudioReverbZone::GetPreset(27), nullptr);
    EXPECT_EQ(AudioReverbZone::GetPreset(-1), nullptr) << "negative presets are user settings";
    // The lowest int, written as a subtraction because 2147483648 does not fit an int literal. An
    // index check that negates its argument would overflow here.
    EXPECT_EQ(AudioReverbZone::GetPreset(-2147483647 - 1), nullptr);
}

TEST_F(ReverbZoneTest, APresetZoneSendsItsRecordAndLoadsItIntoItsFields)
{
    StartAudio(44100, 441, false);
    AudioReverbZone& zone = MakeZone(Vector3f(1.0f, 2.0f, 3.0f), 9, 10.0f, 15.0f);
    // A file's other values do not survive the awakening.
    zone.SetRoom(-4321);
    zone.SetDecayTime(9.0f);
    // The second awakening loads preset 9 again, replacing the room and decay time just set.
    zone.Awake(kAwakeLoadedFromFile);
    ASSERT_NE(zone.GetReverb(), nullptr);
    EXPECT_TRUE(SameRecord(KitProperties(zone.GetReverb()), FMOD_PRESET_CAVE));
    EXPECT_EQ(zone.GetRoom(), FMOD_PRESET_CAVE.Room);
    EXPECT_FLOAT_EQ(zone.GetDecayTime(), FMOD_PRESET_CAVE.DecayTime);
    FMOD_VECTOR position;
    float minDistance = 0.0f;
    float maxDistance = 0.0f;
    zone.GetReverb()->get3DAttributes(&position, &minDistance, &maxDistance);
    EXPECT_FLOAT_EQ(position.y, 2.0f);
    EXPECT_FLOAT_EQ(minDistance, 10.0f);
    EXPECT_FLOAT_EQ(maxDistance, 15.0f);
}

TEST_F(ReverbZoneTest, UserSettingsSendTheOffRecordWithTheZonesFourteenMembers)
{
    StartAudio(44100, 441, false);
    // The first index past the table, one well past it and a negative one: all three mean user
    // settings.
    for (int preset : { 27, 40, -1 })
    {
        SCOPED_TRACE("preset " + std::to_string(preset));
        // Made with preset 1 first, so the fields hold the generic values before the switch to
        // user settings. The awakening below must then leave them alone, unlike with a preset from
        // the table.
        AudioReverbZone& zone = MakeZone(Vector3f::zero, 1, 10.0f, 15.0f);
        zone.SetReverbPreset(preset);
        zone.SetRoom(-500);
        zone.Awake(kAwakeLoadedFromFile);
        // Members the zone does not carry keep their values from the off record.
        FMOD_REVERB_PROPERTIES expected = FMOD_PRESET_OFF;
        // The zone kept the generic values it was made with, but the room.
        const FMOD_REVERB_PROPERTIES& generic = FMOD_PRESET_GENERIC;
        expected.Room = -500;
        expected.RoomHF = generic.RoomHF;
        expected.RoomLF = generic.RoomLF;
        expected.DecayTime = generic.DecayTime;
        expected.DecayHFRatio = generic.DecayHFRatio;
        expected.Reflections = generic.Reflections;
        expected.ReflectionsDelay = generic.ReflectionsDelay;
        expected.Reverb = generic.Reverb;
        expected.ReverbDelay = generic.ReverbDelay;
        expected.HFReference = generic.HFReference;
        expected.LFReference = generic.LFReference;
        expected.RoomRolloffFactor = generic.RoomRolloffFactor;
        expected.Diffusion = generic.Diffusion;
        expected.Density = generic.Density;
        ASSERT_NE(zone.GetReverb(), nullptr);
        EXPECT_TRUE(SameRecord(KitProperties(zone.GetReverb()), expected));
        EXPECT_EQ(zone.GetRoom(), -500);
    }
}

TEST_F(ReverbZoneTest, LoadedValuesAreRepaired)
{
    // Produced without a game object or a running kit, as only the fields matter here. That is
    // also why the test deletes it itself at the end.
    AudioReverbZone& zone = *static_cast<AudioReverbZone*>(Object::Produce(AudioReverbZone::GetClassIDStatic()));
    EXPECT_EQ(zone.GetReverbPreset(), 1);
    EXPECT_EQ(zone.GetRoom(), FMOD_PRESET_GENERIC.Room) << "made with the generic preset's values";
    EXPECT_FLOAT_EQ(zone.GetMinDistance(), 10.0f);
    EXPECT_FLOAT_EQ(zone.GetMaxDistance(), 15.0f);
    zone.SetMinDistance(10.0f);
    zone.SetMaxDistance(5.0f);
    zone.SetReverbPreset(27);
    zone.SetDiffusion(150.0f);
    zone.SetRoom(300);
    zone.CheckConsistency();
    EXPECT_FLOAT_EQ(zone.GetMinDistance(), 10.0f);
    // With a minimum of 10 and a maximum of 5, the maximum is raised and the minimum stays.
    EXPECT_FLOAT_EQ(zone.GetMaxDistance(), 10.0f);
    EXPECT_FLOAT_EQ(zone.GetDiffusion(), 100.0f);
    EXPECT_EQ(zone.GetRoom(), 0);
    zone.SetMinDistance(-3.0f);
    zone.CheckConsistency();
    EXPECT_FLOAT_EQ(zone.GetMinDistance(), 0.0f);
    DeleteObjectLowLevel(&zone);
}

TEST_F(ReverbZoneTest, TheManagerMovesListedZonesAndTheKitsRestartAndCloseKeepUp)
{
    StartAudio(44100, 441, false);
    AudioReverbZone& zone = MakeZone(Vector3f::zero, 3, 1.0f, 2.0f);
    FMOD::Reverb* reverb = zone.GetReverb();
    ASSERT_NE(reverb, nullptr);
    bool active = false;
    reverb->getActive(&active);
    EXPECT_TRUE(active);

    zone.GetGameObjectPtr()->QueryComponent<Transform>()->SetPosition(Vector3f(7.0f, 0.0f, 0.0f));
    // The new position reaches the kit through the manager's frame, which the disabled zone below
    // no longer gets.
    Frame();
    FMOD_VECTOR position;
    reverb->get3DAttributes(&position, nullptr, nullptr);
    EXPECT_FLOAT_EQ(position.x, 7.0f);

    // Disabled: deactivated and kept, out of the list (no longer moved).
    zone.SetEnabled(false);
    reverb->getActive(&active);
    EXPECT_FALSE(active);
    EXPECT_EQ(zone.GetReverb(), reverb);
    zone.GetGameObjectPtr()->QueryComponent<Transform>()->SetPosition(Vector3f(9.0f, 0.0f, 0.0f));
    Frame();
    reverb->get3DAttributes(&position, nullptr, nullptr);
    EXPECT_FLOAT_EQ(position.x, 7.0f);
    zone.SetEnabled(true);
    reverb->getActive(&active);
    EXPECT_TRUE(active);

    // Must exist before the restart, so that it counts the release of the old reverb.
    KitHook hook;
    m_Audio->ReloadFMOD();
    EXPECT_EQ(hook.ReleasesOf(reverb), 1);
    ASSERT_NE(zone.GetReverb(), nullptr) << "made again by the restart";
    EXPECT_TRUE(SameRecord(KitProperties(zone.GetReverb()), FMOD_PRESET_ROOM));

    // The new reverb may reuse the old one's address: count from here.
    FMOD::Reverb* again = zone.GetReverb();
    // If the address was reused, the count already stands at 1 and destroying the zone makes it 2;
    // otherwise it goes from 0 to 1.
    const int before = hook.ReleasesOf(again);
    DestroyObjectImmediately(&zone);
    EXPECT_EQ(hook.ReleasesOf(again), before + 1);
    // A frame after the zone is gone: an entry left in the manager's list would be used here.
    Frame();
}

TEST_F(ReverbZoneTest, AFailedCreationIsLoggedAndLeavesTheZoneWithoutAReverb)
{
    StartAudio(44100, 441, false);
    KitHook hook;
    hook.Fail("System::createReverb", FMOD_ERR_MEMORY);
    // The log goes to standard output, so capturing has to start before the zone is made.
    testing::internal::CaptureStdout();
    AudioReverbZone& zone = MakeZone(Vector3f::zero, 3, 1.0f, 2.0f);
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_NE(console.find(std::string(FMOD_ErrorString(FMOD_ERR_MEMORY)) + "\n \n(Filename: Runtime/Audio/AudioReverbZone Line: 97)"),
              std::string::npos)
        << console;
    EXPECT_EQ(zone.GetReverb(), nullptr);
    // The manager's frame has to cope with a zone that has no reverb.
    Frame();
    zone.CreateReverb();
    EXPECT_NE(zone.GetReverb(), nullptr) << "a later creation succeeds";
}

TEST_F(ReverbZoneTest, TheTailIsStrongestInsideTheMinimumDistanceAndGoneBeyondTheMaximum)
{
    const double inside = TailAt(2.0f);
    // Run by hand to give each measurement a fresh kit and scene; the last one is torn down by
    // gtest.
    TearDown();
    SetUp();
    const double between = TailAt(10.0f);
    TearDown();
    SetUp();
    const double beyond = TailAt(20.0f);
    // 3 dB is about twice the energy, 20 dB a hundred times.
    EXPECT_GT(inside, between + 3.0);
    EXPECT_GT(between, beyond + 20.0);
    EXPECT_LT(beyond, -100.0) << "no reverb beyond the maximum distance";
}
} // namespace AudioTest::ReverbZoneTests
