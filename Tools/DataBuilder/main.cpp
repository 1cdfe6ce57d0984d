// quarn-databuild: writes the player's data folder from the content sources.
//
//     quarn-databuild [--cache <folder>] <content folder> <data folder>
//                                          the folder keeps the outputs of outside
//                                          programs (rasterised drawings; generated
//                                          sounds in its "sounds" folder, the
//                                          assemblies' precompiled code in its
//                                          "precompiled" folder) between builds
//     quarn-databuild --defaults <class>   a new object of the class as a source entry
//     quarn-databuild --defaults <script asset> <content folder> <data folder>
//                                          a new script behaviour of the script asset
//                                          ("Assets/Scripts:Ball") with its script's fields
//     quarn-databuild --list-classes       the classes that sources can name
//
// It prints a line per step with what the step builds and how many; the
// engine's and the outside programs' own lines only with QUARN_VERBOSE=1.
// Exit code 0 when the data folder was written (or --help was answered), 1
// when the sources have errors (each printed; the data folder is left as it
// was), 2 for a wrong command line (one line saying what is wrong, then the
// usage, on standard error).

#include "Platform/Base/CommandLine.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tools/DataBuilder/DataBuilder.h"
#include "Tools/DataBuilder/GeneratedFileCache.h"
#include "Tools/DataBuilder/PrecompiledCode.h"

#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

int main(int argc, char** argv)
{
    std::string cache;
    std::string defaults;
    bool listClasses = false;
    std::vector<std::string> folders;
    CommandLine commandLine("quarn-databuild",
                            { "[--cache <folder>] <content folder> <data folder>", "--defaults <class>",
                              "--defaults <script asset> <content folder> <data folder>", "--list-classes" },
                            "Writes the player's data folder from the content sources. QUARN_VERBOSE=1 also prints the\n"
                            "engine's and the outside programs' own lines.");
    commandLine.AddText("--cache", "<folder>", cache,
                        "keeps the outside programs' outputs (drawings, sounds, precompiled code) between builds");
    commandLine.AddText("--defaults", "<class or script asset>", defaults,
                        "prints a new object of the class (or a script's fields, with both folders) as a source entry");
    commandLine.AddFlag("--list-classes", listClasses, "prints the classes that sources can name");
    commandLine.SetOperands(folders, 0, 2);
    const int parsed = commandLine.Parse(argc, argv);
    if (parsed != CommandLine::kGoOn)
        return parsed;
    if (listClasses && (!defaults.empty() || !cache.empty() || !folders.empty()))
        return commandLine.Refuse("--list-classes goes alone");
    if (!defaults.empty() && (!cache.empty() || folders.size() == 1))
        return commandLine.Refuse("--defaults takes a class alone, or a script asset with both folders");
    if (!listClasses && defaults.empty() && folders.size() != 2)
        return commandLine.Refuse("a build needs the content folder and the data folder");

    SetConsoleLinesShown(IsDataBuildVerbose());
    InitializeDataBuilderEngine();
    if (listClasses)
    {
        for (const std::string& name : ListProducibleClasses())
            std::printf("%s\n", name.c_str());
        return 0;
    }
    if (!defaults.empty() && folders.empty())
    {
        Json entry;
        std::string error;
        if (!DescribeClassDefaults(defaults, entry, error))
        {
            std::fprintf(stderr, "error: %s\n", error.c_str());
            return 1;
        }
        std::printf("%s\n", entry.dump(4).c_str());
        return 0;
    }
    if (!defaults.empty())
    {
        Json entry;
        BuildMessages messages;
        // What the engine prints while it loads the scripts goes to standard
        // error, so that standard output holds the entry alone.
        std::fflush(stdout);
        const int output = dup(STDOUT_FILENO);
        dup2(STDERR_FILENO, STDOUT_FILENO);
        const bool described = DescribeScriptDefaults(defaults, folders[0], folders[1], entry, messages);
        std::fflush(stdout);
        dup2(output, STDOUT_FILENO);
        close(output);
        if (!described)
        {
            for (const std::string& error : messages.errors)
                std::fprintf(stderr, "error: %s\n", error.c_str());
            return 1;
        }
        std::printf("%s\n", entry.dump(4).c_str());
        return 0;
    }
    // Outside programs' outputs (rasterised drawings, generated sounds) are
    // kept there between builds.
    if (!cache.empty())
    {
        SetGeneratedFileCacheFolder(cache);
        SetSoundCacheFolder(cache + "/sounds");
        SetPrecompiledCodeCacheFolder(cache + "/precompiled");
    }

    BuildMessages messages;
    const bool built = BuildDataFolder(folders[0], folders[1], messages);
    // What script code made while fields were filled (the native halves of
    // styles and curves the scripts own) goes as the player's shutdown lets
    // it go; the leak checker does not look into the managed heap, which
    // still held them.
    ReleaseScriptOwnedObjectsBeforeExit();
    for (const std::string& warning : messages.warnings)
        std::fprintf(stderr, "warning: %s\n", warning.c_str());
    for (const std::string& error : messages.errors)
        std::fprintf(stderr, "error: %s\n", error.c_str());
    if (!built)
    {
        std::fprintf(stderr, "quarn-databuild: %zu error(s); %s was not changed\n", messages.errors.size(), folders[1].c_str());
        return 1;
    }
    return 0;
}
