/*
 * Checks sizes and image counts for cube and volume textures, then leaves storage to
 * Texture2D::InitTexture, whose last argument is the number of images. Uploads go through the
 * device and then apply the sampler settings.
 */
#include "Runtime/Graphics/CubemapTexture.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"

// The caller's image count is ignored: six faces are requested whatever was passed. A refused size
// returns before the base class is called, so existing storage stays as it was.
bool Cubemap::InitTexture(int width, int height, int format, unsigned flags, int)
{
    if (!IsPowerOfTwo(static_cast<std::uint32_t>(width)) || !IsPowerOfTwo(static_cast<std::uint32_t>(height)))
    {
        ErrorStringObject("Texture has non-power of two size", this);
        return false;
    }
    if (width != height)
    {
        ErrorStringObject("Cubemap faces must be square", this);
        return false;
    }
    return Texture2D::InitTexture(width, width, format, flags, 6);
}

void Cubemap::UploadTexture(bool)
{
    if (!gGpuCapabilities.hasCubeMaps || gGfxDevice == nullptr)
        return;
    if (GetGLWidth() != GetGLHeight() || m_ImageCount != 6)
        ErrorStringObject("GetGLWidth() != GetGLHeight() || m_ImageCount != 6", this);
    gGfxDevice->UploadTextureCube();
    // Set before ApplySettings, so the settings applied already carry the clamp.
    m_TextureSettings.m_WrapMode = kTexWrapClamp;
    ApplySettings();
    m_TextureUploaded = true;
}

bool Texture3D::InitTexture(int width, int height, int format, unsigned flags, int depth)
{
    if (!IsPowerOfTwo(static_cast<std::uint32_t>(width)) || !IsPowerOfTwo(static_cast<std::uint32_t>(height)) || !IsPowerOfTwo(static_cast<std::uint32_t>(depth)))
    {
        ErrorStringObject("Texture has non-power of two size", this);
        return false;
    }
    return Texture2D::InitTexture(width, height, format, flags, depth);
}

int Texture3D::CountMipmaps() const
{
    // Depth counts as a third side here, taken from the image count.
    return m_MipMap ? CalculateMipMapCount(GetGLWidth(), GetGLHeight(), m_ImageCount) : 1;
}

void Texture3D::UploadTexture(bool)
{
    if (gGfxDevice == nullptr)
        return;
    gGfxDevice->UploadTexture3D();
    ApplySettings();
    m_TextureUploaded = true;
}

IMPLEMENT_OBJECT_CLASS(Cubemap)
IMPLEMENT_OBJECT_CLASS(Texture3D)
