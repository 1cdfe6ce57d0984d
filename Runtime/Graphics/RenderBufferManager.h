#pragma once

// The pool of temporary render textures that cameras, the render loop, shader
// passes and image filters borrow for a frame: asked for by size and format,
// handed back, reused for later requests of the same description, and
// destroyed once nobody asked for them during 15 frames. One pool, created at
// engine start-up, aged by the player loop once a frame, destroyed at
// clean-up. Main thread.

#include "Runtime/Utilities/MemoryPool.h"

#include <list>
#include <set>

class RenderTexture;

class RenderBufferManager
{
public:
    // Frames a handed-back temporary stays in the pool unasked.
    static constexpr int kMaxUnusedFrames = 15;

    // Creates the global pool; nothing when it exists.
    static void Initialize();
    // Destroys the global pool; nothing when there is none.
    static void Cleanup();

    // A temporary render texture of that description: a handed-back one when
    // one matches, else a new one (named "TempBuffer <n>", surfaces made on
    // first use). Width or height -1: the current camera's pixel size. Null
    // for a cube map that is not square and of a power-of-two size, and for a
    // camera-sized request while no camera renders. colorFormat:
    // RenderTargetFormat (kRTFormatDefault: the current target's);
    // depthFormat: DepthBufferFormat.
    RenderTexture* GetTempBuffer(int width, int height, int depthFormat, int colorFormat, bool cubemap, bool isPowerOfTwo);
    // Hands a temporary back (null: nothing). A texture the pool did not hand
    // out is reported and left alone.
    void ReleaseTempBuffer(RenderTexture* texture);
    // Once a frame: destroys what was handed back more than 15 frames ago.
    void GarbageCollect();
    // Destroys every temporary, handed out or not.
    void ReleaseAll();

    // How many temporaries the pool holds, handed out or not.
    int GetTextureCount() const { return static_cast<int>(m_Taken.size() + m_Free.size()); }
    // How many are handed out.
    int GetTakenCount() const { return static_cast<int>(m_Taken.size()); }
    int GetFrameCounter() const { return m_FrameCounter; }

private:
    struct FreeEntry
    {
        int releaseFrame;
        int instanceID;
    };

    // Handed back, oldest first.
    std::list<FreeEntry, MemoryPoolAllocator<FreeEntry>> m_Free;
    // Instance IDs of the temporaries handed out.
    std::set<int, std::less<int>, MemoryPoolAllocator<int>> m_Taken;
    int m_CreatedCount = 0;
    int m_FrameCounter = 0;
};

// The pool; null outside Initialize .. Cleanup.
RenderBufferManager* GetRenderBufferManager();
