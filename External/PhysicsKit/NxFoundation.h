// Basic types of the physics kit: scalars, vectors, rotations, poses, bounds and
// rays, the error codes, and the two interfaces a caller hands to the kit (the
// allocator and the output stream). Units are metres, kilograms and seconds;
// angles are radians. Matrices are row-major and multiply column vectors (M v).
#pragma once

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>

typedef float NxReal;
typedef float NxF32;
typedef double NxF64;
typedef uint8_t NxU8;
typedef uint16_t NxU16;
typedef uint32_t NxU32;
typedef int32_t NxI32;

// A shape's collision group, 0..31 (the 32 x 32 group collision flags of a scene).
typedef NxU16 NxCollisionGroup;
// An actor's group for contact reports (any value; see NxScene::setActorGroupPairFlags).
typedef NxU16 NxActorGroup;
// Index of a material in its scene; 0 is the scene's default material.
typedef NxU16 NxMaterialIndex;

const NxReal NX_MAX_F32 = FLT_MAX;
const NxReal NX_MAX_REAL = FLT_MAX;
// The version a caller asks for in NxCreatePhysicsSDK (major, minor, bug fix, build).
const NxU32 NX_PHYSICS_SDK_VERSION = 0x02080300;
// Default time in seconds that a body stays awake once nothing moves it.
const NxReal NX_SLEEP_INTERVAL = 20.0f * 0.02f;

class NxVec3
{
public:
    NxReal x, y, z;

    NxVec3() : x(0), y(0), z(0) {}
    explicit NxVec3(NxReal a) : x(a), y(a), z(a) {}
    NxVec3(NxReal ax, NxReal ay, NxReal az) : x(ax), y(ay), z(az) {}

    NxReal& operator[](int i) { return (&x)[i]; }
    NxReal operator[](int i) const { return (&x)[i]; }

    void set(NxReal ax, NxReal ay, NxReal az) { x = ax; y = ay; z = az; }
    void zero() { x = y = z = 0; }
    bool isZero() const { return x == 0 && y == 0 && z == 0; }
    bool isFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }

    NxVec3 operator+(const NxVec3& v) const { return NxVec3(x + v.x, y + v.y, z + v.z); }
    NxVec3 operator-(const NxVec3& v) const { return NxVec3(x - v.x, y - v.y, z - v.z); }
    NxVec3 operator-() const { return NxVec3(-x, -y, -z); }
    NxVec3 operator*(NxReal s) const { return NxVec3(x * s, y * s, z * s); }
    NxVec3 operator/(NxReal s) const { return NxVec3(x / s, y / s, z / s); }
    NxVec3& operator+=(const NxVec3& v) { x += v.x; y += v.y; z += v.z; return *this; }
    NxVec3& operator-=(const NxVec3& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
    NxVec3& operator*=(NxReal s) { x *= s; y *= s; z *= s; return *this; }
    bool operator==(const NxVec3& v) const { return x == v.x && y == v.y && z == v.z; }
    bool operator!=(const NxVec3& v) const { return !(*this == v); }

    NxReal dot(const NxVec3& v) const { return x * v.x + y * v.y + z * v.z; }
    NxVec3 cross(const NxVec3& v) const { return NxVec3(y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x); }
    NxReal magnitudeSquared() const { return dot(*this); }
    NxReal magnitude() const { return std::sqrt(magnitudeSquared()); }
    NxReal distance(const NxVec3& v) const { return (*this - v).magnitude(); }
    // Makes the vector unit length and returns its former length; a zero vector stays zero.
    NxReal normalize()
    {
        NxReal m = magnitude();
        if (m > 0) { *this *= 1.0f / m; }
        return m;
    }
};

inline NxVec3 operator*(NxReal s, const NxVec3& v) { return v * s; }

// Rotation as a unit quaternion (x, y, z imaginary, w real). Default: identity.
class NxQuat
{
public:
    NxReal x, y, z, w;

    NxQuat() : x(0), y(0), z(0), w(1) {}
    NxQuat(NxReal ax, NxReal ay, NxReal az, NxReal aw) : x(ax), y(ay), z(az), w(aw) {}

    void id() { x = y = z = 0; w = 1; }
    void setXYZW(NxReal ax, NxReal ay, NxReal az, NxReal aw) { x = ax; y = ay; z = az; w = aw; }
    void setWXYZ(NxReal aw, NxReal ax, NxReal ay, NxReal az) { x = ax; y = ay; z = az; w = aw; }
    // Rotation of angle radians about axis (need not be unit length; zero gives identity).
    void fromAngleAxisRad(NxReal angle, const NxVec3& axis);
    NxReal magnitudeSquared() const { return x * x + y * y + z * z + w * w; }
    NxReal magnitude() const { return std::sqrt(magnitudeSquared()); }
    NxReal dot(const NxQuat& q) const { return x * q.x + y * q.y + z * q.z + w * q.w; }
    bool isFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z) && std::isfinite(w); }
    NxReal normalize();
    NxQuat conjugate() const { return NxQuat(-x, -y, -z, w); }
    NxQuat operator*(const NxQuat& q) const
    {
        return NxQuat(w * q.x + x * q.w + y * q.z - z * q.y,
                      w * q.y + y * q.w + z * q.x - x * q.z,
                      w * q.z + z * q.w + x * q.y - y * q.x,
                      w * q.w - x * q.x - y * q.y - z * q.z);
    }
    // v rotated by this quaternion, and by its inverse.
    NxVec3 rot(const NxVec3& v) const;
    NxVec3 invRot(const NxVec3& v) const { return conjugate().rot(v); }
};

// 3x3 matrix, row-major. Default: identity.
class NxMat33
{
public:
    NxReal m[3][3];

    NxMat33() { id(); }
    explicit NxMat33(const NxQuat& q) { fromQuat(q); }

    void id();
    void zero();
    void diagonal(const NxVec3& d);
    void fromQuat(const NxQuat& q);
    // The quaternion of a rotation matrix (the matrix must be a rotation).
    void toQuat(NxQuat& q) const;
    NxReal& operator()(int row, int column) { return m[row][column]; }
    NxReal operator()(int row, int column) const { return m[row][column]; }
    NxVec3 getRow(int row) const { return NxVec3(m[row][0], m[row][1], m[row][2]); }
    void setRow(int row, const NxVec3& v) { m[row][0] = v.x; m[row][1] = v.y; m[row][2] = v.z; }
    NxVec3 getColumn(int column) const { return NxVec3(m[0][column], m[1][column], m[2][column]); }
    void setColumn(int column, const NxVec3& v) { m[0][column] = v.x; m[1][column] = v.y; m[2][column] = v.z; }
    void setRowMajor(const NxF32* values);
    void getRowMajor(NxF32* values) const;
    void setColumnMajor(const NxF32* values);
    void getColumnMajor(NxF32* values) const;
    NxVec3 operator*(const NxVec3& v) const { return NxVec3(getRow(0).dot(v), getRow(1).dot(v), getRow(2).dot(v)); }
    // Transpose of this matrix times v (the inverse rotation for a rotation matrix).
    NxVec3 multiplyByTranspose(const NxVec3& v) const { return NxVec3(getColumn(0).dot(v), getColumn(1).dot(v), getColumn(2).dot(v)); }
    NxMat33 operator*(const NxMat33& b) const;
    NxMat33 getTransposed() const;
    // Inverse of a general matrix; false (and dest untouched) when it is singular.
    bool getInverse(NxMat33& dest) const;
    bool isFinite() const;
};

// Rigid pose: rotation M then translation t (x' = M x + t). Default: identity.
class NxMat34
{
public:
    NxMat33 M;
    NxVec3 t;

    NxMat34() {}
    NxMat34(const NxMat33& rotation, const NxVec3& translation) : M(rotation), t(translation) {}

    void id() { M.id(); t.zero(); }
    NxVec3 operator*(const NxVec3& v) const { return M * v + t; }
    NxVec3 multiply(const NxVec3& v) const { return M * v + t; }
    // The inverse of a rigid pose applied to v.
    NxVec3 multiplyByInverseRT(const NxVec3& v) const { return M.multiplyByTranspose(v - t); }
    NxMat34 operator*(const NxMat34& b) const { return NxMat34(M * b.M, M * b.t + t); }
    // The inverse of a rigid pose (rotation transposed).
    void getInverseRT(NxMat34& dest) const;
    bool isFinite() const { return M.isFinite() && t.isFinite(); }
    // A 4x4 matrix in column-major order (16 floats, last row 0 0 0 1).
    void setColumnMajor44(const NxF32* values);
    void getColumnMajor44(NxF32* values) const;
};

// Position kept in double precision (character controllers).
struct NxExtendedVec3
{
    NxF64 x, y, z;
    NxExtendedVec3() : x(0), y(0), z(0) {}
    NxExtendedVec3(NxF64 ax, NxF64 ay, NxF64 az) : x(ax), y(ay), z(az) {}
    void set(NxF64 ax, NxF64 ay, NxF64 az) { x = ax; y = ay; z = az; }
};

// Axis-aligned box. Empty: min at +NX_MAX_F32 and max at -NX_MAX_F32.
struct NxBounds3
{
    NxVec3 min, max;
    NxBounds3() { setEmpty(); }
    void setEmpty() { min.set(NX_MAX_F32, NX_MAX_F32, NX_MAX_F32); max.set(-NX_MAX_F32, -NX_MAX_F32, -NX_MAX_F32); }
    bool isEmpty() const { return min.x > max.x || min.y > max.y || min.z > max.z; }
    void include(const NxVec3& v);
    void getCenter(NxVec3& center) const { center = (min + max) * 0.5f; }
    void getExtents(NxVec3& extents) const { extents = (max - min) * 0.5f; }
};

// A ray: origin and direction. Queries expect a direction of unit length.
struct NxRay
{
    NxVec3 orig, dir;
    NxRay() {}
    NxRay(const NxVec3& origin, const NxVec3& direction) : orig(origin), dir(direction) {}
};

enum NxErrorCode
{
    NXE_NO_ERROR = 0,
    NXE_INVALID_PARAMETER = 1,
    NXE_INVALID_OPERATION = 2,
    NXE_OUT_OF_MEMORY = 3,
    NXE_INTERNAL_ERROR = 4,
    NXE_ASSERTION = 107,
    NXE_DB_INFO = 205,
    NXE_DB_WARNING = 206,
    NXE_DB_PRINT = 208,
};

enum NxAssertResponse
{
    NX_AR_CONTINUE = 0,
    NX_AR_IGNORE = 1,
    NX_AR_BREAKPOINT = 2,
};

enum NxMemoryType
{
    NX_MEMORY_PERSISTENT = 0,
    NX_MEMORY_TEMP = 1,
};

// Memory for the kit's own objects (SDK, scenes, actors, shapes, joints, materials,
// meshes, controllers). The kit calls it on the thread that calls the kit. Every
// block it hands out is returned through free(). The bodies, shapes and buffers of
// the simulation library underneath use that library's own heap.
class NxUserAllocator
{
public:
    virtual void* mallocDEBUG(size_t size, const char* fileName, int line) = 0;
    virtual void* mallocDEBUG(size_t size, const char* fileName, int line, const char* className, NxMemoryType type) = 0;
    virtual void* malloc(size_t size) = 0;
    virtual void* malloc(size_t size, NxMemoryType type) = 0;
    virtual void* realloc(void* memory, size_t size) = 0;
    virtual void free(void* memory) = 0;
    virtual void check() {}
    virtual ~NxUserAllocator() {}
};

// Where the kit reports errors, warnings (code NXE_DB_WARNING) and messages, on the
// thread that called the kit. Texts and file names are the kit's, valid during the call.
class NxUserOutputStream
{
public:
    virtual void reportError(NxErrorCode code, const char* message, const char* file, int line) = 0;
    virtual NxAssertResponse reportAssertViolation(const char* message, const char* file, int line) = 0;
    virtual void print(const char* message) = 0;
    virtual ~NxUserOutputStream() {}
};
