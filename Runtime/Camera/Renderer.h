#pragma once

// The renderer component: a Quarn::Component that is also a BaseRenderer.
// Each kind of renderer derives from it and says what its bounds are. Main
// thread.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/BaseRenderer.h"

class Animation;

class Renderer : public Quarn::Component, public BaseRenderer
{
    DECLARE_OBJECT_CLASS(Renderer, Quarn::Component, 25)
public:
    Renderer(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}

    // The game object's layer; 0 without a game object.
    int GetLayer() const override;
    // The local bounds carried by the transform's local-to-world matrix (as
    // they are without a transform). Kinds that know their world bounds
    // better override it.
    void GetWorldAABB(AABB& result) override;

    // Whether the renderer shows its content at all (a flag of its own, not
    // "m_Enabled"); true for a new renderer.
    bool GetVisible() const { return m_Visible != 0; }
    void SetVisible(bool visible) { m_Visible = visible ? 1 : 0; }
    // Component::IsActive, then the visible flag: what the bounds helpers ask.
    bool IsVisibleInActiveGameObject() const { return IsActive() && GetVisible(); }

    // Applies every renderer's queued scene change (entering, updating in or
    // leaving the scene). Renderers change the scene at once, so nothing is
    // queued. Main thread.
    static void ApplyAllQueuedSceneUpdates() {}

    // The Animation component whose updates follow this renderer's
    // visibility, or null; set and cleared by that component.
    Animation* GetCullingAnimation() const { return m_CullingAnimation; }
    void SetCullingAnimation(Animation* animation) { m_CullingAnimation = animation; }

protected:
    // Leaves the culling animation's renderers.
    ~Renderer() override;

private:
    Animation* m_CullingAnimation = nullptr;
    UInt8 m_Visible = 1;
};

// Deletes the hidden transform that renderers without one of their own share
// for static batching, when it exists. No renderer makes it yet.
void ReleaseRendererDefaultTransform();
