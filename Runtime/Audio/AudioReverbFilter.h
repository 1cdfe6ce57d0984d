#pragma once

// The reverb filter: the kit's SFX reverb effect as a filter (AudioFilter.h).
// Its fields mirror the effect's fifteen parameters in parameter order. A
// reverb preset of 0 to 26 reloads the preset's values into the fields it
// names before every push, so hand-set values of those fields do not last;
// 27 and above, and any negative value, mean the fields as they are.
//
// Main thread only. Levels in millibels, times in seconds, frequencies in Hz.

#include "Runtime/Audio/AudioFilter.h"

class AudioReverbFilter : public AudioFilter
{
    DECLARE_OBJECT_CLASS(AudioReverbFilter, AudioFilter, 164)
public:
    // The fields in parameter order.
    enum Field
    {
        kDryLevel,
        kRoom,
        kRoomHF,
        kRoomRolloff,
        kDecayTime,
        kDecayHFRatio,
        kReflectionsLevel,
        kReflectionsDelay,
        kReverbLevel,
        kReverbDelay,
        kDiffusion,
        kDensity,
        kHFReference,
        kRoomLF,
        kLFReference,
        kFieldCount
    };

    AudioReverbFilter(BaseAllocator* allocator, ObjectCreationMode mode);
    void SetDefaults() override;
    void CheckConsistency() override;
    // ApplyPreset, then the fifteen parameters in order.
    void Update() override;
    // Copies the preset's values into the fields it supplies (not the dry
    // level or the reflections delay) when the preset lies in 0 to 26.
    void ApplyPreset();

    float Get(Field field) const { return m_Values[field]; }
    void Set(Field field, float value) { m_Values[field] = value; }
    int GetReverbPreset() const { return m_ReverbPreset; }
    void SetReverbPreset(int preset) { m_ReverbPreset = preset; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

protected:
    ~AudioReverbFilter() override = default;

private:
    float m_Values[kFieldCount];
    int m_ReverbPreset;
};

template<class TransferFunction>
void AudioReverbFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Values[kDryLevel], "m_DryLevel");
    transfer.Transfer(m_Values[kRoom], "m_Room");
    transfer.Transfer(m_Values[kRoomHF], "m_RoomHF");
    transfer.Transfer(m_Values[kRoomRolloff], "m_RoomRolloff");
    transfer.Transfer(m_Values[kDecayTime], "m_DecayTime");
    transfer.Transfer(m_Values[kDecayHFRatio], "m_DecayHFRatio");
    transfer.Transfer(m_Values[kReflectionsLevel], "m_ReflectionsLevel");
    transfer.Transfer(m_Values[kReverbLevel], "m_ReverbLevel");
    transfer.Transfer(m_Values[kReverbDelay], "m_ReverbDelay");
    transfer.Transfer(m_Values[kDiffusion], "m_Diffusion");
    transfer.Transfer(m_Values[kDensity], "m_Density");
    transfer.Transfer(m_Values[kHFReference], "m_HFReference");
    transfer.Transfer(m_Values[kRoomLF], "m_RoomLF");
    transfer.Transfer(m_Values[kLFReference], "m_LFReference");
    transfer.Transfer(m_Values[kReflectionsDelay], "m_ReflectionsDelay");
    transfer.Transfer(m_ReverbPreset, "m_ReverbPreset");
}
