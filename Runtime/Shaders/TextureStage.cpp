/*
 * Resolves a stage's texture property through the property table, for its dimension and texgen or
 * for its slot, lets that slot fill the device setup, and checks dimensions against the GPU
 * capabilities.
 */
#include "Runtime/Shaders/TextureStage.h"

#include "Runtime/GfxDevice/GpuCapabilities.h"

namespace Matscript
{
void TextureStage::GetDimensionAndTexGen(const TextureStage& stage, const PropertyTable* properties, int& dimension, int& texGen)
{
    PropertyTable::GetTextureDimensionAndTexGen(properties, stage.textureProperty, dimension, texGen);
}

bool TextureStage::IsDimensionSupported(const TextureStage&, int dimension, int)
{
    if (dimension == kTexDim3D)
        return gGpuCapabilities.has3DTextures;
    if (dimension == kTexDimCube)
        return gGpuCapabilities.hasCubeMaps;
    // Other dimensions pass, including the -1 of a stage without a texture property.
    return true;
}

TexEnv& TextureStage::GetTexEnv(const TextureStage& stage, const PropertyTable* properties)
{
    // Dereferenced unchecked: the lookup has to yield a slot even when the property is not set.
    return *PropertyTable::FindTexEnvForDimension(properties, stage.textureProperty, kTexDimAny);
}

void TextureStage::PrepareForDevice(const TextureStage& stage, const PropertyTable* properties, TextureStageSetup& setup)
{
    GetTexEnv(stage, properties).PrepareForDevice(stage.textureProperty, properties, setup, stage.matrixProperty);
}
} // namespace Matscript
