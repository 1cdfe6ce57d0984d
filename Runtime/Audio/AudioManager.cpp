/*
 * Owns the FMOD system and its channel groups, creates sounds and channels on it, and steps the
 * listeners, sources and reverb zones once per frame and per fixed step. Awake starts the kit
 * through InitFMOD, or restarts it through ReloadFMOD when the speaker mode setting has changed;
 * CloseFMOD first makes the objects let go of what they hold in the kit. A source's list node
 * moves between the playing and paused lists, while a separate schedule node queues it for a start
 * that Update sets on the DSP clock. Failures are kept as the last error, and the start-up ones
 * are also logged.
 */
#include "Runtime/Audio/AudioManager.h"

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioReverbZone.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Misc/Player/PlayerSettings.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <cstdint>
#include <cstring>

namespace
{
// The source names and lines of the start-up messages are part of what the
// log shows players and tools; they stay fixed whatever this file looks like.
const char* const kManagerSourceFile = "Runtime/Audio/AudioManager";
const char* const kCallbackSourceFile = "Runtime/Audio/AudioManager.Callbacks";
const int kDeviceChangeLine = 26;
const int kCreateLine = 114;
const int kStreamBufferLine = 147;
const int kCallbackLine = 158;
const int kRolloffCallbackLine = 172;
const int kMasterGroupLine = 183;
// Indexed like the groups array in InitFMOD: spare, effects, dry. Reordering one without the other
// makes the log name the wrong line.
const int kChannelGroupLines[3] = { 193, 203, 213 };
const int kNoSoundLine = 328;
const int kDriverCapsLine = 345;
const int kSpeakerModeLine = 364;
const int kDSPBufferLine = 386;
const int kInitLine = 414;

const char* const kInitializeFailed = "FMOD failed to initialize ... ";
const char* const kChannelGroupsFailed = "FMOD failed to setup channel groups ... ";

const int kKitChannelCount = 100;
const unsigned kStreamFileBufferBytes = 64000;
const int kDSPBufferCount = 4;
const float kMinimumRolloffDistance = 0.000001f;
// Frames decoded at a time for the streams of external sources.
const unsigned kDownloadDecodeFrames = 16384;
// Counted in sample frames, so the time covered depends on the rate: at 44100 Hz 4096 frames last
// about 93 ms, and the 16384 used for downloads about 372 ms.
const unsigned kPCMDecodeFrames = 4096;

// What the kit's output is told about the device's other audio (the audio
// category and routing of the phone); the kit's outputs here ignore it.
struct IOSDriverData
{
    UInt32 audioCategory;
    UInt8 forceSpeakerOutput;
    UInt8 mixWithOthers;
    UInt16 padding;
};
// 4 + 1 + 1 + 2 bytes; the named padding lets InitOutput set the whole record to known values.
static_assert(sizeof(IOSDriverData) == 8, "the kit reads an 8-byte record");

const UInt32 kAmbientSound = 1;
const UInt32 kSoloAmbientSound = 2;

// Read while InitOutput runs, so settings given after the start take effect at the next InitFMOD.
AudioOutputSettings gOutputSettings;

bool IsWavWriter(FMOD_OUTPUTTYPE output)
{
    return output == FMOD_OUTPUTTYPE_WAVWRITER || output == FMOD_OUTPUTTYPE_WAVWRITER_NRT;
}

// Calls update (Behaviour::Update or FixedUpdate) on every behaviour of the
// list, taking the next node only after the call returned.
template<class T>
void UpdateAll(List<T>& list, void (Behaviour::*update)())
{
    // The end is tested afresh after each call, so a behaviour that joins at the back during the
    // pass is still reached in it. Stepping on from the current node needs that node to be in the
    // list when its call returns.
    for (typename List<T>::iterator it = list.begin(); it != list.end();)
    {
        T& behaviour = **it;
        (behaviour.*update)();
        ++it;
    }
}
} // namespace

void SetAudioOutputSettings(const AudioOutputSettings& settings)
{
    gOutputSettings = settings;
}

const AudioOutputSettings& GetAudioOutputSettings()
{
    return gOutputSettings;
}

AudioManager* GetAudioManagerPtr()
{
    // Null while the manager table has no audio manager, so callers test the result.
    return static_cast<AudioManager*>(GetManagerFromTableOrNull(kAudioManager));
}

FMOD::System* GetAudioSystem()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr ? manager->GetFMODSystem() : nullptr;
}

AudioManager::AudioManager(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode)
    , m_Volume(1.0f)
    , m_AppliedVolume(1.0f)
    , m_SpeedOfSound(347.0f)
    , m_DopplerFactor(1.0f)
    , m_PauseState(kAudioRunning)
    , m_System(nullptr)
    , m_MasterGroup(nullptr)
    , m_EffectsGroup(nullptr)
    , m_DryGroup(nullptr)
    , m_SpareGroup(nullptr)
    , m_SpeakerModeSetting(FMOD_SPEAKERMODE_STEREO)
    , m_AppliedSpeakerMode(FMOD_SPEAKERMODE_STEREO)
    , m_DriverCaps(0)
    , m_DriverSpeakerMode(FMOD_SPEAKERMODE_STEREO)
    , m_RolloffScale(1.0f)
    , m_DSPBufferSize(0)
    , m_LastError(FMOD_OK)
{
}

AudioManager::~AudioManager()
{
    // CloseFMOD comes first because the sources, filters, zones and clips must give up their kit
    // objects while the system still exists. It leaves m_System set, and the release below then
    // frees the system itself.
    CloseFMOD();
    if (m_System != nullptr)
        m_System->release();
    m_System = nullptr;
    m_Sources.clear();
    m_PausedSources.clear();
    m_Listeners.clear();
    m_ScheduledSources.clear();
    m_ReverbZones.clear();
}

IMPLEMENT_OBJECT_CLASS(AudioManager)

// ---- Start-up and shutdown ----

void AudioManager::RecordError(FMOD_RESULT result)
{
    m_LastError = result;
    m_LastErrorString = FMOD_ErrorString(result);
}

void AudioManager::RecordAndLog(FMOD_RESULT result, const char* prefix, int line, bool warning)
{
    // Has to run before the message is built, which takes its text from m_LastErrorString.
    RecordError(result);
    const std::string message = std::string(prefix) + m_LastErrorString;
    LogDebugMessage(message.c_str(), 0, kManagerSourceFile, line, warning ? kScriptingWarning : kError, 0);
}

bool AudioManager::InitFMOD()
{
    FMOD_Debug_SetLevel(0);
    // CloseFMOD closes the system but keeps the pointer, so a reload skips the creation and
    // initializes the same system again.
    if (m_System == nullptr)
    {
        const FMOD_RESULT result = FMOD_System_Create(&m_System);
        if (result != FMOD_OK)
        {
            m_System = nullptr;
            RecordAndLog(result, kInitializeFailed, kCreateLine);
            return false;
        }
    }
    // Output, sample rate, buffer size and speaker mode must be set before the kit's init, which
    // InitOutput calls last. The channel groups below need the initialized system.
    if (!InitOutput())
        return false;

    FMOD_RESULT result = m_System->setStreamBufferSize(kStreamFileBufferBytes, FMOD_TIMEUNIT_RAWBYTES);
    if (result != FMOD_OK)
    {
        RecordAndLog(result, kInitializeFailed, kStreamBufferLine);
        return false;
    }
    result = m_System->setCallback(&AudioManager::SystemCallback);
    if (result != FMOD_OK)
    {
        RecordAndLog(result, "FMOD failed to setup system callbacks ... ", kCallbackLine);
        return false;
    }
    result = m_System->set3DRolloffCallback(&AudioManager::RolloffCallback);
    if (result != FMOD_OK)
    {
        RecordAndLog(result, "FMOD failed to setup channel callbacks ... ", kRolloffCallbackLine);
        return false;
    }
    result = m_System->getMasterChannelGroup(&m_MasterGroup);
    if (result != FMOD_OK)
    {
        RecordAndLog(result, kChannelGroupsFailed, kMasterGroupLine);
        return false;
    }
    // Keep this order in step with kChannelGroupLines, which gives each group's failure its line
    // in the log.
    FMOD::ChannelGroup** groups[3] = { &m_SpareGroup, &m_EffectsGroup, &m_DryGroup };
    for (int i = 0; i < 3; ++i)
    {
        result = m_System->createChannelGroup(nullptr, groups[i]);
        if (result != FMOD_OK)
        {
            RecordAndLog(result, kChannelGroupsFailed, kChannelGroupLines[i]);
            return false;
        }
    }
    // Both groups play through the master, so the volume Awake sets there scales them together.
    // Listener filters hang on the effects group alone, so what plays in the dry group does not
    // pass through them.
    m_MasterGroup->addGroup(m_DryGroup);
    m_MasterGroup->addGroup(m_EffectsGroup);
    m_SpareGroup->setVolume(1.0f);
    // InitOutput may have stored a smaller mode that the driver can manage. Storing the wanted
    // mode here makes Awake's comparison ask whether the setting has changed; with the smaller
    // mode left in place, each Awake on such a driver would reload the kit.
    m_AppliedSpeakerMode = m_SpeakerModeSetting;
    return true;
}

bool AudioManager::InitOutput()
{
    // The platform's choice of output comes before the driver query: the
    // offline outputs always have their one driver.
    const AudioOutputSettings& platform = gOutputSettings;
    if (platform.output != FMOD_OUTPUTTYPE_AUTODETECT)
        m_System->setOutput(platform.output);
    if (platform.sampleRate != 0)
        m_System->setSoftwareFormat(platform.sampleRate, FMOD_SOUND_FORMAT_PCMFLOAT, 0);
    // The platform's length is a fallback for a manager without its own. With a platform length of
    // 1024 and m_DSPBufferSize 0 the kit gets 1024; with m_DSPBufferSize 256 this call is skipped
    // and the one further down sets 256.
    if (platform.dspBufferLength != 0 && m_DSPBufferSize == 0)
        m_System->setDSPBufferSize(platform.dspBufferLength, kDSPBufferCount);

    // A driver query that fails counts as no driver.
    int drivers = 0;
    if (m_System->getNumDrivers(&drivers) != FMOD_OK)
        drivers = 0;
    FMOD_RESULT result;
    if (drivers == 0)
    {
        // Said once per process: the game goes on as it would with sound.
        static bool told = false;
        if (!told)
        {
            told = true;
            ConsolePrintf("No sound output device: the player mixes silently.\n");
        }
        // With the silent output chosen, the driver queries and init below go on as usual, so
        // sounds and channels can still be created.
        result = m_System->setOutput(FMOD_OUTPUTTYPE_NOSOUND);
        if (result != FMOD_OK)
        {
            RecordAndLog(result, "FMOD failed to initialize nosound device... ", kNoSoundLine);
            return false;
        }
    }

    int driver = 0;
    m_System->getDriver(&driver);
    result = m_System->getDriverCaps(driver, &m_DriverCaps, nullptr, nullptr, &m_DriverSpeakerMode);
    if (result != FMOD_OK)
    {
        RecordAndLog(result, "FMOD failed to get driver capabilities ... ", kDriverCapsLine);
        return false;
    }

    m_AppliedSpeakerMode = m_SpeakerModeSetting;
    // The kit's enum runs from fewer to more speakers over the common modes, so the smaller value
    // wins: a 5.1 setting on a stereo driver gives stereo. Pro Logic is exempt because its
    // surround is encoded into two channels, although its value is higher than stereo's.
    if (m_DriverSpeakerMode < m_SpeakerModeSetting && m_SpeakerModeSetting != FMOD_SPEAKERMODE_PROLOGIC)
        m_AppliedSpeakerMode = m_DriverSpeakerMode;
    // A refusal here is logged as a warning and the start goes on, unlike the other failures in
    // this method.
    result = m_System->setSpeakerMode(static_cast<FMOD_SPEAKERMODE>(m_AppliedSpeakerMode));
    if (result != FMOD_OK)
        RecordAndLog(result, "FMOD failed to set speaker mode ... ", kSpeakerModeLine, true);

    const PlayerSettings* settings = GetPlayerSettingsPtr();
    const bool overrideIPodMusic = settings != nullptr && settings->GetOverrideIPodMusic();
    IOSDriverData driverData;
    // The category and the mix flag are set as a pair: overriding the iPod music means the solo
    // category with mixing off, otherwise ambient with mixing on. Missing player settings count as
    // no override.
    driverData.audioCategory = overrideIPodMusic ? kSoloAmbientSound : kAmbientSound;
    driverData.forceSpeakerOutput = 0;
    driverData.mixWithOthers = overrideIPodMusic ? 0 : 1;
    driverData.padding = 0;

    if (m_DSPBufferSize != 0)
    {
        result = m_System->setDSPBufferSize(static_cast<unsigned>(m_DSPBufferSize), kDSPBufferCount);
        if (result != FMOD_OK)
        {
            RecordAndLog(result, "FMOD failed to set DSP Buffer size ... ", kDSPBufferLine);
            return false;
        }
    }

    // The WAV writers take their file where the phone's output takes its record.
    void* extraDriverData = &driverData;
    if (IsWavWriter(platform.output))
        extraDriverData = const_cast<char*>(platform.wavPath.c_str());
    // The last step, since the output, format, buffer and speaker settings above must be in place
    // before the kit opens its device.
    result = m_System->init(kKitChannelCount, FMOD_INIT_NORMAL, extraDriverData);
    if (result != FMOD_OK)
    {
        RecordAndLog(result, kInitializeFailed, kInitLine);
        return false;
    }
    return true;
}

void AudioManager::Awake(int mode)
{
    Super::Awake(mode);
    if (m_System == nullptr)
    {
        InitFMOD();
        m_PauseState = kAudioRunning;
        if (m_System == nullptr)
            return;
    }
    // Reached on later Awakes too, so a changed speaker mode setting is picked up here by a full
    // restart of the kit.
    if (m_AppliedSpeakerMode != m_SpeakerModeSetting)
    {
        ReloadFMOD();
        if (m_System == nullptr)
            return;
    }
    m_AppliedVolume = m_Volume;
    FMOD::ChannelGroup* master = nullptr;
    if (m_System->getMasterChannelGroup(&master) == FMOD_OK && master != nullptr)
        master->setVolume(m_Volume);
    // Sent again on each Awake, after a possible reload. The 1.0 makes one world unit one metre
    // for the kit's Doppler calculation.
    m_System->set3DSettings(m_DopplerFactor, 1.0f, m_RolloffScale);
}

void AudioManager::ReloadFMOD()
{
    // The order matters: the old kit objects go first, then the groups are made anew, and only
    // then can clips, filters and reverbs be rebuilt on them. Filters are put back for the
    // listeners in the list; one that is not enabled does it in its own AddToManager.
    CloseFMOD();
    InitFMOD();
    std::vector<Object*> clips;
    Object::FindAllDerivedObjects(AudioClip::GetClassIDStatic(), &clips);
    for (Object* clip : clips)
        static_cast<AudioClip*>(clip)->Reload();
    for (List<AudioListener>::iterator it = m_Listeners.begin(); it != m_Listeners.end(); ++it)
        (*it)->ApplyFilters();
    for (List<Behaviour>::iterator it = m_ReverbZones.begin(); it != m_ReverbZones.end(); ++it)
        static_cast<AudioReverbZone*>(it->GetData())->CreateReverb();
}

void AudioManager::CloseFMOD()
{
    if (m_System == nullptr)
        return;
    // Searches all objects instead of walking the manager's lists, because a source that is
    // paused, scheduled or disabled is not in m_Sources and may still hold kit objects.
    std::vector<Object*> objects;
    Object::FindAllDerivedObjects(AudioSource::GetClassIDStatic(), &objects);
    for (Object* source : objects)
        static_cast<AudioSource*>(source)->ReleaseKitObjects();
    objects.clear();
    Object::FindAllDerivedObjects(AudioListener::GetClassIDStatic(), &objects);
    for (Object* listener : objects)
        static_cast<AudioListener*>(listener)->ReleaseFilterDSPs();
    objects.clear();
    Object::FindAllDerivedObjects(AudioReverbZone::GetClassIDStatic(), &objects);
    for (Object* zone : objects)
        static_cast<AudioReverbZone*>(zone)->ReleaseReverb();

    // The groups made by InitFMOD go before the master they were added to. Each pointer is
    // cleared, so a second close finds nothing to release and a failed start leaves no stale group
    // behind.
    FMOD::ChannelGroup** groups[4] = { &m_SpareGroup, &m_DryGroup, &m_EffectsGroup, &m_MasterGroup };
    for (FMOD::ChannelGroup** group : groups)
    {
        if (*group != nullptr)
            (*group)->release();
        *group = nullptr;
    }
    // Sounds go after the sources have released their kit objects, and before the close below.
    objects.clear();
    Object::FindAllDerivedObjects(AudioClip::GetClassIDStatic(), &objects);
    for (Object* clip : objects)
        static_cast<AudioClip*>(clip)->ReleaseSounds();
    // Closed but not released: InitFMOD can initialize the same system again, and the destructor
    // does the release.
    m_System->close();
}

FMOD_RESULT AudioManager::SystemCallback(FMOD::System* system, FMOD_SYSTEM_CALLBACKTYPE type, void*, void*)
{
    if (type != FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED)
        return FMOD_OK;
    int drivers = 0;
    const FMOD_RESULT counted = system->getNumDrivers(&drivers);
    if (counted != FMOD_OK)
        return counted;
    // With no device left there is nothing to switch to. A later change of the list calls back
    // again and is handled then.
    if (drivers == 0)
        return FMOD_OK;
    // Driver 0 is the system's default device, so the sound follows the player's current choice.
    const FMOD_RESULT result = system->setDriver(0);
    if (result != FMOD_OK)
    {
        const std::string message = Format("FMOD failed to initialize default device...(%s)", FMOD_ErrorString(result));
        LogDebugMessage(message.c_str(), 0, kCallbackSourceFile, kDeviceChangeLine, kError, 0);
    }
    return result;
}

// ---- Sounds and channels ----

FMOD::Sound* AudioManager::CreateSound(const char* nameOrData, FMOD_CREATESOUNDEXINFO info, FMOD_MODE mode, bool useHardware)
{
    // Read by the kit during the call only.
    const unsigned int softwareOnly = useHardware ? 0 : 1;
    // MPEG streams are first offered to the system decoder as audio queue sounds. The record was
    // passed by value, so the changes here do not reach the caller's copy.
    if ((mode & FMOD_CREATESTREAM) != 0)
    {
        if (info.suggestedsoundtype == FMOD_SOUND_TYPE_MPEG)
            info.suggestedsoundtype = FMOD_SOUND_TYPE_AUDIOQUEUE;
        info.systemdecoderpolicy = &softwareOnly;
    }
    if (m_System == nullptr)
    {
        RecordError(FMOD_ERR_UNINITIALIZED);
        return nullptr;
    }
    FMOD::Sound* sound = nullptr;
    FMOD_RESULT result = m_System->createSound(nameOrData, mode, &info, &sound);
    if (result == FMOD_ERR_FORMAT)
    {
        // The system decoder does not take every stream: the software one
        // decodes what it refuses.
        info.suggestedsoundtype = FMOD_SOUND_TYPE_MPEG;
        result = m_System->createSound(nameOrData, mode, &info, &sound);
    }
    if (result != FMOD_OK || sound == nullptr)
    {
        // A success without a sound is recorded as an internal error, so that a null return from
        // here leaves a matching last error.
        RecordError(result != FMOD_OK ? result : FMOD_ERR_INTERNAL);
        return nullptr;
    }
    // Looping is each channel's own: the source sets it per play.
    sound->setMode(FMOD_LOOP_OFF);
    return sound;
}

FMOD::Sound* AudioManager::CreateWWWSound(WWW* download, bool is3D, FMOD_SOUND_TYPE type, FMOD_SOUND_FORMAT format, int frequency,
                                          int channels)
{
    if (m_System == nullptr)
        return nullptr;
    // The kit checks cbsize to know the layout of the record, and zeroed fields mean its defaults.
    FMOD_CREATESOUNDEXINFO info;
    std::memset(&info, 0, sizeof(info));
    info.cbsize = sizeof(info);
    info.decodebuffersize = kDownloadDecodeFrames;
    info.format = format;
    info.defaultfrequency = frequency;
    info.numchannels = channels;
    info.suggestedsoundtype = type;
    info.userdata = download;
    info.useropen = &AudioClip::WWWOpenCallback;
    info.userclose = &AudioClip::WWWCloseCallback;
    info.userread = &AudioClip::WWWReadCallback;
    info.userseek = &AudioClip::WWWSeekCallback;
    FMOD_MODE mode = FMOD_CREATESTREAM | FMOD_SOFTWARE | (is3D ? FMOD_3D : FMOD_2D) | FMOD_3D_CUSTOMROLLOFF | FMOD_LOOP_NORMAL;
    // MPEG data may start with bytes that are not a frame, so the kit is allowed to search for the
    // first one. Other types skip the tag search, and raw data is opened with the format, rate and
    // channel count given above because it has no header to read them from.
    if (type == FMOD_SOUND_TYPE_MPEG)
        mode |= FMOD_MPEGSEARCH;
    else
        mode |= FMOD_IGNORETAGS | (type == FMOD_SOUND_TYPE_RAW ? FMOD_OPENRAW : 0);
    FMOD::Sound* sound = nullptr;
    // The download pointer travels in the name argument, which the kit hands to the open callback
    // in place of a file name. It is no string, and is valid here because all the file access goes
    // through the user callbacks.
    const FMOD_RESULT result = m_System->createSound(reinterpret_cast<const char*>(download), mode, &info, &sound);
    return FinishExternalSound(result, sound);
}

FMOD::Sound* AudioManager::CreatePCMStreamSound(AudioClip& clip, bool is3D)
{
    if (m_System == nullptr)
        return nullptr;
    FMOD_CREATESOUNDEXINFO info;
    std::memset(&info, 0, sizeof(info));
    info.cbsize = sizeof(info);
    info.decodebuffersize = kPCMDecodeFrames;
    info.format = FMOD_SOUND_FORMAT_PCM16;
    info.length = 0;
    info.numchannels = clip.GetChannelCount();
    info.defaultfrequency = clip.GetFrequency();
    info.pcmreadcallback = &AudioClip::PCMReadCallback;
    // The read callback finds its clip through this pointer, so the clip must outlive the sound.
    // CloseFMOD has each clip release its sounds before the kit closes.
    info.userdata = &clip;
    const FMOD_MODE mode = FMOD_3D_CUSTOMROLLOFF | FMOD_IGNORETAGS | FMOD_OPENUSER | FMOD_CREATESTREAM | FMOD_SOFTWARE | FMOD_LOOP_NORMAL |
                           (is3D ? FMOD_3D : FMOD_2D);
    FMOD::Sound* sound = nullptr;
    // With FMOD_OPENUSER there is no file and the name stays null: the samples come from the read
    // callback, in the format, rate and channel count given above.
    const FMOD_RESULT result = m_System->createSound(nullptr, mode, &info, &sound);
    return FinishExternalSound(result, sound);
}

FMOD::Sound* AudioManager::FinishExternalSound(FMOD_RESULT result, FMOD::Sound* sound)
{
    if (result != FMOD_OK || sound == nullptr)
    {
        RecordError(result != FMOD_OK ? result : FMOD_ERR_INTERNAL);
        return nullptr;
    }
    // Both kinds of external sound are opened with FMOD_LOOP_NORMAL, so without this line they
    // would repeat by default.
    sound->setMode(FMOD_LOOP_OFF);
    return sound;
}
FMOD::Channel* AudioManager::PlaySound(FMOD::Sound* sound, bool paused)
{
    if (m_System == nullptr || sound == nullptr)
        return nullptr;
    FMOD::Channel* channel = nullptr;
    // The kit picks the channel. Starting it paused gives the caller time to set volume, position
    // or delay before anything is heard.
    const FMOD_RESULT result = m_System->playSound(FMOD_CHANNEL_FREE, sound, paused, &channel);
    if (result != FMOD_OK)
    {
        RecordError(result);
        return nullptr;
    }
    return channel;
}

// ---- Lists ----

void AudioManager::AddAudioSource(AudioSource& source)
{
    m_Sources.push_back(source.GetListNode());
}

void AudioManager::RemoveAudioSource(AudioSource& source)
{
    // A source waiting for its start is linked through the schedule node and not the list node, so
    // both are unlinked. Otherwise Update would still start a removed source.
    source.GetScheduleNode().RemoveFromList();
    source.GetListNode().RemoveFromList();
}

void AudioManager::ScheduleSource(AudioSource& source, UInt32 delayLow, UInt32 delayHigh, UInt32 unused)
{
    // Out of the playing list until Update sets the start, so the source is not stepped while it
    // waits. Update links it back before it steps the sources, hence it is stepped in that same
    // frame.
    source.GetListNode().RemoveFromList();
    AudioScheduleNode& node = source.GetScheduleNode();
    node.delayLow = delayLow;
    node.delayHigh = delayHigh;
    node.unused = unused;
    m_ScheduledSources.push_back(node);
}

void AudioManager::AddAudioListener(AudioListener& listener)
{
    m_Listeners.push_back(listener.GetListNode());
}

void AudioManager::RemoveAudioListener(AudioListener& listener)
{
    listener.GetListNode().RemoveFromList();
}

void AudioManager::AddReverbZone(ListNode<Behaviour>& zone)
{
    m_ReverbZones.push_back(zone);
}

void AudioManager::RemoveReverbZone(ListNode<Behaviour>& zone)
{
    zone.RemoveFromList();
}

AudioListener* AudioManager::GetAudioListener()
{
    return m_Listeners.empty() ? nullptr : m_Listeners.back().GetData();
}

void AudioManager::UpdateListenerAttributes(const FMOD_VECTOR& position, const FMOD_VECTOR& velocity, const FMOD_VECTOR& up,
                                            const FMOD_VECTOR& forward)
{
    // The kit takes forward before up, the reverse of this method's own parameters. Both are
    // vectors of the same type, so a swap would compile and turn the listener's orientation wrong.
    if (m_System != nullptr)
        m_System->set3DListenerAttributes(0, &position, &velocity, &forward, &up);
}

int AudioManager::GetAutomaticUpdateMode(Quarn::GameObject* gameObject)
{
    const int kRigidbodyClassID = 54;
    // Climbs from the object to its root and stops at the first rigidbody: a listener on a child
    // of a moving body gets 1 although it has no body itself. A null object, or a chain without a
    // body, ends in 2.
    while (gameObject != nullptr)
    {
        if (gameObject->QueryComponentByClassID(kRigidbodyClassID) != nullptr)
            return 1;
        Transform* transform = gameObject->QueryComponent<Transform>();
        Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
        gameObject = parent != nullptr ? parent->GetGameObjectPtr() : nullptr;
    }
    return 2;
}

// ---- The player loop's calls ----

void AudioManager::Update()
{
    if (m_System == nullptr)
        return;

    // One clock reading for every start of the frame, under the lock that
    // keeps the mixer from moving on before the last of them is set.
    m_System->lockDSP();
    unsigned int clockHigh = 0;
    unsigned int clockLow = 0;
    m_System->getDSPClock(&clockHigh, &clockLow);
    for (List<AudioSource>::iterator it = m_ScheduledSources.begin(); it != m_ScheduledSources.end(); ++it)
    {
        AudioSource& source = **it;
        const AudioScheduleNode& node = static_cast<const AudioScheduleNode&>(*it);
        FMOD::Channel* channel = source.GetChannel();
        if (channel != nullptr)
        {
            // A source without a delay gets no start clock and begins as soon as it is unpaused
            // below.
            if (node.delayLow != 0 || node.delayHigh != 0)
            {
                // The 64-bit clock comes in two 32-bit halves, and a wrapped low half is smaller
                // than what it started from. With clockLow 4294967000 and delayLow 1000, startLow
                // is 704, so carry is 1 and goes into the high half.
                const UInt32 startLow = clockLow + node.delayLow;
                const UInt32 carry = startLow < clockLow ? 1 : 0;
                channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, clockHigh + node.delayHigh + carry, startLow);
            }
            // Comes after the delay is set, so the channel cannot sound ahead of its start. A
            // source that is itself paused stays so.
            channel->setPaused(source.GetPausedFlag());
        }
        m_Sources.push_back(source.GetListNode());
    }
    m_System->unlockDSP();
    // Unlinks the schedule nodes after the loop, whose iterator still runs over them; the sources
    // are already back in m_Sources through their other node.
    m_ScheduledSources.clear();

    // Listeners go first, so the sources work with this frame's listener position. The kit's own
    // update comes last and applies what all three lists have set.
    UpdateAll(m_Listeners, &Behaviour::Update);
    UpdateAll(m_Sources, &Behaviour::Update);
    UpdateAll(m_ReverbZones, &Behaviour::Update);
    m_System->update();
}

void AudioManager::FixedUpdate()
{
    if (m_System == nullptr)
        return;
    // Reverb zones are stepped per frame only. The kit is not updated here either: what the fixed
    // step sets is taken up by the next Update.
    UpdateAll(m_Listeners, &Behaviour::FixedUpdate);
    UpdateAll(m_Sources, &Behaviour::FixedUpdate);
}

void AudioManager::SetPause(int state)
{
    m_PauseState = state;
    if (state == kAudioPaused)
    {
        for (List<AudioSource>::iterator it = m_Sources.begin(); it != m_Sources.end();)
        {
            // The iterator moves on first, because the push_back below puts this same node into
            // another list. Sources that are not playing stay where they are, so a resume does not
            // start them.
            AudioSource& source = **it++;
            if (!source.IsPlaying())
                continue;
            source.Pause();
            m_PausedSources.push_back(source.GetListNode());
        }
    }
    else if (state != 1)
    {
        for (List<AudioSource>::iterator it = m_PausedSources.begin(); it != m_PausedSources.end();)
        {
            // Steps on before Play, so the loop does not depend on the source's node staying in
            // this list. State 1 is stored without touching the sources, and does not get here.
            AudioSource& source = **it++;
            source.Play(0);
        }
    }
}

float AudioManager::RolloffCallback(FMOD::Channel* channel, float distance)
{
    void* userData = nullptr;
    if (channel == nullptr || channel->getUserData(&userData) != FMOD_OK || userData == nullptr)
        return 0.0f;
    // The low bit tells the two kinds of user data apart. Aligned objects have even addresses, so
    // a set bit marks a OneShot record: 0x1001 stands for the record at 0x1000, whose source is
    // used. An even value is the source itself.
    const std::uintptr_t word = reinterpret_cast<std::uintptr_t>(userData);
    AudioSource* source = (word & 1u) != 0 ? reinterpret_cast<AudioSource::OneShot*>(word & ~std::uintptr_t{ 1 })->source
                                           : static_cast<AudioSource*>(userData);
    if (source == nullptr)
        return 0.0f;

    const float minDistance = source->GetMinDistance();
    const float maxDistance = source->GetMaxDistance();
    const AudioManager* manager = GetAudioManagerPtr();
    const float scale = manager != nullptr ? manager->GetRolloffScale() : 1.0f;
    switch (source->GetRolloffMode())
    {
    case AudioSource::kRolloffLinear:
    {
        // Falls evenly from 1 at the minimum to 0 at the maximum: with 1 and 11, a distance of 6
        // gives 5 / 10 = 0.5. Equal distances would divide by zero, so an empty range gives full
        // volume.
        const float range = maxDistance - minDistance;
        return range > 0.0f ? (maxDistance - distance) / range : 1.0f;
    }
    case AudioSource::kRolloffLogarithmic:
        // The scale stretches just the part beyond the minimum distance. With minimum 1, scale 2
        // and distance 3 the result is 1 + 2 * 2 = 5, so the gain is 1 / 5 = 0.2 instead of 1 / 3.
        if (minDistance < distance && scale != 1.0f)
            distance = minDistance + scale * (distance - minDistance);
        // Keeps the division below from a zero divisor when the source sits right at the listener.
        if (distance < kMinimumRolloffDistance)
            distance = kMinimumRolloffDistance;
        return minDistance / distance;
    case AudioSource::kRolloffCustom:
    {
        AnimationCurve& curve = source->GetCustomRolloffCurve();
        const std::pair<float, float> range = curve.GetRange();
        // Held inside the curve's range: for keys from 1 to 50, a distance of 80 reads the value
        // at 50 and 0.5 the value at 1.
        const float t = distance < range.first ? range.first : (distance <= range.second ? distance : range.second);
        return curve.Evaluate(t);
    }
    default:
        return 1.0f;
    }
}
