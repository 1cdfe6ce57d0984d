// The audio manager's start-up through the kit: every failing step names its
// line, the choices of output, speaker mode, buffer and driver data, what a
// later awakening changes, the device-change callback, and a game that keeps
// running (silently) whatever start-up failed.

#include "Runtime/Audio/Tests/AudioTestSupport.h"

#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/Misc/Player/PlayerSettings.h"

#include <functional>

namespace AudioTest::AudioManagerTests
{

namespace
{
// Fixture for tests that start the audio manager themselves instead of through the shared start
// helper. A test that needs several starts calls TearDown and SetUp by hand at the end of each
// round. The framework runs that pair only around the whole test body, so the last manual SetUp is
// matched by the framework's own TearDown.
class AudioManagerTest : public AudioTestBase
{
protected:
    // A manager with the engine's own output choice (no platform setting),
    // awoken with the given settings.
    AudioManager& StartBare(const std::function<void(AudioManager&)>& configure = nullptr)
    {
        SetAudioOutputSettings(AudioOutputSettings());
        m_Audio = NewObject<AudioManager>();
        // Registered before configure and Awake run, so a lookup of the audio manager during
        // start-up finds this object.
        GetManagerTable().managers[kAudioManager] = m_Audio;
        // An empty function tests false, so the default argument leaves the manager's settings as
        // created. Settings made here are in place before Awake starts the kit.
        if (configure)
            configure(*m_Audio);
        m_Audio->Awake(kAwakeLoadedFromFile);
        return *m_Audio;
    }

    // Asks for the master group as a probe: a system that was created but never initialised
    // refuses it, so a non-null system pointer alone proves too little. The null check comes first
    // because start-up can fail before there is a system.
    static bool Initialized(AudioManager& manager)
    {
        FMOD::ChannelGroup* master = nullptr;
        return manager.GetFMODSystem() != nullptr && manager.GetFMODSystem()->getMasterChannelGroup(&master) == FMOD_OK;
    }
};

// Builds the tail expected after a message. Location(114) gives a line break, a space, another
// line break and then "(Filename: Runtime/Audio/AudioManager Line: 114)".
std::string Location(int line, const char* file = "Runtime/Audio/AudioManager")
{
    // The message ends in a line break; the console adds the location.
    return "\n \n(Filename: " + std::string(file) + " Line: " + std::to_string(line) + ")";
}
} // namespace

TEST_F(AudioManagerTest, EveryFailingStartUpStepLogsItsLineAndStopsThere)
{
    struct Case
    {
        const char* call;
        // Which call of that name fails, counted from 1; other calls of the same name go through.
        int occurrence;
        // The text before the kit's own error string, including its trailing space, since the two
        // are joined without a separator.
        const char* prefix;
        // Must equal the number the manager logs for this step, because the whole location text is
        // searched for. A change to the logged number needs the same change here.
        int line;
        // A call that must not follow the failure.
        const char* notAfter;
        // True for a step that logs a warning instead of an error.
        bool warning;
        // Whether the kit ran its init before the failure.
        bool initialised;
    };
    // Three rows share createChannelGroup and differ only by occurrence: failures 1, 2 and 3
    // report 193, 203 and 213. The setSpeakerMode row is the one failure that start-up survives:
    // it logs a warning and still reaches init, so it names no forbidden call. An empty notAfter
    // turns that check off.
    const Case cases[] = {
        { "FMOD_System_Create", 1, "FMOD failed to initialize ... ", 114, "System::init", false, false },
        { "System::setOutput", 1, "FMOD failed to initialize nosound device... ", 328, "System::getDriverCaps", false, false },
        { "System::getDriverCaps", 1, "FMOD failed to get driver capabilities ... ", 345, "System::setSpeakerMode", false, false },
        { "System::setSpeakerMode", 1, "FMOD failed to set speaker mode ... ", 364, "", true, true },
        { "System::setDSPBufferSize", 1, "FMOD failed to set DSP Buffer size ... ", 386, "System::init", false, false },
        { "System::init", 1, "FMOD failed to initialize ... ", 414, "System::setStreamBufferSize", false, false },
        { "System::setStreamBufferSize", 1, "FMOD failed to initialize ... ", 147, "System::setCallback", false, true },
        { "System::setCallback", 1, "FMOD failed to setup system callbacks ... ", 158, "System::set3DRolloffCallback", false, true },
        { "System::set3DRolloffCallback", 1, "FMOD failed to setup channel callbacks ... ", 172, "System::createChannelGroup", false, true },
        { "System::getMasterChannelGroup", 1, "FMOD failed to setup channel groups ... ", 183, "System::createChannelGroup", false, true },
        { "System::createChannelGroup", 1, "FMOD failed to setup channel groups ... ", 193, "", false, true },
        { "System::createChannelGroup", 2, "FMOD failed to setup channel groups ... ", 203, "", false, true },
        { "System::createChannelGroup", 3, "FMOD failed to setup channel groups ... ", 213, "ChannelGroup::addGroup", false, true },
    };
    const FMOD_RESULT failure = FMOD_ERR_OUTPUT_INIT;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.call) + " #" + std::to_string(c.occurrence));
        KitHook hook;
        // Without a driver the manager selects the no-sound output, which is the only way the
        // setOutput row gets its call.
        hook.SetDriverCount(0);
        hook.Fail(c.call, failure, c.occurrence);
        LogCapture log;
        testing::internal::CaptureStdout();
        // The buffer size must be non-zero, because the manager calls setDSPBufferSize only then
        // and that row would otherwise never fail.
        AudioManager& manager = StartBare([](AudioManager& m) { m.SetDSPBufferSize(512); });
        const std::string console = testing::internal::GetCapturedStdout();

        const std::string message = std::string(c.prefix) + FMOD_ErrorString(failure);
        EXPECT_NE(console.find(message + Location(c.line)), std::string::npos) << console;
        // Comparing with a one-element list also proves that the failure is logged once and no
        // later step adds a message.
        EXPECT_EQ(log.TakeTypes(), std::vector<LogType>{ c.warning ? kLogTypeWarning : kLogTypeError });
        // This holds for the warning row too: the steps that succeed after it do not clear the
        // recorded error.
        EXPECT_EQ(manager.GetLastErrorCode(), failure);
        EXPECT_EQ(manager.GetLastError(), FMOD_ErrorString(failure));
        if (std::string(c.call) == "System::createChannelGroup")
        {
            // The failing call is counted as well, so a failure at the second group must leave the
            // count at 2, not 3.
            EXPECT_EQ(hook.CountOf(c.call), c.occurrence) << "no group after the failing one";
        }
        if (*c.notAfter != '\0')
        {
            EXPECT_EQ(hook.CountOf(c.notAfter), 0);
        }
        // In the getMasterChannelGroup row only the first call fails, so this probe, a later call,
        // still gets its answer.
        EXPECT_EQ(Initialized(manager), c.initialised);
        TearDown();
        SetUp();
    }
}

// Runs the same calls against three depths of failure. Passing means that nothing crashes and that
// nothing more is logged once start-up has reported its own error.
TEST_F(AudioManagerTest, EveryAudioCallIsHarmlessAfterAFailedStartUp)
{
    const std::string tone = Synthesize("tone.wav", "0.2 sine 440");
    // (failing call, occurrence): no system at all, a system that never
    // initialised, an initialised one with some groups missing.
    const std::pair<const char*, int> failures[] = {
        { "FMOD_System_Create", 1 },
        { "System::init", 1 },
        { "System::createChannelGroup", 2 },
    };
    for (const auto& [call, occurrence] : failures)
    {
        SCOPED_TRACE(call);
        KitHook hook;
        hook.SetDriverCount(0);
        hook.Fail(call, FMOD_ERR_OUTPUT_INIT, occurrence);
        // Swallows the expected start-up error so that it does not clutter the test output.
        testing::internal::CaptureStdout();
        AudioManager& manager = StartBare();
        testing::internal::GetCapturedStdout();

        // Created only after start-up, so the start-up error is not among the messages that must
        // be absent below.
        LogCapture log;
        AudioClip& clip = MakeClip(tone, true);
        AudioSource& source = MakeSource("Source", &clip);
        MakeObject("Ears", Vector3f::zero, { "AudioListener" });
        source.SetVolume(0.5f);
        source.SetPitch(2.0f);
        source.SetLoop(true);
        source.SetBypassEffects(true);
        // A delayed start goes through the manager's schedule, so the Update below has to cope
        // with a source it may not be able to start.
        source.Play(100);
        source.PlayOneShot(clip, 0.5f);
        manager.Update();
        manager.FixedUpdate();
        manager.SetPause(2);
        manager.SetPause(0);
        // The answer is ignored; only the call itself is under test.
        source.IsPlaying();
        manager.Update();
        source.Stop();
        clip.GetLength();
        // Awakening again after the failure must stay silent too, rather than repeat the start-up
        // error.
        manager.Awake(kAwakeDefault);
        EXPECT_EQ(log.Take(), std::vector<std::string>());
        TearDown();
        SetUp();
    }
}

TEST_F(AudioManagerTest, WithoutADriverTheKitMixesForNoOutput)
{
    // (drivers reported, query fails, output expected)
    struct Case
    {
        int drivers;
        bool queryFails;
        FMOD_OUTPUTTYPE output;
    };
    // In the second row the count of 3 does not help: a failing query is treated like having no
    // driver.
    const Case cases[] = {
        { 0, false, FMOD_OUTPUTTYPE_NOSOUND },
        { 3, true, FMOD_OUTPUTTYPE_NOSOUND },
    };
    for (const Case& c : cases)
    {
        KitHook hook;
        hook.SetDriverCount(c.drivers);
        if (c.queryFails)
            hook.Fail("System::getNumDrivers", FMOD_ERR_INTERNAL);
        LogCapture log;
        AudioManager& manager = StartBare();
        // Starts at a value no row expects, so a getOutput that writes nothing fails the
        // comparison.
        FMOD_OUTPUTTYPE output = FMOD_OUTPUTTYPE_AUTODETECT;
        // An assertion rather than an expectation, because the next line dereferences the system.
        ASSERT_NE(manager.GetFMODSystem(), nullptr);
        manager.GetFMODSystem()->getOutput(&output);
        EXPECT_EQ(output, c.output);
        EXPECT_TRUE(Initialized(manager));
        // Falling back to no output is a normal case and must not be logged.
        EXPECT_EQ(log.Total(), 0);
        TearDown();
        SetUp();
    }
    // The opposite case. Only the absent setOutput call is checked, not whether start-up succeeds
    // with the reported driver.
    KitHook hook;
    hook.SetDriverCount(1);
    testing::internal::CaptureStdout();
    StartBare();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(hook.CountOf("System::setOutput"), 0) << "a driver keeps the kit's own output";
}

TEST_F(AudioManagerTest, SpeakerModesAboveTheDriversAreLoweredExceptProLogic)
{
    // (setting, what the kit is given); the driver is stereo (2).
    const std::pair<int, int> cases[] = { { 5, 2 }, { 7, 7 }, { 2, 2 }, { 1, 1 }, { 6, 2 } };
    // With a stereo driver, 5 and 6 come down to 2, while 1 stays 1 because a mode below the
    // driver's is not raised. Mode 7 passes unchanged although it is the larger number.
    for (const auto& [setting, kitMode] : cases)
    {
        SCOPED_TRACE(setting);
        KitHook hook;
        hook.SetDriverCount(0);
        AudioManager& manager = StartBare([setting](AudioManager& m) { m.SetSpeakerMode(setting); });
        FMOD_SPEAKERMODE mode = FMOD_SPEAKERMODE_RAW;
        manager.GetFMODSystem()->getSpeakerMode(&mode);
        EXPECT_EQ(mode, kitMode);
        // The manager remembers the requested mode, not the lowered one. With setting 5 the kit
        // runs at 2 but 5 is kept; keeping 2 would make the unchanged setting look new at the next
        // awakening.
        EXPECT_EQ(manager.GetAppliedSpeakerMode(), setting);
        manager.Awake(kAwakeDefault);
        EXPECT_EQ(hook.CountOf("System::init"), 1) << "the next awakening does not rebuild";
        TearDown();
        SetUp();
    }
}

TEST_F(AudioManagerTest, TheDSPBufferSettingOnlyReachesTheKitWhenSet)
{
    // 0 means that the kit keeps its own buffer size; 512 is passed on.
    for (int frames : { 0, 512 })
    {
        SCOPED_TRACE(frames);
        KitHook hook;
        hook.SetDriverCount(0);
        AudioManager& manager = StartBare([frames](AudioManager& m) { m.SetDSPBufferSize(frames); });
        EXPECT_EQ(hook.CountOf("System::setDSPBufferSize"), frames != 0 ? 1 : 0);
        unsigned int length = 0;
        int count = 0;
        manager.GetFMODSystem()->getDSPBufferSize(&length, &count);
        // With 0 the length is the kit's own choice, so only the absent call is checked. With 512
        // the kit must report four buffers of that length, 2048 samples in all.
        if (frames != 0)
        {
            EXPECT_EQ(length, 512u);
            EXPECT_EQ(count, 4);
        }
        TearDown();
        SetUp();
    }
}

TEST_F(AudioManagerTest, TheDriverDataSaysWhetherTheGameSilencesOtherAudio)
{
    // "Override IPod Music" on: solo ambient (2), no mixing; off: ambient (1), mixing.
    const std::pair<bool, std::vector<UInt8>> cases[] = {
        { true, { 2, 0, 0, 0, 0, 0, 0, 0 } },
        { false, { 1, 0, 0, 0, 0, 1, 0, 0 } },
    };
    for (const auto& [overrideMusic, bytes] : cases)
    {
        PlayerSettings* settings = NewObject<PlayerSettings>();
        settings->SetOverrideIPodMusic(overrideMusic);
        // The settings must be in the table before StartBare, since the driver data is built from
        // them while the kit starts.
        GetManagerTable().managers[kPlayerSettingsManager] = settings;
        KitHook hook;
        hook.SetDriverCount(0);
        StartBare();
        // Compares what the hook recorded at init. The vectors must agree in length as well, so
        // exactly eight bytes are expected.
        EXPECT_EQ(hook.InitDriverData(), bytes) << overrideMusic;
        TearDown();
        SetUp();
    }
}

TEST_F(AudioManagerTest, AwakeningAgainAppliesVolumeAndRebuildsOnlyForANewSpeakerMode)
{
    KitHook hook;
    hook.SetDriverCount(0);
    AudioManager& manager = StartBare();
    // A clip streamed from memory keeps its bytes, so it comes back after a rebuild.
    AudioClip& clip = MakeClip(Synthesize("tone.ogg", "1 sine 440"), false, AudioClip::kCompressedInMemory);
    // The clip must have a sound before the rebuild, or finding one afterwards would prove little
    // about reloading.
    ASSERT_NE(clip.GetSound(), nullptr);

    manager.SetVolume(0.25f);
    manager.SetDopplerFactor(2.0f);
    manager.SetRolloffScale(3.0f);
    // The speaker mode is unchanged here, so this awakening pushes the three values into the
    // running system and the init count stays at 1.
    manager.Awake(kAwakeDefault);
    FMOD::ChannelGroup* master = nullptr;
    manager.GetFMODSystem()->getMasterChannelGroup(&master);
    float volume = 0.0f;
    master->getVolume(&volume);
    EXPECT_FLOAT_EQ(volume, 0.25f);
    float doppler = 0.0f, distance = 0.0f, rolloff = 0.0f;
    manager.GetFMODSystem()->get3DSettings(&doppler, &distance, &rolloff);
    EXPECT_FLOAT_EQ(doppler, 2.0f);
    EXPECT_FLOAT_EQ(distance, 1.0f);
    EXPECT_FLOAT_EQ(rolloff, 3.0f);
    EXPECT_EQ(hook.CountOf("System::init"), 1);

    // The new mode differs from the applied one, so the next awakening starts the kit a second
    // time.
    manager.SetSpeakerMode(1);
    manager.Awake(kAwakeDefault);
    EXPECT_EQ(hook.CountOf("System::init"), 2);
    FMOD_SPEAKERMODE mode = FMOD_SPEAKERMODE_RAW;
    manager.GetFMODSystem()->getSpeakerMode(&mode);
    EXPECT_EQ(mode, FMOD_SPEAKERMODE_MONO);
    EXPECT_NE(clip.GetSound(), nullptr) << "every clip is loaded again";
    // Measured on the reloaded sound: the tone was made one second long, and one millisecond of
    // difference is allowed.
    EXPECT_NEAR(clip.GetLength(), 1.0f, 1e-3f);
    // The group fetched earlier belongs to the kit before the rebuild and must not be used again,
    // so it is asked for anew.
    master = nullptr;
    manager.GetFMODSystem()->getMasterChannelGroup(&master);
    master->getVolume(&volume);
    // The volume was not set again, so the rebuild itself must have applied it to the new master
    // group.
    EXPECT_FLOAT_EQ(volume, 0.25f);
}

// Calls the callback directly, as the kit would. Its return value is the kit's own result, so each
// failing step must come back unchanged.
TEST_F(AudioManagerTest, TheDeviceChangeCallbackMovesToTheFirstDriver)
{
    KitHook hook;
    hook.SetDriverCount(0);
    AudioManager& manager = StartBare();
    FMOD::System* system = manager.GetFMODSystem();
    // Any type other than the device-list change is answered with OK. The setDriver count below
    // covers this call as well as the next.
    EXPECT_EQ(AudioManager::SystemCallback(system, static_cast<FMOD_SYSTEM_CALLBACKTYPE>(1), nullptr, nullptr), FMOD_OK);
    EXPECT_EQ(AudioManager::SystemCallback(system, FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED, nullptr, nullptr), FMOD_OK);
    EXPECT_EQ(hook.CountOf("System::setDriver"), 0) << "no driver, nothing to move to";

    // A driver turns up after start-up, so the callback now has something to move to, and the move
    // is made to fail.
    hook.SetDriverCount(1);
    hook.Fail("System::setDriver", FMOD_ERR_OUTPUT_INIT);
    testing::internal::CaptureStdout();
    EXPECT_EQ(AudioManager::SystemCallback(system, FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED, nullptr, nullptr), FMOD_ERR_OUTPUT_INIT);
    const std::string console = testing::internal::GetCapturedStdout();
    const std::string message = std::string("FMOD failed to initialize default device...(") + FMOD_ErrorString(FMOD_ERR_OUTPUT_INIT) + ")";
    // The callback logs under a file name of its own, so the default location does not fit here.
    EXPECT_NE(console.find(message + Location(26, "Runtime/Audio/AudioManager.Callbacks")), std::string::npos) << console;

    // When the drivers cannot even be counted, the callback returns that error instead of treating
    // it as an empty list.
    hook.Fail("System::getNumDrivers", FMOD_ERR_INTERNAL);
    EXPECT_EQ(AudioManager::SystemCallback(system, FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED, nullptr, nullptr), FMOD_ERR_INTERNAL);
}

TEST_F(AudioManagerTest, AudioClassesStoreTheirFieldsInOrderAndRoundTrip)
{
    StartAudio(44100, 441, false);
    struct Case
    {
        const char* className;
        int version;
        // Each entry is the stored name, a colon and the stored type, in stored order. The lists
        // are compared whole, so a renamed, retyped, added or moved field fails the test.
        std::vector<std::string> fields;
        // Sets values on the object before it is stored, so the round trip has more than defaults
        // to carry.
        std::function<void(Object&)> fill;
    };
    const Case cases[] = {
        { "AudioManager", 1,
          { "m_Volume:float", "m_SpeedOfSound:float", "Doppler Factor:float", "Default Speaker Mode:SInt32", "Rolloff Scale:float",
            "iOS DSP Buffer Size:int" },
          [](Object& o) {
              AudioManager& manager = static_cast<AudioManager&>(o);
              manager.SetVolume(0.5f);
              manager.SetSpeakerMode(5);
              manager.SetRolloffScale(2.0f);
              manager.SetDSPBufferSize(256);
          } },
        { "AudioClip", 3,
          { "m_Name:string", "m_Format:SInt32", "m_Type:SInt32", "m_3D:bool", "m_UseHardware:bool", "m_Stream:int", "m_AudioData:vector" },
          [](Object& o) {
              AudioClip& clip = static_cast<AudioClip&>(o);
              clip.SetName("Pop");
              clip.SetType(FMOD_SOUND_TYPE_WAV);
              clip.SetFormat(FMOD_SOUND_FORMAT_PCM16);
              clip.Set3D(false);
              clip.SetLoadType(AudioClip::kCompressedInMemory);
              clip.SetAudioData({ 1, 2, 3, 4, 5 });
          } },
        { "AudioSource", 2,
          { "m_GameObject:PPtr<GameObject>", "m_Enabled:UInt8", "m_audioClip:PPtr<AudioClip>", "m_PlayOnAwake:bool", "m_Volume:float",
            "m_Pitch:float", "Loop:bool", "Mute:bool", "Priority:int", "DopplerLevel:float", "MinDistance:float", "MaxDistance:float",
            "Pan2D:float", "rolloffMode:SInt32", "BypassEffects:bool", "rolloffCustomCurve:AnimationCurve",
            "panLevelCustomCurve:AnimationCurve", "spreadCustomCurve:AnimationCurve" },
          [](Object& o) {
              AudioSource& source = static_cast<AudioSource&>(o);
              source.SetVolume(0.5f);
              // A negative pitch is meant to survive, since SetPitch does not clamp.
              source.SetPitch(-1.5f);
              source.SetLoop(true);
              source.SetPriority(12);
              source.SetMaxDistance(40.0f);
              source.SetRolloffMode(AudioSource::kRolloffCustom);
              // Gives the curve a key of its own, so the round trip covers curve contents too.
              source.GetCustomRolloffCurve().AddKey(Keyframe(2.0f, 0.5f));
          } },
        { "AudioListener", 1, { "m_GameObject:PPtr<GameObject>", "m_Enabled:UInt8" }, [](Object&) {} },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.className);
        StoredForm form;
        // Stops the test when the class cannot be described, because the form would then hold
        // nothing worth comparing.
        ASSERT_TRUE(DescribeStoredForm(c.className, c.fill, form));
        EXPECT_EQ(form.fields, c.fields);
        EXPECT_EQ(form.version, c.version);
        EXPECT_TRUE(form.roundTrips);
    }
}
} // namespace AudioTest::AudioManagerTests
