/*
 * Gives the audio tests a hand-moved clock, engine classes registered once, an audio kit that
 * mixes offline and a record of the kit's calls. SetUp installs the time and delayed-call
 * managers, StartAudio adds the audio manager, Frame or Updates drives the mixing, and
 * FinishRender closes the kit and reads the WAV file back. The clock and the hook's record are
 * shared by the whole program, since both are reached through plain function pointers: SetUp
 * resets the clock, and KitHook resets the record when it is made and when it goes. The sox
 * command makes the input sounds and measures files.
 */
#include "Runtime/Audio/Tests/AudioTestSupport.h"

#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Misc/ClassRegistration.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/Player/PlayerLoop.h"
#include "Runtime/Misc/RuntimeHooks.h"
#include "Runtime/Misc/Tests/PlacedGameObject.h"
#include "cmake/ScratchFolder.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <unistd.h>

namespace AudioTest
{
namespace
{
// In seconds. SetUp moves it on by three frames of 1/60, so a test's body starts at 0.05 and not
// at 0.
double gClock = 0.0;

double VirtualClock()
{
    return gClock;
}

// The kit hook's state: the calls seen and the failures asked for.
struct HookState
{
    std::vector<std::string> calls;
    // By call name: the count of that call at which it fails, and the result it then gives. A
    // second Fail for the same name replaces the first.
    std::map<std::string, std::pair<int, FMOD_RESULT>> failures;
    // Negative leaves the kit's own answer alone; zero has to stay usable as a real count.
    int driverCount = -1;
    std::vector<UInt8> initData;
    std::vector<std::pair<int, float>> parameters;
    // Addresses to compare, not to follow, so ReleasesOf can be asked about an object that is
    // already gone.
    std::vector<const void*> releases;
};
HookState gHook;

FMOD_RESULT Hook(const char* call, const void* context)
{
    const std::string name = call;
    // Recorded before the failure is looked up, so the count taken below includes the call at
    // hand.
    gHook.calls.push_back(name);
    if (name == "System::getNumDrivers" && gHook.driverCount >= 0)
        *static_cast<int*>(const_cast<void*>(context)) = gHook.driverCount;
    // An init without driver data leaves the bytes of an earlier one in place.
    if (name == "System::init" && context != nullptr)
    {
        const UInt8* bytes = static_cast<const UInt8*>(context);
        gHook.initData.assign(bytes, bytes + 8);
    }
    if (name == "DSP::setParameter")
    {
        // Two floats: the parameter's index, carried as a float, and then its value.
        const float* pushed = static_cast<const float*>(context);
        gHook.parameters.emplace_back(static_cast<int>(pushed[0]), pushed[1]);
    }
    if (name == "DSP::release" || name == "Reverb::release")
        gHook.releases.push_back(context);
    auto failure = gHook.failures.find(name);
    if (failure == gHook.failures.end())
        return FMOD_OK;
    int seen = 0;
    for (const std::string& c : gHook.calls)
        seen += c == name ? 1 : 0;
    // Equal, not at least: the chosen call fails once and later ones succeed again, until Fail is
    // asked anew.
    return seen == failure->second.first ? failure->second.second : FMOD_OK;
}

void EnsureEngine()
{
    // Static, so the flag outlives the single test although every SetUp comes through here.
    static bool done = false;
    // The filters and reverb zones are outside the player's registry; the
    // audio tests register them beside it.
    SetUpTestClassesOnce(done, [] {
        InstallRuntimeHooks();
        RegisterAllClasses();
        RegisterAudioEffectClasses();
    }, kSetUpMessages | kSetUpManagerTable | kSetUpDefaultTagsAndLayers);
}

// Overwrites the slot without deleting what it held, so the slot should be free. Awake is left to
// the caller, as StartAudio does.
template<class T>
T& InstallManager(int slot)
{
    T* manager = NewObject<T>();
    GetManagerTable().managers[slot] = manager;
    manager->SetDefaults();
    return *manager;
}
} // namespace

std::string ScratchPath(const std::string& suffix)
{
    return TestScratchFolder() / ("audio" + suffix);
}

std::string RunCommand(const std::string& command)
{
    std::string output;
    // Errors share the pipe with the output, and the exit status is not kept: callers judge a
    // command by what it printed.
    if (FILE* pipe = popen((command + " 2>&1").c_str(), "r"))
    {
        std::array<char, 4096> buffer;
        size_t n;
        while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
            output.append(buffer.data(), n);
        pclose(pipe);
    }
    return output;
}

std::string Synthesize(const std::string& name, const std::string& effect, int rate)
{
    const std::string path = ScratchPath("_" + name);
    // The quotes keep a path with spaces in one piece; effect stays unquoted so that the shell
    // splits it into sox's arguments.
    const std::string output = RunCommand("sox -n -r " + std::to_string(rate) + " -c 1 '" + path + "' synth " + effect);
    EXPECT_TRUE(output.empty()) << "sox: " << output;
    return path;
}

std::vector<UInt8> ReadFile(const std::string& path)
{
    // A file that can't be opened gives an empty vector, which ReadRender answers with an empty
    // Render.
    std::ifstream file(path, std::ios::binary);
    return std::vector<UInt8>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

size_t Render::FirstAbove(int channel, float threshold, size_t from) const
{
    // Compares magnitudes, so a negative swing counts too; a sample equal to the threshold does
    // not.
    for (size_t frame = from; frame < Frames(); ++frame)
        if (std::fabs(At(frame, channel)) > threshold)
            return frame;
    return Frames();
}

Render ReadRender(const std::string& path)
{
    Render render;
    const std::vector<UInt8> bytes = ReadFile(path);
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return render;
    // Little-endian whatever the host: the bytes 44 AC 00 00 (hex) give 68 + 172 * 256 = 44100.
    auto word = [&](size_t at, int size) {
        UInt32 value = 0;
        for (int i = 0; i < size; ++i)
            value |= static_cast<UInt32>(bytes[at + static_cast<size_t>(i)]) << (8 * i);
        return value;
    };
    for (size_t at = 12; at + 8 <= bytes.size();)
    {
        const UInt32 size = word(at + 4, 4);
        if (std::memcmp(bytes.data() + at, "fmt ", 4) == 0)
        {
            // Format tag 3 is IEEE float; the samples are copied below as floats without
            // conversion.
            EXPECT_EQ(word(at + 8, 2), 3u) << "the kit renders floats";
            render.channels = static_cast<int>(word(at + 10, 2));
            render.rate = static_cast<int>(word(at + 12, 4));
        }
        else if (std::memcmp(bytes.data() + at, "data", 4) == 0)
        {
            // A size larger than the rest of the file is cut to the bytes that exist, and a
            // partial float at the end is dropped: 10 bytes give 2 samples.
            const size_t count = std::min<size_t>(size, bytes.size() - at - 8) / sizeof(float);
            render.samples.resize(count);
            std::memcpy(render.samples.data(), bytes.data() + at + 8, count * sizeof(float));
        }
        // RIFF pads odd chunks with a byte that their size leaves out: a size of 5 moves on by 8 +
        // 5 + 1 = 14.
        at += 8 + size + (size & 1u);
    }
    return render;
}

double SoxValue(const std::string& path, size_t first, size_t count, const std::string& effect, const std::string& key)
{
    // The s suffix makes sox count in samples, and "remix -" mixes the channels down to one, so
    // that the statistics hold a single value.
    const std::string output =
        RunCommand("sox '" + path + "' -n trim " + std::to_string(first) + "s " + std::to_string(count) + "s remix - " + effect);
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line))
    {
        if (line.compare(0, key.size(), key) != 0)
            continue;
        // The lines of stat put a colon before the number, those of stats just spaces after the
        // key.
        const size_t colon = line.find(':');
        std::istringstream value(colon != std::string::npos ? line.substr(colon + 1) : line.substr(key.size()));
        double number = 0.0;
        if (value >> number)
            return number;
    }
    ADD_FAILURE() << "no \"" << key << "\" in sox's answer: " << output;
    return 0.0;
}

KitHook::KitHook()
{
    // The record is shared, so one KitHook may live at a time: a second would wipe the first's
    // calls and, on going, unhook both.
    gHook = HookState();
    AudioKitSetTestHook(&Hook);
}

KitHook::~KitHook()
{
    AudioKitSetTestHook(nullptr);
    gHook = HookState();
}

void KitHook::Fail(const std::string& call, FMOD_RESULT result, int occurrence)
{
    // Stored as an absolute count: with 3 calls seen, occurrence 2 stores 5, and the fifth call
    // fails.
    gHook.failures[call] = std::make_pair(CountOf(call) + occurrence, result);
}

void KitHook::SetDriverCount(int count)
{
    gHook.driverCount = count;
}

const std::vector<std::string>& KitHook::Calls() const
{
    return gHook.calls;
}

int KitHook::CountOf(const std::string& call) const
{
    int count = 0;
    for (const std::string& c : gHook.calls)
        count += c == call ? 1 : 0;
    return count;
}

const std::vector<UInt8>& KitHook::InitDriverData() const
{
    return gHook.initData;
}

const std::vector<std::pair<int, float>>& KitHook::ParameterPushes() const
{
    return gHook.parameters;
}

void KitHook::ClearParameterPushes()
{
    // The list of calls stays, so CountOf and failures still to come are not affected.
    gHook.parameters.clear();
}

int KitHook::ReleasesOf(const void* object) const
{
    int count = 0;
    for (const void* released : gHook.releases)
        count += released == object ? 1 : 0;
    return count;
}

void AudioTestBase::SetUp()
{
    EnsureEngine();
    ResetPlayerLoopForTests();
    gClock = 0.0;
    m_Time = &InstallManager<TimeManager>(kTimeManager);
    m_Time->SetRealClock(&VirtualClock);
    m_Time->SetMaximumTimestep(1.0f);
    m_Time->ResetTime();
    // Past the frames after a reset whose delta is not measured.
    for (int i = 0; i < 3; ++i)
    {
        gClock += 1.0 / 60.0;
        m_Time->Update();
    }
    InstallManager<DelayedCallManager>(kDelayedCallManager);
}

void AudioTestBase::TearDown()
{
    // Game objects go first, and their sources with them, before the clips those sources play.
    DeleteAllGameObjectsAndComponents();
    std::vector<Object*> clips;
    Object::FindAllDerivedObjects(AudioClip::GetClassIDStatic(), &clips);
    for (Object* clip : clips)
        DeleteObjectLowLevel(clip);
    // The audio manager goes last: what it made goes with it.
    for (int slot = 0; slot < kManagerCount; ++slot)
    {
        GameManager* manager = GetManagerTable().managers[slot];
        if (manager != nullptr && slot != kAudioManager)
            DeleteObjectLowLevel(manager);
    }
    if (GameManager* audio = GetManagerTable().managers[kAudioManager])
        DeleteObjectLowLevel(audio);
    // The settings are global; without this the next audio manager would write to this test's
    // file.
    SetAudioOutputSettings(AudioOutputSettings());
    if (!m_RenderPath.empty())
        std::remove(m_RenderPath.c_str());
}

AudioManager& AudioTestBase::StartAudio(int rate, unsigned block, bool wav)
{
    AudioOutputSettings settings;
    if (wav)
    {
        m_RenderPath = ScratchPath(".wav");
        settings.output = FMOD_OUTPUTTYPE_WAVWRITER_NRT;
        settings.wavPath = m_RenderPath;
    }
    else
        settings.output = FMOD_OUTPUTTYPE_NOSOUND_NRT;
    settings.sampleRate = rate;
    settings.dspBufferLength = block;
    // Must come before the manager is made and awoken, as the settings apply to kits made
    // afterwards. At the defaults one block is 441 / 44100 = 10 ms.
    SetAudioOutputSettings(settings);
    m_Audio = &InstallManager<AudioManager>(kAudioManager);
    m_Audio->Awake(kAwakeCreatedAtRunTime);
    return *m_Audio;
}

Render AudioTestBase::FinishRender()
{
    // Whatever needs the running mixer, such as Clock, has to be asked before this.
    m_Audio->CloseFMOD();
    return ReadRender(m_RenderPath);
}

AudioClip& AudioTestBase::MakeClip(const std::string& path, bool is3D, int loadType)
{
    AudioClip& clip = *NewObject<AudioClip>();
    clip.Set3D(is3D);
    clip.SetLoadType(loadType);
    clip.SetAudioData(ReadFile(path));
    clip.Awake(kAwakeCreatedAtRunTime);
    return clip;
}

Quarn::GameObject& AudioTestBase::MakeObject(const char* name, const Vector3f& position, std::initializer_list<const char*> components)
{
    return MakePlacedGameObject(name, position, components);
}

AudioSource& AudioTestBase::MakeSource(const char* name, AudioClip* clip, const Vector3f& position)
{
    Quarn::GameObject& gameObject = MakeObject(name, position, { "AudioSource" });
    AudioSource& source = Get<AudioSource>(gameObject);
    // Lets the test choose the mixer frame at which the sound starts.
    source.SetPlayOnAwake(false);
    source.SetAudioClip(clip);
    return source;
}

void AudioTestBase::Frame(double seconds)
{
    gClock += seconds;
    m_Time->Update();
    // A test that never calls StartAudio can still move time; Updates and Clock have no such check
    // and need it called first.
    if (m_Audio != nullptr)
        m_Audio->Update();
}

void AudioTestBase::Updates(int count)
{
    for (int i = 0; i < count; ++i)
        m_Audio->Update();
}

UInt64 AudioTestBase::Clock()
{
    unsigned int high = 0;
    unsigned int low = 0;
    m_Audio->GetFMODSystem()->getDSPClock(&high, &low);
    // Widened before the shift, since shifting a 32-bit value by 32 is undefined. High 1 and low 5
    // give 4294967301.
    return (static_cast<UInt64>(high) << 32) | low;
}
} // namespace AudioTest
