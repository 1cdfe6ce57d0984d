// Audio filters heard through offline renders and read back from the kit:
// the biquads against sox's filters, the echo's repeats, distortion and
// chorus parameters in order, the reverb filter's presets, bypass while
// disabled, the chain of a source and of the listener, the low-pass cutoff
// that follows distance, the stored forms and their repairs, and the DSPs'
// release.

#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/AudioReverbFilter.h"
#include "Runtime/Audio/Tests/AudioTestSupport.h"

#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/Misc/GameObjectUtility.h"

#include <algorithm>

#include <cmath>
#include <fstream>

namespace AudioTest::FilterTests
{

namespace
{
// A mono 16-bit WAV of the samples at 44100 Hz.
std::string WriteWav(const std::string& name, const std::vector<float>& samples)
{
    // Every write goes through a byte-wise stream, so the header below must come out in exactly
    // the order and widths a RIFF reader expects.
    const std::string path = ScratchPath("_" + name);
    std::ofstream file(path, std::ios::binary);
    // Puts the low bytes of the value, lowest first, as RIFF asks, whatever the byte order of the
    // host: 44100 is 0xAC44, so word(44100, 4) writes 44 AC 00 00.
    auto word = [&](UInt32 value, int size) {
        for (int i = 0; i < size; ++i)
            file.put(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    // Two bytes a sample on one channel: one second is 44100 samples, or 88200 bytes.
    const UInt32 dataSize = static_cast<UInt32>(samples.size() * 2);
    file.write("RIFF", 4);
    // The RIFF size counts what follows this field: 4 bytes of "WAVE", 24 of the format chunk with
    // its header and 8 of the data chunk's header, 36 in all, then the samples.
    word(36 + dataSize, 4);
    file.write("WAVEfmt ", 8);
    // The format chunk's 16 bytes: PCM, one channel, the rate, bytes per second, bytes per frame,
    // bits per sample. The rate and the two sizes derived from it must change together.
    word(16, 4);
    word(1, 2);
    word(1, 2);
    word(44100, 4);
    word(44100 * 2, 4);
    word(2, 2);
    word(16, 2);
    file.write("data", 4);
    word(dataSize, 4);
    // The clamp comes before the scaling, so a sample beyond full scale stays at 32767 or -32767
    // and does not wrap round. The detour through a signed integer keeps the two's complement
    // bits: -1 is written as FF FF.
    for (float sample : samples)
        word(static_cast<UInt32>(static_cast<SInt32>(std::lround(std::clamp(sample, -1.0f, 1.0f) * 32767.0f))) & 0xFFFF, 2);
    // The stream closes as the function returns, so the samples are flushed before the caller
    // loads the path.
    return path;
}

// One full-scale sample, then silence.
std::string ClickWav(double seconds)
{
    // The fraction of a sample is cut off: 0.5 s gives 22050 samples. The length must come to at
    // least one sample, since the click is written into the first.
    std::vector<float> samples(static_cast<size_t>(seconds * 44100.0), 0.0f);
    samples[0] = 1.0f;
    return WriteWav("click.wav", samples);
}

// The level of one channel over a window, as ten times the logarithm of the mean square. Frames
// past the end of the render are skipped but still counted in the mean, so a window that is half
// outside reads about 3 dB low.
double RmsDb(const Render& render, int channel, size_t first, size_t count)
{
    double sum = 0.0;
    for (size_t frame = first; frame < first + count && frame < render.Frames(); ++frame)
        sum += static_cast<double>(render.At(frame, channel)) * render.At(frame, channel);
    // The tiny addend keeps the logarithm finite: pure silence gives -300 dB instead of minus
    // infinity.
    return 10.0 * std::log10(sum / static_cast<double>(count) + 1e-30);
}

// Reads back what the kit holds, not what the component believes. A failed read is reported as a
// test failure and yields -1, and the test goes on.
float Parameter(FMOD::DSP* dsp, int index)
{
    float value = -1.0f;
    EXPECT_EQ(dsp->getParameter(index, &value), FMOD_OK);
    return value;
}

// Like Parameter, it asks the kit itself; a failed read is reported and gives false.
bool Bypassed(FMOD::DSP* dsp)
{
    bool bypass = false;
    EXPECT_EQ(dsp->getBypass(&bypass), FMOD_OK);
    return bypass;
}

class FilterTest : public AudioTestBase
{
protected:
    // The component is made from its class ID, so the cast holds only because that ID belongs to T
    // itself.
    template<class T>
    T& AddFilter(Quarn::GameObject& gameObject)
    {
        std::string error;
        Quarn::Component* component = AddComponent(gameObject, T::GetClassIDStatic(), nullptr, error);
        EXPECT_NE(component, nullptr) << error;
        return *static_cast<T*>(component);
    }

    // The gain in dB that a filter of the given kind, cutoff 1 kHz and q
    // gives a tone, as rendered (filtered on the right, dry on the left) and
    // as sox's filter of the same design answers.
    void MeasureBiquad(bool highPass, float q, int tone, bool enabled, double& rendered, double& expected)
    {
        // Plays one clip through two sources in the same render, one filtered and one not, and
        // takes the difference of their levels. The tone's own level and whatever the mix does
        // alike to both sides cancel out. Each call starts audio afresh, so a test that calls it
        // again must tear down and set up in between.
        StartAudio();
        const std::string tonePath = Synthesize("tone.wav", "0.6 sine " + std::to_string(tone) + " vol 0.5");
        AudioClip& clip = MakeClip(tonePath, false);
        AudioSource& dry = MakeSource("Dry", &clip);
        AudioSource& wet = MakeSource("Wet", &clip);
        // Hard left and hard right keep the two sources apart, so each channel of the render holds
        // just one of them.
        dry.SetPan(-1.0f);
        wet.SetPan(1.0f);
        if (highPass)
        {
            AudioHighPassFilter& filter = AddFilter<AudioHighPassFilter>(*wet.GetGameObjectPtr());
            filter.SetCutoffFrequency(1000.0f);
            filter.SetResonanceQ(q);
            filter.SetEnabled(enabled);
            filter.Update();
        }
        else
        {
            AudioLowPassFilter& filter = AddFilter<AudioLowPassFilter>(*wet.GetGameObjectPtr());
            filter.SetCutoffFrequency(1000.0f);
            filter.SetResonanceQ(q);
            filter.SetEnabled(enabled);
            filter.Update();
        }
        // Both sources get the same delay, 4410 samples or 0.1 s, so they cover the same stretch
        // of the render.
        dry.Play(4410);
        wet.Play(4410);
        // Read before any update moves the clock on, so this is the sample at which the tone
        // begins.
        const UInt64 start = Clock() + 4410;
        Updates(80);
        const Render render = FinishRender();
        // The filter settles within a few periods; measure the middle of the tone.
        const size_t first = static_cast<size_t>(start) + 8820;
        // 0.3 s, taken from 0.2 s to 0.5 s of a 0.6 s tone, so neither the onset nor the end is
        // measured. It holds whole periods: 150 at 500 Hz, 600 at 2000 Hz.
        const size_t count = 13230;
        rendered = RmsDb(render, 1, first, count) - RmsDb(render, 0, first, count);
        // The q after the number tells sox to read the width as a Q factor and not as a bandwidth.
        const std::string effect = std::string(highPass ? "highpass" : "lowpass") + " 1000 " + std::to_string(q) + "q stats";
        // Sox measures the same stretch, counted from the start of the file, with and without the
        // filter, so this too is a gain and not a level.
        expected = SoxValue(tonePath, 8820, count, effect, "RMS lev dB") - SoxValue(tonePath, 8820, count, "stats", "RMS lev dB");
        // A bypassed filter leaves the tone alone, so the answer is a gain of 0 dB, whatever sox's
        // filter would do.
        if (!enabled)
            expected = 0.0;
    }
};
} // namespace

// Each side of the cutoff is tried at two Q values because they differ there by far more than the
// tolerance: a low-pass at twice its cutoff gives about -11.1 dB at Q 1 and -9.7 dB at Q 4, so a Q
// that never reached the kit would show.
TEST_F(FilterTest, LowAndHighPassMatchSoxsBiquadsAnOctaveEitherSideOfTheCutoff)
{
    struct Case
    {
        bool highPass;
        float q;
        int tone;
    };
    const Case cases[] = {
        { false, 1.0f, 500 }, { false, 1.0f, 2000 }, { false, 4.0f, 500 }, { false, 4.0f, 2000 },
        { true, 1.0f, 500 },  { true, 1.0f, 2000 },  { true, 4.0f, 500 },  { true, 4.0f, 2000 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.highPass ? "high" : "low") + "-pass Q " + std::to_string(c.q) + " at " + std::to_string(c.tone) + " Hz");
        double rendered = 0.0;
        double expected = 0.0;
        MeasureBiquad(c.highPass, c.q, c.tone, true, rendered, expected);
        EXPECT_NEAR(rendered, expected, 0.2);
        // The fixture is renewed by hand because each case starts audio again. The order leaves it
        // set up after the last case, ready for the framework's own TearDown.
        TearDown();
        SetUp();
    }
}

TEST_F(FilterTest, ADisabledFilterIsBypassedAndHeardAgainOnceEnabled)
{
    double rendered = 0.0;
    double expected = 0.0;
    // At 2 kHz the enabled filter would take off about 11 dB, so a gain near 0 dB can only mean
    // that it was bypassed.
    MeasureBiquad(false, 1.0f, 2000, false, rendered, expected);
    EXPECT_NEAR(rendered, 0.0, 0.05) << "a disabled low-pass must not touch the tone";
    TearDown();
    SetUp();

    StartAudio(44100, 441, false);
    AudioClip& clip = MakeClip(Synthesize("tone.wav", "0.2 sine 500"), false);
    AudioSource& source = MakeSource("Source", &clip);
    AudioLowPassFilter& filter = AddFilter<AudioLowPassFilter>(*source.GetGameObjectPtr());
    FMOD::DSP* dsp = filter.GetDSP();
    ASSERT_NE(dsp, nullptr);
    EXPECT_FALSE(Bypassed(dsp));
    filter.SetEnabled(false);
    EXPECT_TRUE(Bypassed(dsp));
    // Parameters set while disabled reach the kit with the enabling, before the bypass is cleared.
    filter.SetCutoffFrequency(750.0f);
    // The hook starts after the cutoff was set, so the pushes it records are those of the enabling
    // alone.
    KitHook hook;
    filter.SetEnabled(true);
    EXPECT_FALSE(Bypassed(dsp));
    EXPECT_FLOAT_EQ(Parameter(dsp, FMOD_DSP_LOWPASS_CUTOFF), 750.0f);
    // Checked as fatal because front() on an empty list is undefined. Each push is a pair of
    // parameter index and value.
    ASSERT_FALSE(hook.ParameterPushes().empty());
    EXPECT_EQ(hook.ParameterPushes().front(), std::make_pair(0, 750.0f));
}

// Nothing is replayed and ApplyFilters is not called here: the playing source has to take in the
// new filter by itself.
TEST_F(FilterTest, AFilterAddedWhilePlayingJoinsTheSourcesChain)
{
    StartAudio();
    AudioClip& clip = MakeClip(Synthesize("tone.wav", "1 sine 4000 vol 0.5"), false);
    AudioSource& source = MakeSource("Source", &clip);
    source.Play(0);
    Updates(30);
    // Marks the border between the two windows. It must lie at least 8820 samples in, or the
    // subtraction below wraps round.
    const UInt64 added = Clock();
    AudioLowPassFilter& filter = AddFilter<AudioLowPassFilter>(*source.GetGameObjectPtr());
    filter.SetCutoffFrequency(500.0f);
    filter.Update();
    Updates(40);
    const Render render = FinishRender();
    ASSERT_EQ(render.channels, 2);
    const double before = RmsDb(render, 0, static_cast<size_t>(added) - 8820, 8820);
    // Begins 0.1 s after the adding, so the change-over itself is left out of the measurement.
    const double after = RmsDb(render, 0, static_cast<size_t>(added) + 4410, 8820);
    // Three octaves above a 500 Hz two-pole cutoff: about 36 dB down.
    EXPECT_LT(after - before, -30.0);
}

// The delay is in milliseconds: 100 ms at 44100 Hz is 4410 samples, so the repeats are due 4410,
// 8820, 13230 and 17640 samples after the click.
TEST_F(FilterTest, EchoRepeatsAClickEveryDelayToTheSampleFallingByTheDecayRatio)
{
    StartAudio();
    AudioClip& clip = MakeClip(ClickWav(1.0), false);
    AudioSource& source = MakeSource("Source", &clip);
    AudioEchoFilter& echo = AddFilter<AudioEchoFilter>(*source.GetGameObjectPtr());
    echo.SetDelay(100);
    echo.SetDecayRatio(0.5f);
    echo.SetDryMix(1.0f);
    echo.SetWetMix(0.8f);
    echo.Update();
    source.Play(441);
    const UInt64 start = Clock() + 441;
    Updates(60);
    const Render render = FinishRender();
    ASSERT_EQ(render.channels, 2);
    const size_t click = static_cast<size_t>(start);
    ASSERT_EQ(render.FirstAbove(0, 1e-3f), click);
    // The click's level is taken from the render, so the expected repeats carry the same gain as
    // the dry sound: 0.8, 0.4, 0.2 and 0.1 of it.
    const float dry = render.At(click, 0);
    float expected = 0.8f * dry;
    size_t at = click;
    for (int repeat = 1; repeat <= 4; ++repeat)
    {
        SCOPED_TRACE("repeat " + std::to_string(repeat));
        // The search starts one sample after the last hit with a threshold of a thousandth of the
        // expected level, so a repeat that comes early, or stray sound between two repeats, is
        // caught as well.
        const size_t next = render.FirstAbove(0, 1e-3f * std::fabs(expected), at + 1);
        EXPECT_EQ(next, click + 4410u * static_cast<size_t>(repeat));
        // FirstAbove answers with the frame count when it finds nothing, and that frame must not
        // be read.
        if (next >= render.Frames())
            break;
        EXPECT_NEAR(render.At(next, 0), expected, 1e-4f);
        at = next;
        expected *= 0.5f;
    }
}

TEST_F(FilterTest, DistortionAndChorusPushTheirParametersInOrderAndAreHeard)
{
    StartAudio();
    AudioClip& tone = MakeClip(Synthesize("tone.wav", "0.5 sine 441 vol 0.1"), false);
    AudioSource& distorted = MakeSource("Distorted", &tone);
    distorted.SetPan(-1.0f);
    AudioClip& click = MakeClip(ClickWav(0.5), false);
    AudioSource& chorused = MakeSource("Chorused", &click);

    KitHook hook;
    AudioDistortionFilter& distortion = AddFilter<AudioDistortionFilter>(*distorted.GetGameObjectPtr());
    // Drops the pushes recorded while the filter was added, so the list holds only what follows.
    hook.ClearParameterPushes();
    distortion.SetDistortionLevel(0.9f);
    distortion.Update();
    EXPECT_EQ(hook.ParameterPushes(), (std::vector<std::pair<int, float>>{ { 0, 0.9f } }));

    // Only the first tap, which the kit sends to the left, without swing.
    AudioChorusFilter& chorus = AddFilter<AudioChorusFilter>(*chorused.GetGameObjectPtr());
    // The position in the array is both the field and the kit's parameter index: dry 0, first tap
    // 1, delay 40 ms, rate 0.
    const float values[AudioChorusFilter::kFieldCount] = { 0.0f, 1.0f, 0.0f, 0.0f, 40.0f, 0.0f, 0.03f, 0.0f };
    for (int i = 0; i < AudioChorusFilter::kFieldCount; ++i)
        chorus.Set(static_cast<AudioChorusFilter::Field>(i), values[i]);
    hook.ClearParameterPushes();
    chorus.Update();
    std::vector<std::pair<int, float>> expected;
    for (int i = 0; i < AudioChorusFilter::kFieldCount; ++i)
        expected.emplace_back(i, values[i]);
    // Compared as a whole list, so a missing, repeated or reordered push fails.
    EXPECT_EQ(hook.ParameterPushes(), expected);

    distorted.Play(441);
    chorused.Play(441);
    const UInt64 start = Clock() + 441;
    Updates(40);
    const Render render = FinishRender();
    ASSERT_EQ(render.channels, 2);
    // (1 + k) x / (1 + k |x|) with k = 18 takes a 0.1 peak to about 0.68;
    // the chorus adds nothing to the left before its 40 ms tap.
    float peak = 0.0f;
    // 1700 frames are 17 periods of the 441 Hz tone and end before the chorus tap at 1764, so the
    // peak is the distortion's alone.
    for (size_t frame = static_cast<size_t>(start); frame < static_cast<size_t>(start) + 1700; ++frame)
        peak = std::max(peak, std::fabs(render.At(frame, 0)));
    EXPECT_NEAR(peak, 19.0f * 0.1f / 2.8f, 0.02f);
    // The chorused click: nothing dry, nothing on the right, the first tap 40 ms late.
    EXPECT_EQ(render.FirstAbove(1, 1e-4f, static_cast<size_t>(start)), render.Frames());
    // 40 ms at 44100 Hz is 1764 samples.
    const size_t tap = static_cast<size_t>(start) + 1764;
    // The distorted tone still sounds on the left, so the click is looked for as a jump between
    // neighbouring samples. The tone itself moves by about 0.12 a sample at most.
    EXPECT_GT(render.At(tap, 0) - render.At(tap - 1, 0), 0.5f);
}

TEST_F(FilterTest, TheLowPassCutoffFollowsTheDistanceToTheListener)
{
    StartAudio(44100, 441, false);
    // With the listener at the origin, the source's x coordinate is the distance.
    Quarn::GameObject& ears = MakeObject("Ears", Vector3f::zero, { "AudioListener" });
    (void)ears;
    AudioClip& clip = MakeClip(Synthesize("tone.wav", "2 sine 440"), true);
    AudioSource& source = MakeSource("Source", &clip, Vector3f(5.0f, 0.0f, 0.0f));
    AudioLowPassFilter& filter = AddFilter<AudioLowPassFilter>(*source.GetGameObjectPtr());
    const Keyframe keys[2] = { Keyframe(0.0f, 0.0f), Keyframe(10.0f, 1.0f) };
    // The curve rises from 0 at distance 0 to 1 at distance 10, and the cutoff falls from 22000 Hz
    // to 10 Hz with it: at distance 5 the level is 0.5 and the cutoff 11005 Hz.
    filter.GetLevelCurve().Assign(keys, 2);
    source.Play(0);
    struct Case
    {
        float distance;
        float level;
    };
    // Clamped to the curve's keys beyond them.
    const Case cases[] = { { 0.0f, 0.0f }, { 5.0f, 0.5f }, { 10.0f, 1.0f }, { 40.0f, 1.0f } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("distance " + std::to_string(c.distance));
        source.GetGameObjectPtr()->QueryComponent<Transform>()->SetPosition(Vector3f(c.distance, 0.0f, 0.0f));
        Frame();
        Frame();
        const float expected = 22000.0f - 21990.0f * filter.GetLevelCurve().Evaluate(c.distance > 10.0f ? 10.0f : c.distance);
        EXPECT_NEAR(filter.GetCutoffFrequency(), expected, 0.5f);
        EXPECT_NEAR(Parameter(filter.GetDSP(), FMOD_DSP_LOWPASS_CUTOFF), expected, 0.5f);
        // Checks the curve against fixed numbers, because the expected cutoff above is worked out
        // from the curve itself.
        EXPECT_NEAR(filter.GetLevelCurve().Evaluate(std::min(c.distance, 10.0f)), c.level, 1e-3f);
    }

    // One key is a fixed level: the cutoff stays where it was set.
    const Keyframe one(0.0f, 1.0f);
    // The source still stands at distance 40, where the two-key curve gave 10 Hz, so a cutoff that
    // stays at 3000 shows that distance no longer sets it.
    filter.GetLevelCurve().Assign(&one, 1);
    filter.SetCutoffFrequency(3000.0f);
    Frame();
    EXPECT_FLOAT_EQ(filter.GetCutoffFrequency(), 3000.0f);
}

// Both sources play the same tone in one render; the one that bypasses effects, on the right, is
// the reference for the other.
TEST_F(FilterTest, TheListenersFiltersActOnEverySourceButTheDryOnes)
{
    StartAudio();
    Quarn::GameObject& ears = MakeObject("Ears", Vector3f::zero, { "AudioListener" });
    AudioHighPassFilter& filter = AddFilter<AudioHighPassFilter>(ears);
    filter.SetCutoffFrequency(8000.0f);
    filter.Update();
    AudioClip& clip = MakeClip(Synthesize("tone.wav", "0.5 sine 300 vol 0.5"), false);
    AudioSource& wet = MakeSource("Wet", &clip);
    wet.SetPan(-1.0f);
    AudioSource& dry = MakeSource("Dry", &clip);
    dry.SetPan(1.0f);
    dry.SetBypassEffects(true);
    wet.Play(441);
    dry.Play(441);
    const UInt64 start = Clock() + 441;
    Updates(40);
    const Render render = FinishRender();
    ASSERT_EQ(render.channels, 2);
    const size_t first = static_cast<size_t>(start) + 4410;
    // Nearly five octaves below an 8 kHz two-pole high-pass: far down.
    EXPECT_LT(RmsDb(render, 0, first, 8820) - RmsDb(render, 1, first, 8820), -40.0);
}

TEST_F(FilterTest, AFilterDSPSitsInTheChainThatAppliedItLast)
{
    StartAudio(44100, 441, false);
    AudioClip& clip = MakeClip(Synthesize("tone.wav", "0.3 sine 440"), false);
    // Two sources on one object share its single echo filter, and a DSP can sit in only one chain
    // at a time.
    Quarn::GameObject& both = MakeObject("Both", Vector3f::zero, { "AudioSource", "AudioSource" });
    AudioEchoFilter& echo = AddFilter<AudioEchoFilter>(both);
    KitHook hook;
    std::vector<AudioSource*> sources;
    for (int i = 0; i < both.GetComponentCount(); ++i)
        if (both.GetComponentClassIDAtIndex(i) == AudioSource::GetClassIDStatic())
            sources.push_back(static_cast<AudioSource*>(both.GetComponentPtrAtIndex(i)));
    // Fatal, because the sources are indexed further down.
    ASSERT_EQ(sources.size(), 2u);
    for (AudioSource* source : sources)
    {
        // Switched off so that the explicit Play below is what starts each source.
        source->SetPlayOnAwake(false);
        source->SetAudioClip(&clip);
        source->Play(0);
    }
    // Each source's new wet group took the DSP: out of the first, into the second.
    EXPECT_EQ(hook.CountOf("DSP::remove"), 2);
    EXPECT_EQ(hook.CountOf("ChannelGroup::addDSP"), 2);

    // A refused move is logged with the kit's text and the work goes on.
    hook.Fail("DSP::remove", FMOD_ERR_INTERNAL);
    hook.Fail("ChannelGroup::addDSP", FMOD_ERR_INVALID_PARAM);
    testing::internal::CaptureStdout();
    sources[0]->ApplyFilters();
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_NE(console.find(std::string(FMOD_ErrorString(FMOD_ERR_INTERNAL)) + "\n \n(Filename: Runtime/Audio/AudioSource Line: 1010)"),
              std::string::npos)
        << console;
    EXPECT_NE(console.find(std::string(FMOD_ErrorString(FMOD_ERR_INVALID_PARAM)) + "\n \n(Filename: Runtime/Audio/AudioSource Line: 1012)"),
              std::string::npos)
        << console;
    (void)echo;
}

TEST_F(FilterTest, DSPsAreReleasedOnDestroyAndAtShutdownAndMadeAgainAfterARestart)
{
    StartAudio(44100, 441, false);
    AudioClip& clip = MakeClip(Synthesize("tone.wav", "0.3 sine 440"), false);
    AudioSource& source = MakeSource("Source", &clip);
    AudioDistortionFilter& onSource = AddFilter<AudioDistortionFilter>(*source.GetGameObjectPtr());
    Quarn::GameObject& ears = MakeObject("Ears", Vector3f::zero, { "AudioListener" });
    AudioLowPassFilter& onListener = AddFilter<AudioLowPassFilter>(ears);
    onListener.SetEnabled(false);
    source.Play(0);
    Updates(2);
    // GetExistingDSP is used so that the check itself does not bring a DSP into being.
    FMOD::DSP* sourceDSP = onSource.GetExistingDSP();
    FMOD::DSP* listenerDSP = onListener.GetExistingDSP();
    ASSERT_NE(sourceDSP, nullptr);
    ASSERT_NE(listenerDSP, nullptr);

    KitHook hook;
    m_Audio->CloseFMOD();
    EXPECT_EQ(hook.ReleasesOf(sourceDSP), 1);
    EXPECT_EQ(hook.ReleasesOf(listenerDSP), 1);
    // The pointers must be cleared along with the release, or the filters would go on holding DSPs
    // that the closed kit no longer has.
    EXPECT_EQ(onSource.GetExistingDSP(), nullptr);
    EXPECT_EQ(onListener.GetExistingDSP(), nullptr);

    // The restart puts the listener's chain back, the disabled filter bypassed.
    m_Audio->InitFMOD();
    m_Audio->ReloadFMOD();
    ASSERT_NE(onListener.GetExistingDSP(), nullptr);
    EXPECT_TRUE(Bypassed(onListener.GetExistingDSP()));

    // The new DSP may reuse an old one's address: count from here.
    FMOD::DSP* again = onListener.GetExistingDSP();
    const int before = hook.ReleasesOf(again);
    // The filter is gone after this call; the old DSP pointer serves below only as a key for the
    // count.
    DestroyObjectImmediately(&onListener);
    EXPECT_EQ(hook.ReleasesOf(again), before + 1);
}

// Each entry is a field's name and type in stored order. Stored data depends on both, so a
// renamed, retyped or moved field fails here, even one with an odd name such as
// lowpassLevelCustomCurve.
TEST_F(FilterTest, StoredFormsKeepTheirFileOrderAndRoundTrip)
{
    struct Case
    {
        const char* className;
        std::vector<std::string> fields;
    };
    const std::string enabled = "m_Enabled:UInt8";
    const Case cases[] = {
        { "AudioLowPassFilter",
          { "m_GameObject:PPtr<GameObject>", enabled, "m_CutoffFrequency:float", "m_LowpassResonanceQ:float",
            "lowpassLevelCustomCurve:AnimationCurve" } },
        { "AudioHighPassFilter", { "m_GameObject:PPtr<GameObject>", enabled, "m_CutoffFrequency:float", "m_HighpassResonanceQ:float" } },
        { "AudioEchoFilter",
          { "m_GameObject:PPtr<GameObject>", enabled, "m_Delay:UInt32", "m_DecayRatio:float", "m_WetMix:float", "m_DryMix:float" } },
        { "AudioDistortionFilter", { "m_GameObject:PPtr<GameObject>", enabled, "m_DistortionLevel:float" } },
        { "AudioChorusFilter",
          { "m_GameObject:PPtr<GameObject>", enabled, "m_DryMix:float", "m_WetMix1:float", "m_WetMix2:float", "m_WetMix3:float",
            "m_Delay:float", "m_Rate:float", "m_Depth:float", "m_FeedBack:float" } },
        { "AudioReverbFilter",
          { "m_GameObject:PPtr<GameObject>", enabled, "m_DryLevel:float", "m_Room:float", "m_RoomHF:float", "m_RoomRolloff:float",
            "m_DecayTime:float", "m_DecayHFRatio:float", "m_ReflectionsLevel:float", "m_ReverbLevel:float", "m_ReverbDelay:float",
            "m_Diffusion:float", "m_Density:float", "m_HFReference:float", "m_RoomLF:float", "m_LFReference:float",
            "m_ReflectionsDelay:float", "m_ReverbPreset:int" } },
        { "AudioReverbZone",
          { "m_GameObject:PPtr<GameObject>", enabled, "m_MinDistance:float", "m_MaxDistance:float", "m_ReverbPreset:int", "m_Room:int",
            "m_RoomHF:int", "m_DecayTime:float", "m_DecayHFRatio:float", "m_Reflections:int", "m_ReflectionsDelay:float", "m_Reverb:int",
            "m_ReverbDelay:float", "m_HFReference:float", "m_RoomRolloffFactor:float", "m_Diffusion:float", "m_Density:float",
            "m_LFReference:float", "m_RoomLF:int" } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.className);
        StoredForm form;
        ASSERT_TRUE(DescribeStoredForm(c.className, [](Object&) {}, form));
        EXPECT_EQ(form.fields, c.fields);
        EXPECT_TRUE(form.roundTrips);
    }
}

// The objects are produced bare, without a game object or running audio, so the repair has to work
// on the stored values alone. Each one is deleted by hand because no game object owns it.
TEST_F(FilterTest, LoadedValuesAreRepairedIntoTheirRanges)
{
    struct Case
    {
        UInt32 delay;
        UInt32 repaired;
    };
    // The delay is held between 10 and 5000 ms: one case below, one above and one inside that must
    // stay as it is.
    for (const Case& c : { Case{ 3, 10 }, Case{ 6000, 5000 }, Case{ 500, 500 } })
    {
        AudioEchoFilter& echo = *static_cast<AudioEchoFilter*>(Object::Produce(AudioEchoFilter::GetClassIDStatic()));
        echo.SetDelay(c.delay);
        echo.CheckConsistency();
        EXPECT_EQ(echo.GetDelay(), c.repaired) << c.delay;
        DeleteObjectLowLevel(&echo);
    }
    AudioReverbFilter& reverb = *static_cast<AudioReverbFilter*>(Object::Produce(AudioReverbFilter::GetClassIDStatic()));
    reverb.Set(AudioReverbFilter::kRoomRolloff, 12.0f);
    reverb.Set(AudioReverbFilter::kReflectionsDelay, 7.0f);
    reverb.CheckConsistency();
    EXPECT_FLOAT_EQ(reverb.Get(AudioReverbFilter::kRoomRolloff), 10.0f);
    EXPECT_FLOAT_EQ(reverb.Get(AudioReverbFilter::kReflectionsDelay), 7.0f) << "not repaired";
    DeleteObjectLowLevel(&reverb);

    AudioLowPassFilter& lowPass = *static_cast<AudioLowPassFilter*>(Object::Produce(AudioLowPassFilter::GetClassIDStatic()));
    // One value lies below its range and one above: the cutoff rises from 5 to 10, the resonance
    // falls from 20 to 10.
    lowPass.SetCutoffFrequency(5.0f);
    lowPass.SetResonanceQ(20.0f);
    lowPass.CheckConsistency();
    EXPECT_FLOAT_EQ(lowPass.GetCutoffFrequency(), 10.0f);
    EXPECT_FLOAT_EQ(lowPass.GetResonanceQ(), 10.0f);
    DeleteObjectLowLevel(&lowPass);
}

TEST_F(FilterTest, TheReverbFiltersPresetOverwritesHandSetFieldsUnlessItMeansUserSettings)
{
    StartAudio(44100, 441, false);
    AudioClip& clip = MakeClip(Synthesize("tone.wav", "0.3 sine 440"), false);
    AudioSource& source = MakeSource("Source", &clip);
    AudioReverbFilter& reverb = AddFilter<AudioReverbFilter>(*source.GetGameObjectPtr());
    FMOD::DSP* dsp = reverb.GetDSP();
    ASSERT_NE(dsp, nullptr);
    struct Case
    {
        int preset;
        float room;
        float decay;
    };
    // 1: the generic environment; 27 and, as user settings too, -1 keep the hand-set values.
    const Case cases[] = { { 1, -1000.0f, 1.49f }, { 27, -5000.0f, 7.0f }, { -1, -5000.0f, 7.0f }, { 9, -1000.0f, 2.91f } };
    // The cases share one filter, so the last also shows that a preset takes hold again after user
    // settings.
    for (const Case& c : cases)
    {
        SCOPED_TRACE("preset " + std::to_string(c.preset));
        reverb.SetReverbPreset(c.preset);
        // The fields are set after the preset, so a preset can win only by being applied in
        // Update: with preset 1 the room goes from -5000 back to -1000.
        reverb.Set(AudioReverbFilter::kRoom, -5000.0f);
        reverb.Set(AudioReverbFilter::kDecayTime, 7.0f);
        reverb.Set(AudioReverbFilter::kDryLevel, -300.0f);
        reverb.Update();
        EXPECT_FLOAT_EQ(reverb.Get(AudioReverbFilter::kRoom), c.room);
        EXPECT_FLOAT_EQ(reverb.Get(AudioReverbFilter::kDecayTime), c.decay);
        EXPECT_FLOAT_EQ(reverb.Get(AudioReverbFilter::kDryLevel), -300.0f) << "no preset supplies the dry level";
        // Field numbers and kit parameter indices are the same, so every field can be compared
        // with what the DSP holds, including those the preset filled in.
        for (int i = 0; i < AudioReverbFilter::kFieldCount; ++i)
            EXPECT_FLOAT_EQ(Parameter(dsp, i), reverb.Get(static_cast<AudioReverbFilter::Field>(i))) << "parameter " << i;
    }
}
} // namespace AudioTest::FilterTests
