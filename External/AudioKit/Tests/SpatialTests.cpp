// 3D: the rolloff callback, the built-in rolloff, panning from the listener,
// doppler, cones and the placed reverb, measured on offline renders.

#include "External/AudioKit/Tests/KitTestSupport.h"

namespace KitTest::SpatialTests
{

namespace
{


// Each test renders a small 3D scene offline and compares the rendered samples with a gain, level
// or pitch worked out by hand. A channel is started paused, given its position and other 3D
// settings, then unpaused, so that no block is mixed from a half-placed source. PlaySteadyAt and
// SettledOutput wrap the two ends of that path for the tests that read one settled sample; the
// others measure a sine over a window of frames. The rolloff callback is a plain function with no
// context argument, so it takes its gain from, and leaves its findings in, the global record,
// which must be reset before each case.
struct RolloffRecord
{
    float gain = 1.0f;
    // No real distance is negative, so a value still at -1 shows that the callback never ran.
    float distance = -1.0f;
    FMOD::Channel* channel = nullptr;
    int calls = 0;
};
RolloffRecord g_Rolloff;

float RecordingRolloff(FMOD::Channel* channel, float distance)
{
    g_Rolloff.distance = distance;
    g_Rolloff.channel = channel;
    ++g_Rolloff.calls;
    void* userData = nullptr;
    channel->getUserData(&userData);  // the callback may call back into the kit
    return g_Rolloff.gain;
}


// A paused 3D channel of a steady mono 0.5, placed at where.
FMOD::Channel* PlaySteadyAt(OfflineRender& render, const FMOD_VECTOR& where)
{
    // 4410 frames are a tenth of a second, well beyond the two blocks SettledOutput renders, so
    // the sound cannot end before it is read.
    FMOD::Channel* channel = render.Play(render.Sample(std::vector<float>(4410, 0.5f), 1, kRate, FMOD_3D), true);
    EXPECT_EQ(channel->set3DAttributes(&where, nullptr), FMOD_OK);
    return channel;
}

// Unpauses the channel and renders two blocks: frame 10 on shows the settled gains.
Pcm SettledOutput(OfflineRender& render, FMOD::Channel* channel)
{
    EXPECT_EQ(channel->setPaused(false), FMOD_OK);
    render.Blocks(2);
    return render.Finish();
}

} // namespace

TEST(Spatial, TheRolloffCallbacksGainIsApplied)
{
    struct Case
    {
        float gain;
        double expectedDb;  // against full gain; below -200 means silence
    };
    // The decibels are 20 * log10(gain), so 0.5 gives -6.0206. The last two cases pin the
    // clamping: 2.0 counts as 1 and -1.0 as silence.
    const Case cases[] = {{1.0f, 0.0}, {0.5f, -6.0206}, {0.25f, -12.0412}, {0.0f, -300.0}, {2.0f, 0.0}, {-1.0f, -300.0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.gain);
        g_Rolloff = RolloffRecord{};
        g_Rolloff.gain = c.gain;
        OfflineRender render;
        ASSERT_EQ(render.system->set3DRolloffCallback(RecordingRolloff), FMOD_OK);
        FMOD::Sound* sound = render.Sample(Sine(1000.0, 0.5, kRate, kRate / 2), 1, kRate, FMOD_3D | FMOD_3D_CUSTOMROLLOFF);
        FMOD::Channel* channel = render.Play(sound, true);
        const FMOD_VECTOR ahead{0.0f, 0.0f, 10.0f};
        ASSERT_EQ(channel->set3DAttributes(&ahead, nullptr), FMOD_OK);
        ASSERT_EQ(channel->setPaused(false), FMOD_OK);
        render.Seconds(0.5);
        EXPECT_FLOAT_EQ(g_Rolloff.distance, 10.0f);
        EXPECT_EQ(g_Rolloff.channel, channel);
        EXPECT_GT(g_Rolloff.calls, 0);
        const Pcm out = render.Finish();
        // The window skips the first 50 ms, where gains may still be settling, and stops 50 ms
        // before the tone ends. Its 17640 frames hold exactly 400 periods of 1000 Hz, so no
        // partial period skews the level.
        const double level = RmsDb(out, 0, 2205, 2205 + 17640);
        if (c.expectedDb < -200.0)
            EXPECT_LT(level, -200.0);
        else
            EXPECT_NEAR(level, SineDb(0.5) + c.expectedDb, 0.01);
    }
}

TEST(Spatial, BuiltInRolloffFallsWithDistanceBeyondTheMinimum)
{
    struct Case
    {
        float distance, rolloffScale;
        double gain;
    };
    // The gain is min / (min + scale * (distance - min)), with distance held between min 1 and max
    // 10. At distance 4 and scale 2 that is 1 / (1 + 2 * 3) = 1/7; 100 is held at 10 and gives
    // 1/10; 0.5 is inside the minimum and stays at full gain.
    const Case cases[] = {{0.5f, 1.0f, 1.0}, {4.0f, 1.0f, 0.25}, {4.0f, 2.0f, 1.0 / 7.0}, {100.0f, 1.0f, 1.0 / 10.0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.distance);
        OfflineRender render;
        ASSERT_EQ(render.system->set3DSettings(1.0f, 1.0f, c.rolloffScale), FMOD_OK);
        FMOD::Channel* channel = PlaySteadyAt(render, {0.0f, 0.0f, c.distance});
        ASSERT_EQ(channel->set3DMinMaxDistance(1.0f, 10.0f), FMOD_OK);  // held beyond 10
        const Pcm out = SettledOutput(render, channel);
        EXPECT_NEAR(out.At(10, 0), 0.5 * c.gain, 1e-5);
    }
}

TEST(Spatial, ASourceLeftOfTheListenerIsLouderOnTheLeft)
{
    struct Case
    {
        FMOD_VECTOR source;
        FMOD_VECTOR forward;
        int louder;  // output channel
    };
    // +x is to the right of a listener who faces +z, so turning to face -z puts the source at -5
    // on the right.
    const Case cases[] = {
        {{-5.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, 0},
        {{5.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, 1},
        {{-5.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, 1},  // the listener turned round
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.louder);
        OfflineRender render;
        const FMOD_VECTOR up{0.0f, 1.0f, 0.0f};
        ASSERT_EQ(render.system->set3DListenerAttributes(0, nullptr, nullptr, &c.forward, &up), FMOD_OK);
        render.Blocks(1);  // listener changes are heard from the next update
        FMOD::Channel* channel = render.Play(render.Sample(Sine(500.0, 0.5, kRate, kRate / 4), 1, kRate, FMOD_3D), true);
        ASSERT_EQ(channel->set3DAttributes(&c.source, nullptr), FMOD_OK);
        // The source is 5 away, inside the minimum of 10, so rolloff leaves the level alone and
        // the loud side must match the plain sine.
        ASSERT_EQ(channel->set3DMinMaxDistance(10.0f, 100.0f), FMOD_OK);
        ASSERT_EQ(channel->setPaused(false), FMOD_OK);
        render.Seconds(0.25);
        const Pcm out = render.Finish();
        const double loud = RmsDb(out, c.louder, 1000, 9000);
        const double quiet = RmsDb(out, 1 - c.louder, 1000, 9000);
        EXPECT_NEAR(loud, SineDb(0.5), 0.01);
        EXPECT_LT(quiet, loud - 40.0);
    }
}

TEST(Spatial, PanLevelZeroKeepsA3DSoundCentred)
{
    OfflineRender render;
    // Half a unit is inside the default minimum distance of 1, so only panning could move the
    // outputs away from 0.5.
    FMOD::Channel* channel = PlaySteadyAt(render, {-0.5f, 0.0f, 0.0f});  // left
    ASSERT_EQ(channel->set3DPanLevel(0.0f), FMOD_OK);
    const Pcm out = SettledOutput(render, channel);
    EXPECT_NEAR(out.At(10, 0), 0.5f, 1e-6f);
    EXPECT_NEAR(out.At(10, 1), 0.5f, 1e-6f);
}

TEST(Spatial, AnApproachingSourceSoundsHigher)
{
    OfflineRender render;
    FMOD::Channel* channel = render.Play(render.Sample(Sine(441.0, 0.5, kRate, kRate), 1, kRate, FMOD_3D | FMOD_LOOP_NORMAL), true);
    const FMOD_VECTOR where{0.0f, 0.0f, 50.0f};
    const FMOD_VECTOR towards{0.0f, 0.0f, -34.0f};  // a tenth of the speed of sound, towards the listener
    ASSERT_EQ(channel->set3DAttributes(&where, &towards), FMOD_OK);
    // A minimum beyond the distance of 50 keeps the tone at full level while its pitch is
    // measured.
    ASSERT_EQ(channel->set3DMinMaxDistance(100.0f, 1000.0f), FMOD_OK);
    ASSERT_EQ(channel->setPaused(false), FMOD_OK);
    render.Seconds(0.5);
    const Pcm out = render.Finish();
    // The position stays fixed; the shift comes from the velocity alone: 441 * 340 / (340 - 34) =
    // 490 Hz.
    EXPECT_NEAR(Frequency(out, 0, 500, 21000), 441.0 * 340.0 / 306.0, 0.1);
}

TEST(Spatial, OutsideTheConeTheOutsideVolumeApplies)
{
    struct Case
    {
        FMOD_VECTOR orientation;
        double gain;
    };
    // Cone angles are full widths, so the gain is 1 up to 30 degrees off the axis and 0.25 from
    // 150 on. Sideways is 90 degrees, halfway between: 1 - 0.5 * 0.75 = 0.625.
    const Case cases[] = {{{0.0f, 0.0f, -1.0f}, 1.0}, {{0.0f, 0.0f, 1.0f}, 0.25}, {{1.0f, 0.0f, 0.0f}, 0.625}};
    for (const Case& c : cases)
    {
        OfflineRender render;
        // Ahead of the listener; facing -z means facing it.
        FMOD::Channel* channel = PlaySteadyAt(render, {0.0f, 0.0f, 1.0f});
        // This takes out panning but not the cone's gain, so the left output alone shows the
        // result.
        ASSERT_EQ(channel->set3DPanLevel(0.0f), FMOD_OK);
        // The setter takes a pointer to non-const, so the const case needs a copy.
        FMOD_VECTOR orientation = c.orientation;
        ASSERT_EQ(channel->set3DConeOrientation(&orientation), FMOD_OK);
        ASSERT_EQ(channel->set3DConeSettings(60.0f, 300.0f, 0.25f), FMOD_OK);
        const Pcm out = SettledOutput(render, channel);
        EXPECT_NEAR(out.At(10, 0), 0.5 * c.gain, 1e-4);
    }
}

TEST(Spatial, APlacedReverbIsHeardOnlyNearIt)
{
    struct Case
    {
        float listenerZ;
        bool heard;
    };
    // The reverb is full within 10 of the origin and gone beyond 20, so these listeners stand well
    // inside and well outside.
    const Case cases[] = {{0.0f, true}, {100.0f, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.listenerZ);
        OfflineRender render;
        FMOD::Reverb* reverb = nullptr;
        ASSERT_EQ(render.system->createReverb(&reverb), FMOD_OK);
        const FMOD_REVERB_PROPERTIES generic = FMOD_PRESET_GENERIC;
        ASSERT_EQ(reverb->setProperties(&generic), FMOD_OK);
        const FMOD_VECTOR origin{0.0f, 0.0f, 0.0f};
        ASSERT_EQ(reverb->set3DAttributes(&origin, 10.0f, 20.0f), FMOD_OK);
        const FMOD_VECTOR listener{0.0f, 0.0f, c.listenerZ};
        ASSERT_EQ(render.system->set3DListenerAttributes(0, &listener, nullptr, nullptr, nullptr), FMOD_OK);
        render.Blocks(1);
        // A 10 ms burst at the listener, then silence: what follows is the room.
        FMOD::Channel* channel = render.Play(render.Sample(Sine(1000.0, 0.5, kRate, 441), 1, kRate, FMOD_3D), true);
        // The source moves with the listener, so the direct sound is the same in both cases and
        // only the reverb differs.
        ASSERT_EQ(channel->set3DAttributes(&listener, nullptr), FMOD_OK);
        ASSERT_EQ(channel->setPaused(false), FMOD_OK);
        render.Seconds(0.5);
        const Pcm out = render.Finish();
        // The burst fills frames 441 to 882, after the one block rendered above. The window opens
        // at 4851, 90 ms after it ends, and the louder channel counts, so a tail on either side is
        // caught.
        const double tail = std::max(RmsDb(out, 0, 441 + 4410, 441 + 8820), RmsDb(out, 1, 441 + 4410, 441 + 8820));
        if (c.heard)
            EXPECT_GT(tail, -50.0);
        else
            EXPECT_LT(tail, -200.0);
    }
}
} // namespace KitTest::SpatialTests
