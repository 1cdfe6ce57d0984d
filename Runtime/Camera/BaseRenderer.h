#pragma once

// What culling and the render loop see of everything they draw.
//
// BaseRenderer is the drawing side of a renderer: the scene node that the
// scene culls, the renderer's kind and lightmap data, and the virtual
// interface through which culling asks for bounds and matrices and the render
// loop asks for materials and subsets and makes it draw. Renderer components
// (Renderer.h) and the renderers that live for one frame only
// (IntermediateRenderer.h) derive from it.
//
// A renderer that a camera's culling finds gets a RendererCullInfo, which
// caches its world matrix and bounds while it stays known to culling (the
// record's life is in Culler.h). Renderable and CameraRenderable let other
// objects take part in drawing: at a render queue position, or before and
// after a camera's scene.
//
// Main thread.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/SceneNode.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Serialize/SerializeTypes.h"

#include <cstddef>

class ChannelBindings;
class Mesh;
namespace Quarn
{
class Material;
}

// The renderer kinds, stored in the BaseRenderer part.
enum RendererType
{
    kRendererIntermediate = 0, // a one-frame renderer
    kRendererMesh = 1,
    kRendererSkinnedMesh = 2,
    kRendererParticle = 4,
    kRendererTrail = 5,
    kRendererLine = 6,
};

// Bits of RendererCullInfo::m_Flags.
enum RendererCullInfoFlags
{
    // The renderer is leaving the scene: releasing the record tells it
    // nothing (whoever removes it reports the invisibility).
    kCullInfoDead = 2,
    kCullInfoMatrixDirty = 4,
    kCullInfoBoundsDirty = 8,
    // The renderer's materials, lightmap or per-renderer properties changed:
    // the record's copy of them (RendererCullInfo::m_DrawFlags) is stale.
    kCullInfoDrawDirty = 16,
};

// Bits of RendererCullInfo::m_DrawFlags.
enum
{
    // The copy below was filled by the renderer (one-frame renderers never
    // fill it: the render list asks them each time).
    kDrawInfoFilled = 1,
    // A mesh renderer: the batcher may hold it back.
    kDrawInfoMesh = 2,
    // No lightmap, the default lightmap tiling and no per-renderer
    // properties: drawing needs nothing else from the renderer.
    kDrawInfoPlain = 4,
    // A renderer component with one material slot, not statically batched:
    // m_MaterialID names the slot's material and the subset is 0.
    kDrawInfoOneMaterial = 8,
};

// Bits of BaseRenderer::UpdateTransformInfo's flags.
enum
{
    kUpdateCullInfoMatrix = 4,
    kUpdateCullInfoBounds = 8,
};

// The culler's record of one renderer it found. What every cull touches
// comes first. A released record's first bytes hold the pool's free-list
// link; the node pointer, cleared on release, lies behind them and stays
// readable as null (a camera's visible list may still name a record that a
// script released during the render).
struct RendererCullInfo
{
    UInt16 m_Flags = 0;
    // The frame in which culling last found the renderer (wraps at 16 bits).
    UInt16 m_LastUsedFrame = 0;
    // Non-zero when the game object's scripts want "OnWillRenderObject".
    UInt16 m_NeedsWillRender = 0;
    // TransformScaleKind bits of the hierarchy: 2 uniform, 4 non-uniform,
    // 8 mirrored.
    UInt16 m_TransformType = 0;
    SceneNode* m_Node = nullptr;
    // What the render list and the drawing loop read of the renderer, kept
    // beside the record's other per-frame fields so that they need not visit
    // the renderer (spread over several cache lines) each frame. Filled when
    // the record is made and again after the renderer marks it stale.
    BaseRenderer* m_Renderer = nullptr;
    // The node's world bounds centre, refreshed with the bounds.
    Vector3f m_Center { 0.0f, 0.0f, 0.0f };
    int m_MaterialID = 0;
    SInt16 m_LightmapIndex = -1;
    UInt8 m_DrawFlags = 0;
    // The mesh a mesh renderer that is not statically batched last said it
    // draws, so that a batch need not ask each renderer; null when not known
    // (then the renderer is asked). Forgotten whenever that answer may change.
    Mesh* m_Mesh = nullptr;
    // The world matrix with the hierarchy's uniform scale folded in; without
    // scale when the hierarchy has non-uniform scale.
    Matrix4x4f m_WorldMatrix;
    float m_InvScale = 1.0f;
    // The local bounds in the space of m_WorldMatrix (scaled first when the
    // hierarchy has non-uniform scale).
    AABB m_LocalAABB;
};
static_assert(offsetof(RendererCullInfo, m_Node) >= sizeof(void*), "the free-list link leaves the node pointer alone");

class BaseRenderer
{
public:
    explicit BaseRenderer(RendererType type) : m_RendererType(static_cast<UInt8>(type)) {}
    BaseRenderer(const BaseRenderer&) = delete;
    BaseRenderer& operator=(const BaseRenderer&) = delete;

    // ---- What the render loop asks ----

    // Draws one subset with the vertex channels of the pass set up before.
    virtual void Render(int subsetIndex, const ChannelBindings& channels) = 0;
    // Puts per-renderer property values over the material of slot before a
    // pass; whether it did (then the pass set-up cannot be shared). A renderer
    // that overrides this sets m_HasCustomProperties while it has values, or
    // the vertex-lit loop never asks it.
    virtual bool ApplyCustomProperties(int materialSlot)
    {
        (void)materialSlot;
        return false;
    }
    // Whether ApplyCustomProperties may have anything to apply: a byte beside
    // the lightmap fields, so that the render loop asks the renderer's own
    // record (far away in memory) only for the few renderers with overrides.
    bool HasCustomProperties() const { return m_HasCustomProperties; }

    // ---- Placement ----

    virtual void GetWorldPose(Vector3f& position, Quaternionf& rotation) const;
    // The world matrix (the cull record's for renderers that have one) and
    // the inverse of the translate-rotate pose.
    virtual void GetWorldMatrix(Matrix4x4f& matrix, Matrix4x4f& inverse) const;
    virtual void GetCachedWorldMatrix(Matrix4x4f& matrix) const;
    virtual void GetWorldAABB(AABB& result) = 0;
    virtual void GetLocalAABB(AABB& result) = 0;
    // Fills a cull record: the will-render request always, the matrix,
    // inverse scale and transform kind with kUpdateCullInfoMatrix, the bounds
    // with kUpdateCullInfoBounds.
    virtual void UpdateTransformInfo(RendererCullInfo& info, int flags);
    // Fills the record's copy of what drawing reads (m_Renderer,
    // m_LightmapIndex, m_MaterialID, m_DrawFlags); this one leaves the copy
    // unfilled, so the render list asks the renderer.
    virtual void FillDrawInfo(RendererCullInfo& info) const { info.m_DrawFlags = 0; }
    // Marks the record's copy stale; every change to what FillDrawInfo
    // reads calls it. The record's mesh is forgotten at once: it is read
    // while drawing, after the cull that refreshes the rest.
    void MarkDrawInfoDirty()
    {
        if (m_SceneNode.m_CullInfo != nullptr)
        {
            m_SceneNode.m_CullInfo->m_Flags |= kCullInfoDrawDirty;
            m_SceneNode.m_CullInfo->m_Mesh = nullptr;
            NoteSceneNodeCullChange();
        }
    }
    // Culling found the renderer for the first time.
    virtual void BecameVisible() {}
    // Its cull record was released: no camera sees it any more.
    virtual void BecameInvisible() {}

    // ---- Materials ----

    virtual int GetLayer() const = 0;
    virtual int GetMaterialCount() const = 0;
    // The material of slot (below GetMaterialCount); may be null.
    virtual PPtr<Quarn::Material> GetMaterial(int slot) const = 0;
    // The subset of the geometry that slot draws.
    virtual int GetSubsetIndex(int slot) const { return slot; }
    // The instance ID of the combined mesh of a statically batched
    // renderer, 0 otherwise.
    virtual int GetStaticBatchMesh() const { return 0; }

    // Leaves the scene when it is in it; a renderer that a camera saw (it had
    // a cull record) hears that it became invisible afterwards.
    void RemoveFromScene();

    RendererType GetRendererType() const { return static_cast<RendererType>(m_RendererType); }

    // The lightmap: an index into the level's lightmap list, or -1 (stored as
    // the byte 255; 254 also means none).
    int GetLightmapIndex() const { return m_LightmapIndex == 255 ? -1 : m_LightmapIndex; }
    // -1 or 0 to 255; anything else stores none and logs
    // "Lightmap index must be less than 256".
    void SetLightmapIndex(int index);
    // Whether the stored index names a lightmap (below 254).
    bool IsLightmapped() const { return m_LightmapIndex < 254; }
    // The stored byte, for transfer functions (the caller may change it).
    UInt8& GetLightmapIndexByte()
    {
        MarkDrawInfoDirty();
        return m_LightmapIndex;
    }
    // Scale x, scale y, offset x, offset y of the lightmap coordinates.
    const Vector4f& GetLightmapTilingOffset() const { return m_LightmapTilingOffset; }
    void SetLightmapTilingOffset(const Vector4f& tilingOffset)
    {
        m_LightmapTilingOffset = tilingOffset;
        MarkDrawInfoDirty();
    }
    bool HasDefaultLightmapTilingOffset() const { return m_LightmapTilingOffset == Vector4f(1.0f, 1.0f, 0.0f, 0.0f); }
    bool GetCastShadows() const { return m_CastShadows; }
    bool GetReceiveShadows() const { return m_ReceiveShadows; }

    SceneNode& GetSceneNode() { return m_SceneNode; }
    const SceneNode& GetSceneNode() const { return m_SceneNode; }
    // The node's cull record; null while culling has not found the renderer.
    RendererCullInfo* GetCullInfo() const { return m_SceneNode.m_CullInfo; }

protected:
    // A renderer still in the scene leaves it (without hearing about it), so
    // that the scene keeps no pointer to it.
    virtual ~BaseRenderer();

    SceneNode m_SceneNode;
    Vector4f m_LightmapTilingOffset { 1.0f, 1.0f, 0.0f, 0.0f };
    UInt8 m_RendererType;
    UInt8 m_LightmapIndex = 255;
    bool m_CastShadows = true;
    bool m_ReceiveShadows = true;
    bool m_HasCustomProperties = false;
};

// Something the render loop draws at a render-queue position (halos,
// projectors), registered with RenderManager::AddRenderable. It draws for the
// render manager's current camera.
class Renderable
{
public:
    virtual void Render() = 0;

protected:
    ~Renderable() = default;
};

// Something a camera draws before and after its scene (its layers). Both draw
// for the render manager's current camera.
class CameraRenderable
{
public:
    virtual void RenderBeforeScene() = 0;
    virtual void RenderAfterScene() = 0;

protected:
    ~CameraRenderable() = default;
};
