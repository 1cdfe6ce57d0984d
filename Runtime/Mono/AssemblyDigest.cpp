#include "Runtime/Mono/AssemblyDigest.h"

#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/Crc32cLanes.h"

#include <algorithm>
#include <fstream>

std::string AssemblyDigestPath(const std::string& assemblyPath)
{
    return assemblyPath + ".digest";
}

std::string PrecompiledCodePath(const std::string& assemblyPath)
{
    return assemblyPath + ".so";
}

std::string MakeAssemblyDigest(const void* bytes, std::size_t size)
{
    return std::to_string(size) + " " + Crc32cLanesHex(bytes, size) + "\n";
}

bool WriteAssemblyDigest(const std::string& assemblyPath, std::string& error)
{
    std::string bytes;
    if (!ReadWholeFile(bytes, assemblyPath))
    {
        error = "could not read " + assemblyPath + " to record its digest";
        return false;
    }
    const std::string path = AssemblyDigestPath(assemblyPath);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << MakeAssemblyDigest(bytes);
    file.close();
    if (!file)
    {
        error = "could not write " + path;
        return false;
    }
    return true;
}

bool CheckAssemblyDigest(const std::string& assemblyPath, const void* bytes, std::size_t size, std::string& problem)
{
    std::string recorded;
    // A record is one short line; anything longer is not one.
    if (!ReadWholeFile(recorded, AssemblyDigestPath(assemblyPath)) || recorded.size() > 100)
    {
        problem = "it has no readable length and checksum record beside it (" + AssemblyDigestPath(assemblyPath) + ")";
        return false;
    }
    const std::string actual = MakeAssemblyDigest(bytes, size);
    if (recorded == actual)
        return true;
    const size_t space = recorded.find(' ');
    if (space == std::string::npos || recorded.compare(0, space, std::to_string(size)) != 0)
        problem = "its length is " + std::to_string(size) + " bytes, not the " + recorded.substr(0, std::min(space, recorded.size())) +
                  " recorded when the data was built";
    else
        problem = "its checksum differs from the one recorded when the data was built";
    return false;
}
