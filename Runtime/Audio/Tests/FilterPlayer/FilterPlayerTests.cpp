// The player started in this process on a Data folder that the data-building
// tool made from the content beside this file: a speaker whose tone goes
// through a low-pass filter, and a reverb zone, both written by the tool and
// loaded by a player that registers their classes (the player's own start-up
// list leaves them out). The frames run on a virtual clock, 60 a second, and
// the mix goes offline into a WAV file, one frame's worth of samples per frame.

#include "PlatformDependent/iPhonePlayer/Tests/InProcessPlayer.h"
#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioReverbZone.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/Tests/AudioTestSupport.h"
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "cmake/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace FilterPlayerTests
{

namespace
{
const char* const kBundle = QUARN_TEST_ASSEMBLY_DIR "/FilterPlayer";
const int kRate = 44100;
const int kFrameSamples = kRate / 60;
const int kFrames = 60;

HeadlessGfxWindow* gWindow = nullptr;
std::string gRenderPath;
AudioTest::Render gRender;
// What the level held, read while the kit was up.
bool gSpeakerPlaying = false;
float gCutoff = 0.0f, gResonance = 0.0f;
bool gFilterBypassed = true;
bool gZoneListed = false, gZoneActive = false;
FMOD_VECTOR gZonePosition { 0, 0, 0 };
float gZoneMin = 0.0f, gZoneMax = 0.0f;
FMOD_REVERB_PROPERTIES gZoneProperties {};

template<class T>
T* Find(const char* gameObject)
{
    Quarn::GameObject* found = FindLiveGameObject(gameObject);
    return found != nullptr ? found->QueryComponent<T>() : nullptr;
}

class FilterPlayerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!PrepareInProcessPlayer(gWindow, kBundle))
            return;
        RegisterAudioEffectClasses();
        gRenderPath = TestScratchFolder() / "render.wav";
        AudioTest::RenderAudioOfflineTo(gRenderPath, kRate, kFrameSamples);
        RunInProcessPlayer(kBundle, kFrames);

        if (AudioSource* speaker = Find<AudioSource>("Speaker"))
            gSpeakerPlaying = speaker->IsPlaying();
        if (AudioLowPassFilter* filter = Find<AudioLowPassFilter>("Speaker"))
        {
            if (FMOD::DSP* dsp = filter->GetDSP())
            {
                dsp->getParameter(0, &gCutoff);
                dsp->getParameter(1, &gResonance);
                dsp->getBypass(&gFilterBypassed);
            }
        }
        if (AudioReverbZone* zone = Find<AudioReverbZone>("Cave"))
        {
            gZoneListed = zone->GetListNode().IsInList();
            if (FMOD::Reverb* reverb = zone->GetReverb())
            {
                reverb->getActive(&gZoneActive);
                reverb->get3DAttributes(&gZonePosition, &gZoneMin, &gZoneMax);
                reverb->getProperties(&gZoneProperties);
            }
        }
        if (AudioManager* audio = GetAudioManagerPtr())
            audio->CloseFMOD(); // the render is complete once the kit closes
        gRender = AudioTest::ReadRender(gRenderPath);
    }

    static void TearDownTestSuite()
    {
        EndInProcessPlayer(gWindow);
        SetAudioOutputSettings(AudioOutputSettings());
    }

    void SetUp() override { ASSERT_TRUE(InProcessPlayerIsRunning(gWindow, kBundle)); }
};
} // namespace

TEST_F(FilterPlayerTest, TheFilterAndTheZoneComeFromTheData)
{
    EXPECT_EQ(InProcessPlayerErrors(), std::vector<std::string>());
    EXPECT_TRUE(gSpeakerPlaying);
    EXPECT_FLOAT_EQ(gCutoff, 100.0f);
    EXPECT_FLOAT_EQ(gResonance, 1.0f);
    EXPECT_FALSE(gFilterBypassed);
    EXPECT_TRUE(gZoneListed) << "the audio manager moves the zone's reverb";
    EXPECT_TRUE(gZoneActive);
    EXPECT_EQ(gZonePosition.x, 40.0f);
    EXPECT_EQ(gZonePosition.y, 0.0f);
    EXPECT_EQ(gZonePosition.z, 0.0f);
    EXPECT_EQ(gZoneMin, 3.0f);
    EXPECT_EQ(gZoneMax, 8.0f);
    // Preset 9, the cave, whatever the property fields said.
    EXPECT_EQ(gZoneProperties.Environment, FMOD_PRESET_CAVE.Environment);
    EXPECT_EQ(gZoneProperties.Room, FMOD_PRESET_CAVE.Room);
    EXPECT_EQ(gZoneProperties.DecayTime, FMOD_PRESET_CAVE.DecayTime);
    EXPECT_EQ(gZoneProperties.Reflections, FMOD_PRESET_CAVE.Reflections);
}

TEST_F(FilterPlayerTest, TheSpeakerIsHeardThroughItsLowPassFilter)
{
    // The 400 Hz tone at half scale, two octaves above the cutoff of a
    // second-order low-pass of resonance 1: gain 1 / sqrt((1 - r^2)^2 + r^2)
    // with r = 4, about -23.8 dB.
    ASSERT_EQ(gRender.channels, 2);
    ASSERT_GE(gRender.Frames(), static_cast<size_t>(kFrames * kFrameSamples));
    const double r = 400.0 / 100.0;
    const double amplitude = 0.5 / std::sqrt((1.0 - r * r) * (1.0 - r * r) + r * r);
    // Half a second in, the filter has settled: 40 whole periods.
    double sum = 0.0;
    const size_t first = kRate / 2, count = 4410;
    for (size_t frame = first; frame < first + count; ++frame)
        sum += double(gRender.At(frame, 0)) * gRender.At(frame, 0);
    EXPECT_NEAR(std::sqrt(sum / double(count)), amplitude / std::sqrt(2.0), 0.03 * amplitude / std::sqrt(2.0));
}
} // namespace FilterPlayerTests
