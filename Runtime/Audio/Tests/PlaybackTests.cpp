// Sources and clips heard through offline renders: sample-exact scheduled
// starts, pitch, lengths, clips streamed from a resource file, the playback
// states through pause and resume, one-shots and play on awake.

#include "Runtime/Audio/Tests/AudioTestSupport.h"

#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/ResourceImage.h"
#include "Runtime/Serialize/TransferFunctions/BinaryReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/BinaryWriteTransfer.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <thread>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUARN_SANITIZER_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUARN_SANITIZER_HEAP 1
#endif
#endif
#if defined(QUARN_SANITIZER_HEAP)
// Declared here: gcc ships no header for the sanitizer allocator's interface.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace AudioTest::PlaybackTests
{

namespace
{
const float kSilence = 1e-6f;

class PlaybackTest : public AudioTestBase
{
protected:
    // A square wave of 441 Hz at half scale: its first sample is already loud.
    AudioClip& SquareClip(double seconds, bool is3D = false)
    {
        return MakeClip(Synthesize("square.wav", std::to_string(seconds) + " square 441 vol 0.5"), is3D);
    }

    static unsigned Position(FMOD::Channel* channel)
    {
        unsigned position = 0;
        channel->getPosition(&position, FMOD_TIMEUNIT_PCM);
        return position;
    }

    // Runs the delayed calls that play on awake.
    static void DelayedCallPass() { GetDelayedCallManager().Update(kDelayedCallAfterUpdate); }
};

// Bytes the process holds on its heap (a sanitizer's allocator keeps its own count).
size_t HeapBytesInUse()
{
#if defined(QUARN_SANITIZER_HEAP)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}
} // namespace

TEST_F(PlaybackTest, SourcesScheduledTogetherStartOnTheSameOutputSample)
{
    StartAudio();
    AudioClip& clip = SquareClip(0.5);
    AudioSource& left = MakeSource("Left", &clip);
    AudioSource& right = MakeSource("Right", &clip);
    left.SetPan(-1.0f);
    right.SetPan(1.0f);
    Updates(3);

    left.Play(44100);
    right.Play(44100);
    const UInt64 clock = Clock();
    Updates(160);
    const Render render = FinishRender();
    ASSERT_EQ(render.channels, 2);
    EXPECT_EQ(render.FirstAbove(0, kSilence), clock + 44100);
    EXPECT_EQ(render.FirstAbove(1, kSilence), clock + 44100);
}

TEST_F(PlaybackTest, AStartPastTheClocksLowWordCarriesIntoItsHighWord)
{
    StartAudio();
    AudioClip& clip = SquareClip(0.2);
    AudioSource& source = MakeSource("Source", &clip);
    FMOD::System* system = m_Audio->GetFMODSystem();

    // All bits of the delay's low word and a clock low word of 2.
    system->setDSPClock(0, 2);
    source.Play(0xFFFFFFFFu);
    Updates(1);
    unsigned int high = 0;
    unsigned int low = 0;
    source.GetChannel()->getDelay(FMOD_DELAYTYPE_DSPCLOCK_START, &high, &low);
    EXPECT_EQ(high, 1u);
    EXPECT_EQ(low, 1u);
    source.Stop();

    // Heard: a start 0x200 samples after a clock reading just below 2^32.
    const size_t framesBefore = 441;
    system->setDSPClock(0, 0xFFFFFF00u);
    source.Play(0x200);
    Updates(40);
    const Render render = FinishRender();
    EXPECT_EQ(render.FirstAbove(0, kSilence), framesBefore + 0x200);
}

TEST_F(PlaybackTest, PitchScalesTheClipsFrequency)
{
    StartAudio();
    AudioClip& clip = MakeClip(Synthesize("a440.wav", "2 sine 440"), false);
    AudioSource& source = MakeSource("Source", &clip);
    source.SetPitch(1.5f);
    source.Play(0);
    Updates(100);
    const Render render = FinishRender();
    ASSERT_EQ(render.rate, 44100);
    EXPECT_NEAR(SoxValue(RenderPath(), 4410, 22050, "stat", "Rough   frequency"), 660.0, 6.6);
}

TEST_F(PlaybackTest, ClipLengthsAgreeWithSox)
{
    StartAudio(44100, 441, false);
    // (file, load type): the same two seconds as a sample, compressed and streamed.
    const std::pair<std::string, int> cases[] = {
        { "two.wav", AudioClip::kDecompressOnLoad },
        { "two.mp3", AudioClip::kDecompressOnLoad },
        { "two.mp3", AudioClip::kCompressedInMemory },
        { "two.ogg", AudioClip::kCompressedInMemory },
    };
    for (const auto& [name, loadType] : cases)
    {
        SCOPED_TRACE(name + " " + std::to_string(loadType));
        const std::string path = Synthesize(name, "2 sine 440");
        const double reference = std::stod(RunCommand("sox --i -D '" + path + "'"));
        AudioClip& clip = MakeClip(path, true, loadType);
        // MPEG decoders differ in the padding they count, up to one frame of 1152 samples.
        const double tolerance = name.find(".mp3") != std::string::npos ? 1152.0 / 44100.0 : 1e-3;
        EXPECT_NEAR(clip.GetLength(), reference, tolerance);
        EXPECT_NEAR(clip.GetLength(), 2.0, 0.05);
        EXPECT_EQ(clip.GetFrequency(), 44100);
        EXPECT_EQ(clip.GetChannelCount(), 1);
        std::remove(path.c_str());
    }
}

TEST_F(PlaybackTest, SamplesFreeTheirBytesStreamsKeepThem)
{
    StartAudio(44100, 441, false);
    const std::string mp3 = Synthesize("short.mp3", "0.3 sine 440");
    // (bytes, kit type, load type, bytes kept, stream instances)
    struct Case
    {
        std::vector<UInt8> bytes;
        int type;
        int loadType;
        bool kept;
        size_t instances;
    };
    const Case cases[] = {
        { ReadFile(mp3), FMOD_SOUND_TYPE_MPEG, AudioClip::kDecompressOnLoad, false, 0 },
        { ReadFile(mp3), FMOD_SOUND_TYPE_MPEG, AudioClip::kCompressedInMemory, false, 0 },
        { ReadFile(mp3), FMOD_SOUND_TYPE_RAW, AudioClip::kCompressedInMemory, true, 1 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.loadType));
        AudioClip& clip = *NewObject<AudioClip>();
        clip.SetType(c.type);
        clip.SetLoadType(c.loadType);
        clip.SetAudioData(c.bytes);
        EXPECT_TRUE(clip.LoadSound());
        EXPECT_EQ(clip.GetAudioData().empty(), !c.kept);
        EXPECT_EQ(clip.GetStreamInstances().size(), c.instances);
        EXPECT_NEAR(clip.GetLength(), 0.3f, 0.05f);
    }
}

TEST_F(PlaybackTest, BytesTheKitRefusedStayForALaterLoad)
{
    // No audio manager yet: the sound cannot be made, and the bytes are the
    // clip's only data.
    AudioClip& clip = *NewObject<AudioClip>();
    clip.SetAudioData(ReadFile(Synthesize("late.wav", "0.5 sine 440")));
    EXPECT_FALSE(clip.LoadSound());
    EXPECT_FALSE(clip.GetAudioData().empty());
    EXPECT_EQ(clip.GetLength(), 0.0f);
    EXPECT_EQ(clip.CreateChannel(), nullptr);

    StartAudio(44100, 441, false);
    std::vector<UInt8> garbage(4000, 0x5A);
    AudioClip& broken = *NewObject<AudioClip>();
    broken.SetAudioData(garbage);
    EXPECT_FALSE(broken.LoadSound());
    EXPECT_EQ(broken.GetAudioData(), garbage);
    EXPECT_NE(m_Audio->GetLastErrorCode(), FMOD_OK);
    EXPECT_FALSE(m_Audio->GetLastError().empty());

    EXPECT_TRUE(clip.Reload());
    EXPECT_NEAR(clip.GetLength(), 0.5f, 1e-3f);
    EXPECT_TRUE(clip.GetAudioData().empty()) << "freed once the kit holds the sample";
}

// A clip opened and closed again and again gives back everything it took:
// the Ogg decoder's stream record, its codec set-up and the kit's stream
// buffers. A handle left open would cost some kilobytes per round.
TEST_F(PlaybackTest, AnOggClipOpenedAndClosedManyTimesHoldsNoMoreMemory)
{
    StartAudio(44100, 441, false);
    const std::string path = Synthesize("cycle.ogg", "0.5 sine 440");
    const std::vector<UInt8> bytes = ReadFile(path);
    std::remove(path.c_str());
    ASSERT_FALSE(bytes.empty());
    for (int loadType : { AudioClip::kCompressedInMemory, AudioClip::kDecompressOnLoad })
    {
        SCOPED_TRACE(loadType);
        AudioClip& clip = *NewObject<AudioClip>();
        clip.SetName("Cycle");
        clip.SetLoadType(loadType);
        const auto cycle = [&] {
            clip.SetAudioData(bytes);
            ASSERT_TRUE(clip.LoadSound());
            FMOD::Channel* channel = clip.CreateChannel();
            ASSERT_NE(channel, nullptr);
            channel->setPaused(false);
            Updates(1);
            clip.ReleaseSounds();
        };
        // The first rounds fill what is kept for good (the decoder library,
        // the kit's pools); after them every round must give back its all.
        for (int i = 0; i < 20; ++i)
            cycle();
        const size_t before = HeapBytesInUse();
        for (int i = 0; i < 300; ++i)
            cycle();
        const size_t after = HeapBytesInUse();
        EXPECT_LT(after, before + 64 * 1024) << "grew by " << (after - before) << " bytes over 300 rounds";
        EXPECT_NEAR(clip.GetLength(), 0.0f, 1e-6f) << "released";
    }
}

// A clip the kit cannot decode says which clip it is, once, however often it
// is asked to play; the damaged Vorbis file is one the library's own reader
// refuses in its headers.
TEST_F(PlaybackTest, AnUndecodableClipIsNamedOnce)
{
    StartAudio(44100, 441, false);
    struct Case { const char* name; std::vector<UInt8> bytes; };
    const Case cases[] = {
        { "garbage", std::vector<UInt8>(4000, 0x5A) },
        { "damaged vorbis", ReadFile(QUARN_SOURCE_DIR "/Runtime/Audio/Tests/Fixtures/damaged-vorbis.ogg") },
    };
    for (const Case& c : cases)
    {
        ASSERT_FALSE(c.bytes.empty()) << c.name;
        AudioClip& clip = *NewObject<AudioClip>();
        clip.SetName(c.name);
        clip.SetAudioData(c.bytes);
        LogCapture log;
        EXPECT_FALSE(clip.LoadSound()) << c.name;
        EXPECT_FALSE(clip.LoadSound()) << c.name;
        EXPECT_EQ(clip.CreateChannel(), nullptr) << c.name;
        EXPECT_EQ(log.Count(std::string("Audio clip \"") + c.name + "\" could not be decoded"), 1) << c.name;
        EXPECT_EQ(log.Total(), 1) << c.name;
    }
}

TEST_F(PlaybackTest, AClipStreamedFromDiscReadsItsPlaceAndPlaysFromTheResourceFile)
{
    StartAudio();
    const std::string mp3 = Synthesize("streamed.mp3", "1 sine 440");
    AudioClip& original = *NewObject<AudioClip>();
    original.SetName("Streamed");
    original.SetType(FMOD_SOUND_TYPE_MPEG);
    original.Set3D(false);
    original.SetLoadType(AudioClip::kStreamFromDisc);
    original.SetAudioData(ReadFile(mp3));

    // Written as the data tool writes it: the bytes go to the streaming image
    // (after something already there), the object keeps their place.
    std::vector<UInt8> image(100, 0xEE);
    std::vector<UInt8> object;
    {
        MemoryCacher cache(object);
        BinaryWriteTransfer transfer;
        transfer.SetResourceImage(kStreamingResourceImage, &image);
        transfer.Begin(cache);
        original.TransferBinaryWrite(transfer);
        transfer.End();
    }
    ASSERT_EQ(image.size(), 112 + original.GetAudioData().size());
    const std::string imagePath = ScratchPath(".streamingResourceImage");
    {
        std::ofstream file(imagePath, std::ios::binary);
        file.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    }

    ResourceImage streaming(imagePath, true);
    ResourceImage* images[kNbResourceImages] = { nullptr, nullptr, &streaming };
    AudioClip& clip = *NewObject<AudioClip>();
    {
        MemoryCacher cache(object);
        BinaryReadTransfer transfer(kNoTransferOptions, images);
        transfer.Init(cache, 0, static_cast<int>(object.size()));
        clip.TransferBinaryRead(transfer);
        EXPECT_EQ(transfer.End(), static_cast<int>(object.size()));
        EXPECT_FALSE(transfer.DidReadFail());
    }
    EXPECT_EQ(clip.GetStreamPath(), imagePath);
    EXPECT_EQ(clip.GetStreamOffset(), 112u);
    EXPECT_EQ(clip.GetStreamSize(), original.GetAudioData().size());
    EXPECT_TRUE(clip.GetAudioData().empty());
    EXPECT_EQ(clip.GetSoundMode() & (FMOD_CREATESTREAM | FMOD_OPENMEMORY), FMOD_CREATESTREAM);

    // MPEG streams are offered to the system decoder first, which is not
    // there: the sound comes from the second try.
    clip.Awake(kAwakeLoadedFromFile);
    ASSERT_NE(clip.GetSound(), nullptr);
    EXPECT_NEAR(clip.GetLength(), std::stod(RunCommand("sox --i -D '" + mp3 + "'")), 1152.0 / 44100.0);

    AudioSource& source = MakeSource("Source", &clip);
    source.Play(0);
    Updates(100);
    FinishRender();
    EXPECT_NEAR(SoxValue(RenderPath(), 4410, 22050, "stat", "Rough   frequency"), 440.0, 4.4);
    std::remove(imagePath.c_str());
}

TEST_F(PlaybackTest, AStreamedClipKeepsOneSoundPerSimultaneousPlay)
{
    StartAudio(44100, 441, false);
    // Ogg kept in memory is streamed: one channel per kit sound.
    AudioClip& clip = MakeClip(Synthesize("stream.ogg", "0.5 sine 440"), false, AudioClip::kCompressedInMemory);
    AudioSource& source = MakeSource("Source", &clip);
    source.PlayOneShot(clip, 1.0f);
    Updates(30);
    source.PlayOneShot(clip, 1.0f);
    source.PlayOneShot(clip, 1.0f);
    ASSERT_EQ(clip.GetStreamInstances().size(), 3u);
    EXPECT_EQ(source.GetOneShots().size(), 3u);
    for (const auto& instance : clip.GetStreamInstances())
        EXPECT_NE(instance.second, nullptr);

    // The first ends while the other two play on: a fourth play takes its sound.
    Updates(25);
    ASSERT_EQ(source.GetOneShots().size(), 2u);
    FMOD::Sound* firstSound = clip.GetStreamInstances()[0].first;
    source.PlayOneShot(clip, 1.0f);
    ASSERT_EQ(clip.GetStreamInstances().size(), 3u);
    EXPECT_EQ(clip.GetStreamInstances()[0].first, firstSound);
    FMOD::Channel* reused = clip.GetStreamInstances()[0].second;
    EXPECT_EQ(source.GetOneShots().back()->channel, reused);
    bool playing = false;
    EXPECT_EQ(reused->isPlaying(&playing), FMOD_OK);
    EXPECT_TRUE(playing);
}

// A clip read on the loading thread makes its sound there; the main thread's
// awakening that follows must not make it again (a decompressed clip has
// freed its bytes by then, so a second load would leave it silent).
TEST_F(PlaybackTest, AClipAwokenOnTheLoadingThreadKeepsThatSound)
{
    StartAudio(44100, 441, false);
    const std::vector<UInt8> bytes = ReadFile(Synthesize("loaded.wav", "0.5 sine 440"));
    struct Case
    {
        const char* what;
        bool threadAwake;
        int awakeMode;
    };
    const Case cases[] = {
        { "read on the loading thread", true, kAwakeLoadedFromFile | kAwakeThreadAwakeDone },
        { "read on the main thread", false, kAwakeLoadedFromFile },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        AudioClip& clip = *NewObject<AudioClip>();
        clip.Set3D(false);
        clip.SetAudioData(bytes);
        FMOD::Sound* loaded = nullptr;
        if (c.threadAwake)
        {
            std::thread loading([&clip] { clip.ThreadAwake(); });
            loading.join();
            loaded = clip.GetSound();
            ASSERT_NE(loaded, nullptr);
            EXPECT_TRUE(clip.GetAudioData().empty()) << "the kit holds the sample";
        }
        clip.Awake(c.awakeMode);
        ASSERT_NE(clip.GetSound(), nullptr);
        if (c.threadAwake)
        {
            EXPECT_EQ(clip.GetSound(), loaded) << "no second sound";
        }
        EXPECT_EQ(clip.GetLoadState(), 0);
        EXPECT_NEAR(clip.GetLength(), 0.5f, 1e-3f);
        FMOD::Channel* channel = clip.CreateChannel();
        ASSERT_NE(channel, nullptr);
        EXPECT_EQ(channel->setPaused(false), FMOD_OK);
        Updates(5);
        bool playing = false;
        EXPECT_EQ(channel->isPlaying(&playing), FMOD_OK);
        EXPECT_TRUE(playing);
        channel->stop();
    }
}

// A hardware-decoded stream lets go of the sound it loaded to learn its
// format, and opens the data anew for each play, which ends the play before.
TEST_F(PlaybackTest, AHardwareDecodedStreamOpensItsSoundForEachPlay)
{
    StartAudio(44100, 441, false);
    AudioClip& clip = *NewObject<AudioClip>();
    clip.Set3D(false);
    // Ogg kept in memory is streamed.
    clip.SetLoadType(AudioClip::kCompressedInMemory);
    clip.SetUseHardware(true);
    clip.SetAudioData(ReadFile(Synthesize("hardware.ogg", "1 sine 440")));
    ASSERT_NE(clip.GetSoundMode() & FMOD_CREATESTREAM, 0u);

    EXPECT_TRUE(clip.LoadSound());
    EXPECT_EQ(clip.GetSound(), nullptr) << "released again after loading";
    EXPECT_TRUE(clip.GetStreamInstances().empty());
    EXPECT_EQ(clip.GetLength(), 0.0f) << "no sound before the first play";
    EXPECT_EQ(clip.GetFrequency(), 44100) << "the format was read while it was loaded";
    EXPECT_FALSE(clip.GetAudioData().empty()) << "each play opens the bytes again";

    FMOD::Channel* first = clip.CreateChannel();
    ASSERT_NE(first, nullptr);
    FMOD::Sound* firstSound = clip.GetSound();
    ASSERT_NE(firstSound, nullptr);
    EXPECT_NEAR(clip.GetLength(), 1.0f, 0.01f);
    EXPECT_EQ(first->setPaused(false), FMOD_OK);
    Updates(5);
    bool playing = false;
    EXPECT_EQ(first->isPlaying(&playing), FMOD_OK);
    EXPECT_TRUE(playing);

    FMOD::Channel* second = clip.CreateChannel();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(clip.GetSound(), nullptr);
    bool firstPlaying = true;
    if (first->isPlaying(&firstPlaying) != FMOD_OK)
        firstPlaying = false;
    EXPECT_FALSE(firstPlaying) << "the second play stopped the first";
    EXPECT_TRUE(clip.GetStreamInstances().empty());
    EXPECT_EQ(second->setPaused(false), FMOD_OK);
    Updates(5);
    playing = false;
    EXPECT_EQ(second->isPlaying(&playing), FMOD_OK);
    EXPECT_TRUE(playing);
    second->stop();
}

TEST_F(PlaybackTest, PlayingStatesFromScheduledToEnded)
{
    StartAudio();
    AudioClip& clip = SquareClip(0.1);
    AudioSource& source = MakeSource("Source", &clip);
    EXPECT_FALSE(source.IsPlaying());

    // Waiting for its start counts as playing, before and after the update.
    source.Play(44100 / 2);
    EXPECT_TRUE(source.IsPlaying());
    EXPECT_EQ(m_Audio->GetScheduledCount(), 1u);
    Updates(1);
    EXPECT_TRUE(source.IsPlaying());
    EXPECT_EQ(m_Audio->GetScheduledCount(), 0u);
    EXPECT_EQ(m_Audio->GetPlayingCount(), 1u);

    // The clip ends inside a mix: at once not playing; the next update forgets the channel.
    Updates(50 + 10);
    EXPECT_NE(source.GetChannel(), nullptr);
    bool paused = false;
    EXPECT_EQ(source.GetChannel()->getPaused(&paused), FMOD_ERR_INVALID_HANDLE);
    EXPECT_FALSE(source.IsPlaying());
    Updates(1);
    EXPECT_EQ(source.GetChannel(), nullptr);

    // Play twice before the update: the second resumes the waiting channel at once.
    source.Play(0);
    FMOD::Channel* channel = source.GetChannel();
    ASSERT_NE(channel, nullptr);
    paused = false;
    channel->getPaused(&paused);
    EXPECT_TRUE(paused);
    source.Play(0);
    EXPECT_EQ(source.GetChannel(), channel);
    channel->getPaused(&paused);
    EXPECT_FALSE(paused);
    Updates(1);
    channel->getPaused(&paused);
    EXPECT_FALSE(paused);
    EXPECT_GT(Position(channel), 0u);
}

TEST_F(PlaybackTest, ThePlayersPauseHoldsSourcesWhereTheyAre)
{
    StartAudio();
    AudioClip& clip = SquareClip(1.0);
    AudioSource& playing = MakeSource("Playing", &clip);
    AudioSource& idle = MakeSource("Idle", &clip);
    playing.Play(0);
    playing.PlayOneShot(clip, 1.0f);
    idle.PlayOneShot(clip, 1.0f);
    idle.Stop();
    Updates(10);

    m_Audio->SetPause(2);
    EXPECT_FALSE(playing.IsPlaying());
    EXPECT_EQ(m_Audio->GetPausedCount(), 1u);
    const unsigned held = Position(playing.GetChannel());
    // A source asked to play in the pause's frame waits in the scheduled list.
    AudioSource& late = MakeSource("Late", &clip);
    late.Play(0);
    m_Audio->SetPause(2);
    EXPECT_EQ(m_Audio->GetPausedCount(), 1u) << "pausing twice moves nothing more";
    Updates(10);
    EXPECT_EQ(Position(playing.GetChannel()), held);
    bool oneShotPaused = false;
    playing.GetOneShots().front()->channel->getPaused(&oneShotPaused);
    EXPECT_TRUE(oneShotPaused);
    EXPECT_TRUE(late.IsPlaying()) << "it was not playing when the pause came";
    EXPECT_GT(Position(late.GetChannel()), 0u);

    m_Audio->SetPause(0);
    EXPECT_TRUE(playing.IsPlaying());
    EXPECT_EQ(m_Audio->GetPausedCount(), 0u);
    playing.GetOneShots().front()->channel->getPaused(&oneShotPaused);
    EXPECT_FALSE(oneShotPaused);
    Updates(1);
    EXPECT_EQ(Position(playing.GetChannel()), held + 441) << "it goes on where it was";
}

TEST_F(PlaybackTest, OneShotsEndOnTheirOwnAndTheirRecordsGo)
{
    StartAudio();
    AudioClip& shortClip = SquareClip(0.1);
    AudioClip& longClip = SquareClip(1.0);
    AudioSource& source = MakeSource("Source", &longClip);
    for (int i = 0; i < 3; ++i)
        source.PlayOneShot(shortClip, 0.5f);
    ASSERT_EQ(source.GetOneShots().size(), 3u);
    for (const AudioSource::OneShot* shot : source.GetOneShots())
    {
        void* userData = nullptr;
        shot->channel->getUserData(&userData);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(userData), reinterpret_cast<std::uintptr_t>(shot) | 1u);
    }
    EXPECT_TRUE(source.GetAudioClip() == &longClip);
    Updates(12);
    EXPECT_TRUE(source.GetOneShots().empty());

    // Play while idle leaves one-shots alone; Play over a running channel
    // starts again from the first sample and ends them.
    source.PlayOneShot(shortClip, 0.5f);
    source.Play(0);
    Updates(5);
    EXPECT_EQ(source.GetOneShots().size(), 1u);
    void* userData = nullptr;
    source.GetChannel()->getUserData(&userData);
    EXPECT_EQ(userData, &source);
    source.Play(0);
    EXPECT_TRUE(source.GetOneShots().empty());
    EXPECT_EQ(Position(source.GetChannel()), 0u);

    // Another clip stops the main channel; one-shots go on.
    source.PlayOneShot(shortClip, 0.5f);
    source.SetAudioClip(&longClip);
    EXPECT_NE(source.GetChannel(), nullptr) << "the same clip changes nothing";
    source.SetAudioClip(&shortClip);
    EXPECT_EQ(source.GetChannel(), nullptr);
    EXPECT_EQ(source.GetOneShots().size(), 1u);
    source.SetAudioClip(nullptr);
    EXPECT_EQ(source.GetOneShots().size(), 1u);
}

TEST_F(PlaybackTest, PlayOnAwakeStartsInTheNextDelayedCallPassAndAgainAfterReEnabling)
{
    StartAudio();
    AudioClip& clip = SquareClip(1.0);
    Quarn::GameObject& gameObject = MakeObject("Music", Vector3f::zero, {});
    gameObject.Deactivate(kNormalDeactivate);
    std::string error;
    AudioSource& source = *static_cast<AudioSource*>(AddComponentByName(gameObject, "AudioSource", error));
    source.SetAudioClip(&clip);
    gameObject.Activate();
    EXPECT_FALSE(source.IsPlaying()) << "not inside the awakening";
    DelayedCallPass();
    EXPECT_TRUE(source.IsPlaying());
    Updates(20);
    EXPECT_GT(Position(source.GetChannel()), 0u);

    source.SetEnabled(false);
    EXPECT_FALSE(source.IsPlaying());
    EXPECT_EQ(source.GetChannel(), nullptr);
    source.SetEnabled(true);
    DelayedCallPass();
    ASSERT_TRUE(source.IsPlaying());
    EXPECT_EQ(Position(source.GetChannel()), 0u) << "from the beginning";

    // Switched off again before the pass: it stays silent.
    source.SetEnabled(false);
    source.SetEnabled(true);
    source.SetEnabled(false);
    DelayedCallPass();
    EXPECT_FALSE(source.IsPlaying());
}
} // namespace AudioTest::PlaybackTests
