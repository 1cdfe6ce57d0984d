#pragma once

// The engine classes as the start-up registers them, a time manager on a
// virtual clock and a delayed-call manager in their slots, an audio manager
// rendering offline into a WAV file of the test's own (one mixer block per
// update), clips made from sounds that sox synthesises, and the measurements
// the tests take of what was rendered (the first sample above a threshold,
// and sox's own statistics).

#include "External/AudioKit/AudioKitTestHook.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

class TimeManager;

namespace AudioTest
{
// A file name in the running test's scratch folder (or, in a suite's set-up,
// the suite's), which goes with the test: "audio<suffix>".
std::string ScratchPath(const std::string& suffix);
// Runs a shell command; its standard output and error.
std::string RunCommand(const std::string& command);
// Makes a sound file with sox: "synth <effect>" (for example
// "2 sine 440"), at rate, mono, in the format the extension names.
std::string Synthesize(const std::string& name, const std::string& effect, int rate = 44100);
std::vector<UInt8> ReadFile(const std::string& path);

// The mix of the audio kits made from now on goes offline into a float WAV
// at path: rate samples a second, blockSamples a mixer block (a player
// frame's worth when a player runs). AudioOutputSettings () undoes it.
inline void RenderAudioOfflineTo(const std::string& path, int rate, int blockSamples)
{
    AudioOutputSettings output;
    output.output = FMOD_OUTPUTTYPE_WAVWRITER_NRT;
    output.wavPath = path;
    output.sampleRate = rate;
    output.dspBufferLength = blockSamples;
    SetAudioOutputSettings(output);
}

// The float WAV the kit renders: interleaved samples.
struct Render
{
    int channels = 0;
    int rate = 0;
    std::vector<float> samples;
    size_t Frames() const { return channels != 0 ? samples.size() / static_cast<size_t>(channels) : 0; }
    float At(size_t frame, int channel) const { return samples[frame * static_cast<size_t>(channels) + static_cast<size_t>(channel)]; }
    // The first frame from `from` whose sample on channel exceeds threshold; Frames () when none.
    size_t FirstAbove(int channel, float threshold, size_t from = 0) const;
};
Render ReadRender(const std::string& path);

// One value of sox's statistics ("RMS lev dB" of stats, "Rough   frequency"
// of stat) over frames [first, first + count) of the file.
double SoxValue(const std::string& path, size_t first, size_t count, const std::string& effect, const std::string& key);

// Records the calls the audio kit's test hook sees and fails the ones asked for.
class KitHook
{
public:
    KitHook();
    ~KitHook();
    KitHook(const KitHook&) = delete;
    KitHook& operator=(const KitHook&) = delete;
    // The occurrence-th call of call from now on (1 = the next) answers result.
    void Fail(const std::string& call, FMOD_RESULT result, int occurrence = 1);
    // System::getNumDrivers reports count.
    void SetDriverCount(int count);
    // The calls seen, by name, in order.
    const std::vector<std::string>& Calls() const;
    int CountOf(const std::string& call) const;
    // The 8 bytes of extradriverdata the last System::init got.
    const std::vector<UInt8>& InitDriverData() const;
    // Every DSP::setParameter seen, as (index, value), in order.
    const std::vector<std::pair<int, float>>& ParameterPushes() const;
    void ClearParameterPushes();
    // How often DSP::release or Reverb::release was called on object.
    int ReleasesOf(const void* object) const;
};

class AudioTestBase : public ::testing::Test
{
protected:
    void SetUp() override;
    // Destroys every game object and clip, then the managers.
    void TearDown() override;

    // An audio manager in its slot, awoken; with wav its mix goes to the
    // render file at rate, one block of `block` frames per Update.
    AudioManager& StartAudio(int rate = 44100, unsigned block = 441, bool wav = true);
    // Closes the kit and reads what it rendered.
    Render FinishRender();
    const std::string& RenderPath() const { return m_RenderPath; }

    // A clip from a sound file (decompressed unless loadType says otherwise), loaded.
    AudioClip& MakeClip(const std::string& path, bool is3D, int loadType = AudioClip::kDecompressOnLoad);
    // An active game object at position with a Transform and the named components.
    Quarn::GameObject& MakeObject(const char* name, const Vector3f& position, std::initializer_list<const char*> components);
    template<class T>
    T& Get(Quarn::GameObject& gameObject)
    {
        T* component = gameObject.QueryComponent<T>();
        EXPECT_NE(component, nullptr) << gameObject.GetName();
        return *component;
    }
    // A source on a new game object at position playing nothing yet, with clip.
    AudioSource& MakeSource(const char* name, AudioClip* clip, const Vector3f& position = Vector3f::zero);

    // The virtual clock moves on by seconds and the time manager takes the
    // frame; then the audio manager's update.
    void Frame(double seconds = 1.0 / 60.0);
    // Audio updates only (each mixes one block), without time moving.
    void Updates(int count);
    // The mixer clock.
    UInt64 Clock();

    TimeManager* m_Time = nullptr;
    AudioManager* m_Audio = nullptr;
    std::string m_RenderPath;
};
} // namespace AudioTest
