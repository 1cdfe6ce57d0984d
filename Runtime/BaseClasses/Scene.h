#pragma once

// The scene: the level manager that holds every renderer currently in the
// level, for the cameras' culling.
//
// Renderers add and remove themselves and keep their bounds and layer current
// in their scene node (SceneNode.h). Renderers named by the level's visibility
// data (PVSVisibilityData.h) sit in the static list and in the static array at
// their index of "m_PVSObjectsArray"; every other renderer sits in the dynamic
// list. A visit hands the culler every node that passes the layer mask, the
// per-layer far distance and the frustum; with visibility data, static
// renderers that cannot be seen from the camera's view cell are skipped before
// any bounds test and dynamic ones are tested against the target cells.
//
// Main thread only, without locks; a visit callback must not add nodes to or
// remove nodes from the scene.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/PVSVisibilityData.h"
#include "Runtime/BaseClasses/SceneNode.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Math/Intersection.h"
#include "Runtime/Utilities/LinkedList.h"

#include <vector>

class BaseRenderer;
class Renderer;

// Called by a visit for each node that passed. planes are the visit's six
// planes with the far plane set to the node's layer distance; intermediate is
// true for the entries of the intermediate and the extra list.
typedef void (*SceneNodeVisitor)(void* userData, SceneNode& node, const Plane* planes, void* argument, bool intermediate);

namespace Quarn
{
class Scene : public LevelGameManager
{
    DECLARE_OBJECT_CLASS(Scene, LevelGameManager, 29)
public:
    Scene(BaseAllocator* allocator, ObjectCreationMode mode);

    // "m_PVSData" (the encoded visibility data), then "m_PVSObjectsArray".
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Decodes the visibility data (InitializePVS).
    void Awake(int mode) override;

    // ---- Renderers entering, changing and leaving ----

    // Fills the renderer's node (world bounds, no cull info, back pointer,
    // layer) and appends it to the dynamic list.
    void AddRenderer(BaseRenderer& renderer);
    // Has the culler release the node's cull record (marked dead first, so the
    // renderer hears nothing), unlinks the node and clears its static slot.
    void RemoveRenderer(BaseRenderer& renderer);
    // Refreshes the node's bounds; a cull record gets its matrix and bounds
    // marked dirty.
    void UpdateNodeBounds(SceneNode& node);
    void UpdateNodeLayer(SceneNode& node);

    // ---- Culling ----

    // Hands visitor every node that passes: first the static renderers (those
    // visible from the camera's view cell when visibility data exist and
    // useVisibilityData is set, else all of them), then the dynamic list, the
    // intermediate renderers and extra (may be null). A node passes when its
    // layer is in layerMask and its bounds meet the six planes with the far
    // plane (index 5) moved to layerFarDistances[layer] (a plane distance);
    // with a view cell, the dynamic, intermediate and extra nodes must also be
    // visible through the target cells. planes are restored before returning.
    void VisitRenderers(const Vector3f& cameraPosition, SceneNodeVisitor visitor, void* userData, Plane planes[6], UInt32 layerMask,
                        const float layerFarDistances[32], IntermediateRendererList* extra, bool useVisibilityData, void* argument);

    // The end of VisitRenderers alone: the intermediate renderers and extra
    // that pass, for a caller that knows what the rest of a visit would
    // find. Only for visits that use no visibility data.
    void VisitIntermediateRenderers(SceneNodeVisitor visitor, void* userData, Plane planes[6], UInt32 layerMask, const float layerFarDistances[32],
                                    IntermediateRendererList* extra, void* argument);
    // Whether a visit asked to use visibility data would use them (the
    // answer then depends on the camera's position, not only its planes).
    bool UsesVisibilityData(bool useVisibilityData) const { return useVisibilityData && m_VisibilityData != nullptr; }

    // Releases the cull records that were not used in frame, static list first.
    void ReleaseUnusedCullInfo(UInt16 frame);
    // Releases every cull record.
    void ReleaseAllCullInfo();

    // ---- Renderers of one frame ----

    IntermediateRendererList& GetIntermediateRenderers() { return m_IntermediateRenderers; }
    // Destroys the intermediate renderers; once per frame.
    void ClearIntermediateRenderers() { m_IntermediateRenderers.ClearFrom(0); }

    // ---- Visibility data ----

    // Drops any decoded data, then decodes "m_PVSData" when it holds data of
    // the current version; damaged data are refused with an error and the
    // scene culls without. The static array is rebuilt at the next visit.
    void InitializePVS();
    // Frees the decoded data and moves every static node to the end of the
    // dynamic list; the static array becomes empty.
    void CleanupPVS();
    // Sizes the static array to "m_PVSObjectsArray" and moves each named
    // renderer that is loaded and in the scene into the static list at its index.
    void RebuildStaticRendererArray();

    // The encoded data and the renderers they name, as read from the level.
    std::vector<UInt8>& GetPVSData() { return m_PVSData; }
    std::vector<PPtr<Renderer>>& GetPVSObjectsArray() { return m_PVSObjectsArray; }
    // Null without usable visibility data.
    const PVSVisibilityData* GetVisibilityData() const { return m_VisibilityData.get(); }
    const std::vector<SceneNode*>& GetStaticRenderers() const { return m_StaticRenderers; }
    size_t GetDynamicNodeCount() const { return m_DynamicNodes.size(); }
    size_t GetStaticNodeCount() const { return m_StaticNodes.size(); }

protected:
    // Clears the intermediate renderers, drops the visibility data and leaves
    // every renderer out of the scene (unlinked, not static); the renderers stay.
    ~Scene() override;

private:
    // The planes of one walk laid out for testing four at a time.
    struct FrustumLanes;
    // One node's tests and the call; checkTargets asks for the target-cell test.
    void VisitNode(SceneNode& node, int cell, bool checkTargets, bool intermediate, SceneNodeVisitor visitor, void* userData, Plane planes[6],
                   const FrustumLanes& lanes, UInt32 layerMask, const float layerFarDistances[32], void* argument);
    void VisitIntermediates(int cell, SceneNodeVisitor visitor, void* userData, Plane planes[6], const FrustumLanes& lanes, UInt32 layerMask,
                            const float layerFarDistances[32], IntermediateRendererList* extra, void* argument);
    // The release walk: each node goes back to the list before it is handled,
    // so the handler may unlink it.
    template<class Handler>
    static void ForEachNodeReleasing(List<SceneNode>& list, Handler handler);
    // Copies both lists into the walk arrays when a node was linked or
    // unlinked anywhere since the last copy (gSceneNodeListChanges).
    void RefreshWalkOrder();

    IntermediateRendererList m_IntermediateRenderers;
    // Index = position in m_PVSObjectsArray; null where that renderer is not
    // loaded, not a renderer or not in the scene.
    std::vector<SceneNode*> m_StaticRenderers;
    std::vector<PPtr<Renderer>> m_PVSObjectsArray;
    List<SceneNode> m_DynamicNodes;
    List<SceneNode> m_StaticNodes;
    // The two lists in their order, for the walk: following the links goes
    // from renderer to renderer with each step waiting on the last, while an
    // array lets the walk fetch nodes well ahead.
    std::vector<SceneNode*> m_StaticWalk;
    std::vector<SceneNode*> m_DynamicWalk;
    UInt64 m_WalkChanges = ~UInt64(0);
    std::vector<UInt8> m_PVSData;
    PVSVisibilityDataPtr m_VisibilityData;
    bool m_RebuildStaticArray;
};

template<class TransferFunction>
void Scene::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_PVSData);
    TRANSFER(m_PVSObjectsArray);
}
} // namespace Quarn

// The scene of the loaded level (manager-table slot 17), or null.
Quarn::Scene* GetScene();
