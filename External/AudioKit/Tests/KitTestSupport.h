#pragma once
// Offline renders through the WAV sink, fixtures made on the spot, and the
// measurements the tests take of what was rendered.

#include "External/AudioKit/AudioKit.h"
#include "cmake/ScratchFolder.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <unistd.h>
#include <vector>

namespace KitTest
{

constexpr double kPi = 3.14159265358979323846;
// The sample rate of the tests' renders and fixtures.
constexpr int kRate = 44100;

// 20·log10(amplitude/√2): the RMS level of a full sine of that amplitude.
inline double SineDb(double amplitude) { return 20.0 * std::log10(amplitude / std::sqrt(2.0)); }

struct Pcm
{
    int channels = 0;
    int rate = 0;
    std::vector<float> samples;
    size_t Frames() const { return channels ? samples.size() / static_cast<size_t>(channels) : 0; }
    // NaN past the end, which fails any level it reaches, where reading on
    // would measure whatever memory follows the samples.
    float At(size_t frame, int channel) const
    {
        const size_t index = frame * static_cast<size_t>(channels) + static_cast<size_t>(channel);
        return index < samples.size() ? samples[index] : std::numeric_limits<float>::quiet_NaN();
    }
};

// A file name in the running test's scratch folder, which goes with the
// test: "audiokit<suffix>".
inline std::string ScratchPath(const std::string& suffix)
{
    return TestScratchFolder() / ("audiokit" + suffix);
}

inline std::vector<float> Sine(double hz, double amplitude, int rate, size_t frames, int channels = 1)
{
    std::vector<float> s(frames * static_cast<size_t>(channels));
    for (size_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            s[f * static_cast<size_t>(channels) + static_cast<size_t>(c)] = static_cast<float>(amplitude * std::sin(2.0 * kPi * hz * static_cast<double>(f) / rate));
    return s;
}

// Encodes with libsndfile into a file (WAV, AIFF, MPEG as `format` says).
inline bool WriteAudioFile(const std::string& path, const std::vector<float>& samples, int channels, int rate, int format)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return false;
    sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size() / static_cast<size_t>(channels)));
    sf_close(file);
    return true;
}

inline std::vector<unsigned char> ReadBytes(const std::string& path)
{
    std::vector<unsigned char> bytes;
    if (std::FILE* f = std::fopen(path.c_str(), "rb"))
    {
        unsigned char buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(f);
    }
    return bytes;
}

inline void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// A 16-bit PCM WAV file image, written by hand (the decoder reads it).
inline std::vector<unsigned char> MakeWav16(const std::vector<float>& samples, int channels, int rate)
{
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    std::vector<unsigned char> w;
    auto put = [&w](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            w.push_back(static_cast<unsigned char>(v >> (8 * i)));
    };
    auto tag = [&w](const char* t) {
        for (int i = 0; i < 4; ++i)
            w.push_back(static_cast<unsigned char>(t[i]));
    };
    tag("RIFF");
    put(36 + dataBytes, 4);
    tag("WAVE");
    tag("fmt ");
    put(16, 4);
    put(1, 2);
    put(static_cast<uint32_t>(channels), 2);
    put(static_cast<uint32_t>(rate), 4);
    put(static_cast<uint32_t>(rate * channels * 2), 4);
    put(static_cast<uint32_t>(channels * 2), 2);
    put(16, 2);
    tag("data");
    put(dataBytes, 4);
    for (float s : samples)
        put(static_cast<uint32_t>(static_cast<int16_t>(std::lrint(std::fmax(-1.0, std::fmin(1.0, s)) * 32767.0))), 2);
    return w;
}

inline Pcm ReadAudioFile(const std::string& path)
{
    Pcm pcm;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return pcm;
    pcm.channels = info.channels;
    pcm.rate = info.samplerate;
    pcm.samples.resize(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
    sf_readf_float(file, pcm.samples.data(), info.frames);
    sf_close(file);
    return pcm;
}

// RMS in dB (full scale 1.0) of one channel over [from, to).
inline double RmsDb(const Pcm& pcm, int channel, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t f = from; f < to; ++f)
        sum += static_cast<double>(pcm.At(f, channel)) * pcm.At(f, channel);
    return 10.0 * std::log10(sum / static_cast<double>(to - from) + 1e-30);
}

// The first frame whose sample on `channel` exceeds the threshold; Frames() when none.
inline size_t FirstAbove(const Pcm& pcm, int channel, float threshold, size_t from = 0)
{
    for (size_t f = from; f < pcm.Frames(); ++f)
        if (std::fabs(pcm.At(f, channel)) > threshold)
            return f;
    return pcm.Frames();
}

inline size_t LastAbove(const Pcm& pcm, int channel, float threshold)
{
    for (size_t f = pcm.Frames(); f-- > 0;)
        if (std::fabs(pcm.At(f, channel)) > threshold)
            return f;
    return pcm.Frames();
}

// Rising zero crossings per second over [from, to).
inline double Frequency(const Pcm& pcm, int channel, size_t from, size_t to)
{
    size_t first = 0, last = 0, count = 0;
    for (size_t f = from + 1; f < to; ++f)
        if (pcm.At(f - 1, channel) < 0.0f && pcm.At(f, channel) >= 0.0f)
        {
            if (count == 0)
                first = f;
            last = f;
            ++count;
        }
    return count > 1 ? static_cast<double>(count - 1) * pcm.rate / static_cast<double>(last - first) : 0.0;
}

// A system rendering offline into a WAV file: each update mixes one block.
class OfflineRender
{
public:
    explicit OfflineRender(int rate = 44100, unsigned block = 441, FMOD_SPEAKERMODE mode = FMOD_SPEAKERMODE_STEREO, int channels = 32)
        : m_Rate(rate)
        , m_Block(block)
        , m_Path(ScratchPath(".wav"))
    {
        EXPECT_EQ(FMOD_System_Create(&system), FMOD_OK);
        EXPECT_EQ(system->setOutput(FMOD_OUTPUTTYPE_WAVWRITER_NRT), FMOD_OK);
        EXPECT_EQ(system->setSoftwareFormat(rate, FMOD_SOUND_FORMAT_PCMFLOAT, 0), FMOD_OK);
        EXPECT_EQ(system->setDSPBufferSize(block, 2), FMOD_OK);
        EXPECT_EQ(system->setSpeakerMode(mode), FMOD_OK);
        EXPECT_EQ(system->init(channels, FMOD_INIT_NORMAL, const_cast<char*>(m_Path.c_str())), FMOD_OK);
    }
    ~OfflineRender()
    {
        if (system)
            system->release();
        std::remove(m_Path.c_str());
    }

    void Blocks(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            ASSERT_EQ(system->update(), FMOD_OK);
            m_Mixed += m_Block;
        }
    }
    // At least `seconds` of output, in whole blocks.
    void Seconds(double seconds) { Blocks(static_cast<int>(std::ceil(seconds * m_Rate / m_Block))); }
    size_t FramesFor(double seconds) const { return static_cast<size_t>(std::lround(seconds * m_Rate)); }

    Pcm Finish()
    {
        system->close();
        Pcm pcm = ReadAudioFile(m_Path);
        EXPECT_EQ(pcm.Frames(), m_Mixed) << "the render's file does not hold every frame mixed (a full disk?)";
        return pcm;
    }

    // A sample from float frames, exactly as given.
    FMOD::Sound* Sample(const std::vector<float>& frames, int channels, int rate, FMOD_MODE mode = FMOD_2D)
    {
        FMOD_CREATESOUNDEXINFO info{};
        info.cbsize = sizeof info;
        info.length = static_cast<unsigned>(frames.size() * sizeof(float));
        info.numchannels = channels;
        info.defaultfrequency = rate;
        info.format = FMOD_SOUND_FORMAT_PCMFLOAT;
        FMOD::Sound* sound = nullptr;
        EXPECT_EQ(system->createSound(reinterpret_cast<const char*>(frames.data()), mode | FMOD_OPENMEMORY | FMOD_OPENRAW, &info, &sound), FMOD_OK);
        return sound;
    }

    FMOD::Channel* Play(FMOD::Sound* sound, bool paused = false)
    {
        FMOD::Channel* channel = nullptr;
        EXPECT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, paused, &channel), FMOD_OK);
        return channel;
    }

    FMOD::System* system = nullptr;

private:
    int m_Rate;
    unsigned m_Block;
    size_t m_Mixed = 0;
    std::string m_Path;
};

} // namespace KitTest
