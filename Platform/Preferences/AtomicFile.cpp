#include "Platform/Preferences/AtomicFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <csignal>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
const char kTemporaryMark[] = ".partial-";

// The process id in a temporary's name after "<file>.partial-", when the rest
// is "<digits>-" and mkstemp's six letters or digits; 0 otherwise.
pid_t WriterOfTemporary(const std::string& rest)
{
    const size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string::npos || dash > 9 || rest.size() != dash + 7)
        return 0;
    pid_t pid = 0;
    for (size_t i = 0; i < dash; ++i)
    {
        if (rest[i] < '0' || rest[i] > '9')
            return 0;
        pid = pid * 10 + (rest[i] - '0');
    }
    for (size_t i = dash + 1; i < rest.size(); ++i)
    {
        const char c = rest[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return 0;
    }
    return pid;
}

bool WriteAll(int fd, const std::string& bytes)
{
    size_t written = 0;
    while (written < bytes.size())
    {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += static_cast<size_t>(n);
    }
    return true;
}

// Flushes the folder so that a rename in it survives a power cut too.
void SyncFolder(const std::filesystem::path& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0)
    {
        ::fsync(fd);
        ::close(fd);
    }
}
} // namespace

bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string& error)
{
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code fileError;
    if (!folder.empty())
        std::filesystem::create_directories(folder, fileError);
    std::string temporary = path + kTemporaryMark + std::to_string(::getpid()) + "-XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
    {
        error = "Could not write to " + (folder.empty() ? std::string(".") : folder.string()) + ": " + std::strerror(errno);
        return false;
    }
    const bool written = WriteAll(fd, bytes) && ::fchmod(fd, 0600) == 0 && ::fsync(fd) == 0;
    const int writeErrno = errno;
    ::close(fd);
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0)
    {
        error = "Could not write " + path + ": " + std::strerror(written ? errno : writeErrno);
        ::unlink(temporary.c_str());
        return false;
    }
    SyncFolder(folder.empty() ? std::filesystem::path(".") : folder);
    return true;
}

int RemoveStaleTemporaries(const std::string& path)
{
    const std::filesystem::path file(path);
    const std::filesystem::path folder = file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
    const std::string prefix = file.filename().string() + kTemporaryMark;
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    int removed = 0;
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error))
    {
        const std::string name = entries->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const pid_t writer = WriterOfTemporary(name.substr(prefix.size()));
        std::error_code statusError;
        if (writer <= 0 || !std::filesystem::is_regular_file(entries->symlink_status(statusError)))
            continue;
        // A writer still running (this process, or one of another user that
        // the signal may not reach) keeps its temporary.
        if (writer == ::getpid() || ::kill(writer, 0) == 0 || errno != ESRCH)
            continue;
        if (::unlink(entries->path().c_str()) == 0)
            ++removed;
    }
    return removed;
}
