// The mixer measured on offline renders: levels, pitch, sample-exact starts,
// pause, groups, channel lifetime and stealing.

#include "External/AudioKit/Tests/KitTestSupport.h"

namespace KitTest::MixerTests
{

// Plays generated sounds through the mixer and checks both the file it writes and what channels,
// groups and the clock report. Each test builds its own OfflineRender, turns float frames into a
// sound, and starts it, often paused so that volume, pan, group or delay are set before the first
// frame is mixed. Time moves only through Blocks and Seconds, 441 frames an update here, so a
// frame number in the file can be worked out exactly. Finish closes the system before reading the
// file back, so questions to a channel or the clock come before it and sample measurements after.
TEST(Mixer, ChannelVolumeSetsTheRenderedLevel)
{
    // From full volume down to about -30 dB: 20·log10(0.0316) is -30.006.
    const double volumes[] = {1.0, 0.5, 0.25, 0.1, 0.0316};
    for (double v : volumes)
    {
        SCOPED_TRACE(v);
        OfflineRender render;
        FMOD::Sound* sound = render.Sample(Sine(1000.0, 0.5, kRate, kRate / 2), 1, kRate);
        // Started paused so that no frame is mixed at the default volume before setVolume takes
        // hold.
        FMOD::Channel* channel = render.Play(sound, true);
        ASSERT_EQ(channel->setVolume(static_cast<float>(v)), FMOD_OK);
        ASSERT_EQ(channel->setPaused(false), FMOD_OK);
        render.Seconds(0.5);
        const Pcm out = render.Finish();
        // A mono sound comes out on both sides, each at its full level, so both are held to the
        // same figure. At volume 0.5 that is -9.03 dB for the sine less 6.02 dB, or -15.05 dB. The
        // window runs from frame 2205 to 19845, clear of the start and of the sound's end at
        // 22050.
        ASSERT_EQ(out.channels, 2);
        // 0.4 s is exactly 400 periods of 1 kHz.
        for (int c = 0; c < 2; ++c)
            EXPECT_NEAR(RmsDb(out, c, 2205, 2205 + 17640), SineDb(0.5) + 20.0 * std::log10(v), 0.01);
    }
}

// Changes pitch by giving the channel a playback rate other than the sound's own. At twice the
// rate two source frames go into each output frame, so the tone rises an octave and the 44100
// frames are used up in 22050.
TEST(Mixer, PitchScalesFrequencyAndLength)
{
    struct Case
    {
        double pitch;
        double expectedHz;
        size_t expectedFrames;
    };
    // The expected length is 44100 divided by the pitch, and the expected tone is 441 Hz times the
    // pitch.
    const Case cases[] = {{1.0, 441.0, 44100}, {2.0, 882.0, 22050}, {0.5, 220.5, 88200}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pitch);
        OfflineRender render;
        FMOD::Sound* sound = render.Sample(Sine(441.0, 0.5, kRate, kRate), 1, kRate);
        FMOD::Channel* channel = render.Play(sound, true);
        ASSERT_EQ(channel->setFrequency(static_cast<float>(kRate * c.pitch)), FMOD_OK);
        ASSERT_EQ(channel->setPaused(false), FMOD_OK);
        // The extra tenth of a second puts silence after the sound, without which its last frame
        // could not be told from the end of the file.
        render.Seconds(c.expectedFrames / double(kRate) + 0.1);
        const Pcm out = render.Finish();
        // Trimming 100 frames from each end keeps the edges of the sound out of the crossing
        // count.
        EXPECT_NEAR(Frequency(out, 0, 100, c.expectedFrames - 100), c.expectedHz, 0.05);
        // The sine has a period of 100 frames and stops one frame short of a whole period, at
        // about -0.03 for pitch 1, so its last frame is well above the 1e-4 threshold. The result
        // may fall up to two frames short but may not run over.
        const size_t last = LastAbove(out, 0, 1e-4f);
        EXPECT_GE(last + 1, c.expectedFrames - 2);
        EXPECT_LE(last + 1, c.expectedFrames);
    }
}

// Gives two channels one start time on the 64-bit DSP clock, held as two 32-bit words, and looks
// for both starts in the output. The clock is set before anything is mixed, so file frame 0 stands
// for clock 2^32 - 300.
TEST(Mixer, SameStartClockStartsOnTheSameSampleAcrossTheWordWrap)
{
    OfflineRender render;
    // The clock sits 300 samples below 2^32; the start lies 1000 samples on,
    // so its low word wraps and 1 carries into the high word.
    ASSERT_EQ(render.system->setDSPClock(0, 0xFFFFFFFFu - 299u), FMOD_OK);
    const std::vector<float> dc(2000, 0.5f);
    FMOD::Sound* sound = render.Sample(dc, 1, kRate);
    FMOD::Channel* left = render.Play(sound, true);
    FMOD::Channel* right = render.Play(sound, true);
    // One channel on each side lets the two starts be measured separately in one render.
    ASSERT_EQ(left->setPan(-1.0f), FMOD_OK);
    ASSERT_EQ(right->setPan(1.0f), FMOD_OK);

    // The clock reading and both delays are made under one DSP lock, so the mixer cannot advance
    // between them and leave one channel with a start already passed.
    ASSERT_EQ(render.system->lockDSP(), FMOD_OK);
    unsigned hi = 0, lo = 0;
    ASSERT_EQ(render.system->getDSPClock(&hi, &lo), FMOD_OK);
    const unsigned delay = 1000;
    // Unsigned addition wraps: 2^32 - 300 + 1000 leaves 700 in the low word. A sum smaller than
    // what it started from shows the wrap, and that gives the carry into the high word.
    const unsigned startLo = lo + delay;
    const unsigned startHi = hi + (startLo < lo ? 1u : 0u);
    EXPECT_EQ(startHi, 1u);
    for (FMOD::Channel* channel : {left, right})
    {
        ASSERT_EQ(channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, startHi, startLo), FMOD_OK);
        ASSERT_EQ(channel->setPaused(false), FMOD_OK);
    }
    ASSERT_EQ(render.system->unlockDSP(), FMOD_OK);

    render.Seconds(0.1);
    ASSERT_EQ(render.system->getDSPClock(&hi, &lo), FMOD_OK);
    EXPECT_EQ(hi, 1u);
    const Pcm out = render.Finish();
    // Frame 1000 is no block boundary: it lies 118 frames into the third block of 441, so the
    // start has to be placed inside a block.
    EXPECT_EQ(FirstAbove(out, 0, 0.1f), delay);
    EXPECT_EQ(FirstAbove(out, 1, 0.1f), delay);
    // The first frame is already at full level, so the start has no fade-in.
    EXPECT_NEAR(out.At(delay, 0), 0.5f, 1e-6f);
    EXPECT_NEAR(out.At(delay, 1), 0.5f, 1e-6f);
}

// Sets an end time on the DSP clock, which starts at 0 in a new system. The end is exclusive:
// clock 500 falls 59 frames into the second block, and frame 499 is the last one heard.
TEST(Mixer, EndClockStopsOnItsSample)
{
    OfflineRender render;
    FMOD::Sound* sound = render.Sample(std::vector<float>(kRate, 0.5f), 1, kRate);
    FMOD::Channel* channel = render.Play(sound, true);
    ASSERT_EQ(channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_END, 0, 500), FMOD_OK);
    ASSERT_EQ(channel->setPaused(false), FMOD_OK);
    render.Seconds(0.05);
    bool playing = true;
    // The end clock finishes the channel for good although most of the one-second sound is still
    // unplayed, so its handle is dead and not merely silent.
    EXPECT_EQ(channel->isPlaying(&playing), FMOD_ERR_INVALID_HANDLE);
    const Pcm out = render.Finish();
    EXPECT_EQ(LastAbove(out, 0, 0.1f), 499u);
}

// Pauses for 20 blocks in the middle of a ramp, then checks the reported position and the samples
// on both sides of the gap.
TEST(Mixer, PauseAndResumeKeepThePosition)
{
    OfflineRender render;
    // Each sample's value tells its frame.
    std::vector<float> ramp(kRate);
    // Neighbouring frames differ by 0.8 / 44100, about 1.8e-5, so the 1e-6 tolerance below catches
    // a slip of a single frame.
    for (size_t f = 0; f < ramp.size(); ++f)
        ramp[f] = 0.1f + 0.8f * static_cast<float>(f) / kRate;
    FMOD::Sound* sound = render.Sample(ramp, 1, kRate);
    FMOD::Channel* channel = render.Play(sound);
    ASSERT_EQ(channel->setPan(-1.0f), FMOD_OK);

    render.Blocks(10);  // 4410 frames
    ASSERT_EQ(channel->setPaused(true), FMOD_OK);
    unsigned before = 0, after = 0;
    ASSERT_EQ(channel->getPosition(&before, FMOD_TIMEUNIT_PCM), FMOD_OK);
    EXPECT_EQ(before, 4410u);
    // The paused blocks are still mixed and written as silence: 20 blocks are 8820 frames, so the
    // gap covers file frames 4410 to 13229.
    render.Blocks(20);
    ASSERT_EQ(channel->getPosition(&after, FMOD_TIMEUNIT_PCM), FMOD_OK);
    EXPECT_EQ(after, before);
    bool paused = false, playing = false;
    ASSERT_EQ(channel->getPaused(&paused), FMOD_OK);
    // A paused channel still counts as playing and keeps its handle.
    ASSERT_EQ(channel->isPlaying(&playing), FMOD_OK);
    EXPECT_TRUE(paused);
    EXPECT_TRUE(playing);
    ASSERT_EQ(channel->setPaused(false), FMOD_OK);
    render.Blocks(10);

    const Pcm out = render.Finish();
    EXPECT_NEAR(out.At(4409, 0), ramp[4409], 1e-6f);
    for (size_t f = 4410; f < 13230; ++f)
        ASSERT_EQ(out.At(f, 0), 0.0f) << f;
    // The first frame after the gap is source frame 4410, the one right after the last heard:
    // nothing is skipped or played twice.
    EXPECT_NEAR(out.At(13230, 0), ramp[4410], 1e-6f);
    EXPECT_NEAR(out.At(13231, 0), ramp[4411], 1e-6f);
}

// Puts a channel in a child group under a parent group and checks that the volumes of child,
// parent and master multiply, and that muting the parent silences what lies below it.
TEST(Mixer, GroupVolumesMultiplyDownTheTree)
{
    struct Case
    {
        float master, parent, child;
        bool muteParent;
        double expectedDb;  // against the channel alone
    };
    // The expected figure is 20·log10 of the product: 0.5 · 0.5 = 0.25 gives -12.04 dB, and 0.5 ·
    // 0.25 = 0.125 gives -18.06 dB. The third case shows that a group's volume may go above 1. In
    // the muted case the -300 only labels the trace, since that branch tests against -200.
    const Case cases[] = {
        {1.0f, 0.5f, 0.5f, false, -12.0412},
        {0.5f, 1.0f, 0.25f, false, -18.0618},
        {1.0f, 2.0f, 1.0f, false, 6.0206},
        {1.0f, 1.0f, 1.0f, true, -300.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.expectedDb);
        OfflineRender render;
        FMOD::ChannelGroup *master = nullptr, *parent = nullptr, *child = nullptr;
        ASSERT_EQ(render.system->getMasterChannelGroup(&master), FMOD_OK);
        ASSERT_EQ(render.system->createChannelGroup("parent", &parent), FMOD_OK);
        ASSERT_EQ(render.system->createChannelGroup("child", &child), FMOD_OK);
        ASSERT_EQ(parent->addGroup(child), FMOD_OK);
        FMOD::ChannelGroup* above = nullptr;
        ASSERT_EQ(child->getParentGroup(&above), FMOD_OK);
        EXPECT_EQ(above, parent);
        EXPECT_EQ(child->addGroup(parent), FMOD_ERR_INVALID_PARAM);  // would be a loop
        EXPECT_EQ(child->addGroup(master), FMOD_ERR_INVALID_PARAM);
        ASSERT_EQ(master->setVolume(c.master), FMOD_OK);
        ASSERT_EQ(parent->setVolume(c.parent), FMOD_OK);
        ASSERT_EQ(child->setVolume(c.child), FMOD_OK);
        ASSERT_EQ(parent->setMute(c.muteParent), FMOD_OK);

        // An amplitude of 0.25 leaves headroom for the case that doubles it, which peaks at 0.5.
        FMOD::Sound* sound = render.Sample(Sine(1000.0, 0.25, kRate, kRate / 2), 1, kRate);
        FMOD::Channel* channel = render.Play(sound, true);
        // The channel joins the group while paused, so no frame is mixed outside the tree.
        ASSERT_EQ(channel->setChannelGroup(child), FMOD_OK);
        ASSERT_EQ(channel->setPaused(false), FMOD_OK);
        render.Seconds(0.5);
        const Pcm out = render.Finish();
        const double level = RmsDb(out, 0, 2205, 2205 + 17640);
        // Pure silence measures -300 dB, because RmsDb adds 1e-30 before taking the logarithm, so
        // the muted case needs a limit and not a difference.
        if (c.muteParent)
            EXPECT_LT(level, -200.0);
        else
            EXPECT_NEAR(level, SineDb(0.25) + c.expectedDb, 0.01);
    }
}

// Releases a group while a channel is in it. The group's volume is 0, so the channel can only be
// heard if it has really left the group and taken the master's volume.
TEST(Mixer, ReleasingAGroupMovesItsChannelsToTheMaster)
{
    OfflineRender render;
    FMOD::ChannelGroup *master = nullptr, *group = nullptr;
    ASSERT_EQ(render.system->getMasterChannelGroup(&master), FMOD_OK);
    // A group may be made without a name.
    ASSERT_EQ(render.system->createChannelGroup(nullptr, &group), FMOD_OK);
    ASSERT_EQ(group->setVolume(0.0f), FMOD_OK);
    FMOD::Channel* channel = render.Play(render.Sample(std::vector<float>(kRate, 0.5f), 1, kRate));
    ASSERT_EQ(channel->setChannelGroup(group), FMOD_OK);
    ASSERT_EQ(group->release(), FMOD_OK);
    FMOD::ChannelGroup* now = nullptr;
    ASSERT_EQ(channel->getChannelGroup(&now), FMOD_OK);
    EXPECT_EQ(now, master);
    EXPECT_EQ(master->release(), FMOD_OK);  // the system's own: stays
    render.Blocks(2);
    const Pcm out = render.Finish();
    EXPECT_NEAR(out.At(10, 0), 0.5f, 1e-6f);
}

// Follows a handle past the end of its sound. The sound has 100 frames, less than one block, so a
// single update finishes it.
TEST(Mixer, AChannelWhoseSoundEndedAnswersInvalidHandle)
{
    OfflineRender render;
    FMOD::Sound* sound = render.Sample(std::vector<float>(100, 0.5f), 1, kRate);
    FMOD::Channel* ended = render.Play(sound);
    bool playing = false;
    ASSERT_EQ(ended->isPlaying(&playing), FMOD_OK);
    EXPECT_TRUE(playing);
    render.Blocks(1);

    bool paused = false;
    EXPECT_EQ(ended->isPlaying(&playing), FMOD_ERR_INVALID_HANDLE);
    // The variable was true before the call, so isPlaying writes false even when it returns an
    // error.
    EXPECT_FALSE(playing);
    EXPECT_EQ(ended->getPaused(&paused), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(ended->setVolume(0.5f), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(ended->stop(), FMOD_ERR_INVALID_HANDLE);
    EXPECT_STREQ(FMOD_ErrorString(FMOD_ERR_INVALID_HANDLE), "An invalid object handle was used. ");

    // The slot is used again; the old handle still names nothing.
    FMOD::Channel* next = render.Play(sound, true);
    EXPECT_NE(next, ended);
    EXPECT_EQ(ended->getPaused(&paused), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(next->getPaused(&paused), FMOD_OK);
    // Stopping a channel kills its handle at once, with no update in between, so the second stop
    // already fails.
    EXPECT_EQ(next->stop(), FMOD_OK);
    EXPECT_EQ(next->stop(), FMOD_ERR_INVALID_HANDLE);

    int count = -1;
    // Neither the ended channel nor the stopped one is counted any more.
    ASSERT_EQ(render.system->getChannelsPlaying(&count), FMOD_OK);
    EXPECT_EQ(count, 0);
}

// Leaves a channel paused from the start for five blocks: the DSP clock moves on by 2205 frames
// while the channel's position stays at 0.
TEST(Mixer, AChannelPlayedPausedWaitsAtItsFirstSample)
{
    OfflineRender render;
    FMOD::Channel* channel = render.Play(render.Sample(std::vector<float>(kRate, 0.5f), 1, kRate), true);
    render.Blocks(5);
    unsigned position = 99;
    ASSERT_EQ(channel->getPosition(&position, FMOD_TIMEUNIT_PCM), FMOD_OK);
    EXPECT_EQ(position, 0u);
    unsigned hi = 0, lo = 0;
    ASSERT_EQ(render.system->getDSPClock(&hi, &lo), FMOD_OK);
    EXPECT_EQ(lo, 5u * 441u);
    const Pcm out = render.Finish();
    // With a threshold of 0 a single non-zero sample would be found, and FirstAbove returns the
    // frame count when there is none.
    EXPECT_EQ(FirstAbove(out, 0, 0.0f), out.Frames());
}

// Loops a 1000-frame sound and switches looping off in the middle of a round, which lets that
// round play to its end instead of cutting it.
TEST(Mixer, LoopingGoesOnUntilLoopingIsSwitchedOff)
{
    OfflineRender render;
    FMOD::Sound* sound = render.Sample(std::vector<float>(1000, 0.5f), 1, kRate);
    FMOD::Channel* channel = render.Play(sound, true);
    ASSERT_EQ(channel->setMode(FMOD_LOOP_NORMAL), FMOD_OK);
    FMOD_MODE mode = 0;
    ASSERT_EQ(channel->getMode(&mode), FMOD_OK);
    // Setting one loop mode clears the opposite one, so the two bits are not set together.
    EXPECT_TRUE(mode & FMOD_LOOP_NORMAL);
    EXPECT_FALSE(mode & FMOD_LOOP_OFF);
    ASSERT_EQ(channel->setPaused(false), FMOD_OK);
    render.Blocks(10);  // 4410 frames: four and a half rounds
    unsigned position = 0;
    ASSERT_EQ(channel->getPosition(&position, FMOD_TIMEUNIT_PCM), FMOD_OK);
    // The position is counted within the sound and not since the start: 4410 mod 1000 is 410.
    EXPECT_EQ(position, 410u);
    ASSERT_EQ(channel->setMode(FMOD_LOOP_OFF), FMOD_OK);
    render.Blocks(2);
    bool playing = true;
    EXPECT_EQ(channel->isPlaying(&playing), FMOD_ERR_INVALID_HANDLE);
    const Pcm out = render.Finish();
    // The fifth round has 590 frames left when looping goes off. They follow the 4410 already
    // mixed, so the last frame heard is 4999, and the two blocks of 882 frames are enough to reach
    // it.
    EXPECT_EQ(LastAbove(out, 0, 0.1f), 4410u + 590u - 1u);
}

// A negative frequency walks the sound backwards, so output frame k holds source frame 999 - k:
// frame 500 holds ramp[499].
TEST(Mixer, BackwardsPitchPlaysTowardsTheStart)
{
    OfflineRender render;
    std::vector<float> ramp(1000);
    for (size_t f = 0; f < ramp.size(); ++f)
        ramp[f] = 0.001f * static_cast<float>(f);
    FMOD::Channel* channel = render.Play(render.Sample(ramp, 1, kRate), true);
    // Playback begins on the last frame, since from position 0 there is nothing further back to
    // play.
    ASSERT_EQ(channel->setPosition(999, FMOD_TIMEUNIT_PCM), FMOD_OK);
    ASSERT_EQ(channel->setPan(-1.0f), FMOD_OK);
    ASSERT_EQ(channel->setFrequency(-static_cast<float>(kRate)), FMOD_OK);
    ASSERT_EQ(channel->setPaused(false), FMOD_OK);
    render.Blocks(3);
    const Pcm out = render.Finish();
    EXPECT_NEAR(out.At(0, 0), ramp[999], 1e-6f);
    EXPECT_NEAR(out.At(500, 0), ramp[499], 1e-6f);
    // Output frame 999 reaches the start of the sound. Wrapping round would put 0.999 here, so the
    // zero shows that the channel ends there.
    EXPECT_EQ(out.At(1000, 0), 0.0f);
}

// Fills a pool of two channels and plays a third sound. A lower number is a higher priority, so
// the channel at 200 gives way to a newcomer at 128.
TEST(Mixer, AFullPoolGivesWayToTheLeastImportantChannel)
{
    OfflineRender render(kRate, 441, FMOD_SPEAKERMODE_STEREO, 2);
    FMOD::Sound* sound = render.Sample(std::vector<float>(kRate, 0.1f), 1, kRate);
    FMOD::Channel* unimportant = render.Play(sound);
    FMOD::Channel* important = render.Play(sound);
    ASSERT_EQ(unimportant->setPriority(200), FMOD_OK);
    ASSERT_EQ(important->setPriority(100), FMOD_OK);

    FMOD::Channel* newcomer = render.Play(sound);  // default priority 128
    bool playing = false;
    EXPECT_EQ(unimportant->isPlaying(&playing), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(important->isPlaying(&playing), FMOD_OK);
    EXPECT_EQ(newcomer->isPlaying(&playing), FMOD_OK);

    ASSERT_EQ(newcomer->setPriority(10), FMOD_OK);
    FMOD::Channel* refused = nullptr;
    // The pool now holds priorities 100 and 10. A further sound at the default 128 matters less
    // than either, so it is refused and no channel is taken.
    EXPECT_EQ(render.system->playSound(FMOD_CHANNEL_FREE, sound, false, &refused), FMOD_ERR_CHANNEL_ALLOC);
    int priority = 0;
    ASSERT_EQ(important->setPriority(300), FMOD_OK);
    ASSERT_EQ(important->getPriority(&priority), FMOD_OK);
    // Priorities above 255 are brought down to 255.
    EXPECT_EQ(priority, 255);
}

// Folds a stereo sound into a mono output: 0.5 on the left and 0 on the right average to 0.25,
// where a plain sum would give 0.5.
TEST(Mixer, MonoOutputAveragesTheSides)
{
    OfflineRender render(kRate, 441, FMOD_SPEAKERMODE_MONO);
    std::vector<float> stereo(2 * 4410);
    for (size_t f = 0; f < 4410; ++f)
        stereo[2 * f] = 0.5f;  // left only
    render.Play(render.Sample(stereo, 2, kRate));
    render.Blocks(2);
    const Pcm out = render.Finish();
    ASSERT_EQ(out.channels, 1);
    EXPECT_NEAR(out.At(100, 0), 0.25f, 1e-6f);
}

// Plays a constant 1.0 so that each output sample is the gain of its side.
TEST(Mixer, PanMovesAMonoSoundBetweenTheSides)
{
    struct Case
    {
        float pan, left, right;
    };
    // Both sides are at full gain in the centre. Panning leaves the near side at 1 and lowers only
    // the far one, not in a straight line: at 0.5 the left is 0.5412. A pan of -4 gives the same
    // result as -1.
    const Case cases[] = {{0.0f, 1.0f, 1.0f}, {-1.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 1.0f}, {0.5f, 0.5412f, 1.0f}, {-4.0f, 1.0f, 0.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pan);
        OfflineRender render;
        FMOD::Channel* channel = render.Play(render.Sample(std::vector<float>(4410, 1.0f), 1, kRate), true);
        ASSERT_EQ(channel->setPan(c.pan), FMOD_OK);
        ASSERT_EQ(channel->setPaused(false), FMOD_OK);
        render.Blocks(2);
        const Pcm out = render.Finish();
        EXPECT_NEAR(out.At(10, 0), c.left, 1e-4f);
        EXPECT_NEAR(out.At(10, 1), c.right, 1e-4f);
    }
}

// FMOD_CHANNEL_REUSE reads the handle passed in and writes the new one to the same variable, so
// each call gets a copy and the old handle can still be questioned afterwards.
TEST(Mixer, PlayingOnAHandlesSlotStartsItOver)
{
    OfflineRender render;
    FMOD::Sound* shortSound = render.Sample(std::vector<float>(100, 0.5f), 1, kRate);
    FMOD::Channel* ended = render.Play(shortSound);
    render.Blocks(1);
    FMOD::Channel* again = ended;
    // A handle whose sound has ended is accepted here: the sound is played and a fresh handle
    // comes back.
    ASSERT_EQ(render.system->playSound(FMOD_CHANNEL_REUSE, shortSound, true, &again), FMOD_OK);
    EXPECT_NE(again, ended);
    bool paused = false;
    EXPECT_EQ(again->getPaused(&paused), FMOD_OK);
    EXPECT_TRUE(paused);

    // A handle whose channel still plays: that channel starts over, under a new handle.
    ASSERT_EQ(again->setPosition(50, FMOD_TIMEUNIT_PCM), FMOD_OK);
    FMOD::Channel* restarted = again;
    // Position 50 was set on the old handle, so the 0 read below shows that the sound began again
    // and was not carried on.
    ASSERT_EQ(render.system->playSound(FMOD_CHANNEL_REUSE, shortSound, true, &restarted), FMOD_OK);
    EXPECT_EQ(again->getPaused(&paused), FMOD_ERR_INVALID_HANDLE);
    unsigned position = 99;
    ASSERT_EQ(restarted->getPosition(&position, FMOD_TIMEUNIT_PCM), FMOD_OK);
    EXPECT_EQ(position, 0u);
    int count = 0;
    ASSERT_EQ(render.system->getChannelsPlaying(&count), FMOD_OK);
    // One channel is counted, though paused: the restart took the place of the old channel and did
    // not add another.
    EXPECT_EQ(count, 1);
}
} // namespace KitTest::MixerTests
