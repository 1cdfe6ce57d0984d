#pragma once

// Shaders. What exists so far is what engine start-up and shutdown need: the
// global shader properties and the built-in default shader's life cycle.
// Main thread.

class Shader
{
public:
    // The built-in default shader, made on first use; lives until
    // CleanupDefaultShader.
    static Shader* GetDefault();
    // Frees the default shader (and the shader language's global data).
    static void CleanupDefaultShader();
};

// Once: creates the global shader property table and the built-in texture
// slots. Later calls do nothing.
void InitializeGlobalShaderProperties();
