/*
 * Turns a texture's stored filter, wrap and anisotropy values into the parameters the device
 * receives. Apply passes the stored request through GetEffectiveAniso, which reads the two global
 * limits at that moment. SetAnisoLimits changes only those limits and touches no texture, so a
 * texture takes on new limits at its next Apply.
 */
#include "Runtime/Graphics/TextureSettings.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>

namespace
{
int gUserMinAniso = 1;
int gUserMaxAniso = 16;

}

void TextureSettings::Reset()
{
    m_FilterMode = kTexFilterBilinear;
    m_Aniso = 1;
    m_MipBias = 0.0f;
    m_WrapMode = kTexWrapRepeat;
}

void TextureSettings::CheckConsistency()
{
    m_FilterMode = std::clamp(m_FilterMode, 0, 2);
    m_WrapMode = std::clamp(m_WrapMode, 0, 1);
}

int TextureSettings::GetEffectiveAniso() const
{
    // With limits 4 and 8, a request of 1 gives 4, 16 gives 8, and 0 still gives 1.
    if (m_Aniso == 0 || m_FilterMode == kTexFilterNearest)
        return 1;
    if (m_Aniso < gUserMinAniso)
        return gUserMinAniso;
    return std::min(m_Aniso, gUserMaxAniso);
}

void TextureSettings::Apply(int textureID, int dimension, bool hasMipMaps) const
{
    if (gGfxDevice == nullptr || !gGfxDevice->IsTextureValid(textureID))
        return;
    gGfxDevice->SetTextureParams(textureID, static_cast<TextureDimension>(dimension), m_FilterMode, m_WrapMode, GetEffectiveAniso(), hasMipMaps);
}

void TextureSettings::SetAnisoLimits(int minimum, int maximum)
{
    gUserMinAniso = minimum;
    gUserMaxAniso = maximum;
    if (minimum <= 0)
        ErrorString("gUserMinAniso < 1");
    if (maximum > 16)
        ErrorString("gUserMaxAniso > 16");
}

int TextureSettings::GetUserMinAniso()
{
    return gUserMinAniso;
}

int TextureSettings::GetUserMaxAniso()
{
    return gUserMaxAniso;
}
