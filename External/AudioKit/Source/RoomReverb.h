#pragma once
// Our room reverb: a tone-shaped input into a pre-delay line, four early
// reflection taps, and a late tail from two diffusing all-passes feeding a
// four-line feedback delay network with frequency-dependent decay. It serves
// the reverb DSP and the shared 3D reverb. Levels are relative to the dry
// signal as the parameters say; they are not calibrated against a measured room.

#include "External/AudioKit/AudioKit.h"

#include <vector>

namespace AudioKit
{

struct RoomReverbParams
{
    float dryLevel = 0.0f;           // mB, the DSP's direct path
    float room = -10000.0f;          // mB
    float roomHF = 0.0f;             // mB at hfReference
    float roomLF = 0.0f;             // mB at lfReference
    float decayTime = 1.0f;          // s
    float decayHFRatio = 0.5f;       // above 1 acts as 1
    float reflections = -10000.0f;   // mB
    float reflectionsDelay = 0.02f;  // s
    float reverb = 0.0f;             // mB
    float reverbDelay = 0.04f;       // s
    float diffusion = 100.0f;        // %
    float density = 100.0f;          // %
    float hfReference = 5000.0f;     // Hz
    float lfReference = 250.0f;      // Hz

    static RoomReverbParams FromProperties(const FMOD_REVERB_PROPERTIES& properties);
};

class RoomReverb
{
public:
    // Allocates the delay lines for the longest settings at this rate.
    void Init(int sampleRate, int channels);
    void SetParams(const RoomReverbParams& params);
    void Reset();

    // In place: buffer = dry × buffer + wet(buffer).
    void ProcessInPlace(float* buffer, int frames);
    // dest += weight-scaled wet(input); the input's level is scaled by weight.
    void ProcessAdd(const float* input, float* dest, int frames, float weight);

private:
    struct Line
    {
        std::vector<float> data;
        unsigned mask = 0;
        unsigned write = 0;
        void Allocate(unsigned minimumLength);
        void Push(float value) { data[write] = value; write = (write + 1) & mask; }
        // The value pushed `delay` pushes ago (1 = the last one).
        float Tap(unsigned delay) const { return data[(write - delay) & mask]; }
        void Clear();
    };

    void Tick(float input, float& left, float& right);
    unsigned Samples(float seconds) const;

    int m_SampleRate = 44100;
    int m_Channels = 2;
    RoomReverbParams m_Params;

    float m_Dry = 1.0f;
    float m_RoomGain = 0.0f;
    float m_HFGain = 1.0f, m_LFGain = 1.0f;
    float m_HFCoef = 0.0f, m_LFCoef = 0.0f;
    float m_HFState = 0.0f, m_LFState = 0.0f;
    Line m_PreDelay;
    unsigned m_EarlyTaps[4] = {};
    float m_EarlyGain = 0.0f;
    unsigned m_LateTap = 1;
    float m_LateGain = 0.0f;
    Line m_AllPass[2];
    unsigned m_AllPassLength[2] = {};
    float m_AllPassGain = 0.0f;
    Line m_Lines[4];
    unsigned m_LineLength[4] = {};
    float m_LineGain[4] = {};
    float m_DampCoef[4] = {};
    float m_DampState[4] = {};
};

} // namespace AudioKit
