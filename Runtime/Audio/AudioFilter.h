#pragma once

// Audio filters: components that each wrap one effect DSP of the audio kit
// and keep its parameters as serialized fields.
//
// A filter never places its DSP itself: the audio source on its game object
// hangs it on the source's wet group, the audio listener on the manager's
// effects group, in component order (AudioSource::ApplyFilters,
// AudioListener::ApplyFilters). The DSP is made on first use, gets the
// parameters at every push (the Update slot, which no behaviour manager
// drives: enabling, awakening and the source's distance update call it) and
// is bypassed while the component is disabled, staying where it hangs.
//
// The filter classes are not in the start-up registry: no data and no script
// can make one in the player. Tests and the data tool register them.
//
// Main thread only. Frequencies in Hz, delays in ms, mixes as linear gains.

#include "External/AudioKit/AudioKit.h"
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/GameCode/Behaviour.h"

class AudioFilter : public Behaviour
{
    DECLARE_OBJECT_CLASS(AudioFilter, Behaviour, 181)
public:
    AudioFilter(BaseAllocator* allocator, ObjectCreationMode mode);

    // The kit DSP, made on first use; null without a running kit.
    FMOD::DSP* GetDSP();
    // Makes the DSP when there is none, bypassed when the component is disabled.
    void CreateDSP();
    // Releases the DSP (out of whatever chain holds it); the next use makes it again.
    void ReleaseDSP();

    // Makes the DSP when needed, pushes the parameters and stops bypassing.
    void AddToManager() override;
    // Bypasses the DSP; it stays in its chain.
    void RemoveFromManager() override;
    // The behaviour's awakening, then a push of the parameters.
    void Awake(int mode) override;

    FMOD_DSP_TYPE GetDSPType() const { return m_Type; }
    // The DSP when it exists, without making it.
    FMOD::DSP* GetExistingDSP() const { return m_DSP; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

protected:
    ~AudioFilter() override;
    // Each filter's constructor names its effect.
    void SetDSPType(FMOD_DSP_TYPE type) { m_Type = type; }

private:
    FMOD_DSP_TYPE m_Type;
    FMOD::DSP* m_DSP;
};

template<class TransferFunction>
void AudioFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

// Pushes values to parameters 0, 1, ... of dsp in order; nothing without a DSP.
void PushFilterParameters(FMOD::DSP* dsp, const float* values, int count);

class AudioLowPassFilter : public AudioFilter
{
    DECLARE_OBJECT_CLASS(AudioLowPassFilter, AudioFilter, 169)
public:
    AudioLowPassFilter(BaseAllocator* allocator, ObjectCreationMode mode);
    void SetDefaults() override;
    void CheckConsistency() override;
    // Cutoff, then resonance.
    void Update() override;

    float GetCutoffFrequency() const { return m_CutoffFrequency; }
    void SetCutoffFrequency(float frequency) { m_CutoffFrequency = frequency; }
    float GetResonanceQ() const { return m_LowpassResonanceQ; }
    void SetResonanceQ(float q) { m_LowpassResonanceQ = q; }
    // The level against the distance to the listener (0: 22000 Hz, 1: 10 Hz);
    // a source drives the cutoff by it when it has more than one key.
    AnimationCurve& GetLevelCurve() { return m_LowpassLevelCustomCurve; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

protected:
    ~AudioLowPassFilter() override = default;

private:
    AnimationCurve m_LowpassLevelCustomCurve;
    float m_CutoffFrequency;
    float m_LowpassResonanceQ;
};

template<class TransferFunction>
void AudioLowPassFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_CutoffFrequency, "m_CutoffFrequency");
    transfer.Transfer(m_LowpassResonanceQ, "m_LowpassResonanceQ");
    transfer.Transfer(m_LowpassLevelCustomCurve, "lowpassLevelCustomCurve");
}

class AudioHighPassFilter : public AudioFilter
{
    DECLARE_OBJECT_CLASS(AudioHighPassFilter, AudioFilter, 165)
public:
    AudioHighPassFilter(BaseAllocator* allocator, ObjectCreationMode mode);
    void SetDefaults() override;
    void CheckConsistency() override;
    // Cutoff, then resonance.
    void Update() override;

    float GetCutoffFrequency() const { return m_CutoffFrequency; }
    void SetCutoffFrequency(float frequency) { m_CutoffFrequency = frequency; }
    float GetResonanceQ() const { return m_HighpassResonanceQ; }
    void SetResonanceQ(float q) { m_HighpassResonanceQ = q; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

protected:
    ~AudioHighPassFilter() override = default;

private:
    float m_CutoffFrequency;
    float m_HighpassResonanceQ;
};

template<class TransferFunction>
void AudioHighPassFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_CutoffFrequency, "m_CutoffFrequency");
    transfer.Transfer(m_HighpassResonanceQ, "m_HighpassResonanceQ");
}

class AudioEchoFilter : public AudioFilter
{
    DECLARE_OBJECT_CLASS(AudioEchoFilter, AudioFilter, 168)
public:
    AudioEchoFilter(BaseAllocator* allocator, ObjectCreationMode mode);
    void SetDefaults() override;
    void CheckConsistency() override;
    // Delay, decay ratio, dry mix (parameter 3), wet mix (parameter 4); the
    // kit's parameter 2 is left alone.
    void Update() override;

    UInt32 GetDelay() const { return m_Delay; }
    void SetDelay(UInt32 delay) { m_Delay = delay; }
    float GetDecayRatio() const { return m_DecayRatio; }
    void SetDecayRatio(float ratio) { m_DecayRatio = ratio; }
    float GetDryMix() const { return m_DryMix; }
    void SetDryMix(float mix) { m_DryMix = mix; }
    float GetWetMix() const { return m_WetMix; }
    void SetWetMix(float mix) { m_WetMix = mix; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

protected:
    ~AudioEchoFilter() override = default;

private:
    UInt32 m_Delay;
    float m_DecayRatio;
    float m_DryMix;
    float m_WetMix;
};

template<class TransferFunction>
void AudioEchoFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Delay, "m_Delay");
    transfer.Transfer(m_DecayRatio, "m_DecayRatio");
    transfer.Transfer(m_WetMix, "m_WetMix");
    transfer.Transfer(m_DryMix, "m_DryMix");
}

class AudioDistortionFilter : public AudioFilter
{
    DECLARE_OBJECT_CLASS(AudioDistortionFilter, AudioFilter, 170)
public:
    AudioDistortionFilter(BaseAllocator* allocator, ObjectCreationMode mode);
    void SetDefaults() override;
    void CheckConsistency() override;
    void Update() override;

    float GetDistortionLevel() const { return m_DistortionLevel; }
    void SetDistortionLevel(float level) { m_DistortionLevel = level; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

protected:
    ~AudioDistortionFilter() override = default;

private:
    float m_DistortionLevel;
};

template<class TransferFunction>
void AudioDistortionFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_DistortionLevel, "m_DistortionLevel");
}

class AudioChorusFilter : public AudioFilter
{
    DECLARE_OBJECT_CLASS(AudioChorusFilter, AudioFilter, 166)
public:
    // The fields in their stored and their parameter order.
    enum Field
    {
        kDryMix,
        kWetMix1,
        kWetMix2,
        kWetMix3,
        kDelay,
        kRate,
        kDepth,
        kFeedBack,
        kFieldCount
    };

    AudioChorusFilter(BaseAllocator* allocator, ObjectCreationMode mode);
    void SetDefaults() override;
    void CheckConsistency() override;
    void Update() override;

    float Get(Field field) const { return m_Values[field]; }
    void Set(Field field, float value) { m_Values[field] = value; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

protected:
    ~AudioChorusFilter() override = default;

private:
    float m_Values[kFieldCount];
};

template<class TransferFunction>
void AudioChorusFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Values[kDryMix], "m_DryMix");
    transfer.Transfer(m_Values[kWetMix1], "m_WetMix1");
    transfer.Transfer(m_Values[kWetMix2], "m_WetMix2");
    transfer.Transfer(m_Values[kWetMix3], "m_WetMix3");
    transfer.Transfer(m_Values[kDelay], "m_Delay");
    transfer.Transfer(m_Values[kRate], "m_Rate");
    transfer.Transfer(m_Values[kDepth], "m_Depth");
    transfer.Transfer(m_Values[kFeedBack], "m_FeedBack");
}

// Registers the filter and reverb-zone classes (never the player's start-up):
// tests and the data tool call it before the registry is initialised.
void RegisterAudioEffectClasses();
