/*
 * Holds the reverb effect's parameters in one array indexed by parameter number, so that the
 * defaults, the bounds and the push to the DSP share one order. Each update first lets the chosen
 * preset overwrite the fields it supplies, then sends the whole array. The preset records come
 * from the reverb zone's table, so a preset number means the same environment in both classes.
 */
#include "Runtime/Audio/AudioReverbFilter.h"

#include "Runtime/Audio/AudioReverbZone.h"
#include "Runtime/BaseClasses/ObjectDefines.h"

#include <algorithm>

namespace
{
// This table and the two bounds tables follow the order of the Field enum; moving or adding a
// field means changing all three.
const float kReverbFilterDefaults[AudioReverbFilter::kFieldCount] = {
    0.0f, 0.0f, 0.0f, 10.0f, 1.0f, 0.5f, -10000.0f, 0.0f, 0.0f, 0.04f, 100.0f, 100.0f, 5000.0f, 0.0f, 250.0f,
};
// The bounds of the reflections delay are unused: that field is not repaired.
const float kReverbFilterMinimum[AudioReverbFilter::kFieldCount] = {
    -10000.0f, -10000.0f, -10000.0f, 0.0f, 0.1f, 0.1f, -10000.0f, 0.0f, -10000.0f, 0.0f, 0.0f, 0.0f, 20.0f, -10000.0f, 20.0f,
};
const float kReverbFilterMaximum[AudioReverbFilter::kFieldCount] = {
    0.0f, 0.0f, 0.0f, 10.0f, 20.0f, 2.0f, 1000.0f, 0.0f, 2000.0f, 0.1f, 100.0f, 100.0f, 20000.0f, 0.0f, 10000.0f,
};
// One past the last preset (26), so GetPreset returns null for it and ApplyPreset leaves the
// fields alone.
const int kReverbFilterUserSettings = 27;
} // namespace

AudioReverbFilter::AudioReverbFilter(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode)
    , m_ReverbPreset(kReverbFilterUserSettings)
{
    SetDSPType(FMOD_DSP_TYPE_SFXREVERB);
    std::copy(std::begin(kReverbFilterDefaults), std::end(kReverbFilterDefaults), m_Values);
}

IMPLEMENT_OBJECT_CLASS(AudioReverbFilter)

void AudioReverbFilter::SetDefaults()
{
    Super::SetDefaults();
    std::copy(std::begin(kReverbFilterDefaults), std::end(kReverbFilterDefaults), m_Values);
    m_ReverbPreset = kReverbFilterUserSettings;
}

void AudioReverbFilter::CheckConsistency()
{
    Super::CheckConsistency();
    for (int i = 0; i < kFieldCount; ++i)
    {
        // Both bounds of the reflections delay are 0, so clamping it too would erase a loaded
        // value.
        if (i != kReflectionsDelay)
            m_Values[i] = std::clamp(m_Values[i], kReverbFilterMinimum[i], kReverbFilterMaximum[i]);
    }
}

void AudioReverbFilter::ApplyPreset()
{
    const FMOD_REVERB_PROPERTIES* preset = AudioReverbZone::GetPreset(m_ReverbPreset);
    if (preset == nullptr)
        return;
    m_Values[kRoom] = static_cast<float>(preset->Room);
    m_Values[kRoomHF] = static_cast<float>(preset->RoomHF);
    m_Values[kRoomRolloff] = preset->RoomRolloffFactor;
    m_Values[kDecayTime] = preset->DecayTime;
    m_Values[kDecayHFRatio] = preset->DecayHFRatio;
    m_Values[kReflectionsLevel] = static_cast<float>(preset->Reflections);
    m_Values[kReverbLevel] = static_cast<float>(preset->Reverb);
    m_Values[kReverbDelay] = preset->ReverbDelay;
    m_Values[kDiffusion] = preset->Diffusion;
    m_Values[kDensity] = preset->Density;
    m_Values[kHFReference] = preset->HFReference;
    m_Values[kRoomLF] = static_cast<float>(preset->RoomLF);
    m_Values[kLFReference] = preset->LFReference;
}

void AudioReverbFilter::Update()
{
    // The preset goes first; after the push, its values would reach the DSP one update late.
    ApplyPreset();
    PushFilterParameters(GetExistingDSP(), m_Values, kFieldCount);
}
