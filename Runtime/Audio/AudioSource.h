#pragma once

// The component that plays audio clips at the place of its game object.
//
// A source owns at most one main channel (Play), any number of one-shot
// channels (PlayOneShot) and two kit channel groups of its own: the dry group
// under the manager's dry group and the wet group under its effects group.
// Its settings reach every channel it owns when they are set; a setter that
// reaches a live main channel keeps what the kit reads back.
//
// The audio manager lists the source while it plays: Play hands the manager
// a start delay and the manager starts the channel sample-exactly at its next
// update; every frame (or fixed step, when physics moves the game object)
// the manager has the source drop finished one-shots, forget an ended main
// channel and give its live channels their place, velocity and the levels
// that depend on the distance to the listener.
//
// Channel user data: the main channel carries the source itself; a one-shot
// channel the address of its OneShot record with bit 0 set. The rolloff
// callback finds the source of any channel through it.
//
// Main thread only. Delays in output samples, distances in world units,
// volumes as linear gains, pitch as a frequency multiplier.

#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Audio/AudioBehaviour.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Vector3.h"

#include <vector>

class AudioClip;

class AudioSource : public AudioBehaviour
{
    DECLARE_OBJECT_CLASS(AudioSource, AudioBehaviour, 82)
public:
    // One PlayOneShot. Owned by the source's one-shot list; at least 4-byte
    // aligned, so its address with bit 0 set tells it from a source.
    struct OneShot
    {
        FMOD::Channel* channel = nullptr;
        // By reference: the clip may go while its one-shot still plays.
        PPtr<AudioClip> clip;
        // Multiplies the source's volume for this channel; not clamped.
        float volumeScale = 0.0f;
        AudioSource* source = nullptr;
    };

    // The rolloff modes.
    enum
    {
        kRolloffLogarithmic = 0,
        kRolloffLinear = 1,
        kRolloffCustom = 2,
    };

    AudioSource(BaseAllocator* allocator, ObjectCreationMode mode);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Awake(int mode) override;
    // Repairs values read from a file: volume, priority, pitch, doppler level
    // and distances into their ranges, and the pan-level and spread curves.
    void CheckConsistency() override;
    void SetDefaults() override;
    // Stops everything, except when the game object only goes through a level load.
    void Deactivate(DeactivateMode mode) override;

    // ---- Playback ----

    // Starts the clip from its first sample delay output samples after the
    // manager's next update (0: as soon as the mixer runs). A main channel
    // that the player's pause holds resumes instead, at once.
    void Play(UInt64 delay = 0);
    // Stops the main channel and every one-shot and leaves the manager's lists.
    void Stop();
    // Pauses every channel; the manager's pause calls it.
    void Pause();
    // True from Play until the clip ends or stops (also while it waits for
    // its start); false while the player's pause holds it.
    bool IsPlaying();
    // Plays clip once on a channel of its own at volumeScale times the volume.
    void PlayOneShot(AudioClip& clip, float volumeScale);

    // Creates the dry and wet groups when missing and routes channel (when
    // given) to the dry group with BypassEffects, else to the wet group.
    void AssignChannelGroup(FMOD::Channel* channel);
    // Puts the DSPs of the game object's audio filters on the wet group.
    void ApplyFilters();
    // Stop, then release the groups; the audio shutdown runs it for every source.
    void ReleaseKitObjects();

    void AddToManager() override;
    void RemoveFromManager() override;
    // The per-frame and per-fixed-step channel work; each runs only in the
    // step the source was found to belong to.
    void Update() override;
    void FixedUpdate() override;
    // Drops finished one-shots, forgets an ended main channel and gives the
    // live ones their 3D data.
    void UpdateChannels();
    // Place, velocity, cone and the distance levels of channel; false when
    // the channel is missing or the kit no longer knows it.
    bool UpdateChannel3D(FMOD::Channel* channel);

    // ---- Settings ----

    float GetVolume() const { return m_Volume; }
    float GetPitch() const { return m_Pitch; }
    float GetMinDistance() const { return m_MinDistance; }
    float GetMaxDistance() const { return m_MaxDistance; }
    int GetRolloffMode() const { return m_RolloffMode; }
    void SetRolloffMode(int mode) { m_RolloffMode = mode; }
    AnimationCurve& GetCustomRolloffCurve() { return m_RolloffCustomCurve; }
    AnimationCurve& GetPanLevelCurve() { return m_PanLevelCustomCurve; }
    AnimationCurve& GetSpreadCurve() { return m_SpreadCustomCurve; }
    float GetPan() const { return m_Pan; }
    int GetPriority() const { return m_Priority; }
    float GetDopplerLevel() const { return m_DopplerLevel; }
    bool GetMute() const { return m_Mute; }
    bool GetLoop() const { return m_Loop; }
    bool GetBypassEffects() const { return m_BypassEffects; }
    bool GetPlayOnAwake() const { return m_PlayOnAwake; }
    float GetConeInsideAngle() const { return m_ConeInsideAngle; }
    float GetConeOutsideAngle() const { return m_ConeOutsideAngle; }
    float GetConeOutsideVolume() const { return m_ConeOutsideVolume; }

    // Clamped to [0, 1].
    void SetVolume(float volume);
    // Not clamped; the main channel's frequency is pitch times the clip's.
    void SetPitch(float pitch);
    void SetPan(float pan);
    void SetPriority(int priority);
    void SetDopplerLevel(float level);
    void SetMinDistance(float distance);
    void SetMaxDistance(float distance);
    void SetMute(bool mute);
    void SetLoop(bool loop);
    void SetBypassEffects(bool bypass);
    void SetConeInsideAngle(float angle);
    void SetConeOutsideAngle(float angle);
    void SetConeOutsideVolume(float volume);
    // Another clip stops the main channel; the same clip changes nothing.
    void SetAudioClip(AudioClip* clip);
    AudioClip* GetAudioClip() const;
    void SetPlayOnAwake(bool play) { m_PlayOnAwake = play; }
    // Every setting through its setter, in the order the kit needs them.
    void ApplyParameters();

    // ---- What the manager and tests read ----

    FMOD::Channel* GetChannel() const { return m_Channel; }
    bool GetPausedFlag() const { return m_Paused; }
    const std::vector<OneShot*>& GetOneShots() const { return m_OneShots; }
    ListNode<AudioSource>& GetListNode() { return m_Node; }
    AudioScheduleNode& GetScheduleNode() { return m_ScheduleNode; }
    FMOD::ChannelGroup* GetDryGroup() const { return m_DryGroup; }
    FMOD::ChannelGroup* GetWetGroup() const { return m_WetGroup; }
    // 0 undecided, 1 fixed step, 2 per frame.
    int GetVelocityUpdateMode() const { return m_VelocityUpdateMode; }
    const Vector3f& GetLastPosition() const { return m_LastPosition; }

    static void InitializeClass();

protected:
    ~AudioSource() override;

private:
    // The read-back setters: the main channel gets the requested value and
    // the field keeps what the kit then reports (the clamped value when it
    // cannot report); without a main channel the field keeps the clamped
    // value. Every one-shot gets what the field kept.
    template<class T>
    void SetWithReadBack(T& field, T requested, T clamped, FMOD_RESULT (FMOD::Channel::*set)(T), FMOD_RESULT (FMOD::Channel::*get)(T*))
    {
        field = clamped;
        if (m_Channel != nullptr)
        {
            (m_Channel->*set)(requested);
            (m_Channel->*get)(&field);
        }
        for (OneShot* shot : m_OneShots)
            (shot->channel->*set)(field);
    }
    // Both distances to the main channel (kept as the kit reports them) and every one-shot.
    void ApplyDistances();
    void DecideVelocityUpdateMode();
    static void DelayedPlayOnAwake(Object* object, void* userData);

    PPtr<AudioClip> m_AudioClip;
    bool m_PlayOnAwake;
    float m_Volume;
    float m_Pitch;
    bool m_Loop;
    bool m_Mute;
    int m_Priority;
    float m_DopplerLevel;
    float m_MinDistance;
    float m_MaxDistance;
    float m_Pan;
    int m_RolloffMode;
    bool m_BypassEffects;
    AnimationCurve m_RolloffCustomCurve;
    AnimationCurve m_PanLevelCustomCurve;
    AnimationCurve m_SpreadCustomCurve;

    float m_ConeInsideAngle;
    float m_ConeOutsideAngle;
    float m_ConeOutsideVolume;
    std::vector<OneShot*> m_OneShots;
    FMOD::Channel* m_Channel;
    ListNode<AudioSource> m_Node;
    AudioScheduleNode m_ScheduleNode;
    FMOD::ChannelGroup* m_DryGroup;
    FMOD::ChannelGroup* m_WetGroup;
    int m_VelocityUpdateMode;
    Vector3f m_LastPosition;
    bool m_Paused;
};

template<class TransferFunction>
void AudioSource::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_AudioClip, "m_audioClip", 2);
    transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake", 0x800);
    transfer.Align();
    transfer.Transfer(m_Volume, "m_Volume");
    transfer.Transfer(m_Pitch, "m_Pitch");
    transfer.Transfer(m_Loop, "Loop");
    transfer.Transfer(m_Mute, "Mute");
    transfer.Align();
    transfer.Transfer(m_Priority, "Priority");
    transfer.Transfer(m_DopplerLevel, "DopplerLevel");
    transfer.Transfer(m_MinDistance, "MinDistance");
    transfer.Transfer(m_MaxDistance, "MaxDistance");
    transfer.Transfer(m_Pan, "Pan2D");
    transfer.TransferWithTypeString(m_RolloffMode, "rolloffMode", "SInt32");
    transfer.Transfer(m_BypassEffects, "BypassEffects");
    transfer.Align();
    transfer.Transfer(m_RolloffCustomCurve, "rolloffCustomCurve");
    transfer.Transfer(m_PanLevelCustomCurve, "panLevelCustomCurve");
    transfer.Transfer(m_SpreadCustomCurve, "spreadCustomCurve");
}
