// Clean builds of the same sources write the same data: two runs of the data
// tool on the committed content, side by side, each with a cache of its own
// that starts empty (so every drawing is rasterised, every sound made and
// every assembly compiled ahead of time twice), give a data folder whose
// every file is the same bytes, the precompiled code and its records among
// them.

#include "Tools/DataBuilder/Tests/DataBuilderTestSupport.h"

#include "Runtime/Utilities/File.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <future>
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
} // namespace

TEST(ReproducibleData, TwoBuildsThatShareNoCacheWriteTheSameBytes)
{
    ScratchFolder firstCache, secondCache, first, second;
    ASSERT_TRUE(CopyScriptAssemblies(first));
    ASSERT_TRUE(CopyScriptAssemblies(second));
    auto firstBuild = std::async(std::launch::async, RunDataTool, std::cref(firstCache), std::cref(first));
    const int secondStatus = RunDataTool(secondCache, second);
    const int firstStatus = firstBuild.get();
    std::string log;
    ReadWholeFile(log, firstCache / "tool.log");
    ASSERT_EQ(firstStatus, 0) << log;
    ReadWholeFile(log, secondCache / "tool.log");
    ASSERT_EQ(secondStatus, 0) << log;

    const std::map<std::string, std::string> a = ReadFolder(first.Path());
    const std::map<std::string, std::string> b = ReadFolder(second.Path());
    std::map<std::string, size_t> names;
    for (const auto& [name, bytes] : a)
        ++names[name];
    for (const auto& [name, bytes] : b)
        ++names[name];
    size_t precompiled = 0;
    for (const auto& [name, count] : names)
    {
        EXPECT_EQ(count, 2u) << name << " is in one build only";
        if (count == 2)
        {
            EXPECT_TRUE(a.at(name) == b.at(name)) << name << " differs between two builds that share no cache";
        }
        precompiled += name.size() > 7 && name.compare(name.size() - 7, 7, ".dll.so") == 0 ? 1 : 0;
    }
    EXPECT_EQ(precompiled, 3u) << "each of the game's three assemblies gets precompiled code";
    EXPECT_GT(names.size(), 30u);
}
