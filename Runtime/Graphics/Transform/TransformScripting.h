#pragma once

// The native side of the managed Transform's internal calls, one function per
// call, named after it ("QuarnEngine.Transform::INTERNAL_get_position" is
// TransformScripting::INTERNAL_get_position). The binding layer turns the
// managed receiver into its Transform and calls these; value types arrive and
// leave by reference, as every internal call passes them. Main thread.

#include "Runtime/Graphics/Transform/Transform.h"

namespace TransformScripting
{
void INTERNAL_get_position(Transform& self, Vector3f& value);
void INTERNAL_set_position(Transform& self, const Vector3f& value);
void INTERNAL_get_localPosition(Transform& self, Vector3f& value);
void INTERNAL_set_localPosition(Transform& self, const Vector3f& value);
void INTERNAL_get_rotation(Transform& self, Quaternionf& value);
void INTERNAL_set_rotation(Transform& self, const Quaternionf& value);
void INTERNAL_get_localRotation(Transform& self, Quaternionf& value);
void INTERNAL_set_localRotation(Transform& self, const Quaternionf& value);
// Degrees.
void INTERNAL_get_localEulerAngles(Transform& self, Vector3f& value);
void INTERNAL_set_localEulerAngles(Transform& self, const Vector3f& value);
void INTERNAL_get_localScale(Transform& self, Vector3f& value);
void INTERNAL_set_localScale(Transform& self, const Vector3f& value);
void INTERNAL_get_lossyScale(Transform& self, Vector3f& value);
void INTERNAL_get_localToWorldMatrix(Transform& self, Matrix4x4f& value);
void INTERNAL_get_worldToLocalMatrix(Transform& self, Matrix4x4f& value);
void INTERNAL_CALL_TransformPoint(Transform& self, const Vector3f& point, Vector3f& result);
void INTERNAL_CALL_InverseTransformPoint(Transform& self, const Vector3f& point, Vector3f& result);
void INTERNAL_CALL_TransformDirection(Transform& self, const Vector3f& direction, Vector3f& result);
void INTERNAL_CALL_InverseTransformDirection(Transform& self, const Vector3f& direction, Vector3f& result);
// Radians.
void INTERNAL_CALL_RotateAround(Transform& self, const Vector3f& worldAxis, float angle);
void INTERNAL_CALL_RotateAroundLocal(Transform& self, const Vector3f& axis, float angle);
// Turns +Z towards worldPosition with +Y towards worldUp; when that has no
// answer (the direction is parallel to worldUp), the shortest turn of +Z onto
// the direction; nothing when worldPosition is where the transform is.
void INTERNAL_CALL_LookAt(Transform& self, const Vector3f& worldPosition, const Vector3f& worldUp);
Transform* get_parent(Transform& self);
// Keeps the world pose.
void set_parent(Transform& self, Transform* parent);
Transform* get_root(Transform& self);
// False for null.
bool IsChildOf(Transform& self, Transform* parent);
int get_childCount(Transform& self);
int GetChildCount(Transform& self);
// False when index is outside 0 .. count - 1: the binding raises
// "Transform child out of bounds". A child that cannot be loaded is null.
bool GetChild(Transform& self, int index, Transform*& child);
// Every child becomes a root, keeping its world pose.
void DetachChildren(Transform& self);
// Null for a null name.
Transform* Find(Transform& self, const char* name);
} // namespace TransformScripting
