// The SDK: the kit's root object. It holds the kit-wide parameters and creates
// scenes, meshes and continuous-collision skeletons.
#pragma once

#include "External/PhysicsKit/NxFoundation.h"

class NxScene;
class NxSceneDesc;
class NxStream;
class NxTriangleMesh;
class NxConvexMesh;
class NxCCDSkeleton;
class NxSimpleTriangleMesh;

// Kit-wide parameters (NxPhysicsSDK::setParameter). Any index below
// NX_PARAMS_NUM_VALUES is accepted and read back; those named here act.
enum NxParameter
{
    NX_SKIN_WIDTH = 1,                      // metres shapes may sink into each other at rest (default 0.025)
    NX_DEFAULT_SLEEP_LIN_VEL_SQUARED = 2,   // (m/s)^2 below which bodies may fall asleep (default 0.0225)
    NX_DEFAULT_SLEEP_ANG_VEL_SQUARED = 3,   // (rad/s)^2 (default 0.0196)
    NX_BOUNCE_THRESHOLD = 4,                // negative speed (m/s): slower impacts do not bounce (default -2)
    NX_MAX_ANGULAR_VELOCITY = 7,            // rad/s, default for bodies (default 7)
    NX_CONTINUOUS_CD = 8,                   // non-zero: bodies with CCD skeletons use continuous collision (default 0)
    NX_CCD_EPSILON = 73,                    // metres (default 0.01)
    NX_PARAM_98 = 98,                       // kept and read back; acts on nothing here (default 1)
    NX_PARAMS_NUM_VALUES = 99,
};

// The seven words of an SDK description. This kit sizes its storage itself and runs
// on the calling thread, so they are kept and not used.
class NxPhysicsSDKDesc
{
public:
    NxU32 memoryPageSize;
    NxU32 memoryPageCount;
    NxU32 maxConvexMeshes;
    NxU32 cookingThreadMask;
    NxU32 flags;
    NxU32 pairCacheSize;
    NxU32 threadMask;

    NxPhysicsSDKDesc() { setToDefault(); }
    void setToDefault()
    {
        memoryPageSize = 65536; memoryPageCount = 256; maxConvexMeshes = 2048; cookingThreadMask = 0;
        flags = 0x80000000u; pairCacheSize = 128; threadMask = 0xffffffffu;
    }
    bool isValid() const { return true; }
};

enum NxSDKCreateError
{
    NXCE_NO_ERROR = 0,
    NXCE_WRONG_VERSION = 1,
    NXCE_DESCRIPTOR_INVALID = 2,
};

class NxPhysicsSDK
{
public:
    // Releases the SDK with every scene, mesh and skeleton it still holds.
    virtual void release() = 0;

    // False (with a report) for an index out of range or a value the parameter refuses.
    virtual bool setParameter(NxParameter parameter, NxReal value) = 0;
    virtual NxReal getParameter(NxParameter parameter) const = 0;

    virtual NxScene* createScene(const NxSceneDesc& desc) = 0;
    virtual void releaseScene(NxScene& scene) = 0;
    virtual NxU32 getNbScenes() const = 0;

    // From data written by NxCookTriangleMesh / NxCookConvexMesh, read at the stream's
    // read position; null (with a report) for anything else.
    virtual NxTriangleMesh* createTriangleMesh(const NxStream& stream) = 0;
    virtual void releaseTriangleMesh(NxTriangleMesh& mesh) = 0;
    virtual NxConvexMesh* createConvexMesh(const NxStream& stream) = 0;
    virtual void releaseConvexMesh(NxConvexMesh& mesh) = 0;
    virtual NxCCDSkeleton* createCCDSkeleton(const NxSimpleTriangleMesh& mesh) = 0;
    virtual void releaseCCDSkeleton(NxCCDSkeleton& skeleton) = 0;

    virtual NxUserAllocator& getAllocator() = 0;
    virtual NxUserOutputStream* getOutputStream() = 0;

protected:
    virtual ~NxPhysicsSDK() {}
};

// Creates an SDK. sdkVersion must have the major and minor version of
// NX_PHYSICS_SDK_VERSION. allocator may be null (the C heap is used); outputStream
// may be null (reports are dropped). Both must outlive the SDK. Null on failure, with
// the reason in errorCode when given. Several SDKs may exist at once.
NxPhysicsSDK* NxCreatePhysicsSDK(NxU32 sdkVersion, NxUserAllocator* allocator = nullptr,
                                 NxUserOutputStream* outputStream = nullptr,
                                 const NxPhysicsSDKDesc& desc = NxPhysicsSDKDesc(),
                                 NxSDKCreateError* errorCode = nullptr);

// Test hook: sees every description createCCDSkeleton accepts, before the skeleton is
// made (the skeleton keeps no vertices to read back). Null removes it. One for all SDKs;
// set it only while no other thread creates skeletons.
using NxCCDSkeletonObserver = void (*)(const NxSimpleTriangleMesh& mesh);
void NxSetCCDSkeletonObserver(NxCCDSkeletonObserver observer);
