// Mesh cooking: turning triangle lists into the kit's cooked form, written to a
// caller's stream, from which the SDK later creates triangle and convex meshes
// (NxPhysicsSDK::createTriangleMesh, createConvexMesh). The cooked form is this
// kit's own; it begins with a signature and ends with a checksum, and the SDK
// refuses cooked data that is truncated or altered.
#pragma once

#include "External/PhysicsKit/NxFoundation.h"

// Byte stream the kit reads cooked data from and writes it to. Reading is const
// (a stream keeps its read position in mutable state). Values are in the machine's
// byte order. A read past the end must leave the destination unchanged.
class NxStream
{
public:
    virtual ~NxStream() {}
    virtual NxU8 readByte() const = 0;
    virtual NxU16 readWord() const = 0;
    virtual NxU32 readDword() const = 0;
    virtual NxF32 readFloat() const = 0;
    virtual NxF64 readDouble() const = 0;
    virtual void readBuffer(void* buffer, NxU32 size) const = 0;
    virtual NxStream& storeByte(NxU8 value) = 0;
    virtual NxStream& storeWord(NxU16 value) = 0;
    virtual NxStream& storeDword(NxU32 value) = 0;
    virtual NxStream& storeFloat(NxF32 value) = 0;
    virtual NxStream& storeDouble(NxF64 value) = 0;
    virtual NxStream& storeBuffer(const void* buffer, NxU32 size) = 0;
};

enum NxMeshFlags
{
    NX_MF_FLIPNORMALS = 1,       // triangles are wound the other way round
    NX_MF_16_BIT_INDICES = 2,    // indices are 16-bit instead of 32-bit
};

// A triangle list the caller owns: numVertices points (three floats each, every
// pointStrideBytes bytes) and numTriangles index triples (every
// triangleStrideBytes bytes). Used for cooking and for continuous-collision skeletons.
class NxSimpleTriangleMesh
{
public:
    NxU32 numVertices;
    NxU32 numTriangles;
    NxU32 pointStrideBytes;
    NxU32 triangleStrideBytes;
    const void* points;
    const void* triangles;
    NxU32 flags;    // NxMeshFlags

    NxSimpleTriangleMesh() { setToDefault(); }
    void setToDefault();
    // Points and triangles present, strides large enough, every index in range.
    bool isValid() const;
};

class NxTriangleMeshDesc : public NxSimpleTriangleMesh
{
};

enum NxConvexFlags
{
    NX_CF_FLIPNORMALS = 1,
    NX_CF_16_BIT_INDICES = 2,
    NX_CF_COMPUTE_CONVEX = 4,    // build the hull from the points (triangles may be absent)
};

class NxConvexMeshDesc
{
public:
    NxU32 numVertices;
    NxU32 numTriangles;
    NxU32 pointStrideBytes;
    NxU32 triangleStrideBytes;
    const void* points;
    const void* triangles;
    NxU32 flags;    // NxConvexFlags

    NxConvexMeshDesc() { setToDefault(); }
    void setToDefault();
    bool isValid() const;
};

// Meshes created by the SDK from cooked data; shapes refer to them. Released through
// the SDK; a mesh that shapes still use lives on until the last of them is released.
class NxTriangleMesh
{
public:
    virtual NxU32 getReferenceCount() const = 0;
    virtual NxU32 getNbVertices() const = 0;
    virtual NxU32 getNbTriangles() const = 0;
protected:
    virtual ~NxTriangleMesh() {}
};

class NxConvexMesh
{
public:
    virtual NxU32 getReferenceCount() const = 0;
    // Hull vertices and hull faces (polygons) after cooking.
    virtual NxU32 getNbVertices() const = 0;
    virtual NxU32 getNbPolygons() const = 0;
protected:
    virtual ~NxConvexMesh() {}
};

// A coarse triangle hull of a shape for continuous collision detection
// (NxPhysicsSDK::createCCDSkeleton); shapes refer to it through their descriptions.
class NxCCDSkeleton
{
public:
    virtual NxU32 getReferenceCount() const = 0;
protected:
    virtual ~NxCCDSkeleton() {}
};

// Starts mesh cooking; the output stream (may be null) receives cooking errors, the
// allocator is kept for the cooking's own objects. True on success; may be called
// again (it then replaces both).
bool NxInitCooking(NxUserAllocator* allocator = nullptr, NxUserOutputStream* outputStream = nullptr);
void NxCloseCooking();
// Cook into the stream (appended at its write position). False, with a report to the
// cooking's output stream, when cooking was not started or the description is unusable.
bool NxCookTriangleMesh(const NxTriangleMeshDesc& desc, NxStream& stream);
bool NxCookConvexMesh(const NxConvexMeshDesc& desc, NxStream& stream);
