// An audio source's settings: the repairs after loading, what the setters
// keep with and without a main channel and what they give each one-shot, and
// the routing of every channel through the source's own groups.

#include "Runtime/Audio/Tests/AudioTestSupport.h"

#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"

#include <cstring>

namespace AudioTest::SourceSettingsTests
{

namespace
{
// Compares two views of a source's settings: what its own getters return, and what the FMOD
// channels and channel groups behind it report. The repair test needs no running audio, as it
// works on plain objects and their serialized bytes. The other tests start audio, make a clip and
// a source, and play before they ask for a channel or a group, since both exist only from a play
// on. The routing tests also stop the source, which gives its groups up again.
class SourceSettingsTest : public AudioTestBase
{
protected:
    // The clip is 3D, because FMOD answers the distance and cone queries below only for 3D
    // channels.
    AudioClip& Tone() { return MakeClip(Synthesize("tone.wav", "2 sine 440"), true); }

    static std::string GroupName(FMOD::ChannelGroup* group)
    {
        // Zeroed, so that a failed query compares as an empty name and not as stray bytes.
        char name[64] = {};
        group->getName(name, sizeof(name));
        return name;
    }
};
} // namespace

TEST_F(SourceSettingsTest, LoadedValuesOutOfRangeAreRepaired)
{
    AudioSource& source = *NewObject<AudioSource>();
    source.SetDefaults();
    EXPECT_EQ(source.GetSpreadCurve().GetKeyCount(), 1);
    EXPECT_EQ(source.GetSpreadCurve().GetKey(0).value, 0.0f) << "a new source does not spread";
    EXPECT_EQ(source.GetPanLevelCurve().GetKey(0).value, 1.0f);

    // As a file could hold them: a source written with marker values in
    // range, whose bytes are then swapped for values out of range.
    AudioSource& stored = *NewObject<AudioSource>();
    stored.SetDefaults();
    stored.SetVolume(0.125f);
    stored.SetPitch(2.5f);
    stored.SetPriority(77);
    stored.SetDopplerLevel(1.25f);
    stored.SetMaxDistance(7.5f);
    stored.SetMinDistance(3.5f);
    std::vector<UInt8> bytes = WriteObjectBytes(stored);
    // Replaces the first word that holds the marker's exact bits. Each marker must therefore
    // differ from the other markers and from anything written ahead of its own field. The sizes
    // must match so that the fields behind it stay in place.
    auto swap = [&bytes](auto marker, auto value) {
        static_assert(sizeof(marker) == sizeof(value));
        for (size_t at = 0; at + sizeof(marker) <= bytes.size(); at += 4)
        {
            if (std::memcmp(bytes.data() + at, &marker, sizeof(marker)) == 0)
            {
                std::memcpy(bytes.data() + at, &value, sizeof(value));
                return;
            }
        }
        // Reached only when no word matched; without it a setting that was never written could go
        // unnoticed here.
        ADD_FAILURE() << "marker not written";
    };
    swap(0.125f, -2.0f);
    swap(2.5f, 7.0f);
    swap(77, 300);
    swap(1.25f, 9.0f);
    // A minimum of 1 is valid by itself; it is the maximum of 0.5 below it that breaks the pair.
    // The repair is expected to raise the maximum to 1, not to lower the minimum.
    swap(3.5f, 1.0f);
    swap(7.5f, 0.5f);
    AudioSource& loaded = *NewObject<AudioSource>();
    ASSERT_TRUE(ReadObjectBytes(loaded, bytes));
    // The curves are spoiled in memory, since swap cannot change the length of the data as
    // dropping a key would.
    loaded.GetSpreadCurve().Assign(nullptr, 0);
    const Keyframe loud(0.0f, 1.7f);
    loaded.GetPanLevelCurve().Assign(&loud, 1);
    // Runs after the curves are set, so one call has to repair the swapped values and both curves.
    loaded.CheckConsistency();
    EXPECT_EQ(loaded.GetVolume(), 0.0f);
    EXPECT_EQ(loaded.GetPitch(), 3.0f);
    EXPECT_EQ(loaded.GetPriority(), 255);
    EXPECT_EQ(loaded.GetDopplerLevel(), 5.0f);
    EXPECT_EQ(loaded.GetMaxDistance(), 1.0f);
    ASSERT_EQ(loaded.GetSpreadCurve().GetKeyCount(), 1);
    EXPECT_EQ(loaded.GetSpreadCurve().GetKey(0).value, 1.0f) << "an empty spread curve becomes full spread";
    EXPECT_EQ(loaded.GetPanLevelCurve().GetKey(0).value, 1.0f);
}

TEST_F(SourceSettingsTest, SettersKeepWhatTheKitReportsAndReachEveryOneShot)
{
    StartAudio(44100, 441, false);
    AudioClip& clip = Tone();
    AudioSource& source = MakeSource("Source", &clip);

    // Without a main channel: the clamps alone.
    source.SetPan(-4.0f);
    EXPECT_EQ(source.GetPan(), -1.0f);
    source.SetVolume(1.5f);
    EXPECT_EQ(source.GetVolume(), 1.0f);
    // The repair after loading brings 7 down to 3, but the setter keeps 10, and the frequency
    // checks below build on that.
    source.SetPitch(10.0f);
    EXPECT_EQ(source.GetPitch(), 10.0f) << "no clamp at run time";
    source.SetPriority(-3);
    EXPECT_EQ(source.GetPriority(), 0);
    source.SetMinDistance(-1.0f);
    EXPECT_EQ(source.GetMinDistance(), 0.0f);

    // From here on the source has a main channel and one one-shot, and each setter is checked
    // against the channels themselves.
    source.Play(0);
    source.PlayOneShot(clip, 0.5f);
    FMOD::Channel* main = source.GetChannel();
    FMOD::Channel* shot = source.GetOneShots().front()->channel;
    float frequency = 0.0f;
    main->getFrequency(&frequency);
    // Pitch times the clip's rate: 10 * 44100 = 441000.
    EXPECT_FLOAT_EQ(frequency, 10.0f * 44100.0f);
    shot->getFrequency(&frequency);
    EXPECT_FLOAT_EQ(frequency, 10.0f * 44100.0f) << "pitch times the one-shot's own clip";

    source.SetVolume(0.8f);
    float volume = 0.0f;
    shot->getVolume(&volume);
    // The source's 0.8 times the 0.5 given to PlayOneShot; the main channel gets the plain 0.8.
    EXPECT_FLOAT_EQ(volume, 0.4f) << "the one-shot's volume scale";
    main->getVolume(&volume);
    EXPECT_FLOAT_EQ(volume, 0.8f);

    source.SetLoop(true);
    FMOD_MODE mode = 0;
    main->getMode(&mode);
    EXPECT_NE(mode & FMOD_LOOP_NORMAL, 0u);
    shot->getMode(&mode);
    EXPECT_NE(mode & FMOD_LOOP_OFF, 0u) << "one-shots never loop";

    source.SetMaxDistance(40.0f);
    // The minimum is now above the maximum of 40. The test does not say how that is settled, only
    // that the source's getters agree with what FMOD reports.
    source.SetMinDistance(60.0f);
    float minDistance = 0.0f, maxDistance = 0.0f;
    main->get3DMinMaxDistance(&minDistance, &maxDistance);
    EXPECT_EQ(source.GetMinDistance(), minDistance);
    EXPECT_EQ(source.GetMaxDistance(), maxDistance);
    shot->get3DMinMaxDistance(&minDistance, &maxDistance);
    EXPECT_EQ(source.GetMinDistance(), minDistance);

    source.SetPan(0.25f);
    float pan = 0.0f;
    shot->getPan(&pan);
    EXPECT_FLOAT_EQ(pan, 0.25f);
    source.SetMute(true);
    bool mute = false;
    shot->getMute(&mute);
    EXPECT_TRUE(mute);

    float inside = 0.0f, outside = 0.0f, outsideVolume = 0.0f;
    main->get3DConeSettings(&inside, &outside, &outsideVolume);
    // Two full circles and an outside volume of 1 mean that direction never lowers the sound. The
    // variables start at 0, so a failed query cannot pass.
    EXPECT_EQ(inside, 360.0f);
    EXPECT_EQ(outside, 360.0f);
    EXPECT_EQ(outsideVolume, 1.0f);
}

TEST_F(SourceSettingsTest, ChannelsGoThroughTheSourcesDryOrWetGroup)
{
    StartAudio(44100, 441, false);
    AudioClip& clip = Tone();
    AudioSource& source = MakeSource("Source", &clip);
    EXPECT_EQ(source.GetDryGroup(), nullptr) << "made on the first play";
    source.Play(0);
    source.PlayOneShot(clip, 1.0f);
    ASSERT_NE(source.GetDryGroup(), nullptr);
    ASSERT_NE(source.GetWetGroup(), nullptr);
    EXPECT_EQ(GroupName(source.GetDryGroup()), "Dry Group");
    EXPECT_EQ(GroupName(source.GetWetGroup()), "Wet Group");
    FMOD::ChannelGroup* parent = nullptr;
    source.GetDryGroup()->getParentGroup(&parent);
    EXPECT_EQ(parent, m_Audio->GetDryGroup());
    source.GetWetGroup()->getParentGroup(&parent);
    EXPECT_EQ(parent, m_Audio->GetEffectsGroup());
    m_Audio->GetDryGroup()->getParentGroup(&parent);
    EXPECT_EQ(parent, m_Audio->GetMasterGroup());

    // The first round checks the routing as played, the other two a switch in each direction while
    // the channels exist.
    for (bool bypass : { false, true, false })
    {
        source.SetBypassEffects(bypass);
        FMOD::ChannelGroup* expected = bypass ? source.GetDryGroup() : source.GetWetGroup();
        FMOD::ChannelGroup* group = nullptr;
        source.GetChannel()->getChannelGroup(&group);
        EXPECT_EQ(group, expected) << bypass;
        source.GetOneShots().front()->channel->getChannelGroup(&group);
        EXPECT_EQ(group, expected) << bypass;
    }

    source.Stop();
    // Stop gives up both groups, so a pointer fetched before it must be fetched again after the
    // next play.
    EXPECT_EQ(source.GetDryGroup(), nullptr);
    EXPECT_EQ(source.GetWetGroup(), nullptr);
    source.Play(0);
    EXPECT_NE(source.GetWetGroup(), nullptr) << "made again";
}

TEST_F(SourceSettingsTest, RoutingFailuresAreLoggedAndPlayGoesOn)
{
    StartAudio(44100, 441, false);
    AudioClip& clip = Tone();
    // (failing call, occurrence, line of the message)
    const std::tuple<const char*, int, int> cases[] = {
        { "ChannelGroup::addGroup", 1, 207 },
        { "System::createChannelGroup", 2, 212 },
        { "ChannelGroup::addGroup", 2, 214 },
    };
    for (const auto& [call, occurrence, line] : cases)
    {
        SCOPED_TRACE(std::string(call) + " #" + std::to_string(occurrence));
        // A fresh source each round, because only a source without groups makes them in Play. It
        // makes two, which is why the second occurrence of a call belongs to the second group.
        AudioSource& source = MakeSource("Source", &clip);
        KitHook hook;
        hook.Fail(call, FMOD_ERR_INVALID_PARAM, occurrence);
        // Captured around Play alone, so that the message searched for can only come from this
        // play.
        testing::internal::CaptureStdout();
        source.Play(0);
        const std::string console = testing::internal::GetCapturedStdout();
        // The log text carries a position in AudioSource's source, so the table's last column has
        // to follow when the code there moves.
        const std::string expected = std::string(FMOD_ErrorString(FMOD_ERR_INVALID_PARAM)) + "\n \n(Filename: Runtime/Audio/AudioSource Line: " +
                                     std::to_string(line) + ")";
        EXPECT_NE(console.find(expected), std::string::npos) << console;
        EXPECT_TRUE(source.IsPlaying());
        source.Stop();
    }
}
} // namespace AudioTest::SourceSettingsTests
