/*
 * Declares the SDK object behind NxPhysicsSDK, which doubles as the shared context for scenes and
 * shapes: they reach the allocator, the report stream and the parameters through its plain
 * accessors. It holds owning lists of what it created, and shapes hand shared meshes and skeletons
 * back through unreference.
 */
#pragma once

#include <vector>

#include "External/PhysicsKit/NxPhysicsSDK.h"
#include "External/PhysicsKit/Source/KitCommon.h"

namespace kit
{

class SdkImpl final : public NxPhysicsSDK, public KitObject
{
public:
    SdkImpl(NxUserAllocator* allocator, NxUserOutputStream* output, const NxPhysicsSDKDesc& desc);
    ~SdkImpl() override;

    void release() override;
    bool setParameter(NxParameter parameter, NxReal value) override;
    NxReal getParameter(NxParameter parameter) const override;
    NxScene* createScene(const NxSceneDesc& desc) override;
    void releaseScene(NxScene& scene) override;
    NxU32 getNbScenes() const override { return NxU32(m_Scenes.size()); }
    NxTriangleMesh* createTriangleMesh(const NxStream& stream) override;
    void releaseTriangleMesh(NxTriangleMesh& mesh) override;
    NxConvexMesh* createConvexMesh(const NxStream& stream) override;
    void releaseConvexMesh(NxConvexMesh& mesh) override;
    NxCCDSkeleton* createCCDSkeleton(const NxSimpleTriangleMesh& mesh) override;
    void releaseCCDSkeleton(NxCCDSkeleton& skeleton) override;
    NxUserAllocator& getAllocator() override { return *m_Allocator; }
    NxUserOutputStream* getOutputStream() override { return m_Output; }

    NxUserAllocator* allocator() const { return m_Allocator; }
    NxUserOutputStream* output() const { return m_Output; }
    // No range check, unlike getParameter: the caller must pass an index below
    // NX_PARAMS_NUM_VALUES.
    NxReal parameter(NxParameter p) const { return m_Parameters[p]; }
    // A shape let go of a shared mesh; frees it when the SDK released it already.
    void unreference(TriangleMeshImpl* mesh);
    void unreference(ConvexMeshImpl* mesh);
    void unreference(SkeletonImpl* skeleton);

private:
    template <class Mesh> void dropMesh(std::vector<Mesh*>& list, Mesh* mesh);
    // The caller's release: ignored for a mesh the SDK does not hold; frees it once no shape uses it.
    template <class Mesh> void releaseMesh(std::vector<Mesh*>& list, Mesh* mesh);

    // Not null once constructed, because the constructor puts the default allocator in place of
    // null; getAllocator relies on that.
    NxUserAllocator* m_Allocator;
    NxUserOutputStream* m_Output;
    NxPhysicsSDKDesc m_Desc;
    NxReal m_Parameters[NX_PARAMS_NUM_VALUES];
    std::vector<SceneImpl*> m_Scenes;
    // A mesh the caller has released stays listed here while shapes still refer to it.
    std::vector<TriangleMeshImpl*> m_TriangleMeshes;
    std::vector<ConvexMeshImpl*> m_ConvexMeshes;
    std::vector<SkeletonImpl*> m_Skeletons;
};

}  // namespace kit
