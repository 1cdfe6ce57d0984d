#pragma once

// A folder of its own under the system's temporary folder for a test of the
// player's files, removed with everything in it afterwards; and whole-file
// reads and writes of the bytes as they are.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

class PreferencesTestFolder
{
public:
    PreferencesTestFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "quarn-prefs-XXXXXX").string();
        m_Path = ::mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~PreferencesTestFolder()
    {
        std::error_code error;
        std::filesystem::remove_all(m_Path, error);
    }
    PreferencesTestFolder(const PreferencesTestFolder&) = delete;
    PreferencesTestFolder& operator=(const PreferencesTestFolder&) = delete;

    const std::string& Path() const { return m_Path; }

private:
    std::string m_Path;
};

inline std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}
