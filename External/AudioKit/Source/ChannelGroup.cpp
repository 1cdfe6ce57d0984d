// FMOD::ChannelGroup over GroupImpl (declared with the mixer).

#include "External/AudioKit/Source/Effects.h"
#include "External/AudioKit/Source/KitSystem.h"
#include "External/AudioKit/Source/TestHook.h"

#include <algorithm>
#include <cstring>
#include <mutex>

using AudioKit::GroupImpl;

namespace
{

// A plain downcast without a check; a null group stays null, which addGroup relies on when it
// tests child.
GroupImpl* Impl(FMOD::ChannelGroup* group) { return static_cast<GroupImpl*>(group); }
using Lock = std::lock_guard<std::recursive_mutex>;

} // namespace

namespace FMOD
{

FMOD_RESULT ChannelGroup::release()
{
    GroupImpl* self = Impl(this);
    self->m_System->DestroyGroup(self);
    return FMOD_OK;
}

// Moves a group under this one. Both must belong to the same system, because the one DSP lock
// taken here has to cover both. The tree is checked under that lock, so it cannot change between
// the ancestor test and the attachment.
FMOD_RESULT ChannelGroup::addGroup(ChannelGroup* group)
{
    GroupImpl* self = Impl(this);
    GroupImpl* child = Impl(group);
    if (!child || child->m_System != self->m_System)
        return FMOD_ERR_INVALID_PARAM;
    AUDIOKIT_TEST_HOOK("ChannelGroup::addGroup", group);
    Lock lock(self->m_System->DspLock());
    // The master group has no parent, and no group may hang under itself.
    if (child == self->m_System->GetMixer().Master() || child->IsAncestorOf(self))
        return FMOD_ERR_INVALID_PARAM;
    child->AttachTo(self);
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getParentGroup(ChannelGroup** group)
{
    if (!group)
        return FMOD_ERR_INVALID_PARAM;
    GroupImpl* self = Impl(this);
    Lock lock(self->m_System->DspLock());
    *group = self->m_Parent;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::setVolume(float volume)
{
    if (!(volume == volume))
        return FMOD_ERR_INVALID_PARAM;
    GroupImpl* self = Impl(this);
    Lock lock(self->m_System->DspLock());
    // Negative volumes become 0, but there is no upper limit: 2.0 is kept, so a group can amplify
    // where a channel cannot.
    self->m_Volume = std::max(volume, 0.0f);
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getVolume(float* volume)
{
    if (!volume)
        return FMOD_ERR_INVALID_PARAM;
    GroupImpl* self = Impl(this);
    Lock lock(self->m_System->DspLock());
    *volume = self->m_Volume;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::setMute(bool mute)
{
    GroupImpl* self = Impl(this);
    Lock lock(self->m_System->DspLock());
    self->m_Mute = mute;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getMute(bool* mute)
{
    if (!mute)
        return FMOD_ERR_INVALID_PARAM;
    GroupImpl* self = Impl(this);
    Lock lock(self->m_System->DspLock());
    *mute = self->m_Mute;
    return FMOD_OK;
}

// Puts an effect at the end of this group's list. No connection object is handed out: when the
// caller asks for one it gets null, on success as well as on failure.
FMOD_RESULT ChannelGroup::addDSP(DSP* dsp, DSPConnection** connection)
{
    if (connection)
        *connection = nullptr;
    GroupImpl* self = Impl(this);
    auto* effect = static_cast<AudioKit::DSPImpl*>(dsp);
    if (!effect || effect->m_System != self->m_System)
        return FMOD_ERR_INVALID_PARAM;
    AUDIOKIT_TEST_HOOK("ChannelGroup::addDSP", dsp);
    Lock lock(self->m_System->DspLock());
    // The effect leaves its former group before it joins this one, so it is not listed in two
    // groups. Its back pointer and the list entry are then set together under the lock.
    effect->Detach();
    effect->m_Group = self;
    self->m_Dsps.push_back(effect);
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getName(char* name, int namelen)
{
    if (!name || namelen <= 0)
        return FMOD_ERR_INVALID_PARAM;
    GroupImpl* self = Impl(this);
    Lock lock(self->m_System->DspLock());
    // One byte is kept for the terminator, and longer names are cut: "Music" with a namelen of 4
    // gives "Mus". A namelen of 1 gives an empty string.
    const size_t n = std::min(self->m_Name.size(), static_cast<size_t>(namelen - 1));
    std::memcpy(name, self->m_Name.data(), n);
    name[n] = '\0';
    return FMOD_OK;
}

} // namespace FMOD
