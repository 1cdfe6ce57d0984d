// FMOD::Channel: every call finds its channel through the handle's system id,
// slot and generation, under the DSP lock; a stale handle answers
// FMOD_ERR_INVALID_HANDLE.

#include "External/AudioKit/Source/KitSystem.h"
#include "External/AudioKit/Source/SoundImpl.h"

#include <algorithm>
#include <mutex>

using AudioKit::ChannelSlot;
using AudioKit::SoundImpl;
using AudioKit::SystemImpl;

namespace
{

// Runs work on the channel behind the handle and returns its answer, or returns
// FMOD_ERR_INVALID_HANDLE without running it when decoding, the system lookup or the slot lookup
// fails. Methods that check arguments before calling this answer FMOD_ERR_INVALID_PARAM even for a
// stale handle; checks made inside work come after the lookup.
template <class F>
FMOD_RESULT WithChannel(const FMOD::Channel* handle, F&& work)
{
    unsigned systemId, index;
    uint32_t generation;
    if (!AudioKit::DecodeChannel(handle, systemId, index, generation))
        return FMOD_ERR_INVALID_HANDLE;
    SystemImpl* system = SystemImpl::FromId(systemId);
    if (!system)
        return FMOD_ERR_INVALID_HANDLE;
    // The lock is taken before the slot is looked up and held until work returns, so the
    // generation that was checked is still the one being changed. The mutex is recursive: a call
    // made on a thread that already holds it does not deadlock.
    std::lock_guard<std::recursive_mutex> lock(system->DspLock());
    ChannelSlot* slot = system->GetMixer().Slot(index, generation);
    if (!slot)
        return FMOD_ERR_INVALID_HANDLE;
    // The index goes along with the slot because FreeSlot and Update3D in the mixer take the
    // index, while UpdateGains takes the slot itself.
    return work(*system, *slot, static_cast<int>(index));
}

// False just for NaN, which compares unequal to itself; infinities pass. The setters need this
// before std::clamp, whose comparisons are all false for NaN and would let it through into the
// slot. Fast-math compiler options may fold the test to true.
bool IsNumber(float value) { return value == value; }

// The sound's frame for a position in the given unit; false for a unit that has none.
bool ToFrames(const SoundImpl& sound, unsigned int position, FMOD_TIMEUNIT unit, uint64_t& frames)
{
    switch (unit)
    {
    case FMOD_TIMEUNIT_PCM:
        frames = position;
        return true;
    case FMOD_TIMEUNIT_MS:
        // Milliseconds are counted at the sound's default frequency, not at the rate given to
        // setFrequency: 1500 ms of a 44100 Hz sound is frame 66150, however fast the channel
        // plays. The product is formed in double, so it cannot wrap as a 32-bit one would.
        frames = static_cast<uint64_t>(static_cast<double>(position) * sound.m_DefaultFrequency.load() / 1000.0);
        return true;
    case FMOD_TIMEUNIT_PCMBYTES:
        // Bytes are those of the source layout, before any downmix. With 16-bit stereo a frame is
        // 2 * 16 / 8 = 4 bytes, so byte 10 falls in frame 2. The lower bound of 1 keeps the
        // division defined when channels or bits are zero.
        frames = position / static_cast<uint64_t>(std::max(1, sound.m_SourceChannels * sound.m_Bits / 8));
        return true;
    default:
        return false;
    }
}

} // namespace

namespace FMOD
{

FMOD_RESULT Channel::stop()
{
    return WithChannel(this, [](SystemImpl& system, ChannelSlot&, int index) {
        system.GetMixer().FreeSlot(index);
        return FMOD_OK;
    });
}

// Pausing just sets the flag. Resuming a stream also wakes the streamer, and does so after the
// flag is written, so that the new state is in place by then.
FMOD_RESULT Channel::setPaused(bool paused)
{
    return WithChannel(this, [paused](SystemImpl& system, ChannelSlot& c, int) {
        c.paused = paused;
        if (!paused && c.sound->IsStream())
            system.WakeStreamer();
        return FMOD_OK;
    });
}

// As in the other getters that check their pointer first, a null pointer is refused before the
// lookup, and a stale handle leaves the caller's variable as it was; isPlaying is the exception.
FMOD_RESULT Channel::getPaused(bool* paused)
{
    if (!paused)
        return FMOD_ERR_INVALID_PARAM;
    return WithChannel(this, [paused](SystemImpl&, ChannelSlot& c, int) {
        *paused = c.paused;
        return FMOD_OK;
    });
}

// The result is set to false before the lookup, so a caller that ignores the returned
// FMOD_ERR_INVALID_HANDLE still reads false for a stale handle. A slot that is found counts as
// playing even while paused.
FMOD_RESULT Channel::isPlaying(bool* isplaying)
{
    if (!isplaying)
        return FMOD_ERR_INVALID_PARAM;
    *isplaying = false;
    return WithChannel(this, [isplaying](SystemImpl&, ChannelSlot&, int) {
        *isplaying = true;
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::setVolume(float volume)
{
    if (!IsNumber(volume))
        return FMOD_ERR_INVALID_PARAM;
    return WithChannel(this, [volume](SystemImpl& system, ChannelSlot& c, int) {
        // Out-of-range values are limited, not refused: 1.5 is stored as 1, and getVolume then
        // gives 1. A channel therefore cannot amplify, unlike a group, whose volume has no upper
        // limit.
        c.volume = std::clamp(volume, 0.0f, 1.0f);
        system.GetMixer().UpdateGains(c);
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::getVolume(float* volume)
{
    if (!volume)
        return FMOD_ERR_INVALID_PARAM;
    return WithChannel(this, [volume](SystemImpl&, ChannelSlot& c, int) {
        *volume = c.volume;
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::setMute(bool mute)
{
    return WithChannel(this, [mute](SystemImpl& system, ChannelSlot& c, int) {
        // Mute is kept apart from the volume, so unmuting brings back the volume set before or
        // during the mute. The gains are updated after the write so that they are worked out from
        // the new flag.
        c.mute = mute;
        system.GetMixer().UpdateGains(c);
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::getMute(bool* mute)
{
    if (!mute)
        return FMOD_ERR_INVALID_PARAM;
    return WithChannel(this, [mute](SystemImpl&, ChannelSlot& c, int) {
        *mute = c.mute;
        return FMOD_OK;
    });
}

// NaN is the one value refused. Zero and negative rates are stored as given, and no gain or 3D
// update follows.
FMOD_RESULT Channel::setFrequency(float frequency)
{
    if (!IsNumber(frequency))
        return FMOD_ERR_INVALID_PARAM;
    return WithChannel(this, [frequency](SystemImpl&, ChannelSlot& c, int) {
        c.frequency = frequency;
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::getFrequency(float* frequency)
{
    if (!frequency)
        return FMOD_ERR_INVALID_PARAM;
    return WithChannel(this, [frequency](SystemImpl&, ChannelSlot& c, int) {
        *frequency = c.frequency;
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::setPan(float pan)
{
    if (!IsNumber(pan))
        return FMOD_ERR_INVALID_PARAM;
    return WithChannel(this, [pan](SystemImpl& system, ChannelSlot& c, int) {
        // The range is -1 to 1; a pan of -3 is stored as -1.
        c.pan = std::clamp(pan, -1.0f, 1.0f);
        system.GetMixer().UpdateGains(c);
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::getPan(float* pan)
{
    if (!pan)
        return FMOD_ERR_INVALID_PARAM;
    return WithChannel(this, [pan](SystemImpl&, ChannelSlot& c, int) {
        *pan = c.pan;
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::setPriority(int priority)
{
    return WithChannel(this, [priority](SystemImpl&, ChannelSlot& c, int) {
        // Limited to 0 to 255, so 300 becomes 255 and -5 becomes 0. Nothing is recomputed here;
        // the value is just kept in the slot.
        c.priority = std::clamp(priority, 0, 255);
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::getPriority(int* priority)
{
    if (!priority)
        return FMOD_ERR_INVALID_PARAM;
    return WithChannel(this, [priority](SystemImpl&, ChannelSlot& c, int) {
        *priority = c.priority;
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::setMode(FMOD_MODE mode)
{
    return WithChannel(this, [mode](SystemImpl& system, ChannelSlot& c, int index) {
        // The new bits are merged into the channel's current mode, so the loop test below must
        // read the merged c.mode and not the argument, which may say nothing about looping.
        c.mode = AudioKit::MergeMode(c.mode, mode);
        if (c.sound->IsStream())
        {
            // The streams mutex is taken while the DSP lock is held, here and in setPosition. Code
            // that takes both must keep that order, or two threads can deadlock.
            std::lock_guard<std::mutex> streams(system.StreamsMutex());
            c.sound->m_Stream->SetLoop((c.mode & FMOD_LOOP_NORMAL) != 0);
        }
        system.GetMixer().Update3D(index);
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::getMode(FMOD_MODE* mode)
{
    if (!mode)
        return FMOD_ERR_INVALID_PARAM;
    return WithChannel(this, [mode](SystemImpl&, ChannelSlot& c, int) {
        *mode = c.mode;
        return FMOD_OK;
    });
}

// Moves a sample by writing its position, and a stream by restarting its decoder at the frame. The
// unit and the range are checked before either, so a refused position leaves playback where it
// was.
FMOD_RESULT Channel::setPosition(unsigned int position, FMOD_TIMEUNIT postype)
{
    return WithChannel(this, [position, postype](SystemImpl& system, ChannelSlot& c, int) {
        const SoundImpl& sound = *c.sound;
        uint64_t frame = 0;
        if (!ToFrames(sound, position, postype, frame))
            return FMOD_ERR_INVALID_PARAM;
        // A length of 0 means the length is not known, and then no upper bound is applied.
        // Otherwise the last valid frame is m_Frames - 1.
        if (sound.m_Frames && frame >= sound.m_Frames)
            return FMOD_ERR_INVALID_POSITION;
        if (!sound.IsStream())
        {
            // The position is fixed point with the whole frame in the upper 32 bits and the
            // fraction in the lower 32: frame 3 is stored as 0x300000000.
            c.position = static_cast<int64_t>(frame << 32);
            return FMOD_OK;
        }
        std::lock_guard<std::mutex> streams(system.StreamsMutex());
        // The loop setting is passed again because the restart takes it along with the frame. On
        // failure the function leaves before c.position is reset.
        if (!sound.m_Stream->Restart(frame, (c.mode & FMOD_LOOP_NORMAL) != 0))
            return FMOD_ERR_FILE_COULDNOTSEEK;
        // After a restart the channel counts from the start of the new stream data; getPosition
        // turns that count back into a frame of the sound through SoundFrame.
        c.position = 0;
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::getPosition(unsigned int* position, FMOD_TIMEUNIT postype)
{
    if (!position)
        return FMOD_ERR_INVALID_PARAM;
    return WithChannel(this, [position, postype](SystemImpl&, ChannelSlot& c, int) {
        const SoundImpl& sound = *c.sound;
        // Drops the fraction, so a position of 3.5 frames reads as 3. A negative position is
        // raised to 0 first, as it would become a huge number once unsigned.
        const uint64_t index = static_cast<uint64_t>(std::max<int64_t>(c.position, 0)) >> 32;
        const uint64_t frame = sound.IsStream() ? sound.m_Stream->SoundFrame(index) : index;
        uint64_t value;
        switch (postype)
        {
        case FMOD_TIMEUNIT_PCM: value = frame; break;
        // The reverse of ToFrames: frame 66150 at 44100 Hz gives 1500 ms. The floor of 1 Hz avoids
        // dividing by zero. Results beyond 32 bits are cut to 0xFFFFFFFF below instead of
        // wrapping.
        case FMOD_TIMEUNIT_MS: value = static_cast<uint64_t>(static_cast<double>(frame) * 1000.0 / std::max(1.0f, sound.m_DefaultFrequency.load())); break;
        case FMOD_TIMEUNIT_PCMBYTES: value = frame * static_cast<uint64_t>(sound.m_SourceChannels * sound.m_Bits / 8); break;
        default: return FMOD_ERR_INVALID_PARAM;
        }
        *position = static_cast<unsigned int>(std::min<uint64_t>(value, 0xFFFFFFFFu));
        return FMOD_OK;
    });
}

// Stores a start or an end time on the 64-bit DSP clock. Each has its own flag, because a clock
// value of 0 is a valid time and cannot stand for "not set". An unknown delay type changes
// nothing.
FMOD_RESULT Channel::setDelay(FMOD_DELAYTYPE delaytype, unsigned int delayhi, unsigned int delaylo)
{
    // Joins the halves after widening the high one: 1 and 2 give 4294967298. Shifting the 32-bit
    // value by 32 without widening would be undefined.
    const uint64_t clock = (uint64_t{delayhi} << 32) | delaylo;
    return WithChannel(this, [delaytype, clock](SystemImpl&, ChannelSlot& c, int) {
        if (delaytype == FMOD_DELAYTYPE_DSPCLOCK_START)
        {
            c.hasStart = true;
            c.startClock = clock;
        }
        else if (delaytype == FMOD_DELAYTYPE_DSPCLOCK_END)
        {
            c.hasEnd = true;
            c.endClock = clock;
        }
        else
        {
            return FMOD_ERR_INVALID_PARAM;
        }
        return FMOD_OK;
    });
}

// Splits the clock back into the halves that setDelay took. A delay that was not set reads as 0,
// so the caller cannot tell it from one set to clock 0.
FMOD_RESULT Channel::getDelay(FMOD_DELAYTYPE delaytype, unsigned int* delayhi, unsigned int* delaylo)
{
    if (!delayhi || !delaylo)
        return FMOD_ERR_INVALID_PARAM;
    return WithChannel(this, [=](SystemImpl&, ChannelSlot& c, int) {
        uint64_t clock;
        if (delaytype == FMOD_DELAYTYPE_DSPCLOCK_START)
            clock = c.hasStart ? c.startClock : 0;
        else if (delaytype == FMOD_DELAYTYPE_DSPCLOCK_END)
            clock = c.hasEnd ? c.endClock : 0;
        else
            return FMOD_ERR_INVALID_PARAM;
        *delayhi = static_cast<unsigned int>(clock >> 32);
        *delaylo = static_cast<unsigned int>(clock);
        return FMOD_OK;
    });
}

// Null means the master group, so getChannelGroup gives the master after a call with null. A group
// of another system is refused, since the DSP lock held here covers this channel's system and not
// the other.
FMOD_RESULT Channel::setChannelGroup(ChannelGroup* channelgroup)
{
    return WithChannel(this, [channelgroup](SystemImpl& system, ChannelSlot& c, int) {
        AudioKit::GroupImpl* group = static_cast<AudioKit::GroupImpl*>(channelgroup);
        if (group && group->m_System != &system)
            return FMOD_ERR_INVALID_PARAM;
        c.group = group ? group : system.GetMixer().Master();
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::getChannelGroup(ChannelGroup** channelgroup)
{
    if (!channelgroup)
        return FMOD_ERR_INVALID_PARAM;
    return WithChannel(this, [channelgroup](SystemImpl&, ChannelSlot& c, int) {
        *channelgroup = c.group;
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::setUserData(void* userdata)
{
    return WithChannel(this, [userdata](SystemImpl&, ChannelSlot& c, int) {
        c.userData = userdata;
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::getUserData(void** userdata)
{
    if (!userdata)
        return FMOD_ERR_INVALID_PARAM;
    return WithChannel(this, [userdata](SystemImpl&, ChannelSlot& c, int) {
        *userdata = c.userData;
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::getCurrentSound(Sound** sound)
{
    if (!sound)
        return FMOD_ERR_INVALID_PARAM;
    return WithChannel(this, [sound](SystemImpl&, ChannelSlot& c, int) {
        *sound = c.sound;
        return FMOD_OK;
    });
}

// Either pointer may be null, which keeps the stored value, so position and velocity can be set
// separately. The 3D state is updated once, after both writes.
FMOD_RESULT Channel::set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel)
{
    return WithChannel(this, [pos, vel](SystemImpl& system, ChannelSlot& c, int index) {
        if (pos)
            c.pos = *pos;
        if (vel)
            c.vel = *vel;
        system.GetMixer().Update3D(index);
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::get3DAttributes(FMOD_VECTOR* pos, FMOD_VECTOR* vel)
{
    return WithChannel(this, [pos, vel](SystemImpl&, ChannelSlot& c, int) {
        if (pos)
            *pos = c.pos;
        if (vel)
            *vel = c.vel;
        return FMOD_OK;
    });
}

// The comparisons are written with a leading "not" so that NaN fails them too. A minimum of 5 with
// a maximum of 2 is refused, while equal distances and a minimum of 0 are accepted.
FMOD_RESULT Channel::set3DMinMaxDistance(float mindistance, float maxdistance)
{
    if (!(mindistance >= 0.0f) || !(maxdistance >= mindistance))
        return FMOD_ERR_INVALID_PARAM;
    return WithChannel(this, [=](SystemImpl& system, ChannelSlot& c, int index) {
        c.minDistance = mindistance;
        c.maxDistance = maxdistance;
        system.GetMixer().Update3D(index);
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::get3DMinMaxDistance(float* mindistance, float* maxdistance)
{
    return WithChannel(this, [=](SystemImpl&, ChannelSlot& c, int) {
        if (mindistance)
            *mindistance = c.minDistance;
        if (maxdistance)
            *maxdistance = c.maxDistance;
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::set3DDopplerLevel(float level)
{
    if (!IsNumber(level))
        return FMOD_ERR_INVALID_PARAM;
    return WithChannel(this, [level](SystemImpl& system, ChannelSlot& c, int index) {
        // Limited to 0 to 5; the 3D state is then updated from the stored level.
        c.dopplerLevel = std::clamp(level, 0.0f, 5.0f);
        system.GetMixer().Update3D(index);
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::get3DDopplerLevel(float* level)
{
    if (!level)
        return FMOD_ERR_INVALID_PARAM;
    return WithChannel(this, [level](SystemImpl&, ChannelSlot& c, int) {
        *level = c.dopplerLevel;
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::set3DConeSettings(float insideconeangle, float outsideconeangle, float outsidevolume)
{
    if (!IsNumber(insideconeangle) || !IsNumber(outsideconeangle) || !IsNumber(outsidevolume))
        return FMOD_ERR_INVALID_PARAM;
    return WithChannel(this, [=](SystemImpl& system, ChannelSlot& c, int index) {
        c.coneInside = std::clamp(insideconeangle, 0.0f, 360.0f);
        // The inside angle must be stored first, as it is the lower bound here: inside 90 with
        // outside 45 gives 90 for both. Its own limit of 360 also keeps the lower bound of this
        // clamp from passing the upper one, which std::clamp does not allow.
        c.coneOutside = std::clamp(outsideconeangle, c.coneInside, 360.0f);
        c.coneOutsideVolume = std::clamp(outsidevolume, 0.0f, 1.0f);
        system.GetMixer().Update3D(index);
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::get3DConeSettings(float* insideconeangle, float* outsideconeangle, float* outsidevolume)
{
    return WithChannel(this, [=](SystemImpl&, ChannelSlot& c, int) {
        if (insideconeangle)
            *insideconeangle = c.coneInside;
        if (outsideconeangle)
            *outsideconeangle = c.coneOutside;
        if (outsidevolume)
            *outsidevolume = c.coneOutsideVolume;
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::set3DConeOrientation(FMOD_VECTOR* orientation)
{
    if (!orientation)
        return FMOD_ERR_INVALID_PARAM;
    // The vector is copied before the lock is taken, so the caller's memory is not read later. It
    // is stored as given, without being normalised here.
    const FMOD_VECTOR value = *orientation;
    return WithChannel(this, [value](SystemImpl& system, ChannelSlot& c, int index) {
        c.coneOrientation = value;
        system.GetMixer().Update3D(index);
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::get3DConeOrientation(FMOD_VECTOR* orientation)
{
    if (!orientation)
        return FMOD_ERR_INVALID_PARAM;
    return WithChannel(this, [orientation](SystemImpl&, ChannelSlot& c, int) {
        *orientation = c.coneOrientation;
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::set3DPanLevel(float level)
{
    if (!IsNumber(level))
        return FMOD_ERR_INVALID_PARAM;
    return WithChannel(this, [level](SystemImpl& system, ChannelSlot& c, int) {
        // Pan level and spread go through UpdateGains, not Update3D as the distance, cone and
        // Doppler setters do. The level is limited to 0 to 1.
        c.panLevel = std::clamp(level, 0.0f, 1.0f);
        system.GetMixer().UpdateGains(c);
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::get3DPanLevel(float* level)
{
    if (!level)
        return FMOD_ERR_INVALID_PARAM;
    return WithChannel(this, [level](SystemImpl&, ChannelSlot& c, int) {
        *level = c.panLevel;
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::set3DSpread(float angle)
{
    if (!IsNumber(angle))
        return FMOD_ERR_INVALID_PARAM;
    return WithChannel(this, [angle](SystemImpl& system, ChannelSlot& c, int) {
        c.spread = std::clamp(angle, 0.0f, 360.0f);
        system.GetMixer().UpdateGains(c);
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::get3DSpread(float* angle)
{
    if (!angle)
        return FMOD_ERR_INVALID_PARAM;
    return WithChannel(this, [angle](SystemImpl&, ChannelSlot& c, int) {
        *angle = c.spread;
        return FMOD_OK;
    });
}

} // namespace FMOD
