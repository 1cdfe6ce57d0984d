// Sounds: lengths and formats of decoded data, bad data refused, streams,
// the PCM read callback, the file callbacks and tracker modules.

#include "External/AudioKit/Tests/KitTestSupport.h"

#include <atomic>

namespace KitTest::SoundTests
{

namespace
{


// Opens sounds from files, memory, raw PCM and callbacks, then checks what they report and, in
// many tests, what they render. Fixtures are made on the spot, and Info gives each description a
// zeroed structure whose cbsize is filled in, without which createSound answers
// FMOD_ERR_INVALID_PARAM. Where a sound is heard, the order is create, play, advance by blocks,
// then Finish and compare samples. The user-stream and file-callback tests share state with their
// callbacks through g_Feed and g_File, so each resets its own before creating a sound.
FMOD_CREATESOUNDEXINFO Info()
{
    FMOD_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof info;
    return info;
}

// A 4-channel MOD of our own: one pattern, one looping square-wave sample
// struck on the first row. 64 rows at speed 6 and 125 BPM last 7.68 s.
std::vector<unsigned char> TinyModule()
{
    // The title field is 20 bytes long, padded with zeros.
    std::vector<unsigned char> m(20, 0);
    const char title[] = "quarn test";
    std::copy(title, title + sizeof title - 1, m.begin());
    const int sampleWords = 32;
    // The format has room for 31 sample headers of 30 bytes each, and the unused ones must be
    // there too, all zero, or what follows would sit at the wrong offset.
    for (int s = 0; s < 31; ++s)
    {
        std::vector<unsigned char> header(30, 0);
        if (s == 0)
        {
            // Lengths are 16-bit words with the high byte first; 32 words are 64 bytes of sample
            // data. The repeat start stays 0, so the loop covers the whole sample.
            header[22] = 0;
            header[23] = sampleWords;  // length in words, big-endian
            header[25] = 64;           // volume
            header[29] = sampleWords;  // repeat length in words: loops
        }
        m.insert(m.end(), header.begin(), header.end());
    }
    m.push_back(1);    // song length
    m.push_back(127);  // restart
    // The order table has 128 entries whatever the song length, and with a length of 1 only the
    // first is played.
    for (int i = 0; i < 128; ++i)
        m.push_back(0);  // order: pattern 0
    const char tag[] = "M.K.";
    // The tag falls at offset 20 + 31 · 30 + 2 + 128 = 1080, where loaders look for it to
    // recognise a module with 31 samples and four channels.
    m.insert(m.end(), tag, tag + 4);
    // 64 rows of 4 channels, 4 bytes a cell. Cells left at zero hold no note.
    std::vector<unsigned char> pattern(64 * 4 * 4, 0);
    const int period = 428;  // C-2
    // A cell splits the sample number over the high halves of bytes 0 and 2, around a 12-bit
    // period. Sample 1 at period 428 (0x1AC) becomes 0x01, 0xAC, 0x10.
    pattern[0] = static_cast<unsigned char>((1 & 0xF0) | (period >> 8));
    pattern[1] = static_cast<unsigned char>(period & 0xFF);
    pattern[2] = static_cast<unsigned char>((1 & 0x0F) << 4);
    m.insert(m.end(), pattern.begin(), pattern.end());
    // Samples are signed 8-bit: 32 bytes at 100, then 32 at -100, make one period of the square
    // wave. The count must match the length given in the header.
    for (int i = 0; i < sampleWords * 2; ++i)
        m.push_back(static_cast<unsigned char>(i < sampleWords ? 100 : -100));
    return m;
}

} // namespace

// Encodes a sine in four formats and opens each one six ways, from a file or memory and as a
// sample, stream or compressed sample. The reported length, type, channels and rate must agree
// however it is opened.
TEST(Sound, DecodedLengthsAndFormatsMatchTheData)
{
    struct Case
    {
        const char* name;
        const char* suffix;
        int format;
        int channels, rate;
        size_t frames;
        FMOD_SOUND_TYPE type;
        unsigned tolerance;  // frames
    };
    const Case cases[] = {
        {"wav", ".wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 88200, FMOD_SOUND_TYPE_WAV, 0},
        {"aiff", ".aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2, 22050, 33075, FMOD_SOUND_TYPE_AIFF, 0},
        {"wav24", ".wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 48000, 24000, FMOD_SOUND_TYPE_WAV, 0},
        // One MPEG frame is 1152 samples; the encoder's padding is declared in its header.
        {"mpeg", ".mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 1, 44100, 88200, FMOD_SOUND_TYPE_MPEG, 1152},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = ScratchPath(std::string("_") + c.name + c.suffix);
        ASSERT_TRUE(WriteAudioFile(path, Sine(440.0, 0.5, c.rate, c.frames, c.channels), c.channels, c.rate, c.format));
        const std::vector<unsigned char> bytes = ReadBytes(path);
        OfflineRender render;
        // A mode of 0 stands for opening by path, and in the inner loop for an ordinary decoded
        // sample.
        for (FMOD_MODE where : {FMOD_MODE(0), FMOD_MODE(FMOD_OPENMEMORY)})
            for (FMOD_MODE kind : {FMOD_MODE(0), FMOD_MODE(FMOD_CREATESTREAM), FMOD_MODE(FMOD_CREATECOMPRESSEDSAMPLE)})
            {
                FMOD_CREATESOUNDEXINFO info = Info();
                info.length = static_cast<unsigned>(bytes.size());
                // With FMOD_OPENMEMORY the name argument is the address of the data, and the
                // length has to come through the info. A path needs no info, so null is passed for
                // it.
                const char* source = where ? reinterpret_cast<const char*>(bytes.data()) : path.c_str();
                FMOD::Sound* sound = nullptr;
                ASSERT_EQ(render.system->createSound(source, where | kind | FMOD_2D, where ? &info : nullptr, &sound), FMOD_OK);
                unsigned ms = 0, pcm = 0;
                ASSERT_EQ(sound->getLength(&ms, FMOD_TIMEUNIT_MS), FMOD_OK);
                ASSERT_EQ(sound->getLength(&pcm, FMOD_TIMEUNIT_PCM), FMOD_OK);
                // A tolerance of 0 asks for the exact frame count; only the MPEG case may be off,
                // by one MPEG frame.
                EXPECT_NEAR(double(pcm), double(c.frames), c.tolerance);
                // The window is one frame wider than the tolerance. For the mono WAV that is 0.02
                // ms around 2000, so the whole millisecond count still has to be right.
                EXPECT_NEAR(double(ms), 1000.0 * c.frames / c.rate, 1000.0 * (c.tolerance + 1) / c.rate);
                FMOD_SOUND_TYPE type;
                int channels = 0, bits = 0;
                float frequency = 0.0f;
                ASSERT_EQ(sound->getFormat(&type, nullptr, &channels, &bits), FMOD_OK);
                ASSERT_EQ(sound->getDefaults(&frequency, nullptr, nullptr, nullptr), FMOD_OK);
                EXPECT_EQ(type, c.type);
                EXPECT_EQ(channels, c.channels);
                EXPECT_FLOAT_EQ(frequency, float(c.rate));
                ASSERT_EQ(sound->release(), FMOD_OK);
            }
        std::remove(path.c_str());
    }
}

// Asks for one length in three units. 88200 mono 16-bit frames are 2000 ms and 176400 bytes of
// PCM, while the raw length is that of the whole file image with its 44-byte header, 176444.
TEST(Sound, ATwoSecondWavClipLastsTwoSeconds)
{
    OfflineRender render;
    const std::vector<unsigned char> wav = MakeWav16(Sine(440.0, 0.5, kRate, 2 * kRate), 1, kRate);
    FMOD_CREATESOUNDEXINFO info = Info();
    info.length = static_cast<unsigned>(wav.size());
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(render.system->createSound(reinterpret_cast<const char*>(wav.data()), FMOD_OPENMEMORY, &info, &sound), FMOD_OK);
    unsigned ms = 0, bytes = 0, raw = 0;
    ASSERT_EQ(sound->getLength(&ms, FMOD_TIMEUNIT_MS), FMOD_OK);
    ASSERT_EQ(sound->getLength(&bytes, FMOD_TIMEUNIT_PCMBYTES), FMOD_OK);
    ASSERT_EQ(sound->getLength(&raw, FMOD_TIMEUNIT_RAWBYTES), FMOD_OK);
    EXPECT_EQ(ms, 2000u);
    EXPECT_EQ(bytes, 2u * 2u * kRate);
    EXPECT_EQ(raw, wav.size());
}

// Embeds a WAV between two runs of filler and opens it by offset and length, as a sample and as a
// stream. Reading from the file's start would meet 0xAB bytes instead of a header.
TEST(Sound, AFileRegionIsReadFromItsOffset)
{
    OfflineRender render;
    std::vector<unsigned char> file(1000, 0xAB);
    const std::vector<unsigned char> wav = MakeWav16(Sine(440.0, 0.5, kRate, 4410), 1, kRate);
    file.insert(file.end(), wav.begin(), wav.end());
    file.insert(file.end(), 500, 0xCD);
    const std::string path = ScratchPath(".bin");
    WriteBytes(path, file);
    FMOD_CREATESOUNDEXINFO info = Info();
    // The offset skips the 1000 filler bytes, and the length is that of the WAV image alone, which
    // leaves out the 500 bytes behind it.
    info.fileoffset = 1000;
    info.length = static_cast<unsigned>(wav.size());
    for (FMOD_MODE kind : {FMOD_MODE(0), FMOD_MODE(FMOD_CREATESTREAM)})
    {
        FMOD::Sound* sound = nullptr;
        ASSERT_EQ(render.system->createSound(path.c_str(), kind, &info, &sound), FMOD_OK);
        unsigned pcm = 0;
        ASSERT_EQ(sound->getLength(&pcm, FMOD_TIMEUNIT_PCM), FMOD_OK);
        EXPECT_EQ(pcm, 4410u);
    }
    std::remove(path.c_str());
}

// Headerless data is read only by the format, channel count and rate in the info. Each case holds
// two frames at half of full scale, and the first one is compared after rendering.
TEST(Sound, RawPcmIsTakenAsDescribed)
{
    struct Case
    {
        FMOD_SOUND_FORMAT format;
        int channels;
        std::vector<unsigned char> bytes;
        float first;
    };
    // Multi-byte samples have their low byte first and 8-bit ones are signed: 0x40 is 64 / 128 =
    // 0.5, and the bytes 00 C0 are -16384 / 32768 = -0.5. The last case needs 8 bytes for its two
    // frames because it has two channels.
    const Case cases[] = {
        {FMOD_SOUND_FORMAT_PCM8, 1, {0x40, 0x40}, 0.5f},
        {FMOD_SOUND_FORMAT_PCM16, 1, {0x00, 0xC0, 0x00, 0xC0}, -0.5f},
        {FMOD_SOUND_FORMAT_PCM24, 1, {0x00, 0x00, 0x40, 0x00, 0x00, 0x40}, 0.5f},
        {FMOD_SOUND_FORMAT_PCM32, 1, {0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x40}, 0.5f},
        {FMOD_SOUND_FORMAT_PCM16, 2, {0x00, 0x40, 0x00, 0x40, 0x00, 0x40, 0x00, 0x40}, 0.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.format));
        OfflineRender render;
        FMOD_CREATESOUNDEXINFO info = Info();
        info.length = static_cast<unsigned>(c.bytes.size());
        info.numchannels = c.channels;
        info.defaultfrequency = kRate;
        info.format = c.format;
        FMOD::Sound* sound = nullptr;
        ASSERT_EQ(render.system->createSound(reinterpret_cast<const char*>(c.bytes.data()), FMOD_OPENMEMORY | FMOD_OPENRAW, &info, &sound), FMOD_OK);
        unsigned pcm = 0;
        ASSERT_EQ(sound->getLength(&pcm, FMOD_TIMEUNIT_PCM), FMOD_OK);
        EXPECT_EQ(pcm, 2u);
        FMOD::Channel* channel = render.Play(sound, true);
        ASSERT_EQ(channel->setPan(-1.0f), FMOD_OK);
        ASSERT_EQ(channel->setPaused(false), FMOD_OK);
        render.Blocks(1);
        const Pcm out = render.Finish();
        EXPECT_NEAR(out.At(0, 0), c.first, 1e-6f);
    }
}

// Offers data that cannot be decoded and descriptions that do not add up, and expects a particular
// error for each. FMOD_ERR_FORMAT answers for the data, FMOD_ERR_INVALID_PARAM for the
// description.
TEST(Sound, BadDataIsRefusedWithAResult)
{
    const std::vector<unsigned char> wav = MakeWav16(Sine(440.0, 0.5, kRate, 4410), 1, kRate);
    const std::vector<unsigned char> garbage(4096, 0x5A);
    // 20 bytes end right after the size of the fmt chunk, before any of the fields it announces.
    const std::vector<unsigned char> headerOnly(wav.begin(), wav.begin() + 20);
    struct Case
    {
        const char* name;
        std::vector<unsigned char> bytes;
        FMOD_MODE mode;
        FMOD_SOUND_TYPE suggested;
        int cbsize;
        FMOD_RESULT expected;
    };
    // Several cases use the good WAV, so the refusal can only come from the mode, the suggested
    // type or the structure size. The case without bytes leaves info.length at 0.
    const Case cases[] = {
        {"garbage", garbage, FMOD_OPENMEMORY, FMOD_SOUND_TYPE_UNKNOWN, sizeof(FMOD_CREATESOUNDEXINFO), FMOD_ERR_FORMAT},
        {"garbage stream", garbage, FMOD_OPENMEMORY | FMOD_CREATESTREAM, FMOD_SOUND_TYPE_UNKNOWN, sizeof(FMOD_CREATESOUNDEXINFO), FMOD_ERR_FORMAT},
        {"garbage said to be a module", garbage, FMOD_OPENMEMORY, FMOD_SOUND_TYPE_XM, sizeof(FMOD_CREATESOUNDEXINFO), FMOD_ERR_FORMAT},
        {"truncated header", headerOnly, FMOD_OPENMEMORY, FMOD_SOUND_TYPE_UNKNOWN, sizeof(FMOD_CREATESOUNDEXINFO), FMOD_ERR_FORMAT},
        {"system decoder", wav, FMOD_OPENMEMORY | FMOD_CREATESTREAM, FMOD_SOUND_TYPE_AUDIOQUEUE, sizeof(FMOD_CREATESOUNDEXINFO), FMOD_ERR_FORMAT},
        {"info of another size", wav, FMOD_OPENMEMORY, FMOD_SOUND_TYPE_UNKNOWN, 124, FMOD_ERR_INVALID_PARAM},
        {"no length", {}, FMOD_OPENMEMORY, FMOD_SOUND_TYPE_UNKNOWN, sizeof(FMOD_CREATESOUNDEXINFO), FMOD_ERR_INVALID_PARAM},
        {"raw without a format", wav, FMOD_OPENMEMORY | FMOD_OPENRAW, FMOD_SOUND_TYPE_UNKNOWN, sizeof(FMOD_CREATESOUNDEXINFO), FMOD_ERR_INVALID_PARAM},
        {"user sound without a format", wav, FMOD_OPENUSER, FMOD_SOUND_TYPE_UNKNOWN, sizeof(FMOD_CREATESOUNDEXINFO), FMOD_ERR_INVALID_PARAM},
    };
    OfflineRender render;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FMOD_CREATESOUNDEXINFO info = Info();
        info.cbsize = c.cbsize;
        info.length = static_cast<unsigned>(c.bytes.size());
        info.suggestedsoundtype = c.suggested;
        // Starts as a non-null value that is never used as a sound, so that the check below proves
        // a failed createSound writes null.
        FMOD::Sound* sound = reinterpret_cast<FMOD::Sound*>(1);
        EXPECT_EQ(render.system->createSound(reinterpret_cast<const char*>(c.bytes.data()), c.mode, &info, &sound), c.expected);
        EXPECT_EQ(sound, nullptr);
    }
    EXPECT_STREQ(FMOD_ErrorString(FMOD_ERR_FORMAT), "Unsupported file or audio format. ");

    FMOD::Sound* sound = nullptr;
    EXPECT_EQ(render.system->createSound(ScratchPath(".missing").c_str(), 0, nullptr, &sound), FMOD_ERR_FILE_NOTFOUND);
    const std::string path = ScratchPath("_input.wav");
    WriteBytes(path, wav);
    FMOD_CREATESOUNDEXINFO info = Info();
    // One byte past the end of the file, so the seek itself fails before any decoding.
    info.fileoffset = static_cast<unsigned>(wav.size()) + 1;
    EXPECT_EQ(render.system->createSound(path.c_str(), 0, &info, &sound), FMOD_ERR_FILE_COULDNOTSEEK);

    // A data chunk that claims more than the file holds: what is there plays.
    std::vector<unsigned char> cut(wav.begin(), wav.end() - 2000);
    WriteBytes(path, cut);
    ASSERT_EQ(render.system->createSound(path.c_str(), 0, nullptr, &sound), FMOD_OK);
    unsigned pcm = 0;
    ASSERT_EQ(sound->getLength(&pcm, FMOD_TIMEUNIT_PCM), FMOD_OK);
    // 2000 bytes cut off the end are 1000 mono 16-bit frames. The length reported is the 3410
    // frames present and not the 4410 the header claims.
    EXPECT_EQ(pcm, 4410u - 1000u);
    std::remove(path.c_str());
}

// Plays one stream twice, the second time from a set position with looping, and checks the joins
// sample by sample against a ramp of 22050 frames.
TEST(Sound, AStreamPlaysToItsEndAndCanBePlacedAndLooped)
{
    OfflineRender render;
    std::vector<float> ramp(kRate / 2);
    for (size_t f = 0; f < ramp.size(); ++f)
        ramp[f] = 0.1f + 0.8f * static_cast<float>(f) / static_cast<float>(ramp.size());
    const std::string path = ScratchPath("_input.wav");
    // Stored as float, because 16-bit rounding of up to about 1.5e-5 would be more than the 1e-6
    // tolerance used below.
    ASSERT_TRUE(WriteAudioFile(path, ramp, 1, kRate, SF_FORMAT_WAV | SF_FORMAT_FLOAT));
    FMOD::Sound* stream = nullptr;
    FMOD_CREATESOUNDEXINFO info = Info();
    // A decode buffer of 1000 frames divides neither into the 441-frame blocks nor into the
    // sound's length, so refills fall inside blocks and around the loop point.
    info.decodebuffersize = 1000;
    ASSERT_EQ(render.system->createSound(path.c_str(), FMOD_CREATESTREAM, &info, &stream), FMOD_OK);

    FMOD::Channel* first = render.Play(stream);
    ASSERT_EQ(first->setPan(-1.0f), FMOD_OK);
    render.Blocks(10);  // 4410 frames
    unsigned position = 0;
    ASSERT_EQ(first->getPosition(&position, FMOD_TIMEUNIT_PCM), FMOD_OK);
    EXPECT_EQ(position, 4410u);
    // Playing a stream again takes it from its first channel.
    FMOD::Channel* second = render.Play(stream, true);
    bool playing = true;
    EXPECT_EQ(first->isPlaying(&playing), FMOD_ERR_INVALID_HANDLE);
    ASSERT_EQ(second->setPan(-1.0f), FMOD_OK);
    ASSERT_EQ(second->setPosition(20000, FMOD_TIMEUNIT_PCM), FMOD_OK);
    // 44100 lies beyond the 22050 frames of the stream. The refused call leaves the earlier
    // position of 20000 in place, as the first sample of the second run shows.
    EXPECT_EQ(second->setPosition(kRate, FMOD_TIMEUNIT_PCM), FMOD_ERR_INVALID_POSITION);
    ASSERT_EQ(second->setMode(FMOD_LOOP_NORMAL), FMOD_OK);
    ASSERT_EQ(second->setPaused(false), FMOD_OK);
    render.Blocks(10);  // 4410 frames from 20000: past the end (22050) and round again
    ASSERT_EQ(second->getPosition(&position, FMOD_TIMEUNIT_PCM), FMOD_OK);
    // 2050 frames are left after position 20000, so 2360 of the 4410 are played after the wrap.
    EXPECT_EQ(position, (20000u + 4410u) % 22050u);
    ASSERT_EQ(second->setMode(FMOD_LOOP_OFF), FMOD_OK);
    // 19690 frames remain in this round, so half a second, 22050 frames, is enough to reach the
    // end now that looping is off.
    render.Seconds(0.5);
    EXPECT_EQ(second->isPlaying(&playing), FMOD_ERR_INVALID_HANDLE);

    const Pcm out = render.Finish();
    EXPECT_NEAR(out.At(4409, 0), ramp[4409], 1e-6f);
    EXPECT_NEAR(out.At(4410, 0), ramp[20000], 1e-6f);
    // Output frames 6459 and 6460 hold the last and the first frame of the source, so the loop
    // joins without a gap or a repeated sample.
    EXPECT_NEAR(out.At(4410 + 2049, 0), ramp[22049], 1e-6f);
    EXPECT_NEAR(out.At(4410 + 2050, 0), ramp[0], 1e-6f);  // looped
    std::remove(path.c_str());
}

namespace
{

// What the read callback and its test tell each other: the test sets the number of refusals, the
// callback records what it was asked for.
struct UserFeed
{
    // Counts only the pulls that were given data; refused ones are not included.
    std::atomic<int> calls{0};
    // How many pulls are still to be answered with FMOD_ERR_NOTREADY; each refusal takes one off.
    std::atomic<int> refusals{0};
    unsigned lastBytes = 0;
    FMOD::Sound* sound = nullptr;
};
UserFeed g_Feed;

// Finds its UserFeed through the sound's user data, which the test sets in info.userdata, and so
// needs no global of its own. The sound and the byte count are noted before the refusal check, so
// refused pulls record them too.
FMOD_RESULT FeedPcm(FMOD::Sound* sound, void* data, unsigned int bytes)
{
    void* user = nullptr;
    sound->getUserData(&user);
    UserFeed* feed = static_cast<UserFeed*>(user);
    feed->sound = sound;
    feed->lastBytes = bytes;
    if (feed->refusals > 0)
    {
        --feed->refusals;
        return FMOD_ERR_NOTREADY;
    }
    ++feed->calls;
    int16_t* samples = static_cast<int16_t*>(data);
    // The size is given in bytes, two to a 16-bit sample. 16384 / 32768 renders as 0.5.
    for (unsigned i = 0; i < bytes / 2; ++i)
        samples[i] = 16384;
    return FMOD_OK;
}

} // namespace

// Creates a stream with no file behind it, fed by FeedPcm, which refuses the first three pulls. A
// refusal must give silence and another try, not end the channel.
TEST(Sound, AUserStreamPullsPcmAndWaitsWhileItIsNotReady)
{
    OfflineRender render;
    // The record is a global that outlives a test run, so the counters are set afresh before the
    // sound exists.
    g_Feed.calls = 0;
    g_Feed.refusals = 3;
    FMOD_CREATESOUNDEXINFO info = Info();
    info.numchannels = 1;
    info.defaultfrequency = kRate;
    info.format = FMOD_SOUND_FORMAT_PCM16;
    info.decodebuffersize = 4096;
    info.pcmreadcallback = FeedPcm;
    info.userdata = &g_Feed;
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(render.system->createSound(nullptr, FMOD_OPENUSER | FMOD_CREATESTREAM, &info, &sound), FMOD_OK);
    EXPECT_EQ(g_Feed.calls, 0);  // nothing is pulled before it plays
    unsigned length = 99;
    ASSERT_EQ(sound->getLength(&length, FMOD_TIMEUNIT_PCM), FMOD_OK);
    // No length was given in the info, so the stream reports 0.
    EXPECT_EQ(length, 0u);

    FMOD::Channel* channel = render.Play(sound);
    render.Blocks(4);
    EXPECT_GT(g_Feed.calls, 0);
    EXPECT_EQ(g_Feed.sound, sound);
    // Each pull asks for a full decode buffer: 4096 mono frames of two bytes, 8192 in all.
    EXPECT_EQ(g_Feed.lastBytes, 4096u * 2u);
    bool playing = false;
    EXPECT_EQ(channel->isPlaying(&playing), FMOD_OK);  // endless
    const Pcm out = render.Finish();
    // The first pulls were refused: silence until the data came.
    EXPECT_EQ(out.At(0, 0), 0.0f);
    // Frame 1763 is the last of the four blocks. A value of 0.5 there means the refusals were used
    // up and real data arrived within those blocks.
    EXPECT_NEAR(out.At(4 * 441 - 1, 0), 0.5f, 1e-6f);
}

namespace
{

// A file held in memory for the four callbacks below, with counts of opens and closes. It has a
// single read position, so it serves one open sound at a time.
struct CallbackFile
{
    std::vector<unsigned char> bytes;
    // Kept as the bare pointer, so the test can check that open receives the very address given to
    // createSound.
    const char* openedName = nullptr;
    int opens = 0, closes = 0;
    unsigned position = 0;
};
CallbackFile g_File;

// Hands out two different pointers, the file as the handle and its read position as the user data.
// The other callbacks work through these, so a system that mixed them up or dropped one would fail
// to read.
FMOD_RESULT FileOpen(const char* name, int, unsigned int* size, void** handle, void** userdata)
{
    g_File.openedName = name;
    ++g_File.opens;
    *size = static_cast<unsigned>(g_File.bytes.size());
    *handle = &g_File;
    *userdata = &g_File.position;
    // Each open starts at the beginning, since the position left by the sound before it is still
    // in the shared record.
    g_File.position = 0;
    return FMOD_OK;
}

FMOD_RESULT FileClose(void* handle, void*)
{
    static_cast<CallbackFile*>(handle)->closes++;
    return FMOD_OK;
}

// Copies as much as is left and reports the count. A short read answers FMOD_ERR_FILE_EOF but
// still delivers its bytes: asked for 4096 at position 16384 of a 17684-byte file, it gives 1300.
FMOD_RESULT FileRead(void* handle, void* buffer, unsigned int size, unsigned int* read, void* userdata)
{
    CallbackFile* file = static_cast<CallbackFile*>(handle);
    unsigned& position = *static_cast<unsigned*>(userdata);
    // The subtraction is unsigned and relies on the position never passing the size. FileSeek
    // refuses anything beyond it, and the line below moves on only by what was copied.
    const unsigned n = std::min<unsigned>(size, static_cast<unsigned>(file->bytes.size()) - position);
    std::memcpy(buffer, file->bytes.data() + position, n);
    position += n;
    *read = n;
    return n < size ? FMOD_ERR_FILE_EOF : FMOD_OK;
}

// Takes a position counted from the start of the file. The size itself is allowed, and the next
// read there gives 0 bytes and the end-of-file result.
FMOD_RESULT FileSeek(void* handle, unsigned int position, void* userdata)
{
    if (position > static_cast<CallbackFile*>(handle)->bytes.size())
        return FMOD_ERR_FILE_COULDNOTSEEK;
    *static_cast<unsigned*>(userdata) = position;
    return FMOD_OK;
}

} // namespace

// Loads a WAV through the callbacks as a sample and as a stream, then checks that opens and closes
// balance.
TEST(Sound, FileCallbacksServeTheData)
{
    g_File = CallbackFile{};
    g_File.bytes = MakeWav16(Sine(440.0, 0.5, kRate, 8820), 1, kRate);
    OfflineRender render;
    const char* name = reinterpret_cast<const char*>(&g_File);  // any address, handed back to open
    FMOD_CREATESOUNDEXINFO info = Info();
    info.useropen = FileOpen;
    info.userclose = FileClose;
    info.userread = FileRead;
    info.userseek = FileSeek;
    for (FMOD_MODE kind : {FMOD_MODE(0), FMOD_MODE(FMOD_CREATESTREAM)})
    {
        FMOD::Sound* sound = nullptr;
        ASSERT_EQ(render.system->createSound(name, kind, &info, &sound), FMOD_OK);
        // Compares addresses and not text: the name is passed through without being read as a
        // string.
        EXPECT_EQ(g_File.openedName, name);
        unsigned pcm = 0;
        ASSERT_EQ(sound->getLength(&pcm, FMOD_TIMEUNIT_PCM), FMOD_OK);
        EXPECT_EQ(pcm, 8820u);
        // Releasing before the next round matters, because both rounds share the one read position
        // in g_File.
        ASSERT_EQ(sound->release(), FMOD_OK);
    }
    // One open and one close for each of the two sounds, so a file is neither opened twice to
    // probe it nor left open after release.
    EXPECT_EQ(g_File.opens, 2);
    EXPECT_EQ(g_File.closes, 2);

    info.userseek = nullptr;  // all four or none
    FMOD::Sound* sound = nullptr;
    EXPECT_EQ(render.system->createSound(name, 0, &info, &sound), FMOD_ERR_INVALID_PARAM);
}

// Opens the handmade module with and without a type hint. Both must find it to be a stereo MOD,
// and the one opened with the hint is played.
TEST(Sound, ATrackerModuleRendersInStereo)
{
    OfflineRender render;
    const std::vector<unsigned char> module = TinyModule();
    FMOD_CREATESOUNDEXINFO info = Info();
    info.length = static_cast<unsigned>(module.size());
    for (FMOD_SOUND_TYPE hint : {FMOD_SOUND_TYPE_UNKNOWN, FMOD_SOUND_TYPE_MOD})
    {
        info.suggestedsoundtype = hint;
        FMOD::Sound* sound = nullptr;
        ASSERT_EQ(render.system->createSound(reinterpret_cast<const char*>(module.data()), FMOD_OPENMEMORY, &info, &sound), FMOD_OK);
        FMOD_SOUND_TYPE type;
        int channels = 0;
        ASSERT_EQ(sound->getFormat(&type, nullptr, &channels, nullptr), FMOD_OK);
        EXPECT_EQ(type, FMOD_SOUND_TYPE_MOD);
        EXPECT_EQ(channels, 2);
        unsigned ms = 0;
        ASSERT_EQ(sound->getLength(&ms, FMOD_TIMEUNIT_MS), FMOD_OK);
        // A row takes 6 ticks of 2.5 / 125 s, or 120 ms, and 64 rows make 7680 ms. The margin of
        // 150 ms is a little more than one row.
        EXPECT_NEAR(ms, 7680.0, 150.0);
        if (hint == FMOD_SOUND_TYPE_MOD)
            render.Play(sound);
    }
    render.Seconds(0.2);
    const Pcm out = render.Finish();
    // Only one note is struck, on the first of the four channels, yet both sides must carry it:
    // -40 dB rules out silence on either.
    EXPECT_GT(RmsDb(out, 0, 0, out.Frames()), -40.0);
    EXPECT_GT(RmsDb(out, 1, 0, out.Frames()), -40.0);
}

// Releases a sound that two channels are playing. Both handles die at once, and the output stops
// at the next block.
TEST(Sound, ReleasingAPlayingSoundStopsItsChannels)
{
    OfflineRender render;
    FMOD::Sound* sound = render.Sample(std::vector<float>(kRate, 0.5f), 1, kRate);
    FMOD::Channel* a = render.Play(sound);
    FMOD::Channel* b = render.Play(sound);
    render.Blocks(1);
    ASSERT_EQ(sound->release(), FMOD_OK);
    bool playing = true;
    EXPECT_EQ(a->isPlaying(&playing), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(b->isPlaying(&playing), FMOD_ERR_INVALID_HANDLE);
    render.Blocks(1);
    const Pcm out = render.Finish();
    // Two channels at 0.5 add up to 1.0 through the last frame of the first block. Frame 441, the
    // first after the release, is already zero, so there is no fade.
    EXPECT_NEAR(out.At(440, 0), 1.0f, 1e-6f);
    EXPECT_EQ(out.At(441, 0), 0.0f);
}

// Sets modes, defaults and user data on a sound, reads them back, and checks that a channel played
// from it takes them over.
TEST(Sound, ModesDefaultsAndUserDataAreKept)
{
    OfflineRender render;
    FMOD::Sound* sound = render.Sample(std::vector<float>(100, 0.5f), 1, 22050, FMOD_3D | FMOD_LOOP_NORMAL);
    FMOD_MODE mode = 0;
    ASSERT_EQ(sound->getMode(&mode), FMOD_OK);
    EXPECT_TRUE((mode & FMOD_3D) && (mode & FMOD_LOOP_NORMAL));
    // 2D and 3D exclude each other, as do looping and not looping, so choosing one clears its
    // opposite.
    EXPECT_FALSE(mode & (FMOD_2D | FMOD_LOOP_OFF));
    ASSERT_EQ(sound->setMode(FMOD_LOOP_OFF), FMOD_OK);
    ASSERT_EQ(sound->getMode(&mode), FMOD_OK);
    // The call named only a loop mode, so the 3D bit stays as it was.
    EXPECT_TRUE((mode & FMOD_3D) && (mode & FMOD_LOOP_OFF));
    // All but the frequency are out of range and are brought to the nearest limit: volume 2 to 1,
    // pan -3 to -1, priority 400 to 255.
    ASSERT_EQ(sound->setDefaults(11025.0f, 2.0f, -3.0f, 400), FMOD_OK);
    float frequency, volume, pan;
    int priority;
    ASSERT_EQ(sound->getDefaults(&frequency, &volume, &pan, &priority), FMOD_OK);
    EXPECT_EQ(frequency, 11025.0f);
    EXPECT_EQ(volume, 1.0f);
    EXPECT_EQ(pan, -1.0f);
    EXPECT_EQ(priority, 255);
    int marker = 0;
    ASSERT_EQ(sound->setUserData(&marker), FMOD_OK);
    void* user = nullptr;
    ASSERT_EQ(sound->getUserData(&user), FMOD_OK);
    EXPECT_EQ(user, &marker);

    FMOD::Channel* channel = render.Play(sound, true);
    ASSERT_EQ(channel->getMode(&mode), FMOD_OK);
    EXPECT_TRUE(mode & FMOD_3D);
    ASSERT_EQ(channel->getFrequency(&frequency), FMOD_OK);
    // The channel starts at the sound's changed default of 11025 Hz and not at the 22050 the sound
    // was created with.
    EXPECT_EQ(frequency, 11025.0f);
    FMOD::Sound* current = nullptr;
    ASSERT_EQ(channel->getCurrentSound(&current), FMOD_OK);
    EXPECT_EQ(current, sound);
}
} // namespace KitTest::SoundTests
