#pragma once

// The length and checksum of each managed assembly (and of the precompiled
// code and debug symbols beside it), recorded by the data tool beside the
// file in the data folder's Managed folder ("<file>.digest": one line,
// "<length> <32 hex digits>", the checksum of Crc32cLanes.h). The
// managed runtime's metadata reader
// trusts its input and aborts the process on damaged metadata, so the player
// compares every assembly with its record before the runtime sees a byte.
// The records guard against damaged or stale files, not against someone who
// can write the data folder: they sit beside what they describe, and the
// runtime opens precompiled code by its path after the check. So a checksum
// made for catching damage serves, at a fraction of a cryptographic digest's
// cost: every start checks a few megabytes of assemblies and their code.
//
// Any thread; touches only the files named.

#include <cstddef>
#include <string>

// The record's path for an assembly's path (or for any file recorded so).
std::string AssemblyDigestPath(const std::string& assemblyPath);
// Where the runtime looks for the code compiled ahead of time from an
// assembly: beside it, named after it. It has a record of its own.
std::string PrecompiledCodePath(const std::string& assemblyPath);
// The record's line for an assembly's bytes.
std::string MakeAssemblyDigest(const void* bytes, std::size_t size);
inline std::string MakeAssemblyDigest(const std::string& bytes) { return MakeAssemblyDigest(bytes.data(), bytes.size()); }
// Writes the record beside the assembly; false, with why, when it could not.
bool WriteAssemblyDigest(const std::string& assemblyPath, std::string& error);
// Whether bytes (read from assemblyPath) are what the record beside it says;
// false, with why, when there is no readable record or it differs.
bool CheckAssemblyDigest(const std::string& assemblyPath, const void* bytes, std::size_t size, std::string& problem);
inline bool CheckAssemblyDigest(const std::string& assemblyPath, const std::string& bytes, std::string& problem)
{
    return CheckAssemblyDigest(assemblyPath, bytes.data(), bytes.size(), problem);
}
// The same for a file the caller does not read itself (precompiled code, which
// the runtime maps on its own): read through a small buffer, so checking a
// few megabytes touches a few pages rather than every page of the file.
bool CheckAssemblyDigestOfFile(const std::string& path, std::string& problem);
