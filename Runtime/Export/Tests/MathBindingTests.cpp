// The native halves of the managed math calls, called as the runtime calls them:
// through the registered function pointers.

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Export/Generated/InternalCalls.h"
#include "Runtime/Utilities/LogAssert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace MathBindingTests
{

namespace
{
// Looks up native functions by their registered managed name, casts them to a typed pointer and
// calls them directly, with the result coming back through the last reference parameter. The tests
// concentrate on edge inputs: a zero or parallel look direction, a slerp parameter outside 0 to 1,
// a singular matrix and quaternions that are not of unit length. Log output is gathered in a
// global list while the capture callback is installed.
template <class Function>
Function Find(const char* name)
{
    // The table holds untyped pointers, so the compiler can't check the cast: Function has to
    // match the signature of the registered function exactly. An unknown name gives nullptr, which
    // each test asserts against before calling.
    for (const InternalCall& call : GetInternalCalls())
    {
        if (std::strcmp(call.name, name) == 0)
            return reinterpret_cast<Function>(const_cast<void*>(call.function));
    }
    return nullptr;
}

// Global because the callback receives no context of its own. A test clears it before each capture
// so that it counts only its own messages.
std::vector<std::string> gMessages;

void Capture(const std::string& message, const std::string&, LogType type)
{
    // The suffix lets one string comparison check both the text and the log type.
    gMessages.push_back(message + (type == kLogTypeLog ? " [log]" : " [other]"));
}

typedef void (*LookRotationCall)(const Vector3f&, const Vector3f&, Quaternionf&);
}

TEST(MathBindings, LookRotationFallsBackAndLogsAZeroForward)
{
    const LookRotationCall lookRotation = Find<LookRotationCall>("QuarnEngine.Quaternion::INTERNAL_CALL_LookRotation");
    ASSERT_NE(lookRotation, nullptr);

    gMessages.clear();
    SetLogCallback(&Capture, true);
    // Starts away from the identity, so the comparison below proves that the call wrote its
    // output.
    Quaternionf q(1, 2, 3, 4);
    lookRotation(Vector3f(0, 0, 0), Vector3f(0, 1, 0), q);
    SetLogCallback(nullptr, false);
    EXPECT_EQ(q, Quaternionf::identity);
    ASSERT_EQ(gMessages.size(), 1u);
    EXPECT_EQ(gMessages[0], "Look rotation viewing vector is zero [log]");

    // Parallel to upwards: the shortest turn of +Z onto forward, and no message.
    gMessages.clear();
    SetLogCallback(&Capture, true);
    lookRotation(Vector3f(0, -3, 0), Vector3f(0, 1, 0), q);
    SetLogCallback(nullptr, false);
    EXPECT_TRUE(gMessages.empty());
    Matrix3x3f m;
    QuaternionToMatrix(q, m);
    // Turning +Z by q must give the unit direction (0, -1, 0); the length 3 of the forward vector
    // given must not show in the result.
    const Vector3f forward = m.MultiplyVector3(Vector3f::zAxis);
    EXPECT_NEAR(forward.x, 0.0f, 1e-6f);
    EXPECT_NEAR(forward.y, -1.0f, 1e-6f);
    EXPECT_NEAR(forward.z, 0.0f, 1e-6f);
    // (0, 0, 1) cross (0, -1, 0) is (1, 0, 0), so the axis has no y part.
    EXPECT_NEAR(q.y, 0.0f, 1e-6f) << "turned about x, the axis of z cross forward";
}

TEST(MathBindings, VectorSlerpClampsItsParameter)
{
    typedef void (*SlerpCall)(const Vector3f&, const Vector3f&, float, Vector3f&);
    const SlerpCall slerp = Find<SlerpCall>("QuarnEngine.Vector3::INTERNAL_CALL_Slerp");
    ASSERT_NE(slerp, nullptr);
    const Vector3f from(1, 0, 0), to(0, 3, 0);
    Vector3f atTwo, atOne, atMinusOne, atZero;
    slerp(from, to, 2.0f, atTwo);
    slerp(from, to, 1.0f, atOne);
    slerp(from, to, -1.0f, atMinusOne);
    slerp(from, to, 0.0f, atZero);
    // Exact equality is fair here: a parameter clamped to 1 runs the same computation as 1 itself.
    EXPECT_EQ(atTwo, atOne);
    EXPECT_EQ(atMinusOne, atZero);
    // The end point keeps its length of 3, so the result is not merely a unit direction.
    EXPECT_NEAR(atOne.y, 3.0f, 1e-6f);
    EXPECT_NEAR(atZero.x, 1.0f, 1e-6f);
}

TEST(MathBindings, InverseOfASingularMatrixIsZeroAndEulerNormalisesFirst)
{
    typedef void (*InverseCall)(const Matrix4x4f&, Matrix4x4f&);
    const InverseCall inverse = Find<InverseCall>("QuarnEngine.Matrix4x4::INTERNAL_CALL_Inverse");
    ASSERT_NE(inverse, nullptr);
    Matrix4x4f singular;
    // The zero y scale makes the determinant 1 * 0 * 1 = 0, so no inverse exists.
    singular.SetScale(Vector3f(1, 0, 1));
    Matrix4x4f result;
    inverse(singular, result);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(result[i], 0.0f);

    typedef void (*ToEulerCall)(const Quaternionf&, Vector3f&);
    const ToEulerCall toEuler = Find<ToEulerCall>("QuarnEngine.Quaternion::INTERNAL_CALL_Internal_ToEulerRad");
    ASSERT_NE(toEuler, nullptr);
    Vector3f scaled, unit;
    // 0.38268343 and 0.92387953 are the sine and cosine of 22.5 degrees, half of a 45 degree turn
    // about y, which is 0.78539816 radians. Doubling all four components keeps the rotation but
    // makes the length 2, so the two results agree only if the length is divided out.
    toEuler(Quaternionf(0, 2 * 0.38268343f, 0, 2 * 0.92387953f), scaled);
    toEuler(Quaternionf(0, 0.38268343f, 0, 0.92387953f), unit);
    EXPECT_NEAR(scaled.y, unit.y, 1e-6f);
    EXPECT_NEAR(unit.y, 0.78539816f, 1e-6f);
    Vector3f zero;
    toEuler(Quaternionf(0, 0, 0, 0), zero);
    EXPECT_EQ(zero, Vector3f(0, 0, 0)) << "a zero quaternion reads as the identity";
}
} // namespace MathBindingTests
