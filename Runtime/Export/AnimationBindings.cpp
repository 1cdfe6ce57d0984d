// Internal calls of the managed AnimationCurve, AnimationEvent, Animation and
// AnimationState classes, and the game object's SampleAnimation. The managed
// curve and event keep the address of a native record as their first field;
// the curve always owns its record, the event when its flag says so.

#include "Runtime/Export/AnimationBindings.h"

#include "Runtime/Export/Generated/InternalCalls.h"

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Animation/AnimationEvent.h"
#include "Runtime/Mono/MainThreadReleaseQueue.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCalls.h"
#include "Runtime/Mono/ScriptObjectConversion.h"
#include "Runtime/Mono/ScriptingUtility.h"

#include <mono/metadata/class.h>

#include <cstring>

namespace
{
// The byte offset of a field of a managed class (0: no such field). The
// layouts are fixed by the engine assembly, so the first lookup holds for the
// process; the finalizer thread may be the first to ask.
std::uint32_t LookUpFieldOffset(MonoClass* klass, const char* name)
{
    MonoClassField* field = mono_class_get_field_from_name(klass, name);
    return field != nullptr ? mono_field_get_offset(field) : 0;
}

template<class T>
T ReadField(MonoObject* object, std::uint32_t offset)
{
    T value{};
    if (offset != 0)
        memcpy(&value, reinterpret_cast<char*>(object) + offset, sizeof(T));
    return value;
}

template<class T>
void WriteField(MonoObject* object, std::uint32_t offset, T value)
{
    if (offset != 0)
        memcpy(reinterpret_cast<char*>(object) + offset, &value, sizeof(T));
}

std::uint32_t CurvePtrOffset(MonoObject* self)
{
    static const std::uint32_t s_Offset = LookUpFieldOffset(mono_object_get_class(self), "m_Ptr");
    return s_Offset;
}

std::uint32_t EventPtrOffset(MonoClass* klass)
{
    static const std::uint32_t s_Offset = LookUpFieldOffset(klass, "m_Ptr");
    return s_Offset;
}

std::uint32_t EventOwnsOffset(MonoClass* klass)
{
    static const std::uint32_t s_Offset = LookUpFieldOffset(klass, "m_OwnsData");
    return s_Offset;
}

// The curve behind self; a curve whose native half is missing raises
// NullReferenceException and gives null.
AnimationCurve* GetCurve(MonoObject* self)
{
    AnimationCurve* curve = ReadField<AnimationCurve*>(self, CurvePtrOffset(self));
    if (curve == nullptr)
        RaiseNullExceptionEmpty();
    return curve;
}

// The curve when index names one of its keys; otherwise raises
// IndexOutOfRangeException (empty message) and gives null.
AnimationCurve* GetCurveAndCheckIndex(MonoObject* self, int index)
{
    AnimationCurve* curve = GetCurve(self);
    if (curve != nullptr && (index < 0 || index >= curve->GetKeyCount()))
    {
        RaiseOutOfRangeException("%s", "");
        return nullptr;
    }
    return curve;
}

// A field of the wrapper being finalized, replaced by `none`. The collector
// runs a finalizer only once the main thread is done with the wrapper, an
// order kept inside the runtime; the finalizer goes through the runtime's
// field calls, as the style's cleanup does, rather than plain memory that the
// thread checker pairs with the main thread's last plain reads.
template<class T>
T TakeFieldInFinalizer(MonoObject* self, const char* name, T none)
{
    MonoClassField* field = mono_class_get_field_from_name(mono_object_get_class(self), name);
    if (field == nullptr)
        return none;
    T value = none;
    mono_field_get_value(self, field, &value);
    mono_field_set_value(self, field, &none);
    return value;
}

void DeleteCurve(void* curve)
{
    delete static_cast<AnimationCurve*>(curve);
}

void DeleteEvent(void* event)
{
    delete static_cast<AnimationEvent*>(event);
}

void SetKeysFromArray(AnimationCurve& curve, MonoArray* keys)
{
    const int count = ScriptArrayLengthOrZero(keys);
    const Keyframe* first = count != 0 ? mono_array_addr(keys, Keyframe, 0) : nullptr;
    curve.Assign(first, count);
}
} // namespace

// ---- AnimationCurve ----

void AnimationCurve_Init(MonoObject* self, MonoArray* keys)
{
    AnimationCurve* curve = new AnimationCurve();
    WriteField(self, CurvePtrOffset(self), curve);
    // A curve still held at shutdown (a static field, a behaviour's field)
    // never sees its finalizer; it goes with the runtime's other leftovers.
    AdoptScriptOwnedObject(&DeleteCurve, curve);
    if (keys != nullptr)
        SetKeysFromArray(*curve, keys);
}

void AnimationCurve_Cleanup(MonoObject* self)
{
    AnimationCurve* curve = TakeFieldInFinalizer<AnimationCurve*>(self, "m_Ptr", nullptr);
    // The finalizer calls this on the runtime's own thread; the curve was
    // evaluated and changed on the main thread, which also deletes it. One
    // already released at shutdown is not released twice.
    if (curve != nullptr && GiveUpScriptOwnedObject(curve))
        ReleaseOnMainThread(&DeleteCurve, curve);
}

float AnimationCurve_Evaluate(MonoObject* self, float time)
{
    AnimationCurve* curve = GetCurve(self);
    return curve != nullptr ? curve->Evaluate(time) : 0.0f;
}

MonoArray* AnimationCurve_GetKeys(MonoObject* self)
{
    AnimationCurve* curve = GetCurve(self);
    if (curve == nullptr)
        return nullptr;
    return NewScriptArrayFromData(curve->GetKeys().data(), curve->GetKeyCount(), GetMonoManager().GetCommonClasses().keyframe);
}

void AnimationCurve_SetKeys(MonoObject* self, MonoArray* keys)
{
    if (AnimationCurve* curve = GetCurve(self))
        SetKeysFromArray(*curve, keys);
}

int AnimationCurve_AddKey(MonoObject* self, float time, float value)
{
    AnimationCurve* curve = GetCurve(self);
    return curve != nullptr ? curve->AddSmoothedKey(time, value) : -1;
}

int AnimationCurve_INTERNAL_CALL_AddKey_Internal(MonoObject* self, const Keyframe& key)
{
    AnimationCurve* curve = GetCurve(self);
    return curve != nullptr ? curve->AddKey(key) : -1;
}

int AnimationCurve_INTERNAL_CALL_MoveKey(MonoObject* self, int index, const Keyframe& key)
{
    AnimationCurve* curve = GetCurveAndCheckIndex(self, index);
    return curve != nullptr ? curve->MoveKey(index, key) : -1;
}

void AnimationCurve_RemoveKey(MonoObject* self, int index)
{
    if (AnimationCurve* curve = GetCurveAndCheckIndex(self, index))
        curve->RemoveKeys(index, index + 1);
}

Keyframe AnimationCurve_GetKey_Internal(MonoObject* self, int index)
{
    AnimationCurve* curve = GetCurveAndCheckIndex(self, index);
    return curve != nullptr ? curve->GetKey(index) : Keyframe();
}

int AnimationCurve_get_length(MonoObject* self)
{
    AnimationCurve* curve = GetCurve(self);
    return curve != nullptr ? curve->GetKeyCount() : 0;
}

void AnimationCurve_SmoothTangents(MonoObject* self, int index, float weight)
{
    if (AnimationCurve* curve = GetCurveAndCheckIndex(self, index))
        curve->SmoothTangents(index, weight);
}

int AnimationCurve_get_preWrapMode(MonoObject* self)
{
    AnimationCurve* curve = GetCurve(self);
    return curve != nullptr ? curve->GetPreInfinity() : 0;
}

void AnimationCurve_set_preWrapMode(MonoObject* self, int value)
{
    if (AnimationCurve* curve = GetCurve(self))
        curve->SetPreInfinity(value);
}

int AnimationCurve_get_postWrapMode(MonoObject* self)
{
    AnimationCurve* curve = GetCurve(self);
    return curve != nullptr ? curve->GetPostInfinity() : 0;
}

void AnimationCurve_set_postWrapMode(MonoObject* self, int value)
{
    if (AnimationCurve* curve = GetCurve(self))
        curve->SetPostInfinity(value);
}

// ---- AnimationEvent ----

MonoObject* NewManagedAnimationEvent(AnimationEvent* event, bool ownsEvent)
{
    MonoClass* klass = GetMonoManager().GetCommonClasses().animationEvent;
    if (klass == nullptr)
        return nullptr;
    MonoObject* managed = NewScriptObjectOfClass(klass);
    if (managed == nullptr)
        return nullptr;
    WriteField(managed, EventPtrOffset(klass), event);
    WriteField<int>(managed, EventOwnsOffset(klass), ownsEvent ? 1 : 0);
    return managed;
}

AnimationEvent* GetManagedAnimationEventPointer(MonoObject* managedEvent)
{
    if (managedEvent == nullptr)
        return nullptr;
    return ReadField<AnimationEvent*>(managedEvent, EventPtrOffset(mono_object_get_class(managedEvent)));
}

void DetachManagedAnimationEvent(MonoObject* managedEvent)
{
    if (managedEvent == nullptr)
        return;
    MonoClass* klass = mono_object_get_class(managedEvent);
    WriteField<AnimationEvent*>(managedEvent, EventPtrOffset(klass), nullptr);
    WriteField<int>(managedEvent, EventOwnsOffset(klass), 0);
}

void AnimationEvent_Destroy(MonoObject* self)
{
    if (self == nullptr)
        return;
    AnimationEvent* event = TakeFieldInFinalizer<AnimationEvent*>(self, "m_Ptr", nullptr);
    TakeFieldInFinalizer<int>(self, "m_OwnsData", 0);
    // Called by the finalizer on the runtime's own thread, as the curve's cleanup.
    ReleaseOnMainThread(&DeleteEvent, event);
}

int AnimationEvent_get_intParameter(MonoObject* self)
{
    const AnimationEvent* event = GetManagedAnimationEventPointer(self);
    return event != nullptr ? event->intParameter : 0;
}

float AnimationEvent_get_floatParameter(MonoObject* self)
{
    const AnimationEvent* event = GetManagedAnimationEventPointer(self);
    return event != nullptr ? event->floatParameter : 0.0f;
}

// ---- The animation component and its states ----
// States are native records: their wrappers come through the record's handle
// word and lose their address when the state is deleted.

namespace
{
MonoObject* StateToScriptObject(AnimationState* state)
{
    if (state == nullptr)
        return nullptr;
    return NativeRecordToScriptObject(state, state->GetScriptHandle(), GetMonoManager().GetCommonClasses().animationState);
}
} // namespace

void Animation_INTERNAL_CALL_Stop(MonoObject* self)
{
    if (Animation* animation = ScriptObjectToNative<Animation>(self))
        animation->Stop();
}

MonoObject* Animation_GetState(MonoObject* self, MonoString* name)
{
    Animation* animation = ScriptObjectToNative<Animation>(self);
    if (animation == nullptr)
        return nullptr;
    return StateToScriptObject(animation->FindStateByName(ScriptStringToStdString(name)));
}

MonoObject* Animation_GetStateAtIndex(MonoObject* self, int index)
{
    Animation* animation = ScriptObjectToNative<Animation>(self);
    if (animation == nullptr)
        return nullptr;
    if (index < 0 || index >= animation->GetStateCount())
    {
        RaiseQuarnException("Animation State out of bounds!");
        return nullptr;
    }
    return StateToScriptObject(animation->GetStateAtIndex(index));
}

int Animation_GetStateCount(MonoObject* self)
{
    Animation* animation = ScriptObjectToNative<Animation>(self);
    return animation != nullptr ? animation->GetStateCount() : 0;
}

ScriptingBool Animation_Play(MonoObject* self, MonoString* name, int mode)
{
    Animation* animation = ScriptObjectToNative<Animation>(self);
    if (animation == nullptr)
        return false;
    return animation->PlayByName(ScriptStringToStdString(name), mode);
}

void Animation_CrossFade(MonoObject* self, MonoString* name, float fadeLength, int mode)
{
    if (Animation* animation = ScriptObjectToNative<Animation>(self))
        animation->CrossFadeByName(ScriptStringToStdString(name), fadeLength, mode);
}

ScriptingBool Animation_PlayDefaultAnimation(MonoObject* self, int mode)
{
    Animation* animation = ScriptObjectToNative<Animation>(self);
    return animation != nullptr && animation->PlayDefault(mode);
}

void AnimationState_set_layer(MonoObject* self, int value)
{
    if (AnimationState* state = static_cast<AnimationState*>(NativeRecordWrapperToNative(self)))
        state->SetLayer(value);
}

void GameObject_SampleAnimation(MonoObject* self, MonoObject* clip, float time)
{
    Quarn::GameObject* gameObject = ScriptObjectToNative<Quarn::GameObject>(self);
    if (gameObject == nullptr)
        return;
    if (AnimationClip* native = ScriptObjectToNative<AnimationClip>(clip))
        SampleAnimation(*gameObject, *native, time);
}
