#pragma once

// A texture stage of a fixed-function shader pass: which texture property it
// samples, how its colour and alpha combine with the previous stage, and an
// optional constant colour. The pass owns its stages; the graphics device
// checks them once (GfxDevice::CreateTextureCombiners) and applies them per
// draw. Main thread.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Shaders/PropertyTable.h"

class GfxDevice;

namespace Matscript
{
struct TextureStage
{
    FastPropertyName textureName;
    // texture * previous, in colour and in alpha
    TextureCombinerWord rgbCombiner = MakeCombinerWord(kCombinerModulate, kCombinerTexture, kCombinerSrcColor, kCombinerPrevious, kCombinerSrcColor);
    TextureCombinerWord alphaCombiner = MakeCombinerWord(kCombinerModulate, kCombinerTexture, kCombinerSrcAlpha, kCombinerPrevious, kCombinerSrcAlpha);
    VectorValue constantColor;
    bool hasConstantColor = false;

    // The dimension and texgen of the stage's texture property.
    static void GetDimensionAndTexGen(const TextureStage& stage, const PropertyTable* properties, TextureDimension& dimension, TexGenMode& texGen);
    // False for volume textures and cube maps the GPU cannot sample.
    static bool IsDimensionSupported(const TextureStage& stage, TextureDimension dimension, TexGenMode texGen);
    // The stage's texture slot; an empty slot when the table has none.
    static const TexEnv& GetTexEnv(const TextureStage& stage, const PropertyTable* properties);
};
} // namespace Matscript

// Binds a prepared slot on a unit: texture, transform (units 0..7), LOD bias.
void ApplyTextureStageToUnit(GfxDevice& device, int unit, const Matscript::PreparedTextureStage& stage);
