#pragma once

// A render manager of its own in its manager-table slot while it lives, for
// tests that draw or size things against the window and the current camera
// without the player's start-up; the slot's manager before it comes back
// afterwards. The textures below the cameras reach it as in the player (the
// start-up list's InstallCameraViewHooks). The class must be registered in
// the test's registry.

#include "Runtime/Camera/RenderManager.h"

class ScopedRenderManager
{
public:
    ScopedRenderManager()
    {
        InstallCameraViewHooks();
        m_Manager = static_cast<RenderManager*>(Object::Produce(RenderManager::GetClassIDStatic()));
        m_ID = m_Manager->GetInstanceID();
        m_Previous = GetManagerTable().managers[kRenderManager];
        GetManagerTable().managers[kRenderManager] = m_Manager;
    }
    ~ScopedRenderManager()
    {
        if (Object* manager = Object::IDToPointer(m_ID))
            DeleteObjectLowLevel(manager);
        GetManagerTable().managers[kRenderManager] = m_Previous;
    }
    ScopedRenderManager(const ScopedRenderManager&) = delete;
    ScopedRenderManager& operator=(const ScopedRenderManager&) = delete;

    RenderManager& operator*() const { return *m_Manager; }
    RenderManager* operator->() const { return m_Manager; }

private:
    RenderManager* m_Manager;
    GameManager* m_Previous;
    int m_ID;
};
