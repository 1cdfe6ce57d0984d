/*
 * Fills the quality levels with built-in values, repairs values that a read may bring in, and
 * hands the current level's texture options to Texture. The constructor starts from the defaults,
 * Transfer in the header can overwrite them, CheckConsistency pulls numbers into range, and Awake
 * chooses the level and applies it. m_CurrentQuality ties these steps together: GetCurrent uses it
 * as an unchecked index, so it has to be within 0..5 before ApplySettings runs.
 */
#include "Runtime/Misc/Player/QualitySettings.h"

#include "Runtime/Graphics/Texture.h"
#include "Runtime/Misc/Player/PlayerPrefs.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <cmath>

namespace
{
const char* const kQualityPreference = "QuarnGraphicsQuality";

// 1, 2 or 4: 3 falls to 2, the rest is clamped.
int ClampToOneTwoFour(int value)
{
    // Clamping first leaves 3 as the one value still to fix: 0 gives 1, 3 gives 2 and 7 gives 4.
    value = std::clamp(value, 1, 4);
    return value == 3 ? 2 : value;
}

// Used in warnings only. The order has to match m_Levels and the names that Transfer stores the
// levels under.
const char* const kLevelNames[QualitySettings::kLevelCount] = { "Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic" };

// A value outside its range is brought into it with one warning naming where
// it came from and the field.
void Repair(int& value, int repaired, const char* owner, const char* field)
{
    // The caller computes the repaired value, so equality means the field was in range and stays
    // untouched, without a warning.
    if (value == repaired)
        return;
    WarningString(Format("Quality settings: %s %s was %d, out of range; %d is used", owner, field, value, repaired));
    value = repaired;
}

// Negative, infinite and not-a-number distances all become 0; -5 gives 0, while 150 is kept. A
// not-a-number value also differs from 0 in the comparison below, so it reaches the warning and
// the assignment.
void RepairDistance(float& value, const char* owner)
{
    // Not a number compares false with everything: it would pass a plain max.
    const float repaired = std::isfinite(value) ? std::max(value, 0.0f) : 0.0f;
    if (value == repaired)
        return;
    WarningString(Format("Quality settings: %s shadowDistance was %g, out of range; %g is used", owner, value, repaired));
    value = repaired;
}
} // namespace

QualitySettings::QualitySettings(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode)
{
    // Inside a constructor this virtual call runs this class's own version, not one of a derived
    // class.
    SetDefaults();
}

IMPLEMENT_OBJECT_CLASS(QualitySettings)

void QualitySettings::SetDefaults()
{
    // pixel lights, shadows, shadow resolution, cascades, distance, blend
    // weights, texture quality, anisotropic, anti-aliasing, soft particles,
    // soft vegetation, sync to vertical blank
    struct Row
    {
        int pixelLights, shadows, shadowResolution, cascades;
        float distance;
        int blendWeights, textureQuality, anisotropic, antiAliasing;
        bool softParticles, softVegetation, syncToVBL;
    };
    // The rows are positional, in the order of Row's fields and indexed like kLevelNames. Row 3,
    // "Good", reads as 2 pixel lights, shadows 2 at resolution 1, 2 cascades, distance 100, 2
    // blend weights, no dropped mip levels, anisotropic 1, no anti-aliasing, no soft particles,
    // then soft vegetation and sync on.
    static const Row kDefaults[kLevelCount] = {
        { 0, 0, 0, 1, 30.0f, 1, 1, 0, 0, false, false, false },
        { 0, 0, 0, 1, 30.0f, 2, 0, 0, 0, false, false, false },
        { 1, 1, 0, 1, 30.0f, 2, 0, 1, 0, false, false, false },
        { 2, 2, 1, 2, 100.0f, 2, 0, 1, 0, false, true, true },
        { 3, 2, 2, 2, 150.0f, 4, 0, 2, 2, true, true, true },
        { 4, 2, 2, 4, 300.0f, 4, 0, 2, 2, true, true, true },
    };
    for (int i = 0; i < kLevelCount; ++i)
    {
        const Row& row = kDefaults[i];
        QualitySetting& level = m_Levels[i];
        level.pixelLightCount = row.pixelLights;
        level.shadows = row.shadows;
        level.shadowResolution = row.shadowResolution;
        level.shadowCascades = row.cascades;
        level.shadowDistance = row.distance;
        level.blendWeights = row.blendWeights;
        level.textureQuality = row.textureQuality;
        level.anisotropicTextures = row.anisotropic;
        level.antiAliasing = row.antiAliasing;
        level.softParticles = row.softParticles;
        level.softVegetation = row.softVegetation;
        level.syncToVBL = row.syncToVBL;
    }
    m_DefaultStandaloneQuality = m_DefaultWebPlayerQuality = m_DefaultMobileQuality = m_CurrentQuality = 3;
}

void QualitySettings::CheckConsistency()
{
    Super::CheckConsistency();
    for (int i = 0; i < kLevelCount; ++i)
    {
        QualitySetting& level = m_Levels[i];
        // The string has to outlive the repairs below, because name points into its buffer.
        const std::string owner = Format("level \"%s\"", kLevelNames[i]);
        const char* name = owner.c_str();
        Repair(level.pixelLightCount, std::max(level.pixelLightCount, 0), name, "pixelLightCount");
        Repair(level.shadows, std::clamp(level.shadows, 0, 2), name, "shadows");
        Repair(level.shadowResolution, std::clamp(level.shadowResolution, 0, 2), name, "shadowResolution");
        Repair(level.shadowCascades, ClampToOneTwoFour(level.shadowCascades), name, "shadowCascades");
        RepairDistance(level.shadowDistance, name);
        Repair(level.blendWeights, ClampToOneTwoFour(level.blendWeights), name, "blendWeights");
        Repair(level.textureQuality, std::clamp(level.textureQuality, 0, 3), name, "textureQuality");
        Repair(level.anisotropicTextures, std::clamp(level.anisotropicTextures, 0, 3), name, "anisotropicTextures");
        // antiAliasing is read as 0..4 where it is used.
    }
    // After a read the current level is the mobile default.
    Repair(m_CurrentQuality, std::clamp(m_CurrentQuality, 0, kLevelCount - 1), "the", "current level (m_DefaultMobileQuality)");
}

void QualitySettings::Awake(int mode)
{
    Super::Awake(mode);
    // Objects awakened for another reason keep their current level, and no texture settings are
    // applied here.
    if ((mode & kAwakeLoadedFromFile) == 0)
        return;
    // After a read m_CurrentQuality holds the mobile default, which serves as the fallback when no
    // preference is stored. The preference is clamped because it becomes an array index: a stored
    // 9 selects level 5.
    m_CurrentQuality = std::clamp(PlayerPrefsGetInt(kQualityPreference, m_CurrentQuality), 0, kLevelCount - 1);
    ApplySettings(-1, false);
}

void QualitySettings::ApplySettings(int, bool)
{
    // Both parameters are ignored; the level comes from m_CurrentQuality, which must be set before
    // the call.
    const QualitySetting& level = GetCurrent();
    Texture::SetAnisotropicMode(level.anisotropicTextures);
    Texture::SetMasterTextureLimit(level.textureQuality);
}

QualitySettings& GetQualitySettings()
{
    // Requires a filled manager slot. Callers that may run earlier need the pointer form and a
    // null check.
    return *GetQualitySettingsPtr();
}

QualitySettings* GetQualitySettingsPtr()
{
    return static_cast<QualitySettings*>(GetManagerFromTableOrNull(kQualitySettingsManager));
}
