/*
 * Direction-aware operations on three-float vectors: turning one vector towards another and
 * building perpendicular unit vectors. SlerpVector3 and OrthoNormalize both fall back on
 * OrthoNormalVector when their inputs do not determine a perpendicular direction.
 */
#include "Runtime/Math/Vector3.h"

#include "Runtime/Math/MathUtility.h"
#include "Runtime/Math/Matrix3x3.h"

#include <cmath>

Vector3f SlerpVector3(const Vector3f& a, const Vector3f& b, float t)
{
    const float lengthA = Magnitude(a);
    const float lengthB = Magnitude(b);
    if (lengthA < 0.00001f || lengthB < 0.00001f)
        return Lerp(a, b, t);

    const float cosine = Dot(a, b) / (lengthA * lengthB);
    // Nearly parallel vectors have a cross product close to zero, which could not be normalized
    // into an axis below.
    if (cosine > 0.99999f)
        return Lerp(a, b, t);

    const float length = lengthA * (1.0f - t) + lengthB * t;
    const Vector3f directionA = a / lengthA;
    Matrix3x3f rotation;
    if (cosine < -0.99999f)
    {
        // Opposite vectors: any perpendicular axis gives a half-turn path.
        rotation.SetAxisAngle(OrthoNormalVector(directionA), t * kPI);
    }
    else
    {
        // For a = (1, 0, 0), b = (0, 3, 0) and t = 0.5 the turn is 45 degrees and the length 2.
        rotation.SetAxisAngle(NormalizeVector3(Cross(a, b)), t * std::acos(cosine));
    }
    return rotation.MultiplyVector3(directionA) * length;
}

void OrthoNormalize(Vector3f& a, Vector3f& b)
{
    const float lengthA = Magnitude(a);
    if (lengthA > 0.00001f)
        a /= lengthA;
    else
        a = Vector3f(1.0f, 0.0f, 0.0f);

    // Relies on a being unit length by now: a = (1, 0, 0) and b = (3, 4, 0) leave (0, 4, 0).
    const Vector3f remainder = b - a * Dot(a, b);
    const float length = Magnitude(remainder);
    if (length < 0.00001f)
        b = OrthoNormalVector(a);
    else
        b = remainder / length;
}

Vector3f OrthoNormalVector(const Vector3f& n)
{
    // Use the two largest components so the divisor never comes close to zero.
    if (std::fabs(n.z) > 0.70710677f)
    {
        const float k = std::sqrt(n.y * n.y + n.z * n.z);
        return Vector3f(0.0f, -n.z / k, n.y / k);
    }
    const float k = std::sqrt(n.x * n.x + n.y * n.y);
    return Vector3f(-n.y / k, n.x / k, 0.0f);
}
