// Clips fed from external sources: the download callbacks and the PCM queue
// against their edge cases, clips that wait for their download, compressed
// files downloaded from a loopback server and played against sox's decode,
// and PCM pushed from another thread played sample for sample.

#include "Runtime/Audio/Tests/AudioTestSupport.h"

#include "Platform/URLLoading/Tests/LoopbackServer.h"
#include "Runtime/Misc/Player/iPhoneWWW.h"

#include <atomic>
#include <cmath>
#include <filesystem>
#include <thread>

namespace AudioTest::ExternalSourceTests
{

namespace
{
// A download the test controls: its bytes, its progress, and its references.
class FakeDownload : public WWW
{
public:
    // Counts without ever deleting, so the download can live on the stack and be looked at after
    // the clip has let go. The count starts at zero and so shows just the references others hold.
    void Retain() override { ++references; }
    void Release() override { --references; }
    const UInt8* GetData() override { return bytes.data(); }
    // Partial and full data are the same bytes. What has arrived and how far along the download
    // claims to be are set separately, which lets a test pair any size with any progress.
    const UInt8* GetPartialData() override { return bytes.data(); }
    size_t GetSize() override { return bytes.size(); }
    size_t GetPartialSize() override { return bytes.size(); }
    double GetETA() override { return 0.0; }
    // Back at zero means that every lock was matched by an unlock, on the failing paths too.
    void LockPartialData() override { ++locks; }
    void UnlockPartialData() override { --locks; }
    void Cancel() override {}
    // An exact comparison is fine here, as the tests assign 1.0f itself; 0.99f still counts as
    // unfinished.
    bool IsDone() override { return progress == 1.0f; }
    float GetProgress() override { return progress; }
    float GetUploadProgress() override { return 1.0f; }
    const char* GetError() override { return nullptr; }
    const char* GetUrl() override { return "fake"; }
    bool HasFinishedData() override { return IsDone(); }

    std::vector<UInt8> bytes;
    float progress = 0.0f;
    int references = 0;
    int locks = 0;
};

const char* AsName(FakeDownload& download)
{
    // The callbacks take the download in the place of a file name. The cast to WWW comes first so
    // that the base's address is what gets passed, wherever the base lies in the object.
    return reinterpret_cast<const char*>(static_cast<WWW*>(&download));
}

class ExternalSourceTest : public AudioTestBase
{
protected:
    // Bare on purpose, with neither data nor Awake, unlike MakeClip: the test attaches a download
    // or a PCM source itself.
    AudioClip& NewClip(bool is3D = false)
    {
        AudioClip& clip = *NewObject<AudioClip>();
        clip.Set3D(is3D);
        return clip;
    }
};
} // namespace

TEST_F(ExternalSourceTest, TheDownloadCallbacksEstimateSeekAndReadAsFarAsTheBytesGo)
{
    FakeDownload download;
    download.bytes.assign(1000, 7);
    download.progress = 0.25f;
    unsigned int size = 0;
    void* handle = nullptr;
    void* state = nullptr;
    ASSERT_EQ(AudioClip::WWWOpenCallback(AsName(download), 0, &size, &handle, &state), FMOD_OK);
    // The total is estimated from what has arrived: 1000 / 0.25 = 4000.
    EXPECT_EQ(size, 4000u) << "a quarter of the way with 1000 bytes";
    EXPECT_EQ(handle, static_cast<void*>(static_cast<WWW*>(&download)));
    // The estimate bounds the seek, not the 1000 bytes at hand: 4000 is allowed, being the very
    // end, and 4001 is not.
    EXPECT_EQ(AudioClip::WWWSeekCallback(handle, 4001, state), FMOD_ERR_FILE_COULDNOTSEEK);
    EXPECT_EQ(AudioClip::WWWSeekCallback(handle, 4000, state), FMOD_OK);

    // Past what arrived: not ready yet.
    std::vector<UInt8> buffer(512, 0);
    unsigned int read = 99;
    EXPECT_EQ(AudioClip::WWWReadCallback(handle, buffer.data(), 512, &read, state), FMOD_ERR_NOTREADY);
    // 100 bytes left from 900: a short read.
    ASSERT_EQ(AudioClip::WWWSeekCallback(handle, 900, state), FMOD_OK);
    // Marks on the first and last byte that remain, among sevens, show that the read starts at 900
    // and stops at 999. The zero expected at buffer[100] shows that nothing is written beyond
    // them.
    download.bytes[900] = 1;
    download.bytes[999] = 2;
    // A short read reports the end of the file and still delivers: 1000 - 900 = 100 bytes, with
    // read telling how many.
    EXPECT_EQ(AudioClip::WWWReadCallback(handle, buffer.data(), 512, &read, state), FMOD_ERR_FILE_EOF);
    EXPECT_EQ(read, 100u);
    EXPECT_EQ(buffer[0], 1);
    EXPECT_EQ(buffer[99], 2);
    EXPECT_EQ(buffer[100], 0);
    // A full read answers success.
    ASSERT_EQ(AudioClip::WWWSeekCallback(handle, 0, state), FMOD_OK);
    EXPECT_EQ(AudioClip::WWWReadCallback(handle, buffer.data(), 512, &read, state), FMOD_OK);
    EXPECT_EQ(read, 512u);
    EXPECT_EQ(download.locks, 0) << "every lock released";
    EXPECT_EQ(AudioClip::WWWCloseCallback(handle, state), FMOD_OK);

    // Nothing yet, and missing handles.
    FakeDownload empty;
    // With no bytes and no progress there is nothing to estimate a size from; the open has to say
    // so and still give its lock back.
    EXPECT_EQ(AudioClip::WWWOpenCallback(AsName(empty), 0, &size, &handle, &state), FMOD_ERR_NOTREADY);
    EXPECT_EQ(empty.locks, 0);
    EXPECT_EQ(AudioClip::WWWOpenCallback(nullptr, 0, &size, &handle, &state), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(AudioClip::WWWCloseCallback(nullptr, nullptr), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(AudioClip::WWWReadCallback(nullptr, buffer.data(), 1, &read, nullptr), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(AudioClip::WWWSeekCallback(nullptr, 0, nullptr), FMOD_ERR_INVALID_PARAM);
}

TEST_F(ExternalSourceTest, ThePCMQueueGivesWholeReadsOrNothing)
{
    AudioClip& clip = NewClip();
    const std::vector<UInt8> bytes(4095, 3);
    clip.QueuePCM(bytes.data(), bytes.size());
    std::vector<UInt8> out(4096, 0);
    // One byte short of the request: the read is refused and the queue stays as it was.
    EXPECT_FALSE(AudioClip::ReadPCMQueue(&clip, out.data(), 4096));
    EXPECT_EQ(clip.GetQueuedPCMBytes(), 4095u) << "nothing taken";
    const UInt8 last = 9;
    clip.QueuePCM(&last, 1);
    // The two pushes are joined into one read, the 9 of the second landing right after the 4095
    // threes.
    EXPECT_TRUE(AudioClip::ReadPCMQueue(&clip, out.data(), 4096));
    EXPECT_EQ(clip.GetQueuedPCMBytes(), 0u);
    EXPECT_EQ(out[0], 3);
    EXPECT_EQ(out[4095], 9);
    // From the front: what came first goes first.
    const UInt8 ab[2] = { 1, 2 };
    clip.QueuePCM(ab, 2);
    EXPECT_TRUE(AudioClip::ReadPCMQueue(&clip, out.data(), 1));
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(clip.GetQueuedPCMBytes(), 1u);
}

TEST_F(ExternalSourceTest, AClipWaitsForItsDownloadAndHoldsAReferenceOnIt)
{
    StartAudio(44100, 441, false);
    FakeDownload download;
    {
        const std::string path = Synthesize("tone.wav", "0.2 sine 440");
        download.bytes = ReadFile(path);
    }
    // All the bytes are there already, so progress alone is what holds the clip back.
    download.progress = 0.99f;
    AudioClip& clip = NewClip();
    clip.SetType(FMOD_SOUND_TYPE_WAV);
    clip.SetDownload(&download);
    // The download began with no references, so this one is the clip's.
    EXPECT_EQ(download.references, 1);
    EXPECT_TRUE(clip.IsExternal());
    EXPECT_FALSE(clip.LoadSound());
    EXPECT_FALSE(clip.ReadyToPlay());
    EXPECT_EQ(clip.GetLoadState(), 3);
    AudioSource& source = MakeSource("Source", &clip);
    source.Play(0);
    EXPECT_FALSE(source.IsPlaying()) << "nothing to play yet";

    download.progress = 1.0f;
    EXPECT_TRUE(clip.ReadyToPlay());
    EXPECT_EQ(clip.GetLoadState(), 0);
    EXPECT_NEAR(clip.GetLength(), 0.2f, 0.001f);
    source.Play(0);
    EXPECT_TRUE(source.IsPlaying());

    // The source goes before the clip it plays. Both go here rather than in TearDown, because the
    // download is a local: by then it would be gone, and the clip's release would reach a dead
    // object.
    DestroyObjectImmediately(source.GetGameObjectPtr());
    DeleteObjectLowLevel(&clip);
    EXPECT_EQ(download.references, 0) << "the clip let go of the download";
}

TEST_F(ExternalSourceTest, DownloadedCompressedFilesPlayAsSoxDecodesThem)
{
    const std::string folder = ScratchPath("_files");
    std::filesystem::create_directories(folder);
    // Serves the folder that each case below writes its file into before asking for it.
    LoopbackTest::Server server(LoopbackTest::Server::kHTTP, folder);
    ASSERT_TRUE(server.IsRunning()) << server.GetError();
    struct Case
    {
        const char* file;
        FMOD_SOUND_TYPE type;
        double lengthTolerance;
    };
    // An MPEG decode may differ by one frame of 1152 samples.
    const Case cases[] = { { "tone.ogg", FMOD_SOUND_TYPE_UNKNOWN, 0.0 }, { "tone.mp3", FMOD_SOUND_TYPE_MPEG, 1152.0 } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        const std::string path = folder + "/" + c.file;
        const std::string made = RunCommand("sox -n -r 44100 -c 1 '" + path + "' synth 1.5 sine 660 vol 0.5");
        ASSERT_TRUE(made.empty()) << made;
        // The length in samples as sox counts them, against which the kit's own length is held.
        const double soxSamples = std::stod(RunCommand("sox --i -s '" + path + "'"));

        WWW* download = new iPhoneWWW(server.Url(std::string("/file/") + c.file).c_str(), nullptr, -1, {});
        // The test's own reference keeps the download alive while it runs; it is dropped once the
        // clip has taken one.
        download->Retain();
        ASSERT_TRUE(LoopbackTest::ServiceUntil([download] { return download->IsDone(); }));
        ASSERT_EQ(download->GetError(), nullptr);

        StartAudio();
        AudioClip& clip = NewClip();
        clip.SetType(c.type);
        clip.SetDownload(download);
        download->Release();
        ASSERT_TRUE(clip.ReadyToPlay()) << m_Audio->GetLastError();
        unsigned int length = 0;
        ASSERT_EQ(clip.GetSound()->getLength(&length, FMOD_TIMEUNIT_PCM), FMOD_OK);
        EXPECT_NEAR(static_cast<double>(length), soxSamples, c.lengthTolerance);

        AudioSource& source = MakeSource("Source", &clip);
        source.Play(441);
        // Read with no update since Play, so the mixer has not moved: the sound's first frame is
        // the current clock plus the delay of 441.
        const UInt64 start = Clock() + 441;
        // 180 blocks of 441 are 79380 frames, more than the delay and the 1.5 seconds (66150
        // samples) together, so the source has time to stop by itself.
        Updates(180);
        EXPECT_FALSE(source.IsPlaying()) << "played to its end";
        const Render render = FinishRender();
        ASSERT_EQ(render.channels, 2);
        // The tone itself, away from the codec's edges.
        const size_t first = static_cast<size_t>(start) + 11025;
        const size_t count = 44100;
        double sum = 0.0;
        for (size_t frame = first; frame < first + count; ++frame)
            sum += static_cast<double>(render.At(frame, 0)) * render.At(frame, 0);
        // Ten times the logarithm of the mean square is the RMS level in dB. A full sine at half
        // amplitude has a mean square of 0.125, about -9 dB.
        const double rendered = 10.0 * std::log10(sum / static_cast<double>(count));
        // sox decodes with the same start: the kit's first frame is the file's first.
        const double expected = SoxValue(path, 11025, count, "stats", "RMS lev dB");
        EXPECT_NEAR(rendered, expected, 0.1);
        // Catches a clip played at the wrong rate: 44100 Hz data played as 48000 would turn 660 Hz
        // into about 718.
        EXPECT_NEAR(SoxValue(RenderPath(), first, count, "stat", "Rough   frequency"),
                    SoxValue(path, 11025, count, "stat", "Rough   frequency"), 2.0);
        // Nothing after the end but silence.
        const size_t end = static_cast<size_t>(start) + length;
        // Starts one frame late, which leaves the last sample a frame of slack. FirstAbove answers
        // Frames() when it finds nothing, so equality means silence to the end.
        EXPECT_EQ(render.FirstAbove(0, 1e-6f, end + 1), render.Frames());
        // Each case gets its own kit and render file. The SetUp after the last one leaves managers
        // in place for the fixture's own TearDown.
        TearDown();
        SetUp();
    }
    std::filesystem::remove_all(folder);
}

TEST_F(ExternalSourceTest, PCMPushedFromAThreadPlaysSampleForSampleAndSilenceOnUnderrun)
{
    // The mixer at the PCM source's own rate: no resampling between the two.
    StartAudio(22050, 441);
    AudioClip& clip = NewClip();
    int producer = 0;
    clip.SetPCMSource(&producer);
    ASSERT_TRUE(clip.ReadyToPlay()) << m_Audio->GetLastError();
    EXPECT_EQ(clip.GetFrequency(), 22050);
    EXPECT_EQ(clip.GetChannelCount(), 1);
    EXPECT_EQ(clip.GetLength(), 0.0f) << "a PCM source has no length";

    // Never zero, so that every pushed sample can be told from the silence
    // the kit plays while the queue is short.
    const int kBlocks = 6;
    const int kBlockFrames = 4096;
    std::vector<SInt16> pushed(static_cast<size_t>(kBlocks * kBlockFrames));
    // Runs from 1000 to 20999, within 16 bits and never zero. Neighbours differ, so a lost or
    // repeated sample shows.
    for (size_t i = 0; i < pushed.size(); ++i)
        pushed[i] = static_cast<SInt16>(1000 + static_cast<int>(i % 20000));

    AudioSource& source = MakeSource("Source", &clip);
    // Starts on an empty queue, so the mixer can run short before the first block is pushed.
    source.Play(0);
    std::atomic<bool> done{ false };
    // Works on the test's locals by reference and so must be joined before they go. No ASSERT may
    // stand before the join: its early return would destroy a running thread, which ends the
    // program.
    std::thread feeder([&] {
        for (int block = 0; block < kBlocks; ++block)
        {
            clip.QueuePCM(pushed.data() + block * kBlockFrames, kBlockFrames * sizeof(SInt16));
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
        done = true;
    });
    // Mixes while the feeder pushes, so that queueing and reading overlap. The bound of 400 keeps
    // the loop finite, and the join then waits for whatever is left to push.
    for (int i = 0; i < 400 && !done; ++i)
    {
        Updates(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    feeder.join();
    // Drains the queue: 6 * 4096 = 24576 frames need about 56 blocks of 441, and 200 leave ample
    // room.
    Updates(200);
    EXPECT_EQ(clip.GetQueuedPCMBytes(), 0u) << "all of it played";
    const Render render = FinishRender();
    ASSERT_EQ(render.channels, 2);
    std::vector<float> heard;
    // Leaves out the silence wherever it fell, since its place depends on how the threads ran.
    // What remains has to be the pushed samples, in order and complete.
    for (size_t frame = 0; frame < render.Frames(); ++frame)
        if (render.At(frame, 0) != 0.0f)
            heard.push_back(render.At(frame, 0));
    if (heard.size() != pushed.size())
    {
        size_t i = 0;
        // 16-bit samples become floats by dividing by 32768. One step is about 0.00003, so a
        // tolerance of 0.000001 can't take a neighbouring value for the right one.
        while (i < heard.size() && i < pushed.size() && std::fabs(heard[i] - static_cast<float>(pushed[i]) / 32768.0f) <= 1e-6f)
            ++i;
        // Says where the two part, in 16-bit units, before the size check below ends the test; -1
        // means that the render ran out first.
        ADD_FAILURE() << "first difference at " << i << ": " << (i < heard.size() ? heard[i] * 32768.0f : -1.0f);
    }
    ASSERT_EQ(heard.size(), pushed.size());
    size_t mismatches = 0;
    for (size_t i = 0; i < pushed.size(); ++i)
        mismatches += std::fabs(heard[i] - static_cast<float>(pushed[i]) / 32768.0f) > 1e-6f ? 1 : 0;
    EXPECT_EQ(mismatches, 0u);
}
} // namespace AudioTest::ExternalSourceTests
