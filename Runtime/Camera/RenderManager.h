#pragma once

// The render manager: the global manager that knows every active camera and
// renders them once a frame, off-screen cameras (those with a target texture)
// first, each list in depth order. Beside the camera lists it keeps the window
// rectangle that on-screen cameras measure their viewports against, the pixel
// viewport of the camera being rendered, the extra drawables that the render
// loop draws at their render queues, and the listeners (script behaviours)
// that want "OnRenderObject" after every camera.
//
// The lists hold instance IDs: a camera destroyed meanwhile reads as null and
// is skipped. While a list is walked, cameras added or removed by scripts wait
// until the walk is over.
//
// Main thread.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/RenderObjectListener.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Utilities/LinkedList.h"

#include <list>
#include <map>

class Camera;
class Renderable;

class RenderManager : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(RenderManager, GlobalGameManager, 30)
public:
    typedef std::list<PPtr<Camera>> CameraContainer;
    typedef std::multimap<int, Renderable*> Renderables;

    RenderManager(BaseAllocator* allocator, ObjectCreationMode mode);

    // ---- Cameras ----

    // Inserts the camera behind the cameras of its depth in its list (the
    // off-screen list when its target texture exists); during a pass the
    // change waits for the pass's end. A camera added again moves.
    void AddCamera(Camera* camera);
    // Takes the camera out of both lists (during a pass: at its end). A
    // removed current camera is replaced by the first on-screen one.
    void RemoveCamera(Camera* camera);
    // Culls and renders each enabled camera of a list, head to tail; the
    // off-screen pass leaves the current camera viewport as it found it.
    void RenderOffscreenCameras();
    void RenderCameras();
    // Applies the removals, then the additions, asked for during a pass.
    void ApplyPendingCameraChanges();
    const CameraContainer& GetOnscreenCameras() const { return m_Cameras; }
    const CameraContainer& GetOffscreenCameras() const { return m_OffScreenCameras; }

    // The camera being culled or rendered, or the last one visited; null
    // when none.
    Camera* GetCurrentCamera() const { return m_CurrentCamera; }
    void SetCurrentCamera(Camera* camera) { m_CurrentCamera = camera; }
    // The integer pixel rectangle (x, y, width, height) of the camera last set
    // up for rendering, in the current orientation's pixels.
    int* GetCurrentViewport() { return m_CurrentViewport; }
    const int* GetCurrentViewport() const { return m_CurrentViewport; }

    // ---- Window ----

    // The screen area on-screen cameras divide, in pixels of the current
    // orientation; second is stored beside it (the screen's unrotated
    // rectangle; rect when null). Cameras with an implicit aspect follow.
    void SetWindowRect(const Rectf& rect, const Rectf* second = nullptr);
    Rectf GetWindowRect() const { return m_WindowRect; }
    // The window rect at the origin.
    Rectf GetWindowSizeRect() const { return Rectf(0.0f, 0.0f, m_WindowRect.width, m_WindowRect.height); }
    const Rectf& GetUnrotatedWindowRect() const { return m_SecondWindowRect; }
    // The window rectangle turned back for the screen orientation: the
    // viewport of on-screen drawing in the window surface's pixels, which
    // stay in portrait order (the projection turns the picture).
    Rectf GetWindowViewport() const;

    // The camera being rendered, as temporary render textures and grab
    // passes ask for it: its pixel rectangle (false while there is no current
    // camera) and its projection. A rectangle set here (null: none) wins
    // over the current camera's, for drawing done without one.
    bool GetCurrentCameraPixelRect(Rectf& rect) const;
    const Matrix4x4f& GetCurrentCameraProjection() const;
    void SetCurrentCameraPixelRect(const Rectf* rect, const Matrix4x4f* projection = nullptr);

    // ---- Drawables at render queues ----

    // An equal queue goes after the entries already there.
    void AddRenderable(Renderable* renderable, int queue);
    // Every entry of renderable, under whatever queue.
    void RemoveRenderable(Renderable* renderable);
    const Renderables& GetRenderables() const { return m_Renderables; }

    // ---- "OnRenderObject" ----

    // Calls every listed listener's "OnRenderObject"; each goes back to the
    // list before its call, so listeners may leave or join meanwhile (a
    // joiner is called from the next camera on).
    void CallOnRenderObject();
    List<RenderObjectListener>& GetOnRenderObjectList() { return m_OnRenderObjects; }

protected:
    // Frees the lists and unlinks the "OnRenderObject" listeners.
    ~RenderManager() override;

private:
    void RenderCameraList(CameraContainer& cameras);
    void RemoveCameraKey(int key, Camera* camera);
    static void RemoveAll(CameraContainer& cameras, int instanceID);

    Camera* m_CurrentCamera = nullptr;
    CameraContainer m_Cameras;
    CameraContainer m_OffScreenCameras;
    CameraContainer m_CamerasToAdd;
    CameraContainer m_CamerasToRemove;
    bool m_InsideRenderOrCull = false;
    Rectf m_WindowRect { 0.0f, 0.0f, 128.0f, 128.0f };
    Rectf m_SecondWindowRect { 0.0f, 0.0f, 128.0f, 128.0f };
    int m_CurrentViewport[4] = { 0, 0, 128, 128 };
    Renderables m_Renderables;
    List<RenderObjectListener> m_OnRenderObjects;
    // The rectangle and projection set from outside (SetCurrentCameraPixelRect).
    Rectf m_ExplicitCameraRect;
    Matrix4x4f m_ExplicitCameraProjection;
    bool m_HasExplicitCameraRect = false;
};

// The manager at table slot 6; it must exist (the player loads it first).
RenderManager& GetRenderManager();
// The same, null when the slot is empty (tools, tests, shutdown).
RenderManager* GetRenderManagerPtr();

// Start-up list: textures, render textures and grab passes ask the render
// manager for the window and the camera being rendered from now on
// (CameraViewHooks, Runtime/Graphics/CameraView.h).
void InstallCameraViewHooks();
