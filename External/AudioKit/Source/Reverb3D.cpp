/*
 * Public calls on a placed reverb: they cast the FMOD handle to its ReverbImpl and read or write
 * that object's fields. The setters and getters hold the system's DSP lock while they touch those
 * fields, so code that reads them under the same lock sees no half-made update. Arguments are
 * checked before the lock is taken, and a rejected call changes nothing.
 */
#include "External/AudioKit/Source/Reverb3D.h"
#include "External/AudioKit/Source/TestHook.h"

#include "External/AudioKit/Source/KitSystem.h"

#include <mutex>

using AudioKit::ReverbImpl;

namespace
{

// Unchecked downcast: it holds only for handles that point at a ReverbImpl.
ReverbImpl* Impl(FMOD::Reverb* reverb) { return static_cast<ReverbImpl*>(reverb); }

} // namespace

namespace FMOD
{

FMOD_RESULT Reverb::release()
{
    AUDIOKIT_TEST_HOOK("Reverb::release", this);
    ReverbImpl* self = Impl(this);
    // The owning system does the destroying; self must not be used after this call.
    self->m_System->DestroyReverb(self);
    return FMOD_OK;
}

FMOD_RESULT Reverb::set3DAttributes(const FMOD_VECTOR* position, float mindistance, float maxdistance)
{
    ReverbImpl* self = Impl(this);
    // Equal distances pass, so 0 and 0 can be set again; 5 and 3 are refused.
    if (mindistance < 0.0f || maxdistance < mindistance)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> lock(self->m_System->DspLock());
    // A null position keeps the old one, so the distances can be changed alone.
    if (position)
        self->m_Position = *position;
    self->m_MinDistance = mindistance;
    self->m_MaxDistance = maxdistance;
    return FMOD_OK;
}

FMOD_RESULT Reverb::get3DAttributes(FMOD_VECTOR* position, float* mindistance, float* maxdistance)
{
    ReverbImpl* self = Impl(this);
    std::lock_guard<std::recursive_mutex> lock(self->m_System->DspLock());
    if (position)
        *position = self->m_Position;
    if (mindistance)
        *mindistance = self->m_MinDistance;
    if (maxdistance)
        *maxdistance = self->m_MaxDistance;
    return FMOD_OK;
}

FMOD_RESULT Reverb::setProperties(const FMOD_REVERB_PROPERTIES* properties)
{
    if (!properties)
        return FMOD_ERR_INVALID_PARAM;
    ReverbImpl* self = Impl(this);
    std::lock_guard<std::recursive_mutex> lock(self->m_System->DspLock());
    self->m_Properties = *properties;
    return FMOD_OK;
}

FMOD_RESULT Reverb::getProperties(FMOD_REVERB_PROPERTIES* properties)
{
    if (!properties)
        return FMOD_ERR_INVALID_PARAM;
    ReverbImpl* self = Impl(this);
    std::lock_guard<std::recursive_mutex> lock(self->m_System->DspLock());
    *properties = self->m_Properties;
    return FMOD_OK;
}

FMOD_RESULT Reverb::setActive(bool active)
{
    ReverbImpl* self = Impl(this);
    std::lock_guard<std::recursive_mutex> lock(self->m_System->DspLock());
    self->m_Active = active;
    return FMOD_OK;
}

FMOD_RESULT Reverb::getActive(bool* active)
{
    if (!active)
        return FMOD_ERR_INVALID_PARAM;
    ReverbImpl* self = Impl(this);
    std::lock_guard<std::recursive_mutex> lock(self->m_System->DspLock());
    *active = self->m_Active;
    return FMOD_OK;
}

} // namespace FMOD
