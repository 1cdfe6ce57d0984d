#pragma once

// Shaders. What exists so far is what engine start-up and shutdown need: the
// shader language's process-wide globals and the built-in default shader's
// life cycle. Main thread.

class Shader
{
public:
    // The built-in default shader, made on first use; lives until
    // CleanupDefaultShader.
    static Shader* GetDefault();
    // Frees the default shader and then the shader language's globals
    // (CleanupShaderLanguageGlobals); engine clean-up only.
    static void CleanupDefaultShader();
};

// Once (later calls do nothing): the global maximum level of detail, the
// global property table and the six default texture slots.
void InitializeGlobalShaderProperties();
// Releases the globals: the global table, the interned property names, the
// tags and the keywords. Nothing of the shader language is used after it.
void CleanupShaderLanguageGlobals();

// The level of detail a parsed shader without its own maximum uses;
// 2147483647 once the globals are initialised.
int GetGlobalMaximumShaderLOD();
