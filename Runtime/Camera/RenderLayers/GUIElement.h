#pragma once

// Screen-space GUI elements: behaviours that draw a text or an image in the
// pixels of a camera's viewport on top of what the camera rendered. Every
// enabled element of an active game object is kept in one process-wide
// registry; a camera's GUILayer draws the registered elements its culling mask
// allows, back to front by the local z of their transforms. Main thread.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Utilities/MemoryPool.h"

#include <set>
#include <utility>
#include <vector>

class Camera;

class GUIElement : public Behaviour
{
    DECLARE_OBJECT_CLASS(GUIElement, Behaviour, 133)
public:
    GUIElement(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}

    // Queue the element's registration change; the registry applies it when
    // the next GUI layer draws.
    void AddToManager() override;
    void RemoveFromManager() override;

    // Draws the element for the render manager's current camera.
    virtual void RenderGUIElement() = 0;
    // The element's rectangle in pixels, origin at the lower left of camera's
    // pixel viewport (of the render manager's window when camera is null), y up.
    virtual Rectf GetScreenRect(const Camera* camera) = 0;

protected:
    ~GUIElement() override = default;
};

// Whether a is drawn before b: the smaller local z of its transform.
bool CompareGUIElementDepth(GUIElement* a, GUIElement* b);

// The registered elements and the changes queued since the last drawing.
// Changes are applied in queue order at the start of each GUI layer drawing,
// so every layer of a frame after the first sees the same set.
class GUIElementRegistry
{
public:
    GUIElementRegistry() = default;
    GUIElementRegistry(const GUIElementRegistry&) = delete;
    GUIElementRegistry& operator=(const GUIElementRegistry&) = delete;

    void QueueAdd(GUIElement* element) { m_Pending.emplace_back(true, PPtr<GUIElement>(element)); }
    void QueueRemove(GUIElement* element) { m_Pending.emplace_back(false, PPtr<GUIElement>(element)); }
    // Adds and removes in queue order, then empties the queue (its storage stays).
    void ApplyPendingChanges();

    // Ascending instance ID.
    typedef std::set<PPtr<GUIElement>, std::less<PPtr<GUIElement>>, MemoryPoolAllocator<PPtr<GUIElement>>> ElementSet;
    const ElementSet& GetElements() const { return m_Elements; }
    size_t GetPendingCount() const { return m_Pending.size(); }
    // Forgets everything (tests).
    void Clear();

private:
    ElementSet m_Elements;
    std::vector<std::pair<bool, PPtr<GUIElement>>> m_Pending;
};

GUIElementRegistry& GetGUIElementRegistry();
