#include "Runtime/Shaders/TextureStage.h"

#include "Runtime/GfxDevice/GpuCapabilities.h"

namespace Matscript
{
void TextureStage::GetDimensionAndTexGen(const TextureStage& stage, const PropertyTable* properties, TextureDimension& dimension, TexGenMode& texGen)
{
    int foundDimension = -1;
    int foundTexGen = -1;
    PropertyTable::GetTextureDimensionAndTexGen(properties, stage.textureProperty, foundDimension, foundTexGen);
    dimension = static_cast<TextureDimension>(foundDimension);
    texGen = static_cast<TexGenMode>(foundTexGen);
}

bool TextureStage::IsDimensionSupported(const TextureStage&, TextureDimension dimension, TexGenMode)
{
    if (dimension == kTexDim3D)
        return gGpuCapabilities.has3DTextures;
    if (dimension == kTexDimCube)
        return gGpuCapabilities.hasCubeMaps;
    return true;
}

TexEnv& TextureStage::GetTexEnv(const TextureStage& stage, const PropertyTable* properties)
{
    TexEnv& env = *PropertyTable::FindTexEnvForDimension(properties, stage.textureProperty, kTexDimAny);
    if (stage.matrixProperty.IsValid())
        env.SetMatrixProperty(stage.matrixProperty);
    return env;
}
} // namespace Matscript
