/*
 * Keeps two depth-ordered camera lists and walks them to cull and render the enabled cameras.
 * Scripts can run during a walk, so an add or removal asked for then goes to a pending list, and
 * the pending changes pass through the same add and remove code once the walk has ended. The
 * current camera, set along the way, also answers questions about pixel rectangle and projection
 * unless an explicit rectangle overrides it. The free functions at the end pass these answers on
 * through a hook table, which has to be installed first.
 */
#include "Runtime/Camera/RenderManager.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Graphics/CameraView.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/ScreenManager.h"

RenderManager::RenderManager(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode)
{
}

RenderManager::~RenderManager()
{
    m_OnRenderObjects.clear();
}

// ---- Cameras ----

void RenderManager::RemoveAll(CameraContainer& cameras, int instanceID)
{
    cameras.remove_if([instanceID](const PPtr<Camera>& camera) { return camera.GetInstanceID() == instanceID; });
}

// Outside a pass the camera first leaves both lists and both pending ones, so it is never listed
// twice, and adding it again picks up a changed depth or target texture. During a pass only the
// pending lists change, because erasing the entry being visited would break the walk's iterator.
// Null has key 0 and adds nothing.
void RenderManager::AddCamera(Camera* camera)
{
    const int key = camera != nullptr ? camera->GetInstanceID() : 0;
    const PPtr<Camera> entry = PPtr<Camera>::FromInstanceID(key);
    if (m_InsideRenderOrCull)
    {
        RemoveAll(m_CamerasToRemove, key);
        m_CamerasToAdd.push_back(entry);
        return;
    }
    RemoveAll(m_CamerasToAdd, key);
    RemoveAll(m_CamerasToRemove, key);
    RemoveAll(m_Cameras, key);
    RemoveAll(m_OffScreenCameras, key);
    if (camera == nullptr)
        return;

    CameraContainer& cameras = camera->GetTargetTexture() != nullptr ? m_OffScreenCameras : m_Cameras;
    const float depth = camera->GetDepth();
    // Stops at the first camera of strictly greater depth: adding depth 1 to depths 0, 1, 2 puts
    // it just before the 2. Entries whose camera is gone are passed over.
    for (CameraContainer::iterator i = cameras.begin(); i != cameras.end(); ++i)
    {
        const Camera* other = i->Resolve();
        if (other != nullptr && other->GetDepth() > depth)
        {
            cameras.insert(i, entry);
            return;
        }
    }
    cameras.push_back(entry);
}

void RenderManager::RemoveCamera(Camera* camera)
{
    RemoveCameraKey(camera != nullptr ? camera->GetInstanceID() : 0, camera);
}

// The key comes separately from the pointer because a destroyed camera resolves to null while its
// key still has to leave the lists. Dropping the pending addition too lets the last request win:
// add, then remove, within one pass leaves the camera out.
void RenderManager::RemoveCameraKey(int key, Camera* camera)
{
    RemoveAll(m_CamerasToAdd, key);
    RemoveAll(m_CamerasToRemove, key);
    if (m_InsideRenderOrCull)
        m_CamerasToRemove.push_back(PPtr<Camera>::FromInstanceID(key));
    else
    {
        RemoveAll(m_Cameras, key);
        RemoveAll(m_OffScreenCameras, key);
    }
    if (camera == nullptr || camera != m_CurrentCamera)
        return;
    // The first on-screen camera, passing over the one leaving (during a pass
    // it is still listed, and may be on its way to destruction).
    m_CurrentCamera = nullptr;
    for (const PPtr<Camera>& entry : m_Cameras)
    {
        if (entry.GetInstanceID() != key)
        {
            m_CurrentCamera = entry.Resolve();
            break;
        }
    }
}

void RenderManager::RenderCameraList(CameraContainer& cameras)
{
    m_InsideRenderOrCull = true;
    for (const PPtr<Camera>& entry : cameras)
    {
        Camera* camera = entry.Resolve();
        m_CurrentCamera = camera;
        if (camera == nullptr || !camera->GetEnabled())
            continue;
        camera->Cull();
        // A script's "OnPreCull" may have disabled it.
        if (camera->GetEnabled())
            camera->Render(Camera::kRenderFlagSetRenderTarget, nullptr, std::string());
    }
    // The flag must drop before the pending changes are applied, or AddCamera and RemoveCameraKey
    // would only queue them again.
    m_InsideRenderOrCull = false;
    ApplyPendingCameraChanges();
}

void RenderManager::RenderOffscreenCameras()
{
    int saved[4];
    std::copy(m_CurrentViewport, m_CurrentViewport + 4, saved);
    RenderCameraList(m_OffScreenCameras);
    std::copy(saved, saved + 4, m_CurrentViewport);
}

void RenderManager::RenderCameras()
{
    RenderCameraList(m_Cameras);
}

void RenderManager::ApplyPendingCameraChanges()
{
    CameraContainer removals;
    // Swapped into a local list, as the additions are below, because the calls in the loops erase
    // from the member lists and would pull entries from under the iteration.
    removals.swap(m_CamerasToRemove);
    // Also for a camera destroyed meanwhile: its key leaves the lists.
    for (const PPtr<Camera>& entry : removals)
        RemoveCameraKey(entry.GetInstanceID(), entry.Resolve());
    CameraContainer additions;
    additions.swap(m_CamerasToAdd);
    for (const PPtr<Camera>& entry : additions)
        AddCamera(entry.Resolve());
}

// ---- Window ----

void RenderManager::SetWindowRect(const Rectf& rect, const Rectf* second)
{
    m_WindowRect = rect;
    m_SecondWindowRect = second != nullptr ? *second : rect;
    for (const PPtr<Camera>& entry : m_Cameras)
    {
        if (Camera* camera = entry.Resolve())
            camera->UpdateImplicitAspect();
    }
}

Rectf RenderManager::GetWindowViewport() const
{
    const ScreenManager* screen = GetScreenManagerPtr();
    const Rectf& r = m_WindowRect;
    // The portrait surface's size.
    const float width = m_SecondWindowRect.width, height = m_SecondWindowRect.height;
    // With a 320 by 480 portrait surface and a rectangle at (10, 20) sized 100 by 50, upside down
    // gives (210, 410, 100, 50), landscape left (20, 370, 50, 100) and landscape right (250, 10,
    // 50, 100). Without a screen manager the rectangle comes back unchanged, as for portrait.
    switch (screen ? screen->GetScreenOrientation() : kPortrait)
    {
    case kPortraitUpsideDown: return Rectf(width - r.x - r.width, height - r.y - r.height, r.width, r.height);
    case kLandscapeLeft: return Rectf(r.y, height - r.x - r.width, r.height, r.width);
    case kLandscapeRight: return Rectf(width - r.y - r.height, r.x, r.height, r.width);
    default: return r;
    }
}

bool RenderManager::GetCurrentCameraPixelRect(Rectf& rect) const
{
    if (m_HasExplicitCameraRect)
    {
        rect = m_ExplicitCameraRect;
        return true;
    }
    if (m_CurrentCamera == nullptr)
        return false;
    rect = m_CurrentCamera->ComputePixelRect();
    return true;
}

const Matrix4x4f& RenderManager::GetCurrentCameraProjection() const
{
    if (m_HasExplicitCameraRect || m_CurrentCamera == nullptr)
        return m_ExplicitCameraProjection;
    return m_CurrentCamera->GetProjectionMatrix();
}

// A null rect ends the override and resets the stored projection to identity, even if a projection
// is passed. GetCurrentCameraProjection then returns that identity while there is no current
// camera.
void RenderManager::SetCurrentCameraPixelRect(const Rectf* rect, const Matrix4x4f* projection)
{
    m_HasExplicitCameraRect = rect != nullptr;
    m_ExplicitCameraRect = rect != nullptr ? *rect : Rectf();
    m_ExplicitCameraProjection = rect != nullptr && projection != nullptr ? *projection : Matrix4x4f::identity;
}

// ---- Drawables at render queues ----

void RenderManager::AddRenderable(Renderable* renderable, int queue)
{
    m_Renderables.insert(std::make_pair(queue, renderable));
}

void RenderManager::RemoveRenderable(Renderable* renderable)
{
    for (Renderables::iterator i = m_Renderables.begin(); i != m_Renderables.end();)
    {
        if (i->second == renderable)
            i = m_Renderables.erase(i);
        else
            ++i;
    }
}

// ---- "OnRenderObject" ----

void RenderManager::CallOnRenderObject()
{
    if (m_OnRenderObjects.empty())
        return;
    List<RenderObjectListener> pending;
    pending.swap(m_OnRenderObjects);
    while (!pending.empty())
    {
        ListNode<RenderObjectListener>& node = pending.front();
        // Relinking takes the node out of pending, which is what brings the loop to its end. It
        // comes before the call because the listener may unlink its node in there.
        m_OnRenderObjects.push_back(node);
        node.GetData()->CallRenderObject();
    }
}

IMPLEMENT_OBJECT_CLASS(RenderManager)

RenderManager* GetRenderManagerPtr()
{
    return static_cast<RenderManager*>(GetManagerFromTableOrNull(kRenderManager));
}

RenderManager& GetRenderManager()
{
    return *GetRenderManagerPtr();
}

// ---- What the textures below the cameras ask ----

namespace
{
bool RenderManagerWindowRect(Rectf& rect)
{
    const RenderManager* manager = GetRenderManagerPtr();
    if (manager == nullptr)
        return false;
    rect = manager->GetWindowRect();
    return true;
}

bool RenderManagerWindowViewport(Rectf& viewport)
{
    const RenderManager* manager = GetRenderManagerPtr();
    if (manager == nullptr)
        return false;
    viewport = manager->GetWindowViewport();
    return true;
}

bool RenderManagerCameraPixelRect(Rectf& rect)
{
    const RenderManager* manager = GetRenderManagerPtr();
    return manager != nullptr && manager->GetCurrentCameraPixelRect(rect);
}

const Matrix4x4f& RenderManagerCameraProjection()
{
    const RenderManager* manager = GetRenderManagerPtr();
    return manager != nullptr ? manager->GetCurrentCameraProjection() : Matrix4x4f::identity;
}

// The entries must stay in the order of the fields of CameraViewHooks. The table has static
// storage, so its address stays valid after InstallCameraViewHooks returns.
const CameraViewHooks kCameraViewHooks = { &RenderManagerWindowRect, &RenderManagerWindowViewport, &RenderManagerCameraPixelRect,
    &RenderManagerCameraProjection };
} // namespace

void InstallCameraViewHooks()
{
    SetCameraViewHooks(&kCameraViewHooks);
}
