// Clean builds of the same sources write the same data, wherever they are
// built. The build tree's data folder is one such build: the build ran the tool
// on the committed content with a cache of the tree's own (empty on a fresh
// clone; on a developer's tree it may hold older outputs, which makes the check
// below stronger, not weaker). A second build here stands in for a clone at
// another path: the content and the shipped assemblies' sources are copied to
// a scratch folder, the assemblies compiled there again with the build's own
// arguments (its folders replaced by the scratch ones), and the tool run on
// the copied content with a cache of its own that starts empty (so every
// drawing is rasterised, every sound made and every assembly compiled ahead of
// time again). Its data folder must be the same bytes in every file, the
// debug symbols, the precompiled code and their records among them: none may
// carry the folder it was built in. The test program depends on the data
// build, so the folder is never older than the sources.

#include "Tools/DataBuilder/Tests/DataBuilderTestSupport.h"

#include "Runtime/Utilities/File.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <sys/wait.h>

namespace fs = std::filesystem;

namespace
{
std::vector<std::string> SplitAt(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t begin = 0;
    for (size_t at = text.find(separator); at != std::string::npos; at = text.find(separator, begin))
    {
        parts.push_back(text.substr(begin, at - begin));
        begin = at + 1;
    }
    parts.push_back(text.substr(begin));
    return parts;
}

// A second clone's paths for the build's: the build tree first, as it may lie
// inside the sources; then the sources; anything else is left as it is.
struct Clone
{
    std::string sources;
    std::string build;

    std::string Place(std::string text) const
    {
        for (const auto& [from, to] : { std::pair<std::string, std::string>{ QUARN_BUILD_DIR "/", build + "/" },
                                        std::pair<std::string, std::string>{ QUARN_SOURCE_DIR "/", sources + "/" } })
        {
            std::string placed;
            size_t begin = 0;
            for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, begin))
            {
                placed += text.substr(begin, at - begin) + to;
                begin = at + from.size();
            }
            text = placed + text.substr(begin);
        }
        return text;
    }
};

bool CopyFileMakingFolders(const fs::path& from, const fs::path& to)
{
    std::error_code error;
    fs::create_directories(to.parent_path(), error);
    return !error && fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
}

// Compiles the shipped assemblies again in the clone, in the build's order,
// each from copies of its sources (the generated ones too), and puts them with
// their symbols into data's Managed folder. Empty on success, else what failed.
std::string CompileAssembliesInClone(const Clone& clone, const ScratchFolder& data)
{
    std::error_code error;
    for (const std::string& argumentFile : SplitAt(QUARN_ASSEMBLY_ARGUMENTS, '|'))
    {
        std::string text;
        if (!ReadWholeFile(text, argumentFile))
            return "cannot read " + argumentFile;
        std::string command = std::string("'") + QUARN_MCS_TOOL + "'";
        std::string built;
        for (const std::string& argument : SplitAt(text, '\n'))
        {
            if (argument.empty())
                continue;
            std::string placed = clone.Place(argument);
            if (argument[0] == '@')
            {
                std::string sources;
                if (!ReadWholeFile(sources, argument.substr(1)))
                    return "cannot read " + argument.substr(1);
                std::string placedSources;
                // One quoted path a line, as the build writes them.
                for (std::string source : SplitAt(sources, '\n'))
                {
                    if (source.size() < 2 || source.front() != '"' || source.back() != '"')
                        continue;
                    source = source.substr(1, source.size() - 2);
                    if (clone.Place(source) == source || !CopyFileMakingFolders(source, clone.Place(source)))
                        return "cannot copy " + source + " into the clone";
                    placedSources += "\"" + clone.Place(source) + "\"\n";
                }
                const std::string list = clone.Place(argument.substr(1));
                if (!CopyFileMakingFolders(argument.substr(1), list) || !WriteWholeFile(placedSources.data(), static_cast<int>(placedSources.size()), list))
                    return "cannot write " + list;
            }
            else if (argument.rfind("-out:", 0) == 0)
            {
                built = placed.substr(5);
                fs::create_directories(fs::path(built).parent_path(), error);
            }
            command += " '" + placed + "'";
        }
        const int status = std::system((command + " > '" + clone.build + "/mcs.log' 2>&1").c_str());
        std::string log;
        ReadWholeFile(log, clone.build + "/mcs.log");
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return command + " failed:\n" + log;
        const fs::path managed = fs::path(data.Path()) / "Managed";
        fs::create_directories(managed, error);
        for (const std::string& file : { built, built + ".mdb" })
        {
            if (!fs::copy_file(file, managed / fs::path(file).filename(), error))
                return "cannot copy " + file + " into the data folder";
        }
    }
    return std::string();
}

// The tool as the build runs it; its exit code.
int RunDataTool(const ScratchFolder& cache, const std::string& content, const ScratchFolder& data)
{
    const std::string command = std::string("'") + QUARN_DATABUILD_TOOL + "' --cache '" + cache.Path() + "' '" + content + "' '" + data.Path() +
                                "' > '" + (cache / "tool.log") + "' 2>&1";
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

TEST(ReproducibleData, AFreshBuildFromACloneElsewhereThatSharesNoCacheWritesTheBuildTreesBytes)
{
    ScratchFolder cache, fresh, elsewhere;
    const Clone clone{ elsewhere / "clone", elsewhere / "clone-build" };
    ASSERT_NE(clone.Place(QUARN_SOURCE_DIR "/Content"), QUARN_SOURCE_DIR "/Content");
    std::error_code error;
    fs::create_directories(clone.sources, error);
    fs::copy(QUARN_SOURCE_DIR "/Content", clone.Place(QUARN_SOURCE_DIR "/Content"), fs::copy_options::recursive, error);
    ASSERT_FALSE(error) << error.message();
    fs::create_directories(clone.build, error);
    const std::string compiled = CompileAssembliesInClone(clone, fresh);
    ASSERT_EQ(compiled, "");
    const int status = RunDataTool(cache, clone.Place(QUARN_SOURCE_DIR "/Content"), fresh);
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
