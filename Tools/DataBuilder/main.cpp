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
// Exit code 0 when the data folder was written, 1 when the sources have errors
// (each printed; the data folder is left as it was), 2 for a wrong command line.

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tools/DataBuilder/DataBuilder.h"
#include "Tools/DataBuilder/GeneratedFileCache.h"
#include "Tools/DataBuilder/PrecompiledCode.h"

#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace
{

int Usage()
{
    std::fprintf(stderr,
                 "usage: quarn-databuild [--cache <folder>] <content folder> <data folder>\n"
                 "       quarn-databuild --defaults <class>\n"
                 "       quarn-databuild --defaults <script asset> <content folder> <data folder>\n"
                 "       quarn-databuild --list-classes\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    SetConsoleLinesShown(IsDataBuildVerbose());
    InitializeDataBuilderEngine();
    if (argc == 2 && std::strcmp(argv[1], "--list-classes") == 0)
    {
        for (const std::string& name : ListProducibleClasses())
            std::printf("%s\n", name.c_str());
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--defaults") == 0)
    {
        Json defaults;
        std::string error;
        if (!DescribeClassDefaults(argv[2], defaults, error))
        {
            std::fprintf(stderr, "error: %s\n", error.c_str());
            return 1;
        }
        std::printf("%s\n", defaults.dump(4).c_str());
        return 0;
    }
    if (argc == 5 && std::strcmp(argv[1], "--defaults") == 0)
    {
        Json defaults;
        BuildMessages messages;
        // What the engine prints while it loads the scripts goes to standard
        // error, so that standard output holds the entry alone.
        std::fflush(stdout);
        const int output = dup(STDOUT_FILENO);
        dup2(STDERR_FILENO, STDOUT_FILENO);
        const bool described = DescribeScriptDefaults(argv[2], argv[3], argv[4], defaults, messages);
        std::fflush(stdout);
        dup2(output, STDOUT_FILENO);
        close(output);
        if (!described)
        {
            for (const std::string& error : messages.errors)
                std::fprintf(stderr, "error: %s\n", error.c_str());
            return 1;
        }
        std::printf("%s\n", defaults.dump(4).c_str());
        return 0;
    }
    // Outside programs' outputs (rasterised drawings, generated sounds) are
    // kept there between builds.
    if (argc == 5 && std::strcmp(argv[1], "--cache") == 0)
    {
        SetGeneratedFileCacheFolder(argv[2]);
        SetSoundCacheFolder(std::string(argv[2]) + "/sounds");
        SetPrecompiledCodeCacheFolder(std::string(argv[2]) + "/precompiled");
        argv += 2;
        argc -= 2;
    }
    if (argc != 3 || argv[1][0] == '-' || argv[2][0] == '-')
        return Usage();

    BuildMessages messages;
    const bool built = BuildDataFolder(argv[1], argv[2], messages);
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
        std::fprintf(stderr, "quarn-databuild: %zu error(s); %s was not changed\n", messages.errors.size(), argv[2]);
        return 1;
    }
    return 0;
}
