#include "Runtime/Shaders/Shader.h"

#include "Runtime/Shaders/PropertyTable.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"

#include <climits>

namespace
{
Shader* gDefaultShader = nullptr;
bool gGlobalShaderPropertiesInitialized = false;
int gGlobalMaximumShaderLOD = 0;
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
    CleanupShaderLanguageGlobals();
}

void InitializeGlobalShaderProperties()
{
    if (gGlobalShaderPropertiesInitialized)
        return;
    gGlobalShaderPropertiesInitialized = true;
    gGlobalMaximumShaderLOD = INT_MAX;
    Matscript::SetGlobalProperties(new Matscript::PropertyTable());
    for (int dimension = kTexDimNone; dimension <= kTexDimAny; ++dimension)
        Matscript::GetDefaultTexEnv(dimension).SetDimensions(dimension, dimension);
}

void CleanupShaderLanguageGlobals()
{
    delete Matscript::GetGlobalProperties();
    Matscript::SetGlobalProperties(nullptr);
    FastPropertyName::Cleanup();
    CleanupShaderTags();
    CleanupShaderKeywords();
}

int GetGlobalMaximumShaderLOD()
{
    return gGlobalMaximumShaderLOD;
}
