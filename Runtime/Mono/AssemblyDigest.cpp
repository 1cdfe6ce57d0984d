/*
 * Writes a one-line record of length and checksum beside a file, and later compares the file with
 * it. Writing and both checks build their line through the same formatter, so a match is plain
 * string equality. One check takes bytes the caller already holds, the other streams the file from
 * disk. Both read the record first and do no checksum work when it is unreadable.
 */
#include "Runtime/Mono/AssemblyDigest.h"

#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/Crc32cLanes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <vector>

std::string AssemblyDigestPath(const std::string& assemblyPath)
{
    return assemblyPath + ".digest";
}

std::string PrecompiledCodePath(const std::string& assemblyPath)
{
    return assemblyPath + ".so";
}

namespace
{
std::string RecordLine(std::size_t size, const std::string& checksum)
{
    return std::to_string(size) + " " + checksum + "\n";
}
} // namespace

std::string MakeAssemblyDigest(const void* bytes, std::size_t size)
{
    return RecordLine(size, Crc32cLanesHex(bytes, size));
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
    // Closing flushes buffered output, so a late write failure shows up in the stream state tested
    // next.
    file.close();
    if (!file)
    {
        error = "could not write " + path;
        return false;
    }
    return true;
}

namespace
{
// The record beside the file; false, with why, when there is none to read.
bool ReadRecord(const std::string& assemblyPath, std::string& recorded, std::string& problem)
{
    // A record is one short line; anything longer is not one.
    if (!ReadWholeFile(recorded, AssemblyDigestPath(assemblyPath)) || recorded.size() > 100)
    {
        problem = "it has no readable length and checksum record beside it (" + AssemblyDigestPath(assemblyPath) + ")";
        return false;
    }
    return true;
}

// Equality covers the whole record, its final newline included. The rest only chooses the message:
// for 4096 bytes against a record starting "4000 ", the text before the space differs, so the
// length is blamed. Had it read "4096 ", the checksum would be. Without a space, the whole record
// is quoted as the length.
bool CompareWithRecord(const std::string& recorded, const std::string& actual, std::size_t size, std::string& problem)
{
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
} // namespace

bool CheckAssemblyDigest(const std::string& assemblyPath, const void* bytes, std::size_t size, std::string& problem)
{
    std::string recorded;
    return ReadRecord(assemblyPath, recorded, problem) && CompareWithRecord(recorded, MakeAssemblyDigest(bytes, size), size, problem);
}

bool CheckAssemblyDigestOfFile(const std::string& path, std::string& problem)
{
    std::string recorded;
    if (!ReadRecord(path, recorded, problem))
        return false;
    const int descriptor = open(PathToAbsolutePath(path).c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    // Examines the opened descriptor rather than the path, so the file tested is the one read
    // below. A directory can be opened read-only and is turned away here.
    if (descriptor < 0 || fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))
    {
        if (descriptor >= 0)
            close(descriptor);
        problem = "it cannot be read";
        return false;
    }
    // A whole number of the checksum's groups, and under the allocator's
    // threshold for a mapping of its own, so the heap's pages are reused.
    std::vector<unsigned char> buffer(64 * 1024);
    Crc32cLanes checksum;
    std::size_t size = 0;
    while (true)
    {
        const ssize_t count = read(descriptor, buffer.data(), buffer.size());
        // A signal interrupted the call before any data arrived, so the read is simply repeated.
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
        {
            close(descriptor);
            problem = "it cannot be read";
            return false;
        }
        if (count == 0)
            break;
        // Reads may come back short, so the result must not depend on how the bytes are split: the
        // record was made from one whole buffer.
        checksum.Add(buffer.data(), static_cast<std::size_t>(count));
        size += static_cast<std::size_t>(count);
    }
    close(descriptor);
    return CompareWithRecord(recorded, RecordLine(size, checksum.Hex()), size, problem);
}
