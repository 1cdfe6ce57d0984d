// The managed transform API through the real runtime, its results checked
// against the same motions worked out independently with GLM. A child under a
// moved, turned and scaled father is moved by a script; the child's world pose
// afterwards, or what the script read, is compared with GLM's answer.

#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptObjectConversion.h"
#include "Runtime/Mono/Tests/ScriptingTestEnvironment.h"

#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <mono/metadata/appdomain.h>

#include <cmath>
#include <functional>

namespace ScriptingTest::TransformScriptTests
{

namespace
{
const float kDegrees = 3.14159265358979f / 180.0f;

glm::vec3 ToGlm(const Vector3f& v)
{
    return glm::vec3(v.x, v.y, v.z);
}

glm::quat ToGlm(const Quaternionf& q)
{
    // GLM's constructor takes w first, while the engine's quaternion takes it last; mixing them up
    // would still compile and give a different rotation.
    return glm::quat(q.w, q.x, q.y, q.z);
}

Vector3f FromGlm(const glm::vec3& v)
{
    return Vector3f(v.x, v.y, v.z);
}

Quaternionf FromGlm(const glm::quat& q)
{
    return Quaternionf(q.x, q.y, q.z, q.w);
}

// Euler angles in degrees as the engine composes them: z, then x, then y.
glm::quat Euler(const glm::vec3& degrees)
{
    // The rightmost factor acts on a vector first, so the product reads backwards from the order
    // of the turns. Euler(0, 90, 0), for example, turns +Z onto +X.
    return glm::angleAxis(degrees.y * kDegrees, glm::vec3(0, 1, 0)) * glm::angleAxis(degrees.x * kDegrees, glm::vec3(1, 0, 0)) *
           glm::angleAxis(degrees.z * kDegrees, glm::vec3(0, 0, 1));
}

// +Z along forward, +Y towards up.
glm::quat Look(const glm::vec3& forward, const glm::vec3& up)
{
    // The LH variant sends +Z, not -Z, along the direction, and it needs a unit vector. The up
    // vector may be slanted but not parallel to forward, because their cross product gives the
    // right axis; the straight-up case below uses Turn for that reason.
    return glm::quatLookAtLH(glm::normalize(forward), up);
}

// The shortest turn of from onto to.
glm::quat Turn(const glm::vec3& from, const glm::vec3& to)
{
    const glm::vec3 a = glm::normalize(from);
    const glm::vec3 b = glm::normalize(to);
    // Uses the half-angle form: 1 + dot as w and the cross product as the axis part, scaled to
    // unit length. From +Z to +Y the dot is 0 and the cross is (-1, 0, 0), which gives w 0.707 and
    // x -0.707, a turn of -90 degrees about X. Opposite vectors would give a zero quaternion, so
    // callers must not pass them.
    return glm::normalize(glm::quat(1.0f + glm::dot(a, b), glm::cross(a, b)));
}

glm::mat4 TRS(const glm::vec3& position, const glm::quat& rotation, const glm::vec3& scale)
{
    // A point is scaled first, then turned, then moved, since the rightmost matrix acts first.
    return glm::translate(glm::mat4(1.0f), position) * glm::mat4_cast(rotation) * glm::scale(glm::mat4(1.0f), scale);
}

bool Near(const glm::vec3& a, const glm::vec3& b, float tolerance)
{
    // Each component is held to the tolerance by itself. A NaN compares false, so it counts as not
    // near.
    return glm::all(glm::lessThanEqual(glm::abs(a - b), glm::vec3(tolerance)));
}

// q and -q are one rotation.
bool SameRotation(const glm::quat& a, const glm::quat& b, float tolerance)
{
    // For unit quaternions the absolute dot product is the cosine of half the angle between the
    // rotations. A tolerance of 2e-6 therefore allows about 0.004 radians, or 0.23 degrees.
    return std::fabs(std::fabs(glm::dot(a, b)) - 1.0f) <= tolerance;
}

std::string Show(const glm::vec3& v)
{
    return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) + ")";
}

std::string Show(const glm::quat& q)
{
    return "(" + std::to_string(q.x) + ", " + std::to_string(q.y) + ", " + std::to_string(q.z) + ", " + std::to_string(q.w) + ")";
}

// A world pose as GLM sees it.
struct Pose
{
    glm::vec3 position;
    glm::quat rotation;
};

// Builds the same three transforms anew for each test, so a test may move them freely. The
// expected values come from the constants through GLM and are not read back from the engine, which
// keeps an engine error from cancelling itself out.
class TransformScriptTest : public ::testing::Test
{
protected:
    // The father: moved, turned and uniformly scaled; the child: moved,
    // turned and scaled unevenly in the father's space. A third transform,
    // a root, serves as a reference and a target.
    const glm::vec3 kFatherPosition = glm::vec3(1.0f, 2.0f, 3.0f);
    const glm::quat kFatherRotation = Euler(glm::vec3(10.0f, 20.0f, 30.0f));
    // Kept uniform so that the world rotation stays a plain product of two quaternions; an uneven
    // scale above a turned child would bring in shear.
    const glm::vec3 kFatherScale = glm::vec3(2.0f);
    const glm::vec3 kChildPosition = glm::vec3(0.5f, -1.0f, 2.0f);
    const glm::quat kChildRotation = Euler(glm::vec3(-15.0f, 40.0f, 5.0f));
    const glm::vec3 kChildScale = glm::vec3(1.0f, 0.5f, 3.0f);
    const glm::vec3 kOtherPosition = glm::vec3(4.0f, 0.0f, -1.0f);
    // A quarter turn about Y makes the expected result easy to follow: an offset of (0.25, -1.5,
    // 2) in this space is (2, -1.5, -0.25) in the world.
    const glm::quat kOtherRotation = Euler(glm::vec3(0.0f, 90.0f, 0.0f));

    void SetUp() override
    {
        m_Father = MakeTransform("Father", kFatherPosition, kFatherRotation, kFatherScale);
        m_Child = MakeTransform("Child", kChildPosition, kChildRotation, kChildScale);
        // The child's values must stay local to the father when it is attached, because the
        // expected poses treat them so.
        m_Child->SetParent(m_Father, false);
        m_Other = MakeTransform("Other", kOtherPosition, kOtherRotation, glm::vec3(1.0f));
    }
    void TearDown() override { DestroyAllObjects(); }

    Transform* MakeTransform(const char* name, const glm::vec3& position, const glm::quat& rotation, const glm::vec3& scale)
    {
        Quarn::GameObject* gameObject = CreateGameObjectWithComponents(name, { "Transform" });
        Transform* transform = gameObject->QueryComponent<Transform>();
        transform->SetLocalPosition(FromGlm(position));
        transform->SetLocalRotation(FromGlm(rotation));
        transform->SetLocalScale(FromGlm(scale));
        return transform;
    }

    Pose ChildWorldPose() const
    {
        // The father's scale acts on the child's offset first, giving (1, -2, 4), then his
        // rotation turns it and his position is added. The child's own scale plays no part in its
        // pose.
        return { kFatherPosition + kFatherRotation * (kFatherScale * kChildPosition), kFatherRotation * kChildRotation };
    }

    glm::mat4 ChildLocalToWorld() const
    {
        // Unlike the pose, this includes the child's own scale, which points in its space do feel.
        return TRS(kFatherPosition, kFatherRotation, kFatherScale) * TRS(kChildPosition, kChildRotation, kChildScale);
    }

    // Runs one named move on the child through the script's Apply. Each move uses only the
    // arguments it needs; the table fills the others with zeros or null.
    void Apply(const char* move, glm::vec3 a, glm::vec3 b, float angle, MonoObject* other, int space)
    {
        Vector3f first = FromGlm(a);
        Vector3f second = FromGlm(b);
        // The runtime takes references as the object pointers themselves and value types by
        // address, so the vectors, the angle and the space need local variables that outlive the
        // call. The order must match the script method's parameters.
        void* args[] = { ObjectToScriptObject(m_Child), CStringToScriptString(move), &first, &second, &angle, other, &space };
        MonoObject* exception = nullptr;
        mono_runtime_invoke(ScriptMethod("TransformMoves", "Apply", 7), nullptr, args, &exception);
        EXPECT_EQ(exception, nullptr) << move;
    }

    // Asks the script for one named value of the child and returns it as a vector; the argument
    // matters only to the entries that transform it.
    glm::vec3 Read(const char* what, glm::vec3 a)
    {
        Vector3f argument = FromGlm(a);
        void* args[] = { ObjectToScriptObject(m_Child), CStringToScriptString(what), &argument };
        MonoObject* exception = nullptr;
        MonoObject* boxed = mono_runtime_invoke(ScriptMethod("TransformMoves", "Read", 3), nullptr, args, &exception);
        EXPECT_EQ(exception, nullptr) << what;
        // A value type comes back boxed, so its data is unboxed and read as three floats. Without
        // a result the NaN makes the later comparison fail instead of passing by chance.
        return boxed != nullptr ? ToGlm(*static_cast<Vector3f*>(mono_object_unbox(boxed))) : glm::vec3(NAN);
    }

    Transform* m_Father = nullptr;
    Transform* m_Child = nullptr;
    Transform* m_Other = nullptr;
};

// The values of the script's space argument. The table also passes 2, 5 and 7 to pin down what
// happens to values that are neither.
const int kWorld = 0;
const int kSelf = 1;
} // namespace

TEST_F(TransformScriptTest, MovesAndTurnsMatchGLM)
{
    const Pose start = ChildWorldPose();
    const glm::vec3 v(0.25f, -1.5f, 2.0f);
    const glm::vec3 euler(30.0f, -45.0f, 60.0f);
    const glm::vec3 axis(1.0f, 2.0f, -0.5f);
    const glm::vec3 up(0.0f, 1.0f, 0.0f);
    const glm::vec3 point(-2.0f, 1.0f, 0.5f);
    const glm::vec3 target(5.0f, -3.0f, 7.0f);
    MonoObject* other = ObjectToScriptObject(m_Other);

    // A destroyed reference transform for Translate.
    Transform* gone = MakeTransform("Gone", glm::vec3(9.0f), Euler(glm::vec3(45.0f)), glm::vec3(1.0f));
    // The wrapper is fetched while the transform still exists; after the next line only the
    // managed side may be used.
    MonoObject* goneWrapper = ObjectToScriptObject(gone);
    // Destroying the game object takes its transform along. That transform was turned by 45
    // degrees on each axis, so if its rotation were still used, the Translate row would differ
    // from the plain p + v that a null reference gives.
    DestroyObjectImmediately(&gone->GetGameObject());

    struct Case
    {
        const char* move;
        glm::vec3 a;
        glm::vec3 b;
        float angle;
        MonoObject* other;
        int space;
        Pose expected;
    };
    // In the table, a factor to the left of r turns about world axes and one to the right turns
    // about the child's own axes.
    const glm::quat r = start.rotation;
    const glm::vec3 p = start.position;
    // GLM needs a unit axis, but the script gets the axis at its own length of about 2.29, so the
    // rows also show that the length doesn't change the angle.
    const glm::quat orbit = glm::angleAxis(75.0f * kDegrees, glm::normalize(axis));
    // The local-axis row puts the turn between the two rotations, where the father's space lies.
    // For Orbit the offset from the point is turned and added back to the point. The moves that
    // only turn expect p unchanged, so an unwanted shift fails too.
    const Case cases[] = {
        // Translate: world axes for World, its own for anything else.
        { "Translate", v, {}, 0, nullptr, kWorld, { p + v, r } },
        { "Translate", v, {}, 0, nullptr, kSelf, { p + r * v, r } },
        { "Translate", v, {}, 0, nullptr, 7, { p + r * v, r } },
        { "TranslateDefault", v, {}, 0, nullptr, 0, { p + r * v, r } },
        { "TranslateFloats", v, {}, 0, nullptr, kWorld, { p + v, r } },
        { "TranslateRelative", v, {}, 0, other, 0, { p + kOtherRotation * v, r } },
        { "TranslateRelative", v, {}, 0, goneWrapper, 0, { p + v, r } },
        { "TranslateRelative", v, {}, 0, nullptr, 0, { p + v, r } },
        // Rotate by Euler angles: about world axes unless Self.
        { "Rotate", euler, {}, 0, nullptr, kWorld, { p, Euler(euler) * r } },
        { "Rotate", euler, {}, 0, nullptr, 5, { p, Euler(euler) * r } },
        { "Rotate", euler, {}, 0, nullptr, kSelf, { p, r * Euler(euler) } },
        { "RotateDefault", euler, {}, 0, nullptr, 0, { p, r * Euler(euler) } },
        { "RotateFloats", euler, {}, 0, nullptr, kWorld, { p, Euler(euler) * r } },
        // About an axis, in degrees.
        { "RotateAxis", axis, {}, 75.0f, nullptr, kWorld, { p, orbit * r } },
        { "RotateAxis", axis, {}, 75.0f, nullptr, 2, { p, orbit * r } },
        { "RotateAxis", axis, {}, 75.0f, nullptr, kSelf, { p, r * orbit } },
        { "RotateAxisDefault", axis, {}, 75.0f, nullptr, 0, { p, r * orbit } },
        // About an axis in radians: a world axis, or one of the father's space.
        { "RotateAroundRadians", axis, {}, 75.0f * kDegrees, nullptr, 0, { p, orbit * r } },
        { "RotateAroundLocalRadians", axis, {}, 75.0f * kDegrees, nullptr, 0, { p, kFatherRotation * orbit * kChildRotation } },
        // Orbit about a point: the position swings, the orientation turns with it.
        { "Orbit", point, axis, 75.0f, nullptr, 0, { point + orbit * (p - point), orbit * r } },
        { "LookAtPoint", target, glm::vec3(0.3f, 1.0f, 0.2f), 0, nullptr, 0, { p, Look(target - p, glm::vec3(0.3f, 1.0f, 0.2f)) } },
        { "LookAtPointDefault", target, {}, 0, nullptr, 0, { p, Look(target - p, up) } },
        { "LookAtTransform", {}, up, 0, other, 0, { p, Look(kOtherPosition - p, up) } },
        // Straight up with +Y as up: the shortest turn of +Z onto the direction.
        { "LookAtPoint", p + glm::vec3(0.0f, 4.0f, 0.0f), up, 0, nullptr, 0, { p, Turn(glm::vec3(0, 0, 1), up) } },
        // At its own position: nothing changes.
        { "LookAtPoint", p, up, 0, nullptr, 0, { p, r } },
        // Properties built on the rotation.
        { "SetEulerAngles", euler, {}, 0, nullptr, 0, { p, Euler(euler) } },
        { "SetLocalEulerAngles", euler, {}, 0, nullptr, 0, { p, kFatherRotation * Euler(euler) } },
        { "SetRight", axis, {}, 0, nullptr, 0, { p, Turn(glm::vec3(1, 0, 0), axis) } },
        { "SetUp", axis, {}, 0, nullptr, 0, { p, Turn(glm::vec3(0, 1, 0), axis) } },
        { "SetForward", axis, {}, 0, nullptr, 0, { p, Look(axis, up) } },
        { "SetPosition", v, {}, 0, nullptr, 0, { v, r } },
        { "SetLocalPosition", v, {}, 0, nullptr, 0, { kFatherPosition + kFatherRotation * (kFatherScale * v), r } },
    };
    for (const Case& c : cases)
    {
        // Several rows share a move and differ in the space, so both go into the failure text.
        SCOPED_TRACE(std::string(c.move) + " space " + std::to_string(c.space));
        // Each row starts from the same pose, as the moves would otherwise add up. The scale isn't
        // reset because no row sets it.
        m_Child->SetLocalPosition(FromGlm(kChildPosition));
        m_Child->SetLocalRotation(FromGlm(kChildRotation));
        Apply(c.move, c.a, c.b, c.angle, c.other, c.space);
        // Read directly from the engine, so a fault in the script's getters can't hide one in the
        // move.
        const glm::vec3 position = ToGlm(m_Child->GetPosition());
        const glm::quat rotation = ToGlm(m_Child->GetRotation());
        // The tolerance leaves room for float rounding, since the engine and GLM reach the result
        // by different steps.
        EXPECT_TRUE(Near(position, c.expected.position, 2e-5f)) << Show(position) << " expected " << Show(c.expected.position);
        EXPECT_TRUE(SameRotation(rotation, c.expected.rotation, 2e-6f)) << Show(rotation) << " expected " << Show(c.expected.rotation);
    }
}

TEST_F(TransformScriptTest, ReadValuesMatchGLM)
{
    const Pose world = ChildWorldPose();
    const glm::mat4 localToWorld = ChildLocalToWorld();
    const glm::vec3 v(0.75f, -2.0f, 1.25f);
    struct Case
    {
        const char* what;
        glm::vec3 expected;
    };
    // Points use w = 1 and so feel position and scale, while directions are only turned. The two
    // matrix rows expect the same vectors as the point rows, which ties the matrices to the point
    // methods. The lossy scale is simply the product, (2, 1, 6).
    const Case cases[] = {
        { "position", world.position },
        { "localPosition", kChildPosition },
        { "right", world.rotation * glm::vec3(1, 0, 0) },
        { "up", world.rotation * glm::vec3(0, 1, 0) },
        { "forward", world.rotation * glm::vec3(0, 0, 1) },
        { "lossyScale", kFatherScale * kChildScale },
        { "TransformPoint", glm::vec3(localToWorld * glm::vec4(v, 1.0f)) },
        { "InverseTransformPoint", glm::vec3(glm::inverse(localToWorld) * glm::vec4(v, 1.0f)) },
        { "TransformDirection", world.rotation * v },
        { "InverseTransformDirection", glm::inverse(world.rotation) * v },
        { "localToWorldMatrix", glm::vec3(localToWorld * glm::vec4(v, 1.0f)) },
        { "worldToLocalMatrix", glm::vec3(glm::inverse(localToWorld) * glm::vec4(v, 1.0f)) },
    };
    for (const Case& c : cases)
    {
        // All rows get the same v; plain properties such as the position have expected values that
        // don't depend on it.
        const glm::vec3 read = Read(c.what, v);
        EXPECT_TRUE(Near(read, c.expected, 2e-5f)) << c.what << ": " << Show(read) << " expected " << Show(c.expected);
    }

    // Euler angles stand for the rotation they were read from.
    EXPECT_TRUE(SameRotation(Euler(Read("eulerAngles", v)), world.rotation, 2e-6f));
    // The angles are turned back into a rotation because different triples can mean the same one:
    // -15 and 345 degrees about X, for example, would fail a direct comparison.
    EXPECT_TRUE(SameRotation(Euler(Read("localEulerAngles", v)), kChildRotation, 2e-6f));
}
} // namespace ScriptingTest::TransformScriptTests
