// One frame of audio with 32 and 100 moving 3D sources: AudioManager::Update
// (the listener's and every playing source's channel update: the transform
// read, velocity, cone, place, the distance curves, then the kit's update,
// which mixes one block) beside the bare kit doing the same frame for the
// same number of channels built directly on the kit (one 3D attribute call
// each, then the kit's update). The difference is the engine layer's own
// cost per frame; the aim is at most 3 times the bare frame. The engine's
// update must allocate nothing: a frame that does fails the benchmark.
//
// BM_AudioManagerUpdateFiltered is the same frame with a low-pass filter on
// every source whose cutoff follows the distance, and four reverb zones
// that the manager moves: beside BM_AudioManagerUpdate/32 in the same run,
// the aim is at most 1.5 times the plain frame, again without allocating.

#include "Runtime/Misc/ClassRegistration.h"
#include "bench/AllocationCounter.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/RuntimeHooks.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
const unsigned kBlockFrames = 256;
const int kRate = 44100;

// A second of a quiet 441 Hz square wave as a 16-bit mono WAV file.
std::vector<UInt8> ToneWav()
{
    const int frames = kRate;
    std::vector<UInt8> wav;
    auto put = [&wav](UInt32 value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            wav.push_back(static_cast<UInt8>(value >> (8 * i)));
    };
    auto tag = [&wav](const char* text) {
        for (int i = 0; i < 4; ++i)
            wav.push_back(static_cast<UInt8>(text[i]));
    };
    tag("RIFF");
    put(36 + frames * 2, 4);
    tag("WAVE");
    tag("fmt ");
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(kRate, 4);
    put(kRate * 2, 4);
    put(2, 2);
    put(16, 2);
    tag("data");
    put(frames * 2, 4);
    for (int i = 0; i < frames; ++i)
        put(static_cast<UInt16>(static_cast<SInt16>((i / 50) % 2 != 0 ? 3000 : -3000)), 2);
    return wav;
}

Vector3f Orbit(int index, long frame)
{
    const float angle = static_cast<float>(frame) * 0.02f + static_cast<float>(index) * 0.37f;
    const float radius = 2.0f + static_cast<float>(index % 10);
    return Vector3f(std::cos(angle) * radius, 0.5f * static_cast<float>(index % 3), std::sin(angle) * radius);
}

void InitializeOnce()
{
    static bool initialized = false;
    const auto registerClasses = [] {
        InstallRuntimeHooks();
        RegisterAllClasses();
        RegisterAudioEffectClasses();
    };
    if (!SetUpTestClassesOnce(initialized, registerClasses, kSetUpMessages | kSetUpManagerTable | kSetUpDefaultTagsAndLayers))
        return;
    TimeManager* time = NewObject<TimeManager>();
    GetManagerTable().managers[kTimeManager] = time;
    time->SetDefaults();
    time->Awake(kAwakeCreatedAtRunTime);
    AudioOutputSettings settings;
    settings.output = FMOD_OUTPUTTYPE_NOSOUND_NRT;
    settings.dspBufferLength = kBlockFrames;
    SetAudioOutputSettings(settings);
    AudioManager* audio = NewObject<AudioManager>();
    GetManagerTable().managers[kAudioManager] = audio;
    audio->Awake(kAwakeCreatedAtRunTime);
}

void RunAudioManagerUpdate(benchmark::State& state, bool filtered)
{
    InitializeOnce();
    AudioManager& manager = *GetAudioManagerPtr();
    AudioClip& clip = *NewObject<AudioClip>();
    clip.SetAudioData(ToneWav());
    clip.LoadSound();

    std::vector<Quarn::GameObject*> gameObjects;
    Quarn::GameObject* ears = CreateGameObjectWithComponents("Ears", { "Transform", "AudioListener" });
    gameObjects.push_back(ears);
    // Pan level and spread follow the distance, as a game's sources often do.
    const Keyframe ramp[] = { Keyframe(0.0f, 1.0f), Keyframe(20.0f, 0.2f) };
    std::vector<Transform*> transforms;
    const int count = static_cast<int>(state.range(0));
    for (int i = 0; i < count; ++i)
    {
        Quarn::GameObject* gameObject = filtered ? CreateGameObjectWithComponents("Source", { "Transform", "AudioSource", "AudioLowPassFilter" })
                                                 : CreateGameObjectWithComponents("Source", { "Transform", "AudioSource" });
        if (filtered)
            gameObject->QueryComponent<AudioLowPassFilter>()->GetLevelCurve().Assign(ramp, 2);
        Transform* transform = gameObject->QueryComponent<Transform>();
        transform->SetPosition(Orbit(i, 0));
        AudioSource* source = gameObject->QueryComponent<AudioSource>();
        source->SetAudioClip(&clip);
        source->SetLoop(true);
        source->GetPanLevelCurve().Assign(ramp, 2);
        source->GetSpreadCurve().Assign(ramp, 2);
        source->Play(0);
        transforms.push_back(transform);
        gameObjects.push_back(gameObject);
    }
    const int zoneCount = filtered ? 4 : 0;
    for (int i = 0; i < zoneCount; ++i)
    {
        Quarn::GameObject* zone = CreateGameObjectWithComponents("Zone", { "Transform", "AudioReverbZone" });
        zone->QueryComponent<Transform>()->SetPosition(Orbit(i * 7, 0));
        gameObjects.push_back(zone);
    }
    manager.Update();

    long frame = 0;
    long allocations = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        ++frame;
        for (int i = 0; i < count; ++i)
            transforms[static_cast<size_t>(i)]->SetPosition(Orbit(i, frame));
        gAllocations = 0;
        gCountAllocations = true;
        state.ResumeTiming();

        manager.Update();

        state.PauseTiming();
        gCountAllocations = false;
        allocations += gAllocations.load();
        state.ResumeTiming();
    }
    state.counters["allocations"] = static_cast<double>(allocations);
    int playing = 0;
    manager.GetFMODSystem()->getChannelsPlaying(&playing);
    if (playing != count)
        state.SkipWithError("not every source played");
    if (allocations != 0)
        state.SkipWithError("the update allocated");

    for (Quarn::GameObject* gameObject : gameObjects)
        DestroyObjectImmediately(gameObject);
    DeleteObjectLowLevel(&clip);
}

void BM_AudioManagerUpdate(benchmark::State& state)
{
    RunAudioManagerUpdate(state, false);
}

void BM_AudioManagerUpdateFiltered(benchmark::State& state)
{
    RunAudioManagerUpdate(state, true);
}

void BM_BareKit3DAttributes(benchmark::State& state)
{
    FMOD::System* system = nullptr;
    FMOD_System_Create(&system);
    system->setOutput(FMOD_OUTPUTTYPE_NOSOUND_NRT);
    system->setDSPBufferSize(kBlockFrames, 4);
    system->init(100, FMOD_INIT_NORMAL, nullptr);
    const std::vector<UInt8> wav = ToneWav();
    FMOD_CREATESOUNDEXINFO info = {};
    info.cbsize = sizeof(info);
    info.length = static_cast<unsigned>(wav.size());
    FMOD::Sound* sound = nullptr;
    system->createSound(reinterpret_cast<const char*>(wav.data()), FMOD_OPENMEMORY | FMOD_3D | FMOD_LOOP_NORMAL, &info, &sound);
    const int count = static_cast<int>(state.range(0));
    std::vector<FMOD::Channel*> channels;
    for (int i = 0; i < count; ++i)
    {
        FMOD::Channel* channel = nullptr;
        system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel);
        channels.push_back(channel);
    }

    long frame = 0;
    for (auto _ : state)
    {
        ++frame;
        for (int i = 0; i < count; ++i)
        {
            const Vector3f position = Orbit(i, frame);
            const FMOD_VECTOR kitPosition{ position.x, position.y, position.z };
            const FMOD_VECTOR velocity{ 0.0f, 0.0f, 0.0f };
            channels[static_cast<size_t>(i)]->set3DAttributes(&kitPosition, &velocity);
        }
        system->update();
    }
    system->release();
}
} // namespace

BENCHMARK(BM_AudioManagerUpdate)->Arg(32)->Arg(100);
BENCHMARK(BM_AudioManagerUpdateFiltered)->Arg(32);
BENCHMARK(BM_BareKit3DAttributes)->Arg(32)->Arg(100);
