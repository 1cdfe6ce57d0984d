#pragma once

// The six named quality levels ("Fastest" to "Fantastic") and the current
// one, a global manager read from the global settings. The current level
// starts as the build's mobile default, and a "QuarnGraphicsQuality" player
// preference overrides it on every start. In the manager table at
// kQualitySettingsManager.
//
// Main thread.

#include "Runtime/BaseClasses/GameManager.h"

// One quality level. Held with its three flags as syncToVBL, softParticles,
// softVegetation; stored in the order of its Transfer.
struct QualitySetting
{
    DECLARE_SERIALIZE_NO_PPTR(QualitySetting)
    int pixelLightCount = 0;
    int shadows = 0;          // 0..2
    int shadowResolution = 0; // 0..2
    int shadowCascades = 1;   // 1, 2 or 4
    float shadowDistance = 0.0f;
    int blendWeights = 1;        // bones per skinned vertex: 1, 2 or 4
    int textureQuality = 0;      // mip levels dropped, 0..3
    int anisotropicTextures = 0; // 0..3
    int antiAliasing = 0;        // window samples wanted, read as 0..4
    bool syncToVBL = false;
    bool softParticles = false;
    bool softVegetation = false;
};

// Every quality field is shown as a plain settings field; the vegetation flag
// is hidden besides.
constexpr int kQualityMetaFlags = 0x800;

template<class TransferFunction>
void QualitySetting::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(pixelLightCount, "pixelLightCount", kQualityMetaFlags);
    transfer.Transfer(shadows, "shadows", kQualityMetaFlags);
    transfer.Transfer(shadowResolution, "shadowResolution", kQualityMetaFlags);
    transfer.Transfer(shadowCascades, "shadowCascades", kQualityMetaFlags);
    transfer.Transfer(shadowDistance, "shadowDistance", kQualityMetaFlags);
    transfer.Transfer(blendWeights, "blendWeights", kQualityMetaFlags);
    transfer.Transfer(textureQuality, "textureQuality", kQualityMetaFlags);
    transfer.Transfer(anisotropicTextures, "anisotropicTextures", kQualityMetaFlags);
    transfer.Transfer(antiAliasing, "antiAliasing", kQualityMetaFlags);
    transfer.Transfer(softParticles, "softParticles", kQualityMetaFlags);
    transfer.Transfer(softVegetation, "softVegetation", kQualityMetaFlags | 0x1);
    transfer.Transfer(syncToVBL, "syncToVBL", kQualityMetaFlags);
    transfer.Align();
}

class QualitySettings : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(QualitySettings, GlobalGameManager, 47)
public:
    enum { kLevelCount = 6 };

    QualitySettings(BaseAllocator* allocator, ObjectCreationMode mode);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The default levels, and 3 for the four level numbers.
    void SetDefaults() override;
    // Brings every level's values into their ranges, then the current level
    // into 0..5.
    void CheckConsistency() override;
    // Loaded from a file: the "QuarnGraphicsQuality" preference, clamped to
    // 0..5, chooses the current level (default: the mobile level); then the
    // level's texture settings apply.
    void Awake(int mode) override;

    // Applies the current level's anisotropic filtering and texture limit.
    // The anti-aliasing takes effect at the next present instead. Every caller
    // passes -1 and false.
    void ApplySettings(int previousLevel = -1, bool applyExpensiveChanges = false);

    int GetCurrentIndex() const { return m_CurrentQuality; }
    const QualitySetting& GetCurrent() const { return m_Levels[m_CurrentQuality]; }
    const QualitySetting& GetLevel(int index) const { return m_Levels[index]; }
    int GetDefaultMobileQuality() const { return m_DefaultMobileQuality; }

protected:
    ~QualitySettings() override = default;

private:
    int m_DefaultStandaloneQuality = 3;
    int m_DefaultWebPlayerQuality = 3;
    int m_DefaultMobileQuality = 3;
    // Stored as "m_EditorQuality"; after a read it is the mobile level.
    int m_CurrentQuality = 3;
    QualitySetting m_Levels[kLevelCount];
};

template<class TransferFunction>
void QualitySettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_DefaultStandaloneQuality, "m_DefaultStandaloneQuality", kQualityMetaFlags);
    transfer.Transfer(m_DefaultWebPlayerQuality, "m_DefaultWebPlayerQuality", kQualityMetaFlags);
    transfer.Transfer(m_DefaultMobileQuality, "m_DefaultMobileQuality", kQualityMetaFlags);
    transfer.Transfer(m_CurrentQuality, "m_EditorQuality", kQualityMetaFlags);
    static const char* const kLevelNames[kLevelCount] = { "Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic" };
    for (int i = 0; i < kLevelCount; ++i)
        transfer.Transfer(m_Levels[i], kLevelNames[i], kQualityMetaFlags);
    if (transfer.IsReading())
        m_CurrentQuality = m_DefaultMobileQuality;
}

QualitySettings& GetQualitySettings();
// Null while the slot is empty.
QualitySettings* GetQualitySettingsPtr();
