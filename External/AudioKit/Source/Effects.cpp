#include "External/AudioKit/Source/Effects.h"
#include "External/AudioKit/Source/TestHook.h"

#include "External/AudioKit/Source/KitSystem.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace AudioKit
{

namespace
{

constexpr double kPi = 3.14159265358979323846;

constexpr ParamRange kLowPassRanges[] = {{10.0f, 22000.0f, 5000.0f}, {1.0f, 10.0f, 1.0f}};
constexpr ParamRange kHighPassRanges[] = {{10.0f, 22000.0f, 5000.0f}, {1.0f, 10.0f, 1.0f}};
constexpr ParamRange kEchoRanges[] = {{10.0f, 5000.0f, 500.0f}, {0.0f, 1.0f, 0.5f}, {0.0f, 16.0f, 0.0f}, {0.0f, 1.0f, 1.0f}, {0.0f, 1.0f, 1.0f}};
constexpr ParamRange kDistortionRanges[] = {{0.0f, 1.0f, 0.5f}};
constexpr ParamRange kChorusRanges[] = {{0.0f, 1.0f, 0.5f}, {0.0f, 1.0f, 0.5f}, {0.0f, 1.0f, 0.5f}, {0.0f, 1.0f, 0.5f},
                                        {0.1f, 100.0f, 40.0f}, {0.0f, 20.0f, 0.8f}, {0.0f, 1.0f, 0.03f}, {0.0f, 1.0f, 0.0f}};
constexpr ParamRange kReverbRanges[] = {
    {-10000.0f, 0.0f, 0.0f},      // dry level
    {-10000.0f, 0.0f, -10000.0f}, // room
    {-10000.0f, 0.0f, 0.0f},      // room HF
    {0.0f, 10.0f, 10.0f},         // room rolloff factor
    {0.1f, 20.0f, 1.0f},          // decay time
    {0.1f, 2.0f, 0.5f},           // decay HF ratio
    {-10000.0f, 1000.0f, -10000.0f}, // reflections level
    {0.0f, 0.3f, 0.02f},          // reflections delay
    {-10000.0f, 2000.0f, 0.0f},   // reverb level
    {0.0f, 0.1f, 0.04f},          // reverb delay
    {0.0f, 100.0f, 100.0f},       // diffusion
    {0.0f, 100.0f, 100.0f},       // density
    {20.0f, 20000.0f, 5000.0f},   // HF reference
    {-10000.0f, 0.0f, 0.0f},      // room LF
    {20.0f, 10000.0f, 250.0f},    // LF reference
};

// ---------------------------------------------------------------------------
// Biquad low-pass and high-pass (the well-known bilinear-transform designs of
// a second-order resonant section), direct form I per channel: the state is
// the last two inputs and outputs, which also keeps a filter whose cutoff
// moves every block free of the clicks a transposed form's state can give.

class BiquadEffect : public Effect
{
public:
    BiquadEffect(bool highPass, int sampleRate, int channels)
        : Effect(highPass ? kHighPassRanges : kLowPassRanges, 2, sampleRate, channels), m_HighPass(highPass)
    {
        Changed();
    }

    void Process(float* buffer, int frames) override
    {
        if (m_Channels == 2)
            ProcessStereo(buffer, frames);
        else
            for (int c = 0; c < m_Channels && c < 2; ++c)
                ProcessChannel(buffer + c, frames, m_Channels, m_History[c]);
    }

protected:
    void Changed() override
    {
        const double cutoff = std::min<double>(m_Params[0], 0.49 * m_SampleRate);
        const double q = m_Params[1];
        const double w0 = 2.0 * kPi * cutoff / m_SampleRate;
        const double cosw = std::cos(w0);
        const double alpha = std::sin(w0) / (2.0 * q);
        const double a0 = 1.0 + alpha;
        double b0, b1;
        if (m_HighPass)
        {
            b0 = (1.0 + cosw) / 2.0;
            b1 = -(1.0 + cosw);
        }
        else
        {
            b0 = (1.0 - cosw) / 2.0;
            b1 = 1.0 - cosw;
        }
        const double a1 = -2.0 * cosw / a0;
        const double a2 = (1.0 - alpha) / a0;
        m_B0 = static_cast<float>(b0 / a0);
        m_B1 = static_cast<float>(b1 / a0);
        m_B2 = m_B0;
        m_A1 = static_cast<float>(a1);
        m_A2 = static_cast<float>(a2);
        // Frame k of a block of four (k = 0..3) as its own inputs' part plus
        // the two outputs before the block: with h the recursion's impulse
        // response (h0 = 1, h1 = -a1, hk = -a1 hk-1 - a2 hk-2),
        // y[n+k] = sum over j <= k of h[k-j] f[n+j] + h[k+1] y[n-1] - a2 h[k] y[n-2],
        // where f is the feed-forward part b0 x + b1 x[-1] + b2 x[-2].
        double h[5] = { 1.0, -a1, 0.0, 0.0, 0.0 };
        for (int k = 2; k < 5; ++k)
            h[k] = -a1 * h[k - 1] - a2 * h[k - 2];
        for (int k = 0; k < 4; ++k)
        {
            m_Response[k] = static_cast<float>(h[k]);
            m_FromLast[k] = static_cast<float>(h[k + 1]);
            m_FromBeforeLast[k] = static_cast<float>(-a2 * h[k]);
        }
    }

private:
    // x[n-2], x[n-1], y[n-2], y[n-1] of one channel.
    struct History
    {
        float x2 = 0.0f, x1 = 0.0f, y2 = 0.0f, y1 = 0.0f;
    };

    // One channel of interleaved frames; the state and coefficients live in
    // locals, since the buffer's floats may alias the members.
    void ProcessChannel(float* samples, int frames, int stride, History& history) const
    {
        const float b0 = m_B0, b1 = m_B1, b2 = m_B2, a1 = m_A1, a2 = m_A2;
        History h = history;
        for (int f = 0; f < frames; ++f)
        {
            float& x = samples[f * stride];
            const float in = x;
            const float y = (b0 * in + b1 * h.x1 + b2 * h.x2) - (a1 * h.y1 + a2 * h.y2);
            h.x2 = h.x1;
            h.x1 = in;
            h.y2 = h.y1;
            h.y1 = y;
            x = y;
        }
        history = h;
    }

    // Each output waits on the one before it, so the block goes four frames
    // at a time, each written in terms of the block's inputs and the two
    // outputs before the block (see Changed): only the last step waits on
    // the block before. Both channels of two frames fill the four lanes
    // [L n, R n, L n+1, R n+1], which is also their place in the buffer. The
    // wait per block of four is about that of one frame done plainly.
    void ProcessStereo(float* frames2, int frames)
    {
        int f = 0;
#if defined(__SSE2__)
        const int quads = frames / 4;
        if (quads > 0)
        {
            const __m128 b0 = _mm_set1_ps(m_B0), b1 = _mm_set1_ps(m_B1), b2 = _mm_set1_ps(m_B2);
            // Lanes of frames k, k+1 for k = 0 (the first pair) and 2 (the second).
            const auto lanes = [](const float* values, int k) { return _mm_setr_ps(values[k], values[k], values[k + 1], values[k + 1]); };
            const __m128 h1First = _mm_setr_ps(0.0f, 0.0f, m_Response[1], m_Response[1]);
            const __m128 h1 = _mm_set1_ps(m_Response[1]), h2 = _mm_set1_ps(m_Response[2]);
            const __m128 h3Last = _mm_setr_ps(0.0f, 0.0f, m_Response[3], m_Response[3]);
            const __m128 lastA = lanes(m_FromLast, 0), lastB = lanes(m_FromLast, 2);
            const __m128 beforeLastA = lanes(m_FromBeforeLast, 0), beforeLastB = lanes(m_FromBeforeLast, 2);
            History& l = m_History[0];
            History& r = m_History[1];
            // Frames n-2 and n-1 of inputs and outputs.
            __m128 xPrevious = _mm_setr_ps(l.x2, r.x2, l.x1, r.x1);
            __m128 yPrevious = _mm_setr_ps(l.y2, r.y2, l.y1, r.y1);
            for (int q = 0; q < quads; ++q)
            {
                float* at = frames2 + 8 * q;
                const __m128 xA = _mm_loadu_ps(at);
                const __m128 xB = _mm_loadu_ps(at + 4);
                // Feed-forward of frames 0, 1 and 2, 3.
                const __m128 fA = _mm_add_ps(_mm_add_ps(_mm_mul_ps(b0, xA), _mm_mul_ps(b1, _mm_shuffle_ps(xPrevious, xA, _MM_SHUFFLE(1, 0, 3, 2)))),
                                             _mm_mul_ps(b2, xPrevious));
                const __m128 fB = _mm_add_ps(_mm_add_ps(_mm_mul_ps(b0, xB), _mm_mul_ps(b1, _mm_shuffle_ps(xA, xB, _MM_SHUFFLE(1, 0, 3, 2)))),
                                             _mm_mul_ps(b2, xA));
                // The block's own response to it.
                const __m128 f00 = _mm_movelh_ps(fA, fA);
                const __m128 gA = _mm_add_ps(fA, _mm_mul_ps(h1First, f00));
                const __m128 gB = _mm_add_ps(_mm_add_ps(fB, _mm_mul_ps(h1, _mm_shuffle_ps(fA, fB, _MM_SHUFFLE(1, 0, 3, 2)))),
                                             _mm_add_ps(_mm_mul_ps(h2, fA), _mm_mul_ps(h3Last, f00)));
                // Plus the outputs before the block.
                const __m128 last = _mm_movehl_ps(yPrevious, yPrevious);
                const __m128 beforeLast = _mm_movelh_ps(yPrevious, yPrevious);
                const __m128 yA = _mm_add_ps(gA, _mm_add_ps(_mm_mul_ps(lastA, last), _mm_mul_ps(beforeLastA, beforeLast)));
                const __m128 yB = _mm_add_ps(gB, _mm_add_ps(_mm_mul_ps(lastB, last), _mm_mul_ps(beforeLastB, beforeLast)));
                _mm_storeu_ps(at, yA);
                _mm_storeu_ps(at + 4, yB);
                xPrevious = xB;
                yPrevious = yB;
            }
            alignas(16) float xs[4], ys[4];
            _mm_store_ps(xs, xPrevious);
            _mm_store_ps(ys, yPrevious);
            l = History{ xs[0], xs[2], ys[0], ys[2] };
            r = History{ xs[1], xs[3], ys[1], ys[3] };
            f = 4 * quads;
        }
#endif
        if (f < frames)
        {
            ProcessChannel(frames2 + 2 * f, frames - f, 2, m_History[0]);
            ProcessChannel(frames2 + 2 * f + 1, frames - f, 2, m_History[1]);
        }
    }

    bool m_HighPass;
    float m_B0 = 1, m_B1 = 0, m_B2 = 0, m_A1 = 0, m_A2 = 0;
    // Per frame of a block of four: the recursion's impulse response, and
    // the weights of the last and the one-before-last output before the block.
    float m_Response[4] = {}, m_FromLast[4] = {}, m_FromBeforeLast[4] = {};
    History m_History[2];
};

// A ring of interleaved frames for the delay effects: each output frame
// writes the frame at WriteFrame(), then Advance() moves it on.
class DelayLine
{
public:
    DelayLine(int length, int channels)
        : m_Samples(static_cast<size_t>(length) * static_cast<size_t>(channels), 0.0f), m_Length(length), m_Channels(channels)
    {
    }

    int Length() const { return m_Length; }
    int WriteFrame() const { return m_Write; }
    float& At(int frame, int channel) { return m_Samples[static_cast<size_t>(frame * m_Channels + channel)]; }
    void Advance()
    {
        if (++m_Write == m_Length)
            m_Write = 0;
    }

private:
    std::vector<float> m_Samples;
    int m_Length;
    int m_Channels;
    int m_Write = 0;
};

// ---------------------------------------------------------------------------
// Echo: out = dry × in + wet × line; the line takes in + decay × line, so each
// repeat is decay times the one before.

class EchoEffect : public Effect
{
public:
    EchoEffect(int sampleRate, int channels)
        : Effect(kEchoRanges, 5, sampleRate, channels), m_Line(static_cast<int>(std::ceil(kEchoRanges[0].max / 1000.0 * sampleRate)) + 1, channels)
    {
        Changed();
    }

    void Process(float* buffer, int frames) override
    {
        const float decay = m_Params[1], dry = m_Params[3], wet = m_Params[4];
        for (int f = 0; f < frames; ++f)
        {
            int read = m_Line.WriteFrame() - m_Delay;
            if (read < 0)
                read += m_Line.Length();
            for (int c = 0; c < m_Channels; ++c)
            {
                float& x = buffer[f * m_Channels + c];
                const float delayed = m_Line.At(read, c);
                m_Line.At(m_Line.WriteFrame(), c) = x + decay * delayed;
                x = dry * x + wet * delayed;
            }
            m_Line.Advance();
        }
    }

protected:
    void Changed() override
    {
        m_Delay = std::clamp(static_cast<int>(std::lround(m_Params[0] / 1000.0 * m_SampleRate)), 1, m_Line.Length() - 1);
    }

private:
    DelayLine m_Line;
    int m_Delay = 1;
};

// ---------------------------------------------------------------------------
// Distortion: y = (1 + k) x / (1 + k |x|), k = 2 level / (1 - level).

class DistortionEffect : public Effect
{
public:
    DistortionEffect(int sampleRate, int channels) : Effect(kDistortionRanges, 1, sampleRate, channels) { Changed(); }

    void Process(float* buffer, int frames) override
    {
        const int n = frames * m_Channels;
        for (int i = 0; i < n; ++i)
            buffer[i] = (1.0f + m_K) * buffer[i] / (1.0f + m_K * std::fabs(buffer[i]));
    }

protected:
    void Changed() override
    {
        const float level = std::min(m_Params[0], 0.9999f);
        m_K = 2.0f * level / (1.0f - level);
    }

private:
    float m_K = 0.0f;
};

// ---------------------------------------------------------------------------
// Chorus: three taps into one delay line per channel, each swinging around the
// delay by depth × delay with its own LFO phase (0, 120, 240 degrees).

class ChorusEffect : public Effect
{
public:
    // The longest delay swings up to twice itself.
    ChorusEffect(int sampleRate, int channels)
        : Effect(kChorusRanges, 8, sampleRate, channels), m_Line(static_cast<int>(std::ceil(2.0 * kChorusRanges[4].max / 1000.0 * sampleRate)) + 4, channels)
    {
        Changed();
    }

    void Process(float* buffer, int frames) override
    {
        const float dry = m_Params[0];
        const float wet[3] = {m_Params[1], m_Params[2], m_Params[3]};
        const float delay = m_Params[4] / 1000.0f * static_cast<float>(m_SampleRate);
        const float depth = m_Params[6];
        const float feedback = m_Params[7];
        const int length = m_Line.Length();
        for (int f = 0; f < frames; ++f)
        {
            float taps[3][2];
            for (int t = 0; t < 3; ++t)
            {
                const double phase = m_Phase + t / 3.0;
                const float d = std::clamp(delay * (1.0f + depth * static_cast<float>(std::sin(2.0 * kPi * phase))), 1.0f, static_cast<float>(length - 2));
                const float pos = static_cast<float>(m_Line.WriteFrame()) - d;
                const float wrapped = pos < 0.0f ? pos + static_cast<float>(length) : pos;
                const int i0 = static_cast<int>(wrapped);
                const int i1 = (i0 + 1) % length;
                const float frac = wrapped - static_cast<float>(i0);
                for (int c = 0; c < m_Channels; ++c)
                {
                    const float a = m_Line.At(i0, c);
                    const float b = m_Line.At(i1, c);
                    taps[t][c] = a + (b - a) * frac;
                }
            }
            for (int c = 0; c < m_Channels; ++c)
            {
                float& x = buffer[f * m_Channels + c];
                const float mean = (taps[0][c] + taps[1][c] + taps[2][c]) / 3.0f;
                m_Line.At(m_Line.WriteFrame(), c) = x + feedback * mean;
                float y = dry * x + wet[2] * taps[2][c];
                if (m_Channels == 1)
                    y += wet[0] * taps[0][c] + wet[1] * taps[1][c];
                else
                    y += wet[c] * taps[c][c];
                x = y;
            }
            m_Line.Advance();
            m_Phase += m_Params[5] / m_SampleRate;
            if (m_Phase >= 1.0)
                m_Phase -= 1.0;
        }
    }

protected:
    void Changed() override {}

private:
    DelayLine m_Line;
    double m_Phase = 0.0;
};

// ---------------------------------------------------------------------------
// The room reverb with the parameters in the kit's order.

class ReverbEffect : public Effect
{
public:
    ReverbEffect(int sampleRate, int channels) : Effect(kReverbRanges, 15, sampleRate, channels)
    {
        m_Reverb.Init(sampleRate, channels);
        Changed();
    }

    void Process(float* buffer, int frames) override { m_Reverb.ProcessInPlace(buffer, frames); }

protected:
    void Changed() override
    {
        RoomReverbParams p;
        p.dryLevel = m_Params[0];
        p.room = m_Params[1];
        p.roomHF = m_Params[2];
        p.decayTime = m_Params[4];
        p.decayHFRatio = m_Params[5];
        p.reflections = m_Params[6];
        p.reflectionsDelay = m_Params[7];
        p.reverb = m_Params[8];
        p.reverbDelay = m_Params[9];
        p.diffusion = m_Params[10];
        p.density = m_Params[11];
        p.hfReference = m_Params[12];
        p.roomLF = m_Params[13];
        p.lfReference = m_Params[14];
        m_Reverb.SetParams(p);
    }

private:
    RoomReverb m_Reverb;
};

} // namespace

Effect::Effect(const ParamRange* ranges, int count, int sampleRate, int channels)
    : m_Ranges(ranges), m_Count(count), m_SampleRate(sampleRate), m_Channels(channels)
{
    for (int i = 0; i < count; ++i)
        m_Params[i] = ranges[i].initial;
}

void Effect::Set(int index, float value)
{
    if (!(value == value))
        return;  // NaN keeps what was there
    const float clamped = std::clamp(value, m_Ranges[index].min, m_Ranges[index].max);
    // The engine pushes every parameter of a filter each step; most of them
    // stay as they were and need no new coefficients.
    if (clamped == m_Params[index])
        return;
    m_Params[index] = clamped;
    Changed();
}

std::unique_ptr<Effect> CreateEffect(FMOD_DSP_TYPE type, int sampleRate, int channels)
{
    switch (type)
    {
    case FMOD_DSP_TYPE_LOWPASS: return std::make_unique<BiquadEffect>(false, sampleRate, channels);
    case FMOD_DSP_TYPE_HIGHPASS: return std::make_unique<BiquadEffect>(true, sampleRate, channels);
    case FMOD_DSP_TYPE_ECHO: return std::make_unique<EchoEffect>(sampleRate, channels);
    case FMOD_DSP_TYPE_DISTORTION: return std::make_unique<DistortionEffect>(sampleRate, channels);
    case FMOD_DSP_TYPE_CHORUS: return std::make_unique<ChorusEffect>(sampleRate, channels);
    case FMOD_DSP_TYPE_SFXREVERB: return std::make_unique<ReverbEffect>(sampleRate, channels);
    default: return nullptr;
    }
}

void DSPImpl::Detach()
{
    if (!m_Group)
        return;
    std::vector<DSPImpl*>& chain = m_Group->m_Dsps;
    chain.erase(std::remove(chain.begin(), chain.end(), this), chain.end());
    m_Group = nullptr;
}

} // namespace AudioKit

// ---------------------------------------------------------------------------
// FMOD::DSP

using AudioKit::DSPImpl;

namespace
{

DSPImpl* Impl(FMOD::DSP* dsp) { return static_cast<DSPImpl*>(dsp); }

} // namespace

namespace FMOD
{

FMOD_RESULT DSP::release()
{
    AUDIOKIT_TEST_HOOK("DSP::release", this);
    DSPImpl* self = Impl(this);
    self->m_System->DestroyDsp(self);
    return FMOD_OK;
}

FMOD_RESULT DSP::remove()
{
    AUDIOKIT_TEST_HOOK("DSP::remove", this);
    DSPImpl* self = Impl(this);
    std::lock_guard<std::recursive_mutex> lock(self->m_System->DspLock());
    self->Detach();
    return FMOD_OK;
}

FMOD_RESULT DSP::setBypass(bool bypass)
{
    DSPImpl* self = Impl(this);
    std::lock_guard<std::recursive_mutex> lock(self->m_System->DspLock());
    self->m_Bypass = bypass;
    return FMOD_OK;
}

FMOD_RESULT DSP::getBypass(bool* bypass)
{
    if (!bypass)
        return FMOD_ERR_INVALID_PARAM;
    DSPImpl* self = Impl(this);
    std::lock_guard<std::recursive_mutex> lock(self->m_System->DspLock());
    *bypass = self->m_Bypass;
    return FMOD_OK;
}

FMOD_RESULT DSP::setParameter(int index, float value)
{
    const float pushed[2] = { static_cast<float>(index), value };
    AUDIOKIT_TEST_HOOK("DSP::setParameter", pushed);
    DSPImpl* self = Impl(this);
    std::lock_guard<std::recursive_mutex> lock(self->m_System->DspLock());
    if (index < 0 || index >= self->m_Effect->ParameterCount())
        return FMOD_ERR_INVALID_PARAM;
    self->m_Effect->Set(index, value);
    return FMOD_OK;
}

FMOD_RESULT DSP::getParameter(int index, float* value)
{
    DSPImpl* self = Impl(this);
    std::lock_guard<std::recursive_mutex> lock(self->m_System->DspLock());
    if (!value || index < 0 || index >= self->m_Effect->ParameterCount())
        return FMOD_ERR_INVALID_PARAM;
    *value = self->m_Effect->Get(index);
    return FMOD_OK;
}

FMOD_RESULT DSP::getNumParameters(int* numparams)
{
    if (!numparams)
        return FMOD_ERR_INVALID_PARAM;
    *numparams = Impl(this)->m_Effect->ParameterCount();
    return FMOD_OK;
}

FMOD_RESULT DSP::getType(FMOD_DSP_TYPE* type)
{
    if (!type)
        return FMOD_ERR_INVALID_PARAM;
    *type = Impl(this)->m_Type;
    return FMOD_OK;
}

} // namespace FMOD
