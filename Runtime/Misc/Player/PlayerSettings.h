#pragma once

// The player's build-time configuration, a global manager read from the
// global settings: the screen orientation to start in, the drawing resolution
// rule, names, whether the game runs in the background, and a few fields the
// player only carries. In the manager table at kPlayerSettingsManager.
//
// Main thread.

#include "Runtime/BaseClasses/GameManager.h"

#include <string>

// The aspect ratios the game supports. Held with "Others" first; stored as
// "4:3", "5:4", "16:10", "16:9", "Others".
struct AspectRatios
{
    DECLARE_SERIALIZE_NO_PPTR(AspectRatios)
    bool m_Others = true;
    bool m_4_3 = true;
    bool m_5_4 = true;
    bool m_16_10 = true;
    bool m_16_9 = true;
};

template<class TransferFunction>
void AspectRatios::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_4_3, "4:3");
    transfer.Transfer(m_5_4, "5:4");
    transfer.Transfer(m_16_10, "16:10");
    transfer.Transfer(m_16_9, "16:9");
    transfer.Transfer(m_Others, "Others");
    transfer.Align();
}

class PlayerSettings : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(PlayerSettings, GlobalGameManager, 129)
public:
    PlayerSettings(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // "m_RenderingPath" to 0..2.
    void CheckConsistency() override;

    // 0 portrait, 1 portrait upside down, 2 landscape right, 3 landscape left.
    int GetDefaultScreenOrientation() const { return m_DefaultScreenOrientation; }
    // 0 and 2 draw at the screen's native scale, other values in points.
    int GetTargetResolution() const { return m_TargetResolution; }
    // For cameras whose own rendering path is -1.
    int GetRenderingPath() const { return m_RenderingPath; }
    bool GetRunInBackground() const { return m_RunInBackground; }
    void SetRunInBackground(bool run) { m_RunInBackground = run; }
    bool GetOverrideIPodMusic() const { return m_OverrideIPodMusic; }
    void SetOverrideIPodMusic(bool overrideMusic) { m_OverrideIPodMusic = overrideMusic; }
    bool GetUsePlayerLog() const { return m_UsePlayerLog; }
    const std::string& GetCompanyName() const { return m_CompanyName; }
    const std::string& GetProductName() const { return m_ProductName; }
    const AspectRatios& GetAspectRatios() const { return m_SupportedAspectRatios; }
    // The web page's strings; nothing sets them in the player.
    const std::string& GetAbsoluteURL() const { return m_AbsoluteURL; }
    const std::string& GetSrcValue() const { return m_SrcValue; }

protected:
    ~PlayerSettings() override = default;

private:
    bool m_AndroidProfiler = false;
    int m_DefaultScreenOrientation = 0;
    int m_TargetDevice = 2;
    int m_TargetPlatform = 1;
    int m_TargetResolution = 0;
    std::string m_CompanyName;
    std::string m_ProductName;
    int m_DefaultScreenWidth = 1024;
    int m_DefaultScreenHeight = 768;
    int m_DefaultScreenWidthWeb = 600;
    int m_DefaultScreenHeightWeb = 450;
    int m_RenderingPath = 1;
    int m_DisplayResolutionDialog = 1;
    bool m_DefaultIsFullScreen = false;
    bool m_UseAlphaInDashboard = false;
    bool m_RunInBackground = false;
    bool m_CaptureSingleScreen = false;
    bool m_OverrideIPodMusic = false;
    bool m_UsePlayerLog = true;
    AspectRatios m_SupportedAspectRatios;
    // Not stored.
    std::string m_AbsoluteURL;
    std::string m_SrcValue;
};

template<class TransferFunction>
void PlayerSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_AndroidProfiler, "AndroidProfiler");
    transfer.Align();
    transfer.Transfer(m_DefaultScreenOrientation, "defaultScreenOrientation");
    transfer.Transfer(m_TargetDevice, "targetDevice");
    transfer.Transfer(m_TargetPlatform, "targetPlatform");
    transfer.Transfer(m_TargetResolution, "targetResolution");
    transfer.Align();
    transfer.Transfer(m_CompanyName, "companyName");
    transfer.Transfer(m_ProductName, "productName");
    transfer.Transfer(m_DefaultScreenWidth, "defaultScreenWidth");
    transfer.Transfer(m_DefaultScreenHeight, "defaultScreenHeight");
    transfer.Transfer(m_DefaultScreenWidthWeb, "defaultScreenWidthWeb");
    transfer.Transfer(m_DefaultScreenHeightWeb, "defaultScreenHeightWeb");
    transfer.Transfer(m_RenderingPath, "m_RenderingPath");
    transfer.Transfer(m_DisplayResolutionDialog, "displayResolutionDialog");
    transfer.Transfer(m_DefaultIsFullScreen, "defaultIsFullScreen");
    transfer.Transfer(m_UseAlphaInDashboard, "useAlphaInDashboard");
    transfer.Transfer(m_RunInBackground, "runInBackground");
    transfer.Transfer(m_CaptureSingleScreen, "captureSingleScreen");
    transfer.Transfer(m_OverrideIPodMusic, "Override IPod Music");
    transfer.Transfer(m_UsePlayerLog, "usePlayerLog");
    transfer.Align();
    transfer.Transfer(m_SupportedAspectRatios, "m_SupportedAspectRatios");
}

PlayerSettings& GetPlayerSettings();
// Null while the slot is empty.
PlayerSettings* GetPlayerSettingsPtr();
