#include "External/AudioKit/Source/StreamBuffer.h"

#include <algorithm>
#include <cstring>

namespace AudioKit
{

StreamBuffer::StreamBuffer(std::unique_ptr<Decoder> decoder, unsigned chunkFrames, unsigned blockFrames)
    : m_Decoder(std::move(decoder)), m_Channels(m_Decoder->channels), m_Chunk(chunkFrames)
{
    // Room for a chunk being written while the mixer reads up to three blocks
    // ahead (pitch and doppler together), with a chunk to spare.
    m_Capacity = 1;
    while (m_Capacity < 4ull * std::max(chunkFrames, blockFrames))
        m_Capacity <<= 1;
    m_Mask = m_Capacity - 1;
    m_Ring.assign(m_Capacity * static_cast<uint64_t>(m_Channels), 0.0f);
    m_Temp.assign(static_cast<size_t>(chunkFrames) * static_cast<size_t>(m_Channels), 0.0f);
}

void StreamBuffer::Fill()
{
    if (!m_Playing.load(std::memory_order_acquire))
        return;
    if (m_End.load(std::memory_order_relaxed) != kNoEnd)
    {
        if (!m_Loop)
            return;
        // Looping was switched on after the end had been read: go on from the start.
        if (!m_Decoder->Seek(0))
            return;
        m_LastWrap = m_Written.load(std::memory_order_relaxed);
        m_End.store(kNoEnd, std::memory_order_release);
    }
    for (;;)
    {
        const uint64_t written = m_Written.load(std::memory_order_relaxed);
        const uint64_t read = m_Read.load(std::memory_order_acquire);
        if (m_Capacity - (written - read) < m_Chunk)
            return;
        const long got = m_Decoder->Read(m_Temp.data(), static_cast<long>(m_Chunk));
        if (got < 0)
            return;  // not ready: asked again on the next pass
        if (got > 0)
        {
            const uint64_t at = written & m_Mask;
            const uint64_t first = std::min<uint64_t>(static_cast<uint64_t>(got), m_Capacity - at);
            const size_t ch = static_cast<size_t>(m_Channels);
            std::memcpy(&m_Ring[at * ch], m_Temp.data(), first * ch * sizeof(float));
            std::memcpy(&m_Ring[0], m_Temp.data() + first * ch, (static_cast<uint64_t>(got) - first) * ch * sizeof(float));
            m_Written.store(written + static_cast<uint64_t>(got), std::memory_order_release);
        }
        if (static_cast<unsigned>(got) == m_Chunk)
            continue;
        // The decoder ran out.
        const uint64_t end = written + static_cast<uint64_t>(got);
        if (m_Loop && end > m_LastWrap && m_Decoder->Seek(0))
        {
            m_LastWrap = end;
            continue;
        }
        m_End.store(end, std::memory_order_release);
        return;
    }
}

bool StreamBuffer::Restart(uint64_t frame, bool loop)
{
    if (!m_Decoder->Seek(frame))
        return false;
    m_Written.store(0, std::memory_order_release);
    m_Read.store(0, std::memory_order_release);
    m_End.store(kNoEnd, std::memory_order_release);
    m_Origin = frame;
    m_LastWrap = 0;
    m_Loop = loop;
    m_Playing.store(true, std::memory_order_release);
    Fill();
    return true;
}

void StreamBuffer::SetLoop(bool loop)
{
    if (loop == m_Loop)
        return;
    m_Loop = loop;
    const uint64_t read = m_Read.load(std::memory_order_acquire);
    if (!loop && m_LastWrap > read)
    {
        // Frames of the next round were decoded already: end where it began.
        m_Written.store(m_LastWrap, std::memory_order_release);
        m_End.store(m_LastWrap, std::memory_order_release);
    }
}

uint64_t StreamBuffer::SoundFrame(uint64_t t) const
{
    const uint64_t length = m_Decoder->frames;
    return length ? (m_Origin + t) % length : m_Origin + t;
}

} // namespace AudioKit
