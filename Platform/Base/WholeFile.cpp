/*
 * Opens and reads whole files and turns each failure into a FileReadResult whose problem text
 * completes a sentence begun by the path. ReadRegularFile gets its descriptor from
 * OpenRegularFile, which examines the open descriptor and not the path, so the checks concern the
 * very file that is read even if the path changes meanwhile. The read loop then applies the bound
 * again to the bytes that arrive.
 */
#include "Platform/Base/WholeFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Links need no case of their own: open has already followed them, so the mode is that of the
// target.
const char* KindOfFile(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    return "of an unknown kind";
}

FileReadResult Refused(std::string problem)
{
    FileReadResult result;
    result.outcome = FileReadResult::kRefused;
    result.problem = std::move(problem);
    return result;
}

std::string TooLarge(unsigned long long size, std::size_t maxBytes)
{
    return "is " + DescribeByteCount(size) + " long; such a file may have at most " + DescribeByteCount(maxBytes);
}
} // namespace

std::string DescribeByteCount(unsigned long long bytes)
{
    static const char* const kUnits[] = { "KiB", "MiB", "GiB", "TiB" };
    if (bytes < 1024)
        return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    double value = static_cast<double>(bytes) / 1024.0;
    int unit = 0;
    // Stops at TiB, the last of the four units, so larger counts keep growing in that unit and the
    // index stays within the table.
    while (value >= 1024.0 && unit < 3)
    {
        value /= 1024.0;
        ++unit;
    }
    // From 100 up "%.3g" would turn 1000 into 1e+03; below that it drops idle zeros, so 1536 bytes
    // give 1.5 KiB.
    char text[48];
    // Three figures, never an exponent.
    std::snprintf(text, sizeof(text), value >= 100.0 ? "%.0f %s" : "%.3g %s", value, kUnits[unit]);
    return text;
}

FileReadResult OpenRegularFile(const std::string& path, int& descriptor, std::size_t maxBytes)
{
    // Set before the first return, so the caller finds -1 after each failure.
    descriptor = -1;
    if (path.empty())
        return Refused("is no path (an empty name)");
    // Without O_NONBLOCK, opening a FIFO waits for a writer that never comes.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
    {
        // A path through a file rather than a folder holds no file either.
        if (errno == ENOENT || errno == ENOTDIR)
        {
            FileReadResult result;
            result.outcome = FileReadResult::kMissing;
            result.problem = "is missing";
            return result;
        }
        return Refused(std::string("could not be opened (") + std::strerror(errno) + ")");
    }
    struct stat status = {};
    FileReadResult result;
    if (::fstat(fd, &status) != 0)
        result = Refused(std::string("could not be examined (") + std::strerror(errno) + ")");
    else if (!S_ISREG(status.st_mode))
        result = Refused(std::string("is not a regular file (") + KindOfFile(status.st_mode) + ")");
    else if (static_cast<unsigned long long>(status.st_size) > maxBytes)
        result = Refused(TooLarge(static_cast<unsigned long long>(status.st_size), maxBytes));
    // A fresh result is kRead, so a file that no test above refused is accepted and its descriptor
    // passes to the caller. Otherwise it is closed here, after the message has quoted errno, which
    // close might change.
    if (result)
        descriptor = fd;
    else
        ::close(fd);
    return result;
}

FileReadResult ReadRegularFile(const std::string& path, std::string& bytes, std::size_t maxBytes)
{
    bytes.clear();
    int fd = -1;
    FileReadResult result = OpenRegularFile(path, fd, maxBytes);
    if (!result)
        return result;
    struct stat status = {};
    ::fstat(fd, &status);
    // The size is a hint only: files of the kernel's (/proc) say 0 and
    // have text, and a file may change while it is read.
    bytes.reserve(static_cast<std::size_t>(status.st_size));
    char buffer[16384];
    while (true)
    {
        const ssize_t n = ::read(fd, buffer, sizeof(buffer));
        // A signal came before any byte was read, so trying again loses nothing.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            result = Refused(std::string("could not be read (") + std::strerror(errno) + ")");
            break;
        }
        if (n == 0)
            break;
        // Tested before appending, so bytes never holds more than maxBytes.
        if (bytes.size() + static_cast<std::size_t>(n) > maxBytes)
        {
            result = Refused("grew while it was read; such a file may have at most " + DescribeByteCount(maxBytes));
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    // Swapping with an empty temporary also gives up the reserved memory, which clear may keep.
    if (!result)
        std::string().swap(bytes);
    return result;
}
