/*
 * Replaces small files by writing a complete temporary beside the target and renaming it into
 * place, and finds the temporaries that ended writers left behind. Both writers depend on one
 * order: write, set the mode, flush the data, rename, flush the folder. The checked writer also
 * compares file identities before and after its swap, while the plain one replaces whatever is
 * there. The process id in a temporary's name links the writers to the cleanup, which asks the
 * system whether that process still runs.
 */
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
// The writers and the stale search share this mark; changing it would leave temporaries made under
// the old one unrecognised.
const char kTemporaryMark[] = ".partial-";

// The process id in a temporary's name after "<file>.partial-", when the rest
// is "<digits>-" and mkstemp's six letters or digits; 0 otherwise.
pid_t WriterOfTemporary(const std::string& rest)
{
    const size_t dash = rest.find('-');
    // At most nine digits keep the id within 32 bits, and the size check leaves exactly six
    // characters after the dash: "4242-Ab3xYz" has its dash at 4 and 11 characters, so it passes.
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

// write may take fewer bytes than asked, so the loop goes on from the first unwritten one. An
// interruption by a signal is retried; another failure, or a write of nothing, gives false with
// errno left for the caller's message.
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

FileIdentity IdentityOf(const struct stat& info)
{
    FileIdentity identity;
    identity.exists = true;
    identity.device = static_cast<uint64_t>(info.st_dev);
    identity.inode = static_cast<uint64_t>(info.st_ino);
    identity.size = static_cast<int64_t>(info.st_size);
    // Seconds and nanoseconds become one number, 5 s and 20 ns giving 5000000020, so two writes
    // within one second can still differ.
    identity.modifiedNanoseconds = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return identity;
}

// A flushed temporary beside path holding bytes, still open (fd); "" with
// error set when it could not be made.
std::string WriteTemporary(const std::string& path, const std::string& bytes, int& fd, std::string& error)
{
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code fileError;
    // A failure here is not reported by itself: mkstemp then fails in the missing folder and
    // supplies the error.
    if (!folder.empty())
        std::filesystem::create_directories(folder, fileError);
    std::string temporary = path + kTemporaryMark + std::to_string(::getpid()) + "-XXXXXX";
    // mkstemp replaces the six X in the string itself, so temporary holds the real name
    // afterwards. Being in the target's folder lets the later rename stay within one file system.
    fd = ::mkstemp(temporary.data());
    if (fd < 0)
    {
        error = "Could not write to " + (folder.empty() ? std::string(".") : folder.string()) + ": " + std::strerror(errno);
        return std::string();
    }
    if (!WriteAll(fd, bytes) || ::fchmod(fd, 0600) != 0 || ::fsync(fd) != 0)
    {
        // The message is built before close and unlink, as either may change errno.
        error = "Could not write " + path + ": " + std::strerror(errno);
        ::close(fd);
        fd = -1;
        ::unlink(temporary.c_str());
        return std::string();
    }
    return temporary;
}
} // namespace

FileIdentity IdentityOfFile(const std::string& path)
{
    struct stat info = {};
    // Whatever makes stat fail, the result is the default identity with exists false, which equals
    // the identity of a file that is not there.
    if (path.empty() || ::stat(path.c_str(), &info) != 0)
        return FileIdentity();
    return IdentityOf(info);
}

CheckedWrite WriteFileIfUnchanged(const std::string& path, const std::string& bytes, const FileIdentity& expected)
{
    CheckedWrite result;
    int fd = -1;
    const std::string temporary = WriteTemporary(path, bytes, fd, result.error);
    if (temporary.empty())
        return result;
    // Once the temporary exists, each exit without a swap goes through here, so neither the
    // descriptor nor the file is left behind.
    auto giveUp = [&](CheckedWrite::Outcome outcome) {
        ::close(fd);
        ::unlink(temporary.c_str());
        result.outcome = outcome;
        return result;
    };
    // The last moment to find another process's write before this one goes in.
    if (IdentityOfFile(path) != expected)
        return giveUp(CheckedWrite::kChangedBefore);
    // With an expected file the two names trade places in one step, which fails with ENOENT if
    // path has gone. Without one, the rename fails with EEXIST if path has appeared, instead of
    // replacing it.
    int swapped = expected.exists ? ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE)
                                  : ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE);
    // Set before the plain rename below, which discards the old file: after that fallback the
    // temporary's name holds nothing to compare, so this must stay false.
    bool exchanged = swapped == 0 && expected.exists;
    // A file system without the flags: the check above is all there is.
    if (swapped != 0 && errno == EINVAL)
        swapped = ::rename(temporary.c_str(), path.c_str());
    if (swapped != 0)
    {
        // Removed (nothing to exchange with) or made (nothing to be replaced)
        // since the check.
        if (errno == ENOENT || errno == EEXIST)
            return giveUp(CheckedWrite::kChangedBefore);
        result.error = "Could not write " + path + ": " + std::strerror(errno);
        return giveUp(CheckedWrite::kFailed);
    }
    // The open descriptor still means the file written here, even if another process has replaced
    // path again since the swap; a stat of path could describe that other file.
    struct stat info = {};
    if (::fstat(fd, &info) == 0)
        result.written = IdentityOf(info);
    ::close(fd);
    result.outcome = CheckedWrite::kWritten;
    if (exchanged)
    {
        // The temporary's name holds what was at path.
        if (IdentityOfFile(temporary) == expected)
            ::unlink(temporary.c_str());
        else
        {
            // The displaced file keeps a name with this process's id, so StaleTemporaries passes
            // over it while this process runs and can list it once it has ended.
            result.outcome = CheckedWrite::kSwappedAnother;
            result.displaced = temporary;
        }
    }
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    SyncFolder(folder.empty() ? std::filesystem::path(".") : folder);
    return result;
}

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
    // The flush comes before the rename, so path never names a file whose contents have not been
    // flushed. The chain stops at the first failure, leaving that call's errno.
    const bool written = WriteAll(fd, bytes) && ::fchmod(fd, 0600) == 0 && ::fsync(fd) == 0;
    // close may change errno, so a failed write is reported from this copy; a failed rename is
    // reported from errno itself.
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

// Signal 0 delivers nothing and only tests whether the process exists, and ESRCH alone counts as
// ended. An id since taken by another running process therefore keeps its temporary off the list.
std::vector<std::string> StaleTemporaries(const std::string& path)
{
    const std::filesystem::path file(path);
    const std::filesystem::path folder = file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
    const std::string prefix = file.filename().string() + kTemporaryMark;
    std::error_code error;
    // The error_code forms do not throw on a folder that cannot be read: a missing one gives an
    // empty list, and a failure midway ends the loop with what was found so far.
    std::filesystem::directory_iterator entries(folder, error);
    std::vector<std::string> stale;
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error))
    {
        const std::string name = entries->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const pid_t writer = WriterOfTemporary(name.substr(prefix.size()));
        std::error_code statusError;
        // An id of 0 must not reach kill, where it means the caller's whole process group.
        // symlink_status does not follow links, so a link with a matching name is skipped.
        if (writer <= 0 || !std::filesystem::is_regular_file(entries->symlink_status(statusError)))
            continue;
        // A writer still running (this process, or one of another user that
        // the signal may not reach) keeps its temporary.
        if (writer == ::getpid() || ::kill(writer, 0) == 0 || errno != ESRCH)
            continue;
        stale.push_back(entries->path().string());
    }
    return stale;
}

// A caller that wants the contents must read the files from StaleTemporaries first. One that
// cannot be unlinked is passed over and not counted.
int RemoveStaleTemporaries(const std::string& path)
{
    int removed = 0;
    for (const std::string& stale : StaleTemporaries(path))
        if (::unlink(stale.c_str()) == 0)
            ++removed;
    return removed;
}
