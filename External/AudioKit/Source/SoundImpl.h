#pragma once
// A sound: its decoded samples, or the stream it decodes while playing, with
// the defaults and mode its channels start from.

#include "External/AudioKit/AudioKit.h"
#include "External/AudioKit/Source/StreamBuffer.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace AudioKit
{

class SystemImpl;

// Samples longer than this (about 25 minutes at 44100 Hz) must be streams.
constexpr uint64_t kMaxSampleFrames = 1ull << 26;

class SoundImpl : public FMOD::Sound
{
public:
    explicit SoundImpl(SystemImpl* system) : m_System(system) {}

    bool IsStream() const { return m_Stream != nullptr; }

    SystemImpl* m_System;
    std::atomic<FMOD_MODE> m_Mode{FMOD_LOOP_OFF | FMOD_2D};
    FMOD_SOUND_TYPE m_Type = FMOD_SOUND_TYPE_UNKNOWN;
    FMOD_SOUND_FORMAT m_Format = FMOD_SOUND_FORMAT_PCM16;
    int m_Channels = 1;        // as played: 1 or 2
    int m_SourceChannels = 1;
    int m_Bits = 16;
    uint64_t m_Frames = 0;     // 0: unknown or endless
    uint64_t m_RawBytes = 0;
    std::atomic<float> m_DefaultFrequency{44100.0f};
    std::atomic<float> m_DefaultVolume{1.0f};
    std::atomic<float> m_DefaultPan{0.0f};
    std::atomic<int> m_DefaultPriority{128};
    std::atomic<void*> m_UserData{nullptr};

    std::vector<float> m_Samples;           // interleaved, m_Channels wide
    std::unique_ptr<StreamBuffer> m_Stream;
    int m_StreamSlot = -1;                  // the channel a stream plays on (DSP lock)
};

// The mode after `given` was applied to `current`: each group of bits (loop,
// 2D/3D, custom rolloff) changes only when one of its bits is given.
FMOD_MODE MergeMode(FMOD_MODE current, FMOD_MODE given);

// System::createSound. Decodes a sample without holding the DSP lock.
FMOD_RESULT CreateSound(SystemImpl& system, const char* nameOrData, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* info, SoundImpl*& sound);

} // namespace AudioKit
