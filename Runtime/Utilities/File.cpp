/*
 * Reads, writes, maps, lists, creates and deletes files and folders, mostly after resolving
 * relative paths against one process-wide base path. File wraps a stdio stream and remembers its
 * position, so sequential access needs no seek, while ReadOnlyFileBytes and MappedFileRange go
 * through mmap. Failures come back as return values, and File logs some of them as well. The base
 * path is shared without a lock, so it has to be set before other threads resolve paths.
 */
#include "Runtime/Utilities/File.h"

#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>

namespace
{
const char* const kFileSource = "Runtime/Utilities/File";

// Indexed by the permission value, so the order must follow the permission constants. "wb"
// truncates an existing file, while "r+b" needs one to exist.
const char* const kModeStrings[] = { "rb", "wb", "r+b", "ab" };

// A function-local static is constructed on first use, so static initialisers elsewhere can
// already resolve paths.
std::string& BasePath()
{
    static std::string s_BasePath;
    return s_BasePath;
}

void ReportFileError(const std::string& message, int line)
{
    LogDebugMessageString(message, 0, kFileSource, line, kError);
}

void SleepSeconds(double seconds)
{
    timespec t;
    t.tv_sec = static_cast<time_t>(seconds);
    t.tv_nsec = static_cast<long>((seconds - static_cast<double>(t.tv_sec)) * 1e9);
    // nanosleep writes the time still to sleep back into t, so after a signal the loop sleeps only
    // the rest.
    while (nanosleep(&t, &t) != 0)
        ;
}

bool IsSkippedFolderEntry(const char* name)
{
    // The empty-name test also keeps name[length - 1] below in bounds. The dot test drops "." and
    // "..", without which a recursive walk would never end.
    if (name[0] == '\0' || name[0] == '.')
        return true;
    if (StrICmp(name, "cvs") == 0)
        return true;
    const size_t length = strlen(name);
    if (name[length - 1] == '~')
        return true;
    return length >= 4 && StrICmp(name + length - 4, ".tmp") == 0;
}
} // namespace

File::~File()
{
    Close();
}

bool File::Open(const std::string& path, int permission, int flags)
{
    Close();
    m_Path = path;
    // An unknown permission falls back to reading, which can neither truncate nor create a file.
    if (permission < kReadPermission || permission > kAppendPermission)
        permission = kReadPermission;
    const std::string absolute = PathToAbsolutePath(path);
    for (int attempt = 1;; ++attempt)
    {
        m_File = fopen(absolute.c_str(), kModeStrings[permission]);
        if (m_File != nullptr)
        {
            m_Position = permission == kAppendPermission ? static_cast<int>(ftell(m_File)) : 0;
            return true;
        }
        // With the retry flag there are five attempts and four pauses, so a file that stays
        // unavailable holds the caller for about 0.8 seconds.
        if ((flags & kFileFlagRetry) == 0 || attempt >= 5)
            break;
        SleepSeconds(0.2);
    }
    if ((flags & kFileFlagSilent) == 0)
        ReportFileError("Failed to open file at path: " + path, __LINE__);
    return false;
}

bool File::Close()
{
    if (m_File != nullptr)
    {
        // A failed fclose can mean that buffered data was not written, hence the log entry. The
        // pointer is dropped either way, because the stream may not be used again even then.
        if (fclose(m_File) != 0)
            ReportFileError("Closing file " + m_Path, __LINE__);
        m_File = nullptr;
    }
    m_Path.clear();
    return true;
}

bool File::SeekTo(int position)
{
    // m_Position mirrors the stream's offset, so consecutive accesses skip fseek.
    if (position == m_Position)
        return true;
    if (position < 0 || fseek(m_File, position, SEEK_SET) != 0)
    {
        // -1 marks the offset as unknown. No real position equals it, so the next access has to
        // seek.
        m_Position = -1;
        return false;
    }
    m_Position = position;
    return true;
}

int File::Read(int position, void* destination, int size)
{
    if (m_File == nullptr)
    {
        ReportFileError("Reading failed because the file was not opened", __LINE__);
        return 0;
    }
    if (size <= 0 || !SeekTo(position))
        return 0;
    const size_t count = fread(destination, 1, static_cast<size_t>(size), m_File);
    // A short count without an error is the end of the file, and the bytes that were there are
    // returned. On an error the count is dropped and the offset becomes unknown.
    if (count < static_cast<size_t>(size) && ferror(m_File))
    {
        clearerr(m_File);
        m_Position = -1;
        return 0;
    }
    m_Position += static_cast<int>(count);
    return static_cast<int>(count);
}

bool File::Write(int position, const void* data, int size)
{
    if (m_File == nullptr)
    {
        ReportFileError("Writing failed because the file was not opened", __LINE__);
        return false;
    }
    if (size < 0 || !SeekTo(position))
        return false;
    // Nothing to write may come with no buffer, which fwrite must not be given.
    if (size > 0 && fwrite(data, 1, static_cast<size_t>(size), m_File) != static_cast<size_t>(size))
    {
        clearerr(m_File);
        m_Position = -1;
        return false;
    }
    m_Position += size;
    return true;
}

// Writes wherever the stream stands, without the seek that the overload with a position makes.
bool File::Write(const void* data, int size)
{
    if (m_File == nullptr)
    {
        ReportFileError("Writing failed because the file was not opened", __LINE__);
        return false;
    }
    if (size < 0 || (size > 0 && fwrite(data, 1, static_cast<size_t>(size), m_File) != static_cast<size_t>(size)))
    {
        clearerr(m_File);
        return false;
    }
    m_Position += size;
    return true;
}

bool File::Lock(int operation, bool wait)
{
    if (m_File == nullptr)
        return false;
    // LOCK_NB makes flock fail at once instead of waiting for another holder.
    if (!wait)
        operation |= LOCK_NB;
    return flock(fileno(m_File), operation) == 0;
}

void SetBasePath(const std::string& path)
{
    BasePath() = path;
}

const std::string& GetBasePath()
{
    return BasePath();
}

bool IsAbsoluteFilePath(const std::string& path)
{
    return !path.empty() && path[0] == '/';
}

std::string PathToAbsolutePath(const std::string& path)
{
    if (IsAbsoluteFilePath(path))
        return path;
    return AppendPathName(BasePath(), path);
}

// Gives 0 for an empty file and equally for one that cannot be opened or measured.
int64_t GetFileLength(const std::string& path)
{
    FILE* file = fopen(PathToAbsolutePath(path).c_str(), "rb");
    if (file == nullptr)
        return 0;
    off_t length = 0;
    if (fseeko(file, 0, SEEK_END) == 0)
        length = ftello(file);
    fclose(file);
    return length < 0 ? 0 : static_cast<int64_t>(length);
}

bool ReadWholeFile(std::string& out, const std::string& path)
{
    return static_cast<bool>(ReadWholeFile(out, path, INT_MAX));
}

FileReadResult ReadWholeFile(std::string& out, const std::string& path, std::size_t maxBytes)
{
    // File positions are 32-bit: a larger file cannot be read whole.
    return ReadRegularFile(PathToAbsolutePath(path), out, std::min<std::size_t>(maxBytes, INT_MAX));
}

ReadOnlyFileBytes::~ReadOnlyFileBytes()
{
    Close();
}

FileReadResult ReadOnlyFileBytes::Open(const std::string& path)
{
    Close();
    // A FIFO or a device where a file belongs is refused, not waited on.
    int descriptor = -1;
    FileReadResult opened = OpenRegularFile(PathToAbsolutePath(path), descriptor);
    if (!opened)
        return opened;
    struct stat status {};
    if (fstat(descriptor, &status) != 0)
    {
        close(descriptor);
        opened.outcome = FileReadResult::kRefused;
        opened.problem = std::string("could not be examined (") + std::strerror(errno) + ")";
        return opened;
    }
    m_Size = static_cast<std::size_t>(status.st_size);
    // mmap refuses a length of 0, so an empty file succeeds here with null data and size 0.
    if (m_Size == 0)
    {
        close(descriptor);
        return opened;
    }
    // Populated at once: the caller reads every byte, and one call maps the
    // cached pages faster than a fault per page would.
    void* mapped = mmap(nullptr, m_Size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, descriptor, 0);
    // The mapping holds its own reference to the file, so the descriptor is no longer needed.
    close(descriptor);
    if (mapped != MAP_FAILED)
    {
        m_Data = static_cast<const char*>(mapped);
        m_Mapped = true;
        return opened;
    }
    // When mapping fails the contents are read into m_Copy instead. m_Mapped stays false, so Close
    // does not pass the string's memory to munmap.
    m_Size = 0;
    const FileReadResult read = ReadWholeFile(m_Copy, path, kWholeFileDefaultLimit);
    if (!read)
    {
        m_Copy.clear();
        return read;
    }
    m_Data = m_Copy.data();
    m_Size = m_Copy.size();
    return read;
}

void ReadOnlyFileBytes::Close()
{
    if (m_Mapped)
        munmap(const_cast<char*>(m_Data), m_Size);
    m_Data = nullptr;
    m_Size = 0;
    m_Mapped = false;
    // Swapping with a temporary releases the buffer, which clear would normally keep allocated.
    std::string().swap(m_Copy);
}

MappedFileRange& MappedFileRange::operator=(MappedFileRange&& other) noexcept
{
    if (this != &other)
    {
        // Once unmapped, this object's fields are null and 0, so the swaps leave other empty and
        // the mapping with a single owner.
        Unmap();
        std::swap(m_Base, other.m_Base);
        std::swap(m_Length, other.m_Length);
        std::swap(m_Data, other.m_Data);
    }
    return *this;
}

bool MappedFileRange::Map(const std::string& path, int64_t position, std::size_t size)
{
    Unmap();
    if (position < 0 || size == 0)
        return false;
    const int descriptor = open(PathToAbsolutePath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    struct stat status {};
    // The range must lie wholly inside a regular file. Testing the size against position first
    // keeps the difference from being negative when it is cast, and subtracting avoids an overflow
    // in position + size.
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < position
        || static_cast<uint64_t>(status.st_size - position) < size)
    {
        close(descriptor);
        return false;
    }
    // A mapping starts at a page boundary.
    const int64_t page = sysconf(_SC_PAGESIZE);
    // With 4096-byte pages, position 5000 and size 100 give start 4096 and length 1004; m_Data
    // then points 904 bytes into the mapping.
    const int64_t start = position - position % page;
    const std::size_t length = static_cast<std::size_t>(position - start) + size;
    // Populated at once: the range is read whole (uploaded or copied) right
    // after, and one call enters the cached pages faster than a fault per
    // page. Read-only while populated: populating a writable private mapping
    // would copy every page, as a write would.
    void* mapped = mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_POPULATE, descriptor, start);
    close(descriptor);
    if (mapped == MAP_FAILED)
        return false;
    // Because the mapping is private, later writes change this process's copy of a page and not
    // the file.
    if (mprotect(mapped, length, PROT_READ | PROT_WRITE) != 0)
    {
        munmap(mapped, length);
        return false;
    }
    // munmap needs the page-aligned base and the full length, so both are kept apart from m_Data.
    m_Base = mapped;
    m_Length = length;
    m_Data = static_cast<unsigned char*>(mapped) + (position - start);
    return true;
}

void MappedFileRange::Unmap()
{
    if (m_Base != nullptr)
        munmap(m_Base, m_Length);
    m_Base = nullptr;
    m_Length = 0;
    m_Data = nullptr;
}

bool ReadFileBytes(const std::string& path, void* destination, int size)
{
    // A file that is too short is refused before destination is touched.
    if (size < 0 || GetFileLength(path) < size)
        return false;
    File file;
    if (!file.Open(path, kReadPermission))
        return false;
    return size == 0 || file.Read(0, destination, size) == size;
}

bool WriteWholeFile(const void* data, int size, const std::string& path)
{
    File file;
    if (!file.Open(path, kWritePermission))
        return false;
    const bool written = file.Write(data, size);
    file.Close();
    return written;
}

// Entries are prefixed with path as given, so a relative path yields relative entries. They are
// added to whatever out already holds.
bool ListFolder(const std::string& path, std::set<std::string>& out)
{
    DIR* dir = opendir(PathToAbsolutePath(path).c_str());
    if (dir == nullptr)
        return false;
    while (dirent* entry = readdir(dir))
    {
        if (!IsSkippedFolderEntry(entry->d_name))
            out.insert(AppendPathName(path, entry->d_name));
    }
    closedir(dir);
    return true;
}

// Tests by opening the folder, so it has to be readable as well as present.
bool IsDirectoryCreated(const std::string& path)
{
    DIR* dir = opendir(PathToAbsolutePath(path).c_str());
    if (dir == nullptr)
        return false;
    closedir(dir);
    return true;
}

bool IsFileCreated(const std::string& path)
{
    struct stat status;
    return stat(PathToAbsolutePath(path).c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Returns a phrase to follow the file's name, or an empty string when the file opens. Its type is
// tested before the open, since opening a FIFO for reading would wait for a writer.
std::string DescribeUnreadableFile(const std::string& path)
{
    const std::string absolute = PathToAbsolutePath(path);
    struct stat status;
    if (stat(absolute.c_str(), &status) != 0)
        return errno == ENOENT || errno == ENOTDIR ? "is missing" : std::string("cannot be opened (") + std::strerror(errno) + ")";
    if (S_ISDIR(status.st_mode))
        return "is a folder";
    if (!S_ISREG(status.st_mode))
        return "is not a regular file";
    const int file = open(absolute.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return std::string("cannot be opened (") + std::strerror(errno) + ")";
    close(file);
    return std::string();
}

bool CreateFolder(const std::string& path)
{
    const std::string absolute = PathToAbsolutePath(path);
    struct stat status;
    // A folder that already exists counts as success, anything else at that path as failure. mkdir
    // creates the last component only.
    if (stat(absolute.c_str(), &status) == 0)
        return S_ISDIR(status.st_mode);
    return mkdir(absolute.c_str(), 0755) == 0;
}

// Climbs until a parent exists and creates folders on the way back. With only "/a" present,
// "/a/b/c" first recurses to create "/a/b" and then makes the last folder.
bool CreateDirectoryRecursive(const std::string& path)
{
    std::string parent = GetParentPathName(path);
    // An absolute path whose parent comes back empty sits directly under the root.
    if (parent.empty() && !path.empty() && path[0] == '/')
        parent.assign(1, '/');
    if (!parent.empty() && IsDirectoryCreated(parent))
    {
        if (IsDirectoryCreated(path))
            return true;
        if (IsFileCreated(path))
            return false;
        return CreateFolder(path);
    }
    const size_t slash = path.rfind('/');
    // Nothing is left to cut off but the root or a bare name, so the recursion ends here.
    if (slash == std::string::npos || slash == 0)
        return false;
    return CreateDirectoryRecursive(path.substr(0, slash)) && CreateFolder(path);
}

bool DeletePath(const std::string& path)
{
    return DeletePathRecursive(PathToAbsolutePath(path)) == 0;
}

int DeletePathRecursive(const std::string& path)
{
    struct stat status;
    // lstat does not follow symbolic links, so a link is itself removed and the tree it points to
    // stays.
    if (lstat(path.c_str(), &status) != 0)
        return -1;
    if (!S_ISDIR(status.st_mode))
        return unlink(path.c_str());

    DIR* dir = opendir(path.c_str());
    if (dir == nullptr)
        return -1;
    int result = 0;
    while (dirent* entry = readdir(dir))
    {
        // Descending into ".." would climb out of the folder and delete its surroundings.
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0)
            continue;
        result = DeletePathRecursive(AppendPathName(path, entry->d_name));
        // The first failure ends the walk; entries removed before it stay removed.
        if (result != 0)
            break;
    }
    closedir(dir);
    if (result != 0)
        return result;
    // rmdir accepts only an empty folder, which is why the entries go first.
    return rmdir(path.c_str());
}

// A folder is in use when one of its listed entries is. A regular file is probed with an exclusive
// lock that does not wait, so only holders of flock locks are noticed; a file that cannot be
// opened counts as in use.
bool IsPathInUse(const std::string& path)
{
    const std::string absolute = PathToAbsolutePath(path);
    struct stat status;
    if (stat(absolute.c_str(), &status) != 0)
        return false;
    if (S_ISDIR(status.st_mode))
    {
        std::set<std::string> entries;
        // Passing the absolute path makes the entries absolute too, so the recursive calls do not
        // depend on the base path.
        ListFolder(absolute, entries);
        for (const std::string& entry : entries)
        {
            if (IsPathInUse(entry))
                return true;
        }
        return false;
    }
    if (!S_ISREG(status.st_mode))
        return false;

    File file;
    if (!file.Open(absolute, kReadPermission))
        return true;
    const bool locked = file.Lock(kFileLockExclusive, false);
    if (locked)
        file.Lock(kFileLockUnlock, false);
    file.Close();
    return !locked;
}

const std::string& GetBundlePath()
{
    // The player executable sits in the bundle folder, beside "Data".
    static const std::string s_BundlePath = []
    {
        char buffer[PATH_MAX];
        // readlink appends no terminating null, so the string is built from the returned length.
        const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
        if (length <= 0)
            return std::string(".");
        std::string exe(buffer, static_cast<size_t>(length));
        const size_t slash = exe.find_last_of('/');
        return slash == std::string::npos ? std::string(".") : exe.substr(0, slash);
    }();
    return s_BundlePath;
}
