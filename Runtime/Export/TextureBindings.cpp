// Internal calls of the managed Texture, Texture2D and RenderTexture classes:
// scripts make textures, read and write their pixels, copy the screen into
// them and choose the render target.

#include "Runtime/Export/TextureBindings.h"

#include "Runtime/Export/Generated/InternalCalls.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptObjectConversion.h"
#include "Runtime/Mono/ScriptingUtility.h"

#include <mono/metadata/appdomain.h>

#include <cstdint>

// In this file only ReadPixels consults this flag; GetPixels and GetPixelBilinear go by the
// texture's own IsReadAllowed.
bool gScreenReadAllowed = true;

namespace
{
// The texture behind a wrapper whose pixels scripts may touch; otherwise the
// managed exception is raised and null answered.
Texture2D* ReadableTexture(MonoObject* self)
{
    Texture2D* texture = ScriptObjectToNative<Texture2D>(self);
    // A missing texture skips this test and falls through to the return as null, so callers have a
    // single null check for both cases.
    if (texture != nullptr && !texture->IsReadable())
    {
        RaiseQuarnException("Texture '%s' is not readable, the texture memory can not be accessed from scripts. You can make the texture readable in the Texture Import Settings.",
                            texture->GetName());
        // Raising the exception does not leave this function by itself; the null is what makes the
        // caller stop before touching pixels.
        return nullptr;
    }
    return texture;
}

// The same for calls that read the pixels back, which must also be allowed to.
Texture2D* ReadAllowedTexture(MonoObject* self)
{
    Texture2D* texture = ReadableTexture(self);
    // Readability was tested first, so a texture failing both tests raises only the first
    // exception.
    if (texture != nullptr && !texture->IsReadAllowed())
    {
        RaiseSecurityException("No read access to the texture data: %s", texture->GetName());
        return nullptr;
    }
    return texture;
}
} // namespace

// ---- Texture ----

int Texture_Internal_GetWidth(MonoObject* mono)
{
    // Asks for the data size, where the RenderTexture calls below ask for GetWidth and GetHeight.
    Texture* texture = ScriptObjectToNative<Texture>(mono);
    return texture != nullptr ? texture->GetDataWidth() : 0;
}

int Texture_Internal_GetHeight(MonoObject* mono)
{
    Texture* texture = ScriptObjectToNative<Texture>(mono);
    return texture != nullptr ? texture->GetDataHeight() : 0;
}

void Texture_set_wrapMode(MonoObject* self, int value)
{
    if (Texture* texture = ScriptObjectToNative<Texture>(self))
        texture->SetWrapMode(value);
}

// ---- Texture2D ----

void Texture2D_Internal_Create(MonoObject* mono, int width, int height, int format, ScriptingBool mipmap)
{
    Texture2D* texture = static_cast<Texture2D*>(Object::Produce(Texture2D::GetClassIDStatic()));
    texture->SetDefaults();
    // The size tests come first and short-circuit, so InitTexture sees only positive dimensions. A
    // width of 0 fails here without reaching it.
    if (width <= 0 || height <= 0 || !texture->InitTexture(width, height, format, mipmap ? Texture2D::kMipmapMask : 0))
    {
        // The texture has not been bound to the wrapper yet, so it can be deleted here without
        // leaving mono pointing at it.
        DeleteObjectLowLevel(texture);
        RaiseQuarnException("Failed to create texture because of invalid parameters.");
        return;
    }
    // Binding waits until InitTexture has succeeded, and Awake comes last, when the texture has
    // its storage and its wrapper.
    BindScriptObject(mono, texture);
    texture->Awake(kAwakeCreatedAtRunTime);
}

void Texture2D_INTERNAL_CALL_SetPixel(MonoObject* self, int x, int y, const ColorRGBAf& color)
{
    // Writing needs a readable texture but not read permission, so this uses the weaker of the two
    // checks. The 0 is the mip level: only the base level changes.
    if (Texture2D* texture = ReadableTexture(self))
        texture->SetPixel(0, x, y, color);
}

ColorRGBAf Texture2D_GetPixelBilinear(MonoObject* self, float u, float v)
{
    Texture2D* texture = ReadAllowedTexture(self);
    // A refused or missing texture gives transparent black, along with the exception already
    // raised.
    return texture != nullptr ? texture->GetPixelBilinear(0, u, v) : ColorRGBAf(0, 0, 0, 0);
}

void Texture2D_SetPixels(MonoObject* self, int x, int y, int blockWidth, int blockHeight, MonoArray* colors, int miplevel)
{
    Texture2D* texture = ReadableTexture(self);
    if (texture == nullptr)
        return;
    int count = 0;
    // Fills count with the array's length, which goes to SetPixels beside the block size, so it is
    // told both how large the block is and how many colours were supplied.
    const ColorRGBAf* data = ScriptArrayData<ColorRGBAf>(colors, count);
    texture->SetPixels(x, y, blockWidth, blockHeight, count, data, miplevel);
}

MonoArray* Texture2D_GetPixels(MonoObject* self, int x, int y, int blockWidth, int blockHeight, int miplevel)
{
    Texture2D* texture = ReadAllowedTexture(self);
    if (texture == nullptr)
        return nullptr;
    // A block whose colour count does not fit an int (or is negative) can be
    // no array at all.
    const std::int64_t count = static_cast<std::int64_t>(blockWidth) * blockHeight;
    // The product is taken in 64 bits: 65536 x 65536 is 4294967296, over the limit of 2147483647,
    // where 32 bits could not hold it. The signs are tested one by one because two negatives
    // multiply to a positive count, as -2 x -3 gives 6.
    if (blockWidth < 0 || blockHeight < 0 || count > INT32_MAX)
        return nullptr;
    MonoArray* colours = mono_array_new(mono_domain_get(), GetMonoManager().GetCommonClasses().color, static_cast<uintptr_t>(count));
    // An empty block skips the copy, as there is no element 0 to point at, and still returns an
    // array of length zero rather than null.
    if (colours != nullptr && count > 0)
        texture->GetPixels(x, y, blockWidth, blockHeight, miplevel, reinterpret_cast<ColorRGBAf*>(mono_array_addr_with_size(colours, sizeof(ColorRGBAf), 0)));
    return colours;
}

void Texture2D_Apply(MonoObject* self, ScriptingBool updateMipmaps, ScriptingBool makeNoLongerReadable)
{
    // Once a call has passed makeNoLongerReadable, later calls are turned away here.
    Texture2D* texture = ReadableTexture(self);
    if (texture == nullptr)
        return;
    if (makeNoLongerReadable)
    {
        // The upload below frees the pixels; nothing could upload them again.
        texture->SetIsReadable(false);
        texture->SetSkipsDeviceReload(true);
    }
    // Apply is reserved for uncompressed formats. A compressed texture takes the plain upload even
    // when updateMipmaps is set.
    if (updateMipmaps && !IsCompressedTextureFormat(texture->GetTextureFormat()))
        texture->Apply();
    else
        texture->UpdateImageData();
}

void Texture2D_INTERNAL_CALL_ReadPixels(MonoObject* self, const Rectf& source, int destX, int destY, ScriptingBool recalculateMipMaps)
{
    Texture2D* texture = ReadableTexture(self);
    if (texture == nullptr)
        return;
    // Tested after the texture itself, so an unreadable destination is reported before a forbidden
    // screen read.
    if (!gScreenReadAllowed)
    {
        RaiseSecurityException("Reading from the screen is not allowed when you have used a downloaded texture without proper crossdomain.xml authorization");
        return;
    }
    // With no graphics device the projection counts as not flipped.
    const bool flipped = gGfxDevice != nullptr && gGfxDevice->IsProjectionFlipped();
    // The casts cut the rectangle's fractions off towards zero, so x = 10.9 reads from column 10.
    // The pixels land in mip level 0.
    texture->ReadPixels(0, static_cast<int>(source.x), static_cast<int>(source.y), static_cast<int>(source.width), static_cast<int>(source.height), destX, destY,
                        flipped, recalculateMipMaps != 0);
}

// ---- RenderTexture ----

int RenderTexture_Internal_GetWidth(MonoObject* mono)
{
    RenderTexture* texture = ScriptObjectToNative<RenderTexture>(mono);
    return texture != nullptr ? texture->GetWidth() : 0;
}

int RenderTexture_Internal_GetHeight(MonoObject* mono)
{
    RenderTexture* texture = ScriptObjectToNative<RenderTexture>(mono);
    return texture != nullptr ? texture->GetHeight() : 0;
}

MonoObject* RenderTexture_get_active()
{
    return ObjectToScriptObject(RenderTexture::GetActive());
}

void RenderTexture_set_active(MonoObject* value)
{
    // value passes through ScriptObjectToOptional, not the ScriptObjectToNative conversion that
    // self gets in the other calls.
    RenderTexture::SetActive(ScriptObjectToOptional<RenderTexture>(value), -1, 0);
}
