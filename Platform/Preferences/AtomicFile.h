#pragma once

// Writing a small file so that a process killed at any moment leaves either
// the old file or the new one: a temporary file beside it (mode 0600, only
// the user reads it), flushed to the disk, renamed over it, then the folder
// flushed. The folder is made when missing. Any thread, one writer per path.
//
// A temporary is named "<file>.partial-<process id>-XXXXXX", so that a later
// process can tell the ones whose writer was killed from those of a writer
// still running.

#include <string>

// True when path holds bytes afterwards; otherwise error says why and the old
// file is untouched.
bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string& error);

// Removes the temporaries of path whose writing process has ended (killed
// while it wrote); nothing else is touched. Returns how many it removed.
int RemoveStaleTemporaries(const std::string& path);
