#pragma once

// Render textures: textures that cameras and image filters draw into. A
// render texture describes a target (size, colour format, depth buffer,
// power-of-two and cube flags, mip maps) and, while created, owns a colour
// and a depth surface on the graphics device. Surfaces are made on first use
// (activation, a grab, the pool) and freed by Release; while they exist the
// size, formats and cube flag stay as they are.
//
// Main thread.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Utilities/LinkedList.h"

struct RenderSurfaceGLES;

class RenderTexture : public Texture
{
    DECLARE_OBJECT_CLASS(RenderTexture, Texture, 84)
public:
    // SetActive flag: leave viewport and projection alone.
    enum
    {
        kActiveKeepViewport = 1
    };

    RenderTexture(BaseAllocator* allocator, ObjectCreationMode mode);

    // ---- Texture ----
    int GetDimension() const override { return m_IsCubemap ? kTexDimCube : kTexDim2D; }
    bool ExtractImage(ImageReference&, int = 0) const override { return false; }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    void ApplySettings() override;
    bool HasMipMap() const override { return m_MipMap; }
    void ReloadToGfxDevice() override {}

    // ---- Object ----
    // Settles the description: sizes at least 1 (powers of two when asked,
    // the nearer one, a tie going up), no mips for depth formats, square
    // cube maps, clamped wrapping where repeating cannot work; joins the
    // list of render textures.
    void Awake(int mode) override;

    // Whether the GPU has render textures at all.
    static bool IsSupported();
    // Makes the surfaces (again). False, reported, for a description the GPU
    // cannot take; silently without render textures.
    bool Create();
    // Frees the surfaces; the description stays.
    void Release();
    bool IsCreated() const { return m_ColorSurface != nullptr || m_DepthSurface != nullptr; }

    // Renders into texture from now on (null: the window), making its
    // surfaces first when needed; a texture without surfaces counts as null.
    // Sets the viewport to the target unless flags has kActiveKeepViewport.
    static void SetActive(RenderTexture* texture, int cubeFace = -1, unsigned flags = 0);
    // The render texture being drawn into; null while the window is.
    static RenderTexture* GetActive();
    // Makes the window the target and releases every render texture (each is
    // made again on its next use). Run after a level load.
    static void ReleaseAllRenderTextures();

    // Refused (reported) while the surfaces exist, except the power-of-two
    // flag, whose change makes them anew.
    void SetWidth(int width);
    void SetHeight(int height);
    // RenderTargetFormat; kRTFormatDefault takes the current target's.
    void SetColorFormat(int format);
    void SetDepthFormat(int format);
    void SetIsCubemap(bool cubemap);
    void SetIsPowerOfTwo(bool powerOfTwo);
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetColorFormat() const { return m_ColorFormat; }
    int GetDepthFormat() const { return m_DepthFormat; }
    bool GetIsCubemap() const { return m_IsCubemap; }
    bool GetIsPowerOfTwo() const { return m_IsPowerOfTwo; }
    void SetMipMap(bool mipMap) { m_MipMap = mipMap; }

    // Copies a rectangle of the current framebuffer (pixels, origin bottom
    // left) into the colour texture, making the surfaces first when needed.
    void GrabFromFramebuffer(int x, int y, int width, int height);

    RenderSurfaceGLES* GetColorSurface() const { return m_ColorSurface; }
    RenderSurfaceGLES* GetDepthSurface() const { return m_DepthSurface; }
    // UV scale (1, 1) to the users; texel size 1 / the size.
    void UpdateTexelSize();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

protected:
    ~RenderTexture() override;

private:
    void DestroySurfaces();
    // Reports message and answers true while the surfaces exist.
    bool RefuseWhileCreated(const char* message);

    int m_Width = 256;
    int m_Height = 256;
    int m_ColorFormat = kRTFormatARGB32;
    int m_DepthFormat = kDepthFormat24;
    bool m_IsPowerOfTwo = false;
    bool m_IsCubemap = false;
    bool m_MipMap = false;
    int m_DepthTextureID;
    RenderSurfaceGLES* m_ColorSurface = nullptr;
    RenderSurfaceGLES* m_DepthSurface = nullptr;
    int m_ColorBytes = 0;
    int m_DepthBytes = 0;
    ListNode<RenderTexture> m_RenderTexturesNode { this };
    bool m_HasDepthTexture = false;
};

template<class TransferFunction>
void RenderTexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Width);
    TRANSFER(m_Height);
    // Stored before the colour format although the class holds it after.
    TRANSFER(m_DepthFormat);
    TRANSFER(m_ColorFormat);
    TRANSFER(m_IsPowerOfTwo);
    TRANSFER(m_IsCubemap);
    TRANSFER(m_MipMap);
    transfer.Align();
    TRANSFER(m_TextureSettings);
}
