#pragma once
// The ring of decoded frames between a stream's decoder and the mixer.
//
// Frames are numbered on a timeline that starts at 0 when the stream is
// (re)started at some frame of the sound (the origin) and keeps counting
// across loops. The producer (the streamer thread, or System::update for the
// non-real-time outputs) appends with the streams mutex held; the mixer reads
// with the DSP lock held and releases what it passed. Restart and SetLoop need
// both. Only the two indices and the end are shared without a common lock.

#include "External/AudioKit/Source/Decoder.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace AudioKit
{

class StreamBuffer
{
public:
    static constexpr uint64_t kNoEnd = ~0ull;

    // chunkFrames: frames decoded per decoder call; blockFrames: the mixer's block.
    StreamBuffer(std::unique_ptr<Decoder> decoder, unsigned chunkFrames, unsigned blockFrames);

    Decoder& GetDecoder() { return *m_Decoder; }
    int Channels() const { return m_Channels; }

    // Whether a channel plays it; only then is it filled (DSP lock to change).
    void SetPlaying(bool playing) { m_Playing.store(playing, std::memory_order_release); }

    // Producer: decodes while a chunk fits.
    void Fill();
    // Both locks: drops everything and decodes from `frame` of the sound.
    bool Restart(uint64_t frame, bool loop);
    void SetLoop(bool loop);

    // Consumer.
    uint64_t Written() const { return m_Written.load(std::memory_order_acquire); }
    uint64_t End() const { return m_End.load(std::memory_order_acquire); }
    const float* Frame(uint64_t t) const { return &m_Ring[(t & m_Mask) * static_cast<uint64_t>(m_Channels)]; }
    void Release(uint64_t t) { m_Read.store(t, std::memory_order_release); }
    // The frame of the sound at timeline frame t.
    uint64_t SoundFrame(uint64_t t) const;

private:
    std::unique_ptr<Decoder> m_Decoder;
    int m_Channels;
    unsigned m_Chunk;
    uint64_t m_Capacity;  // a power of two
    uint64_t m_Mask;
    std::vector<float> m_Ring;
    std::vector<float> m_Temp;
    std::atomic<uint64_t> m_Written{0};
    std::atomic<uint64_t> m_Read{0};
    std::atomic<uint64_t> m_End{kNoEnd};
    std::atomic<bool> m_Playing{false};
    bool m_Loop = false;
    uint64_t m_Origin = 0;
    uint64_t m_LastWrap = 0;  // timeline frame where the last loop began
};

} // namespace AudioKit
