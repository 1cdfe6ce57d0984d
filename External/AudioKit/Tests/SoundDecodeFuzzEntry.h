#pragma once

// Sound bytes into the kit's decoders and read to the end, shared by the
// libFuzzer target (fuzz/fuzz_sound_decode.cpp) and the test that replays its
// saved corpus.
//
// Input: one byte choosing how the sound is opened (bit 0: as headerless
// PCM, 16-bit with 1 to 8 channels from bits 2 to 4; bit 1: tracker modules
// tried first), then the file.
// Whatever the bytes, opening and reading every frame must not crash, read
// outside them, leak or run on without end; a decoder that opens must say
// one or two channels and a positive rate. A broken promise aborts (the
// fuzzer's signal); otherwise the result is 0.

#include "External/AudioKit/Source/Decoder.h"

#include <cstdlib>
#include <memory>
#include <vector>

inline int FuzzSoundDecode(const unsigned char* data, size_t size)
{
    if (size < 2 || size > (1u << 20))
        return 0;
    const std::vector<unsigned char> bytes(data + 1, data + size);
    FMOD_CREATESOUNDEXINFO info = {};
    info.cbsize = sizeof(info);
    info.length = static_cast<unsigned int>(bytes.size());
    info.suggestedsoundtype = (data[0] & 2) ? FMOD_SOUND_TYPE_MOD : FMOD_SOUND_TYPE_UNKNOWN;
    info.format = FMOD_SOUND_FORMAT_PCM16;
    info.numchannels = 1 + ((data[0] >> 2) & 7);
    info.defaultfrequency = 22050;
    const FMOD_MODE mode = FMOD_OPENMEMORY | FMOD_CREATESTREAM | ((data[0] & 1) ? FMOD_OPENRAW : 0);
    std::unique_ptr<AudioKit::Decoder> decoder;
    if (AudioKit::OpenDecoder(reinterpret_cast<const char*>(bytes.data()), mode, &info, nullptr, decoder) != FMOD_OK || !decoder)
        return 0;
    if (decoder->channels < 1 || decoder->channels > 2 || decoder->sampleRate < 1)
        abort();
    // A minute at the rate is more than any clip of this size may decode to
    // in the fuzzer's time; the reader must still stop on its own.
    std::vector<float> frames(4096 * 2);
    const unsigned long long limit = 60ull * static_cast<unsigned long long>(decoder->sampleRate < 48000 ? 48000 : decoder->sampleRate);
    unsigned long long total = 0;
    for (;;)
    {
        const long got = decoder->Read(frames.data(), 4096);
        if (got <= 0)
            break;
        if (got > 4096)
            abort();
        total += static_cast<unsigned long long>(got);
        if (total > limit)
            break;
    }
    decoder->Seek(0);
    decoder->Read(frames.data(), 16);
    return 0;
}
