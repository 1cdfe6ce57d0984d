#pragma once

// What the shader and material internal calls share with their tests and
// benchmarks.

#include "Runtime/Shaders/FastPropertyName.h"

#include <mono/metadata/object.h>

// The interned property name of a script's string (null reads as ""). Names
// of at most 255 ASCII characters, the common case, are narrowed on the stack
// without an allocation; others go through the runtime's UTF-8 conversion.
FastPropertyName PropertyNameFromScriptString(MonoString* name);
