#pragma once

// The code of a data folder's assemblies compiled ahead of time by the managed
// runtime's own compiler ("mono --aot"), beside each assembly where the
// player's runtime looks for it (PrecompiledCodePath). Without it the runtime
// compiles every method the first time it runs, much of it while the first
// level wakes and the first frame draws.
//
// The compiler runs with a fixed image identifier, a work folder of its own
// and a heap that hands out zeroed blocks (ZeroedHeap.c), so its output is a
// function of its inputs, and goes through the
// generated-file cache under everything that decides it: the runtime's
// version, the assembly's bytes and those of the assemblies beside it, which
// the code is compiled against, and its debug symbols. A build whose
// assemblies did not change copies the same bytes again without compiling.

#include <string>
#include <vector>

// Where the compiled code is kept between builds; when never set (or set
// empty), nowhere: each build compiles again, in a private folder.
void SetPrecompiledCodeCacheFolder(const std::string& folder);

// Writes the precompiled code beside assemblyPath, compiled against the
// assemblies of references (paths; the assembly itself may be among them).
// False with error set, and no code left beside the assembly, when the
// compiler cannot run or refuses the assembly: the player then compiles its
// methods as they run.
bool WritePrecompiledCode(const std::string& assemblyPath, const std::vector<std::string>& references, std::string& error);
