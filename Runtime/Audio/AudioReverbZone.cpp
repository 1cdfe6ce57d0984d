/*
 * Ties one kit 3D reverb to a game object. Enabling the zone creates the reverb if there is none
 * yet, activates it, sends its place, distances and properties, and links the zone into the audio
 * manager's list; from then on each update sends place and distances only. Disabling switches the
 * reverb off but keeps it for the next enabling, and the destructor releases it. The preset number
 * decides whether the properties come from a table record or from the zone's own fields.
 */
#include "Runtime/Audio/AudioReverbZone.h"

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>

namespace
{
// The log's source name and line of a failed reverb creation stay fixed.
const char* const kZoneSourceFile = "Runtime/Audio/AudioReverbZone";
const int kCreateReverbLine = 97;

const float kZoneDefaultMinDistance = 10.0f;
const float kZoneDefaultMaxDistance = 15.0f;

// In the kit's environment order.
const FMOD_REVERB_PROPERTIES* const kZonePresets[AudioReverbZone::kPresetCount] = {
    &FMOD_PRESET_OFF,
    &FMOD_PRESET_GENERIC,
    &FMOD_PRESET_PADDEDCELL,
    &FMOD_PRESET_ROOM,
    &FMOD_PRESET_BATHROOM,
    &FMOD_PRESET_LIVINGROOM,
    &FMOD_PRESET_STONEROOM,
    &FMOD_PRESET_AUDITORIUM,
    &FMOD_PRESET_CONCERTHALL,
    &FMOD_PRESET_CAVE,
    &FMOD_PRESET_ARENA,
    &FMOD_PRESET_HANGAR,
    &FMOD_PRESET_CARPETTEDHALLWAY,
    &FMOD_PRESET_HALLWAY,
    &FMOD_PRESET_STONECORRIDOR,
    &FMOD_PRESET_ALLEY,
    &FMOD_PRESET_FOREST,
    &FMOD_PRESET_CITY,
    &FMOD_PRESET_MOUNTAINS,
    &FMOD_PRESET_QUARRY,
    &FMOD_PRESET_PLAIN,
    &FMOD_PRESET_PARKINGLOT,
    &FMOD_PRESET_SEWERPIPE,
    &FMOD_PRESET_UNDERWATER,
    &FMOD_PRESET_DRUGGED,
    &FMOD_PRESET_DIZZY,
    &FMOD_PRESET_PSYCHOTIC,
};

// Without a Transform the zone sits at the world origin.
FMOD_VECTOR ZonePosition(Quarn::Component& zone)
{
    Transform* transform = zone.QueryComponent<Transform>();
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f::zero;
    return FMOD_VECTOR{ position.x, position.y, position.z };
}
} // namespace

AudioReverbZone::AudioReverbZone(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode)
    , m_Node(this)
    , m_MinDistance(kZoneDefaultMinDistance)
    , m_MaxDistance(kZoneDefaultMaxDistance)
    , m_ReverbPreset(kDefaultPreset)
    , m_KitReverb(nullptr)
{
    // The initialiser list leaves out the fourteen property fields, and this call fills them. It
    // reads none of them first, because the default preset, 1, has a table record.
    ApplyPresetToFields();
}

AudioReverbZone::~AudioReverbZone()
{
    ReleaseReverb();
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveReverbZone(m_Node);
    // The node is a member of the zone, so it must be out of the list before the zone's memory
    // goes, even when there is no manager to ask.
    m_Node.RemoveFromList();
}

IMPLEMENT_OBJECT_CLASS(AudioReverbZone)

const FMOD_REVERB_PROPERTIES* AudioReverbZone::GetPreset(int index)
{
    // Negative indices are user settings too, never an entry of the table.
    if (index < 0 || index >= kPresetCount)
        return nullptr;
    // The index is the number serialised as m_ReverbPreset, so moving an entry would change how
    // saved zones and reverb filters sound.
    return kZonePresets[index];
}

FMOD_REVERB_PROPERTIES AudioReverbZone::GetReverbProperties(int preset) const
{
    if (const FMOD_REVERB_PROPERTIES* record = GetPreset(preset))
        return *record;
    // Starting from a full record gives a defined value to any member that has no field in the
    // zone.
    FMOD_REVERB_PROPERTIES properties = FMOD_PRESET_OFF;
    properties.Room = m_Room;
    properties.RoomHF = m_RoomHF;
    properties.RoomLF = m_RoomLF;
    properties.DecayTime = m_DecayTime;
    properties.DecayHFRatio = m_DecayHFRatio;
    properties.Reflections = m_Reflections;
    properties.ReflectionsDelay = m_ReflectionsDelay;
    properties.Reverb = m_Reverb;
    properties.ReverbDelay = m_ReverbDelay;
    properties.HFReference = m_HFReference;
    properties.LFReference = m_LFReference;
    properties.RoomRolloffFactor = m_RoomRolloffFactor;
    properties.Diffusion = m_Diffusion;
    properties.Density = m_Density;
    return properties;
}

// With a preset of 0 to 26 the record overwrites hand-set fields. With user settings it is a round
// trip: the record is built from the fields and the same values come back, so a room level of -500
// under preset 27 stays -500.
void AudioReverbZone::ApplyPresetToFields()
{
    const FMOD_REVERB_PROPERTIES properties = GetReverbProperties(m_ReverbPreset);
    m_Room = properties.Room;
    m_RoomHF = properties.RoomHF;
    m_RoomLF = properties.RoomLF;
    m_DecayTime = properties.DecayTime;
    m_DecayHFRatio = properties.DecayHFRatio;
    m_Reflections = properties.Reflections;
    m_ReflectionsDelay = properties.ReflectionsDelay;
    m_Reverb = properties.Reverb;
    m_ReverbDelay = properties.ReverbDelay;
    m_HFReference = properties.HFReference;
    m_LFReference = properties.LFReference;
    m_RoomRolloffFactor = properties.RoomRolloffFactor;
    m_Diffusion = properties.Diffusion;
    m_Density = properties.Density;
}

void AudioReverbZone::ApplyProperties()
{
    if (m_KitReverb == nullptr)
        return;
    const FMOD_VECTOR position = ZonePosition(*this);
    m_KitReverb->set3DAttributes(&position, m_MinDistance, m_MaxDistance);
    // For a preset of 0 to 26 the table record is sent, so a value set with SetRoom or
    // SetDecayTime counts only under user settings.
    const FMOD_REVERB_PROPERTIES properties = GetReverbProperties(m_ReverbPreset);
    m_KitReverb->setProperties(&properties);
}

void AudioReverbZone::CreateReverb()
{
    if (m_KitReverb == nullptr)
    {
        FMOD::System* system = GetAudioSystem();
        // With no system the pointer stays null and Update returns early; the next enabling tries
        // again.
        if (system == nullptr)
            return;
        FMOD::Reverb* reverb = nullptr;
        const FMOD_RESULT result = system->createReverb(&reverb);
        if (result != FMOD_OK || reverb == nullptr)
        {
            // A call that reports success but yields no reverb is logged as an internal error,
            // since the text for FMOD_OK would name no failure.
            LogDebugMessage(FMOD_ErrorString(result != FMOD_OK ? result : FMOD_ERR_INTERNAL), 0, kZoneSourceFile, kCreateReverbLine,
                            kError, 0);
            return;
        }
        m_KitReverb = reverb;
    }
    // An existing reverb may have been switched off by RemoveFromManager, so it is activated on
    // every call.
    m_KitReverb->setActive(true);
    ApplyProperties();
}

void AudioReverbZone::ReleaseReverb()
{
    if (m_KitReverb == nullptr)
        return;
    m_KitReverb->release();
    // Null lets CreateReverb make a new reverb later and keeps a second call from releasing the
    // same one again.
    m_KitReverb = nullptr;
}

void AudioReverbZone::AddToManager()
{
    // The zone joins the list even if this fails.
    CreateReverb();
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->AddReverbZone(m_Node);
}

void AudioReverbZone::RemoveFromManager()
{
    if (m_KitReverb != nullptr)
        m_KitReverb->setActive(false);
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveReverbZone(m_Node);
    m_Node.RemoveFromList();
}

// Sends the distances along with the place, so SetMinDistance and SetMaxDistance take effect at
// the next update, while a new preset waits for ApplyProperties.
void AudioReverbZone::Update()
{
    if (m_KitReverb == nullptr)
        return;
    const FMOD_VECTOR position = ZonePosition(*this);
    m_KitReverb->set3DAttributes(&position, m_MinDistance, m_MaxDistance);
}

void AudioReverbZone::Awake(int mode)
{
    Super::Awake(mode);
    // Whatever property values the fields held after loading, a preset of 0 to 26 replaces them
    // here.
    ApplyPresetToFields();
    ApplyProperties();
}

void AudioReverbZone::SetDefaults()
{
    Super::SetDefaults();
    m_MinDistance = kZoneDefaultMinDistance;
    m_MaxDistance = kZoneDefaultMaxDistance;
    m_ReverbPreset = kDefaultPreset;
    ApplyPresetToFields();
}

void AudioReverbZone::CheckConsistency()
{
    Super::CheckConsistency();
    m_MinDistance = std::max(m_MinDistance, 0.0f);
    // Uses the minimum repaired on the line before, so the order matters: -5 and -10 become 0 and
    // 0, while 20 and 15 become 20 and 20.
    m_MaxDistance = std::max(m_MaxDistance, m_MinDistance);
    m_Room = std::clamp(m_Room, -10000, 0);
    m_RoomHF = std::clamp(m_RoomHF, -10000, 0);
    m_DecayTime = std::clamp(m_DecayTime, 0.1f, 20.0f);
    m_DecayHFRatio = std::clamp(m_DecayHFRatio, 0.1f, 2.0f);
    m_Reflections = std::clamp(m_Reflections, -10000, 1000);
    m_ReflectionsDelay = std::clamp(m_ReflectionsDelay, 0.0f, 0.3f);
    m_Reverb = std::clamp(m_Reverb, -10000, 2000);
    m_ReverbDelay = std::clamp(m_ReverbDelay, 0.0f, 0.1f);
    // This range and that of the low reference below meet at 1000 Hz, so after the repair the low
    // reference does not lie above the high one.
    m_HFReference = std::clamp(m_HFReference, 1000.0f, 20000.0f);
    m_RoomRolloffFactor = std::clamp(m_RoomRolloffFactor, 0.0f, 10.0f);
    m_Diffusion = std::clamp(m_Diffusion, 0.0f, 100.0f);
    m_Density = std::clamp(m_Density, 0.0f, 100.0f);
    m_LFReference = std::clamp(m_LFReference, 20.0f, 1000.0f);
    m_RoomLF = std::clamp(m_RoomLF, -10000, 0);
}
