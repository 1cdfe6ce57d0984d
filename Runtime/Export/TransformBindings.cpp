// Internal calls of the managed Transform class: each converts the transform
// (a missing one raises NullReferenceException) and forwards to
// TransformScripting.

#include "Runtime/Export/Generated/InternalCalls.h"

#include "Runtime/Graphics/Transform/TransformScripting.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Mono/ScriptObjectConversion.h"

namespace
{
// The exception for a missing transform is raised in this conversion, so callers only test for
// null and leave with a neutral result: zero, false, null or an untouched out value.
Transform* TransformOf(MonoObject* self)
{
    return ScriptObjectToNative<Transform>(self);
}

// The way back to scripts, shared by the calls that answer with a transform: parent, root, Find
// and GetChild.
MonoObject* WrapperOf(Transform* transform)
{
    return ObjectToScriptObject(transform);
}

// The call's transform handed to a getter of TransformScripting filling T.
template<class T>
void Get(MonoObject* self, T& value, void (*get)(Transform&, T&))
{
    // Without a transform, value keeps whatever the caller had in it; nothing is zeroed here.
    if (Transform* transform = TransformOf(self))
        get(*transform, value);
}

// The counterpart of Get for setters. T is deduced from both value and the function pointer, so a
// setter for another type does not compile: a Vector3f cannot reach a setter taking a Quaternionf.
template<class T>
void Set(MonoObject* self, const T& value, void (*set)(Transform&, const T&))
{
    if (Transform* transform = TransformOf(self))
        set(*transform, value);
}

Vector3f Map(MonoObject* self, const Vector3f& value, void (*map)(Transform&, const Vector3f&, Vector3f&))
{
    // Unlike Get, this returns its result, so it starts from zero: a missing transform yields (0,
    // 0, 0) and not uninitialised floats.
    Vector3f result(0.0f, 0.0f, 0.0f);
    if (Transform* transform = TransformOf(self))
        map(*transform, value, result);
    return result;
}
} // namespace

void Transform_INTERNAL_get_position(MonoObject* self, Vector3f& value) { Get(self, value, &TransformScripting::INTERNAL_get_position); }
void Transform_INTERNAL_set_position(MonoObject* self, const Vector3f& value) { Set(self, value, &TransformScripting::INTERNAL_set_position); }
void Transform_INTERNAL_get_localPosition(MonoObject* self, Vector3f& value) { Get(self, value, &TransformScripting::INTERNAL_get_localPosition); }
void Transform_INTERNAL_set_localPosition(MonoObject* self, const Vector3f& value) { Set(self, value, &TransformScripting::INTERNAL_set_localPosition); }
// Takes the native transform itself, not its managed wrapper, so there is no conversion and no
// null test. The caller must pass a pointer to a live Transform, since the cast from void* checks
// nothing.
void Transform_SetLocalPositionAt(void* transform, const Vector3f& value) { TransformScripting::INTERNAL_set_localPosition(*static_cast<Transform*>(transform), value); }
int Transform_GetLocalPositionOffset() { return static_cast<int>(Transform::GetLocalPositionOffset()); }
int Transform_GetFatherOffset() { return static_cast<int>(Transform::GetFatherOffset()); }
void Transform_INTERNAL_get_localEulerAngles(MonoObject* self, Vector3f& value) { Get(self, value, &TransformScripting::INTERNAL_get_localEulerAngles); }
void Transform_INTERNAL_set_localEulerAngles(MonoObject* self, const Vector3f& value) { Set(self, value, &TransformScripting::INTERNAL_set_localEulerAngles); }
void Transform_INTERNAL_get_rotation(MonoObject* self, Quaternionf& value) { Get(self, value, &TransformScripting::INTERNAL_get_rotation); }
void Transform_INTERNAL_set_rotation(MonoObject* self, const Quaternionf& value) { Set(self, value, &TransformScripting::INTERNAL_set_rotation); }
void Transform_INTERNAL_get_localRotation(MonoObject* self, Quaternionf& value) { Get(self, value, &TransformScripting::INTERNAL_get_localRotation); }
void Transform_INTERNAL_set_localRotation(MonoObject* self, const Quaternionf& value) { Set(self, value, &TransformScripting::INTERNAL_set_localRotation); }
// The world rotation's Euler angles as Quaternion.eulerAngles gives them
// (normalised, converted, then scaled to degrees in single precision), in one
// call instead of a rotation read and a conversion call: tweens and scripts
// read a turning object's angles every frame.
void Transform_Internal_GetEulerAngles(MonoObject* self, Vector3f& value)
{
    // As with Get, a missing transform leaves value unwritten.
    if (Transform* transform = TransformOf(self))
    {
        // About 180 / pi, kept as a float so that the products below stay in single precision:
        // 1.5707964 radians comes out as about 90 degrees.
        const float radiansToDegrees = 57.29578f;
        const Vector3f radians = QuaternionToEuler(NormalizeSafe(transform->GetRotation()));
        value = Vector3f(radians.x * radiansToDegrees, radians.y * radiansToDegrees, radians.z * radiansToDegrees);
    }
}

void Transform_INTERNAL_get_localScale(MonoObject* self, Vector3f& value) { Get(self, value, &TransformScripting::INTERNAL_get_localScale); }
void Transform_INTERNAL_set_localScale(MonoObject* self, const Vector3f& value) { Set(self, value, &TransformScripting::INTERNAL_set_localScale); }
void Transform_INTERNAL_get_worldToLocalMatrix(MonoObject* self, Matrix4x4f& value) { Get(self, value, &TransformScripting::INTERNAL_get_worldToLocalMatrix); }
void Transform_INTERNAL_get_localToWorldMatrix(MonoObject* self, Matrix4x4f& value) { Get(self, value, &TransformScripting::INTERNAL_get_localToWorldMatrix); }
void Transform_INTERNAL_get_lossyScale(MonoObject* self, Vector3f& value) { Get(self, value, &TransformScripting::INTERNAL_get_lossyScale); }

MonoObject* Transform_get_parent(MonoObject* self)
{
    Transform* transform = TransformOf(self);
    // The null test comes first because get_parent takes a reference, which needs a real transform
    // behind it.
    return transform != nullptr ? WrapperOf(TransformScripting::get_parent(*transform)) : nullptr;
}

void Transform_set_parent(MonoObject* self, MonoObject* value)
{
    Transform* transform = TransformOf(self);
    // A missing self ends the call before value is even looked at.
    if (transform == nullptr)
        return;
    // Anything that is not a live transform means no father.
    Object* parent = ScriptObjectToObject(value);
    // value may wrap an object of another class, and static_cast would not notice, so the class is
    // tested before the cast. IsDerivedFrom also admits subclasses of Transform. A null or a
    // texture passed as value both reach set_parent as a null father.
    TransformScripting::set_parent(*transform, parent != nullptr && parent->IsDerivedFrom(Transform::GetClassIDStatic()) ? static_cast<Transform*>(parent) : nullptr);
}

MonoObject* Transform_get_root(MonoObject* self)
{
    Transform* transform = TransformOf(self);
    return transform != nullptr ? WrapperOf(TransformScripting::get_root(*transform)) : nullptr;
}

int Transform_get_childCount(MonoObject* self)
{
    Transform* transform = TransformOf(self);
    // Zero for a missing transform, so a script loop over the children would have nothing to
    // visit.
    return transform != nullptr ? TransformScripting::get_childCount(*transform) : 0;
}

int Transform_GetChildCount(MonoObject* self)
{
    Transform* transform = TransformOf(self);
    // Kept apart from get_childCount above: each of the two calls forwards to its own
    // TransformScripting function.
    return transform != nullptr ? TransformScripting::GetChildCount(*transform) : 0;
}

void Transform_INTERNAL_CALL_RotateAround(MonoObject* self, const Vector3f& axis, float angle)
{
    // axis and angle are passed on unchanged; no unit conversion or normalising happens at this
    // level, here or in RotateAroundLocal.
    if (Transform* transform = TransformOf(self))
        TransformScripting::INTERNAL_CALL_RotateAround(*transform, axis, angle);
}

void Transform_INTERNAL_CALL_RotateAroundLocal(MonoObject* self, const Vector3f& axis, float angle)
{
    if (Transform* transform = TransformOf(self))
        TransformScripting::INTERNAL_CALL_RotateAroundLocal(*transform, axis, angle);
}

void Transform_INTERNAL_CALL_LookAt(MonoObject* self, const Vector3f& worldPosition, const Vector3f& worldUp)
{
    if (Transform* transform = TransformOf(self))
        TransformScripting::INTERNAL_CALL_LookAt(*transform, worldPosition, worldUp);
}

Vector3f Transform_INTERNAL_CALL_TransformDirection(MonoObject* self, const Vector3f& direction)
{
    // The four direction and point calls differ only in the function given to Map, so they share
    // its zero result for a missing transform.
    return Map(self, direction, &TransformScripting::INTERNAL_CALL_TransformDirection);
}

Vector3f Transform_INTERNAL_CALL_InverseTransformDirection(MonoObject* self, const Vector3f& direction)
{
    return Map(self, direction, &TransformScripting::INTERNAL_CALL_InverseTransformDirection);
}

Vector3f Transform_INTERNAL_CALL_TransformPoint(MonoObject* self, const Vector3f& position)
{
    return Map(self, position, &TransformScripting::INTERNAL_CALL_TransformPoint);
}

Vector3f Transform_INTERNAL_CALL_InverseTransformPoint(MonoObject* self, const Vector3f& position)
{
    return Map(self, position, &TransformScripting::INTERNAL_CALL_InverseTransformPoint);
}

void Transform_DetachChildren(MonoObject* self)
{
    if (Transform* transform = TransformOf(self))
        TransformScripting::DetachChildren(*transform);
}

MonoObject* Transform_Find(MonoObject* self, MonoString* name)
{
    Transform* transform = TransformOf(self);
    if (transform == nullptr)
        return nullptr;
    // The named string keeps the characters alive while Find runs; the pointer from c_str() dies
    // with it when this function returns.
    const std::string path = ScriptStringToStdString(name);
    return WrapperOf(TransformScripting::Find(*transform, path.c_str()));
}

ScriptingBool Transform_IsChildOf(MonoObject* self, MonoObject* parent)
{
    Transform* transform = TransformOf(self);
    // self is tested before parent is converted, so when both are missing only one exception is
    // raised, the one for self.
    if (transform == nullptr)
        return false;
    // parent goes through the same conversion as self, so a missing parent raises an exception as
    // well as answering false. That is stricter than set_parent, which takes a null value as no
    // father.
    Transform* father = TransformOf(parent);
    return father != nullptr && TransformScripting::IsChildOf(*transform, father);
}

MonoObject* Transform_GetChild(MonoObject* self, int index)
{
    Transform* transform = TransformOf(self);
    if (transform == nullptr)
        return nullptr;
    // Starts as null and is meant to be read only after GetChild has returned true.
    Transform* child = nullptr;
    // The index is judged by TransformScripting, whose false return becomes the managed exception.
    // The null returned after it gives the script no child to use.
    if (!TransformScripting::GetChild(*transform, index, child))
    {
        RaiseQuarnException("Transform child out of bounds");
        return nullptr;
    }
    return WrapperOf(child);
}
