#pragma once

// The renderer side shared by every kind of renderer: the scene node through
// which the scene culls it, and the bounds and layer that the scene copies
// into that node. Renderers that are components (Renderer) and the renderers
// that live for one frame only (IntermediateRenderer) both derive from it.
// Main thread.

#include "Runtime/BaseClasses/SceneNode.h"
#include "Runtime/Math/AABB.h"

class BaseRenderer
{
public:
    BaseRenderer() = default;
    BaseRenderer(const BaseRenderer&) = delete;
    BaseRenderer& operator=(const BaseRenderer&) = delete;

    // The layer culling sorts the renderer by, 0 to 31.
    virtual int GetLayer() const = 0;
    // The bounds in the renderer's own space.
    virtual void GetLocalAABB(AABB& result) = 0;
    // The bounds in world space.
    virtual void GetWorldAABB(AABB& result) = 0;
    // The culler dropped the renderer's cull record without it being gone
    // from the scene: it is no longer seen by any camera.
    virtual void RendererBecameInvisible() {}

    SceneNode& GetSceneNode() { return m_SceneNode; }
    const SceneNode& GetSceneNode() const { return m_SceneNode; }

protected:
    // A renderer still in the scene leaves it, so that the scene keeps no
    // pointer to it.
    virtual ~BaseRenderer();

private:
    SceneNode m_SceneNode;
};
