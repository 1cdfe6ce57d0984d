/*
 * Wraps audio effect DSPs in components: the base class manages the DSP's lifetime and bypass
 * state, and each concrete class supplies an effect type, defaults, limits and a parameter push.
 * Values flow one way, from fields through Update to the DSP, so a changed field is not heard
 * until the next Update. Setters store values unclamped; CheckConsistency brings them into range.
 * Update works only on a DSP that already exists, so creation has to come first.
 */
#include "Runtime/Audio/AudioFilter.h"

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioReverbFilter.h"
#include "Runtime/Audio/AudioReverbZone.h"
#include "Runtime/BaseClasses/ObjectDefines.h"

#include <algorithm>

namespace
{
const float kFilterDefaultCutoff = 5000.0f;
const float kFilterMinCutoff = 10.0f;
const float kFilterMaxCutoff = 22000.0f;
const float kFilterMaxResonance = 10.0f;
const UInt32 kEchoDefaultDelay = 500;
const UInt32 kEchoMinDelay = 10;
const UInt32 kEchoMaxDelay = 5000;

// These three tables and m_Values share the index order of AudioChorusFilter::Field, which is also
// the DSP parameter number. Reordering one means reordering all. Index 4, kDelay, for example,
// starts at 40 and is kept within 0.1 to 100.
const float kChorusDefaults[AudioChorusFilter::kFieldCount] = { 0.5f, 0.5f, 0.5f, 0.5f, 40.0f, 0.8f, 0.03f, 0.0f };
const float kChorusMinimum[AudioChorusFilter::kFieldCount] = { 0.0f, 0.0f, 0.0f, 0.0f, 0.1f, 0.0f, 0.0f, 0.0f };
const float kChorusMaximum[AudioChorusFilter::kFieldCount] = { 1.0f, 1.0f, 1.0f, 1.0f, 100.0f, 20.0f, 1.0f, 1.0f };
} // namespace

void PushFilterParameters(FMOD::DSP* dsp, const float* values, int count)
{
    if (dsp == nullptr)
        return;
    for (int i = 0; i < count; ++i)
        dsp->setParameter(i, values[i]);
}

// ---- AudioFilter ----

AudioFilter::AudioFilter(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode)
    , m_Type(FMOD_DSP_TYPE_UNKNOWN)
    , m_DSP(nullptr)
{
}

// The filter owns its DSP, so the DSP must not outlive it.
AudioFilter::~AudioFilter()
{
    ReleaseDSP();
}

IMPLEMENT_ABSTRACT_OBJECT_CLASS(AudioFilter)

FMOD::DSP* AudioFilter::GetDSP()
{
    if (m_DSP == nullptr)
        CreateDSP();
    return m_DSP;
}

void AudioFilter::CreateDSP()
{
    // Keeps an existing DSP, so repeated calls neither leak it nor lose its place in a chain.
    if (m_DSP != nullptr)
        return;
    FMOD::System* system = GetAudioSystem();
    if (system == nullptr)
        return;
    FMOD::DSP* dsp = nullptr;
    // On failure m_DSP stays null, so the next GetDSP or AddToManager tries again.
    if (system->createDSPByType(m_Type, &dsp) != FMOD_OK || dsp == nullptr)
        return;
    m_DSP = dsp;
    // Matches the component's present state, since GetDSP can create the DSP while the filter is
    // disabled. Parameters are not pushed here; that is left to Update.
    m_DSP->setBypass(!GetEnabled());
}

void AudioFilter::ReleaseDSP()
{
    if (m_DSP == nullptr)
        return;
    m_DSP->release();
    // Clearing the pointer lets CreateDSP make a new DSP later and turns a second release into a
    // no-op.
    m_DSP = nullptr;
}

void AudioFilter::AddToManager()
{
    // The order matters: Update would push nothing without a DSP, and lifting the bypass last
    // means the effect is first heard with the component's own values.
    CreateDSP();
    Update();
    if (m_DSP != nullptr)
        m_DSP->setBypass(false);
}

void AudioFilter::RemoveFromManager()
{
    if (m_DSP != nullptr)
        m_DSP->setBypass(true);
}

void AudioFilter::Awake(int mode)
{
    Super::Awake(mode);
    // Does not create a DSP. If none exists yet, the loaded values reach it through AddToManager.
    Update();
}

// ---- AudioLowPassFilter ----

AudioLowPassFilter::AudioLowPassFilter(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode)
    , m_CutoffFrequency(kFilterDefaultCutoff)
    , m_LowpassResonanceQ(1.0f)
{
    // The base constructor leaves the type unknown, so it must be set before the first CreateDSP.
    SetDSPType(FMOD_DSP_TYPE_LOWPASS);
}

IMPLEMENT_OBJECT_CLASS(AudioLowPassFilter)

void AudioLowPassFilter::SetDefaults()
{
    Super::SetDefaults();
    // Leaves the curve without keys, so a source uses m_CutoffFrequency rather than the distance
    // curve.
    m_LowpassLevelCustomCurve.Assign(nullptr, 0);
    m_CutoffFrequency = kFilterDefaultCutoff;
    m_LowpassResonanceQ = 1.0f;
}

void AudioLowPassFilter::CheckConsistency()
{
    Super::CheckConsistency();
    // A stored cutoff of 30000 becomes 22000, and 0 becomes 10.
    m_CutoffFrequency = std::clamp(m_CutoffFrequency, kFilterMinCutoff, kFilterMaxCutoff);
    m_LowpassResonanceQ = std::clamp(m_LowpassResonanceQ, 1.0f, kFilterMaxResonance);
}

void AudioLowPassFilter::Update()
{
    // Array position is the parameter number: cutoff goes to 0, resonance to 1.
    const float values[2] = { m_CutoffFrequency, m_LowpassResonanceQ };
    PushFilterParameters(GetExistingDSP(), values, 2);
}

// ---- AudioHighPassFilter ----

AudioHighPassFilter::AudioHighPassFilter(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode)
    , m_CutoffFrequency(kFilterDefaultCutoff)
    , m_HighpassResonanceQ(1.0f)
{
    SetDSPType(FMOD_DSP_TYPE_HIGHPASS);
}

IMPLEMENT_OBJECT_CLASS(AudioHighPassFilter)

void AudioHighPassFilter::SetDefaults()
{
    Super::SetDefaults();
    m_CutoffFrequency = kFilterDefaultCutoff;
    m_HighpassResonanceQ = 1.0f;
}

void AudioHighPassFilter::CheckConsistency()
{
    Super::CheckConsistency();
    m_CutoffFrequency = std::clamp(m_CutoffFrequency, kFilterMinCutoff, kFilterMaxCutoff);
    m_HighpassResonanceQ = std::clamp(m_HighpassResonanceQ, 1.0f, kFilterMaxResonance);
}

void AudioHighPassFilter::Update()
{
    const float values[2] = { m_CutoffFrequency, m_HighpassResonanceQ };
    PushFilterParameters(GetExistingDSP(), values, 2);
}

// ---- AudioEchoFilter ----

AudioEchoFilter::AudioEchoFilter(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode)
    , m_Delay(kEchoDefaultDelay)
    , m_DecayRatio(0.5f)
    , m_DryMix(1.0f)
    , m_WetMix(1.0f)
{
    SetDSPType(FMOD_DSP_TYPE_ECHO);
}

IMPLEMENT_OBJECT_CLASS(AudioEchoFilter)

void AudioEchoFilter::SetDefaults()
{
    Super::SetDefaults();
    m_Delay = kEchoDefaultDelay;
    m_DecayRatio = 0.5f;
    m_DryMix = 1.0f;
    m_WetMix = 1.0f;
}

void AudioEchoFilter::CheckConsistency()
{
    Super::CheckConsistency();
    // The delay is a whole number of milliseconds: 0 is raised to 10, and 6000 is cut to 5000.
    m_Delay = std::clamp(m_Delay, kEchoMinDelay, kEchoMaxDelay);
    m_DecayRatio = std::clamp(m_DecayRatio, 0.0f, 1.0f);
    m_DryMix = std::clamp(m_DryMix, 0.0f, 1.0f);
    m_WetMix = std::clamp(m_WetMix, 0.0f, 1.0f);
}

void AudioEchoFilter::Update()
{
    FMOD::DSP* dsp = GetExistingDSP();
    if (dsp == nullptr)
        return;
    // Parameters are set by name because the echo's numbers are not consecutive:
    // PushFilterParameters would put the dry mix into parameter 2.
    dsp->setParameter(FMOD_DSP_ECHO_DELAY, static_cast<float>(m_Delay));
    dsp->setParameter(FMOD_DSP_ECHO_DECAYRATIO, m_DecayRatio);
    dsp->setParameter(FMOD_DSP_ECHO_DRYMIX, m_DryMix);
    dsp->setParameter(FMOD_DSP_ECHO_WETMIX, m_WetMix);
}

// ---- AudioDistortionFilter ----

AudioDistortionFilter::AudioDistortionFilter(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode)
    , m_DistortionLevel(0.5f)
{
    SetDSPType(FMOD_DSP_TYPE_DISTORTION);
}

IMPLEMENT_OBJECT_CLASS(AudioDistortionFilter)

void AudioDistortionFilter::SetDefaults()
{
    Super::SetDefaults();
    m_DistortionLevel = 0.5f;
}

void AudioDistortionFilter::CheckConsistency()
{
    Super::CheckConsistency();
    m_DistortionLevel = std::clamp(m_DistortionLevel, 0.0f, 1.0f);
}

void AudioDistortionFilter::Update()
{
    // The single field serves as a one-element array, filling parameter 0.
    PushFilterParameters(GetExistingDSP(), &m_DistortionLevel, 1);
}

// ---- AudioChorusFilter ----

AudioChorusFilter::AudioChorusFilter(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode)
{
    SetDSPType(FMOD_DSP_TYPE_CHORUS);
    // m_Values has no initialiser of its own, so this copy gives it its first values.
    std::copy(std::begin(kChorusDefaults), std::end(kChorusDefaults), m_Values);
}

IMPLEMENT_OBJECT_CLASS(AudioChorusFilter)

void AudioChorusFilter::SetDefaults()
{
    Super::SetDefaults();
    std::copy(std::begin(kChorusDefaults), std::end(kChorusDefaults), m_Values);
}

void AudioChorusFilter::CheckConsistency()
{
    Super::CheckConsistency();
    // Each field has its own limits: a delay of 0 becomes 0.1, while a rate of 0 is kept.
    for (int i = 0; i < kFieldCount; ++i)
        m_Values[i] = std::clamp(m_Values[i], kChorusMinimum[i], kChorusMaximum[i]);
}

void AudioChorusFilter::Update()
{
    PushFilterParameters(GetExistingDSP(), m_Values, kFieldCount);
}

// Registers only the concrete classes; AudioFilter is abstract and is not listed.
void RegisterAudioEffectClasses()
{
    RegisterObjectClass<AudioLowPassFilter>();
    RegisterObjectClass<AudioHighPassFilter>();
    RegisterObjectClass<AudioEchoFilter>();
    RegisterObjectClass<AudioDistortionFilter>();
    RegisterObjectClass<AudioChorusFilter>();
    RegisterObjectClass<AudioReverbFilter>();
    RegisterObjectClass<AudioReverbZone>();
}
