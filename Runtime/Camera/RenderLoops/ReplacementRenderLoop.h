#pragma once

// Drawing a camera's visible renderers with a replacement shader instead of
// their materials' shaders. Each material slot is paired with a subshader of
// the replacement shader chosen by a tag: the value the material's shader
// gives the tag (in its first subshader) must be the value one of the
// replacement's subshaders gives it; with an empty tag every slot takes the
// first subshader. Slots without a match are not drawn. The pairs are drawn
// by subshader, nearest first, pass by pass with the material's properties.
// Main thread, for the render manager's current camera.

#include "Runtime/Camera/Culler.h"

#include <string>

class Shader;

void RenderSceneWithReplacementShader(const VisibleList& visible, Shader& replacement, const std::string& tag);
