// Internal calls of the managed Shader class.

#include "Runtime/Export/Generated/InternalCalls.h"

#include "Runtime/Mono/ScriptObjectConversion.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"

MonoObject* Shader_Find(MonoString* name)
{
    ScriptMapper* mapper = GetScriptMapperPtr();
    if (mapper == nullptr || name == nullptr)
        return nullptr;
    return ObjectToScriptObject(mapper->FindShader(ScriptStringToStdString(name)));
}
