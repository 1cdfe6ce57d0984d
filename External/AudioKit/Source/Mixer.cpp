/*
 * Mixes the playing channels into interleaved float blocks. For each block Mix clears the group
 * buffers, MixChannel renders a slot into scratch and adds it to its group (and to the reverb bus
 * if it is 3D), and ProcessGroup folds the group tree into the master, which Mix scales into the
 * output. Between blocks Update3D turns positions into gain, pan and pitch, and UpdateGains turns
 * those into the target gains that the next block ramps to. Slots are reused under a rising
 * generation, which makes old handles fail. Init has to succeed first, since it makes the master
 * group and sizes the buffers. The mixer takes no lock of its own around this state, so callers
 * must serialise access.
 */
#include "External/AudioKit/Source/Mixer.h"

#include "External/AudioKit/Source/Effects.h"
#include "External/AudioKit/Source/KitSystem.h"
#include "External/AudioKit/Source/Reverb3D.h"
#include "External/AudioKit/Source/SoundImpl.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace AudioKit
{

namespace
{

constexpr float kPiF = 3.14159265358979f;
constexpr float kSpeedOfSound = 340.0f;  // metres per second
// One source frame in the 32.32 fixed-point positions: the high half is the frame index, the low
// half the fraction between frames. Position 1.5 is 6442450944.
constexpr double kFixedOne = 4294967296.0;
constexpr double kMaxRate = 64.0;  // source frames per output frame

FMOD_VECTOR Sub(const FMOD_VECTOR& a, const FMOD_VECTOR& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float Dot(const FMOD_VECTOR& a, const FMOD_VECTOR& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
FMOD_VECTOR Cross(const FMOD_VECTOR& a, const FMOD_VECTOR& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Length(const FMOD_VECTOR& a) { return std::sqrt(Dot(a, a)); }
FMOD_VECTOR Scale(const FMOD_VECTOR& a, float s) { return {a.x * s, a.y * s, a.z * s}; }

// Mono pan: gain 1 in both outputs at the centre, a clamped equal-power curve
// towards the sides (full left: left 1, right 0).
void PanLaw(float pan, float& left, float& right)
{
    // Maps pan -1..1 to an angle of 0..π/2. At the centre √2·cos(π/4) is 1 on both sides; at pan
    // 0.5 the left gain falls to about 0.54 while the right would reach 1.31 and is held at 1.
    const float angle = (std::clamp(pan, -1.0f, 1.0f) + 1.0f) * (kPiF / 4.0f);
    left = std::min(1.0f, std::sqrt(2.0f) * std::cos(angle));
    right = std::min(1.0f, std::sqrt(2.0f) * std::sin(angle));
    // At full right the rounded angle can pass π/2 and make the cosine slightly negative, which
    // would invert the signal.
    left = std::max(left, 0.0f);
    right = std::max(right, 0.0f);
}

// Moves each input-to-output gain linearly from one matrix to the other over a block, so a volume
// or pan change does not click. From 0 to 1 over 4 frames the gains used are 0.25, 0.5, 0.75 and
// 1.
template <int IN, int OUT>
struct Ramp
{
    float g[IN][OUT];
    float dg[IN][OUT];
    Ramp(const float (&from)[kMaxSoundChannels][kMaxOutputChannels], const float (&to)[kMaxSoundChannels][kMaxOutputChannels], int count)
    {
        // An empty span gets a zero step instead of a division by zero.
        const float inv = count > 0 ? 1.0f / static_cast<float>(count) : 0.0f;
        for (int c = 0; c < IN; ++c)
            for (int o = 0; o < OUT; ++o)
            {
                g[c][o] = from[c][o];
                dg[c][o] = (to[c][o] - from[c][o]) * inv;
            }
    }
    // Mixes one output frame from the point between source frames a and b
    // that the fraction of the 32.32 fixed-point position names.
    void ApplyBetween(const float* a, const float* b, int64_t pos, float* out)
    {
        // The cast to 32 bits drops the frame index and keeps the fraction; a low half of
        // 0x80000000 gives 0.5.
        const float frac = static_cast<float>(static_cast<uint32_t>(pos)) * (1.0f / 4294967296.0f);
        float s[IN];
        for (int c = 0; c < IN; ++c)
            s[c] = a[c] + (b[c] - a[c]) * frac;
        for (int o = 0; o < OUT; ++o)
        {
            float v = 0.0f;
            for (int c = 0; c < IN; ++c)
            {
                // The gain steps before it is used, so the last frame of the span reaches the
                // target rather than stopping one step short.
                g[c][o] += dg[c][o];
                v += s[c] * g[c][o];
            }
            // Overwrites the output instead of adding to it, which is why the scratch buffer is
            // never cleared between channels.
            out[o] = v;
        }
    }
};

// Renders a sound held whole in memory and returns the frames written. The count falls short only
// when the sound is empty or runs off either end without looping, and then ended is set. A sound
// whose last frame exactly fills the block reports its end in the next block, with nothing
// rendered.
template <int IN, int OUT>
int RenderSampleT(const float* data, int64_t length, bool loop, int64_t& position, int64_t step,
                  const ChannelSlot& channel, float* out, int count, bool& ended)
{
    // Also keeps the modulo below from dividing by zero.
    if (length <= 0)
    {
        ended = true;
        return 0;
    }
    Ramp<IN, OUT> ramp(channel.gainNow, channel.gainTarget, count);
    const int64_t end = length << 32;
    int64_t pos = position;
    for (int i = 0; i < count; ++i)
    {
        // A negative step plays backwards, so the position can leave the sound at the front as
        // well as at the back.
        if (pos >= end || pos < 0)
        {
            if (!loop)
            {
                ended = true;
                position = pos;
                return i;
            }
            // The modulo copes with a step longer than the whole sound. The remainder keeps its
            // sign, hence the correction: in a sound of 100 frames, 250 wraps to 50 and -1 to 99.
            pos %= end;
            if (pos < 0)
                pos += end;
        }
        const int64_t index = pos >> 32;
        int64_t next = index + 1;
        // The last frame blends into the first when looping and holds its own value otherwise, so
        // nothing past the data is read.
        if (next >= length)
            next = loop ? 0 : index;
        ramp.ApplyBetween(data + index * IN, data + next * IN, pos, out + i * OUT);
        pos += step;
    }
    position = pos;
    return count;
}

// Renders from a stream's buffer and returns the frames written. A short count means one of two
// things: ended is set when the position reached the stream's end, and stays false when the data
// has not arrived yet, in which case the channel goes on from the same place in a later block.
template <int IN, int OUT>
int RenderStreamT(StreamBuffer& stream, int64_t& position, int64_t step, const ChannelSlot& channel,
                  float* out, int count, bool& ended)
{
    if (step <= 0)
        return 0;  // a stream cannot go backwards: silent, in place
    Ramp<IN, OUT> ramp(channel.gainNow, channel.gainTarget, count);
    // Both counts are read once, so the whole block is rendered against one view of the buffer.
    const uint64_t written = stream.Written();
    const uint64_t end = stream.End();
    int64_t pos = position;
    int i = 0;
    for (; i < count; ++i)
    {
        const uint64_t index = static_cast<uint64_t>(pos) >> 32;
        if (index >= end)
        {
            ended = true;
            break;
        }
        uint64_t next = index + 1;
        if (next >= written)
        {
            // A frame met exactly needs no neighbour: the last frame a PCM
            // source has pushed plays now, not once more arrives.
            const bool exact = (static_cast<uint64_t>(pos) & 0xFFFFFFFFull) == 0;
            // With 100 frames written and the end further on, position 99.0 plays frame 99 alone,
            // while 99.5 waits for frame 100. If the stream ends at 100, 99.5 holds frame 99
            // instead of waiting for a neighbour that will never come.
            if ((next >= end || exact) && index < written)
                next = index;
            else
                break;  // ran dry: the rest of the block is silent and the place is kept
        }
        ramp.ApplyBetween(stream.Frame(index), stream.Frame(next), pos, out + i * OUT);
        pos += step;
    }
    position = pos;
    // The whole-frame part of the new position is passed on, because that frame is the first one
    // the next block reads.
    stream.Release(static_cast<uint64_t>(pos) >> 32);
    return i;
}

} // namespace

// ---------------------------------------------------------------------------
// GroupImpl

void GroupImpl::Unlink()
{
    // A group without a parent is in no sibling list, so there is nothing to undo.
    if (!m_Parent)
        return;
    // Walks the links themselves rather than the groups, so removing the first child needs no
    // special case. The group's own children stay attached to it.
    GroupImpl** link = &m_Parent->m_FirstChild;
    while (*link && *link != this)
        link = &(*link)->m_NextSibling;
    if (*link)
        *link = m_NextSibling;
    m_Parent = nullptr;
    m_NextSibling = nullptr;
}

// Moves the group to the end of the parent's child list. The parent must be neither the group
// itself nor one of its descendants, or ProcessGroup would recurse without end; IsAncestorOf
// answers that question beforehand.
void GroupImpl::AttachTo(GroupImpl* parent)
{
    // Clears the sibling link too, so the group ends the new list properly.
    Unlink();
    m_Parent = parent;
    GroupImpl** link = &parent->m_FirstChild;
    while (*link)
        link = &(*link)->m_NextSibling;
    *link = this;
}

// Climbs the parent links from the given group. A group counts as its own ancestor, and null gives
// false.
bool GroupImpl::IsAncestorOf(const GroupImpl* group) const
{
    for (const GroupImpl* g = group; g; g = g->m_Parent)
        if (g == this)
            return true;
    return false;
}

// ---------------------------------------------------------------------------
// Mixer

Mixer::Mixer() = default;
Mixer::~Mixer() = default;

bool Mixer::Init(SystemImpl* system, unsigned systemId, int sampleRate, int outputChannels, int blockFrames, int maxChannels)
{
    // Everything is checked before any member changes, so a refused call leaves the mixer as it
    // was.
    if (sampleRate <= 0 || outputChannels < 1 || outputChannels > kMaxOutputChannels || blockFrames <= 0 ||
        maxChannels < 1 || maxChannels > kMaxChannels)
        return false;
    m_System = system;
    m_SystemId = systemId;
    m_SampleRate = sampleRate;
    m_OutputChannels = outputChannels;
    m_BlockFrames = blockFrames;
    // The clock counts output frames mixed since this point; channel start and end times are
    // compared with it.
    m_Clock = 0;

    // Generations go on from where the last initialisation left them, so a
    // handle from before a close never names a channel after it.
    uint32_t generation = 1;
    // If the old slots stood at generations 3 and 7, every new slot starts at 8.
    for (const ChannelSlot& slot : m_Slots)
        generation = std::max(generation, slot.generation + 1);
    // This drops the old slots without FreeSlot, so channels must have been freed by Shutdown
    // first; otherwise a stream sound would keep pointing at a slot it no longer holds.
    m_Slots.assign(static_cast<size_t>(maxChannels), ChannelSlot{});
    for (ChannelSlot& slot : m_Slots)
        slot.generation = generation;

    // The master group survives a shutdown and is reset here rather than replaced, so pointers to
    // it stay valid.
    if (!m_Master)
        m_Master = std::make_unique<GroupImpl>(system, "master");
    m_Master->m_FirstChild = nullptr;
    m_Master->m_Parent = nullptr;
    // Setting the applied volume along with the volume keeps the first block from ramping.
    m_Master->m_Volume = m_Master->m_AppliedVolume = 1.0f;
    m_Master->m_Mute = false;
    m_Master->m_Dsps.clear();
    const size_t blockSamples = static_cast<size_t>(blockFrames) * static_cast<size_t>(outputChannels);
    m_Master->m_Buffer.assign(blockSamples, 0.0f);
    m_Groups.assign(1, m_Master.get());
    m_Scratch.assign(blockSamples, 0.0f);

    m_Reverbs.clear();
    m_ReverbBus.assign(blockSamples, 0.0f);
    m_Room.Init(sampleRate, outputChannels);
    m_ReverbWeight = 0.0f;
    // Makes the next UpdateReverbMorph with a reverb in range pass its parameters to the room,
    // even if they equal the last ones applied.
    m_ReverbAppliedValid = false;
    return true;
}

// Frees the channels and forgets the groups and reverbs without deleting them. Sounds must still
// exist at this point, because FreeSlot reaches into them and their streams.
void Mixer::Shutdown()
{
    for (int i = 0; i < SlotCount(); ++i)
        FreeSlot(i);
    m_Groups.clear();
    m_Reverbs.clear();
    if (m_Master)
    {
        m_Master->m_FirstChild = nullptr;
        m_Master->m_Dsps.clear();
    }
}

// Finds a slot for a new channel: the requested one if it is free, else the first free one, else
// one taken from a playing channel. A larger priority number means less important. The slot is not
// marked in use until StartChannel, so that call must follow before another allocation.
int Mixer::AllocateSlot(int requested, int priority)
{
    if (requested >= 0 && requested < SlotCount() && !m_Slots[requested].inUse)
        return requested;
    int victim = -1;
    for (int i = 0; i < SlotCount(); ++i)
    {
        const ChannelSlot& slot = m_Slots[i];
        if (!slot.inUse)
            return i;
        // Picks the least important channel and, among equals, the one started first.
        if (victim < 0 || slot.priority > m_Slots[victim].priority ||
            (slot.priority == m_Slots[victim].priority && slot.serial < m_Slots[victim].serial))
            victim = i;
    }
    // An equal priority may take the slot, a less important newcomer may not. Against a victim at
    // 200, a request at 128 or 200 succeeds and one at 255 gets -1.
    if (victim < 0 || m_Slots[victim].priority < priority)
        return -1;
    FreeSlot(victim);
    return victim;
}

// Fills a slot from AllocateSlot with the sound's defaults and the master group. Expects the slot
// to be free already: whatever it held is overwritten, not stopped.
void Mixer::StartChannel(int index, SoundImpl* sound, bool paused)
{
    ChannelSlot& c = m_Slots[index];
    // The generation has to outlive the reset, or handles from the slot's earlier channels could
    // match again.
    const uint32_t generation = c.generation;
    c = ChannelSlot{};
    c.generation = generation;
    c.inUse = true;
    c.serial = m_NextSerial++;
    c.sound = sound;
    c.group = m_Master.get();
    c.mode = sound->m_Mode.load();
    c.paused = paused;
    c.volume = sound->m_DefaultVolume.load();
    c.frequency = sound->m_DefaultFrequency.load();
    c.pan = sound->m_DefaultPan.load();
    c.priority = sound->m_DefaultPriority.load();
    if (sound->IsStream())
    {
        // A stream has one buffer and one read position, so it can feed only one channel; starting
        // it in another slot stops the earlier one.
        if (sound->m_StreamSlot >= 0 && sound->m_StreamSlot != index)
            FreeSlot(sound->m_StreamSlot);
        sound->m_StreamSlot = index;
    }
    Update3D(index);
}

// Stops a channel and makes its handles stale by raising the generation. Calling it on a free slot
// does nothing, so the generation moves once per channel.
void Mixer::FreeSlot(int index)
{
    ChannelSlot& c = m_Slots[index];
    if (!c.inUse)
        return;
    if (c.sound && c.sound->m_StreamSlot == index)
    {
        c.sound->m_StreamSlot = -1;
        c.sound->m_Stream->SetPlaying(false);
    }
    c.inUse = false;
    c.sound = nullptr;
    c.group = nullptr;
    c.userData = nullptr;
    // Generation 0 is skipped when the counter wraps.
    if (++c.generation == 0)
        c.generation = 1;
}

// Resolves a handle's slot and generation. Returns null for an index out of range, a free slot, or
// a slot that has since passed to another channel.
ChannelSlot* Mixer::Slot(unsigned index, uint32_t generation)
{
    if (index >= m_Slots.size())
        return nullptr;
    ChannelSlot& c = m_Slots[index];
    return c.inUse && c.generation == generation ? &c : nullptr;
}

// Counts slots in use, including paused channels and those still waiting for their start time.
int Mixer::PlayingCount() const
{
    return static_cast<int>(std::count_if(m_Slots.begin(), m_Slots.end(), [](const ChannelSlot& s) { return s.inUse; }));
}

FMOD::Channel* Mixer::HandleOf(int index) const
{
    return EncodeChannel(m_SystemId, static_cast<unsigned>(index), m_Slots[index].generation);
}

// Afterwards no slot points at the sound, which has to be so before it is destroyed.
void Mixer::StopChannelsOf(const SoundImpl* sound)
{
    for (int i = 0; i < SlotCount(); ++i)
        if (m_Slots[i].inUse && m_Slots[i].sound == sound)
            FreeSlot(i);
}

void Mixer::MoveChannels(GroupImpl* from, GroupImpl* to)
{
    for (ChannelSlot& slot : m_Slots)
        if (slot.inUse && slot.group == from)
            slot.group = to;
}

// ---------------------------------------------------------------------------
// 3D

void Mixer::Update3DAll()
{
    for (int i = 0; i < SlotCount(); ++i)
        if (m_Slots[i].inUse)
            Update3D(i);
}

void Mixer::Update3D(int index)
{
    ChannelSlot& c = m_Slots[index];
    // Neutral values replace anything left from a time when the channel was 3D.
    if (!(c.mode & FMOD_3D))
    {
        c.gain3D = 1.0f;
        c.pan3D = 0.0f;
        c.doppler = 1.0f;
        UpdateGains(c);
        return;
    }
    const Listener& L = m_Listener;
    const FMOD_VECTOR rel = Sub(c.pos, L.pos);
    const float d = Length(rel);

    float gain;
    if ((c.mode & FMOD_3D_CUSTOMROLLOFF) && m_RolloffCallback)
    {
        const uint32_t generation = c.generation;
        gain = m_RolloffCallback(HandleOf(index), d);
        // The callback may have called into the kit, even stopped this channel.
        if (!c.inUse || c.generation != generation)
            return;
    }
    else if (d <= c.minDistance)
    {
        gain = 1.0f;
    }
    else
    {
        // Inverse rolloff, constant beyond the maximum distance. With minimum 1 and scale 1, a
        // source at distance 4 gets 1 / (1 + 3) = 0.25.
        const float dd = std::min(d, c.maxDistance);
        gain = c.minDistance / (c.minDistance + m_RolloffScale * (dd - c.minDistance));
    }
    // Written as a negated test because comparisons with NaN are false, so a plain "less than
    // zero" would let NaN through to the gains.
    if (!(gain >= 0.0f))
        gain = 0.0f;  // negative or NaN
    gain = std::min(gain, 1.0f);

    const float orientationLength = Length(c.coneOrientation);
    // A full 360-degree cone has no effect, and without a usable orientation or distance there is
    // no angle to measure.
    if ((c.coneInside < 360.0f || c.coneOutside < 360.0f) && orientationLength > 1e-6f && d > 1e-6f)
    {
        const FMOD_VECTOR toListener = Scale(rel, -1.0f / d);
        const float cosine = std::clamp(Dot(Scale(c.coneOrientation, 1.0f / orientationLength), toListener), -1.0f, 1.0f);
        const float angle = 2.0f * std::acos(cosine) * (180.0f / kPiF);  // full angle of the cone the listener is on
        float cone = 1.0f;
        // Between the two cones the volume falls linearly. With inside 60, outside 120 and outside
        // volume 0.5, an angle of 90 gives 0.75. The middle branch implies outside is larger than
        // inside, so the divisor is positive.
        if (angle >= c.coneOutside)
            cone = c.coneOutsideVolume;
        else if (angle > c.coneInside)
            cone = 1.0f + (c.coneOutsideVolume - 1.0f) * (angle - c.coneInside) / (c.coneOutside - c.coneInside);
        gain *= cone;
    }
    c.gain3D = gain;

    c.pan3D = 0.0f;
    // Pan is the share of the direction that points right: 1 for a source directly to the right, 0
    // for one ahead or behind. A source at the listener's position, or an up vector parallel to
    // forward, leaves it centred.
    if (d > 1e-6f)
    {
        FMOD_VECTOR right = Cross(L.up, L.forward);  // left-handed: up × forward points right
        const float rl = Length(right);
        if (rl > 1e-6f)
            c.pan3D = std::clamp(Dot(rel, right) / (d * rl), -1.0f, 1.0f);
    }

    c.doppler = 1.0f;
    const float k = m_DopplerScale * c.dopplerLevel;
    if (d > 1e-6f && k > 0.0f && m_DistanceFactor > 0.0f)
    {
        // The distance factor converts the speed of sound from metres to the units the positions
        // use.
        const float speed = kSpeedOfSound * m_DistanceFactor;
        const FMOD_VECTOR toListener = Scale(rel, -1.0f / d);
        // Holding both speeds to 90% of sound keeps the divisor below positive. At 340 units per
        // second, a source approaching a still listener at 34 gives 340 / 306, about 1.11 times
        // the pitch.
        const float vs = std::clamp(Dot(c.vel, toListener) * k, -0.9f * speed, 0.9f * speed);  // source approaching: positive
        const float vl = std::clamp(Dot(L.vel, toListener) * k, -0.9f * speed, 0.9f * speed);  // listener receding: positive
        c.doppler = std::clamp((speed - vl) / (speed - vs), 0.05f, 20.0f);
    }
    UpdateGains(c);
}

// Computes only the target gains; MixChannel moves the current ones there over the next block, so
// muting is a ramp as well.
void Mixer::UpdateGains(ChannelSlot& c) const
{
    const int in = c.sound ? c.sound->m_Channels : 1;
    const bool is3D = (c.mode & FMOD_3D) != 0;
    const float base = c.mute ? 0.0f : c.volume * (is3D ? c.gain3D : 1.0f);
    // Blends the plain pan (0) with the 3D placement (1); a 2D channel uses the plain pan alone.
    const float level = is3D ? std::clamp(c.panLevel, 0.0f, 1.0f) : 0.0f;

    float flat[kMaxSoundChannels][kMaxOutputChannels] = {};
    if (in == 1)
    {
        PanLaw(c.pan, flat[0][0], flat[0][1]);
    }
    else
    {
        // For two channels pan acts as a balance: it lowers the opposite side and never moves one
        // channel into the other. Pan 0.25 gives left 0.75 and right 1.
        flat[0][0] = c.pan > 0.0f ? 1.0f - c.pan : 1.0f;
        flat[1][1] = c.pan < 0.0f ? 1.0f + c.pan : 1.0f;
    }
    float placed[kMaxSoundChannels][kMaxOutputChannels] = {};
    if (level > 0.0f)
    {
        if (in == 1)
        {
            PanLaw(c.pan3D, placed[0][0], placed[0][1]);
        }
        else
        {
            // The two channels sit spread apart around the source's direction;
            // together (no spread) they are averaged into one point.
            const float w = std::sin(std::clamp(c.spread, 0.0f, 180.0f) * 0.5f * (kPiF / 180.0f));
            // At spread 0 both channels land on the same point at half gain each; at 180 they sit
            // at opposite sides at full gain around a centred source.
            const float s = 0.5f + 0.5f * w;
            PanLaw(std::clamp(c.pan3D - w, -1.0f, 1.0f), placed[0][0], placed[0][1]);
            PanLaw(std::clamp(c.pan3D + w, -1.0f, 1.0f), placed[1][0], placed[1][1]);
            for (auto& row : placed)
                for (float& g : row)
                    g *= s;
        }
    }
    for (int ch = 0; ch < kMaxSoundChannels; ++ch)
    {
        float l = ((1.0f - level) * flat[ch][0] + level * placed[ch][0]) * base;
        float r = ((1.0f - level) * flat[ch][1] + level * placed[ch][1]) * base;
        // Averaging the two sides keeps a centred mono sound at gain 1 on a mono output.
        if (m_OutputChannels == 1)
        {
            c.gainTarget[ch][0] = 0.5f * (l + r);
            c.gainTarget[ch][1] = 0.0f;
        }
        else
        {
            c.gainTarget[ch][0] = l;
            c.gainTarget[ch][1] = r;
        }
    }
}

// ---------------------------------------------------------------------------
// Groups and reverbs

void Mixer::AddGroup(GroupImpl* group)
{
    // The buffer takes its size from the current block settings, so Init must have run.
    group->m_Buffer.assign(static_cast<size_t>(m_BlockFrames) * static_cast<size_t>(m_OutputChannels), 0.0f);
    group->AttachTo(m_Master.get());
    m_Groups.push_back(group);
}

// Takes a group out without silencing it: its channels and child groups move to the master. The
// group object itself is not deleted, and it must not be the master.
void Mixer::RemoveGroup(GroupImpl* group)
{
    MoveChannels(group, m_Master.get());
    // AttachTo unlinks the child from this group, so the first child changes each time and the
    // loop ends.
    while (GroupImpl* child = group->m_FirstChild)
        child->AttachTo(m_Master.get());
    group->Unlink();
    m_Groups.erase(std::remove(m_Groups.begin(), m_Groups.end(), group), m_Groups.end());
}

void Mixer::AddReverb(ReverbImpl* reverb)
{
    m_Reverbs.push_back(reverb);
}

void Mixer::RemoveReverb(ReverbImpl* reverb)
{
    m_Reverbs.erase(std::remove(m_Reverbs.begin(), m_Reverbs.end(), reverb), m_Reverbs.end());
    // With no reverbs left Mix no longer runs the room, so it is reset here rather than left
    // holding its state until a reverb is added.
    if (m_Reverbs.empty())
        m_Room.Reset();
}

// Blends the active reverbs into one set of room parameters, weighted by how near the listener is
// to each. Weights 0.5 and 0.25 with decay times 1 and 4 give (0.5 + 1) / 0.75 = 2, heard at
// weight 0.75.
void Mixer::UpdateReverbMorph()
{
    float total = 0.0f;
    double acc[14] = {};
    for (const ReverbImpl* r : m_Reverbs)
    {
        if (!r->m_Active)
            continue;
        const float d = Length(Sub(m_Listener.pos, r->m_Position));
        float w;
        // Full weight within the minimum distance, none beyond the maximum, linear between: with
        // 10 and 30, a distance of 15 gives 0.75. The last branch is reached only when maximum
        // exceeds minimum.
        if (d <= r->m_MinDistance)
            w = 1.0f;
        else if (d >= r->m_MaxDistance)
            w = 0.0f;
        else
            w = (r->m_MaxDistance - d) / (r->m_MaxDistance - r->m_MinDistance);
        if (w <= 0.0f)
            continue;
        const FMOD_REVERB_PROPERTIES& p = r->m_Properties;
        // The order here must match the indices read back from acc below; the final entry is
        // padding that is not read.
        const double values[14] = {double(p.Room), double(p.RoomHF), double(p.RoomLF), p.DecayTime, p.DecayHFRatio,
                                   double(p.Reflections), p.ReflectionsDelay, double(p.Reverb), p.ReverbDelay,
                                   p.HFReference, p.LFReference, p.Diffusion, p.Density, 0.0};
        for (int i = 0; i < 14; ++i)
            acc[i] += w * values[i];
        total += w;
    }
    // Overlapping reverbs can sum past 1. The loudness is capped, while the averages below still
    // divide by the uncapped sum.
    m_ReverbWeight = std::min(total, 1.0f);
    // Out of range of every reverb the room keeps its last parameters and only the weight drops to
    // 0.
    if (total <= 0.0f)
        return;
    FMOD_REVERB_PROPERTIES p = FMOD_PRESET_OFF;
    p.Room = static_cast<int>(std::lround(acc[0] / total));
    p.RoomHF = static_cast<int>(std::lround(acc[1] / total));
    p.RoomLF = static_cast<int>(std::lround(acc[2] / total));
    p.DecayTime = static_cast<float>(acc[3] / total);
    p.DecayHFRatio = static_cast<float>(acc[4] / total);
    p.Reflections = static_cast<int>(std::lround(acc[5] / total));
    p.ReflectionsDelay = static_cast<float>(acc[6] / total);
    p.Reverb = static_cast<int>(std::lround(acc[7] / total));
    p.ReverbDelay = static_cast<float>(acc[8] / total);
    p.HFReference = static_cast<float>(acc[9] / total);
    p.LFReference = static_cast<float>(acc[10] / total);
    p.Diffusion = static_cast<float>(acc[11] / total);
    p.Density = static_cast<float>(acc[12] / total);
    // Parameters go to the room only when some value changed, so a still listener costs no update.
    if (!m_ReverbAppliedValid || std::memcmp(&p, &m_ReverbApplied, sizeof p) != 0)
    {
        m_Room.SetParams(RoomReverbParams::FromProperties(p));
        m_ReverbApplied = p;
        m_ReverbAppliedValid = true;
    }
}

// ---------------------------------------------------------------------------
// The block

int Mixer::RenderSample(ChannelSlot& c, float* out, int frames, bool& ended)
{
    const SoundImpl& s = *c.sound;
    // Source frames per output frame: a 22050 Hz sound on a 44100 Hz output gives 0.5, a step of
    // 2147483648. A negative frequency gives a negative step.
    const double rate = std::clamp(static_cast<double>(c.frequency) * c.doppler / m_SampleRate, -kMaxRate, kMaxRate);
    const int64_t step = static_cast<int64_t>(std::llround(rate * kFixedOne));
    const bool loop = (c.mode & FMOD_LOOP_NORMAL) != 0;
    const int64_t length = static_cast<int64_t>(s.m_Frames);
    const float* data = s.m_Samples.data();
    // The channel counts become template arguments, so the inner loops have fixed lengths.
    if (s.m_Channels == 1)
        return m_OutputChannels == 1 ? RenderSampleT<1, 1>(data, length, loop, c.position, step, c, out, frames, ended)
                                     : RenderSampleT<1, 2>(data, length, loop, c.position, step, c, out, frames, ended);
    return m_OutputChannels == 1 ? RenderSampleT<2, 1>(data, length, loop, c.position, step, c, out, frames, ended)
                                 : RenderSampleT<2, 2>(data, length, loop, c.position, step, c, out, frames, ended);
}

int Mixer::RenderStream(ChannelSlot& c, float* out, int frames, bool& ended)
{
    StreamBuffer& stream = *c.sound->m_Stream;
    const double rate = std::clamp(static_cast<double>(c.frequency) * c.doppler / m_SampleRate, -kMaxRate, kMaxRate);
    const int64_t step = static_cast<int64_t>(std::llround(rate * kFixedOne));
    if (stream.Channels() == 1)
        return m_OutputChannels == 1 ? RenderStreamT<1, 1>(stream, c.position, step, c, out, frames, ended)
                                     : RenderStreamT<1, 2>(stream, c.position, step, c, out, frames, ended);
    return m_OutputChannels == 1 ? RenderStreamT<2, 1>(stream, c.position, step, c, out, frames, ended)
                                 : RenderStreamT<2, 2>(stream, c.position, step, c, out, frames, ended);
}

namespace
{
// The block loops below run four floats at a time: at this build's
// optimisation level the compiler leaves loops of unknown length scalar.

// A child group at a steady volume: the ramp would add a zero step every
// frame, so one gain for the whole block gives the same samples. The two
// buffers are different groups'.
void AddScaled(float* __restrict out, const float* __restrict in, size_t count, float gain)
{
    // The index is shared by both loops: the scalar one finishes the up to three samples left
    // over, or does all of them without SSE2.
    size_t i = 0;
#if defined(__SSE2__)
    const __m128 g = _mm_set1_ps(gain);
    for (; i + 4 <= count; i += 4)
        _mm_storeu_ps(out + i, _mm_add_ps(_mm_loadu_ps(out + i), _mm_mul_ps(_mm_loadu_ps(in + i), g)));
#endif
    for (; i < count; ++i)
        out[i] += in[i] * gain;
}

// A channel's block into its group and, when it is heard in the rooms, the
// reverb bus, in one pass over the block.
void AddInto(float* __restrict dest, float* __restrict bus, const float* __restrict in, size_t count)
{
    size_t i = 0;
#if defined(__SSE2__)
    // The bus is tested once outside the loops instead of for every four samples.
    if (bus != nullptr)
        for (; i + 4 <= count; i += 4)
        {
            const __m128 v = _mm_loadu_ps(in + i);
            _mm_storeu_ps(dest + i, _mm_add_ps(_mm_loadu_ps(dest + i), v));
            _mm_storeu_ps(bus + i, _mm_add_ps(_mm_loadu_ps(bus + i), v));
        }
    else
        for (; i + 4 <= count; i += 4)
            _mm_storeu_ps(dest + i, _mm_add_ps(_mm_loadu_ps(dest + i), _mm_loadu_ps(in + i)));
#endif
    for (; i < count; ++i)
    {
        dest[i] += in[i];
        if (bus != nullptr)
            bus[i] += in[i];
    }
}
} // namespace

// Renders one channel's part of the block, honouring its scheduled start and end. It may free the
// slot, so the caller must not rely on the slot afterwards.
void Mixer::MixChannel(int index, uint64_t blockStart)
{
    ChannelSlot& c = m_Slots[index];
    const int n = m_BlockFrames;
    const int ch = m_OutputChannels;
    int offset = 0;
    int last = n;
    if (c.hasStart)
    {
        // Start times are exact to the frame. For a block of 1024 from clock 4096, a start at 4100
        // gives offset 4, one at 5120 or later waits, and one already past begins at the block's
        // first frame.
        if (c.startClock >= blockStart + static_cast<uint64_t>(n))
            return;
        if (c.startClock > blockStart)
            offset = static_cast<int>(c.startClock - blockStart);
        c.hasStart = false;
    }
    bool endsHere = false;
    if (c.hasEnd)
    {
        // The end is due before the first frame would sound, so the channel goes without being
        // rendered.
        if (c.endClock <= blockStart + static_cast<uint64_t>(offset))
        {
            FreeSlot(index);
            return;
        }
        // An end at 4196 in that block renders up to frame 100. An end exactly on the block's edge
        // is left to the next block, which frees the slot above.
        if (c.endClock < blockStart + static_cast<uint64_t>(n))
        {
            last = static_cast<int>(c.endClock - blockStart);
            endsHere = true;
        }
    }
    // The first audible block starts at its target gains instead of ramping from whatever gainNow
    // held.
    if (!c.gainPrimed)
    {
        std::memcpy(c.gainNow, c.gainTarget, sizeof c.gainNow);
        c.gainPrimed = true;
    }

    float* out = m_Scratch.data() + static_cast<size_t>(offset) * ch;
    bool ended = false;
    const int rendered = c.sound->IsStream() ? RenderStream(c, out, last - offset, ended) : RenderSample(c, out, last - offset, ended);
    // Stores the exact target, so rounding does not build up and a render that stopped early does
    // not repeat the ramp.
    std::memcpy(c.gainNow, c.gainTarget, sizeof c.gainNow);

    // Only the rendered frames may be added, since the rest of the scratch buffer still holds an
    // earlier channel's samples.
    const size_t count = static_cast<size_t>(rendered) * ch;
    float* dest = c.group->m_Buffer.data() + static_cast<size_t>(offset) * ch;
    // The bus gets the signal after the channel's gains, at the same offset as the group, so
    // reverb and direct sound stay aligned.
    float* bus = (c.mode & FMOD_3D) && !m_Reverbs.empty() ? m_ReverbBus.data() + static_cast<size_t>(offset) * ch : nullptr;
    AddInto(dest, bus, out, count);
    if (ended || endsHere)
        FreeSlot(index);
}

// Completes a group's buffer, which already holds its own channels: children are finished first
// and added at their volume, then the effects run on the sum. The group's own volume is not
// applied here but by its parent, or by Mix for the master.
void Mixer::ProcessGroup(GroupImpl* group)
{
    const int n = m_BlockFrames;
    const int ch = m_OutputChannels;
    float* buffer = group->m_Buffer.data();
    for (GroupImpl* child = group->m_FirstChild; child; child = child->m_NextSibling)
    {
        ProcessGroup(child);
        const float target = child->m_Mute ? 0.0f : child->m_Volume;
        float gain = child->m_AppliedVolume;
        const float step = (target - gain) / static_cast<float>(n);
        const float* in = child->m_Buffer.data();
        if (step == 0.0f)
            AddScaled(buffer, in, static_cast<size_t>(n) * static_cast<size_t>(ch), gain);
        else
            for (int f = 0; f < n; ++f)
            {
                gain += step;
                for (int c = 0; c < ch; ++c)
                    buffer[f * ch + c] += in[f * ch + c] * gain;
            }
        // Set outright so the next block sees a step of exactly zero and takes the fast path.
        child->m_AppliedVolume = target;
    }
    // The room is added once, at the master, ahead of the master's effects, so those process the
    // reverb too.
    if (group == m_Master.get() && !m_Reverbs.empty())
        m_Room.ProcessAdd(m_ReverbBus.data(), buffer, n, m_ReverbWeight);
    for (DSPImpl* dsp : group->m_Dsps)
        if (!dsp->m_Bypass)
            dsp->m_Effect->Process(buffer, n);
}

// Overwrites out with one block of m_BlockFrames frames. Buffers are cleared first because
// channels and child groups add into them.
void Mixer::Mix(float* out)
{
    for (GroupImpl* group : m_Groups)
        std::fill(group->m_Buffer.begin(), group->m_Buffer.end(), 0.0f);
    if (!m_Reverbs.empty())
        std::fill(m_ReverbBus.begin(), m_ReverbBus.end(), 0.0f);

    const uint64_t blockStart = m_Clock;
    // A paused channel keeps its position, but the clock runs on: a start time that passes
    // meanwhile no longer delays it, and a passed end time frees it once it resumes.
    for (int i = 0; i < SlotCount(); ++i)
        if (m_Slots[i].inUse && !m_Slots[i].paused)
            MixChannel(i, blockStart);

    GroupImpl* master = m_Master.get();
    ProcessGroup(master);
    const int n = m_BlockFrames;
    const int ch = m_OutputChannels;
    const float target = master->m_Mute ? 0.0f : master->m_Volume;
    float gain = master->m_AppliedVolume;
    // The master has no parent to apply its volume, so the same ramp as for child groups is done
    // here.
    const float step = (target - gain) / static_cast<float>(n);
    for (int f = 0; f < n; ++f)
    {
        gain += step;
        for (int c = 0; c < ch; ++c)
            out[f * ch + c] = master->m_Buffer[static_cast<size_t>(f * ch + c)] * gain;
    }
    master->m_AppliedVolume = target;
    // Advances by a full block even when nothing played, so scheduled times keep their meaning
    // through silence.
    m_Clock += static_cast<uint64_t>(n);
}

} // namespace AudioKit
