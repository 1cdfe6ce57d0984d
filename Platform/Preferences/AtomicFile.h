#pragma once

// Writing a small file so that a process killed at any moment leaves either
// the old file or the new one: a temporary file beside it (mode 0600, only
// the user reads it), flushed to the disk, renamed over it, then the folder
// flushed. The folder is made when missing. Any thread, one writer per path.

#include <string>

// True when path holds bytes afterwards; otherwise error says why and the old
// file is untouched.
bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string& error);
