#pragma once

// The scene's record of one renderer, embedded in the renderer's BaseRenderer
// side: what culling needs without touching the renderer. The renderer hands
// it to the scene when it enters, changes and leaves (Scene.h). Main thread.

#include "Runtime/Math/AABB.h"
#include "Runtime/Serialize/SerializeTypes.h"
#include "Runtime/Utilities/LinkedList.h"

#include <atomic>

class BaseRenderer;
struct RendererCullInfo;

// Counts the changes to the scene lists: every link or unlink of a node,
// whoever makes it. A walk order a scene copied from its lists at one count
// is current while the count stays. Atomic because a renderer whose load
// failed is destroyed on the loading thread; relaxed, because only the
// change matters, not what was written before it.
inline std::atomic<UInt64> gSceneNodeListChanges{ 0 };

inline void NoteSceneNodeListChange()
{
    gSceneNodeListChanges.fetch_add(1, std::memory_order_relaxed);
}

inline UInt64 SceneNodeListChanges()
{
    return gSceneNodeListChanges.load(std::memory_order_relaxed);
}

// Counts the changes to what a cull reads of a node besides the lists: its
// bounds, its layer, the release of its cull record and what that record
// asks of the cull (refreshing, "OnWillRenderObject"). Records are made
// only by culls, which read the count once they are done. A camera that
// culls again through the same planes while neither count moved finds what
// it found before, and reuses that.
inline std::atomic<UInt64> gSceneNodeCullChanges{ 0 };

inline void NoteSceneNodeCullChange()
{
    gSceneNodeCullChanges.fetch_add(1, std::memory_order_relaxed);
}

inline UInt64 SceneNodeCullChanges()
{
    return gSceneNodeCullChanges.load(std::memory_order_relaxed);
}

struct SceneNode
{
    SceneNode() : m_ListNode(this) {}
    // The list node unlinks itself after this.
    ~SceneNode()
    {
        if (m_ListNode.IsInList())
            NoteSceneNodeListChange();
    }
    SceneNode(const SceneNode&) = delete;
    SceneNode& operator=(const SceneNode&) = delete;

    // Only the low byte of the layer field is a layer number.
    int GetLayerNumber() const { return m_Layer & 0xFF; }

    // Copied from BaseRenderer::GetWorldAABB.
    AABB m_WorldAABB;
    // The culler's record of the renderer, owned by the culler; null until the
    // culler first meets the renderer.
    RendererCullInfo* m_CullInfo = nullptr;
    BaseRenderer* m_Renderer = nullptr;
    // Copied from BaseRenderer::GetLayer.
    SInt32 m_Layer = 0;
    // Linked into the scene's dynamic or static list while the renderer is in
    // the scene; unlinked otherwise.
    ListNode<SceneNode> m_ListNode;
    // The renderer's slot in the scene's static array, -1 when not static.
    SInt32 m_StaticIndex = -1;
};
