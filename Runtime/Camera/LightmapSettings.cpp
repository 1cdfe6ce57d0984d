#include "Runtime/Camera/LightmapSettings.h"

#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

template<class TransferFunction>
void LightmapSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(1);
    TRANSFER(m_Lightmaps);
    TRANSFER(m_LightmapsMode);
    TRANSFER(m_UseDualLightmapsInForward);
    transfer.Align();
}

IMPLEMENT_OBJECT_CLASS(LightmapSettings)

void LightmapSettings::AppendLightmaps(const std::vector<LightmapData>& lightmaps)
{
    const unsigned present = static_cast<unsigned>(m_Lightmaps.size());
    const unsigned added = static_cast<unsigned>(lightmaps.size());
    unsigned kept = added;
    if (present + added > static_cast<unsigned>(kMaxLightmaps))
    {
        kept = present < static_cast<unsigned>(kMaxLightmaps) ? kMaxLightmaps - present : 0;
        ErrorString(Format("Can't append %i lightmaps, since that would exceed the %i lightmaps limit. Appending only %i lightmaps. "
                           "Objects that use lightmaps past that limit won't get proper lightmaps.",
                           static_cast<int>(added), kMaxLightmaps, static_cast<int>(kept)));
    }
    m_Lightmaps.insert(m_Lightmaps.end(), lightmaps.begin(), lightmaps.begin() + kept);
}

LightmapSettings* GetLightmapSettings()
{
    return static_cast<LightmapSettings*>(GetManagerFromTableOrNull(kLightmapSettingsManager));
}
