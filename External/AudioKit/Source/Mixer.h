#pragma once
// The software mixer: the channel pool, the channel-group tree, 3D levels and
// the per-block mix. Everything here is used with the system's DSP lock held.

#include "External/AudioKit/AudioKit.h"
#include "External/AudioKit/Source/RoomReverb.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace AudioKit
{

class SoundImpl;
class DSPImpl;
class ReverbImpl;
class SystemImpl;

constexpr int kMaxOutputChannels = 2;
constexpr int kMaxSoundChannels = 2;
constexpr int kMaxChannels = 4000;

class GroupImpl : public FMOD::ChannelGroup
{
public:
    GroupImpl(SystemImpl* system, const char* name) : m_System(system), m_Name(name ? name : "") {}

    SystemImpl* m_System;
    std::string m_Name;
    GroupImpl* m_Parent = nullptr;
    GroupImpl* m_FirstChild = nullptr;
    GroupImpl* m_NextSibling = nullptr;
    float m_Volume = 1.0f;
    float m_AppliedVolume = 1.0f;  // what the last block ended on; volume changes ramp over a block
    bool m_Mute = false;
    std::vector<DSPImpl*> m_Dsps;  // in processing order
    std::vector<float> m_Buffer;   // one block, interleaved output channels

    void Unlink();
    void AttachTo(GroupImpl* parent);  // as its last child
    bool IsAncestorOf(const GroupImpl* group) const;
};

struct ChannelSlot
{
    uint32_t generation = 1;
    bool inUse = false;
    uint64_t serial = 0;  // play order, for taking the oldest of equals
    SoundImpl* sound = nullptr;
    GroupImpl* group = nullptr;
    void* userData = nullptr;
    FMOD_MODE mode = 0;
    bool paused = false;
    bool mute = false;
    float volume = 1.0f;
    float frequency = 44100.0f;
    float pan = 0.0f;
    int priority = 128;
    // Samples: 32.32 fixed-point frame position in the sound. Streams: in the
    // stream buffer's timeline.
    int64_t position = 0;
    bool hasStart = false;
    uint64_t startClock = 0;
    bool hasEnd = false;
    uint64_t endClock = 0;

    FMOD_VECTOR pos{0, 0, 0};
    FMOD_VECTOR vel{0, 0, 0};
    FMOD_VECTOR coneOrientation{0, 0, 1};
    float minDistance = 1.0f;
    float maxDistance = 10000.0f;
    float dopplerLevel = 1.0f;
    float coneInside = 360.0f;
    float coneOutside = 360.0f;
    float coneOutsideVolume = 1.0f;
    float panLevel = 1.0f;
    float spread = 0.0f;

    // From the last 3D update.
    float gain3D = 1.0f;
    float pan3D = 0.0f;
    float doppler = 1.0f;

    // Gain from each sound channel to each output channel: where the last
    // block ended and where the next one goes.
    float gainNow[kMaxSoundChannels][kMaxOutputChannels] = {};
    float gainTarget[kMaxSoundChannels][kMaxOutputChannels] = {};
    bool gainPrimed = false;
};

struct Listener
{
    FMOD_VECTOR pos{0, 0, 0};
    FMOD_VECTOR vel{0, 0, 0};
    FMOD_VECTOR forward{0, 0, 1};
    FMOD_VECTOR up{0, 1, 0};
};

class Mixer
{
public:
    Mixer();
    ~Mixer();

    // Allocates everything the mixing loop needs. Returns false for bad sizes.
    bool Init(SystemImpl* system, unsigned systemId, int sampleRate, int outputChannels, int blockFrames, int maxChannels);
    void Shutdown();  // frees every channel; groups other than the master are the system's to free
    bool IsInitialized() const { return !m_Slots.empty(); }

    int SampleRate() const { return m_SampleRate; }
    int OutputChannels() const { return m_OutputChannels; }
    int BlockFrames() const { return m_BlockFrames; }
    uint64_t Clock() const { return m_Clock; }
    void SetClock(uint64_t clock) { m_Clock = clock; }

    // One block of m_BlockFrames frames into out (interleaved output channels).
    void Mix(float* out);

    // Channels.
    // A slot for a new channel of priority: the requested slot when it is free,
    // else a free one, else the least important one when it does not outrank
    // priority. -1 when none.
    int AllocateSlot(int requested, int priority);
    void StartChannel(int index, SoundImpl* sound, bool paused);
    void FreeSlot(int index);
    ChannelSlot* Slot(unsigned index, uint32_t generation);
    ChannelSlot& SlotAt(int index) { return m_Slots[index]; }
    int SlotCount() const { return static_cast<int>(m_Slots.size()); }
    int PlayingCount() const;
    FMOD::Channel* HandleOf(int index) const;
    void StopChannelsOf(const SoundImpl* sound);
    void MoveChannels(GroupImpl* from, GroupImpl* to);

    // 3D.
    void Update3D(int index);   // rolloff (through the callback), cone, pan, doppler; then gains
    void Update3DAll();
    void UpdateGains(ChannelSlot& channel) const;

    // Groups.
    GroupImpl* Master() { return m_Master.get(); }
    void AddGroup(GroupImpl* group);     // buffers sized, hung under the master
    void RemoveGroup(GroupImpl* group);  // channels and children to the master

    // The shared 3D reverb.
    void AddReverb(ReverbImpl* reverb);
    void RemoveReverb(ReverbImpl* reverb);
    void UpdateReverbMorph();

    // Settings.
    Listener m_Listener;
    float m_DopplerScale = 1.0f;
    float m_DistanceFactor = 1.0f;
    float m_RolloffScale = 1.0f;
    FMOD_3D_ROLLOFFCALLBACK m_RolloffCallback = nullptr;

private:
    void MixChannel(int index, uint64_t blockStart);
    int RenderSample(ChannelSlot& channel, float* out, int frames, bool& ended);
    int RenderStream(ChannelSlot& channel, float* out, int frames, bool& ended);
    void ProcessGroup(GroupImpl* group);

    SystemImpl* m_System = nullptr;
    unsigned m_SystemId = 0;
    int m_SampleRate = 44100;
    int m_OutputChannels = 2;
    int m_BlockFrames = 1024;
    uint64_t m_Clock = 0;
    uint64_t m_NextSerial = 1;
    std::vector<ChannelSlot> m_Slots;
    std::unique_ptr<GroupImpl> m_Master;
    std::vector<GroupImpl*> m_Groups;  // every group with a buffer, the master first
    std::vector<float> m_Scratch;      // one channel's block before it joins its group

    std::vector<ReverbImpl*> m_Reverbs;
    RoomReverb m_Room;
    std::vector<float> m_ReverbBus;
    float m_ReverbWeight = 0.0f;
    FMOD_REVERB_PROPERTIES m_ReverbApplied{};
    bool m_ReverbAppliedValid = false;
};

} // namespace AudioKit
