/*
 * Creates the physics SDK object and owns what it hands out: scenes, triangle meshes, convex
 * meshes and CCD skeletons, one list per kind. NxCreatePhysicsSDK checks the version and
 * description before building an SdkImpl; the create methods then validate or load their input and
 * append the result to a list, where the release methods look it up again. Meshes and skeletons
 * are shared with shapes, so a release may have to wait until the last shape lets go. Scenes have
 * no such count: releaseScene deletes at once or refuses.
 */
#include "External/PhysicsKit/Source/KitSdk.h"

#include <algorithm>

#include "External/PhysicsKit/NxScene.h"
#include "External/PhysicsKit/Source/KitMesh.h"
#include "External/PhysicsKit/Source/KitScene.h"

namespace kit
{

SdkImpl::SdkImpl(NxUserAllocator* allocator, NxUserOutputStream* output, const NxPhysicsSDKDesc& desc)
    : m_Allocator(allocator ? allocator : &defaultAllocator()), m_Output(output), m_Desc(desc)
{
    // Parameters not named below start at 0.
    std::fill(std::begin(m_Parameters), std::end(m_Parameters), 0.0f);
    m_Parameters[NX_SKIN_WIDTH] = 0.025f;
    // The sleep limits are stored squared: a speed of 0.15 becomes 0.0225, and 0.14 becomes
    // 0.0196.
    m_Parameters[NX_DEFAULT_SLEEP_LIN_VEL_SQUARED] = 0.15f * 0.15f;
    m_Parameters[NX_DEFAULT_SLEEP_ANG_VEL_SQUARED] = 0.14f * 0.14f;
    m_Parameters[NX_BOUNCE_THRESHOLD] = -2;
    m_Parameters[NX_MAX_ANGULAR_VELOCITY] = 7;
    m_Parameters[NX_CONTINUOUS_CD] = 0;
    m_Parameters[NX_CCD_EPSILON] = 0.01f;
    m_Parameters[NX_PARAM_98] = 1;
    // A body falls asleep once it has been calm for the kit's sleep interval.
    gDeactivationTime = NX_SLEEP_INTERVAL;
    installCallbacks();
}

SdkImpl::~SdkImpl()
{
    // Scenes must go first. A shape gives back its mesh and skeleton through unreference when it
    // is destroyed, which needs live objects and may erase entries from the lists that the loops
    // below walk.
    for (SceneImpl* scene : m_Scenes)
        delete scene;
    for (TriangleMeshImpl* mesh : m_TriangleMeshes)
        delete mesh;
    for (ConvexMeshImpl* mesh : m_ConvexMeshes)
        delete mesh;
    for (SkeletonImpl* skeleton : m_Skeletons)
        delete skeleton;
}

void SdkImpl::release()
{
    delete this;
}

// A refused value is reported and leaves the old one in place, so the table holds finite numbers
// that getParameter can return as they are.
bool SdkImpl::setParameter(NxParameter parameter, NxReal value)
{
    // The index is checked before the array is touched, and NaN or infinity is turned away here
    // because the sign tests below would let NaN through.
    if (parameter < 0 || parameter >= NX_PARAMS_NUM_VALUES || !std::isfinite(value)) {
        KIT_REPORT(m_Output, NXE_INVALID_PARAMETER, "setParameter: parameter %d or its value is invalid", int(parameter));
        return false;
    }
    switch (parameter) {
    case NX_SKIN_WIDTH:
    case NX_DEFAULT_SLEEP_LIN_VEL_SQUARED:
    case NX_DEFAULT_SLEEP_ANG_VEL_SQUARED:
    case NX_MAX_ANGULAR_VELOCITY:
    case NX_CCD_EPSILON:
        if (value < 0) {
            KIT_REPORT(m_Output, NXE_INVALID_PARAMETER, "setParameter: parameter %d must not be negative", int(parameter));
            return false;
        }
        break;
    // The sign rule is reversed for this one: 0 and the default of -2 pass, 1 is refused.
    case NX_BOUNCE_THRESHOLD:
        if (value > 0) {
            KIT_REPORT(m_Output, NXE_INVALID_PARAMETER, "setParameter: the bounce threshold must not be positive");
            return false;
        }
        break;
    default:
        break;
    }
    m_Parameters[parameter] = value;
    return true;
}

// An index out of range reads as 0 without a report, unlike in setParameter.
NxReal SdkImpl::getParameter(NxParameter parameter) const
{
    if (parameter < 0 || parameter >= NX_PARAMS_NUM_VALUES)
        return 0;
    return m_Parameters[parameter];
}

NxScene* SdkImpl::createScene(const NxSceneDesc& desc)
{
    if (!desc.isValid()) {
        KIT_REPORT(m_Output, NXE_INVALID_PARAMETER, "createScene: invalid scene description");
        return nullptr;
    }
    SceneImpl* scene = new (m_Allocator, "NxScene") SceneImpl(*this, desc);
    if (!scene) {
        KIT_REPORT(m_Output, NXE_OUT_OF_MEMORY, "createScene: out of memory");
        return nullptr;
    }
    m_Scenes.push_back(scene);
    return scene;
}

void SdkImpl::releaseScene(NxScene& face)
{
    SceneImpl* scene = static_cast<SceneImpl*>(&face);
    // The pointer is only compared until it is found in the list, so a scene of another SDK is
    // reported without being used.
    auto it = std::find(m_Scenes.begin(), m_Scenes.end(), scene);
    if (it == m_Scenes.end()) {
        KIT_REPORT(m_Output, NXE_INVALID_PARAMETER, "releaseScene: not a scene of this SDK");
        return;
    }
    // Deleting the scene during one of its own reports would destroy it under the code that is
    // still running in it.
    if (scene->dispatching()) {
        KIT_REPORT(m_Output, NXE_INVALID_OPERATION, "releaseScene: called from a report of that scene");
        return;
    }
    m_Scenes.erase(it);
    delete scene;
}

NxTriangleMesh* SdkImpl::createTriangleMesh(const NxStream& stream)
{
    TriangleMeshImpl* mesh = loadTriangleMesh(stream, m_Allocator, m_Output);
    // A failed load is passed on to the caller as null but kept off the list, so the destructor
    // and the lookups meet real meshes only.
    if (mesh)
        m_TriangleMeshes.push_back(mesh);
    return mesh;
}

NxConvexMesh* SdkImpl::createConvexMesh(const NxStream& stream)
{
    ConvexMeshImpl* mesh = loadConvexMesh(stream, m_Allocator, m_Output);
    if (mesh)
        m_ConvexMeshes.push_back(mesh);
    return mesh;
}

namespace {
// One observer for the whole process, shared by all SDK objects; null means that nobody listens.
NxCCDSkeletonObserver gSkeletonObserver = nullptr;
}  // namespace

NxCCDSkeleton* SdkImpl::createCCDSkeleton(const NxSimpleTriangleMesh& mesh)
{
    if (!mesh.isValid()) {
        KIT_REPORT(m_Output, NXE_INVALID_PARAMETER, "createCCDSkeleton: invalid mesh");
        return nullptr;
    }
    // The observer sees the caller's mesh after validation but before the skeleton exists, so it
    // is told even if the allocation below fails.
    if (gSkeletonObserver)
        gSkeletonObserver(mesh);
    std::vector<btVector3> vertices;
    std::vector<unsigned> indices;
    readTriangleList(mesh, vertices, indices);
    SkeletonImpl* skeleton = new (m_Allocator, "NxCCDSkeleton") SkeletonImpl(std::move(vertices));
    if (skeleton)
        m_Skeletons.push_back(skeleton);
    return skeleton;
}

// Takes the entry off its list before deleting, so that the SDK destructor does not delete the
// mesh a second time.
template <class Mesh>
void SdkImpl::dropMesh(std::vector<Mesh*>& list, Mesh* mesh)
{
    auto it = std::find(list.begin(), list.end(), mesh);
    if (it != list.end())
        list.erase(it);
    delete mesh;
}

template <class Mesh>
void SdkImpl::releaseMesh(std::vector<Mesh*>& list, Mesh* mesh)
{
    if (std::find(list.begin(), list.end(), mesh) == list.end())
        return;
    // While shapes still use the mesh it stays alive and on the list; the unreference call that
    // drops the last use then frees it.
    if (mesh->markReleased())
        dropMesh(list, mesh);
}

void SdkImpl::releaseTriangleMesh(NxTriangleMesh& face)
{
    releaseMesh(m_TriangleMeshes, static_cast<TriangleMeshImpl*>(&face));
}

void SdkImpl::releaseConvexMesh(NxConvexMesh& face)
{
    releaseMesh(m_ConvexMeshes, static_cast<ConvexMeshImpl*>(&face));
}

void SdkImpl::releaseCCDSkeleton(NxCCDSkeleton& face)
{
    releaseMesh(m_Skeletons, static_cast<SkeletonImpl*>(&face));
}

// Dropping the last reference is not enough by itself: a mesh the caller has not released stays on
// the list for new shapes.
void SdkImpl::unreference(TriangleMeshImpl* mesh)
{
    if (mesh->removeRef())
        dropMesh(m_TriangleMeshes, mesh);
}

void SdkImpl::unreference(ConvexMeshImpl* mesh)
{
    if (mesh->removeRef())
        dropMesh(m_ConvexMeshes, mesh);
}

void SdkImpl::unreference(SkeletonImpl* skeleton)
{
    if (skeleton->removeRef())
        dropMesh(m_Skeletons, skeleton);
}

}  // namespace kit

using namespace kit;

NxPhysicsSDK* NxCreatePhysicsSDK(NxU32 sdkVersion, NxUserAllocator* allocator, NxUserOutputStream* outputStream,
                                 const NxPhysicsSDKDesc& desc, NxSDKCreateError* errorCode)
{
    // Only the upper 16 bits have to agree: 0x00010002 and 0x00010007 both shift down to 1 and
    // count as compatible.
    if ((sdkVersion >> 16) != (NX_PHYSICS_SDK_VERSION >> 16)) {
        KIT_REPORT(outputStream, NXE_INVALID_PARAMETER, "NxCreatePhysicsSDK: version 0x%08x asked, 0x%08x offered", sdkVersion, NX_PHYSICS_SDK_VERSION);
        if (errorCode)
            *errorCode = NXCE_WRONG_VERSION;
        return nullptr;
    }
    if (!desc.isValid()) {
        if (errorCode)
            *errorCode = NXCE_DESCRIPTOR_INVALID;
        return nullptr;
    }
    SdkImpl* sdk = new (allocator, "NxPhysicsSDK") SdkImpl(allocator, outputStream, desc);
    if (errorCode)
        *errorCode = sdk ? NXCE_NO_ERROR : NXCE_DESCRIPTOR_INVALID;
    return sdk;
}

// Replaces the previous observer for every SDK object; passing null stops the notifications.
void NxSetCCDSkeletonObserver(NxCCDSkeletonObserver observer)
{
    kit::gSkeletonObserver = observer;
}
