#include "Runtime/Shaders/Shader.h"

#include "Runtime/Shaders/MatscriptPass.h"
#include "Runtime/Shaders/PropertyTable.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"

#include <climits>
#include <cstring>

namespace
{
Shader* gDefaultShader = nullptr;
bool gGlobalShaderPropertiesInitialized = false;
int gGlobalMaximumShaderLOD = 0;

// Copies _MainTex as it is: no depth test or write, no culling, no fog.
Shader* MakeBlitCopyShader()
{
    Shader* shader = new Shader("Hidden/BlitCopy");
    const FastPropertyName mainTex("_MainTex");
    shader->AddTextureProperty(mainTex);
    Matscript::Pass& pass = shader->AddPass();
    pass.depth.depthFunc = kFuncAlways;
    pass.depth.depthWrite = false;
    pass.raster.cullMode = kCullOff;
    pass.fog = false;
    Matscript::TextureStage stage;
    stage.textureProperty = mainTex;
    stage.colorCombiner = MakeCombinerWord(kCombinerReplace, kCombinerTexture, kCombinerSrcColor, kCombinerPrevious, kCombinerSrcColor);
    stage.alphaCombiner = MakeCombinerWord(kCombinerReplace, kCombinerTexture, kCombinerSrcAlpha, kCombinerPrevious, kCombinerSrcAlpha);
    pass.stages.push_back(stage);
    return shader;
}
}

Shader::Shader(std::string name)
    : m_Name(std::move(name))
{
}

Shader::~Shader() = default;

Matscript::Pass& Shader::AddPass()
{
    m_Passes.push_back(std::make_unique<Matscript::Pass>());
    return *m_Passes.back();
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

Shader* GetBuiltinShader(const char* name)
{
    if (name != nullptr && std::strcmp(name, "Internal-BlitCopy.shader") == 0)
    {
        static Shader* const blitCopy = MakeBlitCopyShader();
        return blitCopy;
    }
    return nullptr;
}
