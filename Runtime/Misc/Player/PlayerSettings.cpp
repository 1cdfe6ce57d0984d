/*
 * Limits the rendering path's range and looks the settings up in the manager table.
 */
#include "Runtime/Misc/Player/PlayerSettings.h"

#include <algorithm>

IMPLEMENT_OBJECT_CLASS(PlayerSettings)

void PlayerSettings::CheckConsistency()
{
    Super::CheckConsistency();
    m_RenderingPath = std::clamp(m_RenderingPath, 0, 2);
}

PlayerSettings& GetPlayerSettings()
{
    // Only for callers that know the slot is filled.
    return *GetPlayerSettingsPtr();
}

PlayerSettings* GetPlayerSettingsPtr()
{
    return static_cast<PlayerSettings*>(GetManagerFromTableOrNull(kPlayerSettingsManager));
}
