#pragma once

// A fresh folder under the system's temporary folder, deleted with everything
// in it when the test ends.

#include "Runtime/Utilities/File.h"

#include <cstdlib>
#include <string>

class TempFolder
{
public:
    TempFolder()
    {
        char pattern[] = "/tmp/quarn-test-XXXXXX";
        const char* made = mkdtemp(pattern);
        m_Path = made != nullptr ? made : "";
    }
    ~TempFolder()
    {
        if (!m_Path.empty())
            DeletePathRecursive(m_Path);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return m_Path; }
    std::string operator/(const std::string& name) const { return m_Path + "/" + name; }

private:
    std::string m_Path;
};
