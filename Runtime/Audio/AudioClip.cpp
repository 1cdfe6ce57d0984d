#include "Runtime/Audio/AudioClip.h"

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Misc/Player/WWW.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/ResourceImage.h"
#include "Runtime/Serialize/TransferFunctions/BinaryReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/BinaryWriteTransfer.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <cstring>
#include <limits>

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

// What a PCM-fed clip plays: mono at 22050 samples per second.
const int kPCMSourceFrequency = 22050;
const int kPCMSourceChannels = 1;

// The kit's read position in a download, made by the open callback.
struct DownloadReadState
{
    WWW* download;
    UInt32 position;
    UInt32 fileSize;
};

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
    if (m_Download != nullptr)
        m_Download->Release();
    m_Download = nullptr;
}

void AudioClip::TransferAudioData(BinaryReadTransfer& transfer)
{
    if (m_Stream == kStreamFromDisc)
        transfer.SelectResourceImage(kStreamingResourceImage);
    CacheWrapReader& reader = transfer.GetCachedReader();
    m_StreamPath.clear();
    m_StreamFile.reset();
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
    const std::shared_ptr<StreamedFile>& file = reader.GetSelectedResourceImage()->GetStreamedFile();
    if (!transfer.DidReadFail() && reader.GetResourceImageRange(static_cast<int>(offset), static_cast<int>(size), range))
    {
        // Bytes past the file's end are the cut file's fault, not a clip the
        // kit cannot decode: the clip plays nothing, and the file is named.
        if (file != nullptr && static_cast<SInt64>(offset) + size > file->length)
        {
            if (file->TakeFaultToName())
                ErrorString(Format("The streaming resource image \"%s\" is damaged: it is %lld bytes long, but the audio clip \"%s\" is stored at bytes %u to %llu of it.",
                                   file->path.c_str(), static_cast<long long>(file->length), GetName(), offset,
                                   static_cast<unsigned long long>(offset) + size));
        }
        else
        {
            m_StreamOffset = offset;
            m_StreamSize = size;
            m_StreamPath = range.path;
            m_StreamFile = file;
        }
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
    // Bytes streamed from a file of the build that the kit cannot decode are
    // the file's damage: it is named, once for all its clips.
    if (!m_DecodeFailureReported && m_StreamFile == nullptr)
        ErrorStringObject(Format("Audio clip \"%s\" could not be decoded: %s", GetName(), manager.GetLastError().c_str()), this);
    else if (!m_DecodeFailureReported && m_StreamFile->TakeFaultToName())
        ErrorStringObject(Format("The streaming resource image \"%s\" is damaged: the audio clip \"%s\" stored in it could not be decoded: %s",
                                 m_StreamFile->path.c_str(), GetName(), manager.GetLastError().c_str()),
                          this);
    m_DecodeFailureReported = true;
    return nullptr;
}

bool AudioClip::LoadSound()
{
    ReleaseSounds();
    const FMOD_MODE mode = GetSoundMode();
    FMOD::Sound* sound = m_External ? CreateExternalSound() : CreateSound(mode);
    if (sound == nullptr)
        return false;
    m_Sound = sound;
    m_LoadState = 0;
    const bool stream = !m_External && (mode & FMOD_CREATESTREAM) != 0;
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
    if ((m_Download == nullptr && m_PCMSource == nullptr) || m_LoadState == 0)
        return true;
    // A download that was not complete, or a kit that refused, is tried again
    // at every play.
    if (LoadSound() && m_Sound != nullptr)
    {
        m_LoadState = 0;
        return true;
    }
    m_LoadState = 3;
    return false;
}

FMOD::Channel* AudioClip::CreateChannel()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr)
        return nullptr;
    const FMOD_MODE mode = GetSoundMode();
    FMOD::Channel* channel = nullptr;
    if (m_External)
        channel = manager->PlaySound(m_Sound, true);
    else if ((mode & FMOD_CREATESTREAM) != 0 && !m_UseHardware)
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
    // A PCM source has no end the kit could know.
    if (m_PCMSource != nullptr || m_Sound == nullptr)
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

// ---- External sources ----

void AudioClip::SetDownload(WWW* download)
{
    if (download != nullptr)
        download->Retain();
    if (m_Download != nullptr)
        m_Download->Release();
    m_Download = download;
    m_External = m_Download != nullptr || m_PCMSource != nullptr;
}

void AudioClip::SetPCMSource(void* source)
{
    m_PCMSource = source;
    m_External = m_Download != nullptr || m_PCMSource != nullptr;
}

void AudioClip::QueuePCM(const void* bytes, size_t count)
{
    const UInt8* begin = static_cast<const UInt8*>(bytes);
    Mutex::AutoLock lock(m_QueueMutex);
    m_PCMQueue.insert(m_PCMQueue.end(), begin, begin + count);
}

size_t AudioClip::GetQueuedPCMBytes()
{
    Mutex::AutoLock lock(m_QueueMutex);
    return m_PCMQueue.size();
}

FMOD::Sound* AudioClip::CreateExternalSound()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr)
        return nullptr;
    if (m_Download != nullptr)
    {
        // The kit reads the bytes in place: only a finished download holds still.
        if (m_Download->GetProgress() != 1.0f)
            return nullptr;
        return manager->CreateWWWSound(m_Download, m_3D, static_cast<FMOD_SOUND_TYPE>(m_Type), static_cast<FMOD_SOUND_FORMAT>(m_Format),
                                       m_Frequency, m_Channels);
    }
    if (m_PCMSource != nullptr)
    {
        m_Frequency = kPCMSourceFrequency;
        m_Channels = kPCMSourceChannels;
        return manager->CreatePCMStreamSound(*this, m_3D);
    }
    return nullptr;
}

bool AudioClip::ReadPCMQueue(AudioClip* clip, void* destination, unsigned int count)
{
    Mutex::AutoLock lock(clip->m_QueueMutex);
    if (clip->m_PCMQueue.size() < count)
        return false;
    std::memcpy(destination, clip->m_PCMQueue.data(), count);
    clip->m_PCMQueue.erase(clip->m_PCMQueue.begin(), clip->m_PCMQueue.begin() + count);
    return true;
}

FMOD_RESULT AudioClip::PCMReadCallback(FMOD::Sound* sound, void* data, unsigned int length)
{
    void* userData = nullptr;
    if (sound == nullptr || sound->getUserData(&userData) != FMOD_OK || userData == nullptr)
        return FMOD_ERR_NOTREADY;
    return ReadPCMQueue(static_cast<AudioClip*>(userData), data, length) ? FMOD_OK : FMOD_ERR_NOTREADY;
}

FMOD_RESULT AudioClip::WWWOpenCallback(const char* name, int, unsigned int* fileSize, void** handle, void** userData)
{
    if (name == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    WWW* download = reinterpret_cast<WWW*>(const_cast<char*>(name));
    download->LockPartialData();
    const size_t received = download->GetPartialSize();
    if (received == 0)
    {
        download->UnlockPartialData();
        return FMOD_ERR_NOTREADY;
    }
    // The size the download will have, judged from how far it got. A
    // download that does not know its progress is taken as what arrived.
    const double progress = download->GetProgress();
    double estimate = progress > 0.0 ? (1.0 / progress) * static_cast<double>(received) : static_cast<double>(received);
    estimate = std::min(estimate, static_cast<double>(std::numeric_limits<UInt32>::max()));
    DownloadReadState* state = new DownloadReadState{ download, 0, static_cast<UInt32>(estimate) };
    if (fileSize != nullptr)
        *fileSize = state->fileSize;
    if (userData != nullptr)
        *userData = state;
    if (handle != nullptr)
        *handle = download;
    download->UnlockPartialData();
    return FMOD_OK;
}

FMOD_RESULT AudioClip::WWWCloseCallback(void* handle, void* userData)
{
    if (handle == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    delete static_cast<DownloadReadState*>(userData);
    return FMOD_OK;
}

FMOD_RESULT AudioClip::WWWReadCallback(void* handle, void* buffer, unsigned int size, unsigned int* bytesRead, void* userData)
{
    if (handle == nullptr || userData == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    DownloadReadState& state = *static_cast<DownloadReadState*>(userData);
    WWW* download = state.download;
    download->LockPartialData();
    const UInt8* data = download->GetPartialData();
    const size_t received = download->GetPartialSize();
    if (received < state.position)
    {
        download->UnlockPartialData();
        return FMOD_ERR_NOTREADY;
    }
    const unsigned int count = static_cast<unsigned int>(std::min<size_t>(received - state.position, size));
    if (count != 0)
        std::memcpy(buffer, data + state.position, count);
    if (bytesRead != nullptr)
        *bytesRead = count;
    state.position += count;
    download->UnlockPartialData();
    return count < size ? FMOD_ERR_FILE_EOF : FMOD_OK;
}

FMOD_RESULT AudioClip::WWWSeekCallback(void* handle, unsigned int position, void* userData)
{
    if (handle == nullptr || userData == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    DownloadReadState& state = *static_cast<DownloadReadState*>(userData);
    if (position > state.fileSize)
        return FMOD_ERR_FILE_COULDNOTSEEK;
    state.position = position;
    return FMOD_OK;
}
