// Internal calls of the managed Matrix4x4, Quaternion and Vector3: the operations
// that need trigonometry, a decomposition or an inverse run in the native math.

#include "Runtime/Export/Generated/InternalCalls.h"
#include "Runtime/Math/MathUtility.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/LogAssert.h"


void Matrix4x4_INTERNAL_CALL_TRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale, Matrix4x4f& value)
{
    value.SetTRS(position, rotation, scale);
}

void Matrix4x4_INTERNAL_CALL_Inverse(const Matrix4x4f& m, Matrix4x4f& value)
{
    Matrix4x4f copy = m;
    Matrix4x4f::Invert(copy, copy); // a singular matrix leaves all zeros
    value = copy;
}

void Quaternion_INTERNAL_CALL_Internal_FromEulerRad(const Vector3f& euler, Quaternionf& value)
{
    value = EulerToQuaternion(euler);
}

void Quaternion_INTERNAL_CALL_Internal_ToEulerRad(const Quaternionf& rotation, Vector3f& value)
{
    value = QuaternionToEuler(NormalizeSafe(rotation));
}

void Quaternion_INTERNAL_CALL_Inverse(const Quaternionf& rotation, Quaternionf& value)
{
    value = Inverse(rotation);
}

void Quaternion_INTERNAL_CALL_LookRotation(const Vector3f& forward, const Vector3f& upwards, Quaternionf& value)
{
    Quaternionf result = Quaternionf::identity;
    if (!LookRotationToQuaternion(forward, upwards, result))
    {
        // Forward is zero or parallel to upwards: turn +Z onto forward by the shortest arc.
        const float length = Magnitude(forward);
        if (length > Vector3f::epsilon)
        {
            Matrix3x3f m;
            m.SetFromToRotation(Vector3f::zAxis, forward / length);
            result = MatrixToQuaternion(m);
        }
        else
        {
            // A fixed source and line, not this file's own: the console text must not
            // change when this file does.
            LogDebugMessage("Look rotation viewing vector is zero", 0, "Runtime/Export/Generated/Math", 38, kLog);
        }
    }
    value = result;
}

void Quaternion_INTERNAL_CALL_FromToRotation(const Vector3f& from, const Vector3f& to, Quaternionf& value)
{
    value = FromToQuaternionSafe(from, to);
}

void Quaternion_INTERNAL_CALL_AngleAxis(float angle, const Vector3f& axis, Quaternionf& value)
{
    value = AxisAngleToQuaternion(axis, Deg2Rad(angle));
}

void Vector3_INTERNAL_CALL_Slerp(const Vector3f& from, const Vector3f& to, float t, Vector3f& value)
{
    const float clamped = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    value = SlerpVector3(from, to, clamped);
}
