#include "Runtime/Audio/AudioClip.h"

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/ResourceImage.h"
#include "Runtime/Serialize/TransferFunctions/BinaryReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/BinaryWriteTransfer.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <cstring>

namespace
{
const FMOD_MODE kBaseSoundMode = FMOD_3D_CUSTOMROLLOFF | FMOD_MPEGSEARCH | FMOD_SOFTWARE | FMOD_LOOP_NORMAL;

// The sound types the kit keeps compressed in memory; others stream from it.
bool KeepsCompressedSample(int type)
{
    switch (type)
    {
    case FMOD_SOUND_TYPE_AIFF:
    case FMOD_SOUND_TYPE_GCADPCM:
    case FMOD_SOUND_TYPE_IT:
    case FMOD_SOUND_TYPE_MOD:
    case FMOD_SOUND_TYPE_MPEG:
    case FMOD_SOUND_TYPE_S3M:
    case FMOD_SOUND_TYPE_WAV:
    case FMOD_SOUND_TYPE_XM:
    case FMOD_SOUND_TYPE_XMA:
        return true;
    default:
        return false;
    }
}

// Where a streamed image keeps its arrays: 16-byte steps, so that a reader
// may map them.
const size_t kResourceImageAlignment = 16;
} // namespace

AudioClip::AudioClip(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode)
    , m_Frequency(0)
    , m_Type(0)
    , m_Format(0)
    , m_Channels(0)
    , m_3D(true)
    , m_UseHardware(false)
    , m_BitsPerSample(0)
    , m_Stream(kDecompressOnLoad)
    , m_StreamOffset(0)
    , m_StreamSize(0)
    , m_Sound(nullptr)
    , m_LoadState(3)
{
}

AudioClip::~AudioClip()
{
    ReleaseSounds();
}

void AudioClip::TransferAudioData(BinaryReadTransfer& transfer)
{
    if (m_Stream == kStreamFromDisc)
        transfer.SelectResourceImage(kStreamingResourceImage);
    CacheWrapReader& reader = transfer.GetCachedReader();
    m_StreamPath.clear();
    m_StreamOffset = 0;
    m_StreamSize = 0;
    if (reader.GetSelectedResourceImage() == nullptr)
    {
        transfer.Transfer(m_AudioData, "m_AudioData");
        transfer.Align();
        return;
    }
    // The bytes stay in the resource file; the kit reads them from there.
    UInt32 size = 0;
    UInt32 offset = 0;
    transfer.Transfer(size, "ri_size");
    transfer.Transfer(offset, "ri_offset");
    ResourceImageRange range;
    if (!transfer.DidReadFail() && reader.GetResourceImageRange(static_cast<int>(offset), static_cast<int>(size), range))
    {
        m_StreamOffset = offset;
        m_StreamSize = size;
        m_StreamPath = range.path;
    }
    reader.SetSelectedResourceImage(nullptr);
    FreeAudioData();
}

// A clip streamed from disc that is written with a streaming image at hand
// (the data tool writes every file so) puts its bytes there and keeps only
// their place, the form its read takes apart; written without one (a copy in
// memory, a test's round trip) it keeps the bytes in "m_AudioData".
void AudioClip::TransferAudioData(BinaryWriteTransfer& transfer)
{
    std::vector<UInt8>* image = m_Stream == kStreamFromDisc ? transfer.GetResourceImage(kStreamingResourceImage) : nullptr;
    if (image == nullptr)
    {
        transfer.Transfer(m_AudioData, "m_AudioData");
        transfer.Align();
        return;
    }
    image->resize((image->size() + kResourceImageAlignment - 1) & ~(kResourceImageAlignment - 1), 0);
    UInt32 offset = static_cast<UInt32>(image->size());
    UInt32 size = static_cast<UInt32>(m_AudioData.size());
    image->insert(image->end(), m_AudioData.begin(), m_AudioData.end());
    transfer.Transfer(size, "ri_size");
    transfer.Transfer(offset, "ri_offset");
}

IMPLEMENT_OBJECT_CLASS(AudioClip)

void AudioClip::Awake(int mode)
{
    Super::Awake(mode);
    if ((mode & kAwakeThreadAwakeDone) != 0)
        return;
    LoadSound();
}

void AudioClip::ThreadAwake()
{
    LoadSound();
}

void AudioClip::FreeAudioData()
{
    std::vector<UInt8>().swap(m_AudioData);
}

FMOD_MODE AudioClip::GetSoundMode() const
{
    FMOD_MODE mode = kBaseSoundMode | (m_3D ? FMOD_3D : FMOD_2D);
    if (!m_StreamPath.empty())
        return mode | FMOD_CREATESTREAM;
    mode |= FMOD_OPENMEMORY;
    if (m_Stream == kCompressedInMemory)
        mode |= KeepsCompressedSample(m_Type) ? FMOD_CREATECOMPRESSEDSAMPLE : FMOD_CREATESTREAM;
    return mode;
}

FMOD_CREATESOUNDEXINFO AudioClip::FillCreateSoundInfo() const
{
    FMOD_CREATESOUNDEXINFO info;
    std::memset(&info, 0, sizeof(info));
    info.cbsize = sizeof(info);
    info.suggestedsoundtype = static_cast<FMOD_SOUND_TYPE>(m_Type);
    info.format = static_cast<FMOD_SOUND_FORMAT>(m_Format);
    info.defaultfrequency = m_Frequency;
    info.numchannels = m_Channels;
    if (!m_StreamPath.empty())
    {
        info.length = m_StreamSize;
        info.fileoffset = m_StreamOffset;
    }
    else
        info.length = static_cast<unsigned int>(m_AudioData.size());
    return info;
}

FMOD::Sound* AudioClip::CreateSound(FMOD_MODE mode)
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr)
        return nullptr;
    if (!m_StreamPath.empty())
        return ReportDecodeFailure(manager->CreateSound(m_StreamPath.c_str(), FillCreateSoundInfo(), mode, m_UseHardware), *manager);
    if (m_AudioData.empty())
        return nullptr;
    FMOD::Sound* sound = ReportDecodeFailure(
        manager->CreateSound(reinterpret_cast<const char*>(m_AudioData.data()), FillCreateSoundInfo(), mode, m_UseHardware), *manager);
    // The kit keeps its own copy of a sample. Bytes the kit refused stay:
    // they are the clip's only data until it is read from its file again.
    if (sound != nullptr && (mode & FMOD_CREATESTREAM) == 0)
        FreeAudioData();
    return sound;
}

FMOD::Sound* AudioClip::ReportDecodeFailure(FMOD::Sound* sound, const AudioManager& manager)
{
    // Without a running audio system nothing was decoded: nothing to say. A clip
    // that keeps failing says so once, not at every play.
    if (sound != nullptr || manager.GetFMODSystem() == nullptr || manager.GetLastErrorCode() == FMOD_ERR_UNINITIALIZED)
    {
        m_DecodeFailureReported = false;
        return sound;
    }
    if (!m_DecodeFailureReported)
        ErrorStringObject(Format("Audio clip \"%s\" could not be decoded: %s", GetName(), manager.GetLastError().c_str()), this);
    m_DecodeFailureReported = true;
    return nullptr;
}

bool AudioClip::LoadSound()
{
    ReleaseSounds();
    const FMOD_MODE mode = GetSoundMode();
    FMOD::Sound* sound = CreateSound(mode);
    if (sound == nullptr)
        return false;
    m_Sound = sound;
    m_LoadState = 0;
    const bool stream = (mode & FMOD_CREATESTREAM) != 0;
    if (stream && !m_UseHardware)
        m_StreamInstances.emplace_back(sound, nullptr);
    sound->getFormat(nullptr, nullptr, &m_Channels, &m_BitsPerSample);
    float frequency = 0.0f;
    sound->getDefaults(&frequency, nullptr, nullptr, nullptr);
    m_Frequency = static_cast<int>(frequency);
    // A hardware-decoded stream is opened anew for every play.
    if (stream && m_UseHardware)
    {
        sound->release();
        m_Sound = nullptr;
    }
    return true;
}

bool AudioClip::Reload()
{
    if (m_AudioData.empty())
    {
        // Reading the object again awakes it, which loads its sound.
        PersistentManager* persistent = GetPersistentManagerPtr();
        if (persistent != nullptr && persistent->ReloadFromDisk(this) && (m_Sound != nullptr || !m_StreamInstances.empty()))
            return true;
    }
    return LoadSound();
}

bool AudioClip::ReadyToPlay()
{
    // Clips fed from downloads or PCM sources wait for their data here once
    // such sources exist; every other clip is ready.
    return true;
}

FMOD::Channel* AudioClip::CreateChannel()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr)
        return nullptr;
    const FMOD_MODE mode = GetSoundMode();
    FMOD::Channel* channel = nullptr;
    if ((mode & FMOD_CREATESTREAM) != 0 && !m_UseHardware)
        channel = CreateStreamChannel();
    else
    {
        if ((mode & FMOD_CREATESTREAM) != 0)
        {
            if (m_Sound != nullptr)
                m_Sound->release();
            m_Sound = CreateSound(mode);
        }
        channel = manager->PlaySound(m_Sound, true);
    }
    if (channel != nullptr)
        channel->setMode(m_3D ? FMOD_3D : FMOD_2D);
    return channel;
}

FMOD::Channel* AudioClip::CreateStreamChannel()
{
    AudioManager* manager = GetAudioManagerPtr();
    FMOD::System* system = manager != nullptr ? manager->GetFMODSystem() : nullptr;
    if (system == nullptr)
        return nullptr;
    for (std::pair<FMOD::Sound*, FMOD::Channel*>& instance : m_StreamInstances)
    {
        m_Sound = instance.first;
        if (instance.second != nullptr)
        {
            bool playing = false;
            if (instance.second->isPlaying(&playing) != FMOD_OK)
                playing = false;
            bool paused = false;
            if (instance.second->getPaused(&paused) == FMOD_OK)
            {
                if (!playing && !paused)
                    return instance.second;
                continue;
            }
        }
        // No channel yet, or its channel ended and the kit took it back.
        FMOD::Channel* channel = instance.second;
        const FMOD_CHANNELINDEX index = channel != nullptr ? FMOD_CHANNEL_REUSE : FMOD_CHANNEL_FREE;
        if (system->playSound(index, instance.first, true, &channel) != FMOD_OK)
            return nullptr;
        instance.second = channel;
        return channel;
    }
    // Every instance plays: one more sound for this play.
    FMOD::Sound* sound = CreateSound(GetSoundMode());
    if (sound == nullptr)
        return nullptr;
    FMOD::Channel* channel = manager->PlaySound(sound, true);
    if (channel == nullptr)
    {
        // A sound no instance holds would stay until the kit closes.
        sound->release();
        m_Sound = m_StreamInstances.empty() ? nullptr : m_StreamInstances.front().first;
        return nullptr;
    }
    m_Sound = sound;
    m_StreamInstances.emplace_back(sound, channel);
    return channel;
}

float AudioClip::GetLength() const
{
    if (m_Sound == nullptr)
        return 0.0f;
    unsigned int milliseconds = 0;
    if (m_Sound->getLength(&milliseconds, FMOD_TIMEUNIT_MS) != FMOD_OK)
        return 0.0f;
    return static_cast<float>(milliseconds) / 1000.0f;
}

void AudioClip::ReleaseSounds()
{
    if (!m_StreamInstances.empty())
    {
        for (std::pair<FMOD::Sound*, FMOD::Channel*>& instance : m_StreamInstances)
        {
            if (instance.second != nullptr)
                instance.second->stop();
            if (instance.first != nullptr)
                instance.first->release();
        }
        m_StreamInstances.clear();
    }
    else if (m_Sound != nullptr)
        m_Sound->release();
    m_Sound = nullptr;
}
