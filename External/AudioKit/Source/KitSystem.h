#pragma once
// The system behind FMOD::System: settings, the output and its thread, the
// streamer thread, the mixer, the objects it made, and the table through which
// channel handles find their system.

#include "External/AudioKit/AudioKit.h"
#include "External/AudioKit/Source/Mixer.h"
#include "External/AudioKit/Source/Output.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace AudioKit
{

class SoundImpl;
class DSPImpl;
class ReverbImpl;

constexpr unsigned kMaxSystems = 16;

// Failures the kit prints when the debug level is not 0.
void KitWarning(const char* format, ...);

class SystemImpl : public FMOD::System
{
public:
    explicit SystemImpl(unsigned id) : m_Id(id) {}

    static SystemImpl* Of(FMOD::System* system) { return static_cast<SystemImpl*>(system); }
    static SystemImpl* FromId(unsigned id);
    static bool Register(SystemImpl*& system);  // takes a free id; false when all are taken
    void Unregister();

    unsigned Id() const { return m_Id; }
    std::recursive_mutex& DspLock() { return m_DspLock; }
    Mixer& GetMixer() { return m_Mixer; }
    bool Initialized() const { return m_Initialized; }

    // Objects the system made; each is destroyed by its release or by close.
    void AdoptSound(SoundImpl* sound);
    void DestroySound(SoundImpl* sound);
    void AdoptGroup(GroupImpl* group);
    void DestroyGroup(GroupImpl* group);
    void DestroyDsp(DSPImpl* dsp);
    void DestroyReverb(ReverbImpl* reverb);

    // Streams: restarting one and changing its loop need the streams mutex
    // besides the DSP lock.
    std::mutex& StreamsMutex() { return m_StreamsMutex; }
    void WakeStreamer();

    // Implementations of the public calls that need the object's internals.
    FMOD_RESULT Init(int maxChannels, void* extraDriverData);
    FMOD_RESULT Close();
    FMOD_RESULT Update();
    FMOD_RESULT PlaySound(FMOD_CHANNELINDEX channelId, SoundImpl* sound, bool paused, FMOD::Channel** channel);
    FMOD_RESULT CountDrivers(int& count);
    FMOD_RESULT SelectDriver(int driver);
    // The output is an OpenAL device (and the drivers are its devices).
    bool DeviceOutput() const { return m_OutputType == FMOD_OUTPUTTYPE_AUTODETECT || m_OutputType == FMOD_OUTPUTTYPE_OPENAL; }

    // Settings (DSP lock).
    FMOD_OUTPUTTYPE m_OutputType = FMOD_OUTPUTTYPE_AUTODETECT;
    int m_Driver = 0;
    bool m_DriverChosen = false;  // setDriver was called: open that device, not the default
    int m_SampleRate = 44100;
    FMOD_SOUND_FORMAT m_SoftwareFormat = FMOD_SOUND_FORMAT_PCMFLOAT;
    int m_OutputChannelSetting = 0;
    unsigned m_BufferLength = 1024;
    int m_BufferCount = 4;
    unsigned m_StreamFileBuffer = 16384;
    FMOD_TIMEUNIT m_StreamFileBufferUnit = FMOD_TIMEUNIT_RAWBYTES;
    FMOD_SPEAKERMODE m_SpeakerMode = FMOD_SPEAKERMODE_STEREO;
    FMOD_SYSTEM_CALLBACK m_Callback = nullptr;
    std::vector<std::string> m_DriverNames;

    std::vector<SoundImpl*> m_Sounds;
    std::vector<GroupImpl*> m_OwnedGroups;
    std::vector<DSPImpl*> m_Dsps;
    std::vector<ReverbImpl*> m_ReverbObjects;

private:
    std::unique_ptr<Output> OpenDevice(int driver);
    void StartOutputThread();
    void StopOutputThread();
    void OutputThreadMain();
    void StreamThreadMain();
    void PumpStreams();
    bool CheckDevice();  // true when the callback is to be told

    const unsigned m_Id;
    std::recursive_mutex m_DspLock;
    bool m_Initialized = false;
    Mixer m_Mixer;
    std::unique_ptr<Output> m_Output;
    std::vector<float> m_OutBuffer;  // the output thread's block
    std::vector<float> m_UpdateBuffer;  // System::update's block (non-real-time)

    std::thread m_OutputThread;
    std::atomic<bool> m_OutputStop{false};

    std::mutex m_StreamsMutex;
    std::thread m_StreamThread;
    std::mutex m_StreamWakeMutex;
    std::condition_variable m_StreamWake;
    bool m_StreamStop = false;
    bool m_StreamPoke = false;

    std::chrono::steady_clock::time_point m_NextDeviceCheck{};
};

// Channel handles: the system's id, the slot and the slot's generation packed
// into the handle's value. They are never dereferenced.
FMOD::Channel* EncodeChannel(unsigned systemId, unsigned index, uint32_t generation);
bool DecodeChannel(const FMOD::Channel* handle, unsigned& systemId, unsigned& index, uint32_t& generation);

} // namespace AudioKit
