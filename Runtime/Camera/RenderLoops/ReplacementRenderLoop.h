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
#include "Runtime/Utilities/TemporaryArena.h"

#include <string>

class Camera;
class Shader;
namespace Quarn
{
class Material;
}

// One material slot to draw with a subshader of the replacement shader.
struct ReplacementEntry
{
    float depth; // view-space z of the renderer's bounds centre: larger is nearer
    int subShaderIndex;
    Quarn::Material* material; // never null: an empty slot takes the default material
    RendererCullInfo* cullInfo;
    Shader* shader; // the replacement shader
    int materialSlot;
};

void RenderSceneWithReplacementShader(const VisibleList& visible, Shader& replacement, const std::string& tag);

// Appends the slot's entry unless the tag rules leave it undrawn (tagID is
// the tag's id; with tagIsEmpty every slot takes subshader 0).
void AddReplacementEntry(TemporaryVector<ReplacementEntry>& entries, Quarn::Material* material, Shader& replacement, bool tagIsEmpty, int tagID,
                         RendererCullInfo* info, float depth, int slot);
// Sorts entries by subshader, then nearest first, and draws them pass by pass
// under view (camera's world-to-camera matrix).
void RenderReplacementEntries(Camera& camera, const Matrix4x4f& view, TemporaryVector<ReplacementEntry>& entries);
