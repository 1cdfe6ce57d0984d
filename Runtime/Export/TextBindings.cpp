// Internal calls of the managed TextMesh class.

#include "Runtime/Export/Generated/InternalCalls.h"

#include "Runtime/Mono/ScriptObjectConversion.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Text/TextMesh.h"

MonoString* TextMesh_get_text(MonoObject* self)
{
    // A missing mesh ends as a null string, not an empty one.
    TextMesh* text = ScriptObjectToNative<TextMesh>(self);
    return text != nullptr ? StdStringToScriptString(text->GetText()) : nullptr;
}

void TextMesh_set_text(MonoObject* self, MonoString* value)
{
    // value is converted only once the mesh is found.
    if (TextMesh* text = ScriptObjectToNative<TextMesh>(self))
        text->SetText(ScriptStringToStdString(value));
}

void TextMesh_set_alignment(MonoObject* self, int value)
{
    // The cast keeps the low 16 bits, so 2 stays 2 but 65537 would arrive as 1.
    if (TextMesh* text = ScriptObjectToNative<TextMesh>(self))
        text->SetAlignment(static_cast<SInt16>(value));
}
