// DSP effects on a channel group's chain, measured on offline renders, and
// the reverb presets checked against the table they come from.

#include "External/AudioKit/Tests/KitTestSupport.h"

#include <AL/efx-presets.h>

namespace KitTest::EffectsTests
{

namespace
{


// Renders `input` (mono) through one effect on the master group.
Pcm RenderThrough(FMOD_DSP_TYPE type, const std::vector<std::pair<int, float>>& parameters, const std::vector<float>& input,
                  double seconds, bool bypass = false)
{
    // Parameters are applied in the order given, so a later pair with the same index overrides an
    // earlier one; the reverb test relies on this. The sound plays once, and what follows its end
    // in the render is only what the effect still gives out.
    OfflineRender render;
    FMOD::DSP* dsp = nullptr;
    EXPECT_EQ(render.system->createDSPByType(type, &dsp), FMOD_OK);
    for (const auto& [index, value] : parameters)
        EXPECT_EQ(dsp->setParameter(index, value), FMOD_OK);
    EXPECT_EQ(dsp->setBypass(bypass), FMOD_OK);
    FMOD::ChannelGroup* master = nullptr;
    EXPECT_EQ(render.system->getMasterChannelGroup(&master), FMOD_OK);
    // A value that is not null, so the check after addDSP proves that the call wrote null and did
    // not just leave the variable alone.
    FMOD::DSPConnection* connection = reinterpret_cast<FMOD::DSPConnection*>(1);
    EXPECT_EQ(master->addDSP(dsp, &connection), FMOD_OK);
    EXPECT_EQ(connection, nullptr);
    render.Play(render.Sample(input, 1, kRate));
    render.Seconds(seconds);
    return render.Finish();
}

// One full-scale sample followed by silence, so the render shows the effect's response directly.
// Needs at least one frame, since the first is written unconditionally.
std::vector<float> Impulse(size_t frames)
{
    std::vector<float> s(frames, 0.0f);
    s[0] = 1.0f;
    return s;
}

} // namespace

// Compares the level of a steady sine after the filter with its level before, below, at and above
// the cutoff. The high-pass cases mirror the low-pass ones around 1 kHz.
TEST(Effects, ALowPassAt1kHzTakesTwelveDecibelsPerOctave)
{
    struct Case
    {
        FMOD_DSP_TYPE type;
        double hz;
        double expectedDb;
        // In dB. With resonance 1 a second-order filter is not quite flat in its pass band: two
        // octaves from the cutoff it sits about 0.26 dB above 0, just inside the 0.3 allowed.
        double tolerance;
    };
    const Case cases[] = {
        {FMOD_DSP_TYPE_LOWPASS, 250.0, 0.0, 0.3},
        {FMOD_DSP_TYPE_LOWPASS, 1000.0, 0.0, 0.3},   // resonance 1: gain 1 at the cutoff
        {FMOD_DSP_TYPE_LOWPASS, 4000.0, -24.0, 1.0}, // two octaves above: second order
        {FMOD_DSP_TYPE_HIGHPASS, 4000.0, 0.0, 0.3},
        {FMOD_DSP_TYPE_HIGHPASS, 250.0, -24.0, 1.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.hz);
        // Index 0 is the cutoff and index 1 the resonance for both filter types, so one parameter
        // list serves all the cases.
        const Pcm out = RenderThrough(c.type, {{0, 1000.0f}, {1, 1.0f}}, Sine(c.hz, 0.5, kRate, kRate / 2), 0.5);
        // 0.4 s after the filter settled: whole periods of every frequency here.
        const double level = RmsDb(out, 0, 2205, 2205 + 17640);
        // A sine of amplitude 0.5 has an RMS of 0.5 / sqrt(2), about -9.03 dB; taking that off
        // leaves the gain of the filter alone.
        EXPECT_NEAR(level - 20.0 * std::log10(0.5 / std::sqrt(2.0)), c.expectedDb, c.tolerance);
    }
}

// The filter's impulse response, sample by sample, against the textbook
// recursion done in double: left's impulse at frame 0, right's at frame 1,
// so the two channels and both frames of every pair the filter works on
// carry different signals.
TEST(Effects, LowPassImpulseResponseFollowsTheRecursionOnEachChannel)
{
    const double cutoff = 1000.0, q = 4.0;
    // The cutoff as an angle per sample: 1000 Hz at 44100 Hz gives about 0.1425 radians.
    const double w0 = 2.0 * 3.14159265358979323846 * cutoff / kRate;
    const double alpha = std::sin(w0) / (2.0 * q), a0 = 1.0 + alpha;
    // All coefficients are divided by a0 here, so the recursion below needs no division.
    const double b0 = (1.0 - std::cos(w0)) / 2.0 / a0, b1 = (1.0 - std::cos(w0)) / a0, b2 = b0;
    const double a1 = -2.0 * std::cos(w0) / a0, a2 = (1.0 - alpha) / a0;
    // Long enough for the response to die away: the poles have a radius of about 0.982, and 0.982
    // to the power 700 is a few millionths, far below the tolerance used below.
    const size_t length = 700;
    std::vector<double> response(length);
    for (size_t n = 0; n < length; ++n)
    {
        const double x0 = n == 0 ? 1.0 : 0.0, x1 = n == 1 ? 1.0 : 0.0, x2 = n == 2 ? 1.0 : 0.0;
        // The guards stand for a filter at rest: before frame 0 the past outputs count as zero, so
        // the first value is just b0.
        response[n] = b0 * x0 + b1 * x1 + b2 * x2 - (n >= 1 ? a1 * response[n - 1] : 0.0) - (n >= 2 ? a2 * response[n - 2] : 0.0);
    }

    OfflineRender render;
    FMOD::DSP* dsp = nullptr;
    ASSERT_EQ(render.system->createDSPByType(FMOD_DSP_TYPE_LOWPASS, &dsp), FMOD_OK);
    ASSERT_EQ(dsp->setParameter(FMOD_DSP_LOWPASS_CUTOFF, static_cast<float>(cutoff)), FMOD_OK);
    ASSERT_EQ(dsp->setParameter(FMOD_DSP_LOWPASS_RESONANCE, static_cast<float>(q)), FMOD_OK);
    FMOD::ChannelGroup* master = nullptr;
    ASSERT_EQ(render.system->getMasterChannelGroup(&master), FMOD_OK);
    ASSERT_EQ(master->addDSP(dsp, nullptr), FMOD_OK);
    // Interleaved stereo, so frame f of channel c is at 2f + c: index 0 is left at frame 0 and
    // index 3 is right at frame 1.
    std::vector<float> frames(2 * length, 0.0f);
    frames[0] = 1.0f;
    frames[3] = 1.0f;
    render.Play(render.Sample(frames, 2, kRate));
    // 0.05 s is 2205 frames, well past the 700 that are compared.
    render.Seconds(0.05);
    const Pcm out = render.Finish();
    ASSERT_GE(out.Frames(), length);
    // Stops one frame early because the right channel is read at n + 1, its impulse having come
    // one frame later.
    for (size_t n = 0; n + 1 < length; ++n)
    {
        SCOPED_TRACE(n);
        ASSERT_NEAR(out.At(n, 0), response[n], 2e-4);
        ASSERT_NEAR(out.At(n + 1, 1), response[n], 2e-4);
    }
    // Right has had no input yet at frame 0, so anything other than exact zero would be left's
    // impulse leaking across.
    EXPECT_EQ(out.At(0, 1), 0.0f);
}

// Uses a 4 kHz tone, which a working 1 kHz low-pass cuts by about 24 dB. Staying within 0.01 dB of
// the plain tone therefore shows that the effect was not in the path, first by bypass and then by
// moving it to another group.
TEST(Effects, BypassAndRemoveTakeTheEffectOut)
{
    const std::vector<float> tone = Sine(4000.0, 0.5, kRate, kRate / 2);
    const double clean = 20.0 * std::log10(0.5 / std::sqrt(2.0));
    const Pcm bypassed = RenderThrough(FMOD_DSP_TYPE_LOWPASS, {{0, 1000.0f}}, tone, 0.5, true);
    EXPECT_NEAR(RmsDb(bypassed, 0, 2205, 2205 + 17640), clean, 0.01);

    OfflineRender render;
    FMOD::DSP* dsp = nullptr;
    ASSERT_EQ(render.system->createDSPByType(FMOD_DSP_TYPE_LOWPASS, &dsp), FMOD_OK);
    ASSERT_EQ(dsp->setParameter(FMOD_DSP_LOWPASS_CUTOFF, 1000.0f), FMOD_OK);
    FMOD::ChannelGroup *a = nullptr, *b = nullptr;
    ASSERT_EQ(render.system->createChannelGroup("a", &a), FMOD_OK);
    ASSERT_EQ(render.system->createChannelGroup("b", &b), FMOD_OK);
    ASSERT_EQ(a->addDSP(dsp, nullptr), FMOD_OK);
    ASSERT_EQ(b->addDSP(dsp, nullptr), FMOD_OK);  // moves it: one place at a time
    // Paused until it is in group a; otherwise its first frames could be mixed in the group it
    // starts in.
    FMOD::Channel* channel = render.Play(render.Sample(tone, 1, kRate), true);
    ASSERT_EQ(channel->setChannelGroup(a), FMOD_OK);
    ASSERT_EQ(channel->setPaused(false), FMOD_OK);
    render.Seconds(0.2);
    // Released while still in b's chain, and then b itself: both calls must succeed in this order.
    // The level measured below lies within the 0.2 s already rendered, when the effect belonged to
    // b and the tone played through a.
    ASSERT_EQ(dsp->release(), FMOD_OK);
    ASSERT_EQ(b->release(), FMOD_OK);
    const Pcm out = render.Finish();
    EXPECT_NEAR(RmsDb(out, 0, 441, 441 + 4410), clean, 0.01);
}

TEST(Effects, EchoRepeatsAtItsDelayEachTimeScaledByTheDecay)
{
    // 100 ms is 4410 frames. The first repeat carries the wet mix, 0.8, and each later one is
    // halved by the decay: 0.4 at 8820 and 0.2 at 13230. The 0.35 s rendered, 15435 frames, reach
    // past the third repeat.
    const Pcm out = RenderThrough(FMOD_DSP_TYPE_ECHO,
                                  {{FMOD_DSP_ECHO_DELAY, 100.0f}, {FMOD_DSP_ECHO_DECAYRATIO, 0.5f}, {FMOD_DSP_ECHO_DRYMIX, 1.0f}, {FMOD_DSP_ECHO_WETMIX, 0.8f}},
                                  Impulse(10), 0.35);
    EXPECT_NEAR(out.At(0, 0), 1.0f, 1e-6f);
    EXPECT_NEAR(out.At(4410, 0), 0.8f, 1e-6f);
    EXPECT_NEAR(out.At(8820, 0), 0.4f, 1e-6f);
    EXPECT_NEAR(out.At(13230, 0), 0.2f, 1e-6f);
    // Exact silence on both sides of the first repeat: the delay falls on a whole frame and does
    // not smear the impulse over its neighbours.
    EXPECT_EQ(out.At(4409, 0), 0.0f);
    EXPECT_EQ(out.At(4411, 0), 0.0f);
}

TEST(Effects, DistortionSoftClipsTowardsItsLevel)
{
    struct Case
    {
        float level;
        float peak;  // of a 0.5 sine: (1 + k) 0.5 / (1 + 0.5 k), k = 2 level / (1 - level)
    };
    // By the formula above, level 0.5 gives k = 2 and 3 x 0.5 / 2 = 0.75; level 0.9 gives k = 18
    // and 19 x 0.5 / 10 = 0.95. Level 0 gives k = 0 and leaves the sine as it is.
    const Case cases[] = {{0.0f, 0.5f}, {0.5f, 0.75f}, {0.9f, 0.95f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.level);
        // 441 Hz has a period of exactly 100 frames, so some sample falls at or very near the
        // crest and the highest sample is a true peak within the tolerance.
        const Pcm out = RenderThrough(FMOD_DSP_TYPE_DISTORTION, {{FMOD_DSP_DISTORTION_LEVEL, c.level}}, Sine(441.0, 0.5, kRate, 4410), 0.1);
        float peak = 0.0f;
        for (size_t f = 0; f < 4410; ++f)
            peak = std::max(peak, std::fabs(out.At(f, 0)));
        EXPECT_NEAR(peak, c.peak, 1e-3f);
    }
}

TEST(Effects, ChorusWithoutWetMixIsTransparentAndWithItIsNot)
{
    const std::vector<float> tone = Sine(441.0, 0.5, kRate, 8820);
    // Index 0 is the dry mix and 1 to 3 are the three taps. With the taps at zero the output must
    // equal the input sample by sample, not just in level.
    const Pcm dry = RenderThrough(FMOD_DSP_TYPE_CHORUS, {{0, 1.0f}, {1, 0.0f}, {2, 0.0f}, {3, 0.0f}}, tone, 0.2);
    const Pcm wet = RenderThrough(FMOD_DSP_TYPE_CHORUS, {{0, 1.0f}, {1, 0.5f}, {2, 0.5f}, {3, 0.5f}}, tone, 0.2);
    double difference = 0.0;
    for (size_t f = 0; f < 8820; ++f)
    {
        EXPECT_NEAR(dry.At(f, 0), tone[f], 1e-6f);
        // Keeps the largest deviation from the input, since a delayed copy can cancel or match the
        // tone at single frames.
        difference = std::max(difference, std::fabs(double(wet.At(f, 0)) - tone[f]));
    }
    EXPECT_GT(difference, 0.1);
}

TEST(Effects, TheChorusTapSwingsAroundItsDelayByItsDepthAtItsRate)
{
    // A ramp through the chorus with the dry signal and the first tap only:
    // the right channel is the ramp itself and the left the ramp plus the
    // tap, so at every frame the tap's delay is read off exactly (linear
    // interpolation of a ramp is exact): d(n) = (right - (left - right)) / step
    // in samples. It must be delay x (1 + depth x sin(2 pi rate t + phase)),
    // the phase being wherever the LFO stood when the sound began.
    struct Case
    {
        float delayMs, depth, rate;
    };
    const Case cases[] = {{40.0f, 0.03f, 0.8f}, {10.0f, 0.5f, 5.0f}, {2.0f, 0.9f, 3.0f}};
    // The ramp's counter stays below 2^24, which a float holds exactly, and reaches 132300 steps,
    // so the last value is about 1.009.
    const double step = 1.0 / 131072.0; // a power of two: every ramp value is exact
    std::vector<float> ramp(size_t(3 * kRate));
    for (size_t n = 0; n < ramp.size(); ++n)
        ramp[n] = float(double(n + 1) * step);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.delayMs << " ms, depth " << c.depth << ", " << c.rate << " Hz");
        const Pcm out = RenderThrough(FMOD_DSP_TYPE_CHORUS,
                                      {{0, 1.0f}, {1, 1.0f}, {2, 0.0f}, {3, 0.0f}, {4, c.delayMs}, {5, c.rate}, {6, c.depth}, {7, 0.0f}}, ramp, 3.0);
        ASSERT_GE(out.Frames(), ramp.size());
        // Two whole periods of the swing (whole multiples of 1/rate), once the
        // line holds the whole ramp the longest delay reaches back into.
        const size_t first = size_t(kRate / 5);
        // Whole periods only, so that the sums below cancel cleanly. At 0.8 Hz floor(2.0) = 2
        // periods last 2.5 s, or 110250 frames; at 5 Hz 12 periods last 2.4 s; at 3 Hz 7 periods
        // last about 2.33 s.
        const size_t count = size_t(std::lround(std::floor(2.5 * c.rate) / c.rate * kRate));
        ASSERT_LT(first + count, ramp.size());
        std::vector<double> delay(count);
        for (size_t i = 0; i < count; ++i) {
            const double right = out.At(first + i, 1), left = out.At(first + i, 0);
            // left - right is the tap alone, the ramp as it was d samples ago, so right minus that
            // is d steps. A 40 ms delay is 1764 samples and shows as a gap of 1764 / 131072, about
            // 0.0135.
            delay[i] = (right - (left - right)) / step;
        }
        const double w = 2.0 * 3.14159265358979 * c.rate / kRate;
        double mean = 0, sine = 0, cosine = 0;
        // Over whole periods the swing averages to zero, which leaves the centre delay.
        for (size_t i = 0; i < count; ++i)
            mean += delay[i] / double(count);
        // Projects the swing onto a sine and a cosine at the LFO's rate. The factor 2 / count
        // turns each sum into an amplitude, and the two together catch the swing whatever phase it
        // started at.
        for (size_t i = 0; i < count; ++i) {
            sine += 2.0 * (delay[i] - mean) * std::sin(w * double(i)) / double(count);
            cosine += 2.0 * (delay[i] - mean) * std::cos(w * double(i)) / double(count);
        }
        const double delaySamples = c.delayMs / 1000.0 * kRate;
        EXPECT_NEAR(mean, delaySamples, 0.05);
        // The length of the (sine, cosine) pair is the swing's amplitude, independent of phase:
        // 1764 x 0.03 = 52.92 samples in the first case, 441 x 0.5 = 220.5 in the second.
        EXPECT_NEAR(std::hypot(sine, cosine), delaySamples * c.depth, 0.05);
        double worst = 0;
        // Mean and amplitude alone would also fit a swing of another shape; the largest distance
        // from the fitted sine shows that it is a sine at every frame.
        for (size_t i = 0; i < count; ++i)
            worst = std::max(worst, std::fabs(delay[i] - (mean + sine * std::sin(w * double(i)) + cosine * std::cos(w * double(i)))));
        EXPECT_LT(worst, 0.1) << "samples off the sine";
    }
}

TEST(Effects, TheReverbLeavesATailThatDecays)
{
    // Levels are in millibels, a hundredth of a decibel, so a room of -1000 is -10 dB. The delays
    // and the decay time are in seconds.
    const std::vector<std::pair<int, float>> room = {
        {FMOD_DSP_SFXREVERB_ROOM, -1000.0f}, {FMOD_DSP_SFXREVERB_ROOMHF, -100.0f}, {FMOD_DSP_SFXREVERB_DECAYTIME, 1.49f},
        {FMOD_DSP_SFXREVERB_DECAYHFRATIO, 0.83f}, {FMOD_DSP_SFXREVERB_REFLECTIONSLEVEL, -2602.0f},
        {FMOD_DSP_SFXREVERB_REFLECTIONSDELAY, 0.007f}, {FMOD_DSP_SFXREVERB_REVERBLEVEL, 200.0f}, {FMOD_DSP_SFXREVERB_REVERBDELAY, 0.011f}};
    const Pcm out = RenderThrough(FMOD_DSP_TYPE_SFXREVERB, room, Impulse(10), 1.2);
    EXPECT_NEAR(out.At(0, 0), 1.0f, 1e-3f);  // the dry path at 0 mB
    const double early = RmsDb(out, 0, 8820, 13230);   // 0.2 to 0.3 s
    const double late = RmsDb(out, 0, 44100, 48510);   // 1.0 to 1.1 s
    // Makes sure that there is a tail at all; without it the difference below would compare one
    // near-silence with another.
    EXPECT_GT(early, -70.0);
    // 60 dB per 1.49 s at mid frequencies: about 32 dB over 0.8 s (faster at high ones).
    EXPECT_GT(early - late, 25.0);
    // The upper bound tells a tail that decays from one that simply breaks off.
    EXPECT_LT(early - late, 50.0);

    std::vector<std::pair<int, float>> silentRoom = room;
    // Appended after the first room level, so it is set last and wins. At -10000 the reverb must
    // be fully silent: a mere gain of -100 dB would still leave a tail well above the -200 dB
    // checked below.
    silentRoom.push_back({FMOD_DSP_SFXREVERB_ROOM, -10000.0f});
    const Pcm none = RenderThrough(FMOD_DSP_TYPE_SFXREVERB, silentRoom, Impulse(10), 0.3);
    // Starts at frame 441, after the 10-frame sound has ended, so the dry impulse is not measured.
    EXPECT_LT(RmsDb(none, 0, 441, 13230), -200.0);
}

// A value out of range is not refused: setParameter succeeds and getParameter returns the nearest
// limit. The echo delay is tried at both ends, 3 becoming 10 and 6000 becoming 5000.
TEST(Effects, ParametersAreClampedToTheirRanges)
{
    struct Case
    {
        FMOD_DSP_TYPE type;
        int count;
        int index;
        float value, expected;
    };
    const Case cases[] = {
        {FMOD_DSP_TYPE_LOWPASS, 2, FMOD_DSP_LOWPASS_CUTOFF, 5.0f, 10.0f},
        {FMOD_DSP_TYPE_HIGHPASS, 2, FMOD_DSP_HIGHPASS_RESONANCE, 20.0f, 10.0f},
        {FMOD_DSP_TYPE_ECHO, 5, FMOD_DSP_ECHO_DELAY, 3.0f, 10.0f},
        {FMOD_DSP_TYPE_ECHO, 5, FMOD_DSP_ECHO_DELAY, 6000.0f, 5000.0f},
        {FMOD_DSP_TYPE_DISTORTION, 1, FMOD_DSP_DISTORTION_LEVEL, 1.5f, 1.0f},
        {FMOD_DSP_TYPE_CHORUS, 8, FMOD_DSP_CHORUS_RATE, 30.0f, 20.0f},
        {FMOD_DSP_TYPE_SFXREVERB, 15, FMOD_DSP_SFXREVERB_ROOMROLLOFFFACTOR, 12.0f, 10.0f},
        {FMOD_DSP_TYPE_SFXREVERB, 15, FMOD_DSP_SFXREVERB_REFLECTIONSDELAY, 1.0f, 0.3f},
    };
    OfflineRender render;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.index);
        FMOD::DSP* dsp = nullptr;
        ASSERT_EQ(render.system->createDSPByType(c.type, &dsp), FMOD_OK);
        int count = 0;
        ASSERT_EQ(dsp->getNumParameters(&count), FMOD_OK);
        EXPECT_EQ(count, c.count);
        ASSERT_EQ(dsp->setParameter(c.index, c.value), FMOD_OK);
        float value = 0.0f;
        ASSERT_EQ(dsp->getParameter(c.index, &value), FMOD_OK);
        EXPECT_FLOAT_EQ(value, c.expected);
        // Indexes run from 0 to count - 1, so the count itself is the first one that must be
        // refused.
        EXPECT_EQ(dsp->setParameter(c.count, 1.0f), FMOD_ERR_INVALID_PARAM);
        FMOD_DSP_TYPE type;
        ASSERT_EQ(dsp->getType(&type), FMOD_OK);
        EXPECT_EQ(type, c.type);
        ASSERT_EQ(dsp->release(), FMOD_OK);
    }
    FMOD::DSP* dsp = nullptr;
    // An unknown type must be refused at creation.
    EXPECT_EQ(render.system->createDSPByType(FMOD_DSP_TYPE_UNKNOWN, &dsp), FMOD_ERR_UNSUPPORTED);
}

TEST(Effects, ThePresetsAreThePublishedEnvironmentsInMillibels)
{
    const EFXEAXREVERBPROPERTIES published[] = {
        EFX_REVERB_PRESET_GENERIC, EFX_REVERB_PRESET_PADDEDCELL, EFX_REVERB_PRESET_ROOM, EFX_REVERB_PRESET_BATHROOM,
        EFX_REVERB_PRESET_LIVINGROOM, EFX_REVERB_PRESET_STONEROOM, EFX_REVERB_PRESET_AUDITORIUM, EFX_REVERB_PRESET_CONCERTHALL,
        EFX_REVERB_PRESET_CAVE, EFX_REVERB_PRESET_ARENA, EFX_REVERB_PRESET_HANGAR, EFX_REVERB_PRESET_CARPETEDHALLWAY,
        EFX_REVERB_PRESET_HALLWAY, EFX_REVERB_PRESET_STONECORRIDOR, EFX_REVERB_PRESET_ALLEY, EFX_REVERB_PRESET_FOREST,
        EFX_REVERB_PRESET_CITY, EFX_REVERB_PRESET_MOUNTAINS, EFX_REVERB_PRESET_QUARRY, EFX_REVERB_PRESET_PLAIN,
        EFX_REVERB_PRESET_PARKINGLOT, EFX_REVERB_PRESET_SEWERPIPE, EFX_REVERB_PRESET_UNDERWATER, EFX_REVERB_PRESET_DRUGGED,
        EFX_REVERB_PRESET_DIZZY, EFX_REVERB_PRESET_PSYCHOTIC};
    // Must stay in the same order as the list above: entries are compared by position, and the
    // position is also the Environment number each preset has to carry.
    const FMOD_REVERB_PROPERTIES ours[] = {
        FMOD_PRESET_GENERIC, FMOD_PRESET_PADDEDCELL, FMOD_PRESET_ROOM, FMOD_PRESET_BATHROOM, FMOD_PRESET_LIVINGROOM,
        FMOD_PRESET_STONEROOM, FMOD_PRESET_AUDITORIUM, FMOD_PRESET_CONCERTHALL, FMOD_PRESET_CAVE, FMOD_PRESET_ARENA,
        FMOD_PRESET_HANGAR, FMOD_PRESET_CARPETTEDHALLWAY, FMOD_PRESET_HALLWAY, FMOD_PRESET_STONECORRIDOR, FMOD_PRESET_ALLEY,
        FMOD_PRESET_FOREST, FMOD_PRESET_CITY, FMOD_PRESET_MOUNTAINS, FMOD_PRESET_QUARRY, FMOD_PRESET_PLAIN,
        FMOD_PRESET_PARKINGLOT, FMOD_PRESET_SEWERPIPE, FMOD_PRESET_UNDERWATER, FMOD_PRESET_DRUGGED, FMOD_PRESET_DIZZY,
        FMOD_PRESET_PSYCHOTIC};
    // Turns a linear gain into millibels, 2000 x log10(gain): 0.5 gives -602 and 1 gives 0. Gains
    // of 1e-5 and below go straight to the floor of -10000, which also keeps zero away from the
    // logarithm.
    auto mB = [](float gain) { return gain <= 1e-5f ? -10000 : std::max(-10000, int(std::lround(2000.0 * std::log10(gain)))); };
    for (int i = 0; i < 26; ++i)
    {
        SCOPED_TRACE(i);
        const EFXEAXREVERBPROPERTIES& e = published[i];
        const FMOD_REVERB_PROPERTIES& p = ours[i];
        EXPECT_EQ(p.Environment, i);
        EXPECT_EQ(p.Room, mB(e.flGain));
        EXPECT_EQ(p.RoomHF, mB(e.flGainHF));
        EXPECT_EQ(p.RoomLF, mB(e.flGainLF));
        EXPECT_EQ(p.Reflections, mB(e.flReflectionsGain));
        EXPECT_EQ(p.Reverb, mB(e.flLateReverbGain));
        EXPECT_FLOAT_EQ(p.DecayTime, e.flDecayTime);
        EXPECT_FLOAT_EQ(p.DecayHFRatio, e.flDecayHFRatio);
        EXPECT_FLOAT_EQ(p.ReflectionsDelay, e.flReflectionsDelay);
        EXPECT_FLOAT_EQ(p.ReverbDelay, e.flLateReverbDelay);
        // Diffusion and density are fractions in the published table and percentages here, so 1.0
        // there is 100. The scaling can round, hence a small tolerance.
        EXPECT_NEAR(p.Diffusion, 100.0f * e.flDiffusion, 1e-3f);
        EXPECT_NEAR(p.Density, 100.0f * e.flDensity, 1e-3f);
        EXPECT_FLOAT_EQ(p.HFReference, e.flHFReference);
        EXPECT_FLOAT_EQ(p.LFReference, e.flLFReference);
    }
    // The off preset has no published counterpart, so it is checked on its own: no environment
    // number, and the room level at the floor.
    EXPECT_EQ(FMOD_PRESET_OFF.Environment, -1);
    EXPECT_EQ(FMOD_PRESET_OFF.Room, -10000);
}
} // namespace KitTest::EffectsTests
