#include "Runtime/Shaders/MatscriptPass.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/opengles/TextureCombinersGLES.h"

namespace
{
Matscript::Pass* gCurrentPass = nullptr;
}

Matscript::Pass* Matscript::GetCurrentPass()
{
    return gCurrentPass;
}

void Matscript::SetCurrentPass(Pass* pass)
{
    gCurrentPass = pass;
}

namespace Matscript
{
Pass::~Pass()
{
    if (gCurrentPass == this)
        gCurrentPass = nullptr;
    if (m_Combiners && gGfxDevice && m_DeviceSerial == gGfxDevice->GetSerial())
        gGfxDevice->DeleteTextureCombiners(m_Combiners);
}

bool Pass::ApplyPass(GfxDevice& device, const PropertyTable& properties)
{
    // State objects and combiners belong to one device; made once for it.
    if (m_DeviceSerial != device.GetSerial())
    {
        // A set made for an earlier device is only memory now.
        delete m_Combiners;
        m_DeviceSerial = device.GetSerial();
        m_Blend = device.CreateBlendState(blend);
        m_Depth = device.CreateDepthState(depth);
        m_Raster = device.CreateRasterState(raster);
        m_Combiners = device.CreateTextureCombiners(static_cast<int>(stages.size()), stages.data(), &properties);
        m_Unsupported = m_Combiners == nullptr;
    }
    if (m_Unsupported)
        return false;
    device.ApplyBlendState(m_Blend, 0.0f);
    device.ApplyDepthState(m_Depth);
    device.ApplyRasterState(m_Raster);
    device.SetLighting(lighting, kColorMaterialDisabled);
    if (!lighting)
        device.SetColor(color);
    if (!fog)
        device.DisableFog();
    device.SetTextureCombiners(m_Combiners, &properties);
    SetCurrentPass(this);
    return true;
}
} // namespace Matscript
