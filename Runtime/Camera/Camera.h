#pragma once

// The camera: the component that turns the scene into an image. It owns a
// projection (perspective or orthographic), a viewport inside the window or
// inside a render texture, a clear policy, a layer mask, and the per-frame
// list of what it sees.
//
// Each frame the render manager calls Cull, then Render, for every enabled
// camera in depth order. Cull sends "OnPreCull" and fills the visible list
// through the camera's culler. Render sets up the target, viewport and
// matrices, publishes the camera's built-in shader values, sends
// "OnPreRender", clears, draws the visible list through the render loop (or
// with a replacement shader), sends "OnPostRender", then draws its layers,
// calls the scripts' "OnRenderObject", runs its image filters and destroys
// its one-frame renderers.
//
// Matrices are computed lazily: setters and transform changes mark the ones
// they affect dirty. The camera looks down its local +z axis; camera space
// looks down -z. Pixel rectangles have their origin at the bottom left, in
// the current screen orientation's pixels (the window's or the target
// texture's).
//
// Main thread.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/Culler.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Serialize/SerializeMathTypes.h"

#include <memory>
#include <string>
#include <vector>

class CameraRenderable;
class RenderLoop;
class RenderTexture;
class Shader;
namespace Quarn
{
class Material;
}

// The stored form of a clear colour: "ColorRGBA" (r, g, b, a), whose node
// carries this meta flag.
const int kColorRGBANodeMetaFlags = 0x2000;

class Camera : public Behaviour
{
    DECLARE_OBJECT_CLASS(Camera, Behaviour, 20)
public:
    // "m_ClearFlags".
    enum ClearMode
    {
        kClearSkybox = 1,
        kClearSolidColor = 2,
        kClearDepthOnly = 3,
        kClearNothing = 4,
    };
    // Render's flags.
    enum RenderFlag
    {
        // Render even when the behaviour is disabled.
        kRenderFlagAlways = 1,
        // Set the render target and the viewport.
        kRenderFlagSetRenderTarget = 2,
        // Prepare the image filters' intermediate target (added by Render).
        kRenderFlagPrepareImageFilters = 4,
    };

    Camera(BaseAllocator* allocator, ObjectCreationMode mode);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Re-sorts a camera changed at run time, marks every matrix dirty,
    // refreshes an implicit aspect and upgrades old clear flags.
    void Awake(int mode) override;
    // Rendering path -1..2, near >= 0.01 (perspective), far >= near + 0.01.
    void CheckConsistency() override;
    void SetDefaults() override;
    // Joins and leaves the render manager.
    void AddToManager() override;
    void RemoveFromManager() override;

    // The message handler of "OnTransformChanged".
    void OnTransformChanged(int changeMask);
    static void InitializeClass();

    // ---- The frame ----

    // CullFrom with the camera's own position and matrix.
    void Cull();
    // Empties the visible list and, when the camera can render, sends
    // "OnPreCull" and culls from position with worldToClip (force: also when
    // the camera is disabled).
    void CullFrom(const Vector3f& position, const Matrix4x4f& worldToClip, bool useOcclusion, bool force);
    // Draws the visible list (flags: RenderFlag). replacement: a shader to
    // draw everything with (null: the camera's own, usually none), chosen
    // per material by the tag.
    void Render(int flags, Shader* replacement, const std::string& tag);
    // Target, viewport, projection, view and the shader globals.
    void SetupRender(int flags);
    // Writes the camera's built-in shader values into the device.
    void SetShaderGlobals();
    // Clears rect (pixels, bottom-left origin, this orientation) of the
    // current target as clearFlags say; kClearSkybox leaves the colour when
    // a skybox follows.
    static void Clear(int clearFlags, const Rectf& rect, const ColorRGBAf& color, bool skyboxFollows, float depth, int stencil);
    // Draws a camera's visible list in place of the render loop.
    typedef void (*CustomRenderFunction)(Camera& camera, const VisibleList& visible);
    // Sends "OnPreRender", clears, draws the visible list (through custom when
    // given, else with the replacement shader when given, else the render
    // loop) and sends "OnPostRender" (the messages only when not explicit).
    void RenderVisibleObjects(CustomRenderFunction custom, bool explicitReplacement, Shader* replacement, const std::string& tag);
    // Whether the viewport and planes make an image at all.
    bool IsValidToRender() const;
    // The vertex-lit path (0) whatever the camera or the player settings ask.
    int GetRenderingPath() const;
    // Draws the skybox between the opaque and the transparent objects; no
    // skybox exists on this platform yet.
    void RenderSkybox();
    // The skybox material: none yet.
    Quarn::Material* GetSkyboxMaterial() const;

    // ---- Matrices ----

    const Matrix4x4f& GetWorldToCameraMatrix() const;
    const Matrix4x4f& GetProjectionMatrix() const;
    const Matrix4x4f& GetWorldToClipMatrix() const;
    Matrix4x4f GetCameraToWorldMatrix() const;
    Matrix4x4f GetClipToWorldMatrix() const;
    // An explicit projection, kept from then on (no implicit rebuilds).
    void SetProjectionMatrix(const Matrix4x4f& projection);
    // The projection with another near plane.
    void CalculateProjectionWithNear(float nearPlane, Matrix4x4f& out) const;
    // Aspect = pixel width / height; implicit from then on.
    void ResetAspect();
    void UpdateImplicitAspect();

    // ---- Viewport ----

    // The viewport in pixels of the target (texture or window), clipped to it.
    Rectf ComputePixelRect() const;
    // The same, mirrored for the screen orientation when drawing to the
    // window.
    Rectf ComputeOrientedPixelRect() const;
    // The rectangle drawn into on the current target.
    Rectf GetRenderTargetRect() const;

    // ---- Conversions ----

    // Screen pixels and the distance in front of the camera; (0, 0, 0) and
    // false in ok when the point cannot be projected.
    Vector3f WorldToScreenPoint(const Vector3f& point, bool* ok = nullptr) const;
    Vector3f ScreenToWorldPoint(const Vector3f& point) const;
    Vector3f ScreenToViewportPoint(const Vector3f& point) const;
    Vector3f WorldToViewportPoint(const Vector3f& point) const;
    float GetFarPlaneWorldWidth() const;

    // ---- Layers and one-frame renderers ----

    void AddRenderLayer(CameraRenderable& layer);
    void RemoveRenderLayer(CameraRenderable& layer);
    const std::vector<CameraRenderable*>& GetRenderLayers() const { return m_RenderLayers; }
    IntermediateRendererList& GetIntermediateRenderers() { return m_IntermediateRenderers; }
    void ClearIntermediateRenderers(size_t from = 0) { m_IntermediateRenderers.ClearFrom(from); }

    // ---- Properties ----

    Vector3f GetPosition() const;
    const VisibleList& GetVisibleList() const { return m_VisibleList; }
    // Made on first use.
    Culler& GetCuller();
    bool HasCuller() const { return m_Culler != nullptr; }
    RenderLoop& GetRenderLoop() { return *m_RenderLoop; }
    ImageFilters& GetImageFilters() { return m_ImageFilters; }

    int GetClearFlags() const { return static_cast<int>(m_ClearFlags); }
    void SetClearFlags(int flags) { m_ClearFlags = static_cast<UInt32>(flags); }
    const ColorRGBAf& GetBackgroundColor() const { return m_BackGroundColor; }
    void SetBackgroundColor(const ColorRGBAf& color) { m_BackGroundColor = color; }
    const Rectf& GetNormalizedViewportRect() const { return m_NormalizedViewPortRect; }
    void SetNormalizedViewportRect(const Rectf& rect);
    float GetNear() const { return m_NearClip; }
    void SetNear(float nearPlane);
    float GetFar() const { return m_FarClip; }
    void SetFar(float farPlane);
    float GetFov() const { return m_FieldOfView; }
    void SetFov(float degrees);
    bool GetOrthographic() const { return m_Orthographic; }
    void SetOrthographic(bool orthographic);
    float GetOrthographicSize() const { return m_OrthographicSize; }
    void SetOrthographicSize(float size);
    float GetAspect() const { return m_Aspect; }
    float GetDepth() const { return m_Depth; }
    // Takes effect in the render order when the camera is added again.
    void SetDepth(float depth) { m_Depth = depth; }
    UInt32 GetCullingMask() const { return m_CullingMask.m_Bits; }
    void SetCullingMask(UInt32 mask) { m_CullingMask.m_Bits = mask; }
    int GetRawRenderingPath() const { return m_RenderingPath; }
    void SetRenderingPath(int path) { m_RenderingPath = path; }
    // The target texture; null for the screen.
    RenderTexture* GetTargetTexture() const;
    void SetTargetTexture(RenderTexture* texture);
    int GetTargetCubeFace() const { return m_TargetCubeFace; }
    void SetTargetCubeFace(int face) { m_TargetCubeFace = face; }
    // Per layer; 0 means the far clip plane.
    const float* GetLayerCullDistances() const { return m_LayerCullDistances; }
    void SetLayerCullDistances(const float distances[32]);
    // Layer cull distance - far clip, 0 for layers without a distance.
    void GetLayerFarOffsets(float offsets[32]) const;
    void SetReplacementShader(Shader* shader, const std::string& tag);
    int GetDepthTextureMode() const { return m_DepthTextureMode; }
    void SetDepthTextureMode(int mode) { m_DepthTextureMode = mode; }
    const Vector3f& GetVelocity() const { return m_Velocity; }
    // The target the last SetupRender chose; null: the screen.
    RenderTexture* GetCurrentTargetTexture() const { return m_CurrentTargetTexture; }

    // Old clear-flag values of files made before the four modes.
    void UpgradeClearFlags();

protected:
    // Leaves the manager, destroys the one-frame renderers, the culler and
    // the render-loop state.
    ~Camera() override;

private:
    void SetDirty();
    // Whether the camera draws to the screen and copies the picture for its
    // image filters (a camera that keeps what is below it).
    bool NeedsGrabForImageEffects() const;
    void GrabForImageEffects();
    void RenderDepthTextures();
    void ReleaseTemporaryTextures();
    void RenderLayersBeforeScene();
    void RenderLayersAfterScene();
    // The target's size: the target texture's, else the window's.
    void GetTargetSize(float& width, float& height) const;

    // Serialized.
    UInt32 m_ClearFlags;
    ColorRGBAf m_BackGroundColor;
    Rectf m_NormalizedViewPortRect;
    float m_NearClip;
    float m_FarClip;
    float m_FieldOfView;
    bool m_Orthographic;
    float m_OrthographicSize;
    float m_Depth;
    BitField m_CullingMask { 0xFFFFFFFFu };
    int m_RenderingPath;
    PPtr<RenderTexture> m_TargetTexture;

    // Run-time.
    ImageFilters m_ImageFilters;
    VisibleList m_VisibleList;
    std::vector<CameraRenderable*> m_RenderLayers;
    IntermediateRendererList m_IntermediateRenderers;
    Vector3f m_Velocity;
    Vector3f m_LastPosition;
    float m_LayerCullDistances[32] = {};
    float m_Aspect = 1.0f;
    std::unique_ptr<Culler> m_Culler;
    std::unique_ptr<RenderLoop> m_RenderLoop;
    mutable Matrix4x4f m_WorldToCameraMatrix;
    mutable Matrix4x4f m_ProjectionMatrix;
    mutable Matrix4x4f m_WorldToClipMatrix;
    mutable bool m_DirtyWorldToCameraMatrix = true;
    mutable bool m_DirtyProjectionMatrix = true;
    mutable bool m_DirtyWorldToClipMatrix = true;
    bool m_ImplicitWorldToCameraMatrix = true;
    bool m_ImplicitProjectionMatrix = true;
    bool m_ImplicitAspect = true;
    RenderTexture* m_CurrentTargetTexture = nullptr;
    // Nothing in the system chooses a face; a cube-map target draws face 0.
    int m_TargetCubeFace = 0;
    PPtr<Shader> m_ReplacementShader;
    std::string m_ReplacementTag;
    int m_DepthTextureMode = 0;
    RenderTexture* m_DepthTexture = nullptr;
    RenderTexture* m_DepthNormalsTexture = nullptr;
};

template<class TransferFunction>
void Camera::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.TransferWithTypeString(m_ClearFlags, "m_ClearFlags", "unsigned int", 0x800);
    transfer.Transfer(m_BackGroundColor, "m_BackGroundColor", 0x800 | kColorRGBANodeMetaFlags);
    transfer.Transfer(m_NormalizedViewPortRect, "m_NormalizedViewPortRect");
    transfer.Transfer(m_NearClip, "near clip plane");
    transfer.Transfer(m_FarClip, "far clip plane");
    transfer.Transfer(m_FieldOfView, "field of view", 0x800);
    transfer.Transfer(m_Orthographic, "orthographic");
    transfer.Align();
    transfer.Transfer(m_OrthographicSize, "orthographic size");
    transfer.Transfer(m_Depth, "m_Depth");
    transfer.Transfer(m_CullingMask, "m_CullingMask");
    transfer.Transfer(m_RenderingPath, "m_RenderingPath");
    transfer.Transfer(m_TargetTexture, "m_TargetTexture");
}
