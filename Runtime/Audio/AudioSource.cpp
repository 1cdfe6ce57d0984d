/*
 * Plays one clip on a main channel and one-shots on channels of their own, all routed through a
 * dry or a wet channel group that belongs to the source. Play sets the main channel up and hands
 * the source to the audio manager to be scheduled, while a one-shot starts at once. The manager's
 * per-frame or fixed-step calls then move the channels and drop ended ones. The setters pass
 * stored values on to live channels, so ApplyParameters prepares a new channel by calling them
 * all. Stop is the common exit: it ends the channels, releases both groups and leaves the lists.
 */
#include "Runtime/Audio/AudioSource.h"

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cstdint>

namespace
{
// The log's source name and lines of the routing failures stay fixed.
const char* const kSourceFile = "Runtime/Audio/AudioSource";
const int kDryGroupLine = 207;
const int kWetGroupLine = 212;
const int kWetGroupParentLine = 214;
const int kFilterRemoveLine = 1010;
const int kFilterAddLine = 1012;
// The distance level 0 opens the low-pass filter fully, 1 closes it to 10 Hz.
const float kOpenCutoff = 22000.0f;
// Level 1 gives 22000 - 21990 = 10 Hz, and level 0.5 gives 22000 - 10995 = 11005 Hz.
const float kCutoffSpan = -21990.0f;

const float kDefaultMinDistance = 1.0f;
const float kDefaultMaxDistance = 500.0f;
const int kDefaultPriority = 128;
const float kFullCone = 360.0f;
const float kMaxPitch = 3.0f;
const float kMaxDopplerLevel = 5.0f;
const int kMaxPriority = 255;
// Play on awake runs in the delayed-call passes after input and after the
// updates, never inside the awakening itself.
const int kPlayOnAwakeCallFlags = kDelayedCallAfterUpdate | kDelayedCallFrameStart;
const float kAlreadyDue = -10.0f;

void LogKitError(FMOD_RESULT result, int line)
{
    LogDebugMessage(FMOD_ErrorString(result), 0, kSourceFile, line, kError, 0);
}

void SetConstantCurve(AnimationCurve& curve, float value)
{
    const Keyframe key(0.0f, value);
    curve.Assign(&key, 1);
}

// A curve with one key means that value everywhere; otherwise its value at
// distance, clamped to its keys.
float EvaluateDistanceCurve(AnimationCurve& curve, float distance)
{
    if (curve.GetKeyCount() == 1)
        return curve.GetKey(0).value;
    const std::pair<float, float> range = curve.GetRange();
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow. With keys from 0 to 500, a distance of 800 is read at 500.
    return curve.Evaluate(std::clamp(distance, range.first, std::max(range.first, range.second)));
}

// An empty curve becomes one key of value 1; a single key's value goes into [0, 1].
void RepairLevelCurve(AnimationCurve& curve)
{
    // Curves of two or more keys pass through unchanged, whatever their values.
    if (curve.GetKeyCount() == 0)
        SetConstantCurve(curve, 1.0f);
    else if (curve.GetKeyCount() == 1)
        SetConstantCurve(curve, std::clamp(curve.GetKey(0).value, 0.0f, 1.0f));
}

FMOD_VECTOR SourceToKit(const Vector3f& v)
{
    return FMOD_VECTOR{ v.x, v.y, v.z };
}

void* OneShotUserData(AudioSource::OneShot* record)
{
    // The set low bit marks a one-shot record, while a main channel carries the plain AudioSource
    // pointer. Code that reads a channel's user data must test the bit to know the type and clear
    // it before using the pointer. This works because a record's address is even: 0x1000 becomes
    // 0x1001.
    return reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(record) | 1u);
}

float PitchedFrequency(float pitch, const AudioClip* clip)
{
    // Pitch 2 on a 44100 Hz clip gives 88200, a negative pitch gives a negative frequency, and a
    // missing clip gives 0.
    return pitch * static_cast<float>(clip != nullptr ? clip->GetFrequency() : 0);
}
} // namespace

AudioSource::AudioSource(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode)
    , m_PlayOnAwake(true)
    , m_Volume(1.0f)
    , m_Pitch(1.0f)
    , m_Loop(false)
    , m_Mute(false)
    , m_Priority(kDefaultPriority)
    , m_DopplerLevel(1.0f)
    , m_MinDistance(kDefaultMinDistance)
    , m_MaxDistance(kDefaultMaxDistance)
    , m_Pan(0.0f)
    , m_RolloffMode(kRolloffLogarithmic)
    , m_BypassEffects(false)
    , m_ConeInsideAngle(kFullCone)
    , m_ConeOutsideAngle(kFullCone)
    , m_ConeOutsideVolume(1.0f)
    , m_Channel(nullptr)
    , m_Node(this)
    , m_ScheduleNode(this)
    , m_DryGroup(nullptr)
    , m_WetGroup(nullptr)
    , m_VelocityUpdateMode(0)
    , m_Paused(true)
{
    // One key stands for a constant, so these give pan level 1 and spread 0 at every distance.
    SetConstantCurve(m_PanLevelCustomCurve, 1.0f);
    SetConstantCurve(m_SpreadCustomCurve, 0.0f);
    ApplyParameters();
}

AudioSource::~AudioSource()
{
    // Stop releases the groups too.
    Stop();
}

IMPLEMENT_OBJECT_CLASS(AudioSource)

void AudioSource::InitializeClass()
{
    // Lets a filter that is added while the wet group exists join its chain without waiting for
    // the next new group.
    REGISTER_MESSAGE_VOID(AudioSource, kDidAddComponent, ApplyFilters);
}

// ---- Settings ----

void AudioSource::SetDefaults()
{
    // The fields below are written directly, not through the setters, so a live channel keeps its
    // old settings until ApplyParameters runs.
    Super::SetDefaults();
    m_AudioClip = PPtr<AudioClip>();
    m_PlayOnAwake = true;
    m_Volume = 1.0f;
    m_Pitch = 1.0f;
    m_Loop = false;
    m_Mute = false;
    m_Priority = kDefaultPriority;
    m_DopplerLevel = 1.0f;
    m_MinDistance = kDefaultMinDistance;
    m_MaxDistance = kDefaultMaxDistance;
    m_Pan = 0.0f;
    m_RolloffMode = kRolloffLogarithmic;
    m_BypassEffects = false;
    m_ConeInsideAngle = kFullCone;
    m_ConeOutsideAngle = kFullCone;
    m_ConeOutsideVolume = 1.0f;
    SetConstantCurve(m_PanLevelCustomCurve, 1.0f);
    SetConstantCurve(m_SpreadCustomCurve, 0.0f);
}

void AudioSource::CheckConsistency()
{
    Super::CheckConsistency();
    m_Volume = std::clamp(m_Volume, 0.0f, 1.0f);
    m_Priority = std::clamp(m_Priority, 0, kMaxPriority);
    m_Pitch = std::clamp(m_Pitch, -kMaxPitch, kMaxPitch);
    m_DopplerLevel = std::clamp(m_DopplerLevel, 0.0f, kMaxDopplerLevel);
    m_MinDistance = std::max(m_MinDistance, 0.0f);
    // Compares with the minimum repaired just before: 10 and 5 become 10 and 10.
    m_MaxDistance = std::max(m_MaxDistance, m_MinDistance);
    RepairLevelCurve(m_PanLevelCustomCurve);
    RepairLevelCurve(m_SpreadCustomCurve);
}

AudioClip* AudioSource::GetAudioClip() const
{
    return m_AudioClip.Resolve();
}

void AudioSource::SetVolume(float volume)
{
    m_Volume = std::clamp(volume, 0.0f, 1.0f);
    if (m_Channel != nullptr)
        m_Channel->setVolume(m_Volume);
    // The scale given to PlayOneShot stays a factor on top of the source's volume: volume 0.5 and
    // scale 0.5 play at 0.25.
    for (OneShot* shot : m_OneShots)
        shot->channel->setVolume(m_Volume * shot->volumeScale);
}

void AudioSource::SetPitch(float pitch)
{
    // Stored as given; the range of -3 to 3 is applied in CheckConsistency.
    m_Pitch = pitch;
    AudioClip* clip = GetAudioClip();
    if (clip != nullptr && m_Channel != nullptr)
        m_Channel->setFrequency(PitchedFrequency(m_Pitch, clip));
    // Each one-shot uses the rate of its own clip, which may differ from that of the source's
    // clip.
    for (OneShot* shot : m_OneShots)
        shot->channel->setFrequency(PitchedFrequency(m_Pitch, shot->clip.Resolve()));
}

void AudioSource::SetPan(float pan)
{
    SetWithReadBack(m_Pan, pan, std::clamp(pan, -1.0f, 1.0f), &FMOD::Channel::setPan, &FMOD::Channel::getPan);
}

void AudioSource::SetPriority(int priority)
{
    SetWithReadBack(m_Priority, priority, std::clamp(priority, 0, kMaxPriority), &FMOD::Channel::setPriority, &FMOD::Channel::getPriority);
}

void AudioSource::SetDopplerLevel(float level)
{
    SetWithReadBack(m_DopplerLevel, level, std::clamp(level, 0.0f, kMaxDopplerLevel), &FMOD::Channel::set3DDopplerLevel,
                    &FMOD::Channel::get3DDopplerLevel);
}

void AudioSource::SetMute(bool mute)
{
    SetWithReadBack(m_Mute, mute, mute, &FMOD::Channel::setMute, &FMOD::Channel::getMute);
}

void AudioSource::SetMinDistance(float distance)
{
    m_MinDistance = std::max(distance, 0.0f);
    ApplyDistances();
}

void AudioSource::SetMaxDistance(float distance)
{
    m_MaxDistance = std::max(distance, m_MinDistance);
    ApplyDistances();
}

void AudioSource::ApplyDistances()
{
    if (m_Channel != nullptr)
    {
        m_Channel->set3DMinMaxDistance(m_MinDistance, m_MaxDistance);
        // The channel's own values replace the fields, so the getters report what it really uses
        // and the one-shots below receive the same numbers.
        m_Channel->get3DMinMaxDistance(&m_MinDistance, &m_MaxDistance);
    }
    for (OneShot* shot : m_OneShots)
        shot->channel->set3DMinMaxDistance(m_MinDistance, m_MaxDistance);
}

void AudioSource::SetConeInsideAngle(float angle)
{
    m_ConeInsideAngle = angle;
    if (m_Channel != nullptr)
    {
        m_Channel->set3DConeSettings(m_ConeInsideAngle, m_ConeOutsideAngle, m_ConeOutsideVolume);
        m_Channel->get3DConeSettings(&m_ConeInsideAngle, &m_ConeOutsideAngle, &m_ConeOutsideVolume);
    }
    for (OneShot* shot : m_OneShots)
        shot->channel->set3DConeSettings(m_ConeInsideAngle, m_ConeOutsideAngle, m_ConeOutsideVolume);
}

void AudioSource::SetConeOutsideAngle(float angle)
{
    m_ConeOutsideAngle = angle;
    // The kit takes the three cone values in one call, so a change to any of them goes out through
    // SetConeInsideAngle.
    SetConeInsideAngle(m_ConeInsideAngle);
}

void AudioSource::SetConeOutsideVolume(float volume)
{
    m_ConeOutsideVolume = volume;
    SetConeInsideAngle(m_ConeInsideAngle);
}

void AudioSource::SetLoop(bool loop)
{
    if (m_Channel != nullptr)
        m_Channel->setMode(loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF);
    // A one-shot leaves the list when its sound ends, so a looping one would play on until Stop.
    // The loop setting therefore reaches the main channel only.
    for (OneShot* shot : m_OneShots)
        shot->channel->setMode(FMOD_LOOP_OFF);
    m_Loop = loop;
}

void AudioSource::SetBypassEffects(bool bypass)
{
    // Stored before the loops below, because AssignChannelGroup reads the flag to choose the
    // group.
    m_BypassEffects = bypass;
    if (m_Channel != nullptr)
        AssignChannelGroup(m_Channel);
    for (OneShot* shot : m_OneShots)
        AssignChannelGroup(shot->channel);
}

void AudioSource::SetAudioClip(AudioClip* clip)
{
    const int instanceID = clip != nullptr ? clip->GetInstanceID() : 0;
    // Setting the clip the source already has does not interrupt it. A null clip compares as ID 0.
    if (instanceID == m_AudioClip.GetInstanceID())
        return;
    if (m_Channel != nullptr)
    {
        // The main channel still plays the old clip's sound, so it ends here. One-shots hold their
        // own clips and go on.
        m_Channel->stop();
        m_Channel = nullptr;
    }
    m_AudioClip = clip;
}

// Sends the stored settings to the main channel and the listed one-shots by running each through
// its setter. Through SetBypassEffects it also routes them to their group.
void AudioSource::ApplyParameters()
{
    SetConeOutsideAngle(m_ConeOutsideAngle);
    SetConeInsideAngle(m_ConeInsideAngle);
    SetConeOutsideVolume(m_ConeOutsideVolume);
    SetPriority(m_Priority);
    SetDopplerLevel(m_DopplerLevel);
    // The minimum goes before the maximum, because SetMaxDistance raises its value to the current
    // minimum.
    SetMinDistance(m_MinDistance);
    SetMaxDistance(m_MaxDistance);
    SetPan(m_Pan);
    SetPitch(m_Pitch);
    SetVolume(m_Volume);
    SetLoop(m_Loop);
    SetMute(m_Mute);
    SetBypassEffects(m_BypassEffects);
    AudioClip* clip = GetAudioClip();
    if (clip != nullptr && m_Channel != nullptr)
        m_Channel->setMode(clip->Is3D() ? FMOD_3D : FMOD_2D);
}

// ---- Playback ----

void AudioSource::Play(UInt64 delay)
{
    // One-shots held by Pause go on even when the source has no clip that is ready to play.
    for (OneShot* shot : m_OneShots)
        shot->channel->setPaused(false);
    AudioClip* clip = GetAudioClip();
    if (clip == nullptr || !clip->ReadyToPlay())
        return;

    if (m_Channel != nullptr)
    {
        bool paused = false;
        // An expired handle makes getPaused fail, so a channel whose sound has ended is not
        // resumed but replaced below.
        if (m_Channel->getPaused(&paused) == FMOD_OK && paused)
        {
            // Held by the player's pause, or not started yet: it goes on now.
            ApplyParameters();
            // The sound goes on from where it was held; the delay is not used on this path.
            m_Channel->setPaused(false);
            if (AudioManager* manager = GetAudioManagerPtr())
                manager->AddAudioSource(*this);
            return;
        }
        // This ends the one-shots as well and releases both groups, which AssignChannelGroup then
        // makes anew.
        Stop();
    }

    m_Channel = clip->CreateChannel();
    if (m_Channel != nullptr)
        m_Channel->setUserData(this);
    AssignChannelGroup(m_Channel);
    if (m_Channel == nullptr)
        return;
    ApplyParameters();
    // Gives the channel its place and its distance-dependent settings before its start, not at the
    // first update after it.
    UpdateChannel3D(m_Channel);
    m_Channel->setPosition(0, FMOD_TIMEUNIT_PCM);
    // The 64-bit delay travels as two words: 44100 samples give low 44100 and high 0, and
    // 4294967301 gives low 5 and high 1. The manager starts the channel in its next update.
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->ScheduleSource(*this, static_cast<UInt32>(delay), static_cast<UInt32>(delay >> 32), 0);
    // From here on IsPlaying answers true although the channel may still be waiting for its start.
    m_Paused = false;
}

void AudioSource::Stop()
{
    if (m_Channel != nullptr)
        m_Channel->stop();
    m_Channel = nullptr;
    for (OneShot* shot : m_OneShots)
    {
        // The channel stops before its record is deleted, because its user data points to that
        // record.
        shot->channel->stop();
        delete shot;
    }
    m_OneShots.clear();
    if (m_WetGroup != nullptr)
        m_WetGroup->release();
    if (m_DryGroup != nullptr)
        m_DryGroup->release();
    // Null group pointers make the next AssignChannelGroup create new groups, and let Stop run
    // again without releasing anything twice.
    m_WetGroup = nullptr;
    m_DryGroup = nullptr;
    // Both links are members of the source, so the destructor relies on this to leave no list
    // pointing at freed memory.
    m_ScheduleNode.RemoveFromList();
    m_Node.RemoveFromList();
}

// Only holds the channels. The records, the groups and the list links stay, so Play can resume
// from here.
void AudioSource::Pause()
{
    m_Paused = true;
    if (m_Channel != nullptr)
        m_Channel->setPaused(true);
    for (OneShot* shot : m_OneShots)
        shot->channel->setPaused(true);
}

bool AudioSource::IsPlaying()
{
    if (m_Channel == nullptr)
        return false;
    bool playing = false;
    m_Channel->isPlaying(&playing);
    bool paused = false;
    // Tested before m_Paused, which stays false when a sound runs out; the flag alone would report
    // an ended sound as playing.
    if (m_Channel->getPaused(&paused) != FMOD_OK)
        return false;
    // A channel that waits for its scheduled start counts as playing.
    if (!m_Paused)
        return true;
    return playing && !paused;
}

void AudioSource::PlayOneShot(AudioClip& clip, float volumeScale)
{
    FMOD::Channel* channel = clip.CreateChannel();
    AssignChannelGroup(channel);
    if (channel == nullptr)
        return;
    // The source owns the record from here on; UpdateChannels deletes it when the sound has ended,
    // Stop at the latest.
    OneShot* shot = new OneShot();
    shot->channel = channel;
    shot->clip = &clip;
    shot->volumeScale = volumeScale;
    shot->source = this;
    channel->setUserData(OneShotUserData(shot));
    Transform* transform = QueryComponent<Transform>();
    const FMOD_VECTOR position = SourceToKit(transform != nullptr ? transform->GetPosition() : Vector3f::zero);
    // The channel is placed now because UpdateChannel3D does not reach it before the next update.
    channel->set3DAttributes(&position, nullptr);
    // Listed before ApplyParameters, whose setters walk this list and so give the new channel its
    // volume, pitch and distances.
    m_OneShots.push_back(shot);
    ApplyParameters();
    channel->setPaused(false);
    // A one-shot bypasses the schedule, so the source has to join the playing list here to get the
    // updates that move and remove its channel.
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->AddAudioSource(*this);
}

void AudioSource::AssignChannelGroup(FMOD::Channel* channel)
{
    // A kit that did not start has no groups to hang the source's under.
    AudioManager* manager = GetAudioManagerPtr();
    FMOD::System* system = manager != nullptr ? manager->GetFMODSystem() : nullptr;
    // Both groups are created on first need, whichever one this channel goes to, and are kept
    // until Stop, so SetBypassEffects can move a live channel between them.
    if (system != nullptr && m_DryGroup == nullptr && manager->GetDryGroup() != nullptr)
    {
        system->createChannelGroup("Dry Group", &m_DryGroup);
        if (m_DryGroup != nullptr)
        {
            const FMOD_RESULT result = manager->GetDryGroup()->addGroup(m_DryGroup);
            if (result != FMOD_OK)
                LogKitError(result, kDryGroupLine);
        }
    }
    if (system != nullptr && m_WetGroup == nullptr && manager->GetEffectsGroup() != nullptr)
    {
        FMOD_RESULT result = system->createChannelGroup("Wet Group", &m_WetGroup);
        if (result != FMOD_OK)
            LogKitError(result, kWetGroupLine);
        if (m_WetGroup != nullptr)
        {
            result = manager->GetEffectsGroup()->addGroup(m_WetGroup);
            if (result != FMOD_OK)
                LogKitError(result, kWetGroupParentLine);
            // A new wet group has no effects yet, so the game object's filters are hung into it at
            // once.
            ApplyFilters();
        }
    }
    // The filters hang in the wet group only, so a channel in the dry group skips them, and
    // through that group's parent it skips the listener's effects too. With a null channel only
    // the groups are prepared.
    if (channel != nullptr)
        channel->setChannelGroup(m_BypassEffects ? m_DryGroup : m_WetGroup);
}

void AudioSource::ApplyFilters()
{
    if (m_WetGroup == nullptr)
        return;
    Quarn::GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    // Takes out each filter's DSP and adds it again in component order, so a repeated call adds
    // none twice.
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        if (!Object::IsDerivedFromClassID(gameObject->GetComponentClassIDAtIndex(i), AudioFilter::GetClassIDStatic()))
            continue;
        FMOD::DSP* dsp = static_cast<AudioFilter&>(gameObject->GetComponentAtIndex(i)).GetDSP();
        if (dsp == nullptr)
            continue;
        // A DSP hangs in one chain only: it leaves wherever it was first.
        FMOD_RESULT result = dsp->remove();
        if (result != FMOD_OK)
            LogKitError(result, kFilterRemoveLine);
        result = m_WetGroup->addDSP(dsp, nullptr);
        if (result != FMOD_OK)
            LogKitError(result, kFilterAddLine);
    }
}

void AudioSource::ReleaseKitObjects()
{
    // Stop releases the groups too.
    Stop();
    Quarn::GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    // Stop does not release the DSPs, which belong to the filter components, so that is done here
    // one by one.
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        if (Object::IsDerivedFromClassID(gameObject->GetComponentClassIDAtIndex(i), AudioFilter::GetClassIDStatic()))
            static_cast<AudioFilter&>(gameObject->GetComponentAtIndex(i)).ReleaseDSP();
    }
}

// ---- The behaviour's life ----

void AudioSource::AddToManager()
{
    // Without the delayed-call manager there is nothing to queue the call on, and the source does
    // not start by itself.
    if (!m_PlayOnAwake || !IsWorldPlaying() || GetManagerFromTableOrNull(kDelayedCallManager) == nullptr)
        return;
    CallDelayed(&AudioSource::DelayedPlayOnAwake, PPtr<Object>(this), kAlreadyDue, nullptr, 0.0f, nullptr, kPlayOnAwakeCallFlags);
}

void AudioSource::DelayedPlayOnAwake(Object* object, void*)
{
    // The conditions are tested again because things may have changed since the call was queued. A
    // sound started in the meantime is left alone, as Play would stop it and begin again.
    AudioSource& source = *static_cast<AudioSource*>(object);
    // A source switched off again before the call came stays silent.
    if (!IsWorldPlaying() || source.IsPlaying() || !source.IsActive() || !source.IsAddedToManager() || !source.m_PlayOnAwake)
        return;
    source.Play(0);
}

void AudioSource::RemoveFromManager()
{
    Stop();
}

void AudioSource::Deactivate(DeactivateMode mode)
{
    // Returns before the base class call as well, so the sound plays on through a level load.
    if (mode == kDeactivateForLevelLoad)
        return;
    Super::Deactivate(mode);
    Stop();
}

void AudioSource::Awake(int mode)
{
    Super::Awake(mode);
    ApplyParameters();
    if (IsActive() && (mode & (kAwakeLoadedFromFile | kAwakeCreatedAtRunTime | kAwakeActivated)) != 0)
    {
        // Gives the first velocity a true starting point. A source that appears at x = 100 with a
        // last position of 0 would otherwise seem to move at 5000 units per second with steps of
        // 0.02 s.
        if (Transform* transform = QueryComponent<Transform>())
            m_LastPosition = transform->GetPosition();
    }
}

// ---- Per-step channel work ----

void AudioSource::DecideVelocityUpdateMode()
{
    // 0 means undecided. An object under a Rigidbody moves in fixed steps, so its position
    // difference per frame could be 0 in one frame and too large in the next; such a source gets
    // mode 1. The choice is kept, so a Rigidbody added later does not change it.
    if (m_VelocityUpdateMode == 0)
        m_VelocityUpdateMode = AudioManager::GetAutomaticUpdateMode(GetGameObjectPtr());
}

// The manager calls both this and FixedUpdate, and the mode lets only one of them do the work.
void AudioSource::Update()
{
    DecideVelocityUpdateMode();
    if (m_VelocityUpdateMode == 2)
        UpdateChannels();
}

void AudioSource::FixedUpdate()
{
    DecideVelocityUpdateMode();
    if (m_VelocityUpdateMode == 1)
        UpdateChannels();
}

void AudioSource::UpdateChannels()
{
    // The index moves on only past a record that is kept, because erasing one brings the next into
    // the same slot.
    for (size_t i = 0; i < m_OneShots.size();)
    {
        OneShot* shot = m_OneShots[i];
        bool playing = true;
        shot->channel->isPlaying(&playing);
        // UpdateChannel3D also returns false for an expired handle or a missing Transform, and
        // either ends the one-shot like a finished sound.
        if (playing && UpdateChannel3D(shot->channel))
        {
            ++i;
            continue;
        }
        shot->channel->stop();
        delete shot;
        m_OneShots.erase(m_OneShots.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (m_Channel == nullptr)
        return;
    bool paused = false;
    const FMOD_RESULT result = m_Channel->getPaused(&paused);
    // The handle has expired, so the pointer is dropped and the next Play makes a new channel.
    if (result == FMOD_ERR_INVALID_HANDLE)
        m_Channel = nullptr;
    else if (!paused)
        UpdateChannel3D(m_Channel);
}

// Returns false when there is no channel, its handle has expired or the object has no Transform.
// UpdateChannels drops a one-shot on that answer; for the main channel it is ignored.
bool AudioSource::UpdateChannel3D(FMOD::Channel* channel)
{
    if (channel == nullptr)
        return false;
    bool playing = false;
    // Only the result code counts here; a channel that is valid but not playing is still placed.
    if (channel->isPlaying(&playing) == FMOD_ERR_INVALID_HANDLE)
        return false;
    Transform* transform = QueryComponent<Transform>();
    if (transform == nullptr)
        return false;

    const Vector3f position = transform->GetPosition();
    Vector3f velocity;
    Quarn::GameObject* gameObject = GetGameObjectPtr();
    // A Rigidbody on the object itself reports its velocity directly. Otherwise it comes from the
    // distance moved: 0.5 units in a step of 0.02 s give 0.5 * 50 = 25 units per second.
    Rigidbody* body = static_cast<Rigidbody*>(gameObject->QueryComponentByClassID(Rigidbody::GetClassIDStatic()));
    if (body != nullptr)
        velocity = body->GetVelocity();
    else if (const TimeManager* time = GetTimeManagerPtr())
        velocity = (position - m_LastPosition) * time->GetInvDeltaTime();
    // The cone is always full, so its direction is never heard; the forward
    // axis is as good as any.
    FMOD_VECTOR orientation = SourceToKit(NormalizeSafe(transform->TransformDirection(Vector3f::zAxis)));
    channel->set3DConeOrientation(&orientation);
    const FMOD_VECTOR kitPosition = SourceToKit(position);
    const FMOD_VECTOR kitVelocity = SourceToKit(velocity);
    channel->set3DAttributes(&kitPosition, &kitVelocity);

    AudioManager* manager = GetAudioManagerPtr();
    if (AudioListener* listener = manager != nullptr ? manager->GetAudioListener() : nullptr)
    {
        const float distance = Magnitude(position - listener->GetLastPosition());
        channel->set3DPanLevel(EvaluateDistanceCurve(m_PanLevelCustomCurve, distance));
        // The curve holds a fraction of the full circle: 0.25 gives a spread of 90 degrees.
        if (GetAudioClip() != nullptr)
            channel->set3DSpread(EvaluateDistanceCurve(m_SpreadCustomCurve, distance) * 360.0f);
        AudioLowPassFilter* lowPass = static_cast<AudioLowPassFilter*>(gameObject->QueryComponentByClassID(AudioLowPassFilter::GetClassIDStatic()));
        // With a single key the level does not depend on distance, so the filter's cutoff is left
        // as it is.
        if (lowPass != nullptr && lowPass->GetLevelCurve().GetKeyCount() > 1)
        {
            AnimationCurve& curve = lowPass->GetLevelCurve();
            const std::pair<float, float> range = curve.GetRange();
            const float level = curve.Evaluate(std::clamp(distance, range.first, std::max(range.first, range.second)));
            lowPass->SetCutoffFrequency(kOpenCutoff + level * kCutoffSpan);
            lowPass->Update();
        }
    }
    // Stored last, because the velocity above is measured from the previous position.
    m_LastPosition = position;
    return true;
}
