/*
 * Draws the scene from one viewpoint. Culling fills the visible list and rendering consumes it, so
 * a cull has to come before Render. Render then runs the depth textures, the target and matrix
 * set-up, the layers, the scene, the image filters and the GUI, and releases what lived for the
 * frame. The matrices are cached behind dirty flags that the property setters raise and the const
 * getters clear. The target in use is kept apart from the configured one, because image filters
 * can redirect the drawing. Scripts run in between and may destroy the camera, so its instance ID
 * is looked up again afterwards.
 */
#include "Runtime/Camera/Camera.h"

#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/RenderLayers/GUILayer.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderLoops/ReplacementRenderLoop.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Misc/Player/PlayerSettings.h"
#include "Runtime/Misc/Player/QualitySettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyTable.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace
{
// The default clear colour: bytes (49, 77, 121, 5).
constexpr ColorRGBAf kDefaultBackgroundColor(49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 5.0f / 255.0f);
const float kPi = 3.14159265358979323846f;

// The built-in values the camera writes, found by name once.
struct CameraBuiltins
{
    int worldSpaceCameraPos, projectionParams, screenParams, zBufferParams, time, sinTime, cosTime, piTime;
    int worldToCamera, cameraToWorld;

    CameraBuiltins()
    {
        const auto vector = [](const char* name) {
            // Starts at -1, which the two setters below take to mean that there is nothing to
            // write.
            int index = -1;
            IsBuiltinVectorName(name, &index);
            return index;
        };
        const auto matrix = [](const char* name) {
            int index = -1;
            IsBuiltinMatrixName(name, &index);
            return index;
        };
        worldSpaceCameraPos = vector("_WorldSpaceCameraPos");
        projectionParams = vector("_ProjectionParams");
        screenParams = vector("_ScreenParams");
        zBufferParams = vector("_ZBufferParams");
        time = vector("_Time");
        sinTime = vector("_SinTime");
        cosTime = vector("_CosTime");
        piTime = vector("_PiTime");
        worldToCamera = matrix("_WorldToCamera");
        cameraToWorld = matrix("_CameraToWorld");
    }
};

void SetBuiltinVector(BuiltinShaderParams& params, int index, float x, float y, float z, float w)
{
    if (index < 0)
        return;
    float* v = params.GetVector(index);
    v[0] = x;
    v[1] = y;
    v[2] = z;
    v[3] = w;
}

void SetBuiltinMatrix(BuiltinShaderParams& params, int index, const Matrix4x4f& value)
{
    if (index >= 0)
        std::copy(value.GetPtr(), value.GetPtr() + 16, params.GetMatrix(index));
}

// Sends a message to the camera's game object; whether the camera survived it.
bool SendToGameObject(Camera& camera, const MessageIdentifier& message)
{
    // Read before the message, since a handler may destroy the camera; afterwards only the address
    // is compared and the object itself is not touched.
    const int id = camera.GetInstanceID();
    MessageData data;
    camera.SendMessageAny(message, data);
    return Object::IDToPointer(id) == &camera;
}
} // namespace

Camera::Camera(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode)
    , m_ClearFlags(kClearSkybox)
    , m_BackGroundColor(kDefaultBackgroundColor)
    , m_NormalizedViewPortRect(0.0f, 0.0f, 1.0f, 1.0f)
    , m_NearClip(0.3f)
    , m_FarClip(1000.0f)
    , m_FieldOfView(60.0f)
    , m_Orthographic(false)
    , m_OrthographicSize(100.0f)
    , m_Depth(0.0f)
    , m_RenderingPath(-1)
    , m_RenderLoop(std::make_unique<RenderLoop>(*this))
{
    m_VisibleList.reserve(200);
}

Camera::~Camera()
{
    ReleaseTemporaryTextures();
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->RemoveCamera(this);
    ClearIntermediateRenderers();
    m_Culler.reset();
    // The render loop was built with a reference to this camera, so it goes while the camera's
    // members still exist.
    m_RenderLoop.reset();
}

// The aspect is not among the defaults: it follows from the viewport and the target, and Awake
// works it out.
void Camera::SetDefaults()
{
    Super::SetDefaults();
    m_ClearFlags = kClearSkybox;
    m_BackGroundColor = kDefaultBackgroundColor;
    m_NormalizedViewPortRect = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    m_NearClip = 0.3f;
    m_FarClip = 1000.0f;
    m_FieldOfView = 60.0f;
    m_Orthographic = false;
    m_OrthographicSize = 100.0f;
    m_Depth = 0.0f;
    m_CullingMask.m_Bits = 0xFFFFFFFFu;
    m_RenderingPath = -1;
    m_TargetTexture = PPtr<RenderTexture>();
    SetDirty();
}

void Camera::Awake(int mode)
{
    Super::Awake(mode);
    if ((mode & kAwakeLoadedFromFile) == 0 && IsAddedToManager())
    {
        if (RenderManager* manager = GetRenderManagerPtr())
        {
            manager->RemoveCamera(this);
            manager->AddCamera(this);
        }
    }
    SetDirty();
    UpdateImplicitAspect();
    UpgradeClearFlags();
}

void Camera::CheckConsistency()
{
    Super::CheckConsistency();
    m_RenderingPath = std::clamp(m_RenderingPath, -1, 2);
    // Near is settled first because far is measured from it: a perspective camera with both at 0
    // ends up with 0.01 and 0.02. An orthographic camera may keep a zero or negative near plane.
    if (!m_Orthographic && m_NearClip < 0.01f)
        m_NearClip = 0.01f;
    if (m_FarClip < m_NearClip + 0.01f)
        m_FarClip = m_NearClip + 0.01f;
}

void Camera::AddToManager()
{
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->AddCamera(this);
    UpdateImplicitAspect();
    // Velocity is measured from here; otherwise the first Render would count the jump from
    // wherever the camera stood before.
    m_LastPosition = GetPosition();
    m_Velocity = Vector3f(0, 0, 0);
}

void Camera::RemoveFromManager()
{
    // The culler is made on first use, so a camera that has not culled yet has nothing to flush.
    if (m_Culler != nullptr)
        m_Culler->Flush();
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->RemoveCamera(this);
}

void Camera::OnTransformChanged(int)
{
    // Moving the camera leaves the projection valid, as it depends only on the lens values and the
    // aspect.
    m_DirtyWorldToCameraMatrix = true;
    m_DirtyWorldToClipMatrix = true;
}

void Camera::InitializeClass()
{
    REGISTER_MESSAGE(Camera, kTransformChanged, OnTransformChanged, int);
}

// Maps a value outside the clear-flag enumeration to a member of it; values inside pass unchanged,
// so a second call does nothing. The skybox test comes first: a perspective camera with an enabled
// Skybox component and a skybox material in the render settings gets kClearSkybox even from 256 or
// 0.
void Camera::UpgradeClearFlags()
{
    if (m_ClearFlags >= kClearSkybox && m_ClearFlags <= kClearNothing)
        return;
    const Skybox* skybox = QueryComponent<Skybox>();
    const RenderSettings* settings = GetRenderSettingsPtr();
    if (skybox != nullptr && skybox->GetEnabled() && settings != nullptr && settings->GetSkyboxMaterial() != nullptr && !m_Orthographic)
        m_ClearFlags = kClearSkybox;
    else if (m_ClearFlags == 256)
        m_ClearFlags = kClearDepthOnly;
    else if (m_ClearFlags == 16384 || m_ClearFlags == 16640)
        m_ClearFlags = kClearSolidColor;
    else if (m_ClearFlags != 0)
        m_ClearFlags = kClearSkybox;
    else
        m_ClearFlags = kClearNothing;
}

// ---- Properties ----

void Camera::SetDirty()
{
    // The flags only ask for a recomputation. The getters also test whether a matrix is implicit,
    // so an explicitly set projection survives this.
    m_DirtyWorldToCameraMatrix = true;
    m_DirtyProjectionMatrix = true;
    m_DirtyWorldToClipMatrix = true;
}

Vector3f Camera::GetPosition() const
{
    const Transform* transform = QueryComponent<Transform>();
    return transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
}

Culler& Camera::GetCuller()
{
    if (m_Culler == nullptr)
        m_Culler = std::make_unique<Culler>();
    return *m_Culler;
}

// The aspect is taken from the viewport's pixel size, so a new rectangle also changes the
// projection while the aspect is implicit.
void Camera::SetNormalizedViewportRect(const Rectf& rect)
{
    m_NormalizedViewPortRect = rect;
    UpdateImplicitAspect();
}

// Like the other lens setters below, this leaves the view matrix cached and does not clamp the
// value; IsValidToRender later refuses planes that cannot be drawn with.
void Camera::SetNear(float nearPlane)
{
    m_NearClip = nearPlane;
    m_DirtyProjectionMatrix = m_DirtyWorldToClipMatrix = true;
}

void Camera::SetFar(float farPlane)
{
    m_FarClip = farPlane;
    m_DirtyProjectionMatrix = m_DirtyWorldToClipMatrix = true;
}

void Camera::SetFov(float degrees)
{
    m_FieldOfView = degrees;
    m_DirtyProjectionMatrix = m_DirtyWorldToClipMatrix = true;
}

void Camera::SetOrthographic(bool orthographic)
{
    m_Orthographic = orthographic;
    m_DirtyProjectionMatrix = m_DirtyWorldToClipMatrix = true;
}

void Camera::SetOrthographicSize(float size)
{
    m_OrthographicSize = size;
    m_DirtyProjectionMatrix = m_DirtyWorldToClipMatrix = true;
}

RenderTexture* Camera::GetTargetTexture() const
{
    return m_TargetTexture.Resolve();
}

void Camera::SetTargetTexture(RenderTexture* texture)
{
    m_TargetTexture = PPtr<RenderTexture>(texture);
    UpdateImplicitAspect();
}

void Camera::SetLayerCullDistances(const float distances[32])
{
    std::copy(distances, distances + 32, m_LayerCullDistances);
}

void Camera::GetLayerFarOffsets(float offsets[32]) const
{
    // Culling takes distances relative to the far plane: a layer distance of 200 with far at 1000
    // becomes -800. A distance of 0 means the layer has none of its own and gives offset 0.
    for (int layer = 0; layer < 32; ++layer)
        offsets[layer] = m_LayerCullDistances[layer] != 0.0f ? m_LayerCullDistances[layer] - m_FarClip : 0.0f;
}

void Camera::SetReplacementShader(Shader* shader, const std::string& tag)
{
    m_ReplacementShader = PPtr<Shader>(shader);
    m_ReplacementTag = tag;
}

// Only the pointer is kept, so a layer has to be removed before it is destroyed.
void Camera::AddRenderLayer(CameraRenderable& layer)
{
    m_RenderLayers.push_back(&layer);
}

void Camera::RemoveRenderLayer(CameraRenderable& layer)
{
    m_RenderLayers.erase(std::remove(m_RenderLayers.begin(), m_RenderLayers.end(), &layer), m_RenderLayers.end());
}

// ---- Matrices ----

const Matrix4x4f& Camera::GetWorldToCameraMatrix() const
{
    if (m_DirtyWorldToCameraMatrix && m_ImplicitWorldToCameraMatrix)
    {
        // Camera space looks down its negative z axis while the transform looks down positive z,
        // so z is mirrored after the world-to-local step: a point 5 units ahead gets z = -5. The
        // scale is left out so that a scaled game object does not distort the view.
        Matrix4x4f flip;
        flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
        const Transform* transform = QueryComponent<Transform>();
        const Matrix4x4f worldToLocal = transform != nullptr ? transform->GetWorldToLocalMatrixNoScale() : Matrix4x4f::identity;
        MultiplyMatrices4x4(&flip, &worldToLocal, &m_WorldToCameraMatrix);
        m_DirtyWorldToCameraMatrix = false;
    }
    return m_WorldToCameraMatrix;
}

const Matrix4x4f& Camera::GetProjectionMatrix() const
{
    if (m_DirtyProjectionMatrix && m_ImplicitProjectionMatrix)
    {
        // The orthographic size is half the height of the view: size 100 at aspect 1.5 covers -150
        // to 150 across and -100 to 100 up.
        if (m_Orthographic)
            m_ProjectionMatrix.SetOrtho(-m_OrthographicSize * m_Aspect, m_OrthographicSize * m_Aspect, -m_OrthographicSize, m_OrthographicSize,
                                        m_NearClip, m_FarClip);
        else
            m_ProjectionMatrix.SetPerspective(m_FieldOfView, m_Aspect, m_NearClip, m_FarClip);
        m_DirtyProjectionMatrix = false;
    }
    return m_ProjectionMatrix;
}

const Matrix4x4f& Camera::GetWorldToClipMatrix() const
{
    // The product needs a flag of its own: a caller may fetch the view or the projection alone,
    // which clears that matrix's flag while the product is still old.
    if (m_DirtyWorldToClipMatrix || m_DirtyProjectionMatrix || m_DirtyWorldToCameraMatrix)
    {
        const Matrix4x4f& projection = GetProjectionMatrix();
        const Matrix4x4f& view = GetWorldToCameraMatrix();
        MultiplyMatrices4x4(&projection, &view, &m_WorldToClipMatrix);
        m_DirtyWorldToClipMatrix = false;
    }
    return m_WorldToClipMatrix;
}

// Inverted anew on each call. Because of the mirrored z, the third column (elements 8 to 10)
// points backwards, and the conversions below negate it to get the viewing direction.
Matrix4x4f Camera::GetCameraToWorldMatrix() const
{
    Matrix4x4f inverse;
    Matrix4x4f::Invert(GetWorldToCameraMatrix(), inverse);
    return inverse;
}

Matrix4x4f Camera::GetClipToWorldMatrix() const
{
    Matrix4x4f inverse;
    Matrix4x4f::Invert(GetWorldToClipMatrix(), inverse);
    return inverse;
}

// From here on the lens values no longer shape the projection, though IsValidToRender still tests
// them.
void Camera::SetProjectionMatrix(const Matrix4x4f& projection)
{
    m_ProjectionMatrix = projection;
    m_ImplicitProjectionMatrix = false;
    m_DirtyProjectionMatrix = false;
    m_DirtyWorldToClipMatrix = true;
}

// Builds the projection with another near plane into out and leaves the cached matrix alone. An
// explicitly set projection is returned as it is and nearPlane is ignored.
void Camera::CalculateProjectionWithNear(float nearPlane, Matrix4x4f& out) const
{
    if (!m_ImplicitProjectionMatrix)
    {
        out = m_ProjectionMatrix;
        return;
    }
    if (m_Orthographic)
        out.SetOrtho(-m_OrthographicSize * m_Aspect, m_OrthographicSize * m_Aspect, -m_OrthographicSize, m_OrthographicSize, nearPlane, m_FarClip);
    else
        out.SetPerspective(m_FieldOfView, m_Aspect, nearPlane, m_FarClip);
}

void Camera::ResetAspect()
{
    const Rectf rect = ComputePixelRect();
    // A full viewport on an 800 by 600 target gives 1.333, and one of half the width gives 0.667.
    m_Aspect = rect.width / rect.height;
    m_DirtyProjectionMatrix = m_DirtyWorldToClipMatrix = true;
    // Also ends any fixed aspect: later changes of viewport or target update it again.
    m_ImplicitAspect = true;
}

void Camera::UpdateImplicitAspect()
{
    if (m_ImplicitAspect)
        ResetAspect();
}

// ---- Viewport ----

void Camera::GetTargetSize(float& width, float& height) const
{
    // A target texture takes precedence over the window. With neither a texture nor a render
    // manager the size is that of a default Rectf.
    if (const RenderTexture* target = m_TargetTexture.Resolve())
    {
        width = static_cast<float>(target->GetWidth());
        height = static_cast<float>(target->GetHeight());
        return;
    }
    const RenderManager* manager = GetRenderManagerPtr();
    const Rectf window = manager != nullptr ? manager->GetWindowRect() : Rectf();
    width = window.width;
    height = window.height;
}

Rectf Camera::ComputePixelRect() const
{
    float targetWidth, targetHeight;
    GetTargetSize(targetWidth, targetHeight);
    const Rectf& viewport = m_NormalizedViewPortRect;
    const float x = viewport.x * targetWidth, y = viewport.y * targetHeight;
    // The viewport is cut to the target: x = -0.25 with width 1 on 800 pixels runs from -200 to
    // 600 and becomes 0 to 600. A viewport wholly outside gets size 0 instead of a negative one.
    const float right = std::min(x + viewport.width * targetWidth, targetWidth);
    const float top = std::min(y + viewport.height * targetHeight, targetHeight);
    const float left = std::max(x, 0.0f), bottom = std::max(y, 0.0f);
    return Rectf(left, bottom, std::max(right - left, 0.0f), std::max(top - bottom, 0.0f));
}

Rectf Camera::ComputeOrientedPixelRect() const
{
    Rectf rect = ComputePixelRect();
    // Only the screen is turned with the device; a picture drawn into a texture keeps its
    // rectangle.
    if (RenderTexture::GetActive() != nullptr)
        return rect;
    const ScreenManager* screen = GetScreenManagerPtr();
    const int orientation = screen != nullptr ? screen->GetScreenOrientation() : kPortrait;
    const RenderManager* manager = GetRenderManagerPtr();
    const Rectf window = manager != nullptr ? manager->GetWindowRect() : Rectf();
    // Landscape left mirrors x, landscape right mirrors y and upside-down portrait mirrors both.
    // On a window 800 wide, a rectangle at x = 0 with width 200 moves to x = 600.
    if (orientation == kPortraitUpsideDown || orientation == kLandscapeLeft)
        rect.x = window.width - (rect.x + rect.width);
    if (orientation == kLandscapeRight || orientation == kPortraitUpsideDown)
        rect.y = window.height - (rect.y + rect.height);
    return rect;
}

Rectf Camera::GetRenderTargetRect() const
{
    const RenderTexture* filterTarget = m_ImageFilters.GetFirstTarget();
    // The image filters' target is filled from its own corner, whatever place the viewport has on
    // the screen.
    if (m_CurrentTargetTexture != nullptr && m_CurrentTargetTexture == filterTarget)
        return Rectf(0.0f, 0.0f, static_cast<float>(filterTarget->GetWidth()), static_cast<float>(filterTarget->GetHeight()));
    return ComputeOrientedPixelRect();
}

bool Camera::IsValidToRender() const
{
    const Rectf& viewport = m_NormalizedViewPortRect;
    // Written as a negated test so that NaN sizes are refused too, since comparisons with NaN are
    // false. The plane test below works the same way.
    if (!(viewport.width > 1e-5f && viewport.height > 1e-5f))
        return false;
    if (viewport.x > 1.0f || viewport.x + viewport.width < 0.0f || viewport.y > 1.0f || viewport.y + viewport.height < 0.0f)
        return false;
    if (!(m_FarClip > m_NearClip))
        return false;
    // The sign of the size is free; only a size near 0 would collapse the projection. The near
    // plane has to be positive for perspective alone.
    if (m_Orthographic)
        return std::fabs(m_OrthographicSize) >= 1e-6f;
    return m_NearClip > 0.0f && std::fabs(m_FieldOfView) >= 1e-6f;
}

int Camera::GetRenderingPath() const
{
    int path = m_RenderingPath;
    // -1 defers to the player settings, and to path 0 when there are none.
    if (path == -1)
    {
        const PlayerSettings* settings = GetPlayerSettingsPtr();
        path = settings != nullptr ? settings->GetRenderingPath() : 0;
    }
    // This device draws every camera with the vertex-lit path.
    return path == 1 || path == 2 ? 0 : path;
}

// ---- Conversions ----

Vector3f Camera::WorldToScreenPoint(const Vector3f& point, bool* ok) const
{
    const RectInt rect = RectfToRectInt(ComputePixelRect());
    const Matrix4x4f& m = GetWorldToClipMatrix();
    // Elements are stored column by column, so these are rows 0, 1 and 3 of the product. Clip z is
    // not needed, because the returned depth is measured in world units along the view.
    const float x = m[0] * point.x + m[4] * point.y + m[8] * point.z + m[12];
    const float y = m[1] * point.x + m[5] * point.y + m[9] * point.z + m[13];
    const float w = m[3] * point.x + m[7] * point.y + m[11] * point.z + m[15];
    // In a perspective view w is 0 for points in the plane through the camera, which have no place
    // on the screen.
    if (std::fabs(w) <= 1e-7f)
    {
        if (ok != nullptr)
            *ok = false;
        return Vector3f(0, 0, 0);
    }
    const float clipX = x / w, clipY = y / w;
    const Matrix4x4f cameraToWorld = GetCameraToWorldMatrix();
    const Vector3f cameraPosition = cameraToWorld.GetPosition();
    // The camera's viewing direction: minus camera space's z axis.
    const Vector3f forward(-cameraToWorld[8], -cameraToWorld[9], -cameraToWorld[10]);
    // A point behind the camera also counts as ok; its negative z tells it apart.
    if (ok != nullptr)
        *ok = true;
    return Vector3f(rect.x + (clipX + 1.0f) * rect.width * 0.5f, rect.y + (clipY + 1.0f) * rect.height * 0.5f,
                    Dot(point - cameraPosition, forward));
}

Vector3f Camera::ScreenToWorldPoint(const Vector3f& point) const
{
    const RectInt rect = RectfToRectInt(ComputePixelRect());
    // Maps pixels to -1 to 1: x = 400 in a rectangle 800 wide from 0 gives 0. The depth 0.95 only
    // picks some point under the pixel, which is then moved to the wanted distance.
    const Vector3f normalized((point.x - rect.x) * 2.0f / rect.width - 1.0f, (point.y - rect.y) * 2.0f / rect.height - 1.0f, 0.95f);
    const Matrix4x4f clipToWorld = GetClipToWorldMatrix();
    const float x = clipToWorld[0] * normalized.x + clipToWorld[4] * normalized.y + clipToWorld[8] * normalized.z + clipToWorld[12];
    const float y = clipToWorld[1] * normalized.x + clipToWorld[5] * normalized.y + clipToWorld[9] * normalized.z + clipToWorld[13];
    const float z = clipToWorld[2] * normalized.x + clipToWorld[6] * normalized.y + clipToWorld[10] * normalized.z + clipToWorld[14];
    const float w = clipToWorld[3] * normalized.x + clipToWorld[7] * normalized.y + clipToWorld[11] * normalized.z + clipToWorld[15];
    if (std::fabs(w) <= 1e-7f)
        return Vector3f(0, 0, 0);
    const Vector3f onPlane(x / w, y / w, z / w);
    const Matrix4x4f cameraToWorld = GetCameraToWorldMatrix();
    const Vector3f cameraPosition = cameraToWorld.GetPosition();
    const Vector3f forward(-cameraToWorld[8], -cameraToWorld[9], -cameraToWorld[10]);
    const float distance = Dot(onPlane - cameraPosition, forward);
    // The perspective branch divides by this distance.
    if (std::fabs(distance) < 1e-6f)
        return Vector3f(0, 0, 0);
    // The inverse of an orthographic projection keeps the last row 0, 0, 0, 1; anything else marks
    // a perspective one.
    const bool perspective = clipToWorld[3] != 0.0f || clipToWorld[7] != 0.0f || clipToWorld[11] != 0.0f || clipToWorld[15] != 1.0f;
    // Perspective rays fan out from the camera, so the offset is scaled: a point found at distance
    // 100 with z = 10 wanted is pulled in to a tenth. Orthographic rays are parallel, so there the
    // point slides along the viewing direction by the difference.
    if (perspective)
        return cameraPosition + (onPlane - cameraPosition) * (point.z / distance);
    return onPlane + forward * (point.z - distance);
}

Vector3f Camera::ScreenToViewportPoint(const Vector3f& point) const
{
    const Rectf rect = ComputePixelRect();
    return Vector3f((point.x - rect.x) / rect.width, (point.y - rect.y) / rect.height, point.z);
}

Vector3f Camera::WorldToViewportPoint(const Vector3f& point) const
{
    return ScreenToViewportPoint(WorldToScreenPoint(point));
}

// Measures between the two bottom corners of the viewport at the far distance.
float Camera::GetFarPlaneWorldWidth() const
{
    const Rectf rect = ComputePixelRect();
    const Vector3f left = ScreenToWorldPoint(Vector3f(rect.x, rect.y, m_FarClip));
    const Vector3f right = ScreenToWorldPoint(Vector3f(rect.x + rect.width, rect.y, m_FarClip));
    return Magnitude(right - left);
}

// ---- The frame ----

void Camera::Cull()
{
    CullFrom(GetPosition(), GetWorldToClipMatrix(), true, false);
}

void Camera::CullFrom(const Vector3f& position, const Matrix4x4f& worldToClip, bool useOcclusion, bool force)
{
    // Emptied before any exit, so a camera that cannot render does not keep the previous cull's
    // renderers.
    m_VisibleList.clear();
    if (!IsValidToRender())
        return;
    CullAndRenderDepthScope depth;
    // Copied: the script may move the camera.
    const Matrix4x4f clip = worldToClip;
    if (!SendToGameObject(*this, kPreCull))
        return;
    // Tested after the message, because the pre-cull handler may have disabled the camera; force
    // culls all the same.
    if (!((IsActive() && GetEnabled()) || force))
        return;
    float offsets[32];
    GetLayerFarOffsets(offsets);
    const TimeManager* time = GetTimeManagerPtr();
    // This count is used because a time reset does not set it back.
    const int frame = time != nullptr ? time->GetPlayerLoopFrameCount() : 0;
    GetCuller().Cull(position, clip, m_CullingMask.m_Bits, offsets, &m_IntermediateRenderers, m_VisibleList, useOcclusion, frame);
}

// Draws what the last cull found. A shader passed in skips the pre-render and post-render messages
// and the image filters; the camera's own replacement shader keeps those. With either one, the
// layers and the manager's render-object call are left out.
void Camera::Render(int flags, Shader* shader, const std::string& tag)
{
    if (!IsValidToRender())
        return;
    const bool explicitShader = shader != nullptr;
    Shader* replacement = shader;
    std::string replacementTag = tag;
    if (!explicitShader)
    {
        replacement = m_ReplacementShader.Resolve();
        replacementTag = m_ReplacementTag;
    }
    const int id = GetInstanceID();
    {
        CullAndRenderDepthScope depth;
        const Vector3f position = GetPosition();
        const TimeManager* time = GetTimeManagerPtr();
        // Moving 0.5 units in a 0.02 s frame gives 0.5 x 50 = 25 units per second. The inverse
        // delta is 1 for a delta near 0, so a paused game does not divide by zero.
        m_Velocity = (position - m_LastPosition) * (time != nullptr ? time->GetInvDeltaTime() : 1.0f);
        m_LastPosition = position;
        RenderManager* manager = GetRenderManagerPtr();
        if (manager != nullptr)
            manager->SetCurrentCamera(this);

        // Comes before the main set-up because it activates its own textures and runs SetupRender
        // itself; the call after it points the device back at the camera's target.
        RenderDepthTextures();
        SetupRender(flags | (explicitShader ? 0 : kRenderFlagPrepareImageFilters));
        if (replacement == nullptr)
            RenderLayersBeforeScene();
        RenderVisibleObjects(nullptr, explicitShader, replacement, replacementTag);
        // A script destroyed the camera, so no member may be touched any more; the destructor has
        // done the releasing that the end of this method would do.
        if (Object::IDToPointer(id) != this)
            return;

        // Resolved only now, so a target that a script changed during the scene is the one used.
        RenderTexture* target = m_TargetTexture.Resolve();
        // A script may have disabled the camera while the scene was drawn; then only the target is
        // restored, unless the flags insist.
        if ((flags & kRenderFlagAlways) || GetEnabled())
        {
            if (replacement == nullptr)
            {
                RenderLayersAfterScene();
                if (manager != nullptr)
                    manager->CallOnRenderObject();
                if (Object::IDToPointer(id) != this)
                    return;
            }
            if (!explicitShader)
            {
                // The filters read the texture that this fills, so it has to come first.
                GrabForImageEffects();
                m_ImageFilters.ApplyFilters(target, false);
            }
            m_CurrentTargetTexture = target;
            RenderTexture::SetActive(target);
            // The GUI elements go on top of everything, image filters included.
            if (GUILayer* guiLayer = QueryComponent<GUILayer>(); guiLayer != nullptr && guiLayer->GetEnabled())
                guiLayer->RenderAfterScene();
        }
        else
        {
            m_CurrentTargetTexture = target;
            RenderTexture::SetActive(target);
        }
    }
    // Left until after drawing, since the visible list can refer to these one-frame renderers, and
    // the scene's shaders can read the temporary textures.
    ClearIntermediateRenderers();
    m_RenderLoop->ReleaseTemporaryTextures();
    ReleaseTemporaryTextures();
}

void Camera::SetupRender(int flags)
{
    if (flags & kRenderFlagPrepareImageFilters)
        m_ImageFilters.PrepareTarget(false);
    RenderTexture* filterTarget = m_ImageFilters.GetFirstTarget();
    // A null target means drawing straight to the framebuffer; GrabForImageEffects copies the
    // picture to the filters afterwards.
    if (NeedsGrabForImageEffects())
        m_CurrentTargetTexture = nullptr;
    else if (filterTarget != nullptr)
        m_CurrentTargetTexture = filterTarget;
    else
        m_CurrentTargetTexture = m_TargetTexture.Resolve();

    const RectInt pixelRect = RectfToRectInt(ComputeOrientedPixelRect());
    RenderManager* manager = GetRenderManagerPtr();
    if (manager != nullptr)
    {
        int* current = manager->GetCurrentViewport();
        current[0] = pixelRect.x;
        current[1] = pixelRect.y;
        current[2] = pixelRect.width;
        current[3] = pixelRect.height;
    }

    if (gGfxDevice == nullptr)
        return;
    // Without this flag the caller's target and viewport stay and only the matrices and shader
    // values are set, which is what the depth passes need.
    if (flags & kRenderFlagSetRenderTarget)
    {
        RectInt viewport = pixelRect;
        if (m_CurrentTargetTexture == nullptr)
            RenderTexture::SetActive(nullptr, -1);
        else
        {
            RenderTexture::SetActive(m_CurrentTargetTexture, m_CurrentTargetTexture->GetIsCubemap() ? m_TargetCubeFace : -1);
            // Asked after SetActive, because the rectangle is turned with the screen only while no
            // texture is active.
            viewport = RectfToRectInt(GetRenderTargetRect());
        }
        // Only the device's copy is flipped; the manager keeps the unflipped viewport.
        FlipViewportRectForDevice(viewport);
        gGfxDevice->SetViewport(viewport.x, viewport.y, viewport.width, viewport.height);
    }
    gGfxDevice->SetProjectionMatrix(GetProjectionMatrix().GetPtr());
    gGfxDevice->SetViewMatrix(GetWorldToCameraMatrix().GetPtr());
    SetShaderGlobals();
}

void Camera::SetShaderGlobals()
{
    if (gGfxDevice == nullptr)
        return;
    static const CameraBuiltins builtins;
    BuiltinShaderParams& params = gGfxDevice->GetBuiltinParams();

    const Transform* transform = QueryComponent<Transform>();
    const Vector3f position = GetPosition();
    SetBuiltinVector(params, builtins.worldSpaceCameraPos, position.x, position.y, position.z, 0.0f);
    // This is the plain transform without the mirrored z of GetWorldToCameraMatrix, so the two
    // must not be exchanged.
    const Matrix4x4f worldToCamera = transform != nullptr ? transform->GetWorldToLocalMatrixNoScale() : Matrix4x4f::identity;
    const Matrix4x4f cameraToWorld = transform != nullptr ? transform->GetLocalToWorldMatrixNoScale() : Matrix4x4f::identity;
    SetBuiltinMatrix(params, builtins.worldToCamera, worldToCamera);
    SetBuiltinMatrix(params, builtins.cameraToWorld, cameraToWorld);

    if (Matscript::PropertyTable* globals = Matscript::GetGlobalProperties())
    {
        Matrix4x4f rotation = cameraToWorld;
        // Reflection concerns directions only, so the camera's position is taken out before y is
        // mirrored.
        rotation.SetPosition(Vector3f(0, 0, 0));
        Matrix4x4f flipY;
        flipY.SetScale(Vector3f(1.0f, -1.0f, 1.0f));
        Matrix4x4f reflection;
        MultiplyMatrices4x4(&rotation, &flipY, &reflection);
        globals->SetMatrix(FastPropertyName("_Reflection"), reflection);
    }

    const TimeManager* time = GetTimeManagerPtr();
    const float t = time != nullptr ? static_cast<float>(time->GetCurTime()) : 0.0f;
    // At t = 10 this writes 0.5, 10, 20 and 30.
    SetBuiltinVector(params, builtins.time, t / 20.0f, t, t * 2.0f, t * 3.0f);
    SetBuiltinVector(params, builtins.sinTime, std::sin(t / 8.0f), std::sin(t / 4.0f), std::sin(t / 2.0f), std::sin(t));
    SetBuiltinVector(params, builtins.cosTime, std::cos(t / 8.0f), std::cos(t / 4.0f), std::cos(t / 2.0f), std::cos(t));
    SetBuiltinVector(params, builtins.piTime, std::fmod(t, kPi), std::fmod(2.0f * t, kPi), std::fmod(3.0f * t, kPi), std::fmod(4.0f * t, kPi));

    SetBuiltinVector(params, builtins.projectionParams, gGfxDevice->IsProjectionFlipped() ? -1.0f : 1.0f, m_NearClip, m_FarClip, 1.0f / m_FarClip);
    const Rectf pixels = ComputePixelRect();
    // A width of 800 gives 1.00125 in z, so subtracting 1 yields the size of a pixel.
    SetBuiltinVector(params, builtins.screenParams, pixels.width, pixels.height, 1.0f + 1.0f / pixels.width, 1.0f + 1.0f / pixels.height);
    const float farOverNear = m_FarClip / m_NearClip;
    // With near 0.3 and far 1000, x is about -3332.3 and y about 3333.3. For a perspective depth d
    // from 0 to 1, 1 / (x * d + y) is the distance as a fraction of far, from 0.0003 to 1; z and w
    // give the distance itself, from 0.3 to 1000.
    SetBuiltinVector(params, builtins.zBufferParams, 1.0f - farOverNear, farOverNear, (1.0f - farOverNear) / m_FarClip, farOverNear / m_FarClip);
}

namespace
{
int64_t CameraMonotonicTicks()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
} // namespace

void Camera::Clear(int clearFlags, const Rectf& rect, const ColorRGBAf& color, bool skyboxFollows, float depth, int stencil)
{
    if (gGfxDevice == nullptr)
        return;
    int what;
    switch (clearFlags)
    {
    case kClearDepthOnly: what = kGfxClearDepth | kGfxClearStencil; break;
    case kClearNothing: return;
    // A skybox will cover the colour, so clearing it is saved; without one the background colour
    // has to fill in.
    case kClearSkybox: what = skyboxFollows ? kGfxClearDepth | kGfxClearStencil : kGfxClearAll; break;
    default: what = kGfxClearAll; break;
    }
    // The scissor confines the clear to this camera's rectangle, so other cameras' pictures on the
    // same target stay.
    RectInt scissor = RectfToRectInt(rect);
    FlipViewportRectForDevice(scissor);
    GfxDevice& device = *gGfxDevice;
    device.EnableScissor(true);
    device.SetScissorRect(scissor.x, scissor.y, scissor.width, scissor.height);
    const float clearColor[4] = { color.r, color.g, color.b, color.a };
    const int64_t began = CameraMonotonicTicks();
    device.Clear(what, clearColor, depth, stencil);
    device.GetFrameStats().clearTicks += CameraMonotonicTicks() - began;
    device.EnableScissor(false);
}

void Camera::RenderVisibleObjects(CustomRenderFunction custom, bool explicitReplacement, Shader* replacement, const std::string& tag)
{
    if (!IsValidToRender())
        return;
    // Sent before the clear, so a background colour or clear flag that the handler changes counts
    // in this frame.
    if (!explicitReplacement && !SendToGameObject(*this, kPreRender))
        return;
    // The skybox counts as following only without a replacement shader; with one, a skybox camera
    // clears the colour as well.
    Clear(static_cast<int>(m_ClearFlags), GetRenderTargetRect(), m_BackGroundColor, replacement == nullptr && GetSkyboxMaterial() != nullptr, 1.0f, 0);
    if (custom != nullptr)
        custom(*this, m_VisibleList);
    else if (replacement != nullptr)
        RenderSceneWithReplacementShader(m_VisibleList, *replacement, tag);
    else
        RunRenderLoop(*this, *m_RenderLoop, GetRenderingPath(), m_VisibleList, false);
    // Put back to neutral so that what is drawn next does not inherit the state of the last
    // object.
    if (gGfxDevice != nullptr)
        gGfxDevice->SetNormalizationAndWinding(0, false);
    // The result is dropped here; Render checks for itself whether the camera survived.
    if (!explicitReplacement)
        SendToGameObject(*this, kPostRender);
}

Quarn::Material* Camera::GetSkyboxMaterial() const
{
    // The camera's own enabled Skybox comes first, but one without a material falls through to the
    // render settings.
    if (const Skybox* skybox = QueryComponent<Skybox>(); skybox != nullptr && skybox->GetEnabled())
    {
        if (Quarn::Material* material = skybox->GetMaterial())
            return material;
    }
    const RenderSettings* settings = GetRenderSettingsPtr();
    return settings != nullptr ? settings->GetSkyboxMaterial() : nullptr;
}

void Camera::RenderSkybox()
{
    if (m_ClearFlags != kClearSkybox)
        return;
    if (Quarn::Material* material = GetSkyboxMaterial())
        Skybox::RenderSkybox(material, *this);
}

void Camera::RenderLayersBeforeScene()
{
    // Runs from the last layer to the first, the reverse of the pass after the scene.
    for (size_t i = m_RenderLayers.size(); i-- > 0;)
        m_RenderLayers[i]->RenderBeforeScene();
}

void Camera::RenderLayersAfterScene()
{
    // The size is read again on each turn, so a layer added during this pass is drawn too.
    for (size_t i = 0; i < m_RenderLayers.size(); ++i)
        m_RenderLayers[i]->RenderAfterScene();
}

bool Camera::NeedsGrabForImageEffects() const
{
    if (m_TargetTexture.Resolve() != nullptr)
        return false;
    // These flags keep what is already on the screen, so the camera has to draw on top of it there
    // and cannot start in an empty texture.
    if (m_ClearFlags == kClearDepthOnly || m_ClearFlags == kClearNothing)
        return true;
    const QualitySettings* quality = GetQualitySettingsPtr();
    return quality != nullptr && quality->GetCurrent().antiAliasing > 1 && gGpuCapabilities.hasCameraIntermediateAA;
}

void Camera::GrabForImageEffects()
{
    RenderTexture* texture = m_ImageFilters.GetFirstTarget();
    if (texture == nullptr || !NeedsGrabForImageEffects())
        return;
    const RectInt rect = RectfToRectInt(ComputeOrientedPixelRect());
    texture->GrabFromFramebuffer(rect.x, rect.y, rect.width, rect.height);
    // The grabbed picture is upside down for the image filters.
    if (texture->GetTexelSizeY() > 0.0f)
        texture->SetTexelSize(texture->GetTexelSizeX(), -texture->GetTexelSizeY());
}

void Camera::RenderDepthTextures()
{
    const int softParticles = GetShaderKeywordIndex("SOFTPARTICLES_ON");
    // Switched off before the early returns, so the keyword does not linger from a camera drawn
    // earlier.
    gShaderKeywordMask &= ~(1u << softParticles);
    if (m_DepthTextureMode == 0 || !RenderTexture::IsSupported() || gGpuCapabilities.shaderCapabilityLevel < 20 ||
        !gGpuCapabilities.hasRenderTextures)
        return;
    const QualitySettings* quality = GetQualitySettingsPtr();
    if (quality != nullptr && quality->GetCurrent().softParticles && (m_DepthTextureMode & 1))
        gShaderKeywordMask |= 1u << softParticles;
    if (!IsValidToRender())
        return;

    struct DepthPass
    {
        int modeBit;
        const char* shaderName;
        ColorRGBAf clearColor;
        int format;
        const char* property;
        RenderTexture* Camera::*slot;
    };
    static const DepthPass kPasses[2] = {
        { 1, "Hidden/Camera-DepthTexture", ColorRGBAf(1, 1, 1, 1), 1, "_CameraDepthTexture", &Camera::m_DepthTexture },
        { 2, "Hidden/Camera-DepthNormalTexture", ColorRGBAf(0.5f, 0.5f, 1, 1), 0, "_CameraDepthNormalsTexture", &Camera::m_DepthNormalsTexture },
    };
    ScriptMapper* mapper = GetScriptMapperPtr();
    RenderBufferManager* pool = GetRenderBufferManager();
    for (const DepthPass& pass : kPasses)
    {
        if ((m_DepthTextureMode & pass.modeBit) == 0 || mapper == nullptr || pool == nullptr)
            continue;
        Shader* shader = mapper->FindShader(pass.shaderName);
        if (shader == nullptr || !shader->IsSupported())
            continue;
        // A reference to the camera's own member, so that ReleaseTemporaryTextures finds the
        // buffer later.
        RenderTexture*& texture = this->*pass.slot;
        if (texture != nullptr)
            pool->ReleaseTempBuffer(texture);
        texture = pool->GetTempBuffer(-1, -1, 1, pass.format, false, false);
        if (texture == nullptr)
            continue;
        RenderTexture::SetActive(texture);
        const float clear[4] = { pass.clearColor.r, pass.clearColor.g, pass.clearColor.b, pass.clearColor.a };
        gGfxDevice->Clear(kGfxClearAll, clear, 1.0f, 0);
        // Flags of 0 keep the texture activated above as the target while the camera's matrices
        // are loaded.
        SetupRender(0);
        {
            CullAndRenderDepthScope depth;
            // Draws the list of the main cull again, so the depth passes need no cull of their
            // own.
            RenderSceneWithReplacementShader(m_VisibleList, *shader, "RenderType");
        }
        gGfxDevice->SetNormalizationAndWinding(0, false);
        SetGlobalShaderTexture(texture, FastPropertyName(pass.property));
    }
}

void Camera::ReleaseTemporaryTextures()
{
    RenderBufferManager* pool = GetRenderBufferManager();
    for (RenderTexture** texture : { &m_DepthTexture, &m_DepthNormalsTexture })
    {
        // Clearing the slot below makes a second call harmless; both Render and the destructor
        // come through here.
        if (*texture != nullptr && pool != nullptr)
            pool->ReleaseTempBuffer(*texture);
        *texture = nullptr;
    }
}

IMPLEMENT_OBJECT_CLASS(Camera)
