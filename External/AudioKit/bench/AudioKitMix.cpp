// CPU time to mix one second of output (44100 frames, stereo) with 32 and with
// 100 voices: looping mono samples at different pitches, half of them placed
// in 3D around the listener. Compare the time per iteration with the second of
// real time it produces; audio_s_per_cpu_s is how many times faster than real
// time the mixer runs.

#include "External/AudioKit/AudioKit.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{

constexpr int kRate = 44100;
constexpr unsigned kBlock = 441;  // 100 blocks: exactly one second

void MixOneSecond(benchmark::State& state)
{
    const int voices = static_cast<int>(state.range(0));
    FMOD::System* system = nullptr;
    FMOD_System_Create(&system);
    system->setOutput(FMOD_OUTPUTTYPE_NOSOUND_NRT);
    system->setDSPBufferSize(kBlock, 4);
    if (system->init(voices, FMOD_INIT_NORMAL, nullptr) != FMOD_OK)
    {
        state.SkipWithError("init failed");
        return;
    }

    std::vector<float> tone(2 * kRate);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.1f * static_cast<float>(std::sin(2.0 * 3.14159265358979 * 440.0 * static_cast<double>(i) / kRate));
    FMOD_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof info;
    info.length = static_cast<unsigned>(tone.size() * sizeof(float));
    info.numchannels = 1;
    info.defaultfrequency = kRate;
    info.format = FMOD_SOUND_FORMAT_PCMFLOAT;
    FMOD::Sound* sound = nullptr;
    system->createSound(reinterpret_cast<const char*>(tone.data()), FMOD_OPENMEMORY | FMOD_OPENRAW | FMOD_LOOP_NORMAL, &info, &sound);
    for (int i = 0; i < voices; ++i)
    {
        FMOD::Channel* channel = nullptr;
        system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel);
        channel->setFrequency(kRate * (0.5f + static_cast<float>(i) / static_cast<float>(voices)));
        if (i % 2)
        {
            channel->setMode(FMOD_3D);
            const FMOD_VECTOR pos{static_cast<float>(i % 7) - 3.0f, 0.0f, static_cast<float>(i % 5) + 1.0f};
            channel->set3DAttributes(&pos, nullptr);
        }
        channel->setPaused(false);
    }

    for (auto _ : state)
        for (int b = 0; b < 100; ++b)
            system->update();
    state.counters["audio_s_per_cpu_s"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
    system->release();
}

} // namespace

BENCHMARK(MixOneSecond)->Arg(32)->Arg(100)->Unit(benchmark::kMillisecond);
