// Internal calls of the managed Texture and Texture2D classes: scripts make a
// texture, fill its pixels and upload them.

#include "Runtime/Export/Generated/InternalCalls.h"

#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptObjectConversion.h"
#include "Runtime/Mono/ScriptingUtility.h"

#include <vector>

namespace
{
// The texture behind a wrapper whose pixels scripts may touch; otherwise the
// managed exception is raised and null answered.
Texture2D* ReadableTexture(MonoObject* self)
{
    Texture2D* texture = ScriptObjectToNative<Texture2D>(self);
    if (texture != nullptr && !texture->IsReadable())
    {
        RaiseQuarnException("Texture '%s' is not readable, the texture memory can not be accessed from scripts. You can make the texture readable in the Texture Import Settings.",
                            texture->GetName());
        return nullptr;
    }
    return texture;
}
} // namespace

int Texture_Internal_GetWidth(MonoObject* mono)
{
    Texture* texture = ScriptObjectToNative<Texture>(mono);
    return texture != nullptr ? texture->GetDataWidth() : 0;
}

int Texture_Internal_GetHeight(MonoObject* mono)
{
    Texture* texture = ScriptObjectToNative<Texture>(mono);
    return texture != nullptr ? texture->GetDataHeight() : 0;
}

void Texture2D_Internal_Create(MonoObject* mono, int width, int height, int format, ScriptingBool mipmap)
{
    Texture2D* texture = static_cast<Texture2D*>(Object::Produce(Texture2D::GetClassIDStatic()));
    if (width <= 0 || height <= 0 || !texture->InitTexture(width, height, format, mipmap ? Texture2D::kMipmapMask : 0))
    {
        DeleteObjectLowLevel(texture);
        RaiseQuarnException("Failed to create texture because of invalid parameters.");
        return;
    }
    BindScriptObject(mono, texture);
    texture->Awake(kAwakeCreatedAtRunTime);
}

void Texture2D_SetPixels(MonoObject* self, int x, int y, int blockWidth, int blockHeight, MonoArray* colors, int miplevel)
{
    Texture2D* texture = ReadableTexture(self);
    if (texture == nullptr)
        return;
    const int count = ScriptArrayLengthOrZero(colors);
    const ColorRGBAf* data = count > 0 ? reinterpret_cast<const ColorRGBAf*>(mono_array_addr_with_size(colors, sizeof(ColorRGBAf), 0)) : nullptr;
    texture->SetPixels(x, y, blockWidth, blockHeight, count, data, miplevel);
}

MonoArray* Texture2D_GetPixels(MonoObject* self, int x, int y, int blockWidth, int blockHeight, int miplevel)
{
    Texture2D* texture = ReadableTexture(self);
    if (texture == nullptr)
        return nullptr;
    std::vector<ColorRGBAf> colours(static_cast<size_t>(std::max(blockWidth, 0)) * static_cast<size_t>(std::max(blockHeight, 0)));
    if (!texture->GetPixels(x, y, blockWidth, blockHeight, miplevel, colours.data()))
        colours.clear();
    return NewScriptArrayFromData(colours.data(), static_cast<int>(colours.size()), GetMonoManager().GetCommonClasses().color);
}

void Texture2D_Apply(MonoObject* self, ScriptingBool updateMipmaps, ScriptingBool makeNoLongerReadable)
{
    Texture2D* texture = ReadableTexture(self);
    if (texture == nullptr)
        return;
    if (makeNoLongerReadable)
        texture->SetIsReadable(false);
    if (updateMipmaps && !IsCompressedTextureFormat(texture->GetTextureFormat()))
        texture->Apply();
    else
        texture->UpdateImageData();
}
