/*
 * Lends out temporary render textures and takes them back, tracking each by instance ID in one of
 * two containers: taken or free. A request moves a matching free entry to the taken set or makes a
 * new texture; a hand-back moves it to the free list, stamped with the frame counter. The
 * once-a-frame collection advances that counter and destroys entries that have waited too long.
 * Because IDs are stored instead of pointers, a texture that no longer exists shows up as a failed
 * lookup.
 */
#include "Runtime/Graphics/RenderBufferManager.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/CameraView.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstdint>
#include <cstdio>

namespace
{
RenderBufferManager* gRenderBufferManager = nullptr;

RenderTexture* FindTexture(int instanceID)
{
    Object* object = Object::IDToPointer(instanceID);
    return object && object->IsDerivedFrom(RenderTexture::GetClassIDStatic()) ? static_cast<RenderTexture*>(object) : nullptr;
}

void DestroyTexture(int instanceID)
{
    if (RenderTexture* texture = FindTexture(instanceID))
        DeleteObjectLowLevel(texture);
}
}

void RenderBufferManager::Initialize()
{
    if (gRenderBufferManager == nullptr)
        gRenderBufferManager = new RenderBufferManager();
}

void RenderBufferManager::Cleanup()
{
    if (gRenderBufferManager == nullptr)
        return;
    // The class has no destructor that destroys textures, so this must come before the delete;
    // otherwise only the IDs would go.
    gRenderBufferManager->ReleaseAll();
    delete gRenderBufferManager;
    gRenderBufferManager = nullptr;
}

RenderTexture* RenderBufferManager::GetTempBuffer(int width, int height, int depthFormat, int colorFormat, bool cubemap, bool isPowerOfTwo)
{
    // Resolved before the search, because pooled textures hold the format SetColorFormat resolved
    // and are compared with that.
    if (colorFormat == kRTFormatDefault)
        colorFormat = gGfxDevice ? gGfxDevice->GetCurrentTargetFormat() : kRTFormatARGB32;
    if (width > 0 && height > 0)
    {
        if (cubemap && (!IsPowerOfTwo(static_cast<uint32_t>(width)) || width != height))
            return nullptr;
    }
    else
    {
        Rectf camera;
        const CameraViewHooks* view = GetCameraViewHooks();
        if (cubemap || view == nullptr || !view->getCameraPixelRect(camera))
            return nullptr;
        // Only a side of exactly -1 takes the camera's size, rounded to the nearest pixel: -1 by
        // 256 with a camera 639.5 wide gives 640 by 256.
        if (width == -1)
            width = static_cast<int>(camera.width + 0.5f);
        if (height == -1)
            height = static_cast<int>(camera.height + 0.5f);
    }

    for (auto entry = m_Free.begin(); entry != m_Free.end(); ++entry)
    {
        RenderTexture* texture = FindTexture(entry->instanceID);
        if (texture == nullptr || texture->GetDepthFormat() != depthFormat || texture->GetColorFormat() != colorFormat
            || texture->GetIsCubemap() != cubemap || texture->GetIsPowerOfTwo() != isPowerOfTwo || texture->GetWidth() != width
            || texture->GetHeight() != height)
            continue;
        // The ID is copied before erase, which invalidates entry.
        m_Taken.insert(entry->instanceID);
        m_Free.erase(entry);
        // The last borrower's sampling settings must not reach the next one.
        texture->GetSettings().Reset();
        texture->GetSettings().m_WrapMode = kTexWrapClamp;
        return texture;
    }

    ++m_CreatedCount;
    RenderTexture* texture = static_cast<RenderTexture*>(Object::Produce(RenderTexture::GetClassIDStatic()));
    if (texture == nullptr)
        return nullptr;
    texture->SetDefaults();
    texture->SetIsPowerOfTwo(isPowerOfTwo);
    texture->SetHideFlags(kHideFlagsDontSave);
    char name[32];
    std::snprintf(name, sizeof(name), "TempBuffer %d", m_CreatedCount);
    texture->SetName(name);
    texture->SetWidth(width);
    texture->SetHeight(height);
    texture->SetColorFormat(colorFormat);
    texture->SetDepthFormat(depthFormat);
    texture->SetIsCubemap(cubemap);
    // Awake comes after the setters because it adjusts the size and wrapping they describe.
    texture->Awake(kAwakeCreatedAtRunTime);
    m_Taken.insert(texture->GetInstanceID());
    return texture;
}

void RenderBufferManager::ReleaseTempBuffer(RenderTexture* texture)
{
    if (texture == nullptr)
        return;
    const int instanceID = texture->GetInstanceID();
    auto taken = m_Taken.find(instanceID);
    // A second release of the same texture also ends here, so one ID cannot enter the free list
    // twice.
    if (taken == m_Taken.end())
    {
        ErrorStringWithID("Attempting to release RenderTexture that were not gotten as a temp buffer", instanceID);
        return;
    }
    m_Taken.erase(taken);
    m_Free.push_back(FreeEntry { m_FrameCounter, instanceID });
}

void RenderBufferManager::GarbageCollect()
{
    // Counted without overflow: a counter that wraps ages everything out.
    m_FrameCounter = static_cast<int>(static_cast<uint32_t>(m_FrameCounter) + 1u);
    for (auto entry = m_Free.begin(); entry != m_Free.end();)
    {
        const int age = static_cast<int>(static_cast<uint32_t>(m_FrameCounter) - static_cast<uint32_t>(entry->releaseFrame));
        // Handed back at frame 10, a texture survives frame 25 (age 15) and goes at frame 26. The
        // second test catches the wrapped counter: an entry stamped INT_MAX has age 1 at INT_MIN,
        // yet is destroyed.
        if (age > kMaxUnusedFrames || m_FrameCounter < entry->releaseFrame)
        {
            DestroyTexture(entry->instanceID);
            entry = m_Free.erase(entry);
        }
        else
            ++entry;
    }
}

void RenderBufferManager::ReleaseAll()
{
    // Borrowed textures go too, so borrowers must not use their pointers after this.
    for (int instanceID : m_Taken)
        DestroyTexture(instanceID);
    m_Taken.clear();
    for (const FreeEntry& entry : m_Free)
        DestroyTexture(entry.instanceID);
    m_Free.clear();
}

RenderBufferManager* GetRenderBufferManager()
{
    return gRenderBufferManager;
}
