// Internal calls of the managed Shader and Material classes.

#include "Runtime/Export/ShaderBindings.h"

#include "Runtime/Export/Generated/InternalCalls.h"

#include "Runtime/Graphics/Texture.h"
#include "Runtime/Misc/Player/Player.h"
#include "Runtime/Mono/ScriptObjectConversion.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"

FastPropertyName PropertyNameFromScriptString(MonoString* name)
{
    if (name == nullptr)
        return FastPropertyName("");
    const int length = mono_string_length(name);
    const mono_unichar2* chars = mono_string_chars(name);
    if (length < 256)
    {
        char narrow[256];
        bool ascii = true;
        for (int i = 0; i < length && ascii; ++i)
        {
            ascii = chars[i] < 128;
            narrow[i] = static_cast<char>(chars[i]);
        }
        if (ascii)
        {
            narrow[length] = '\0';
            return FastPropertyName(narrow);
        }
    }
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
    if (Shader* source = ScriptObjectToNative<Shader>(shader))
        BindNewMaterial(mono, Quarn::Material::CreateMaterial(source, 0));
}

void Material_Internal_CreateWithMaterial(MonoObject* mono, MonoObject* source)
{
    if (Quarn::Material* material = ScriptObjectToNative<Quarn::Material>(source))
        BindNewMaterial(mono, Quarn::Material::CreateMaterialCopy(*material, 0));
}

void Material_set_shader(MonoObject* self, MonoObject* value)
{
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
    return material != nullptr ? material->GetColor(PropertyNameFromScriptString(propertyName)) : ColorRGBAf(0, 0, 0, 0);
}

void Material_INTERNAL_CALL_SetColor(MonoObject* self, MonoString* propertyName, const ColorRGBAf& color)
{
    if (Quarn::Material* material = ScriptObjectToNative<Quarn::Material>(self))
        material->SetColor(PropertyNameFromScriptString(propertyName), color);
}
