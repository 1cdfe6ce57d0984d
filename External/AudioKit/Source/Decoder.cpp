/*
 * Opens a sound from a file region, a memory block, the caller's file callbacks or a PCM callback,
 * and decodes it to interleaved float frames of at most two channels. OpenDecoder first picks a
 * byte source, then tries the decoders on it in a fixed order; the one that accepts fills in the
 * format fields, and callers then use Read and Seek in frames. A decoder takes the source over
 * only once it has opened, so a failed attempt leaves it for the next one. A frames value of 0
 * means that the length is not known.
 */
#include "External/AudioKit/Source/Decoder.h"

#include <libopenmpt/libopenmpt.h>
#include <sndfile.h>
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace AudioKit
{

// Returns 0 for a format that is not plain PCM, and ValidPcm uses that to refuse it; the raw and
// user decoders divide by a frame size built from this.
int BytesPerSample(FMOD_SOUND_FORMAT format)
{
    switch (format)
    {
    case FMOD_SOUND_FORMAT_PCM8: return 1;
    case FMOD_SOUND_FORMAT_PCM16: return 2;
    case FMOD_SOUND_FORMAT_PCM24: return 3;
    case FMOD_SOUND_FORMAT_PCM32: return 4;
    case FMOD_SOUND_FORMAT_PCMFLOAT: return 4;
    default: return 0;
    }
}

// Folds count frames of sourceChannels channels into stereo. It needs at least two source
// channels, as rightScale divides by n / 2; the decoders call it for more than two.
void Decoder::Downmix(const float* wide, float* out, long count) const
{
    const int n = sourceChannels;
    // Channels 0, 2, 4, ... to the left, 1, 3, 5, ... to the right, averaged.
    const float leftScale = 1.0f / static_cast<float>((n + 1) / 2);
    // Each side is divided by its own number of channels: with 5 channels the left averages 3 (0,
    // 2, 4) and the right 2 (1, 3), so full scale stays within full scale.
    const float rightScale = 1.0f / static_cast<float>(n / 2);
    for (long f = 0; f < count; ++f)
    {
        const float* in = wide + f * n;
        float l = 0.0f, r = 0.0f;
        for (int c = 0; c < n; c += 2)
            l += in[c];
        for (int c = 1; c < n; c += 2)
            r += in[c];
        out[f * 2] = l * leftScale;
        out[f * 2 + 1] = r * rightScale;
    }
}

namespace
{

// ---------------------------------------------------------------------------
// Byte sources

class MemorySource : public ByteSource
{
public:
    // Owns the bytes, so the caller's block need not outlive the call that opened the sound.
    explicit MemorySource(std::vector<unsigned char> bytes) : m_Data(std::move(bytes)) {}
    int64_t Size() const override { return static_cast<int64_t>(m_Data.size()); }
    int64_t Read(void* destination, int64_t bytes) override
    {
        // Bounded by what is left, so a read at the end returns 0. The byte count must not be
        // negative, as it is the upper bound of the clamp.
        const int64_t n = std::clamp<int64_t>(Size() - m_Position, 0, bytes);
        if (n > 0)
            std::memcpy(destination, m_Data.data() + m_Position, static_cast<size_t>(n));
        m_Position += n;
        return n;
    }
    bool Seek(int64_t position) override
    {
        if (position < 0 || position > Size())
            return false;
        m_Position = position;
        return true;
    }
    int64_t Tell() const override { return m_Position; }

private:
    std::vector<unsigned char> m_Data;
    int64_t m_Position = 0;
};

// A region of a file: [offset, offset + length).
class FileSource : public ByteSource
{
public:
    ~FileSource() override
    {
        if (m_File)
            std::fclose(m_File);
    }
    // Opens the file and fixes the region. A length of 0 means up to the end, and a length that
    // runs past the end is cut: 1000 bytes with offset 200 and length 900 gives 800. If a later
    // step fails the file stays in m_File, and the destructor closes it.
    FMOD_RESULT Open(const char* path, uint64_t offset, uint64_t length)
    {
        m_File = std::fopen(path, "rb");
        if (!m_File)
            return FMOD_ERR_FILE_NOTFOUND;
        if (fseeko(m_File, 0, SEEK_END) != 0)
            return FMOD_ERR_FILE_BAD;
        const int64_t size = ftello(m_File);
        if (size < 0)
            return FMOD_ERR_FILE_BAD;
        if (offset > static_cast<uint64_t>(size))
            return FMOD_ERR_FILE_COULDNOTSEEK;
        const uint64_t rest = static_cast<uint64_t>(size) - offset;
        m_Offset = static_cast<int64_t>(offset);
        m_Length = static_cast<int64_t>(length ? std::min(length, rest) : rest);
        return Seek(0) ? FMOD_OK : FMOD_ERR_FILE_COULDNOTSEEK;
    }
    int64_t Size() const override { return m_Length; }
    int64_t Read(void* destination, int64_t bytes) override
    {
        // Without this bound a read would run on into whatever follows the region in the file. The
        // position then moves by what fread delivered, which may be less.
        const int64_t n = std::clamp<int64_t>(m_Length - m_Position, 0, bytes);
        const int64_t got = n > 0 ? static_cast<int64_t>(std::fread(destination, 1, static_cast<size_t>(n), m_File)) : 0;
        m_Position += got;
        return got;
    }
    bool Seek(int64_t position) override
    {
        // Positions are relative to the region, so m_Offset is added for the file alone. The
        // position is updated after the file has moved, so a failed seek does not change it.
        if (position < 0 || position > m_Length || fseeko(m_File, m_Offset + position, SEEK_SET) != 0)
            return false;
        m_Position = position;
        return true;
    }
    int64_t Tell() const override { return m_Position; }

private:
    std::FILE* m_File = nullptr;
    int64_t m_Offset = 0;
    int64_t m_Length = 0;
    int64_t m_Position = 0;
};

// The caller's file callbacks.
class CallbackSource : public ByteSource
{
public:
    explicit CallbackSource(const FMOD_CREATESOUNDEXINFO& info)
        : m_Open(info.useropen), m_Close(info.userclose), m_Read(info.userread), m_Seek(info.userseek) {}
    ~CallbackSource() override
    {
        // The close callback runs just when the open callback succeeded; after a failed open there
        // is no handle to give it.
        if (m_IsOpen)
            m_Close(m_Handle, m_UserData);
    }
    FMOD_RESULT Open(const char* name)
    {
        unsigned int size = 0;
        const FMOD_RESULT result = m_Open(name, 0, &size, &m_Handle, &m_UserData);
        if (result != FMOD_OK)
            return result;
        m_IsOpen = true;
        m_Size = size;
        return FMOD_OK;
    }
    int64_t Size() const override { return m_Size; }
    int64_t Read(void* destination, int64_t bytes) override
    {
        // The callback counts in unsigned int, so a larger request is cut to 0x7FFFFFFF and the
        // caller sees a short read.
        const unsigned int ask = static_cast<unsigned int>(std::clamp<int64_t>(bytes, 0, 0x7FFFFFFF));
        unsigned int got = 0;
        const FMOD_RESULT result = m_Read(m_Handle, destination, ask, &got, m_UserData);
        // End of file may come together with the last bytes, so its count is kept; other errors
        // discard the count. The minimum below keeps a callback that reports too much from moving
        // the position past what was asked for.
        if (result != FMOD_OK && result != FMOD_ERR_FILE_EOF)
            got = 0;
        got = std::min(got, ask);
        m_Position += got;
        return got;
    }
    bool Seek(int64_t position) override
    {
        // The seek callback takes a 32-bit position; a larger one would be cut by the cast and
        // land in the wrong place.
        if (position < 0 || position > 0xFFFFFFFFll)
            return false;
        if (m_Seek(m_Handle, static_cast<unsigned int>(position), m_UserData) != FMOD_OK)
            return false;
        m_Position = position;
        return true;
    }
    int64_t Tell() const override { return m_Position; }

private:
    FMOD_FILE_OPENCALLBACK m_Open;
    FMOD_FILE_CLOSECALLBACK m_Close;
    FMOD_FILE_READCALLBACK m_Read;
    FMOD_FILE_SEEKCALLBACK m_Seek;
    void* m_Handle = nullptr;
    void* m_UserData = nullptr;
    bool m_IsOpen = false;
    int64_t m_Size = 0;
    int64_t m_Position = 0;
};

// ---------------------------------------------------------------------------
// PCM conversion

void ToFloat(const unsigned char* in, FMOD_SOUND_FORMAT format, size_t samples, float* out)
{
    switch (format)
    {
    case FMOD_SOUND_FORMAT_PCM8:
        // The 8-bit samples are signed: -128 gives -1 and 127 gives about 0.992.
        for (size_t i = 0; i < samples; ++i)
            out[i] = static_cast<float>(static_cast<signed char>(in[i])) / 128.0f;
        break;
    case FMOD_SOUND_FORMAT_PCM16:
        for (size_t i = 0; i < samples; ++i)
            out[i] = static_cast<float>(static_cast<int16_t>(in[2 * i] | (in[2 * i + 1] << 8))) / 32768.0f;
        break;
    case FMOD_SOUND_FORMAT_PCM24:
        for (size_t i = 0; i < samples; ++i)
        {
            const unsigned char* p = in + 3 * i;
            // The three bytes go to the top of a 32-bit word, and the signed shift down then
            // copies the sign bit: FF FF FF becomes 0xFFFFFF00 and then -1.
            const int32_t v = static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 8 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 24) >> 8;
            out[i] = static_cast<float>(v) / 8388608.0f;
        }
        break;
    case FMOD_SOUND_FORMAT_PCM32:
        for (size_t i = 0; i < samples; ++i)
        {
            const unsigned char* p = in + 4 * i;
            const int32_t v = static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
            // Divided in double, as a float holds just 24 significant bits; the result is rounded
            // once, at the end.
            out[i] = static_cast<float>(static_cast<double>(v) / 2147483648.0);
        }
        break;
    case FMOD_SOUND_FORMAT_PCMFLOAT:
        std::memcpy(out, in, samples * sizeof(float));
        break;
    default:
        std::fill(out, out + samples, 0.0f);
        break;
    }
}

// ---------------------------------------------------------------------------
// libsndfile

sf_count_t VirtualLength(void* user) { return static_cast<ByteSource*>(user)->Size(); }
// The callback form of a seek: turns an offset from the start, the current position or the end
// into an absolute one, and returns the new position or -1. OggSeek shares it.
sf_count_t VirtualSeek(sf_count_t offset, int whence, void* user)
{
    ByteSource* source = static_cast<ByteSource*>(user);
    int64_t target = offset;
    if (whence == SEEK_CUR)
        target += source->Tell();
    else if (whence == SEEK_END)
        target += source->Size();
    if (!source->Seek(target))
        return -1;
    return source->Tell();
}
sf_count_t VirtualRead(void* destination, sf_count_t count, void* user) { return static_cast<ByteSource*>(user)->Read(destination, count); }
sf_count_t VirtualWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t VirtualTell(void* user) { return static_cast<ByteSource*>(user)->Tell(); }

class SndfileDecoder : public Decoder
{
public:
    ~SndfileDecoder() override
    {
        // The file is closed in the destructor body, while m_Source is still alive; libsndfile
        // holds a bare pointer to that source.
        if (m_File)
            sf_close(m_File);
    }

    // Takes the source only on success. On failure it remains with the caller, who must keep it
    // alive until this decoder is destroyed, because the file handle may already be open on it.
    bool Open(std::unique_ptr<ByteSource>& source)
    {
        m_Io = {VirtualLength, VirtualSeek, VirtualRead, VirtualWrite, VirtualTell};
        SF_INFO info{};
        source->Seek(0);
        m_File = sf_open_virtual(&m_Io, SFM_READ, &info, source.get());
        if (!m_File)
            return false;
        if (info.channels < 1 || info.samplerate < 1)
            return false;
        m_Source = std::move(source);
        sourceChannels = info.channels;
        channels = std::min(info.channels, 2);
        sampleRate = info.samplerate;
        // libsndfile gives SF_COUNT_MAX when it cannot tell the length; that and negative counts
        // become 0, the value for an unknown length.
        frames = info.frames > 0 && info.frames != SF_COUNT_MAX ? static_cast<uint64_t>(info.frames) : 0;
        rawBytes = static_cast<uint64_t>(std::max<int64_t>(m_Source->Size(), 0));
        switch (info.format & SF_FORMAT_TYPEMASK)
        {
        case SF_FORMAT_WAV: case SF_FORMAT_WAVEX: case SF_FORMAT_RF64: type = FMOD_SOUND_TYPE_WAV; break;
        case SF_FORMAT_AIFF: type = FMOD_SOUND_TYPE_AIFF; break;
        case SF_FORMAT_MPEG: type = FMOD_SOUND_TYPE_MPEG; break;
        default: type = FMOD_SOUND_TYPE_UNKNOWN; break;
        }
        switch (info.format & SF_FORMAT_SUBMASK)
        {
        case SF_FORMAT_PCM_S8: case SF_FORMAT_PCM_U8: format = FMOD_SOUND_FORMAT_PCM8; bits = 8; break;
        case SF_FORMAT_PCM_24: format = FMOD_SOUND_FORMAT_PCM24; bits = 24; break;
        case SF_FORMAT_PCM_32: format = FMOD_SOUND_FORMAT_PCM32; bits = 32; break;
        case SF_FORMAT_FLOAT: case SF_FORMAT_DOUBLE: format = FMOD_SOUND_FORMAT_PCMFLOAT; bits = 32; break;
        // Compressed and other encodings are reported as 16-bit, although Read delivers floats
        // whatever the source encoding was.
        default: format = FMOD_SOUND_FORMAT_PCM16; bits = 16; break;
        }
        return true;
    }

    long Read(float* out, long count) override
    {
        // Mono and stereo are decoded straight into the caller's buffer. Wider sources go through
        // m_Wide, because out has room for just two samples per frame.
        if (sourceChannels <= 2)
            return static_cast<long>(sf_readf_float(m_File, out, count));
        m_Wide.resize(static_cast<size_t>(count) * static_cast<size_t>(sourceChannels));
        const long got = static_cast<long>(sf_readf_float(m_File, m_Wide.data(), count));
        Downmix(m_Wide.data(), out, got);
        return got;
    }

    bool Seek(uint64_t frame) override { return sf_seek(m_File, static_cast<sf_count_t>(frame), SEEK_SET) >= 0; }

private:
    std::unique_ptr<ByteSource> m_Source;
    SF_VIRTUAL_IO m_Io{};
    SNDFILE* m_File = nullptr;
};

// ---------------------------------------------------------------------------
// libvorbisfile
//
// Ogg is read here, never by libsndfile: libsndfile's Ogg reader keeps the
// Vorbis header record of a clip whose headers it refuses, while vorbisfile
// clears everything it made whether the open succeeds or not. Ogg streams of
// other codecs (FLAC, Opus) are not read.

size_t OggRead(void* destination, size_t size, size_t count, void* user)
{
    // Guards the division below. Like fread, this returns whole items, not bytes.
    if (size == 0)
        return 0;
    const int64_t bytes = static_cast<ByteSource*>(user)->Read(destination, static_cast<int64_t>(size * count));
    return static_cast<size_t>(bytes) / size;
}
int OggSeek(void* user, ogg_int64_t offset, int whence)
{
    return VirtualSeek(offset, whence, user) < 0 ? -1 : 0;
}
long OggTell(void* user) { return static_cast<long>(static_cast<ByteSource*>(user)->Tell()); }

// Whether libsndfile would read the bytes as an Ogg stream: they start with
// an Ogg page, maybe after ID3v2 tags, which libsndfile skips (each a 10-byte
// header, its size in four 7-bit bytes, and 10 more with a footer).
bool LooksLikeOgg(ByteSource& source)
{
    // Walks from tag to tag and stops at the first thing that is not one. Seven bits per size byte
    // means that 0, 0, 2, 1 is 2 * 128 + 1 = 257, so the next look is 267 bytes on, or 277 with a
    // footer. The limit of 64 tags bounds the work on odd input.
    int64_t at = 0;
    bool ogg = false;
    for (int tags = 0; tags < 64; ++tags)
    {
        unsigned char head[10] = {};
        if (!source.Seek(at) || source.Read(head, 10) < 4)
            break;
        if (std::memcmp(head, "OggS", 4) == 0)
        {
            ogg = true;
            break;
        }
        if (std::memcmp(head, "ID3", 3) != 0)
            break;
        const int64_t size = (head[6] & 0x7F) << 21 | (head[7] & 0x7F) << 14 | (head[8] & 0x7F) << 7 | (head[9] & 0x7F);
        at += 10 + size + ((head[5] & 0x10) ? 10 : 0);
    }
    // The source is rewound whatever the answer, so that the next probe or decoder starts at the
    // beginning.
    source.Seek(0);
    return ogg;
}

class VorbisDecoder : public Decoder
{
public:
    ~VorbisDecoder() override
    {
        if (m_Open)
            ov_clear(&m_File);
    }

    // 0 when open; otherwise vorbisfile's answer. A failed open leaves
    // nothing to clear.
    int Open(std::unique_ptr<ByteSource>& source)
    {
        source->Seek(0);
        // The close callback is null because the ByteSource belongs to m_Source, or to the caller
        // until then, and vorbisfile must not end its life.
        const ov_callbacks callbacks{OggRead, OggSeek, nullptr, OggTell};
        const int result = ov_open_callbacks(source.get(), &m_File, nullptr, 0, callbacks);
        if (result != 0)
            return result;
        // Set before the header checks, so that a stream refused by them is still cleared by the
        // destructor. The caller keeps the source in that case and must let it outlive this
        // decoder.
        m_Open = true;
        const vorbis_info* info = ov_info(&m_File, -1);
        if (info == nullptr || info->channels < 1 || info->rate < 1 || info->rate > 1000000)
            return OV_EBADHEADER;
        m_Source = std::move(source);
        sourceChannels = info->channels;
        channels = std::min(info->channels, 2);
        sampleRate = static_cast<int>(info->rate);
        const ogg_int64_t total = ov_pcm_total(&m_File, -1);
        // ov_pcm_total answers with a negative code when it cannot give a length, and that becomes
        // 0.
        frames = total > 0 ? static_cast<uint64_t>(total) : 0;
        rawBytes = static_cast<uint64_t>(std::max<int64_t>(m_Source->Size(), 0));
        type = FMOD_SOUND_TYPE_UNKNOWN;
        format = FMOD_SOUND_FORMAT_PCM16;
        bits = 16;
        return 0;
    }

    // vorbisfile may deliver fewer frames than asked, so this loops until count is reached or the
    // stream ends or fails. What was decoded before an error is still returned.
    long Read(float* out, long count) override
    {
        long done = 0;
        while (done < count)
        {
            float** planes = nullptr;
            int link = 0;
            const long got = ov_read_float(&m_File, &planes, static_cast<int>(std::min<long>(count - done, 4096)), &link);
            if (got == OV_HOLE)
                continue;  // a gap in the pages: vorbisfile has skipped it
            if (got <= 0)
                break;
            // A chained stream whose next link has another channel count
            // ends where that link starts.
            const vorbis_info* info = ov_info(&m_File, link);
            if (info == nullptr || info->channels != sourceChannels)
                break;
            float* target = out + done * channels;
            // For mono and stereo this points into the caller's buffer, so interleaving writes the
            // result directly; wider frames are interleaved in m_Wide and then folded. vorbisfile
            // gives one array per channel, hence the copy sample by sample.
            float* wide = target;
            if (sourceChannels > 2)
            {
                m_Wide.resize(static_cast<size_t>(got) * static_cast<size_t>(sourceChannels));
                wide = m_Wide.data();
            }
            for (long f = 0; f < got; ++f)
                for (int c = 0; c < sourceChannels; ++c)
                    wide[f * sourceChannels + c] = planes[c][f];
            if (sourceChannels > 2)
                Downmix(wide, target, got);
            done += got;
        }
        return done;
    }

    bool Seek(uint64_t frame) override { return ov_pcm_seek(&m_File, static_cast<ogg_int64_t>(frame)) == 0; }

private:
    std::unique_ptr<ByteSource> m_Source;
    OggVorbis_File m_File{};
    bool m_Open = false;
};

// ---------------------------------------------------------------------------
// libopenmpt

constexpr int kModuleRate = 44100;

class ModuleDecoder : public Decoder
{
public:
    ~ModuleDecoder() override
    {
        if (m_Module)
            openmpt_module_destroy(m_Module);
    }

    // Lets libopenmpt judge the first bytes without loading the module, and rewinds for the next
    // reader. An answer that more data is needed counts as no.
    static bool LooksLikeModule(ByteSource& source)
    {
        std::vector<unsigned char> head(openmpt_probe_file_header_get_recommended_size());
        source.Seek(0);
        const int64_t got = source.Read(head.data(), static_cast<int64_t>(head.size()));
        source.Seek(0);
        if (got <= 0)
            return false;
        int error = 0;
        const int answer = openmpt_probe_file_header(OPENMPT_PROBE_FILE_HEADER_FLAGS_DEFAULT, head.data(), static_cast<size_t>(got),
                                                     static_cast<uint64_t>(source.Size()), openmpt_log_func_silent, nullptr,
                                                     openmpt_error_func_ignore, nullptr, &error, nullptr);
        return answer == OPENMPT_PROBE_FILE_HEADER_RESULT_SUCCESS;
    }

    // Loads the whole source into memory and does not take it over, so the caller's source stays
    // usable after success and failure alike. A short read fails the open.
    bool Open(ByteSource& source)
    {
        const int64_t size = source.Size();
        if (size <= 0)
            return false;
        std::vector<unsigned char> bytes(static_cast<size_t>(size));
        source.Seek(0);
        if (source.Read(bytes.data(), size) != size)
            return false;
        int error = 0;
        m_Module = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), openmpt_log_func_silent, nullptr,
                                                     openmpt_error_func_ignore, nullptr, &error, nullptr, nullptr);
        if (!m_Module)
            return false;
        channels = 2;
        sourceChannels = 2;
        sampleRate = kModuleRate;
        rawBytes = static_cast<uint64_t>(size);
        const double seconds = openmpt_module_get_duration_seconds(m_Module);
        // The added half rounds to the nearest frame: 2.5 seconds gives 110250, and 1.00002
        // seconds, which is 44100.88 frames, gives 44101.
        frames = seconds > 0.0 ? static_cast<uint64_t>(seconds * kModuleRate + 0.5) : 0;
        format = FMOD_SOUND_FORMAT_PCM16;
        bits = 16;
        const char* kind = openmpt_module_get_metadata(m_Module, "type");
        // The text is copied before openmpt_free_string releases it. A null answer becomes an
        // empty name, which ends as the unknown type.
        const std::string name = kind ? kind : "";
        openmpt_free_string(kind);
        type = name == "mod" ? FMOD_SOUND_TYPE_MOD
             : name == "s3m" ? FMOD_SOUND_TYPE_S3M
             : name == "xm"  ? FMOD_SOUND_TYPE_XM
             : name == "it"  ? FMOD_SOUND_TYPE_IT
                             : FMOD_SOUND_TYPE_UNKNOWN;
        return true;
    }

    long Read(float* out, long count) override
    {
        return static_cast<long>(openmpt_module_read_interleaved_float_stereo(m_Module, kModuleRate, static_cast<size_t>(count), out));
    }

    bool Seek(uint64_t frame) override
    {
        openmpt_module_set_position_seconds(m_Module, static_cast<double>(frame) / kModuleRate);
        return true;
    }

private:
    openmpt_module* m_Module = nullptr;
};

// ---------------------------------------------------------------------------
// Raw PCM and the PCM read callback

class RawDecoder : public Decoder
{
public:
    // Expects PCM settings that passed ValidPcm, since the frame size is a divisor here. A
    // trailing part of a frame is not counted: 1002 bytes of 16-bit stereo are 250 frames.
    RawDecoder(std::unique_ptr<ByteSource> source, FMOD_SOUND_FORMAT pcm, int count, int rate)
        : m_Source(std::move(source))
    {
        format = pcm;
        bits = BytesPerSample(pcm) * 8;
        sourceChannels = count;
        channels = std::min(count, 2);
        sampleRate = rate;
        m_FrameBytes = static_cast<int64_t>(BytesPerSample(pcm)) * count;
        rawBytes = static_cast<uint64_t>(m_Source->Size());
        frames = static_cast<uint64_t>(m_Source->Size() / m_FrameBytes);
        type = FMOD_SOUND_TYPE_RAW;
        m_Source->Seek(0);
    }

    long Read(float* out, long count) override
    {
        m_Bytes.resize(static_cast<size_t>(count * m_FrameBytes));
        // Divides the bytes that came in by the frame size, so an incomplete last frame is
        // dropped: 10 bytes of 16-bit stereo yield 2 frames.
        const int64_t got = m_Source->Read(m_Bytes.data(), count * m_FrameBytes) / m_FrameBytes;
        const size_t samples = static_cast<size_t>(got) * static_cast<size_t>(sourceChannels);
        if (sourceChannels <= 2)
        {
            ToFloat(m_Bytes.data(), format, samples, out);
        }
        else
        {
            m_Wide.resize(samples);
            ToFloat(m_Bytes.data(), format, samples, m_Wide.data());
            Downmix(m_Wide.data(), out, static_cast<long>(got));
        }
        return static_cast<long>(got);
    }

    bool Seek(uint64_t frame) override { return m_Source->Seek(static_cast<int64_t>(frame) * m_FrameBytes); }

private:
    std::unique_ptr<ByteSource> m_Source;
    int64_t m_FrameBytes;
    std::vector<unsigned char> m_Bytes;
};

class UserDecoder : public Decoder
{
public:
    UserDecoder(FMOD_SOUND_PCMREADCALLBACK callback, FMOD::Sound* owner, const FMOD_CREATESOUNDEXINFO& info)
        : m_Callback(callback), m_Owner(owner)
    {
        format = info.format;
        bits = BytesPerSample(format) * 8;
        sourceChannels = info.numchannels;
        channels = std::min(info.numchannels, 2);
        sampleRate = info.defaultfrequency;
        m_FrameBytes = BytesPerSample(format) * info.numchannels;
        frames = info.length / static_cast<unsigned>(m_FrameBytes);
        rawBytes = info.length;
        type = FMOD_SOUND_TYPE_USER;
    }

    long Read(float* out, long count) override
    {
        // A known length ends the sound: with 1000 frames and the position at 900, a request for
        // 256 is cut to 100. The inner minimum keeps the unsigned subtraction from wrapping. A
        // length of 0 frames sets no limit, which makes an endless stream.
        if (frames)
            count = static_cast<long>(std::min<uint64_t>(static_cast<uint64_t>(count), frames - std::min(m_Position, frames)));
        if (count <= 0)
            return 0;
        const size_t bytes = static_cast<size_t>(count) * static_cast<size_t>(m_FrameBytes);
        m_Bytes.resize(bytes);
        if (m_Callback)
        {
            // A failing callback gives -1 and leaves the position as it was, so the caller can
            // tell it from the 0 that marks the end.
            if (m_Callback(m_Owner, m_Bytes.data(), static_cast<unsigned int>(bytes)) != FMOD_OK)
                return -1;
        }
        else
        {
            // Zero bytes are silence in these formats, so a sample made without a callback starts
            // out silent.
            std::fill(m_Bytes.begin(), m_Bytes.end(), 0);
        }
        const size_t samples = static_cast<size_t>(count) * static_cast<size_t>(sourceChannels);
        if (sourceChannels <= 2)
        {
            ToFloat(m_Bytes.data(), format, samples, out);
        }
        else
        {
            m_Wide.resize(samples);
            ToFloat(m_Bytes.data(), format, samples, m_Wide.data());
            Downmix(m_Wide.data(), out, count);
        }
        m_Position += static_cast<uint64_t>(count);
        return count;
    }

    // The callback is a live source: it can only be started over.
    bool Seek(uint64_t frame) override
    {
        if (frame != 0)
            return false;
        m_Position = 0;
        return true;
    }

private:
    FMOD_SOUND_PCMREADCALLBACK m_Callback;
    FMOD::Sound* m_Owner;
    int m_FrameBytes;
    uint64_t m_Position = 0;
    std::vector<unsigned char> m_Bytes;
};

bool IsModuleType(FMOD_SOUND_TYPE type)
{
    return type == FMOD_SOUND_TYPE_MOD || type == FMOD_SOUND_TYPE_S3M || type == FMOD_SOUND_TYPE_XM || type == FMOD_SOUND_TYPE_IT;
}

// Whether the caller's settings describe PCM that can be decoded; a null info gives false. User
// and raw sounds depend on it, as they have no header to read channels, rate or format from, and a
// positive sample size keeps their frame size from being zero.
bool ValidPcm(const FMOD_CREATESOUNDEXINFO* info)
{
    return info && info->numchannels >= 1 && info->numchannels <= 32 && info->defaultfrequency >= 1 &&
           info->defaultfrequency <= 1000000 && BytesPerSample(info->format) > 0;
}

} // namespace

// On success decoder holds the opened decoder; on failure it is left as it was. The mode is tested
// in order: user sounds first, which need no bytes, then the byte source, then raw data, and last
// the formats that are recognised by content.
FMOD_RESULT OpenDecoder(const char* nameOrData, FMOD_MODE mode, const FMOD_CREATESOUNDEXINFO* info,
                        FMOD::Sound* owner, std::unique_ptr<Decoder>& decoder)
{
    if (info && info->suggestedsoundtype == FMOD_SOUND_TYPE_AUDIOQUEUE)
        return FMOD_ERR_FORMAT;  // there is no system decoder

    if (mode & FMOD_OPENUSER)
    {
        if (!ValidPcm(info))
            return FMOD_ERR_INVALID_PARAM;
        if ((mode & FMOD_CREATESTREAM) && !info->pcmreadcallback)
            return FMOD_ERR_INVALID_PARAM;
        // One frame is the minimum: for 16-bit stereo a length of 3 is refused and 4 is accepted.
        if (!(mode & FMOD_CREATESTREAM) && info->length < static_cast<unsigned>(BytesPerSample(info->format) * info->numchannels))
            return FMOD_ERR_INVALID_PARAM;  // a sample needs a length; only a stream may be endless
        decoder = std::make_unique<UserDecoder>(info->pcmreadcallback, owner, *info);
        return FMOD_OK;
    }

    std::unique_ptr<ByteSource> source;
    // One callback is enough to choose this path, but all four are then required, as
    // CallbackSource calls them without testing for null. They take precedence over
    // FMOD_OPENMEMORY.
    const bool callbacks = info && (info->useropen || info->userclose || info->userread || info->userseek);
    if (callbacks)
    {
        if (!info->useropen || !info->userclose || !info->userread || !info->userseek)
            return FMOD_ERR_INVALID_PARAM;
        auto file = std::make_unique<CallbackSource>(*info);
        const FMOD_RESULT result = file->Open(nameOrData);
        if (result != FMOD_OK)
            return result;
        source = std::move(file);
    }
    else if (mode & FMOD_OPENMEMORY)
    {
        if (!nameOrData || !info || info->length == 0)
            return FMOD_ERR_INVALID_PARAM;
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(nameOrData);
        // The data is copied, because a stream reads from the source long after this function has
        // returned.
        source = std::make_unique<MemorySource>(std::vector<unsigned char>(bytes, bytes + info->length));
    }
    else
    {
        if (!nameOrData || !*nameOrData)
            return FMOD_ERR_INVALID_PARAM;
        auto file = std::make_unique<FileSource>();
        const FMOD_RESULT result = file->Open(nameOrData, info ? info->fileoffset : 0, info ? info->length : 0);
        if (result != FMOD_OK)
            return result;
        source = std::move(file);
    }

    if (mode & FMOD_OPENRAW)
    {
        if (!ValidPcm(info))
            return FMOD_ERR_INVALID_PARAM;
        // A source shorter than one frame is refused, so a raw sound has at least one frame.
        if (source->Size() < BytesPerSample(info->format) * info->numchannels)
            return FMOD_ERR_FILE_BAD;
        decoder = std::make_unique<RawDecoder>(std::move(source), info->format, info->numchannels, info->defaultfrequency);
        return FMOD_OK;
    }

    // Modules first when the caller says so; otherwise libsndfile first, as
    // some module formats carry no signature worth the name.
    const bool moduleFirst = info && IsModuleType(info->suggestedsoundtype);
    // A failed try falls through to the other decoders; ModuleDecoder does not keep the source,
    // and the readers below rewind it themselves.
    if (moduleFirst)
    {
        auto module = std::make_unique<ModuleDecoder>();
        if (module->Open(*source))
        {
            decoder = std::move(module);
            return FMOD_OK;
        }
    }
    if (LooksLikeOgg(*source))
    {
        auto vorbis = std::make_unique<VorbisDecoder>();
        const int answer = vorbis->Open(source);
        if (answer == 0)
        {
            decoder = std::move(vorbis);
            return FMOD_OK;
        }
        // Nor does libsndfile see it: its Ogg reader keeps the Vorbis
        // header record of a stream whose headers it refuses, and it takes
        // for Vorbis some streams that vorbisfile calls no Vorbis at all.
        return FMOD_ERR_FORMAT;
    }
    auto sampled = std::make_unique<SndfileDecoder>();
    // If this fails, source still holds the bytes, which the module probe below depends on. After
    // success it is empty and must not be used.
    if (sampled->Open(source))
    {
        decoder = std::move(sampled);
        return FMOD_OK;
    }
    // Skipped when a module was already tried above, since a second attempt on the same bytes
    // would fail again. Here the probe must agree first, while a suggested module type goes
    // straight to loading.
    if (!moduleFirst && ModuleDecoder::LooksLikeModule(*source))
    {
        auto module = std::make_unique<ModuleDecoder>();
        if (module->Open(*source))
        {
            decoder = std::move(module);
            return FMOD_OK;
        }
    }
    return FMOD_ERR_FORMAT;
}

} // namespace AudioKit
