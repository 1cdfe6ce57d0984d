#pragma once
// Where a sound's bytes come from (memory, a region of a file, the caller's
// file callbacks) and how they become float frames: libsndfile for WAV, AIFF,
// MPEG and the rest it reads, libvorbisfile for Ogg (Vorbis only), libopenmpt for
// tracker modules, our own reader for raw PCM, and the caller's PCM read
// callback.

#include "External/AudioKit/AudioKit.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace AudioKit
{

class ByteSource
{
public:
    virtual ~ByteSource() = default;
    virtual int64_t Size() const = 0;
    // Bytes read; 0 at the end or on failure.
    virtual int64_t Read(void* destination, int64_t bytes) = 0;
    virtual bool Seek(int64_t position) = 0;
    virtual int64_t Tell() const = 0;
};

// Frames come out as floats with one or two channels (more are downmixed:
// even source channels to the left, odd ones to the right).
class Decoder
{
public:
    virtual ~Decoder() = default;

    // Up to `frames` frames into out; 0 at the end; -1 when the data is not
    // there yet (a user callback said so). Never on the mixer thread.
    virtual long Read(float* out, long frames) = 0;
    virtual bool Seek(uint64_t frame) = 0;

    int channels = 1;             // delivered: 1 or 2
    int sourceChannels = 1;
    int sampleRate = 44100;
    uint64_t frames = 0;          // 0: unknown or endless
    uint64_t rawBytes = 0;        // size of the encoded data
    FMOD_SOUND_TYPE type = FMOD_SOUND_TYPE_UNKNOWN;
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_PCM16;
    int bits = 16;

protected:
    // Source-channel frames in m_Wide to `channels` in out.
    void Downmix(const float* wide, float* out, long count) const;
    std::vector<float> m_Wide;
};

// Opens the decoder a createSound call asks for. owner is the sound handed to
// a PCM read callback.
FMOD_RESULT OpenDecoder(const char* nameOrData, FMOD_MODE mode, const FMOD_CREATESOUNDEXINFO* info,
                        FMOD::Sound* owner, std::unique_ptr<Decoder>& decoder);

int BytesPerSample(FMOD_SOUND_FORMAT format);

} // namespace AudioKit
