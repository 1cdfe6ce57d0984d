#pragma once

// The renderer side shared by every kind of renderer: the scene node through
// which the scene culls it, and the bounds and layer that the scene copies
// into that node. Renderers that are components (Renderer) and the renderers
// that live for one frame only (IntermediateRenderer) both derive from it.
// Main thread.

#include "Runtime/BaseClasses/SceneNode.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Serialize/SerializeTypes.h"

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

    // The lightmap the renderer uses: an index into the level's lightmap list
    // (LightmapSettings), or -1 for none (stored as the byte 255; 254 also
    // means none).
    int GetLightmapIndex() const { return m_LightmapIndex == 255 ? -1 : m_LightmapIndex; }
    // -1 or 0 to 255; anything larger stores none and logs
    // "Lightmap index must be less than 256".
    void SetLightmapIndex(int index);
    // Whether the stored index names a lightmap (below 254).
    bool IsLightmapped() const { return m_LightmapIndex < 254; }
    // The stored byte, for the renderers' transfer functions.
    UInt8& GetLightmapIndexByte() { return m_LightmapIndex; }

    SceneNode& GetSceneNode() { return m_SceneNode; }
    const SceneNode& GetSceneNode() const { return m_SceneNode; }

protected:
    // A renderer still in the scene leaves it, so that the scene keeps no
    // pointer to it.
    virtual ~BaseRenderer();

private:
    SceneNode m_SceneNode;
    UInt8 m_LightmapIndex = 255;
};
