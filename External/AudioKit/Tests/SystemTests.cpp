// The system: error texts, the device path falling back to no sound, the
// order of settings and init, the real-time mixer under the DSP lock, a WAV
// file that a full disk cuts short, and an independent meter (sox) agreeing
// with our own.

#include "External/AudioKit/AudioKitTestHook.h"
#include "External/AudioKit/Tests/KitTestSupport.h"

#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace KitTest::SystemTests
{

namespace
{


struct ReleaseSystem
{
    void operator()(FMOD::System* system) const { system->release(); }
};
using SystemPtr = std::unique_ptr<FMOD::System, ReleaseSystem>;

SystemPtr NewSystem()
{
    FMOD::System* system = nullptr;
    EXPECT_EQ(FMOD_System_Create(&system), FMOD_OK);
    return SystemPtr(system);
}

uint64_t Clock(FMOD::System* system)
{
    unsigned hi = 0, lo = 0;
    EXPECT_EQ(system->getDSPClock(&hi, &lo), FMOD_OK);
    return (uint64_t{hi} << 32) | lo;
}

// Plays a sound of 441 frames and waits (up to two seconds) until it has
// ended and the mix clock has passed it.
void PlayShortSoundToItsEnd(FMOD::System* system)
{
    FMOD::Sound* sound = nullptr;
    FMOD_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof info;
    const std::vector<unsigned char> wav = MakeWav16(std::vector<float>(441, 0.5f), 1, kRate);
    info.length = static_cast<unsigned>(wav.size());
    ASSERT_EQ(system->createSound(reinterpret_cast<const char*>(wav.data()), FMOD_OPENMEMORY, &info, &sound), FMOD_OK);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
    bool playing = false;
    for (int i = 0; i < 400; ++i)
    {
        ASSERT_EQ(system->update(), FMOD_OK);
        if (channel->isPlaying(&playing) == FMOD_ERR_INVALID_HANDLE && Clock(system) > 441)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(channel->isPlaying(&playing), FMOD_ERR_INVALID_HANDLE);
    EXPECT_GT(Clock(system), 441u);
    sound->release();
}

} // namespace

TEST(System, ErrorTextsFollowTheResultCodes)
{
    struct Case
    {
        int code;
        const char* text;
    };
    const Case cases[] = {
        {0, "No errors."},
        {25, "Unsupported file or audio format. "},
        {36, "An invalid object handle was used. "},
        {62, "Error initializing output device. "},
        {1, "Unknown error."},
        {98, "Unknown error."},
        {-1, "Unknown error."},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(FMOD_ErrorString(static_cast<FMOD_RESULT>(c.code)), c.text) << c.code;
}

TEST(System, ADeviceThatCannotBeOpenedFallsBackToNoSound)
{
    // OpenAL is pointed at a sound card that does not exist, so the device is
    // listed but cannot be opened, as on a machine without sound hardware.
    setenv("ALSOFT_DRIVERS", "alsa", 1);
    setenv("ALSA_CARD", "QuarnNoSuchCard", 1);
    SystemPtr system = NewSystem();
    int drivers = -1;
    ASSERT_EQ(system->getNumDrivers(&drivers), FMOD_OK);
    EXPECT_EQ(drivers, 0);
    EXPECT_EQ(system->init(100, FMOD_INIT_NORMAL, nullptr), FMOD_ERR_OUTPUT_INIT);

    // What the audio manager does when there is no driver.
    ASSERT_EQ(system->setOutput(FMOD_OUTPUTTYPE_NOSOUND), FMOD_OK);
    ASSERT_EQ(system->getNumDrivers(&drivers), FMOD_OK);
    EXPECT_EQ(drivers, 1);
    int driver = -1;
    ASSERT_EQ(system->getDriver(&driver), FMOD_OK);
    FMOD_CAPS caps = 99;
    FMOD_SPEAKERMODE mode = FMOD_SPEAKERMODE_RAW;
    ASSERT_EQ(system->getDriverCaps(driver, &caps, nullptr, nullptr, &mode), FMOD_OK);
    EXPECT_EQ(mode, FMOD_SPEAKERMODE_STEREO);
    ASSERT_EQ(system->setSpeakerMode(mode), FMOD_OK);
    ASSERT_EQ(system->init(100, FMOD_INIT_NORMAL, nullptr), FMOD_OK);

    // The game runs silently: the clock moves and sounds end.
    PlayShortSoundToItsEnd(system.get());
}

// A suite of its own, so a process of its own: OpenAL reads its settings once,
// when the kit first loads it.
TEST(SystemOnDevice, PlaysThroughOpenAlLoadedWhenTheDeviceIsFirstAskedFor)
{
    // OpenAL's own null backend stands in for a sound card: a device that
    // opens and consumes what it is given in real time.
    setenv("ALSOFT_DRIVERS", "null", 1);
    SystemPtr system = NewSystem();
    int drivers = 0;
    ASSERT_EQ(system->getNumDrivers(&drivers), FMOD_OK);
    ASSERT_GE(drivers, 1);
    // A device that fails once playing is told as a change of the device list.
    static std::atomic<int> changes { 0 };
    ASSERT_EQ(system->setCallback([](FMOD::System*, FMOD_SYSTEM_CALLBACKTYPE, void*, void*) {
        ++changes;
        return FMOD_OK;
    }),
              FMOD_OK);
    ASSERT_EQ(system->init(100, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
    // The device takes blocks as it plays them, so the clock moves and the
    // sound ends; a device whose calls did not reach OpenAL would be lost.
    PlayShortSoundToItsEnd(system.get());
    EXPECT_EQ(changes.load(), 0);
    unsetenv("ALSOFT_DRIVERS");
}

TEST(System, SettingsComeBeforeInitAndObjectsAfterIt)
{
    SystemPtr system = NewSystem();
    FMOD::ChannelGroup* group = nullptr;
    FMOD::DSP* dsp = nullptr;
    FMOD::Sound* sound = nullptr;
    EXPECT_EQ(system->getMasterChannelGroup(&group), FMOD_ERR_UNINITIALIZED);
    EXPECT_EQ(system->createDSPByType(FMOD_DSP_TYPE_ECHO, &dsp), FMOD_ERR_UNINITIALIZED);
    EXPECT_EQ(system->createSound("x.wav", 0, nullptr, &sound), FMOD_ERR_UNINITIALIZED);
    EXPECT_EQ(system->update(), FMOD_ERR_UNINITIALIZED);
    EXPECT_EQ(system->setDSPBufferSize(8, 4), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(system->setDSPBufferSize(512, 1), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(system->setSoftwareFormat(1000, FMOD_SOUND_FORMAT_PCM16, 2), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(system->setSpeakerMode(static_cast<FMOD_SPEAKERMODE>(8)), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(system->setStreamBufferSize(64000, 3), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(system->setStreamBufferSize(64000, FMOD_TIMEUNIT_RAWBYTES), FMOD_OK);
    EXPECT_EQ(system->init(0, FMOD_INIT_NORMAL, nullptr), FMOD_ERR_INVALID_PARAM);

    ASSERT_EQ(system->setOutput(FMOD_OUTPUTTYPE_NOSOUND_NRT), FMOD_OK);
    ASSERT_EQ(system->setSoftwareFormat(22050, FMOD_SOUND_FORMAT_PCM16, 2), FMOD_OK);
    ASSERT_EQ(system->setDSPBufferSize(512, 4), FMOD_OK);
    ASSERT_EQ(system->init(100, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
    EXPECT_EQ(system->init(100, FMOD_INIT_NORMAL, nullptr), FMOD_ERR_INITIALIZED);
    EXPECT_EQ(system->setOutput(FMOD_OUTPUTTYPE_NOSOUND), FMOD_ERR_INITIALIZED);
    EXPECT_EQ(system->setDSPBufferSize(1024, 4), FMOD_ERR_INITIALIZED);
    EXPECT_EQ(system->setSpeakerMode(FMOD_SPEAKERMODE_STEREO), FMOD_ERR_INITIALIZED);
    int rate = 0;
    ASSERT_EQ(system->getSoftwareFormat(&rate, nullptr, nullptr), FMOD_OK);
    EXPECT_EQ(rate, 22050);
    ASSERT_EQ(system->update(), FMOD_OK);
    EXPECT_EQ(Clock(system.get()), 512u);

    FMOD::ChannelGroup* master = nullptr;
    ASSERT_EQ(system->getMasterChannelGroup(&master), FMOD_OK);
    ASSERT_EQ(system->createChannelGroup(nullptr, &group), FMOD_OK);
    FMOD::ChannelGroup* parent = nullptr;
    ASSERT_EQ(group->getParentGroup(&parent), FMOD_OK);
    EXPECT_EQ(parent, master);

    // Close releases what was made; init again starts the clock over with the same master group.
    ASSERT_EQ(system->close(), FMOD_OK);
    EXPECT_EQ(system->getMasterChannelGroup(&group), FMOD_ERR_UNINITIALIZED);
    ASSERT_EQ(system->init(100, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
    FMOD::ChannelGroup* again = nullptr;
    ASSERT_EQ(system->getMasterChannelGroup(&again), FMOD_OK);
    EXPECT_EQ(again, master);
    EXPECT_EQ(Clock(system.get()), 0u);
}

TEST(System, TheRealTimeMixerStandsStillWhileTheDspLockIsHeld)
{
    SystemPtr system = NewSystem();
    ASSERT_EQ(system->setOutput(FMOD_OUTPUTTYPE_NOSOUND), FMOD_OK);
    ASSERT_EQ(system->setDSPBufferSize(256, 4), FMOD_OK);
    ASSERT_EQ(system->init(64, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (Clock(system.get()) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_GT(Clock(system.get()), 0u);

    ASSERT_EQ(system->lockDSP(), FMOD_OK);
    const uint64_t held = Clock(system.get());
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    EXPECT_EQ(Clock(system.get()), held);
    ASSERT_EQ(system->unlockDSP(), FMOD_OK);
    // A loaded machine may not schedule the mixer thread at once: wait for it.
    const auto resumeDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (Clock(system.get()) == held && std::chrono::steady_clock::now() < resumeDeadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_GT(Clock(system.get()), held);
}

TEST(System, CallsFromAnotherThreadWhileTheMixerRuns)
{
    SystemPtr system = NewSystem();
    ASSERT_EQ(system->setOutput(FMOD_OUTPUTTYPE_NOSOUND), FMOD_OK);
    ASSERT_EQ(system->setDSPBufferSize(128, 4), FMOD_OK);
    ASSERT_EQ(system->init(16, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
    FMOD_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof info;
    const std::vector<unsigned char> wav = MakeWav16(Sine(440.0, 0.5, kRate, 2000), 1, kRate);
    info.length = static_cast<unsigned>(wav.size());
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(system->createSound(reinterpret_cast<const char*>(wav.data()), FMOD_OPENMEMORY | FMOD_3D, &info, &sound), FMOD_OK);
    const std::string path = ScratchPath(".wav");
    ASSERT_TRUE(WriteAudioFile(path, Sine(440.0, 0.5, kRate, 20000), 1, kRate, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    FMOD::Sound* stream = nullptr;
    ASSERT_EQ(system->createSound(path.c_str(), FMOD_CREATESTREAM, nullptr, &stream), FMOD_OK);

    std::atomic<bool> stop{false};
    std::thread player([&] {
        int i = 0;
        while (!stop)
        {
            FMOD::Channel* channel = nullptr;
            if (system->playSound(FMOD_CHANNEL_FREE, (i % 7) ? sound : stream, true, &channel) == FMOD_OK)
            {
                const FMOD_VECTOR pos{float(i % 5), 0.0f, 1.0f};
                channel->set3DAttributes(&pos, nullptr);
                channel->setVolume(0.5f);
                channel->setPaused(false);
                if (i % 3 == 0)
                    channel->stop();
            }
            ++i;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (std::chrono::steady_clock::now() < until)
    {
        ASSERT_EQ(system->update(), FMOD_OK);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    stop = true;
    player.join();
    ASSERT_EQ(system->close(), FMOD_OK);
    std::remove(path.c_str());
}

namespace
{
// A limit on the size of the files this process writes, standing in for a
// disk that fills: writes past it fail as with no space left (the signal that
// would end the process there is ignored meanwhile).
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        struct sigaction ignore{};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, &m_Signal);
        getrlimit(RLIMIT_FSIZE, &m_Limit);
        rlimit limit = m_Limit;
        limit.rlim_cur = bytes;
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_Limit);
        sigaction(SIGXFSZ, &m_Signal, nullptr);
    }

private:
    rlimit m_Limit{};
    struct sigaction m_Signal{};
};
} // namespace

// The file keeps the whole frames that reached it and its header states just
// those: a reader that takes the header at its word runs neither past the end
// of the file nor into part of a frame.
TEST(System, ARenderCutShortByAFullDiskStatesTheFramesItHolds)
{
    constexpr size_t kHeaderBytes = 58, kHeld = 1000, kFrameBytes = 2 * sizeof(float);
    const std::vector<float> sine = Sine(441.0, 0.5, kRate, kRate);
    std::vector<unsigned char> bytes;
    Pcm pcm;
    {
        FileSizeLimit disk(kHeaderBytes + kHeld * kFrameBytes + 5);  // runs out inside a frame
        OfflineRender render;
        render.Play(render.Sample(sine, 1, kRate));
        render.Blocks(10);
        ASSERT_EQ(render.system->close(), FMOD_OK);
        bytes = ReadBytes(ScratchPath(".wav"));
        pcm = ReadAudioFile(ScratchPath(".wav"));
    }
    ASSERT_EQ(bytes.size(), kHeaderBytes + kHeld * kFrameBytes);
    auto field = [&bytes](size_t at) { return uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 | uint32_t{bytes[at + 2]} << 16 | uint32_t{bytes[at + 3]} << 24; };
    EXPECT_EQ(field(4), bytes.size() - 8);       // RIFF
    EXPECT_EQ(field(46), kHeld);                 // fact: frames
    EXPECT_EQ(field(54), kHeld * kFrameBytes);  // data
    ASSERT_EQ(pcm.Frames(), kHeld);
    for (size_t f = 0; f < kHeld; ++f)
        for (int c = 0; c < 2; ++c)
            ASSERT_NEAR(pcm.At(f, c), sine[f], 1e-6) << "frame " << f;
}

TEST(System, SoxMetersTheSameLevelAsWeDo)
{
    if (std::system("sox --version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "sox is not installed";
    OfflineRender render;
    FMOD::Channel* channel = render.Play(render.Sample(Sine(1000.0, 0.5, kRate, kRate), 1, kRate), true);
    ASSERT_EQ(channel->setVolume(0.25f), FMOD_OK);
    ASSERT_EQ(channel->setPaused(false), FMOD_OK);
    render.Blocks(100);  // exactly one second
    render.system->close();
    const std::string wav = ScratchPath(".wav");
    const std::string report = ScratchPath(".txt");
    // The left channel alone, measured by sox.
    const std::string command = "sox '" + wav + "' -n remix 1 stats > '" + report + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::vector<unsigned char> bytes = ReadBytes(report);
    const std::string text(bytes.begin(), bytes.end());
    std::remove(report.c_str());
    const size_t at = text.find("RMS lev dB");
    ASSERT_NE(at, std::string::npos) << text;
    const double soxDb = std::strtod(text.c_str() + at + std::strlen("RMS lev dB"), nullptr);
    EXPECT_NEAR(soxDb, 20.0 * std::log10(0.5 / std::sqrt(2.0)) + 20.0 * std::log10(0.25), 0.05);
}

namespace
{
std::vector<std::string> g_HookCalls;
const void* g_HookContext = nullptr;

FMOD_RESULT RefuseInitAndReportNoDriver(const char* call, const void* context)
{
    g_HookCalls.push_back(call);
    const std::string name = call;
    if (name == "System::getNumDrivers")
        *static_cast<int*>(const_cast<void*>(context)) = 0;
    if (name == "System::init")
    {
        g_HookContext = context;
        return FMOD_ERR_OUTPUT_INIT;
    }
    return FMOD_OK;
}
} // namespace

TEST(AudioKitTestHook, SeesTheCallsAndMakesTheOnesItRefusesDoNothing)
{
    g_HookCalls.clear();
    AudioKitSetTestHook(&RefuseInitAndReportNoDriver);
    SystemPtr system = NewSystem();
    int drivers = -1;
    EXPECT_EQ(system->getNumDrivers(&drivers), FMOD_OK);
    EXPECT_EQ(drivers, 0);
    EXPECT_EQ(system->setOutput(FMOD_OUTPUTTYPE_NOSOUND_NRT), FMOD_OK);
    int extra = 7;
    EXPECT_EQ(system->init(8, FMOD_INIT_NORMAL, &extra), FMOD_ERR_OUTPUT_INIT);
    EXPECT_EQ(g_HookContext, &extra);
    FMOD::ChannelGroup* master = nullptr;
    EXPECT_EQ(system->getMasterChannelGroup(&master), FMOD_ERR_UNINITIALIZED) << "the refused init did not run";
    AudioKitSetTestHook(nullptr);
    EXPECT_EQ(g_HookCalls, (std::vector<std::string>{ "FMOD_System_Create", "System::getNumDrivers", "System::setOutput", "System::init",
                                                      "System::getMasterChannelGroup" }));
    EXPECT_EQ(system->init(8, FMOD_INIT_NORMAL, nullptr), FMOD_OK) << "without the hook the kit is itself again";
}
} // namespace KitTest::SystemTests
