/*
 * Draws the registered GUI elements in depth order. The queued changes go in first, then the
 * living elements are copied to a scratch array, sorted and filtered by layer.
 */
#include "Runtime/Camera/RenderLayers/GUILayer.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderLayers/GUIElement.h"
#include "Runtime/Utilities/TemporaryArena.h"

#include <algorithm>

void GUILayer::RenderAfterScene()
{
    Camera* camera = QueryComponent<Camera>();
    // Without a camera every layer is allowed.
    const UInt32 cullingMask = camera != nullptr ? camera->GetCullingMask() : 0xFFFFFFFFu;

    GUIElementRegistry& registry = GetGUIElementRegistry();
    registry.ApplyPendingChanges();
    const GUIElementRegistry::ElementSet& elements = registry.GetElements();
    if (elements.empty())
        return;

    // Scratch of the frame: the arena takes it back at the frame's end.
    GUIElement** sorted = static_cast<GUIElement**>(GetTemporaryArena().Allocate(elements.size() * sizeof(GUIElement*), alignof(GUIElement*)));
    if (sorted == nullptr)
        return;
    size_t count = 0;
    for (const PPtr<GUIElement>& reference : elements)
    {
        // References that no longer resolve are dropped, so count can be smaller than the set and
        // bounds the sort and the loop.
        if (GUIElement* element = reference.Resolve())
            sorted[count++] = element;
    }
    // The sort is not stable, so elements with equal z have no guaranteed order.
    std::sort(sorted, sorted + count, CompareGUIElementDepth);

    for (size_t i = 0; i < count; ++i)
    {
        GUIElement* element = sorted[i];
        const Quarn::GameObject* gameObject = element->GetGameObjectPtr();
        if (gameObject != nullptr && (cullingMask & gameObject->GetLayerMask()) != 0)
            element->RenderGUIElement();
    }
}

IMPLEMENT_OBJECT_CLASS(GUILayer)
