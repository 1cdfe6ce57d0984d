#include "Runtime/BaseClasses/Scene.h"

#include "Runtime/Camera/Culler.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <cmath>
#include <limits>
#include <unordered_set>

namespace Quarn
{
Scene::Scene(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode), m_RebuildStaticArray(false)
{
}

Scene::~Scene()
{
    NoteSceneNodeListChange();
    ClearIntermediateRenderers();
    CleanupPVS();
    // Renderers that outlive the scene (those kept across a level change)
    // give their records back and wait to enter the next scene.
    while (!m_DynamicNodes.empty())
    {
        SceneNode& node = *m_DynamicNodes.front().GetData();
        node.m_ListNode.RemoveFromList();
        if (node.m_CullInfo != nullptr)
        {
            node.m_CullInfo->m_Flags |= kCullInfoDead;
            Culler::ReleaseCullInfo(node);
        }
        if (node.m_Renderer != nullptr && node.m_Renderer->GetRendererType() != kRendererIntermediate)
            static_cast<Renderer*>(node.m_Renderer)->SetQueuedForSceneUpdate(true);
    }
    m_StaticNodes.clear();
}

void Scene::Awake(int mode)
{
    Super::Awake(mode);
    InitializePVS();
}

void Scene::AddRenderer(BaseRenderer& renderer)
{
    SceneNode& node = renderer.GetSceneNode();
    renderer.GetWorldAABB(node.m_WorldAABB);
    node.m_CullInfo = nullptr;
    node.m_Renderer = &renderer;
    node.m_Layer = renderer.GetLayer();
    m_DynamicNodes.push_back(node.m_ListNode);
    NoteSceneNodeListChange();
}

void Scene::RemoveRenderer(BaseRenderer& renderer)
{
    SceneNode& node = renderer.GetSceneNode();
    if (node.m_CullInfo != nullptr)
    {
        node.m_CullInfo->m_Flags |= kCullInfoDead;
        Culler::ReleaseCullInfo(node);
    }
    node.m_ListNode.RemoveFromList();
    NoteSceneNodeListChange();
    if (node.m_StaticIndex >= 0)
    {
        const size_t slot = static_cast<size_t>(node.m_StaticIndex);
        if (slot < m_StaticRenderers.size() && m_StaticRenderers[slot] == &node)
            m_StaticRenderers[slot] = nullptr;
        node.m_StaticIndex = -1;
    }
}

void Scene::UpdateNodeBounds(SceneNode& node)
{
    node.m_Renderer->GetWorldAABB(node.m_WorldAABB);
    if (node.m_CullInfo != nullptr)
        node.m_CullInfo->m_Flags |= kCullInfoMatrixDirty | kCullInfoBoundsDirty;
    NoteSceneNodeCullChange();
}

void Scene::UpdateNodeLayer(SceneNode& node)
{
    node.m_Layer = node.m_Renderer->GetLayer();
    NoteSceneNodeCullChange();
}

namespace
{
// How many nodes ahead the walk fetches a node; its record is fetched half
// as far ahead, once the node is in. A node's test is short: the distance
// covers a fetch from memory on a loaded machine.
const size_t kWalkAhead = 16;
} // namespace

void Scene::RefreshWalkOrder()
{
    const UInt64 changes = SceneNodeListChanges();
    if (m_WalkChanges == changes)
        return;
    m_WalkChanges = changes;
    m_StaticWalk.clear();
    m_DynamicWalk.clear();
    for (List<SceneNode>::iterator i = m_StaticNodes.begin(); i != m_StaticNodes.end(); ++i)
        m_StaticWalk.push_back(&**i);
    for (List<SceneNode>::iterator i = m_DynamicNodes.begin(); i != m_DynamicNodes.end(); ++i)
        m_DynamicWalk.push_back(&**i);
}

// IntersectAABBFrustum for the six planes at once: planes 0-3 in one group,
// 4 and 5 (the far plane, whose distance is the node's layer's) in the
// other, with two lanes that always pass. Each lane computes what the plane
// by plane test does in the same order, so the answers are the same.
struct Scene::FrustumLanes
{
    typedef float Lanes __attribute__((vector_size(16)));
    Lanes nx[2], ny[2], nz[2], ax[2], ay[2], az[2], d[2];

    explicit FrustumLanes(const Plane planes[6])
    {
        for (int lane = 0; lane < 8; ++lane)
        {
            const int group = lane / 4, at = lane % 4;
            const bool plane = lane < 6;
            const Vector3f n = plane ? planes[lane].m_Normal : Vector3f(0, 0, 0);
            nx[group][at] = n.x;
            ny[group][at] = n.y;
            nz[group][at] = n.z;
            ax[group][at] = std::fabs(n.x);
            ay[group][at] = std::fabs(n.y);
            az[group][at] = std::fabs(n.z);
            d[group][at] = plane ? planes[lane].m_Distance : std::numeric_limits<float>::max();
        }
    }

    bool Intersects(const AABB& box, float farDistance) const
    {
        const Vector3f& c = box.m_Center;
        const Vector3f& e = box.m_Extent;
        Lanes farGroup = d[1];
        farGroup[1] = farDistance;
        const Lanes near = nx[0] * c.x + ny[0] * c.y + nz[0] * c.z + d[0] + (ax[0] * e.x + ay[0] * e.y + az[0] * e.z);
        const Lanes far = nx[1] * c.x + ny[1] * c.y + nz[1] * c.z + farGroup + (ax[1] * e.x + ay[1] * e.y + az[1] * e.z);
        typedef int Mask __attribute__((vector_size(16)));
        const Mask outside = (near < 0.0f) | (far < 0.0f);
        return (outside[0] | outside[1] | outside[2] | outside[3]) == 0;
    }
};

// Inlined into the walks: it runs once per renderer per cull.
[[gnu::always_inline]] inline void Scene::VisitNode(SceneNode& node, int cell, bool checkTargets, bool intermediate, SceneNodeVisitor visitor, void* userData, Plane planes[6],
                      const FrustumLanes& lanes, UInt32 layerMask, const float layerFarDistances[32], void* argument)
{
    const int layer = node.GetLayerNumber();
    if (layer >= 32 || (layerMask & (1u << layer)) == 0)
        return;
    planes[5].m_Distance = layerFarDistances[layer];
    if (!lanes.Intersects(node.m_WorldAABB, planes[5].m_Distance))
        return;
    if (checkTargets && cell != -1 &&
        !PVSIsBoxVisible(*m_VisibilityData, cell, node.m_WorldAABB.CalculateMin(), node.m_WorldAABB.CalculateMax()))
        return;
    visitor(userData, node, planes, argument, intermediate);
}

void Scene::VisitRenderers(const Vector3f& cameraPosition, SceneNodeVisitor visitor, void* userData, Plane planes[6], UInt32 layerMask,
                           const float layerFarDistances[32], IntermediateRendererList* extra, bool useVisibilityData, void* argument)
{
    if (m_RebuildStaticArray)
    {
        m_RebuildStaticArray = false;
        RebuildStaticRendererArray();
    }
    const float farDistance = planes[5].m_Distance;
    const FrustumLanes lanes(planes);

    int cell = -1;
    if (m_VisibilityData != nullptr && useVisibilityData)
        cell = PVSFindViewCell(*m_VisibilityData, cameraPosition);

    if (cell != -1)
    {
        // The visible positions: on the stack for fewer than 2,000 bytes.
        const int count = PVSCountVisibleObjects(*m_VisibilityData, cell);
        int local[499];
        std::vector<int> heap;
        int* visible = local;
        if (static_cast<size_t>(count) * sizeof(int) >= 2000)
        {
            heap.resize(static_cast<size_t>(count));
            visible = heap.data();
        }
        const int written = PVSGetVisibleObjects(*m_VisibilityData, cell, visible);
        for (int i = 0; i < written; ++i)
        {
            const size_t position = static_cast<size_t>(visible[i]);
            if (position < m_StaticRenderers.size() && m_StaticRenderers[position] != nullptr)
                VisitNode(*m_StaticRenderers[position], cell, false, false, visitor, userData, planes, lanes, layerMask, layerFarDistances, argument);
        }
    }
    RefreshWalkOrder();
    // The walk holds the copies while it runs, so that a visitor walking the
    // scene again (a camera drawn from a handler) copies for itself instead
    // of freeing the arrays under this walk.
    std::vector<SceneNode*> staticWalk;
    std::vector<SceneNode*> dynamicWalk;
    staticWalk.swap(m_StaticWalk);
    dynamicWalk.swap(m_DynamicWalk);
    const UInt64 copied = m_WalkChanges;
    m_WalkChanges = ~UInt64(0);

    // Once a visitor links or unlinks a node (a handler destroying or
    // deactivating a renderer), later entries of the copy may be freed or out
    // of the scene: the rest of the walk follows fresh copies of the live
    // list, skipping the nodes met so far by address, never reading them.
    const auto finishLive = [&](List<SceneNode>& list, SceneNode* const* met, size_t metCount, bool checkTargets) {
        std::unordered_set<const SceneNode*> visited(met, met + metCount);
        std::vector<SceneNode*> live;
        for (bool changed = true; changed;)
        {
            changed = false;
            const UInt64 changes = SceneNodeListChanges();
            live.clear();
            for (List<SceneNode>::iterator i = list.begin(); i != list.end(); ++i)
                live.push_back(&**i);
            for (SceneNode* node : live)
            {
                if (!visited.insert(node).second)
                    continue;
                VisitNode(*node, cell, checkTargets, false, visitor, userData, planes, lanes, layerMask, layerFarDistances, argument);
                if (SceneNodeListChanges() != changes)
                {
                    changed = true;
                    break;
                }
            }
        }
    };
    const auto walk = [&](const std::vector<SceneNode*>& nodes, List<SceneNode>& list, bool checkTargets) {
        const size_t count = nodes.size();
        SceneNode* const* at = nodes.data();
        for (size_t k = 0; k < count; ++k)
        {
            if (SceneNodeListChanges() != copied) [[unlikely]]
                return finishLive(list, at, k, checkTargets);
            if (k + kWalkAhead < count)
            {
                const char* ahead = reinterpret_cast<const char*>(at[k + kWalkAhead]);
                __builtin_prefetch(ahead);
                __builtin_prefetch(ahead + sizeof(SceneNode) - 1);
            }
            if (k + kWalkAhead / 2 < count)
                __builtin_prefetch(at[k + kWalkAhead / 2]->m_CullInfo);
            VisitNode(*at[k], cell, checkTargets, false, visitor, userData, planes, lanes, layerMask, layerFarDistances, argument);
        }
    };
    if (cell == -1)
        walk(staticWalk, m_StaticNodes, false);
    walk(dynamicWalk, m_DynamicNodes, true);
    // Kept for the next walk unless a nested walk copied since (its copies
    // are as current) or the lists changed.
    if (m_WalkChanges == ~UInt64(0))
    {
        m_StaticWalk.swap(staticWalk);
        m_DynamicWalk.swap(dynamicWalk);
        if (SceneNodeListChanges() == copied)
            m_WalkChanges = copied;
    }
    VisitIntermediates(cell, visitor, userData, planes, lanes, layerMask, layerFarDistances, extra, argument);

    planes[5].m_Distance = farDistance;
}

void Scene::VisitIntermediates(int cell, SceneNodeVisitor visitor, void* userData, Plane planes[6], const FrustumLanes& lanes, UInt32 layerMask,
                               const float layerFarDistances[32], IntermediateRendererList* extra, void* argument)
{
    for (IntermediateRendererList* list : { &m_IntermediateRenderers, extra })
    {
        for (size_t i = 0; list != nullptr && i < list->Size(); ++i)
        {
            if (IntermediateRenderer* renderer = list->Get(i))
                VisitNode(renderer->GetSceneNode(), cell, true, true, visitor, userData, planes, lanes, layerMask, layerFarDistances, argument);
        }
    }
}

void Scene::VisitIntermediateRenderers(SceneNodeVisitor visitor, void* userData, Plane planes[6], UInt32 layerMask, const float layerFarDistances[32],
                                       IntermediateRendererList* extra, void* argument)
{
    if (m_IntermediateRenderers.Size() == 0 && (extra == nullptr || extra->Size() == 0))
        return;
    const float farDistance = planes[5].m_Distance;
    const FrustumLanes lanes(planes);
    VisitIntermediates(-1, visitor, userData, planes, lanes, layerMask, layerFarDistances, extra, argument);
    planes[5].m_Distance = farDistance;
}

template<class Handler>
void Scene::ForEachNodeReleasing(List<SceneNode>& list, Handler handler)
{
    NoteSceneNodeListChange();
    List<SceneNode> pending;
    pending.swap(list);
    while (!pending.empty())
    {
        SceneNode& node = *pending.front();
        list.push_back(node.m_ListNode);
        handler(node);
    }
}

void Scene::ReleaseUnusedCullInfo(UInt16 frame)
{
    // Most frames release nothing: the walk below (it relinks every node)
    // is skipped when the culler knows every record was used.
    if (Culler::AllCullInfoUsedIn(frame))
        return;
    auto release = [frame](SceneNode& node) {
        if (node.m_CullInfo != nullptr && node.m_CullInfo->m_LastUsedFrame != frame)
            Culler::ReleaseCullInfo(node);
    };
    ForEachNodeReleasing(m_StaticNodes, release);
    ForEachNodeReleasing(m_DynamicNodes, release);
}

void Scene::ReleaseAllCullInfo()
{
    auto release = [](SceneNode& node) {
        if (node.m_CullInfo != nullptr)
            Culler::ReleaseCullInfo(node);
    };
    ForEachNodeReleasing(m_StaticNodes, release);
    ForEachNodeReleasing(m_DynamicNodes, release);
}

void Scene::InitializePVS()
{
    CleanupPVS();
    PVSDecodeStatus status = kPVSNoData;
    std::string error;
    m_VisibilityData = PVSDecodeStream(m_PVSData.data(), m_PVSData.size(), m_PVSObjectsArray.size(), status, error);
    if (status == kPVSMalformed)
        ErrorStringObject("The scene's visibility data are damaged and are not used: " + error, this);
    if (m_VisibilityData != nullptr)
        m_RebuildStaticArray = true;
}

void Scene::CleanupPVS()
{
    NoteSceneNodeListChange();
    m_VisibilityData.reset();
    for (List<SceneNode>::iterator i = m_StaticNodes.begin(); i != m_StaticNodes.end(); ++i)
        (*i)->m_StaticIndex = -1;
    m_DynamicNodes.splice(m_DynamicNodes.end(), m_StaticNodes);
    m_StaticRenderers.clear();
}

void Scene::RebuildStaticRendererArray()
{
    NoteSceneNodeListChange();
    m_StaticRenderers.resize(m_PVSObjectsArray.size(), nullptr);
    for (size_t i = 0; i < m_PVSObjectsArray.size(); ++i)
    {
        Object* object = Object::IDToPointer(m_PVSObjectsArray[i].GetInstanceID());
        if (object == nullptr || !object->IsDerivedFrom(Renderer::GetClassIDStatic()))
            continue;
        SceneNode& node = static_cast<Renderer*>(object)->GetSceneNode();
        if (!node.m_ListNode.IsInList())
            continue;
        // A renderer named twice keeps only its last slot: no slot may keep
        // a node that leaving the scene would not clear.
        if (node.m_StaticIndex >= 0 && static_cast<size_t>(node.m_StaticIndex) < m_StaticRenderers.size() &&
            m_StaticRenderers[static_cast<size_t>(node.m_StaticIndex)] == &node)
            m_StaticRenderers[static_cast<size_t>(node.m_StaticIndex)] = nullptr;
        m_StaticNodes.push_back(node.m_ListNode);
        node.m_StaticIndex = static_cast<SInt32>(i);
        m_StaticRenderers[i] = &node;
    }
}

IMPLEMENT_OBJECT_CLASS(Scene)
} // namespace Quarn

Quarn::Scene* GetScene()
{
    return static_cast<Quarn::Scene*>(GetManagerFromTable(kSceneManager));
}
