// Internal calls of the managed Shader and Material classes.

#include "Runtime/Export/ShaderBindings.h"

#include "Runtime/Export/Generated/InternalCalls.h"

#include "Runtime/Graphics/Texture.h"
#include "Runtime/Misc/Player/PlayerState.h"
#include "Runtime/Mono/ScriptObjectConversion.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"

#include <cstdint>
#include <cstring>

namespace
{
// Scripts name the same few properties over and over ("_Color" every
// frame): the short names seen last, by a hash of their characters, with
// their ids, spare each call the registry's lock and search. Ids never
// change once given. Main thread only, as all script code.
struct CachedPropertyName
{
    // -1 marks an unused slot. No string has that length, so even the empty name, whose comparison
    // covers zero bytes, cannot match a slot that was never filled.
    int length = -1;
    int id = -1;
    // Room for 31 characters and the terminator; compared only once the length has matched.
    char name[32];
};
// Each name has exactly one slot, and a newcomer overwrites whatever is there. Names that share a
// slot only cost each other a new lookup.
CachedPropertyName gPropertyNameCache[64];
} // namespace

FastPropertyName PropertyNameFromScriptString(MonoString* name)
{
    if (name == nullptr)
        return FastPropertyName("");
    const int length = mono_string_length(name);
    const mono_unichar2* chars = mono_string_chars(name);
    // The limit leaves one byte of the 256 for the terminator.
    if (length < 256)
    {
        char narrow[256];
        bool ascii = true;
        // FNV-1a over the characters, relying on unsigned wrap-around. It only chooses a slot, so
        // a collision cannot give a wrong id.
        std::uint32_t hash = 2166136261u;
        for (int i = 0; i < length && ascii; ++i)
        {
            // The first character from 128 up ends the loop. Its truncated copy in narrow is never
            // used, because the name then takes the UTF-8 path below.
            ascii = chars[i] < 128;
            narrow[i] = static_cast<char>(chars[i]);
            hash = (hash ^ chars[i]) * 16777619u;
        }
        if (ascii)
        {
            narrow[length] = '\0';
            // A name of 31 characters still fits a slot with its terminator; one of 32 is looked
            // up directly and not remembered.
            if (length >= static_cast<int>(sizeof(CachedPropertyName::name)))
                return FastPropertyName(narrow);
            CachedPropertyName& cached = gPropertyNameCache[hash % 64];
            FastPropertyName result;
            // The slot number alone does not identify a name, so length and characters must both
            // agree.
            if (cached.length == length && std::memcmp(cached.name, narrow, static_cast<size_t>(length)) == 0)
            {
                // A hit sets the index directly and skips Init, which is the saving the cache is
                // for.
                result.index = cached.id;
                return result;
            }
            result.Init(narrow);
            // The extra byte is the terminator, so at most 32 bytes are written.
            std::memcpy(cached.name, narrow, static_cast<size_t>(length) + 1);
            cached.length = length;
            cached.id = result.index;
            return result;
        }
    }
    // Reached by names of 256 or more characters and by names with a non-ASCII character. The
    // runtime allocates this buffer, so it is released with mono_free, and only after the property
    // name has been built from it.
    char* utf8 = mono_string_to_utf8(name);
    FastPropertyName result(utf8 != nullptr ? utf8 : "");
    mono_free(utf8);
    return result;
}

MonoObject* Shader_Find(MonoString* name)
{
    ScriptMapper* mapper = GetScriptMapperPtr();
    if (mapper == nullptr || name == nullptr)
        return nullptr;
    return ObjectToScriptObject(mapper->FindShader(ScriptStringToStdString(name)));
}

namespace
{
// A material made for a script's constructor: bound to its wrapper and, as
// scripts expect of what they make while the game plays, kept when levels
// load.
void BindNewMaterial(MonoObject* mono, Quarn::Material* material)
{
    MarkDontDestroyOnLoadIfPlaying(material);
    BindScriptObject(mono, material);
}
} // namespace

void Material_Internal_CreateWithShader(MonoObject* mono, MonoObject* shader)
{
    // Without a native shader no material is made, and this call leaves the wrapper unbound.
    if (Shader* source = ScriptObjectToNative<Shader>(shader))
        BindNewMaterial(mono, Quarn::Material::CreateMaterial(source, 0));
}

void Material_Internal_CreateWithMaterial(MonoObject* mono, MonoObject* source)
{
    // The source is dereferenced for the copy, so a wrapper without a native material has to stop
    // here.
    if (Quarn::Material* material = ScriptObjectToNative<Quarn::Material>(source))
        BindNewMaterial(mono, Quarn::Material::CreateMaterialCopy(*material, 0));
}

void Material_set_shader(MonoObject* self, MonoObject* value)
{
    // Only self is checked. Whatever the value converts to, null included, is handed to SetShader.
    if (Quarn::Material* material = ScriptObjectToNative<Quarn::Material>(self))
        material->SetShader(ScriptObjectToOptional<Shader>(value));
}

int Material_get_renderQueue(MonoObject* self)
{
    Quarn::Material* material = ScriptObjectToNative<Quarn::Material>(self);
    return material != nullptr ? material->GetRenderQueue() : 0;
}

void Material_set_renderQueue(MonoObject* self, int value)
{
    if (Quarn::Material* material = ScriptObjectToNative<Quarn::Material>(self))
        material->SetCustomRenderQueue(value);
}

void Material_SetTexture(MonoObject* self, MonoString* propertyName, MonoObject* texture)
{
    if (Quarn::Material* material = ScriptObjectToNative<Quarn::Material>(self))
        material->SetTexture(PropertyNameFromScriptString(propertyName), ScriptObjectToOptional<Texture>(texture));
}

ColorRGBAf Material_GetColor(MonoObject* self, MonoString* propertyName)
{
    Quarn::Material* material = ScriptObjectToNative<Quarn::Material>(self);
    // A missing material reads as transparent black, and the property name is then not looked up
    // at all.
    return material != nullptr ? material->GetColor(PropertyNameFromScriptString(propertyName)) : ColorRGBAf(0, 0, 0, 0);
}

void Material_INTERNAL_CALL_SetColor(MonoObject* self, MonoString* propertyName, const ColorRGBAf& color)
{
    if (Quarn::Material* material = ScriptObjectToNative<Quarn::Material>(self))
        material->SetColor(PropertyNameFromScriptString(propertyName), color);
}
