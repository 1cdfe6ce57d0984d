#pragma once

// Writing a small file so that a process killed at any moment leaves either
// the old file or the new one: a temporary file beside it (mode 0600, only
// the user reads it), flushed to the disk, renamed over it, then the folder
// flushed. The folder is made when missing. Any thread, one writer per path.
//
// A temporary is named "<file>.partial-<process id>-XXXXXX", so that a later
// process can tell the ones whose writer was killed from those of a writer
// still running.

#include <cstdint>
#include <string>
#include <vector>

// True when path holds bytes afterwards; otherwise error says why and the old
// file is untouched.
bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string& error);

// The temporaries of path whose writing process has ended. Each holds a
// write that process was killed in before it went in, or, when it was killed
// in the instant after a checked write swapped its file in, the file it took
// out: another process's write (WriteFileIfUnchanged).
std::vector<std::string> StaleTemporaries(const std::string& path);
// Removes them; nothing else is touched. Returns how many it removed.
int RemoveStaleTemporaries(const std::string& path);

// Which file is at a path: every atomic write makes a new one, so the same
// identity means the same contents. A rename keeps it (the change time, which
// a rename moves, is left out).
struct FileIdentity
{
    bool exists = false;
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = -1;
    int64_t modifiedNanoseconds = 0;
    bool operator==(const FileIdentity&) const = default;
};
FileIdentity IdentityOfFile(const std::string& path);

// An atomic write that replaces only the file the caller read: the bytes go to
// a temporary beside path as WriteFileAtomically writes them; just before they
// are put in place, the file at path must still be `expected` (no file when
// !expected.exists), and it is swapped with the new one in one step, so that
// a file another process put there in between is not lost but handed back.
struct CheckedWrite
{
    enum Outcome
    {
        kWritten,        // path holds the bytes, and what it held was expected
        kChangedBefore,  // another file was at path: nothing written
        kSwappedAnother, // path holds the bytes, but the file taken out was
                         // another process's: it waits at `displaced` for the
                         // caller to read, merge and remove
        kFailed,         // error says why; path untouched
    };
    Outcome outcome = kFailed;
    // The new file at path (kWritten, kSwappedAnother).
    FileIdentity written;
    std::string displaced;
    std::string error;
};
CheckedWrite WriteFileIfUnchanged(const std::string& path, const std::string& bytes, const FileIdentity& expected);
