#pragma once

// The engine's file layer: one stdio file with an explicit position and the
// engine's error messages, whole-file helpers, folder listing, creation and
// deletion, and the resolution of relative paths against the data folder.
//
// Threads: nothing here locks. The base path is set once at start-up before any
// other thread exists; a File object belongs to one thread at a time.

#include "Platform/Base/WholeFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <utility>

enum FilePermission
{
    kReadPermission = 0,       // "rb"
    kWritePermission = 1,      // "wb" (truncates)
    kReadWritePermission = 2,  // "r+b"
    kAppendPermission = 3,     // "ab"
};

enum FileOpenFlags
{
    kFileFlagSilent = 0x1,     // no error message when the open fails
    kFileFlagRetry = 0x2,      // up to 5 attempts, 0.2 s apart
};

// Operations of File::Lock, as flock takes them.
enum FileLockOperation
{
    kFileLockExclusive = 2,
    kFileLockUnlock = 8,
};

class File
{
public:
    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Opens path (made absolute against the base path) with a FilePermission
    // and FileOpenFlags; an open File is closed first. False when it failed.
    bool Open(const std::string& path, int permission, int flags = 0);
    // Closes the handle (reporting a failing fclose) and forgets the path. Always true.
    bool Close();

    // Reads up to size bytes at position into destination. Returns the count
    // read: fewer than size at the end of the file, 0 on failure (no handle,
    // failed seek, I/O error). Callers that need every byte must compare.
    int Read(int position, void* destination, int size);
    // Writes size bytes at position, or at the current position. True when
    // every byte was written.
    bool Write(int position, const void* data, int size);
    bool Write(const void* data, int size);

    // flock with a FileLockOperation; without wait the lock is not waited for.
    bool Lock(int operation, bool wait);

    bool IsOpen() const { return m_File != nullptr; }
    // -1 after a failed seek or I/O error.
    int GetPosition() const { return m_Position; }
    const std::string& GetPath() const { return m_Path; }

private:
    bool SeekTo(int position);

    int m_Position = 0;
    std::string m_Path;
    FILE* m_File = nullptr;
};

// The folder against which relative paths are resolved; set once at start-up.
void SetBasePath(const std::string& path);
const std::string& GetBasePath();
// Non-empty and starting with '/'.
bool IsAbsoluteFilePath(const std::string& path);
// An absolute path unchanged; a relative one appended to the base path.
std::string PathToAbsolutePath(const std::string& path);

// Size in bytes, however large; 0 when the file cannot be opened. File
// positions are 32-bit, so callers that read the file refuse a size above
// INT_MAX themselves.
int64_t GetFileLength(const std::string& path);
// The whole file into out (path made absolute against the base path); false
// (and out emptied) when it is no regular file or any byte is missing. The
// platform's ReadRegularFile reads it: a folder, a FIFO or a device there is
// refused, never waited on or thrown over.
bool ReadWholeFile(std::string& out, const std::string& path);
// The same, with why it could not be read (FileReadResult::Describe gives
// the line) and a bound of the caller's (at most 2 GiB less a byte).
FileReadResult ReadWholeFile(std::string& out, const std::string& path, std::size_t maxBytes);
// A whole file's bytes, read-only, for as long as the object lives: mapped
// from the system's file cache where it can be, read into memory of its own
// otherwise. Reading a file that is only looked at (checked, or copied by its
// user) through a mapping spares fresh memory that would be cleared and then
// filled with a copy: a start reads megabytes so.
class ReadOnlyFileBytes
{
public:
    ReadOnlyFileBytes() = default;
    ~ReadOnlyFileBytes();
    ReadOnlyFileBytes(const ReadOnlyFileBytes&) = delete;
    ReadOnlyFileBytes& operator=(const ReadOnlyFileBytes&) = delete;

    // The whole file at path (made absolute against the base path); false
    // (with why: a FIFO or a device is refused at once), and empty, when it
    // could not be read whole. An empty file is read.
    FileReadResult Open(const std::string& path);
    void Close();

    const char* Data() const { return m_Data; }
    std::size_t Size() const { return m_Size; }

private:
    const char* m_Data = nullptr;
    std::size_t m_Size = 0;
    bool m_Mapped = false;
    std::string m_Copy;
};

// Bytes [position, position + size) of a file, mapped privately and writable:
// the system's cached pages of the file, copied into memory of their own only
// where written; the mapping shows nothing the file gains later. Reading a
// long run into fresh memory has every page of it cleared and then filled
// with a copy; a mapping does neither. The file must not be truncated while
// mapped (its pages past the new end could no longer be read): map only files
// that nothing rewrites in place. Moves, never copies.
class MappedFileRange
{
public:
    MappedFileRange() = default;
    ~MappedFileRange() { Unmap(); }
    MappedFileRange(MappedFileRange&& other) noexcept { *this = std::move(other); }
    MappedFileRange& operator=(MappedFileRange&& other) noexcept;

    // Maps the range of the file at path (made absolute against the base
    // path), with its pages entered at once; false, with nothing mapped, when
    // the file cannot be opened or mapped or does not hold the whole range.
    bool Map(const std::string& path, int64_t position, std::size_t size);
    void Unmap();
    bool IsMapped() const { return m_Data != nullptr; }
    // The range's first byte; null when nothing is mapped.
    unsigned char* GetData() const { return m_Data; }

private:
    void* m_Base = nullptr;
    std::size_t m_Length = 0;
    unsigned char* m_Data = nullptr;
};

// True when the file holds at least size bytes and its first size bytes were
// read into destination.
bool ReadFileBytes(const std::string& path, void* destination, int size);
bool WriteWholeFile(const void* data, int size, const std::string& path);

// Inserts path/entry for every entry of the folder except ".", "..", hidden
// names, "cvs" in any case, backups ending in '~' and names ending in ".tmp" in
// any case. False when the folder cannot be opened.
bool ListFolder(const std::string& path, std::set<std::string>& out);
bool IsDirectoryCreated(const std::string& path);
bool IsFileCreated(const std::string& path);
// Why path cannot be read as a file, as the end of a sentence that names it
// ("is missing", "is a folder", "cannot be opened (Permission denied)"); empty
// when it is a regular file that opens for reading.
std::string DescribeUnreadableFile(const std::string& path);
// False when a non-folder is in the way; true when the folder exists or was made (mode 0755).
bool CreateFolder(const std::string& path);
// Makes the folder and its missing parents (mode 0755). True when it exists
// as a folder afterwards; false when a file is in the way or a parent cannot
// be made.
bool CreateDirectoryRecursive(const std::string& path);
bool DeletePath(const std::string& path);
// path is used as given. 0 on success, else the first failing call's result.
int DeletePathRecursive(const std::string& path);
// A folder is in use when anything in it is; a regular file when another
// holder has an exclusive lock on it (or it cannot be opened).
bool IsPathInUse(const std::string& path);
// The folder that holds the player and its Data folder; computed once.
const std::string& GetBundlePath();
