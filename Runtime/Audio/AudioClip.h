#pragma once

// The sound asset: the encoded audio of one sound as it was imported (a
// whole file in one of the kit's formats: WAV, AIFF, MPEG, Ogg, tracker
// modules), or, for a clip streamed from disc, the place of those bytes in
// the level's streaming resource file, with how the kit is to open it.
//
// Awakened after loading, the clip makes its kit sound: decompressed into
// memory (its bytes are then freed: the kit keeps its own copy), kept as a
// compressed sample, or streamed from memory or from the file. Sources ask
// the clip for a new, paused channel for every play. A stream plays on one
// channel at a time, so a clip streamed by the software decoder keeps one
// kit sound per simultaneous play and hands out the first idle one.
//
// Main thread, except ThreadAwake (the loading thread, for a clip read
// there). Lengths in seconds, frequencies in samples per second.

#include "External/AudioKit/AudioKit.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Threads/Mutex.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class AudioManager;
struct StreamedFile;
class BinaryReadTransfer;
class BinaryWriteTransfer;
class WWW;

class AudioClip : public NamedObject
{
    DECLARE_OBJECT_CLASS(AudioClip, NamedObject, 83)
public:
    // How the kit holds the sound (m_Stream).
    enum LoadType
    {
        kDecompressOnLoad = 0,
        kCompressedInMemory = 1,
        kStreamFromDisc = 2,
    };

    AudioClip(BaseAllocator* allocator, ObjectCreationMode mode);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // LoadSound, unless the loading thread already ran ThreadAwake (mode bit 2).
    void Awake(int mode) override;
    void ThreadAwake() override;

    // (Re)creates the kit sound from the bytes or the file region. False
    // when there is none; the kit's reason is the manager's last error.
    bool LoadSound();
    // LoadSound, first reading the object again from its file when its bytes
    // are gone (freed after an earlier load, or streamed from disc).
    bool Reload();
    // Whether a source may play the clip now.
    bool ReadyToPlay();
    // A new channel for one play: paused, with the clip's 2D or 3D mode; null
    // when the kit refuses (the manager's last error says why).
    FMOD::Channel* CreateChannel();
    // Seconds; 0 without a sound.
    float GetLength() const;
    // Releases every kit sound of the clip (stopping their channels).
    void ReleaseSounds();

    // The mode bits the clip's sounds are created with.
    FMOD_MODE GetSoundMode() const;
    // The creation info for the clip's sound.
    FMOD_CREATESOUNDEXINFO FillCreateSoundInfo() const;

    // Read back from the kit sound once one was made (0 before).
    int GetFrequency() const { return m_Frequency; }
    int GetChannelCount() const { return m_Channels; }
    int GetBitsPerSample() const { return m_BitsPerSample; }

    bool Is3D() const { return m_3D; }
    void Set3D(bool is3D) { m_3D = is3D; }
    bool GetUseHardware() const { return m_UseHardware; }
    void SetUseHardware(bool use) { m_UseHardware = use; }
    int GetLoadType() const { return m_Stream; }
    void SetLoadType(int loadType) { m_Stream = loadType; }
    int GetType() const { return m_Type; }
    void SetType(int type) { m_Type = type; }
    int GetFormat() const { return m_Format; }
    void SetFormat(int format) { m_Format = format; }
    // The encoded bytes (empty once the kit holds a sample, and for a clip
    // streamed from disc).
    const std::vector<UInt8>& GetAudioData() const { return m_AudioData; }
    void SetAudioData(std::vector<UInt8> bytes) { m_AudioData = std::move(bytes); }
    // Where the bytes of a clip streamed from disc lie; the path is empty for
    // every other clip.
    const std::string& GetStreamPath() const { return m_StreamPath; }
    UInt32 GetStreamOffset() const { return m_StreamOffset; }
    UInt32 GetStreamSize() const { return m_StreamSize; }
    FMOD::Sound* GetSound() const { return m_Sound; }
    // 0 loaded, 3 not loaded.
    int GetLoadState() const { return m_LoadState; }
    // The sounds (and their last channels) of a software-decoded stream.
    const std::vector<std::pair<FMOD::Sound*, FMOD::Channel*>>& GetStreamInstances() const { return m_StreamInstances; }

    // ---- External sources ----
    //
    // A clip may take its sound from a download (streamed through the kit's
    // file callbacks once the download is complete) or from a PCM source
    // that pushes 16-bit PCM into the clip's queue, which the kit drains
    // through its PCM read callback. Nothing in the player attaches either:
    // the two setters are the seam for tests and tools.

    // Takes a reference on download (releasing one held before) and marks
    // the clip external; null detaches. The sound is made by the next
    // LoadSound or ReadyToPlay.
    void SetDownload(WWW* download);
    WWW* GetDownload() const { return m_Download; }
    // Marks the clip external and fed from source (only tested for null);
    // null detaches.
    void SetPCMSource(void* source);
    void* GetPCMSource() const { return m_PCMSource; }
    bool IsExternal() const { return m_External; }
    // The producer's side of the PCM queue: appends bytes. Any thread.
    void QueuePCM(const void* bytes, size_t count);
    size_t GetQueuedPCMBytes();

    // Takes count bytes from the front of the queue into destination when
    // that many are queued (true), else takes nothing (false). Any thread.
    static bool ReadPCMQueue(AudioClip* clip, void* destination, unsigned int count);
    // The kit's callbacks of the external sounds.
    static FMOD_RESULT PCMReadCallback(FMOD::Sound* sound, void* data, unsigned int length);
    static FMOD_RESULT WWWOpenCallback(const char* name, int unicode, unsigned int* fileSize, void** handle, void** userData);
    static FMOD_RESULT WWWCloseCallback(void* handle, void* userData);
    static FMOD_RESULT WWWReadCallback(void* handle, void* buffer, unsigned int size, unsigned int* bytesRead, void* userData);
    static FMOD_RESULT WWWSeekCallback(void* handle, unsigned int position, void* userData);

protected:
    ~AudioClip() override;

private:
    // The stored bytes, or, read through a resource image, only their place
    // in it ("ri_size", "ri_offset").
    template<class TransferFunction>
    void TransferAudioData(TransferFunction& transfer);
    void TransferAudioData(BinaryReadTransfer& transfer);
    void TransferAudioData(BinaryWriteTransfer& transfer);
    // A new kit sound from the file region or the bytes; null without either.
    FMOD::Sound* CreateSound(FMOD_MODE mode);
    // Passes sound through; a null one from a running kit logs an error naming
    // the clip and the kit's reason, once until the clip decodes again.
    FMOD::Sound* ReportDecodeFailure(FMOD::Sound* sound, const AudioManager& manager);
    // The first idle stream instance's channel, else a new instance's.
    FMOD::Channel* CreateStreamChannel();
    void FreeAudioData();
    // The sound of the download or the PCM source; null when there is none yet.
    FMOD::Sound* CreateExternalSound();

    int m_Frequency;
    int m_Type;
    int m_Format;
    int m_Channels;
    bool m_3D;
    bool m_UseHardware;
    int m_BitsPerSample;
    std::vector<UInt8> m_AudioData;
    int m_Stream;
    UInt32 m_StreamOffset;
    UInt32 m_StreamSize;
    std::string m_StreamPath;
    // The file streamed from, which a fault found in it is named by.
    std::shared_ptr<StreamedFile> m_StreamFile;
    FMOD::Sound* m_Sound;
    int m_LoadState;
    std::vector<std::pair<FMOD::Sound*, FMOD::Channel*>> m_StreamInstances;
    bool m_DecodeFailureReported = false;
    bool m_External = false;
    WWW* m_Download = nullptr;
    void* m_PCMSource = nullptr;
    std::vector<UInt8> m_PCMQueue;
    Mutex m_QueueMutex;
};

template<class TransferFunction>
void AudioClip::TransferAudioData(TransferFunction& transfer)
{
    transfer.Transfer(m_AudioData, "m_AudioData");
    transfer.Align();
}

template<class TransferFunction>
void AudioClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.TransferWithTypeString(m_Format, "m_Format", "SInt32", 0x10);
    transfer.TransferWithTypeString(m_Type, "m_Type", "SInt32", 0x10);
    transfer.Transfer(m_3D, "m_3D", 0x10);
    transfer.Transfer(m_UseHardware, "m_UseHardware", 0x10);
    transfer.Align();
    transfer.Transfer(m_Stream, "m_Stream", 0x10);
    TransferAudioData(transfer);
}
