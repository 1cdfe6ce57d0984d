#pragma once

// The build's own description, a global manager read from the global settings:
// which levels the build holds (by the path they were made from, level 0
// first) and the data file each is stored in, whether dynamic batching is on,
// and the engine version the content was made with. In the manager table at
// kBuildSettingsManager.
//
// Main thread; the level list does not change after loading.

#include "Runtime/BaseClasses/GameManager.h"

#include <string>
#include <vector>

class BuildSettings : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(BuildSettings, GlobalGameManager, 141)
public:
    // No levels, dynamic batching on, version "1.6.0".
    BuildSettings(BaseAllocator* allocator, ObjectCreationMode mode);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // After loading: derives the level file names ("mainData" for level 0,
    // "level0" for level 1, ...; a build without levels gets one unnamed
    // level 0) and the version number.
    void Awake(int mode) override;

    // ---- Levels (indices from 0) ----

    int GetLevelCount() const { return static_cast<int>(m_Levels.size()); }
    // The level's path, reduced to its last component without extension
    // ("Levels/Menu.level" gives "Menu"); "" when index is out of range.
    std::string GetLevelName(int index) const;
    // The data file of the level; "" when index is out of range.
    std::string GetLevelFileName(int index) const;
    // The first level whose name (as GetLevelName) equals name ignoring
    // case; -1 when none.
    int GetLevelIndexByName(const std::string& name) const;
    const std::vector<std::string>& GetLevelPaths() const { return m_Levels; }
    // For hosts that make the level table in memory rather than load it.
    void SetLevelPaths(std::vector<std::string> paths) { m_Levels = std::move(paths); }

    // Streaming: every level of the build is on hand.
    bool CanStreamedLevelBeLoaded(int index) const { return index >= 0 && index < GetLevelCount(); }
    // 1 for a level of the build, else 0.
    float GetLevelStreamProgress(int index) const { return CanStreamedLevelBeLoaded(index) ? 1.0f : 0.0f; }
    int GetStreamedBytes() const { return 0; }

    // ---- Other settings ----

    bool GetEnableDynamicBatching() const { return m_EnableDynamicBatching; }
    void SetEnableDynamicBatching(bool enable) { m_EnableDynamicBatching = enable; }
    const std::string& GetVersion() const { return m_Version; }
    // The version packed by VersionStringToNumber: compare with the packed
    // number of another version.
    int GetIntVersion() const { return m_IntVersion; }

protected:
    ~BuildSettings() override = default;

private:
    std::vector<std::string> m_Levels;
    bool m_EnableDynamicBatching;
    std::string m_Version;
    // Derived after loading.
    std::vector<std::string> m_LevelFileNames;
    int m_IntVersion;
};

template<class TransferFunction>
void BuildSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Levels, "levels");
    transfer.Transfer(m_EnableDynamicBatching, "enableDynamicBatching");
    transfer.Align();
    transfer.Transfer(m_Version, "m_Version");
}

// The manager in its table slot; GetBuildSettings must not be called without one.
BuildSettings& GetBuildSettings();
// Null while the slot is empty.
BuildSettings* GetBuildSettingsPtr();
