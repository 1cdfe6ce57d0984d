// Clean builds of the same sources write the same data. The build tree's data
// folder is one such build: the build ran the tool on the committed content
// with a cache of the tree's own (empty on a fresh clone; on a developer's
// tree it may hold older outputs, which makes the check below stronger, not
// weaker). A second run of the tool here, with a cache of its own that starts
// empty (so every drawing is rasterised, every sound made and every assembly
// compiled ahead of time again), must give a data folder whose every file is
// the same bytes, the precompiled code and its records among them. The test
// program depends on the data build, so the folder is never older than the
// sources.

#include "Tools/DataBuilder/Tests/DataBuilderTestSupport.h"

#include "Runtime/Utilities/File.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include <sys/wait.h>

namespace fs = std::filesystem;

namespace
{
// The build tree's assemblies and their symbols, as the build puts them into
// the data folder before the tool runs; nothing the tool wrote.
bool CopyScriptAssemblies(const ScratchFolder& data)
{
    std::error_code error;
    fs::create_directories(data / "Managed", error);
    for (const fs::directory_entry& entry : fs::directory_iterator(QUARN_DATA_DIR "/Managed", error))
    {
        const std::string name = entry.path().filename().string();
        const bool assembly = name.size() > 4 && name.compare(name.size() - 4, 4, ".dll") == 0;
        const bool symbols = name.size() > 8 && name.compare(name.size() - 8, 8, ".dll.mdb") == 0;
        if ((assembly || symbols) && !fs::copy_file(entry.path(), data / ("Managed/" + name), error))
            return false;
    }
    return !error;
}

// The tool as the build runs it; its exit code.
int RunDataTool(const ScratchFolder& cache, const ScratchFolder& data)
{
    const std::string command = std::string("'") + QUARN_DATABUILD_TOOL + "' --cache '" + cache.Path() + "' '" + QUARN_SOURCE_DIR +
                                "/Content' '" + data.Path() + "' > '" + (cache / "tool.log") + "' 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Where two files' bytes part: their sizes and the first offset that differs.
std::string DescribeDifference(const std::string& fresh, const std::string& tree)
{
    const auto parted = std::mismatch(fresh.begin(), fresh.end(), tree.begin(), tree.end());
    return std::to_string(fresh.size()) + " bytes fresh, " + std::to_string(tree.size()) + " in the build tree, first differing at byte " +
           std::to_string(parted.first - fresh.begin());
}
} // namespace

TEST(ReproducibleData, AFreshBuildThatSharesNoCacheWritesTheBuildTreesBytes)
{
    ScratchFolder cache, fresh;
    ASSERT_TRUE(CopyScriptAssemblies(fresh));
    const int status = RunDataTool(cache, fresh);
    std::string log;
    ReadWholeFile(log, cache / "tool.log");
    ASSERT_EQ(status, 0) << log;

    const std::map<std::string, std::string> built = ReadFolder(fresh.Path());
    const std::map<std::string, std::string> tree = ReadFolder(QUARN_DATA_DIR);
    size_t precompiled = 0;
    for (const auto& [name, bytes] : built)
    {
        const auto match = tree.find(name);
        if (match == tree.end())
            ADD_FAILURE() << name << " is in the fresh build only, not in " << QUARN_DATA_DIR;
        else if (match->second != bytes)
            ADD_FAILURE() << name << " differs between the fresh build and " << QUARN_DATA_DIR << ": " << DescribeDifference(bytes, match->second);
        precompiled += name.size() > 7 && name.compare(name.size() - 7, 7, ".dll.so") == 0 ? 1 : 0;
    }
    for (const auto& [name, bytes] : tree)
    {
        if (built.count(name) == 0)
            ADD_FAILURE() << name << " is in " << QUARN_DATA_DIR << " only, not in the fresh build";
    }
    EXPECT_EQ(precompiled, 3u) << "each of the game's three assemblies gets precompiled code";
    EXPECT_GT(built.size(), 30u);
}
