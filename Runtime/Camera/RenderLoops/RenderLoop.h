#pragma once

// The render loop: what a camera draws of its visible list once it has set
// up its target and cleared it. Every visible renderer becomes one
// RenderObjectData per material slot, split into an opaque list (render queue
// up to 2500) and a transparent list (above 2500); both are drawn with the
// vertex-lit path, the only rendering path of this platform, with the skybox
// between them and the render manager's extra drawables at their queues.
//
// One RenderLoop per camera, made with it; its lists keep their capacity from
// frame to frame. A frame that finds what the last build of the lists read
// unchanged (the same visible records, none of them changed, released or
// left behind since; the same camera view; the same materials, shaders and
// queues) keeps the lists as they are, and the drawing path may keep what
// it derived from them. Main thread.

#include "Runtime/Camera/Culler.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/SerializeTypes.h"

#include <memory>
#include <vector>

class BaseRenderer;
class Camera;
class RenderTexture;
class Shader;
class VertexLitRenderLoop;
namespace Quarn
{
class Material;
}

// The last render queue of the opaque list.
const int kQueueIndexMaxOpaque = 2500;

// One (visible renderer, material slot).
struct RenderObjectData
{
    Quarn::Material* material; // never null: empty slots take the default material
    SInt16 queue;
    UInt16 subsetIndex;
    int materialIndex;
    // The combined mesh's instance ID of a statically batched renderer; 0.
    int staticBatchIndex;
    // Larger is nearer: minus the squared distance to the camera, or the
    // view-space z for an orthographic camera.
    float distance;
    // Minus the view-space z of the bounds centre (positive in front).
    float distanceAlongView;
    RendererCullInfo* cullInfo;
    Shader* shader;
    BaseRenderer* renderer;
    // The renderer's lightmap index (-1: none) and kDrawInfoMesh and
    // kDrawInfoPlain of its draw flags (BaseRenderer.h), as the list was built.
    SInt16 lightmapIndex;
    UInt8 drawFlags;
};
typedef std::vector<RenderObjectData> RenderObjectDataContainer;

class RenderLoop
{
public:
    explicit RenderLoop(Camera& camera);
    ~RenderLoop();
    RenderLoop(const RenderLoop&) = delete;
    RenderLoop& operator=(const RenderLoop&) = delete;

    // Takes the camera's view and position.
    void PrepareForCamera(bool skipRenderables);
    // Hands the loop's temporary render textures back to the pool.
    void ReleaseTemporaryTextures();

    Camera& GetCamera() const { return m_Camera; }
    const Matrix4x4f& GetViewMatrix() const { return m_ViewMatrix; }
    bool GetSkipRenderables() const { return m_SkipRenderables; }
    // The half-open queue interval whose extra drawables the list being drawn
    // takes.
    int GetRenderableQueueStart() const { return m_RenderableQueueStart; }
    int GetRenderableQueueEnd() const { return m_RenderableQueueEnd; }
    RenderObjectDataContainer& GetOpaqueObjects() { return m_Opaque; }
    RenderObjectDataContainer& GetTransparentObjects() { return m_Transparent; }
    // Counts the builds of the lists (never 0): while it stays, both lists
    // hold what they held, made from the same materials and shaders.
    UInt64 GetListBuildCount() const { return m_ListBuilds; }

private:
    friend void RunRenderLoop(Camera& camera, RenderLoop& loop, int renderingPath, const VisibleList& visible, bool skipRenderables);

    // A material the last build resolved, as it resolved it.
    struct ResolvedMaterial
    {
        int instanceID = 0;
        Quarn::Material* material = nullptr;
        Shader* shader = nullptr;
        int queue = 0;
        bool operator==(const ResolvedMaterial&) const = default;
    };
    // What the last build of the lists read besides the records' copies of
    // their renderers, which the scene's change counts vouch for.
    struct KeptInputs
    {
        bool valid = false;
        int renderingPath = 0;
        UInt64 listChanges = 0, cullChanges = 0, shaderChanges = 0;
        Matrix4x4f view;
        Vector3f position;
        bool orthographic = false;
        VisibleList visible;
        std::vector<ResolvedMaterial> materials;
    };
    bool ListsStillCurrent(int renderingPath, const VisibleList& visible) const;
    // Builds both lists of the visible list, and keeps what the build read
    // when the records' copies served every renderer.
    void BuildLists(int renderingPath, const VisibleList& visible);

    Camera& m_Camera;
    Matrix4x4f m_ViewMatrix;
    Vector3f m_CameraPosition;
    bool m_Orthographic = false;
    bool m_SkipRenderables = false;
    int m_RenderableQueueStart = 0;
    int m_RenderableQueueEnd = 0;
    RenderObjectDataContainer m_Opaque;
    RenderObjectDataContainer m_Transparent;
    KeptInputs m_Kept;
    UInt64 m_ListBuilds = 0;
    std::unique_ptr<VertexLitRenderLoop> m_VertexLit;
    RenderTexture* m_TemporaryTextures[8] = {};
    int m_TemporaryTextureCount = 0;
};

// Builds the two lists of the visible list and draws them with the rendering
// path (0 vertex lit; the others are reported as impossible here).
void RunRenderLoop(Camera& camera, RenderLoop& loop, int renderingPath, const VisibleList& visible, bool skipRenderables);
