/*
 * Joins, trims and splits path strings by searching for characters, without consulting the file
 * system. The functions that take a path apart look for '/' only, so a path with backslashes must
 * go through ConvertSeparatorsToSlash first. AppendPathName is the general join with its separator
 * fixed to '/'.
 */
#include "Runtime/Utilities/PathNameUtility.h"

#include <algorithm>

void AppendPathNameWithSeparator(const std::string& a, const std::string& b, char separator, std::string& out)
{
    // Built aside, so that out may be a or b itself.
    std::string result;
    result.reserve(a.size() + b.size() + 1);
    if (a.empty())
        result = b;
    else if (b.empty())
        result = a;
    else
    {
        const bool aEnds = a.back() == separator;
        const bool bStarts = b.front() == separator;
        result = a;
        // Skips only b's first character: "a/" and "/b" give "a/b", while "a//" and "/b" keep a's
        // doubled separator.
        if (aEnds && bStarts)
            result.append(b, 1, std::string::npos);
        else
        {
            if (!aEnds && !bStarts)
                result += separator;
            result += b;
        }
    }
    out.swap(result);
}

std::string AppendPathName(const std::string& a, const std::string& b)
{
    std::string result;
    AppendPathNameWithSeparator(a, b, '/', result);
    return result;
}

std::string AppendPathNameExtension(const std::string& name, const std::string& extension)
{
    if (extension.empty())
        return name;
    std::string result;
    result.reserve(name.size() + 1 + extension.size());
    result = name;
    result += '.';
    result += extension;
    return result;
}

std::string DeletePathNameExtension(const std::string& path)
{
    const std::string::size_type dot = path.rfind('.');
    if (dot == std::string::npos)
        return path;
    const std::string::size_type slash = path.rfind('/');
    // A dot before the last slash belongs to a folder: in "v1.2/readme" the dot is at 2 and the
    // slash at 4, so nothing is cut.
    if (slash != std::string::npos && dot < slash)
        return path;
    return path.substr(0, dot);
}

std::string GetLastPathNameComponent(const std::string& path)
{
    const std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos)
        return path;
    // With a trailing slash the start equals the path's size, which substr accepts, giving an
    // empty string.
    return path.substr(slash + 1);
}

std::string GetParentPathName(const std::string& path)
{
    const std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    // "/a" gives an empty string, just as a path without a slash does.
    return path.substr(0, slash);
}

void ConvertSeparatorsToSlash(std::string& path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
}

std::vector<std::string> SplitString(const std::string& text, char separator)
{
    std::vector<std::string> pieces;
    std::string::size_type start = 0;
    while (start < text.size())
    {
        std::string::size_type end = text.find(separator, start);
        if (end == std::string::npos)
            end = text.size();
        // Adjacent separators make end equal start: "a//b" yields "a", skips the empty piece at 2,
        // then yields "b".
        if (end > start)
            pieces.push_back(text.substr(start, end - start));
        // After the last piece end is the text's size, so start passes it and the loop stops.
        start = end + 1;
    }
    return pieces;
}

std::string ToPlatformPath(const std::string& path)
{
    return path;
}
