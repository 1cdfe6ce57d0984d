/*
 * Turns a description of a render target into surfaces on the graphics device and makes them the
 * place where drawing goes. Setters and Awake settle the description, Create builds a colour and a
 * depth surface from it, and Release frees them but keeps the description for another Create.
 * Activation and framebuffer grabs create on demand. Shared state is the active target and a list
 * that Awake joins, which lets all listed textures be released together. Size, format and cube
 * changes need a Release first, since their setters refuse while surfaces exist.
 */
#include "Runtime/Graphics/RenderTexture.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/Graphics/CameraView.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>

namespace
{
RenderTexture* s_Active = nullptr;

// Every awake render texture.
List<RenderTexture>& GetRenderTextures()
{
    // Never destroyed: an engine cleaned up from a static object's destructor
    // at exit still reaches it (ClassRegistration.h).
    static List<RenderTexture>* const list = new List<RenderTexture>();
    return *list;
}

// The power of two nearer to value; a tie goes to the larger.
int NearestPowerOfTwo(int value)
{
    // For 300 the candidates are 256 and 512, at distances 44 and 212, so 256 wins. For 384 both
    // are 128 away and the strict comparison picks 512.
    const int above = static_cast<int>(NextPowerOfTwo(static_cast<uint32_t>(value)));
    return value - above / 2 < above - value ? above / 2 : above;
}

bool IsPowerOfTwoSize(int value)
{
    // The sign is tested before the cast, since INT_MIN as unsigned is 2147483648, itself a power
    // of two.
    return value > 0 && IsPowerOfTwo(static_cast<uint32_t>(value));
}
}

RenderTexture::RenderTexture(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode)
    , m_DepthTextureID(CreateTextureIDIfDevice())
{
    m_TextureSettings.m_WrapMode = kTexWrapClamp;
}

RenderTexture::~RenderTexture()
{
    // Release also clears s_Active when it points here, so GetActive does not return a destroyed
    // texture.
    Release();
}

bool RenderTexture::IsSupported()
{
    return gGpuCapabilities.hasRenderTextures;
}

void RenderTexture::Awake(int mode)
{
    Super::Awake(mode);
    // Zero and negative sizes become 1 before the rounding below, which casts to unsigned.
    if (m_Width < 2)
        m_Width = 1;
    if (m_Height < 2)
        m_Height = 1;
    if (m_IsPowerOfTwo)
    {
        m_Width = NearestPowerOfTwo(m_Width);
        m_Height = NearestPowerOfTwo(m_Height);
    }
    const bool depth = IsDepthRenderTargetFormat(m_ColorFormat);
    if (depth)
        m_MipMap = false;
    // Height follows the width after rounding: a power-of-two cube map asked for as 300 by 100
    // becomes 256 by 128, then 256 by 256.
    if (m_IsCubemap)
        m_Height = m_Width;
    // Without the power-of-two flag only repeat is replaced; a depth format is clamped whatever
    // mode it had.
    if ((!m_IsPowerOfTwo && m_TextureSettings.m_WrapMode == kTexWrapRepeat) || depth)
        m_TextureSettings.m_WrapMode = kTexWrapClamp;
    // Awake may run again on the same object; the test keeps it from being linked twice.
    if (!m_RenderTexturesNode.IsInList())
        GetRenderTextures().push_back(m_RenderTexturesNode);
    UpdateTexelSize();
}

void RenderTexture::UpdateTexelSize()
{
    // Render textures are made at their own size: the slots that use one
    // sample all of it.
    SetUVScale(1.0f, 1.0f);
    NotifyUVScaleChanged();
    // The setters store sizes unchecked, so zero can arrive here before Awake or Create has dealt
    // with it.
    if (m_Width != 0 && m_Height != 0)
        SetTexelSize(1.0f / m_Width, 1.0f / m_Height);
}

void RenderTexture::DestroySurfaces()
{
    if (gGfxDevice)
    {
        gGfxDevice->DestroyRenderSurface(m_ColorSurface, m_ColorBytes);
        gGfxDevice->DestroyRenderSurface(m_DepthSurface, m_DepthBytes);
    }
    m_ColorBytes = m_DepthBytes = 0;
}

bool RenderTexture::Create()
{
    if (!IsSupported() || gGfxDevice == nullptr)
        return false;
    // The old surfaces go before the description is checked, so a call refused further down does
    // not keep them.
    DestroySurfaces();

    // Awake's rounding is not enough, because a setter called afterwards can store any size.
    if (m_IsPowerOfTwo && (!IsPowerOfTwoSize(m_Width) || !IsPowerOfTwoSize(m_Height)))
    {
        ErrorStringObject("RenderTexture.Create failed: width or height is not a power of two", this);
        return false;
    }
    if (m_Width <= 0 || m_Height <= 0)
    {
        ErrorStringObject("RenderTexture.Create failed: width & height must be larger than 0", this);
        return false;
    }
    if (m_IsCubemap && (!m_IsPowerOfTwo || m_Width != m_Height))
    {
        ErrorStringObject("RenderTexture.Create failed: cube maps must be power of two and width must match height", this);
        return false;
    }
    const int maximum = gGpuCapabilities.maxRenderTextureSize;
    if (m_Width > maximum && m_Height > maximum)
    {
        if (!m_IsPowerOfTwo)
        {
            ErrorStringObject("RenderTexture.Create failed: requested size is too large.", this);
            return false;
        }
        // The loop below does not shrink a side under 4, so with a smaller maximum it would not
        // end.
        if (maximum < 4)
        {
            ErrorStringObject("RenderTexture.Create failed: maxRenderTextureSize is too small", this);
            return false;
        }
        // With a maximum of 2048, 8192 by 8192 becomes 4096, then 2048, and stops. The members
        // themselves change, so GetWidth and GetHeight report the reduced size from then on.
        while (m_Width > maximum && m_Height > maximum)
        {
            m_Width = std::max(m_Width / 2, 4);
            m_Height = std::max(m_Height / 2, 4);
        }
    }
    // The range tests come first because the format indexes the capability array.
    if (m_ColorFormat < 0 || m_ColorFormat >= kRTFormatCount || !gGpuCapabilities.renderTargetFormatSupported[m_ColorFormat])
    {
        ErrorStringObject("RenderTexture.Create failed: format unsupported.", this);
        return false;
    }

    // Which textures the surfaces are made on: a depth format may become a
    // depth texture under the main name, a depth buffer a texture of its own.
    // The capability flags for both are off on OpenGL ES, so depth goes to a
    // renderbuffer here.
    const int mainID = EnsureMainTextureID();
    int colorID = mainID;
    int depthID = 0;
    // An earlier Create may have set this, and ApplySettings relies on it to tell whether a second
    // texture needs settings.
    m_HasDepthTexture = false;
    const bool* depthFlags = gGpuCapabilities.depthRenderTextureFlags;
    if ((m_ColorFormat == kRTFormatDepth && depthFlags[0]) || (m_ColorFormat == kRTFormatDepthLike && depthFlags[2]))
    {
        // The main name moves to the depth surface, so whoever samples this texture by its usual
        // ID reads depth.
        colorID = 0;
        depthID = mainID;
    }
    else if (!m_IsCubemap && m_DepthFormat != kDepthFormatNone && depthFlags[1] && !gGpuCapabilities.renderTextureDepthFlag)
    {
        // The constructor's request may have come without a device, so the name is asked for
        // again.
        if (m_DepthTextureID == 0)
            m_DepthTextureID = CreateTextureIDIfDevice();
        depthID = m_DepthTextureID;
        m_HasDepthTexture = true;
    }

    m_ColorSurface = gGfxDevice->CreateRenderColorSurface(colorID, m_Width, m_Height, m_ColorFormat, m_IsPowerOfTwo, m_IsCubemap, m_MipMap, m_ColorBytes);
    m_DepthSurface = gGfxDevice->CreateRenderDepthSurface(depthID, m_Width, m_Height, m_DepthFormat, m_IsPowerOfTwo, m_DepthBytes);
    // Either surface is enough to count as created; this fails only when both are null.
    if (!IsCreated())
    {
        ErrorStringObject("RenderTexture.Create failed", this);
        return false;
    }
    ApplySettings();
    // Needed again because the size may have been halved above.
    UpdateTexelSize();
    return true;
}

void RenderTexture::Release()
{
    if (s_Active == this)
    {
        ErrorStringObject("Releasing render texture that is set to be RenderTexture.active!", this);
        // The surfaces' destruction below binds the window if they are bound.
        s_Active = nullptr;
    }
    DestroySurfaces();
}

void RenderTexture::ApplySettings()
{
    // The settings are changed in place, so anisotropy stays 0 in the description too.
    if (IsDepthRenderTargetFormat(m_ColorFormat) || m_HasDepthTexture)
        m_TextureSettings.m_Aniso = 0;
    m_TextureSettings.Apply(GetTextureID(), GetDimension(), m_MipMap);
    if (m_HasDepthTexture)
        m_TextureSettings.Apply(m_DepthTextureID, GetDimension(), m_MipMap);
    NotifyMipBiasChanged();
}

void RenderTexture::SetActive(RenderTexture* texture, int cubeFace, unsigned flags)
{
    if (gGfxDevice == nullptr)
        return;
    if (IsSupported() && texture && !texture->IsCreated())
        texture->Create();
    // When Create fails, drawing goes to the window instead of a target without surfaces.
    if (texture && !texture->IsCreated())
        texture = nullptr;

    GfxDevice& device = *gGfxDevice;
    RenderSurfaceGLES* color = IsSupported() && texture ? texture->m_ColorSurface : nullptr;
    RenderSurfaceGLES* depth = IsSupported() && texture ? texture->m_DepthSurface : nullptr;
    // If the device turns the targets down, s_Active and the viewport still describe the previous
    // target.
    if (!device.SetRenderTargets(color, depth, cubeFace))
        return;
    s_Active = texture;
    if (!(flags & kActiveKeepViewport))
    {
        // For the window the camera hooks supply the rectangle; without them the viewport stays as
        // it was.
        if (texture)
            device.SetViewport(0, 0, texture->m_Width, texture->m_Height);
        else if (Rectf viewport; GetCameraViewHooks() && GetCameraViewHooks()->getWindowViewport(viewport))
        {
            device.SetViewport(static_cast<int>(viewport.x), static_cast<int>(viewport.y), static_cast<int>(viewport.width),
                static_cast<int>(viewport.height));
        }
    }
    device.SetFlipProjection(texture != nullptr && !device.IsTexcoordOriginAtBottom());
}

RenderTexture* RenderTexture::GetActive()
{
    return s_Active;
}

void RenderTexture::ReleaseAllRenderTextures()
{
    // Switching to the window first keeps Release from finding its texture active and reporting an
    // error.
    SetActive(nullptr);
    List<RenderTexture>& textures = GetRenderTextures();
    for (List<RenderTexture>::iterator i = textures.begin(); i != textures.end();)
    {
        // The iterator moves on before Release runs. Textures stay in the list, as only their
        // surfaces are freed.
        RenderTexture& texture = **i++;
        texture.Release();
    }
}

bool RenderTexture::RefuseWhileCreated(const char* message)
{
    if (!IsCreated())
        return false;
    ErrorStringObject(message, this);
    return true;
}

void RenderTexture::SetWidth(int width)
{
    if (RefuseWhileCreated("Resizing of render texture that is loaded not supported!"))
        return;
    m_Width = width;
    UpdateTexelSize();
}

void RenderTexture::SetHeight(int height)
{
    if (RefuseWhileCreated("Resizing of render texture that is loaded not supported!"))
        return;
    m_Height = height;
    UpdateTexelSize();
}

void RenderTexture::SetColorFormat(int format)
{
    if (RefuseWhileCreated("Changing format of render texture that is loaded not supported!"))
        return;
    // The default is replaced by a concrete format now, so a later change of target does not alter
    // this texture.
    if (format == kRTFormatDefault)
        format = gGfxDevice ? gGfxDevice->GetCurrentTargetFormat() : kRTFormatARGB32;
    m_ColorFormat = format;
    if (IsDepthRenderTargetFormat(format))
        m_TextureSettings.m_Aniso = 0;
}

void RenderTexture::SetDepthFormat(int format)
{
    if (!RefuseWhileCreated("Setting depth of render texture that is loaded not supported!"))
        m_DepthFormat = format;
}

void RenderTexture::SetIsCubemap(bool cubemap)
{
    if (!RefuseWhileCreated("Setting cubemap mode of render texture that is loaded not supported!"))
        m_IsCubemap = cubemap;
}

void RenderTexture::SetIsPowerOfTwo(bool powerOfTwo)
{
    if (m_IsPowerOfTwo == powerOfTwo)
        return;
    m_IsPowerOfTwo = powerOfTwo;
    // Existing surfaces were made for the old flag. Nothing is rounded here, so a created texture
    // must already have power-of-two sides when the flag is turned on, or Create refuses it.
    if (IsCreated())
    {
        Release();
        Create();
    }
}

void RenderTexture::GrabFromFramebuffer(int x, int y, int width, int height)
{
    if (gGfxDevice == nullptr)
        return;
    if (m_ColorSurface == nullptr)
    {
        // A texture with only a depth surface has nothing to copy into, and Create may also
        // succeed without a colour surface, hence the last test.
        if (m_DepthSurface != nullptr || !Create() || m_ColorSurface == nullptr)
            return;
    }
    // The part left of the framebuffer is cut off: x -10 with width 100 becomes x 0 with width 90.
    if (x < 0)
    {
        width += x;
        x = 0;
    }
    if (y < 0)
    {
        height += y;
        y = 0;
    }
    // Limited after the cut, so only the remaining part counts: x -10 with width 300 leaves 290,
    // then 256 on a texture 256 wide.
    width = std::min(width, m_Width);
    height = std::min(height, m_Height);
    // A rectangle wholly outside on the left or below ends here: x -100 with width 50 leaves -50.
    if (width <= 0 || height <= 0)
        return;
    gGfxDevice->GrabIntoColorSurface(m_ColorSurface, m_DepthSurface, x, y, width, height);
}

IMPLEMENT_OBJECT_CLASS(RenderTexture)
