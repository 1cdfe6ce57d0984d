/*
 * Collects GUI elements through a queue: adding or removing one only records the change, and
 * ApplyPendingChanges later plays the records into the set that is drawn.
 */
#include "Runtime/Camera/RenderLayers/GUIElement.h"

#include "Runtime/Graphics/Transform/Transform.h"

void GUIElement::AddToManager()
{
    GetGUIElementRegistry().QueueAdd(this);
}

void GUIElement::RemoveFromManager()
{
    GetGUIElementRegistry().QueueRemove(this);
}

bool CompareGUIElementDepth(GUIElement* a, GUIElement* b)
{
    const Transform* ta = a->QueryComponent<Transform>();
    const Transform* tb = b->QueryComponent<Transform>();
    const float za = ta != nullptr ? ta->GetLocalPosition().z : 0.0f;
    const float zb = tb != nullptr ? tb->GetLocalPosition().z : 0.0f;
    // An element without a transform counts as z 0. The comparison is strict, as std::sort
    // requires.
    return za < zb;
}

void GUIElementRegistry::ApplyPendingChanges()
{
    for (const std::pair<bool, PPtr<GUIElement>>& change : m_Pending)
    {
        // Order matters: an add followed by a remove leaves the element out. The set absorbs a
        // repeated add, and removing an absent element changes nothing.
        if (change.first)
            m_Elements.insert(change.second);
        else
            m_Elements.erase(change.second);
    }
    m_Pending.clear();
}

void GUIElementRegistry::Clear()
{
    m_Elements.clear();
    m_Pending.clear();
}

GUIElementRegistry& GetGUIElementRegistry()
{
    // Kept until exit: elements may still leave while the process ends.
    static GUIElementRegistry* const registry = new GUIElementRegistry();
    return *registry;
}

IMPLEMENT_ABSTRACT_OBJECT_CLASS(GUIElement)
