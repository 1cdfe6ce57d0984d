#include "Tools/DataBuilder/PrecompiledCode.h"

#include "Platform/Base/WholeFile.h"
#include "Runtime/Mono/AssemblyDigest.h"
#include "Runtime/Utilities/File.h"
#include "Tools/DataBuilder/GeneratedFileCache.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace
{
std::string g_PrecompiledCodeCacheFolder;

// A folder of the system's temporary folder that only this user can enter
// (mkdtemp), removed with everything in it.
struct PrivateFolder
{
    std::string path;

    bool Make()
    {
        std::string pattern = (fs::temp_directory_path() / "quarn-precompile-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            return false;
        path = pattern;
        return true;
    }
    ~PrivateFolder()
    {
        std::error_code ec;
        if (!path.empty())
            fs::remove_all(path, ec);
    }
};
} // namespace

void SetPrecompiledCodeCacheFolder(const std::string& folder)
{
    // Absolute, so that the folder stays put whatever base path the build sets.
    std::error_code ec;
    const fs::path absolute = folder.empty() ? fs::path() : fs::absolute(folder, ec);
    g_PrecompiledCodeCacheFolder = ec ? folder : absolute.lexically_normal().string();
}

bool WritePrecompiledCode(const std::string& assemblyPath, const std::vector<std::string>& references, std::string& error)
{
    const std::string target = PrecompiledCodePath(assemblyPath);
    std::error_code ec;
    // Code from an earlier build of the assembly would be refused by the
    // runtime anyway; none at all says plainly that there is none.
    fs::remove(target, ec);

    // The code calls into the assemblies it references as they were when it
    // was compiled (the runtime checks their module ids), so their bytes are
    // part of the key; by name, so the order of a folder listing is no part.
    std::vector<std::string> sorted = references;
    std::sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
        return fs::path(a).filename() < fs::path(b).filename();
    });
    std::string referenceKey;
    for (const std::string& reference : sorted)
    {
        if (fs::equivalent(reference, assemblyPath, ec))
            continue;
        std::string bytes;
        const FileReadResult read = ReadRegularFile(reference, bytes);
        if (!read)
        {
            error = read.Describe(reference) + ", so " + assemblyPath + " cannot be compiled against it";
            return false;
        }
        referenceKey += fs::path(reference).filename().string() + " " + MakeAssemblyDigest(bytes);
    }

    // The symbols decide the code's map to its source lines, which the
    // player's stack traces print.
    std::string symbols;
    if (fs::exists(assemblyPath + ".mdb", ec) && ReadWholeFile(symbols, assemblyPath + ".mdb"))
        referenceKey += " symbols " + MakeAssemblyDigest(symbols);

    // Whatever lies in the cache is copied in as code the player runs, so
    // without a cache of the build's own the compiler writes into a folder
    // only this process may use, never into a shared one.
    PrivateFolder scratch;
    std::string folder = g_PrecompiledCodeCacheFolder;
    if (folder.empty())
    {
        if (!scratch.Make())
        {
            error = "cannot make a private folder to compile " + assemblyPath + " in";
            return false;
        }
        folder = scratch.path;
    }

    // With the assemblies' debug symbols (beside them) the code keeps the
    // map to its source lines that the player's stack traces print. Left to
    // itself the compiler gives every image a random identifier, names its
    // object file after a random temporary file, and leaves the bytes that
    // align a method's constants as the heap had them: the fixed identifier,
    // a work folder of the run's own (its files keep the same names there)
    // and a heap that hands out zeroed blocks make the image a function of
    // its inputs, so two builds that share no cache write the same bytes.
    referenceKey += " heap zeroed";
    std::string cached;
    if (!MakeCachedFile("mono", { "--debug", "--aot=outfile={out},deterministic,temp-path={work}", "{in}" }, assemblyPath, ".so", cached, error,
                        referenceKey, folder, { std::string("LD_PRELOAD=") + QUARN_ZEROED_HEAP_LIBRARY }))
        return false;
    fs::copy_file(cached, target, fs::copy_options::overwrite_existing, ec);
    if (ec)
    {
        fs::remove(target, ec);
        error = "cannot write " + target;
        return false;
    }
    return true;
}
