/*
 * Gives script calls on a transform a flat set of functions that pass them on to the Transform's
 * own methods and write value-type answers through reference parameters. It keeps no state of its
 * own; whatever a call changes, it changes in the Transform. The logic added on the way handles
 * special input: a null name or parent, a child index out of range, and a look direction from
 * which no full rotation can be built.
 */
#include "Runtime/Graphics/Transform/TransformScripting.h"

#include "Runtime/Math/MathUtility.h"

namespace TransformScripting
{
void INTERNAL_get_position(Transform& self, Vector3f& value) { value = self.GetPosition(); }
void INTERNAL_set_position(Transform& self, const Vector3f& value) { self.SetPosition(value); }
void INTERNAL_get_localPosition(Transform& self, Vector3f& value) { value = self.GetLocalPosition(); }
void INTERNAL_set_localPosition(Transform& self, const Vector3f& value) { self.SetLocalPosition(value); }
void INTERNAL_get_rotation(Transform& self, Quaternionf& value) { value = self.GetRotation(); }
void INTERNAL_set_rotation(Transform& self, const Quaternionf& value) { self.SetRotation(value); }
void INTERNAL_get_localRotation(Transform& self, Quaternionf& value) { value = self.GetLocalRotation(); }
void INTERNAL_set_localRotation(Transform& self, const Quaternionf& value) { self.SetLocalRotation(value); }
void INTERNAL_get_localEulerAngles(Transform& self, Vector3f& value) { value = self.GetLocalEulerAngles(); }
void INTERNAL_set_localEulerAngles(Transform& self, const Vector3f& value) { self.SetLocalEulerAngles(value); }
void INTERNAL_get_localScale(Transform& self, Vector3f& value) { value = self.GetLocalScale(); }
void INTERNAL_set_localScale(Transform& self, const Vector3f& value) { self.SetLocalScale(value); }
void INTERNAL_get_lossyScale(Transform& self, Vector3f& value) { value = self.GetWorldScaleLossy(); }
void INTERNAL_get_localToWorldMatrix(Transform& self, Matrix4x4f& value) { value = self.GetLocalToWorldMatrix(); }
void INTERNAL_get_worldToLocalMatrix(Transform& self, Matrix4x4f& value) { value = self.GetWorldToLocalMatrix(); }

void INTERNAL_CALL_TransformPoint(Transform& self, const Vector3f& point, Vector3f& result)
{
    result = self.TransformPoint(point);
}

void INTERNAL_CALL_InverseTransformPoint(Transform& self, const Vector3f& point, Vector3f& result)
{
    result = self.InverseTransformPoint(point);
}

void INTERNAL_CALL_TransformDirection(Transform& self, const Vector3f& direction, Vector3f& result)
{
    result = self.TransformDirection(direction);
}

void INTERNAL_CALL_InverseTransformDirection(Transform& self, const Vector3f& direction, Vector3f& result)
{
    result = self.InverseTransformDirection(direction);
}

void INTERNAL_CALL_RotateAround(Transform& self, const Vector3f& worldAxis, float angle)
{
    self.RotateAround(worldAxis, angle);
}

void INTERNAL_CALL_RotateAroundLocal(Transform& self, const Vector3f& axis, float angle)
{
    self.RotateAroundLocal(axis, angle);
}

void INTERNAL_CALL_LookAt(Transform& self, const Vector3f& worldPosition, const Vector3f& worldUp)
{
    // Not normalized: from (1, 0, 0) to a target at (1, 5, 0) this is (0, 5, 0), so the fallback
    // below has to divide by the length itself.
    const Vector3f direction = worldPosition - self.GetPosition();
    Quaternionf rotation;
    if (!LookRotationToQuaternion(direction, worldUp, rotation))
    {
        const float length = Magnitude(direction);
        // Written as a negated comparison so that a NaN length returns here too, as does a length
        // near 0, before the division. The rotation then stays as it was.
        if (!(length > Vector3f::epsilon))
            return;
        // With direction (0, 5, 0) and worldUp (0, 1, 0) the length is 5, the target is (0, 1, 0),
        // and +Z is turned onto +Y. The roll around the direction is whatever this turn leaves,
        // since worldUp plays no part.
        rotation = FromToQuaternion(Vector3f::zAxis, direction / length);
    }
    self.SetRotation(rotation);
}

Transform* get_parent(Transform& self) { return self.GetParent(); }
void set_parent(Transform& self, Transform* parent) { self.SetParent(parent, true); }
Transform* get_root(Transform& self) { return &self.GetRoot(); }

bool IsChildOf(Transform& self, Transform* parent)
{
    // The null test must come first, because *parent is only formed when it passes.
    return parent != nullptr && self.IsChildOrSameTransform(*parent);
}

int get_childCount(Transform& self) { return self.GetChildrenCount(); }
int GetChildCount(Transform& self) { return self.GetChildrenCount(); }

bool GetChild(Transform& self, int index, Transform*& child)
{
    // With 3 children, 0 to 2 pass while -1 and 3 fail. On failure child is not written, so the
    // caller must look at the result before using it.
    if (index < 0 || index >= self.GetChildrenCount())
        return false;
    child = self.GetChild(index);
    return true;
}

void DetachChildren(Transform& self)
{
    self.DetachChildren();
}

Transform* Find(Transform& self, const char* name)
{
    return name != nullptr ? self.FindRelative(name) : nullptr;
}
} // namespace TransformScripting
