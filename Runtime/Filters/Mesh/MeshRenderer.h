#pragma once

// The renderer that draws a mesh: material slot i draws subset i (or the
// statically batched subset of slot i) of the mesh that the game object's
// mesh filter, or the text mesh generator, hands it. It stores nothing of its
// own beyond the Renderer's fields.
//
// Under a non-uniform scale it draws a hidden copy of the mesh with
// pre-scaled vertices, made, refreshed and dropped lazily at draw time, so the
// device only ever receives rotation, uniform scale and translation.
//
// The renderer links itself into its mesh's user list and follows the mesh's
// changes and deletion. Main thread.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Filters/Mesh/Mesh.h"

#include <cstdint>
#include <memory>

class ChannelBindings;
struct MeshBatchEntry;
struct PropertyOverrideList;

class MeshRenderer : public Renderer
{
    DECLARE_OBJECT_CLASS(MeshRenderer, Renderer, 23)
public:
    MeshRenderer(BaseAllocator* allocator, ObjectCreationMode mode);

    // The Renderer's awake, then the mesh is resolved and linked.
    void Awake(int mode) override;

    // ---- BaseRenderer ----
    // Draws subset (clamped to the last submesh) of the mesh used.
    void Render(int subsetIndex, const ChannelBindings& channels) override;
    // Puts the per-renderer property values over the slot's material; false
    // without any.
    bool ApplyCustomProperties(int materialSlot) override;
    // The mesh's bounds (of the subsets drawn, when statically batched); zero
    // without a mesh.
    void GetLocalAABB(AABB& result) override;
    int GetStaticBatchMesh() const override;

    PPtr<Mesh> GetSharedMesh() const { return m_SharedMesh; }
    void SetSharedMesh(PPtr<Mesh> mesh);
    // Resolves the shared mesh; a new one is linked and the scaled copy is
    // re-examined at the next draw.
    void UpdateCachedMesh();
    Mesh* GetCachedMesh() const { return m_CachedMesh; }
    // The mesh to draw: the cached mesh, or its pre-scaled copy under a
    // non-uniform scale. Null without a mesh.
    Mesh* GetMeshUsed();
    // The pre-scaled copy, for tests; null when there is none.
    Mesh* GetScaledMesh() const { return m_ScaledMesh != nullptr ? m_ScaledMesh->mesh : nullptr; }

    // Per-renderer property values (null: none); the renderer owns them.
    void SetPropertyOverrides(std::unique_ptr<PropertyOverrideList> overrides);

    // Draws count entries that share a material pass, consumed from the front
    // in runs: statically batched renderers of one combined mesh through one
    // index list over it, small meshes (with the build setting
    // "enableDynamicBatching") through one vertex buffer transformed on the
    // processor, the rest one by one with their own matrices. The render
    // loop's batcher (Runtime/Camera/BatchRenderer.h) calls it as a run ends.
    static void RenderMultiple(const MeshBatchEntry* entries, int count, const ChannelBindings& channels);
    // RenderMultiple keeps each dynamic batch it builds and, while the same
    // entries draw the same meshes through the same matrices, copies it
    // rather than building it again. Drops every batch kept (for tests).
    static void ForgetBuiltBatches();

    // Message handlers.
    void TransformChanged(int changeMask);
    void DidModifyMeshBounds();
    void DidDeleteMesh();
    void DidModifyMesh();
    static void InitializeClass();

protected:
    ~MeshRenderer() override;

private:
    struct ScaledMesh
    {
        Matrix4x4f matrix;
        Mesh* mesh;
    };
    void DeleteScaledMesh();
    // GetMeshUsed without telling the cull record.
    Mesh* FindMeshUsed();
    // The cull record's mesh may no longer be the one drawn.
    void ForgetRecordMesh();

    ListNode<Object> m_MeshUserNode;
    Mesh* m_CachedMesh = nullptr;
    PPtr<Mesh> m_SharedMesh;
    std::unique_ptr<PropertyOverrideList> m_PropertyOverrides;
    std::unique_ptr<ScaledMesh> m_ScaledMesh;
    bool m_ScaledMeshDirty = true;
    bool m_MeshChanged = false;
};
