// Internal calls of the managed TextAsset class.

#include "Runtime/Export/Generated/InternalCalls.h"

#include "Runtime/BaseClasses/TextAsset.h"
#include "Runtime/Mono/ScriptObjectConversion.h"
#include "Runtime/Mono/ScriptingUtility.h"

#include <cstring>

MonoString* TextAsset_get_text(MonoObject* self)
{
    TextAsset* asset = ScriptObjectToNative<TextAsset>(self);
    if (asset == nullptr)
        return nullptr;
    // Scripts see the text as a C string would: up to its first zero byte,
    // and nothing at all of bytes that are not UTF-8.
    const std::string& script = asset->GetScript();
    const char* text = script.c_str();
    if (!IsValidUTF8(text, std::strlen(text)))
        text = "";
    return CStringToScriptString(text);
}
