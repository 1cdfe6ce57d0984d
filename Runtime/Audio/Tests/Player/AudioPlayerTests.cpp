// The player started in this process on a Data folder that the data-building
// tool made from the content beside this file: a listener and a speaker that
// loops a tone from its first frame, with the master volume at half. The
// frames run on a virtual clock, 60 a second, and the mix goes offline into a
// WAV file, one frame's worth of samples per frame; the player pauses and
// resumes in the middle of the run.

#include "PlatformDependent/iPhonePlayer/Tests/InProcessPlayer.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/Tests/AudioTestSupport.h"
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "cmake/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace AudioPlayerTests
{

namespace
{
const char* const kBundle = QUARN_TEST_ASSEMBLY_DIR "/AudioPlayer";
const int kRate = 44100;
const int kFrameSamples = kRate / 60;
const int kFramesBeforePause = 30;
const int kFramesAfterPause = 30;

HeadlessGfxWindow* gWindow = nullptr;
std::string gRenderPath;
// What the run showed: whether the speaker played before, during and after the pause.
bool gPlayingBeforePause = false;
bool gPlayingWhilePaused = true;
bool gPlayingAfterPause = false;
float gMasterVolume = 0.0f;
float gClipLength = 0.0f;
std::vector<float> gLeft;

void RunFrames(int count)
{
    for (int frame = 0; frame < count; ++frame)
    {
        InProcessPlayerSeconds() += 1.0 / 60.0;
        PlayerUpdateTouches();
        PlayerUpdateFrame();
    }
}

AudioSource* Speaker()
{
    Quarn::GameObject* gameObject = FindLiveGameObject("Speaker");
    return gameObject != nullptr ? gameObject->QueryComponent<AudioSource>() : nullptr;
}

// The left channel of the kit's float WAV.
std::vector<float> ReadLeft(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<float> left;
    for (size_t at = 12; at + 8 <= bytes.size();)
    {
        UInt32 size = 0;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        if (std::memcmp(bytes.data() + at, "data", 4) == 0)
        {
            for (size_t i = at + 8; i + 8 <= bytes.size() && i < at + 8 + size; i += 8)
            {
                float sample = 0.0f;
                std::memcpy(&sample, bytes.data() + i, 4);
                left.push_back(sample);
            }
        }
        at += 8 + size + (size & 1u);
    }
    return left;
}

float Peak(size_t from, size_t to)
{
    float peak = 0.0f;
    for (size_t i = from; i < to && i < gLeft.size(); ++i)
        peak = std::max(peak, std::fabs(gLeft[i]));
    return peak;
}

class AudioPlayerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!PrepareInProcessPlayer(gWindow, kBundle))
            return;
        gRenderPath = TestScratchFolder() / "render.wav";
        AudioTest::RenderAudioOfflineTo(gRenderPath, kRate, kFrameSamples);
        RecordInProcessPlayerErrors();
        PlayerInitialize(kBundle);
        GetTimeManager().SetRealClock(&InProcessPlayerClock);
        GetTimeManager().ResetTime();

        RunFrames(kFramesBeforePause);
        AudioSource* speaker = Speaker();
        gPlayingBeforePause = speaker != nullptr && speaker->IsPlaying();
        // The shell runs no frames while the player is paused.
        SetPlayerPause(kPlayerPausedWithNotification);
        gPlayingWhilePaused = speaker != nullptr && speaker->IsPlaying();
        SetPlayerPause(kPlayerRunning);
        gPlayingAfterPause = speaker != nullptr && speaker->IsPlaying();
        RunFrames(kFramesAfterPause);

        if (AudioManager* audio = GetAudioManagerPtr())
        {
            gMasterVolume = audio->GetVolume();
            if (AudioClip* clip = speaker != nullptr ? speaker->GetAudioClip() : nullptr)
                gClipLength = clip->GetLength();
            // The render is complete once the kit closes.
            audio->CloseFMOD();
        }
        gLeft = ReadLeft(gRenderPath);
    }

    static void TearDownTestSuite()
    {
        EndInProcessPlayer(gWindow);
        SetAudioOutputSettings(AudioOutputSettings());
    }

    void SetUp() override { ASSERT_TRUE(InProcessPlayerIsRunning(gWindow, kBundle)); }
};
} // namespace

TEST_F(AudioPlayerTest, TheSettingsAndTheClipComeFromTheData)
{
    EXPECT_EQ(InProcessPlayerErrors(), std::vector<std::string>());
    EXPECT_FLOAT_EQ(gMasterVolume, 0.5f);
    EXPECT_NEAR(gClipLength, 0.25f, 2e-3f) << "whole milliseconds";
}

TEST_F(AudioPlayerTest, TheSpeakerPlaysOnAwakeFromTheFirstFrameAndIsHeardAtTheMasterVolume)
{
    ASSERT_EQ(gLeft.size(), static_cast<size_t>(kFramesBeforePause + kFramesAfterPause) * kFrameSamples);
    // Started in the first frame's delayed calls, mixed in its audio update.
    const float expected = 0.5f * 0.5f;
    EXPECT_GT(Peak(0, kFrameSamples), 0.5f * expected);
    EXPECT_NEAR(Peak(kFrameSamples, 10 * kFrameSamples), expected, 0.05f * expected) << "the tone at half scale, at half volume";
    EXPECT_GT(Peak(gLeft.size() - kFrameSamples, gLeft.size()), 0.5f * expected) << "it loops";
}

TEST_F(AudioPlayerTest, ThePlayersPauseHoldsTheSpeaker)
{
    EXPECT_TRUE(gPlayingBeforePause);
    EXPECT_FALSE(gPlayingWhilePaused);
    EXPECT_TRUE(gPlayingAfterPause);
}
} // namespace AudioPlayerTests
