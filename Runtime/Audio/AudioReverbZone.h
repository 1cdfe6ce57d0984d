#pragma once

// A reverb placed in the world: one kit 3D reverb at the game object's place,
// heard in full within the minimum distance and fading out to the maximum.
// Its properties come from one of the kit's 27 presets (0 off, 1 to 26 the
// environments) or, for 27 and above and for negative values, from the zone's
// own fields. The audio manager lists the enabled zones and moves their
// reverbs every frame; the properties reach the kit on enabling and awakening
// only.
//
// The class is not in the start-up registry (RegisterAudioEffectClasses,
// AudioFilter.h, is for tests and the data tool).
//
// Main thread only. Distances in world units, levels in millibels.

#include "External/AudioKit/AudioKit.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Utilities/LinkedList.h"

class AudioReverbZone : public Behaviour
{
    DECLARE_OBJECT_CLASS(AudioReverbZone, Behaviour, 167)
public:
    enum
    {
        kPresetCount = 27,
        kDefaultPreset = 1,
    };

    AudioReverbZone(BaseAllocator* allocator, ObjectCreationMode mode);

    // The kit's record of preset index, or null outside 0 to 26.
    static const FMOD_REVERB_PROPERTIES* GetPreset(int index);

    // The preset's record, or, for user settings, the off record with the
    // zone's fourteen property fields in it.
    FMOD_REVERB_PROPERTIES GetReverbProperties(int preset) const;
    // The current preset's fourteen property values into the fields.
    void ApplyPresetToFields();
    // Place, distances and properties to the kit reverb, when there is one.
    void ApplyProperties();
    // Makes the kit reverb when missing (a failure is logged), activates it
    // and sends its properties.
    void CreateReverb();
    void ReleaseReverb();

    void AddToManager() override;
    void RemoveFromManager() override;
    // Moves the kit reverb to the game object's place.
    void Update() override;
    void Awake(int mode) override;
    void CheckConsistency() override;
    void SetDefaults() override;

    FMOD::Reverb* GetReverb() const { return m_KitReverb; }
    ListNode<Behaviour>& GetListNode() { return m_Node; }

    float GetMinDistance() const { return m_MinDistance; }
    void SetMinDistance(float distance) { m_MinDistance = distance; }
    float GetMaxDistance() const { return m_MaxDistance; }
    void SetMaxDistance(float distance) { m_MaxDistance = distance; }
    int GetReverbPreset() const { return m_ReverbPreset; }
    void SetReverbPreset(int preset) { m_ReverbPreset = preset; }
    int GetRoom() const { return m_Room; }
    void SetRoom(int room) { m_Room = room; }
    float GetDiffusion() const { return m_Diffusion; }
    void SetDiffusion(float diffusion) { m_Diffusion = diffusion; }
    float GetDecayTime() const { return m_DecayTime; }
    void SetDecayTime(float time) { m_DecayTime = time; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

protected:
    ~AudioReverbZone() override;

private:
    ListNode<Behaviour> m_Node;
    float m_MinDistance;
    float m_MaxDistance;
    int m_ReverbPreset;
    int m_Room;
    int m_RoomHF;
    int m_RoomLF;
    float m_DecayTime;
    float m_DecayHFRatio;
    int m_Reflections;
    float m_ReflectionsDelay;
    int m_Reverb;
    float m_ReverbDelay;
    float m_HFReference;
    float m_LFReference;
    float m_RoomRolloffFactor;
    float m_Diffusion;
    float m_Density;
    FMOD::Reverb* m_KitReverb;
};

template<class TransferFunction>
void AudioReverbZone::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_MinDistance, "m_MinDistance");
    transfer.Transfer(m_MaxDistance, "m_MaxDistance");
    transfer.Transfer(m_ReverbPreset, "m_ReverbPreset");
    transfer.Transfer(m_Room, "m_Room");
    transfer.Transfer(m_RoomHF, "m_RoomHF");
    transfer.Transfer(m_DecayTime, "m_DecayTime");
    transfer.Transfer(m_DecayHFRatio, "m_DecayHFRatio");
    transfer.Transfer(m_Reflections, "m_Reflections");
    transfer.Transfer(m_ReflectionsDelay, "m_ReflectionsDelay");
    transfer.Transfer(m_Reverb, "m_Reverb");
    transfer.Transfer(m_ReverbDelay, "m_ReverbDelay");
    transfer.Transfer(m_HFReference, "m_HFReference");
    transfer.Transfer(m_RoomRolloffFactor, "m_RoomRolloffFactor");
    transfer.Transfer(m_Diffusion, "m_Diffusion");
    transfer.Transfer(m_Density, "m_Density");
    transfer.Transfer(m_LFReference, "m_LFReference");
    transfer.Transfer(m_RoomLF, "m_RoomLF");
}
