// Inside the kit: conversions between the kit's math types and the simulation
// library's, allocation of the kit's own objects through the caller's allocator, and
// the reporting of errors to the caller's output stream.
#pragma once

#include <btBulletDynamicsCommon.h>

#include "External/PhysicsKit/NxFoundation.h"

namespace kit
{

inline btVector3 toBt(const NxVec3& v) { return btVector3(v.x, v.y, v.z); }
inline NxVec3 toNx(const btVector3& v) { return NxVec3(v.x(), v.y(), v.z()); }
inline btQuaternion toBt(const NxQuat& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline NxQuat toNx(const btQuaternion& q) { return NxQuat(q.x(), q.y(), q.z(), q.w()); }

inline btMatrix3x3 toBt(const NxMat33& m)
{
    return btMatrix3x3(m.m[0][0], m.m[0][1], m.m[0][2],
                       m.m[1][0], m.m[1][1], m.m[1][2],
                       m.m[2][0], m.m[2][1], m.m[2][2]);
}

inline NxMat33 toNx(const btMatrix3x3& b)
{
    NxMat33 m;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m.m[r][c] = b[r][c];
    return m;
}

inline btTransform toBt(const NxMat34& p) { return btTransform(toBt(p.M), toBt(p.t)); }
inline NxMat34 toNx(const btTransform& t) { return NxMat34(toNx(t.getBasis()), toNx(t.getOrigin())); }

// A rotation matrix made orthonormal again (a caller's matrix may carry rounding).
btMatrix3x3 orthonormalized(const btMatrix3x3& m);
bool isFinite(const btTransform& t);

// Base of every object the kit hands out. Its memory comes from the allocator given
// at creation, remembered in front of the object so that deletion returns it there.
class KitObject
{
public:
    virtual ~KitObject() {}
    // Null when the allocator has no memory (the constructor then does not run).
    static void* operator new(size_t size, NxUserAllocator* allocator, const char* className) noexcept;
    static void operator delete(void* memory);
    static void operator delete(void* memory, NxUserAllocator* allocator, const char* className);
};

// The C heap, for callers that hand the kit no allocator.
NxUserAllocator& defaultAllocator();

// Reports to an output stream that may be null; the message is formatted like printf.
void report(NxUserOutputStream* stream, NxErrorCode code, const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

#define KIT_REPORT(stream, code, ...) ::kit::report((stream), (code), __FILE__, __LINE__, __VA_ARGS__)

// Values of btCollisionObject::getUserIndex for the kit's collision objects.
// Their getUserIndex2 holds the collision group bits they collide as (0 while
// the actor's collision is off), so that the per-pair filter of every step
// reads only the objects the library already has in hand.
enum ObjectRole
{
    kActorObject = 1,      // the actor's body; user pointer: ActorImpl
    kTriggerObject = 2,    // a trigger shape's own object; user pointer: ShapeCore
};

// While it lives, the calling thread's floating point takes subnormal numbers
// (in and out) as zero; the mode the thread had is given back after. A group
// of bodies held still leaves values in the step thousands of times smaller
// than anything it moves by, and arithmetic on them there costs many times
// what it costs on ordinary numbers. The rest of the program keeps the mode
// it had, and so computes as it did.
class SubnormalsFlushed
{
public:
    SubnormalsFlushed();
    ~SubnormalsFlushed();
    SubnormalsFlushed(const SubnormalsFlushed&) = delete;
    SubnormalsFlushed& operator=(const SubnormalsFlushed&) = delete;

private:
    unsigned long long m_Saved = 0;
};

inline NxU32 groupBit(NxCollisionGroup group)
{
    return group < 32 ? 1u << group : 0;
}

class SdkImpl;
class SceneImpl;
class ActorImpl;
class ShapeCore;
class JointCore;
class MaterialImpl;
class TriangleMeshImpl;
class ConvexMeshImpl;
class SkeletonImpl;
class ControllerImpl;
class ConstraintSolver;

}  // namespace kit
