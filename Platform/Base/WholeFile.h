#pragma once

// Whole-file reads: every file the player, the platform layer and the tools
// read at once (settings, scripts, certificates, content sources) is read
// here, so that whatever sits at a path that should hold a file (a folder, a
// FIFO, a device, a link that leads nowhere or round in a circle, a file too
// large to hold) ends in one line naming it, never in a thrown exception, a
// wait for a writer that never comes or an allocation the size of a disk.
//
// Threads: any; nothing is shared.

#include <cstddef>
#include <string>

// What a read of a whole file came to.
struct FileReadResult
{
    enum Outcome
    {
        kRead,    // the bytes are the file's, an empty file's none
        kMissing, // nothing at the path (a dangling link neither), or a file on the way where a folder belongs
        kRefused, // something there that is not a readable regular file within the bound
    };

    Outcome outcome = kRead;
    // The rest of a sentence that begins with the path: "is missing", "is not
    // a regular file (a folder)", "could not be opened (Too many levels of
    // symbolic links)", "is 3 GiB long, more than 16 MiB that such a file may
    // have"; empty when read.
    std::string problem;

    explicit operator bool() const { return outcome == kRead; }
    // "<path> <problem>": the line a caller prints.
    std::string Describe(const std::string& path) const { return path + " " + problem; }
};

// Far beyond any file the player or the tools read whole; a bound of its own
// suits most callers better.
constexpr std::size_t kWholeFileDefaultLimit = std::size_t(1) << 30;

// Reads path (used as given: relative to the working folder) whole into
// bytes when it is a regular file of at most maxBytes. Opens without
// waiting, so a FIFO is refused rather than waited on; a file that grows past
// maxBytes while it is read is refused too. bytes is emptied on any failure.
FileReadResult ReadRegularFile(const std::string& path, std::string& bytes, std::size_t maxBytes = kWholeFileDefaultLimit);

// The first step of ReadRegularFile, for a caller that reads the file its
// own way (maps it): descriptor is the open file, read-only and closed on
// exec, when the result is kRead, and the caller closes it; -1 otherwise.
FileReadResult OpenRegularFile(const std::string& path, int& descriptor, std::size_t maxBytes = kWholeFileDefaultLimit);

// A byte count as a person reads it: "512 bytes", "3 KiB", "16 MiB", "1.5 GiB".
std::string DescribeByteCount(unsigned long long bytes);
