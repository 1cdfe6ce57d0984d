#include "Runtime/Shaders/Shader.h"

namespace
{
Shader* gDefaultShader = nullptr;
bool gGlobalShaderPropertiesInitialized = false;
}

Shader* Shader::GetDefault()
{
    if (gDefaultShader == nullptr)
        gDefaultShader = new Shader();
    return gDefaultShader;
}

void Shader::CleanupDefaultShader()
{
    delete gDefaultShader;
    gDefaultShader = nullptr;
}

void InitializeGlobalShaderProperties()
{
    gGlobalShaderPropertiesInitialized = true;
}
