#pragma once

// Renderers that exist for one frame only: fixed world bounds, layer and
// matrix, drawn by one camera (the camera's list) or by every camera (the
// scene's list), and destroyed when their list is cleared. Each owns its cull
// record, made with it, so culling offers it without acquiring one. Their
// memory comes from a fixed-size pool named "IntermediateRenderer". Main
// thread.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Filters/Mesh/Mesh.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace Quarn
{
class Material;
}

class IntermediateRenderer : public BaseRenderer
{
public:
    // Bounds in world space; the matrix places the geometry.
    IntermediateRenderer(const AABB& worldBounds, int layer, const Matrix4x4f& matrix = Matrix4x4f::identity,
                         PPtr<Quarn::Material> material = PPtr<Quarn::Material>());
    ~IntermediateRenderer() override;

    // Every one-frame renderer, of whatever kind, lives in one pool block;
    // null (logged) when the kind is larger or there is no memory.
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* memory);
    static constexpr size_t kPoolBlockSize = 384;

    // Draws nothing: a renderer that only occupies its bounds.
    void Render(int subsetIndex, const ChannelBindings& channels) override;
    int GetLayer() const override { return m_Layer; }
    void GetLocalAABB(AABB& result) override { result = m_CullInfo.m_LocalAABB; }
    void GetWorldAABB(AABB& result) override { result = m_WorldBounds; }
    int GetMaterialCount() const override { return 1; }
    PPtr<Quarn::Material> GetMaterial(int) const override { return m_Material; }

private:
    AABB m_WorldBounds;
    RendererCullInfo m_CullInfo;
    PPtr<Quarn::Material> m_Material;
    int m_Layer;
};

// A mesh drawn for one frame. The mesh tells it when it is destroyed; it then
// draws nothing.
class MeshIntermediateRenderer : public IntermediateRenderer, public MeshListener
{
public:
    MeshIntermediateRenderer(const Matrix4x4f& matrix, Mesh* mesh, PPtr<Quarn::Material> material, int subset, int layer);
    ~MeshIntermediateRenderer() override;

    void Render(int subsetIndex, const ChannelBindings& channels) override;
    int GetSubsetIndex(int) const override { return m_Subset; }
    void OnMeshDestroyed() override { m_Mesh = nullptr; }
    void OnMeshBoundsChanged() override {}

    Mesh* GetMesh() const { return m_Mesh; }

private:
    Mesh* m_Mesh;
    int m_Subset;
};

class IntermediateRendererList
{
public:
    IntermediateRendererList() = default;
    ~IntermediateRendererList() { ClearFrom(0); }
    IntermediateRendererList(const IntermediateRendererList&) = delete;
    IntermediateRendererList& operator=(const IntermediateRendererList&) = delete;

    // Takes ownership of renderer and fills its node (bounds, layer, back
    // pointer); a null renderer takes a slot that is skipped.
    void Add(std::unique_ptr<IntermediateRenderer> renderer);
    size_t Size() const { return m_Renderers.size(); }
    IntermediateRenderer* Get(size_t index) const { return m_Renderers[index]; }
    // Destroys the renderers from index on (null entries skipped) and
    // shrinks the list to index.
    void ClearFrom(size_t index);

private:
    std::vector<IntermediateRenderer*> m_Renderers;
};
