#pragma once

// A texture stage of a fixed-function shader pass (one "SetTexture" of the
// source): which texture property it samples, an optional matrix property
// for its texture coordinates, how its colour and alpha combine with the
// previous stage, and an optional constant colour. The pass owns its stages;
// the graphics device checks them once (GfxDevice::CreateTextureCombiners)
// and applies them per draw. Main thread.
//
// A TextureCombinerWord: bits 0-7 source B, 8-15 operation, 16-23 source A,
// 24-31 scale (1, 2, 4). A source byte is 0 previous, 1 texture, 2 constant,
// 3 primary, +4 for its alpha, +8 for one minus it. Operations: 0 replace,
// 1 modulate, 2 add, 3 add signed, 4 subtract, 6 dot3 RGB, 7 dot3 RGBA, and
// the three-argument forms 0x80 + s (A and B interpolated by s), 0xA0 + b,
// 0xC0 + b, 0xE0 + b (A times b, then plus, plus signed or minus B).

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Shaders/PropertyTable.h"

namespace Matscript
{
struct TextureStage
{
    FastPropertyName textureProperty;
    FastPropertyName matrixProperty; // -1: none
    // The texture alone, in colour and in alpha.
    TextureCombinerWord colorCombiner = 0x01010000u;
    TextureCombinerWord alphaCombiner = 0x01050004u;
    VectorValue constantColor { Vector4f(0.0f, 0.0f, 0.0f, 0.0f) };
    bool hasConstantColor = false;

    // The dimension and texgen of the stage's texture property (-1, -1 when
    // there is none).
    static void GetDimensionAndTexGen(const TextureStage& stage, const PropertyTable* properties, int& dimension, int& texGen);
    // False for volume textures and cube maps the GPU cannot sample.
    static bool IsDimensionSupported(const TextureStage& stage, int dimension, int texGen);
    // The slot the stage binds (any dimension). The slot may be shared (the
    // global table's, a default slot), so the stage never writes into it.
    static TexEnv& GetTexEnv(const TextureStage& stage, const PropertyTable* properties);
    // Fills setup from the stage's slot; a stage with a matrix property
    // draws with that matrix for this stage only.
    static void PrepareForDevice(const TextureStage& stage, const PropertyTable* properties, TextureStageSetup& setup);
};
} // namespace Matscript
