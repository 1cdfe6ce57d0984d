#pragma once
// DSP effects: the parameter store every effect shares, the effects themselves
// (biquad low-/high-pass, echo, distortion, chorus, room reverb) and the DSP
// handle that carries one of them in a channel group's chain.

#include "External/AudioKit/AudioKit.h"
#include "External/AudioKit/Source/RoomReverb.h"

#include <memory>
#include <vector>

namespace AudioKit
{

class SystemImpl;
class GroupImpl;

struct ParamRange
{
    float min, max, initial;
};

class Effect
{
public:
    virtual ~Effect() = default;

    int ParameterCount() const { return m_Count; }
    // Clamps to the range and, when that changes the value, recomputes what
    // depends on it. Main thread
    // (any caller thread), DSP lock held.
    void Set(int index, float value);
    float Get(int index) const { return m_Params[index]; }

    // In place on frames × channels interleaved floats; allocates nothing.
    virtual void Process(float* buffer, int frames) = 0;

protected:
    Effect(const ParamRange* ranges, int count, int sampleRate, int channels);
    virtual void Changed() = 0;

    static constexpr int kMaxParams = 16;
    const ParamRange* m_Ranges;
    int m_Count;
    int m_SampleRate;
    int m_Channels;
    float m_Params[kMaxParams] = {};
};

// Null for a type the kit does not have. Allocates every buffer the effect
// will ever need, for the given rate and channel count.
std::unique_ptr<Effect> CreateEffect(FMOD_DSP_TYPE type, int sampleRate, int channels);

class DSPImpl : public FMOD::DSP
{
public:
    DSPImpl(SystemImpl* system, FMOD_DSP_TYPE type, std::unique_ptr<Effect> effect)
        : m_System(system), m_Type(type), m_Effect(std::move(effect)) {}

    void Detach();  // from its group's chain

    SystemImpl* m_System;
    FMOD_DSP_TYPE m_Type;
    std::unique_ptr<Effect> m_Effect;
    bool m_Bypass = false;
    GroupImpl* m_Group = nullptr;
};

} // namespace AudioKit
