/*
 * Turns each input frame, reduced to one sample, into a left and a right wet sample. SetParams
 * turns levels, times and percentages into the gains, coefficients and tap lengths that Tick reads
 * for each frame. Init has to come before any processing, because it allocates the lines Tick
 * indexes. Later SetParams calls leave the lines and filter states alone, so a ringing tail
 * carries on; Reset is what silences it. Nothing here locks, so callers must keep SetParams and
 * processing from running at once.
 */
#include "External/AudioKit/Source/RoomReverb.h"

#include <algorithm>
#include <cmath>

namespace AudioKit
{

namespace
{

constexpr double kReverbPi = 3.14159265358979323846;

// Longest settings the lines are allocated for.
constexpr float kMaxReflectionsDelay = 0.3f;
// SetParams clamps to the same two limits that size the pre-delay in Init, so a tap cannot reach
// past the allocated line.
constexpr float kMaxReverbDelay = 0.1f;
// Early reflection taps after the first one, and the late lines, in seconds at
// full density; lower density shortens them (down to half).
constexpr float kEarlySpacing[4] = {0.0f, 0.0047f, 0.0093f, 0.0151f};
// Tick sends even taps left and odd ones right, so the sides sum to 1.65 and 1.3.
constexpr float kEarlyWeight[4] = {1.0f, 0.8f, 0.65f, 0.5f};
constexpr float kLineSeconds[4] = {0.0297f, 0.0371f, 0.0411f, 0.0437f};
constexpr float kAllPassSeconds[2] = {0.0032f, 0.0086f};
// The late tail of a four-line network sums to about twice its input's level.
constexpr float kLateScale = 0.35f;

// Millibels to amplitude gain: 2000 mB are 20 dB, a factor of 10, so -2000 gives 0.1 and 0 gives
// 1.
float Millibels(float mB)
{
    return static_cast<float>(std::pow(10.0, mB / 2000.0));
}

// The coefficient a of the one-pole low-pass y = (1 - a) x + a y' whose gain at
// angular frequency w is r times its gain at 0 (which is 1).
float OnePoleForRatio(double r, double w)
{
    // No damping needed; returning here also keeps the division by 1 - r2 below away from zero.
    if (r >= 1.0)
        return 0.0f;
    r = std::max(r, 1e-4);
    const double r2 = r * r;
    const double c = std::cos(w);
    // Setting the squared gain at w to r2 gives (1 - r2) a² - 2 b a + (1 - r2) = 0. The two roots
    // multiply to 1, so the smaller one is the stable pole. For r = 0.5 and cos w = 0: b = 1, disc
    // = 0.4375, a = about 0.45.
    const double b = 1.0 - r2 * c;
    const double disc = b * b - (1.0 - r2) * (1.0 - r2);
    const double a = (b - std::sqrt(std::max(0.0, disc))) / (1.0 - r2);
    return static_cast<float>(std::clamp(a, 0.0, 0.999));
}

// One-pole low-pass coefficient for a corner at hz.
float CornerCoef(double hz, int rate)
{
    // At 44100 Hz a corner of 5000 Hz gives about 0.49 and one of 250 Hz about 0.965: the lower
    // the corner, the more of the old state is kept.
    const double x = std::exp(-2.0 * kReverbPi * hz / rate);
    return static_cast<float>(x);
}

} // namespace

RoomReverbParams RoomReverbParams::FromProperties(const FMOD_REVERB_PROPERTIES& p)
{
    RoomReverbParams r;
    r.dryLevel = -10000.0f;  // a 3D reverb only adds its wet part
    r.room = static_cast<float>(p.Room);
    r.roomHF = static_cast<float>(p.RoomHF);
    r.roomLF = static_cast<float>(p.RoomLF);
    r.decayTime = p.DecayTime;
    r.decayHFRatio = p.DecayHFRatio;
    r.reflections = static_cast<float>(p.Reflections);
    r.reflectionsDelay = p.ReflectionsDelay;
    r.reverb = static_cast<float>(p.Reverb);
    r.reverbDelay = p.ReverbDelay;
    r.diffusion = p.Diffusion;
    r.density = p.Density;
    r.hfReference = p.HFReference;
    r.lfReference = p.LFReference;
    return r;
}

void RoomReverb::Line::Allocate(unsigned minimumLength)
{
    // The size must be a power of two, since Push and Tap wrap with the mask, even when write -
    // delay drops below zero. A minimum of 100 gives size 128 and mask 127.
    unsigned size = 1;
    while (size < minimumLength + 1)
        size <<= 1;
    data.assign(size, 0.0f);
    mask = size - 1;
    write = 0;
}

void RoomReverb::Line::Clear()
{
    std::fill(data.begin(), data.end(), 0.0f);
    write = 0;
}

unsigned RoomReverb::Samples(float seconds) const
{
    // Rounds to the nearest sample, but never below 1: a tap of 0 would read the slot about to be
    // overwritten, the oldest value in the line. 0.0297 s at 44100 Hz gives 1310.
    return static_cast<unsigned>(std::max(1.0, std::floor(seconds * m_SampleRate + 0.5)));
}

void RoomReverb::Init(int sampleRate, int channels)
{
    m_SampleRate = sampleRate;
    m_Channels = channels;
    m_PreDelay.Allocate(Samples(kMaxReflectionsDelay + kMaxReverbDelay + kEarlySpacing[3]) + 2);
    for (int i = 0; i < 2; ++i)
        m_AllPass[i].Allocate(Samples(kAllPassSeconds[i]) + 1);
    for (int i = 0; i < 4; ++i)
        m_Lines[i].Allocate(Samples(kLineSeconds[i]) + 1);
    // Tap lengths and coefficients depend on the sample rate, so the stored parameters are applied
    // again for the new one.
    SetParams(m_Params);
    Reset();
}

void RoomReverb::Reset()
{
    m_PreDelay.Clear();
    for (Line& line : m_AllPass)
        line.Clear();
    for (Line& line : m_Lines)
        line.Clear();
    m_HFState = m_LFState = 0.0f;
    for (float& s : m_DampState)
        s = 0.0f;
}

void RoomReverb::SetParams(const RoomReverbParams& in)
{
    RoomReverbParams p = in;
    // The lower bounds here also keep the divisions by decay time further down away from zero.
    p.decayTime = std::clamp(p.decayTime, 0.1f, 20.0f);
    p.decayHFRatio = std::clamp(p.decayHFRatio, 0.1f, 2.0f);
    p.reflectionsDelay = std::clamp(p.reflectionsDelay, 0.0f, kMaxReflectionsDelay);
    p.reverbDelay = std::clamp(p.reverbDelay, 0.0f, kMaxReverbDelay);
    p.diffusion = std::clamp(p.diffusion, 0.0f, 100.0f);
    p.density = std::clamp(p.density, 0.0f, 100.0f);
    // Keeps both reference frequencies just under half the sample rate: at 44100 Hz the cap is
    // 21609 Hz.
    const float nyquist = 0.49f * m_SampleRate;
    p.hfReference = std::clamp(p.hfReference, 20.0f, nyquist);
    p.lfReference = std::clamp(p.lfReference, 20.0f, nyquist);
    m_Params = p;

    // -10000 mB counts as full silence here and for the levels below; the formula alone would
    // still leave a gain of 0.00001.
    m_Dry = p.dryLevel <= -10000.0f ? 0.0f : Millibels(p.dryLevel);
    m_RoomGain = p.room <= -10000.0f ? 0.0f : Millibels(p.room);
    // Positive values are cut to 0, so the tone filter can only lower the highs and lows.
    m_HFGain = Millibels(std::min(p.roomHF, 0.0f));
    m_LFGain = Millibels(std::min(p.roomLF, 0.0f));
    m_HFCoef = CornerCoef(p.hfReference, m_SampleRate);
    m_LFCoef = CornerCoef(p.lfReference, m_SampleRate);
    m_EarlyGain = p.reflections <= -10000.0f ? 0.0f : 0.5f * Millibels(p.reflections);
    m_LateGain = p.reverb <= -10000.0f ? 0.0f : kLateScale * Millibels(p.reverb);

    const float densityScale = 0.5f + 0.5f * p.density / 100.0f;
    // With a delay of 0.02 s at 44100 Hz the first tap is 882 and, at full density, the second 882
    // + 207 = 1089. Density moves the later taps but not the first, whose spacing is 0.
    const unsigned first = Samples(p.reflectionsDelay);
    for (int i = 0; i < 4; ++i)
        m_EarlyTaps[i] = first + static_cast<unsigned>(kEarlySpacing[i] * densityScale * m_SampleRate);
    m_LateTap = Samples(p.reflectionsDelay + p.reverbDelay);

    // At most 0.7, which keeps the all-pass feedback below 1 and so stable. Diffusion 0 makes each
    // all-pass a plain delay.
    m_AllPassGain = 0.7f * p.diffusion / 100.0f;
    for (int i = 0; i < 2; ++i)
        m_AllPassLength[i] = Samples(kAllPassSeconds[i]);

    // Each line loses 60 dB in decayTime at mid frequencies and in
    // decayTime × ratio at hfReference (ratios above 1 would need gain above
    // the mid gain at high frequencies, which a damping filter cannot give).
    const double w = 2.0 * kReverbPi * p.hfReference / m_SampleRate;
    const double hfTime = p.decayTime * std::min(p.decayHFRatio, 1.0f);
    for (int i = 0; i < 4; ++i)
    {
        m_LineLength[i] = Samples(kLineSeconds[i] * densityScale);
        const double seconds = static_cast<double>(m_LineLength[i]) / m_SampleRate;
        // 60 dB is a factor of 10^-3, spread over the trips through the line that fit in
        // decayTime. A line of 0.0297 s with a decay of 1 s gets 10^-0.0891, about 0.81 per trip.
        const double gMid = std::pow(10.0, -3.0 * seconds / p.decayTime);
        const double gHigh = std::pow(10.0, -3.0 * seconds / hfTime);
        m_LineGain[i] = static_cast<float>(gMid);
        // The damping filter passes low frequencies at gain 1, so it carries only the ratio of
        // high to mid loss; m_LineGain carries the mid loss itself.
        m_DampCoef[i] = OnePoleForRatio(gHigh / gMid, w);
    }
}

// Order matters. The pre-delay is pushed before it is tapped, so its taps add 1 to skip the sample
// just written. The all-passes and late lines are tapped before their push, so their lengths are
// used as they are.
inline void RoomReverb::Tick(float x, float& left, float& right)
{
    // Tone of the room: high frequencies above hfReference scaled by RoomHF,
    // low ones below lfReference by RoomLF.
    m_HFState = x + m_HFCoef * (m_HFState - x);
    // The low-passed part stays whole and only the remainder is scaled; with a gain of 1 the two
    // add back up to x. The low end below is split the same way.
    const float shapedHF = m_HFState + m_HFGain * (x - m_HFState);
    m_LFState = shapedHF + m_LFCoef * (m_LFState - shapedHF);
    const float shaped = m_LFGain * m_LFState + (shapedHF - m_LFState);
    m_PreDelay.Push(shaped * m_RoomGain);

    float earlyL = 0.0f, earlyR = 0.0f;
    for (int i = 0; i < 4; ++i)
    {
        const float tap = kEarlyWeight[i] * m_PreDelay.Tap(m_EarlyTaps[i] + 1);
        if (i & 1)
            earlyR += tap;
        else
            earlyL += tap;
    }

    float late = m_PreDelay.Tap(m_LateTap + 1);
    for (int i = 0; i < 2; ++i)
    {
        const float delayed = m_AllPass[i].Tap(m_AllPassLength[i]);
        // The same gain feeds back with plus and forward with minus, which smears the signal in
        // time while leaving its level equal at all frequencies.
        const float v = late + m_AllPassGain * delayed;
        m_AllPass[i].Push(v);
        late = delayed - m_AllPassGain * v;
    }

    float out[4];
    // All four outputs must be known before any line is pushed. Outputs of 1, 0, 0, 0 feed back as
    // 0.5, -0.5, -0.5, -0.5: the energy stays 1, so the decay comes from the line gains and
    // damping alone.
    float sum = 0.0f;
    for (int i = 0; i < 4; ++i)
    {
        const float raw = m_Lines[i].Tap(m_LineLength[i]);
        m_DampState[i] = (1.0f - m_DampCoef[i]) * raw + m_DampCoef[i] * m_DampState[i];
        out[i] = m_LineGain[i] * m_DampState[i];
        sum += out[i];
    }
    // Householder feedback: each line gets its own output minus half the sum.
    for (int i = 0; i < 4; ++i)
        m_Lines[i].Push(late + out[i] - 0.5f * sum);

    left = m_EarlyGain * earlyL + m_LateGain * (out[0] + out[2]);
    right = m_EarlyGain * earlyR + m_LateGain * (out[1] - out[3]);
}

void RoomReverb::ProcessInPlace(float* buffer, int frames)
{
    for (int f = 0; f < frames; ++f)
    {
        float* frame = buffer + f * m_Channels;
        float in = frame[0];
        if (m_Channels == 2)
            in = 0.5f * (frame[0] + frame[1]);
        float l, r;
        Tick(in, l, r);
        if (m_Channels == 2)
        {
            frame[0] = m_Dry * frame[0] + l;
            frame[1] = m_Dry * frame[1] + r;
        }
        else
        {
            frame[0] = m_Dry * frame[0] + 0.5f * (l + r);
        }
    }
}

void RoomReverb::ProcessAdd(const float* input, float* dest, int frames, float weight)
{
    for (int f = 0; f < frames; ++f)
    {
        const float* frame = input + f * m_Channels;
        float in = frame[0];
        if (m_Channels == 2)
            in = 0.5f * (frame[0] + frame[1]);
        float l, r;
        // The weight scales what enters, not what comes out, so a tail already in the lines rings
        // on when the weight drops to 0. The dry level plays no part here.
        Tick(in * weight, l, r);
        if (m_Channels == 2)
        {
            dest[f * 2] += l;
            dest[f * 2 + 1] += r;
        }
        else
        {
            dest[f] += 0.5f * (l + r);
        }
    }
}

} // namespace AudioKit
