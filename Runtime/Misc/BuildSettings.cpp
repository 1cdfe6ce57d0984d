/*
 * Derives what the loaded build description does not store, the level file names and the numeric
 * version, and answers level lookups by index or name. Awake has to run after the level paths and
 * version are in place, since GetLevelFileName reads only the table built there.
 */
#include "Runtime/Misc/BuildSettings.h"

#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/VersionNumber.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// Feeds both the version string and its number in the constructor, so the two agree before
// anything is loaded.
const char* const kDefaultVersion = "1.6.0";

std::string LevelNameOfPath(const std::string& path)
{
    return DeletePathNameExtension(GetLastPathNameComponent(path));
}
} // namespace

BuildSettings::BuildSettings(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode)
    , m_EnableDynamicBatching(true)
    , m_Version(kDefaultVersion)
    , m_IntVersion(VersionStringToNumber(kDefaultVersion))
{
}

IMPLEMENT_OBJECT_CLASS(BuildSettings)

void BuildSettings::Awake(int mode)
{
    Super::Awake(mode);
    // The build always has a level 0: the scene stored in mainData.
    if (m_Levels.empty())
        m_Levels.push_back(std::string());
    // Keeps one file name per level; the list is not empty here, so index 0 exists.
    m_LevelFileNames.resize(m_Levels.size());
    m_LevelFileNames[0] = "mainData";
    for (size_t i = 1; i < m_Levels.size(); ++i)
        m_LevelFileNames[i] = "level" + std::to_string(i - 1);
    // Loading may have replaced the version string, so the number from the constructor is computed
    // again.
    m_IntVersion = VersionStringToNumber(m_Version);
}

std::string BuildSettings::GetLevelName(int index) const
{
    if (index < 0 || index >= GetLevelCount())
        return std::string();
    return LevelNameOfPath(m_Levels[index]);
}

std::string BuildSettings::GetLevelFileName(int index) const
{
    // Checked against the derived table, not the level list, because that table stays empty until
    // Awake.
    if (index < 0 || index >= static_cast<int>(m_LevelFileNames.size()))
        return std::string();
    return m_LevelFileNames[index];
}

int BuildSettings::GetLevelIndexByName(const std::string& name) const
{
    for (int i = 0; i < GetLevelCount(); ++i)
    {
        // Only the stored path is reduced to a bare name, the argument is compared as given. With
        // duplicate names the lowest index wins.
        if (StrICmp(LevelNameOfPath(m_Levels[i]).c_str(), name.c_str()) == 0)
            return i;
    }
    return -1;
}

BuildSettings& GetBuildSettings()
{
    return *GetBuildSettingsPtr();
}

BuildSettings* GetBuildSettingsPtr()
{
    return static_cast<BuildSettings*>(GetManagerFromTableOrNull(kBuildSettingsManager));
}
