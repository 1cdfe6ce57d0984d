#include "Runtime/Shaders/TextureStage.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"

namespace Matscript
{
void TextureStage::GetDimensionAndTexGen(const TextureStage& stage, const PropertyTable* properties, TextureDimension& dimension, TexGenMode& texGen)
{
    const TexEnv& env = GetTexEnv(stage, properties);
    dimension = env.GetDimension();
    texGen = env.GetTexGen();
}

bool TextureStage::IsDimensionSupported(const TextureStage&, TextureDimension dimension, TexGenMode)
{
    if (dimension == kTexDim3D)
        return gGpuCapabilities.has3DTextures;
    if (dimension == kTexDimCube)
        return gGpuCapabilities.hasCubeMaps;
    return true;
}

const TexEnv& TextureStage::GetTexEnv(const TextureStage& stage, const PropertyTable* properties)
{
    static const TexEnv kEmpty;
    const TexEnv* env = properties ? properties->FindTexEnv(stage.textureName) : nullptr;
    return env ? *env : kEmpty;
}
} // namespace Matscript

void ApplyTextureStageToUnit(GfxDevice& device, int unit, const Matscript::PreparedTextureStage& stage)
{
    device.SetTexture(unit, stage.textureID, stage.dimension);
    if (unit < 8)
        device.SetTextureTransform(unit, stage.dimension, stage.texGen, stage.identity, stage.matrix->GetPtr());
    device.SetTextureLodBias(unit, stage.bias);
}
