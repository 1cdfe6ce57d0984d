#pragma once

// Where a test script says something: the player tests compare logged script
// locations with the sources in Runtime/Mono/Tests/Scripts.

#include <fstream>
#include <string>

// The path of a test script's source.
inline std::string TestScriptPath(const std::string& fileName)
{
    return QUARN_SOURCE_DIR "/Runtime/Mono/Tests/Scripts/" + fileName;
}

// The number of the first line of the script that holds text; 0 when none does.
inline int TestScriptLineOf(const std::string& fileName, const std::string& text)
{
    std::ifstream source(TestScriptPath(fileName));
    std::string line;
    for (int number = 1; std::getline(source, line); ++number)
    {
        if (line.find(text) != std::string::npos)
            return number;
    }
    return 0;
}
