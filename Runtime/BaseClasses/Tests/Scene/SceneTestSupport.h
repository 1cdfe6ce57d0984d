#pragma once

// The classes the scene and the bounds of game objects work with, registered
// once per test process the way the engine's start-up does, and a renderer
// whose bounds a test sets directly.
//
// This folder is its own test executable: the tests one level up register
// stand-ins under the IDs of Component and friends.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/BaseClasses/Scene.h"
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/Camera/Renderer.h"

#include <functional>

// Registers the classes and builds the message tables. Once per process.
void EnsureSceneClassesInitialized();

// A concrete renderer: its bounds are what the test stores; it counts how
// often the culler called it invisible and may run a reaction then.
class SceneTestRenderer : public Renderer
{
    DECLARE_OBJECT_CLASS(SceneTestRenderer, Renderer, 199)
public:
    SceneTestRenderer(BaseAllocator* allocator, ObjectCreationMode mode) : Super(kRendererLine, allocator, mode) {}

    void Render(int, const ChannelBindings&) override {}

    void GetLocalAABB(AABB& result) override { result = m_Local; }
    // m_World, or the renderer's own world bounds when m_WorldFromTransform is set.
    void GetWorldAABB(AABB& result) override
    {
        if (m_WorldFromTransform)
            Renderer::GetWorldAABB(result);
        else
            result = m_World;
    }
    void BecameInvisible() override
    {
        ++m_BecameInvisible;
        if (m_OnInvisible)
            m_OnInvisible(*this);
    }

    AABB m_Local;
    AABB m_World;
    bool m_WorldFromTransform = false;
    int m_BecameInvisible = 0;
    std::function<void(SceneTestRenderer&)> m_OnInvisible;

protected:
    ~SceneTestRenderer() override = default;
};

// An active run-time game object with defaults and a name.
Quarn::GameObject* NewGameObject(const char* name, int layer = 0);

class Transform;
// Gives gameObject a Transform with the identity pose.
Transform* AddTransform(Quarn::GameObject& gameObject);

// A game object on layer with a test renderer whose world bounds are world.
SceneTestRenderer* NewRenderer(const char* name, const AABB& world, int layer = 0);

// Deletes every live game object and component, and every manager in the table.
void DestroyAllSceneTestObjects();
