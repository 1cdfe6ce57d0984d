#pragma once

// The pool of temporary render textures that image effects and cameras borrow
// for a frame. Created once at engine start-up and destroyed at clean-up.
// Main thread.
//
// No render texture exists yet, so the pool only has its life cycle.

class RenderBufferManager
{
public:
    // Creates the global pool; nothing when it exists.
    static void Initialize();
    // Destroys the global pool; nothing when there is none.
    static void Cleanup();

    // Destroys every temporary render texture of the pool, in use or free.
    void ReleaseAll();
    // Destroys the free temporary render textures that have not been used
    // for a while; once per frame, by the player loop.
    void GarbageCollect() {}
    // How many temporary render textures the pool holds.
    int GetTextureCount() const { return 0; }
};

// The pool; null outside Initialize .. Cleanup.
RenderBufferManager* GetRenderBufferManager();
