#pragma once

// Renderers that exist for one frame only (meshes drawn straight from a
// script call): fixed world bounds and layer, kept in a list that the scene
// visits beside its own and empties once per frame. Main thread.

#include "Runtime/Camera/BaseRenderer.h"

#include <cstddef>
#include <memory>
#include <vector>

class IntermediateRenderer : public BaseRenderer
{
public:
    IntermediateRenderer(const AABB& worldBounds, int layer) : m_WorldBounds(worldBounds), m_Layer(layer) {}
    ~IntermediateRenderer() override = default;

    int GetLayer() const override { return m_Layer; }
    // Drawn in world space: the local bounds are the world bounds.
    void GetLocalAABB(AABB& result) override { result = m_WorldBounds; }
    void GetWorldAABB(AABB& result) override { result = m_WorldBounds; }

private:
    AABB m_WorldBounds;
    int m_Layer;
};

class IntermediateRendererList
{
public:
    IntermediateRendererList() = default;
    IntermediateRendererList(const IntermediateRendererList&) = delete;
    IntermediateRendererList& operator=(const IntermediateRendererList&) = delete;

    // Takes ownership of renderer and fills its node (bounds, layer, back pointer).
    void Add(std::unique_ptr<IntermediateRenderer> renderer);
    size_t Size() const { return m_Renderers.size(); }
    SceneNode& GetNode(size_t index) { return m_Renderers[index]->GetSceneNode(); }
    const SceneNode& GetNode(size_t index) const { return m_Renderers[index]->GetSceneNode(); }
    // Destroys the renderers from index on and shrinks the list to index.
    void ClearFrom(size_t index);

private:
    std::vector<std::unique_ptr<IntermediateRenderer>> m_Renderers;
};
