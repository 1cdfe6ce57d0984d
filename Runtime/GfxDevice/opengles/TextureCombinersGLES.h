#pragma once

// Texture stages on OpenGL ES 1.1: the combiner set a shader pass gets from
// the device, and the programming of one unit's GL_COMBINE environment from
// the packed combiner words. Main thread.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

struct TextureUnitState;
namespace Matscript { struct TextureStage; }

// A pass's stages as checked by GfxDevice::CreateTextureCombiners. Points
// into the pass, which owns the stages and outlives the set.
struct TextureCombinerSet
{
    int count;
    const Matscript::TextureStage* stages;
};

// Programs the active unit's texture environment for an RGB and an alpha
// combiner word, against what `unit` says was programmed last: only the GL
// parameters that change are sent. A dot-3 RGB operation fills alpha itself,
// so its alpha word is only recorded.
void ApplyTextureUnitCombiner(TextureUnitState& unit, TextureCombinerWord rgb, TextureCombinerWord alpha);
