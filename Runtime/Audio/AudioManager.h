#pragma once

// The engine layer over the audio kit: the audio manager, the global settings
// manager of the audio subsystem (manager-table slot 3).
//
// It owns the kit's system object and the four channel groups every channel
// of the game is mixed through: the master group, the dry group (past the
// listener's filter effects) and the effects group (through them), under
// which each source hangs a dry and a wet group of its own, and a spare
// group nothing uses. It starts the kit when it is first awoken, applies the
// volume and the 3D settings at every awakening and rebuilds the whole kit
// when the speaker mode setting changes. A start-up that fails is logged and
// leaves the game silent but running: every audio call then does nothing.
//
// Once per frame it starts the sources scheduled since the last frame,
// sample-exactly on the kit's mixer clock, updates listeners, playing sources
// and reverb zones and pumps the kit; once per fixed step it gives listeners
// and playing sources their fixed-step update. It pauses the playing sources
// with the player and resumes them. And it answers the kit's 3D rolloff
// callback from the settings of the source that owns the channel.
//
// Main thread only, except that clips may create their sounds on the loading
// thread (CreateSound) and the kit enters the two callbacks from its calls.
// Units: output samples (the mixer clock) for delays, world units for
// distances, linear gains for volumes.

#include "External/AudioKit/AudioKit.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Utilities/LinkedList.h"

#include <string>

class AudioClip;
class AudioSource;
class AudioListener;
class WWW;
class Behaviour;
namespace Quarn
{
class GameObject;
}

// Where the kit's mix goes. The device is the default; without an output
// device the kit's no-sound output takes its place. The platform layer and
// the tests choose another output (an offline render into a WAV file, the
// no-sound output) before the manager first starts the kit.
struct AudioOutputSettings
{
    // FMOD_OUTPUTTYPE_AUTODETECT keeps the kit's choice.
    FMOD_OUTPUTTYPE output = FMOD_OUTPUTTYPE_AUTODETECT;
    // The file of the WAV writers.
    std::string wavPath;
    // Samples per second of the mixer; 0 keeps the kit's 44100.
    int sampleRate = 0;
    // Frames mixed at a time (one System::update of the non-real-time
    // outputs); 0 keeps the kit's. The "iOS DSP Buffer Size" setting, when
    // not 0, still decides.
    unsigned dspBufferLength = 0;
};
void SetAudioOutputSettings(const AudioOutputSettings& settings);
const AudioOutputSettings& GetAudioOutputSettings();

// The link of a source in the scheduled list, with its start delay in output
// samples as the low and the high word, and a word that nothing reads.
struct AudioScheduleNode : ListNode<AudioSource>
{
    explicit AudioScheduleNode(AudioSource* source) : ListNode<AudioSource>(source) {}
    UInt32 delayLow = 0;
    UInt32 delayHigh = 0;
    UInt32 unused = 0;
};

class AudioManager : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(AudioManager, GlobalGameManager, 11)
public:
    // The pause states of SetPause.
    enum
    {
        kAudioRunning = 0,
        kAudioPaused = 2,
    };

    AudioManager(BaseAllocator* allocator, ObjectCreationMode mode);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Starts the kit when there is no system yet, rebuilds it when the
    // speaker mode setting changed, then gives the master group the volume
    // and the kit the doppler factor and rolloff scale. The mode is not used.
    void Awake(int mode) override;

    // ---- The kit ----

    // Creates the system when there is none, then configures and initialises
    // it from the settings. False (logged) when a step failed.
    bool InitFMOD();
    // Closes and re-initialises the kit, then reloads every clip and puts the
    // listeners' effects back.
    void ReloadFMOD();
    // Stops every source and releases every kit object but the system, which
    // is closed and kept for a later InitFMOD.
    void CloseFMOD();

    // Null until the first awakening; not null does not mean initialised
    // (a failed start-up keeps its system).
    FMOD::System* GetFMODSystem() const { return m_System; }
    FMOD::ChannelGroup* GetMasterGroup() const { return m_MasterGroup; }
    FMOD::ChannelGroup* GetEffectsGroup() const { return m_EffectsGroup; }
    FMOD::ChannelGroup* GetDryGroup() const { return m_DryGroup; }

    // The kit sound of a clip (from memory or a file region, as info says) or
    // null. A refusal is kept as the last error, not logged. Any thread.
    FMOD::Sound* CreateSound(const char* nameOrData, FMOD_CREATESOUNDEXINFO info, FMOD_MODE mode, bool useHardware);
    // A stream read from a finished download through the clip's file
    // callbacks, or null (the reason is the last error).
    FMOD::Sound* CreateWWWSound(WWW* download, bool is3D, FMOD_SOUND_TYPE type, FMOD_SOUND_FORMAT format, int frequency, int channels);
    // An endless stream of 16-bit PCM pulled from the clip's PCM queue, at the
    // clip's frequency and channel count, or null (the reason is the last error).
    FMOD::Sound* CreatePCMStreamSound(AudioClip& clip, bool is3D);
    // A new channel of sound (started or paused) on any free kit channel, or
    // null; a refusal is kept as the last error, not logged.
    FMOD::Channel* PlaySound(FMOD::Sound* sound, bool paused);

    // The kit's text and code of the last failed call made through the manager.
    const std::string& GetLastError() const { return m_LastErrorString; }
    FMOD_RESULT GetLastErrorCode() const { return m_LastError; }

    // ---- Settings ----

    float GetVolume() const { return m_Volume; }
    void SetVolume(float volume) { m_Volume = volume; }
    float GetSpeedOfSound() const { return m_SpeedOfSound; }
    float GetDopplerFactor() const { return m_DopplerFactor; }
    void SetDopplerFactor(float factor) { m_DopplerFactor = factor; }
    int GetSpeakerMode() const { return m_SpeakerModeSetting; }
    void SetSpeakerMode(int mode) { m_SpeakerModeSetting = mode; }
    // The speaker mode the kit was last initialised with.
    int GetAppliedSpeakerMode() const { return m_AppliedSpeakerMode; }
    float GetRolloffScale() const { return m_RolloffScale; }
    void SetRolloffScale(float scale) { m_RolloffScale = scale; }
    int GetDSPBufferSize() const { return m_DSPBufferSize; }
    void SetDSPBufferSize(int frames) { m_DSPBufferSize = frames; }

    // ---- The lists (link changes only; nothing allocates) ----

    // To the back of the playing list, out of the paused one.
    void AddAudioSource(AudioSource& source);
    // Out of every list.
    void RemoveAudioSource(AudioSource& source);
    // Out of the playing and paused lists and to the back of the scheduled
    // one, with its start delay (output samples after the next update's
    // clock reading); scheduling again before that update keeps one entry.
    void ScheduleSource(AudioSource& source, UInt32 delayLow, UInt32 delayHigh, UInt32 unused);
    void AddAudioListener(AudioListener& listener);
    void RemoveAudioListener(AudioListener& listener);
    // Reverb zones join with their own link. The zones' class is not in the
    // player's registry, so there the list stays empty.
    void AddReverbZone(ListNode<Behaviour>& zone);
    void RemoveReverbZone(ListNode<Behaviour>& zone);
    // The listener added last, or null.
    AudioListener* GetAudioListener();

    // Listener 0 of the kit, when there is a system. Up and forward are unit vectors.
    void UpdateListenerAttributes(const FMOD_VECTOR& position, const FMOD_VECTOR& velocity, const FMOD_VECTOR& up,
                                  const FMOD_VECTOR& forward);

    // ---- The player loop's calls ----

    // Per frame after the late updates: the scheduled starts, the listeners',
    // playing sources' and zones' updates and the kit's own. Nothing without
    // a system.
    void Update();
    // Per fixed step before the fixed updates: the listeners' and playing
    // sources' fixed updates. Nothing without a system.
    void FixedUpdate();
    // 2 pauses every playing source, 0 (and anything but 1) resumes the
    // paused ones; 1 is kept and changes nothing.
    void SetPause(int state);
    int GetPause() const { return m_PauseState; }

    // 1 (fixed step) when the game object or an ancestor has a Rigidbody, else 2 (per frame).
    static int GetAutomaticUpdateMode(Quarn::GameObject* gameObject);

    // The kit's callbacks, installed by InitFMOD.
    static FMOD_RESULT SystemCallback(FMOD::System* system, FMOD_SYSTEM_CALLBACKTYPE type, void* data1, void* data2);
    // The gain at distance of the 3D channel, from its source's rolloff
    // settings; 0 for a channel without a source. Allocates nothing.
    static float RolloffCallback(FMOD::Channel* channel, float distance);

    // For tests: how many sources are in each list.
    size_t GetPlayingCount() const { return m_Sources.size(); }
    size_t GetPausedCount() const { return m_PausedSources.size(); }
    size_t GetScheduledCount() const { return m_ScheduledSources.size(); }

protected:
    // Closes the kit, releases the system and empties the lists.
    ~AudioManager() override;

private:
    bool InitOutput();
    // Stores the kit's error and logs prefix + text at the given line of the
    // manager's source (an error, or a warning with kWarning).
    void RecordAndLog(FMOD_RESULT result, const char* prefix, int line, bool warning = false);
    void RecordError(FMOD_RESULT result);
    // The last error on failure; a sound made turns its looping off.
    FMOD::Sound* FinishExternalSound(FMOD_RESULT result, FMOD::Sound* sound);

    float m_Volume;
    float m_AppliedVolume;
    float m_SpeedOfSound;
    float m_DopplerFactor;
    int m_PauseState;
    List<AudioSource> m_Sources;
    List<AudioSource> m_PausedSources;
    List<AudioListener> m_Listeners;
    List<AudioSource> m_ScheduledSources;
    List<Behaviour> m_ReverbZones;
    FMOD::System* m_System;
    FMOD::ChannelGroup* m_MasterGroup;
    FMOD::ChannelGroup* m_EffectsGroup;
    FMOD::ChannelGroup* m_DryGroup;
    FMOD::ChannelGroup* m_SpareGroup;
    int m_SpeakerModeSetting;
    int m_AppliedSpeakerMode;
    FMOD_CAPS m_DriverCaps;
    FMOD_SPEAKERMODE m_DriverSpeakerMode;
    float m_RolloffScale;
    int m_DSPBufferSize;
    std::string m_LastErrorString;
    FMOD_RESULT m_LastError;
};

template<class TransferFunction>
void AudioManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Volume, "m_Volume", 0x800);
    transfer.Transfer(m_SpeedOfSound, "m_SpeedOfSound");
    transfer.Transfer(m_DopplerFactor, "Doppler Factor");
    transfer.TransferWithTypeString(m_SpeakerModeSetting, "Default Speaker Mode", "SInt32");
    transfer.Transfer(m_RolloffScale, "Rolloff Scale");
    transfer.Transfer(m_DSPBufferSize, "iOS DSP Buffer Size");
}

// The manager in its table slot, or null.
AudioManager* GetAudioManagerPtr();
// The manager's system, or null (no manager, or a kit that was never started).
FMOD::System* GetAudioSystem();
