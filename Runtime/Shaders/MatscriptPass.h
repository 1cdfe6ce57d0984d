#pragma once

// Passes of the shader language. What exists so far is the fixed-function
// pass as the device draws it: blend, depth and raster state, the texture
// stages, and setting it all up on the device against a property table; and
// the remembered last applied pass, which must be forgotten before the
// objects it belongs to are deleted. Parsing passes from shader source comes
// with the shader language. Main thread.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Shaders/TextureStage.h"

#include <vector>

class GfxDevice;
struct BlendStateObject;
struct DepthStateObject;
struct RasterStateObject;
struct TextureCombinerSet;

namespace Matscript
{
class Pass;

// The pass applied last, or null; a pass that is applied again while
// remembered skips its state setup.
Pass* GetCurrentPass();
void SetCurrentPass(Pass* pass);

class Pass
{
public:
    Pass() = default;
    ~Pass();
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;

    static void ForgetCurrentPass() { SetCurrentPass(nullptr); }

    // The state, set before the pass is first applied.
    BlendStateDesc blend;
    DepthStateDesc depth;
    RasterStateDesc raster;
    bool fog = true;      // false: the pass draws without fog
    bool lighting = false;
    Vector4f color { 1.0f, 1.0f, 1.0f, 1.0f }; // the constant colour when unlit
    std::vector<TextureStage> stages;

    // Sets the pass up on the device with properties' textures. False when
    // the device cannot run its texture stages.
    bool ApplyPass(GfxDevice& device, const PropertyTable& properties);

private:
    const BlendStateObject* m_Blend = nullptr;
    const DepthStateObject* m_Depth = nullptr;
    const RasterStateObject* m_Raster = nullptr;
    TextureCombinerSet* m_Combiners = nullptr;
    unsigned m_DeviceSerial = 0; // the device the objects above belong to
    bool m_Unsupported = false;
};
} // namespace Matscript
