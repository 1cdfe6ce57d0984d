/*
 * Creates sounds and answers the public Sound calls on them. CreateSound opens a decoder, copies
 * its format into a new SoundImpl, then either hands the decoder to a StreamBuffer or decodes
 * everything into float samples at once. The finished sound goes to the system as the last step;
 * until then a unique_ptr owns it, so an early error return frees it. The Sound methods work on
 * the object's fields without taking the DSP lock.
 */
#include "External/AudioKit/Source/SoundImpl.h"

#include "External/AudioKit/Source/KitSystem.h"

#include <algorithm>
#include <mutex>

namespace AudioKit
{

namespace
{

constexpr unsigned kDefaultChunk = 8192;
constexpr long kDecodeFrames = 16384;

} // namespace

// A group of flags changes only when the given mode names one of its members: looping 3D merged
// with FMOD_2D gives looping 2D. If both members are given, FMOD_LOOP_NORMAL and FMOD_3D win.
// Other given bits are ignored.
FMOD_MODE MergeMode(FMOD_MODE current, FMOD_MODE given)
{
    if (given & (FMOD_LOOP_OFF | FMOD_LOOP_NORMAL))
        current = (current & ~(FMOD_LOOP_OFF | FMOD_LOOP_NORMAL)) | ((given & FMOD_LOOP_NORMAL) ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF);
    if (given & (FMOD_2D | FMOD_3D))
        current = (current & ~(FMOD_2D | FMOD_3D)) | ((given & FMOD_3D) ? FMOD_3D : FMOD_2D);
    // Merging can switch this flag on but not off.
    if (given & FMOD_3D_CUSTOMROLLOFF)
        current |= FMOD_3D_CUSTOMROLLOFF;
    return current;
}

// On failure out is left untouched; info may be null.
FMOD_RESULT CreateSound(SystemImpl& system, const char* nameOrData, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* info, SoundImpl*& out)
{
    if (info && info->cbsize != static_cast<int>(sizeof(FMOD_CREATESOUNDEXINFO)))
        return FMOD_ERR_INVALID_PARAM;
    unsigned blockFrames;
    {
        // This function holds the lock only to check the state and read the block size; opening
        // and decoding can take long and happen after it is let go.
        std::lock_guard<std::recursive_mutex> lock(system.DspLock());
        if (!system.Initialized())
            return FMOD_ERR_UNINITIALIZED;
        blockFrames = static_cast<unsigned>(system.GetMixer().BlockFrames());
    }

    auto sound = std::make_unique<SoundImpl>(&system);
    // Set before the decoder is opened, because OpenDecoder already receives the sound.
    sound->m_UserData = info ? info->userdata : nullptr;
    std::unique_ptr<Decoder> decoder;
    const FMOD_RESULT result = OpenDecoder(nameOrData, mode, info, sound.get(), decoder);
    if (result != FMOD_OK)
        return result;

    FMOD_MODE kept = mode;
    // A mode that names neither looping nor dimension becomes FMOD_LOOP_OFF with FMOD_2D; when
    // both dimensions are given, 3D wins.
    if (!(kept & (FMOD_LOOP_OFF | FMOD_LOOP_NORMAL)))
        kept |= FMOD_LOOP_OFF;
    if (!(kept & (FMOD_2D | FMOD_3D)))
        kept |= FMOD_2D;
    if (kept & FMOD_3D)
        kept &= ~FMOD_2D;
    sound->m_Mode = kept;
    sound->m_Type = decoder->type;
    sound->m_Format = decoder->format;
    sound->m_Bits = decoder->bits;
    sound->m_Channels = decoder->channels;
    sound->m_SourceChannels = decoder->sourceChannels;
    sound->m_RawBytes = decoder->rawBytes;
    sound->m_DefaultFrequency = static_cast<float>(decoder->sampleRate);

    if (mode & FMOD_CREATESTREAM)
    {
        // Read before the decoder is moved into the stream buffer, which leaves this pointer null.
        sound->m_Frames = decoder->frames;
        unsigned chunk = info && info->decodebuffersize ? info->decodebuffersize : kDefaultChunk;
        // A request of 100 becomes 256; a request of 0 has already become the default of 8192.
        chunk = std::clamp(chunk, 256u, 65536u);
        sound->m_Stream = std::make_unique<StreamBuffer>(std::move(decoder), chunk, blockFrames);
    }
    else
    {
        const size_t width = static_cast<size_t>(decoder->channels);
        std::vector<float>& samples = sound->m_Samples;
        // The length a header states is a hint, not a promise: reserve no
        // more than a modest amount on its word and grow with the data.
        samples.reserve(static_cast<size_t>(std::min<uint64_t>(decoder->frames, 1u << 20)) * width);
        uint64_t frames = 0;
        for (;;)
        {
            // Checked before the buffer grows, and counting a whole round, so samples never holds
            // more than kMaxSampleFrames frames.
            if (frames + kDecodeFrames > kMaxSampleFrames)
                return FMOD_ERR_MEMORY;  // too long for memory: it wants to be a stream
            // Makes room for a full round, whatever Read will return; the excess is cut off after
            // the loop. Growing may move the buffer, so the write address is worked out anew each
            // time.
            samples.resize(static_cast<size_t>(frames + kDecodeFrames) * width);
            long got = decoder->Read(samples.data() + frames * width, kDecodeFrames);
            if (got < 0)
            {
                // A user sound whose callback had nothing: silence in its place.
                std::fill(samples.begin() + static_cast<long>(frames * width), samples.end(), 0.0f);
                got = kDecodeFrames;
                // With a known length the silence stops at its end: for 20000 frames the first
                // round fills 16384 and the second 3616.
                if (decoder->frames)
                    got = static_cast<long>(std::min<uint64_t>(kDecodeFrames, decoder->frames - frames));
            }
            frames += static_cast<uint64_t>(got);
            // A read of 0 frames ends any sound. A user sound also ends at its stated length; for
            // other types that length does not stop the loop, and data beyond it is kept.
            if (got == 0 || (decoder->frames && frames >= decoder->frames && decoder->type == FMOD_SOUND_TYPE_USER))
                break;
        }
        samples.resize(static_cast<size_t>(frames) * width);
        samples.shrink_to_fit();
        // The count really decoded, which may differ from what the header stated.
        sound->m_Frames = frames;
    }

    // From here the unique_ptr no longer guards the sound, so no error return may come between
    // this and AdoptSound.
    out = sound.release();
    system.AdoptSound(out);
    return FMOD_OK;
}

} // namespace AudioKit

// ---------------------------------------------------------------------------
// FMOD::Sound

using AudioKit::SoundImpl;

namespace
{

SoundImpl* Impl(FMOD::Sound* sound) { return static_cast<SoundImpl*>(sound); }

} // namespace

namespace FMOD
{

FMOD_RESULT Sound::release()
{
    SoundImpl* self = Impl(this);
    self->m_System->DestroySound(self);
    return FMOD_OK;
}

// Works in 64 bits and caps the result at 0xFFFFFFFF, so a very long sound reports the largest
// value instead of wrapping round.
FMOD_RESULT Sound::getLength(unsigned int* length, FMOD_TIMEUNIT lengthtype)
{
    if (!length)
        return FMOD_ERR_INVALID_PARAM;
    const SoundImpl* self = Impl(this);
    uint64_t value;
    switch (lengthtype)
    {
    case FMOD_TIMEUNIT_MS:
        // Uses the current default frequency, so setDefaults changes this length: 66150 frames are
        // 1500 ms at 44100 Hz and 3000 ms at 22050. The floor of 1 avoids dividing by zero or a
        // negative rate.
        value = self->m_Frames * 1000u / static_cast<uint64_t>(std::max(1.0f, self->m_DefaultFrequency.load()));
        break;
    case FMOD_TIMEUNIT_PCM:
        value = self->m_Frames;
        break;
    case FMOD_TIMEUNIT_PCMBYTES:
        // Counts in the source's channels and bit depth, not the decoded floats: 1000 frames of
        // 16-bit stereo are 4000 bytes.
        value = self->m_Frames * static_cast<uint64_t>(self->m_SourceChannels) * static_cast<uint64_t>(self->m_Bits / 8);
        break;
    case FMOD_TIMEUNIT_RAWBYTES:
        value = self->m_RawBytes;
        break;
    default:
        return FMOD_ERR_INVALID_PARAM;
    }
    *length = static_cast<unsigned int>(std::min<uint64_t>(value, 0xFFFFFFFFu));
    return FMOD_OK;
}

FMOD_RESULT Sound::getFormat(FMOD_SOUND_TYPE* type, FMOD_SOUND_FORMAT* format, int* channels, int* bits)
{
    const SoundImpl* self = Impl(this);
    if (type)
        *type = self->m_Type;
    if (format)
        *format = self->m_Format;
    if (channels)
        *channels = self->m_Channels;
    if (bits)
        *bits = self->m_Bits;
    return FMOD_OK;
}

FMOD_RESULT Sound::setDefaults(float frequency, float volume, float pan, int priority)
{
    // NaN is the one value unequal to itself, and clamp would let it through. All three are tested
    // before any is stored, so a refused call changes nothing.
    if (!(frequency == frequency) || !(volume == volume) || !(pan == pan))
        return FMOD_ERR_INVALID_PARAM;
    SoundImpl* self = Impl(this);
    // Unlike the other three, the frequency is stored without a range limit.
    self->m_DefaultFrequency = frequency;
    self->m_DefaultVolume = std::clamp(volume, 0.0f, 1.0f);
    self->m_DefaultPan = std::clamp(pan, -1.0f, 1.0f);
    self->m_DefaultPriority = std::clamp(priority, 0, 255);
    return FMOD_OK;
}

FMOD_RESULT Sound::getDefaults(float* frequency, float* volume, float* pan, int* priority)
{
    const SoundImpl* self = Impl(this);
    if (frequency)
        *frequency = self->m_DefaultFrequency;
    if (volume)
        *volume = self->m_DefaultVolume;
    if (pan)
        *pan = self->m_DefaultPan;
    if (priority)
        *priority = self->m_DefaultPriority;
    return FMOD_OK;
}

FMOD_RESULT Sound::setMode(FMOD_MODE mode)
{
    SoundImpl* self = Impl(this);
    FMOD_MODE current = self->m_Mode.load();
    // When another thread changes the mode in between, the exchange fails and reloads current, and
    // the merge is done again on the new value, so neither change is lost. A spurious failure just
    // costs another round.
    while (!self->m_Mode.compare_exchange_weak(current, AudioKit::MergeMode(current, mode)))
    {
    }
    return FMOD_OK;
}

FMOD_RESULT Sound::getMode(FMOD_MODE* mode)
{
    if (!mode)
        return FMOD_ERR_INVALID_PARAM;
    *mode = Impl(this)->m_Mode.load();
    return FMOD_OK;
}

FMOD_RESULT Sound::setUserData(void* userdata)
{
    // Only the pointer is kept; what it points at stays the caller's to manage.
    Impl(this)->m_UserData = userdata;
    return FMOD_OK;
}

FMOD_RESULT Sound::getUserData(void** userdata)
{
    if (!userdata)
        return FMOD_ERR_INVALID_PARAM;
    *userdata = Impl(this)->m_UserData.load();
    return FMOD_OK;
}

} // namespace FMOD
