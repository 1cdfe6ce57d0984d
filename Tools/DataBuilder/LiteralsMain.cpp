// quarn-literals: writes the scripts' constants from the game's text table.
//
//     quarn-literals <literals.json> <output .cs>
//
// The output is rewritten only when its text changes, so an unchanged table
// recompiles nothing. Exit code 0 on success (or after --help), 1 for a
// malformed or unreadable table or an output that cannot be written, 2 for a
// wrong command line.

#include "Platform/Base/CommandLine.h"
#include "Platform/Base/WholeFile.h"
#include "Tools/DataBuilder/LiteralTable.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    std::vector<std::string> files;
    CommandLine commandLine("quarn-literals", { "<literals.json> <output .cs>" },
                            "Writes the scripts' text constants from the game's text table; an unchanged output is left alone.");
    commandLine.SetOperands(files, 2, 2);
    const int parsed = commandLine.Parse(argc, argv);
    if (parsed != CommandLine::kGoOn)
        return parsed;
    LiteralTable table;
    std::string error;
    if (!LoadLiteralTable(files[0], table, error))
    {
        std::fprintf(stderr, "error: %s\n", error.c_str());
        return 1;
    }
    const std::string source = WriteLiteralConstants(table, "Literals");
    std::string old;
    if (ReadRegularFile(files[1], old) && old == source)
        return 0;
    std::ofstream out(files[1], std::ios::binary | std::ios::trunc);
    out << source;
    out.close();
    if (!out)
    {
        std::fprintf(stderr, "error: cannot write %s\n", files[1].c_str());
        return 1;
    }
    return 0;
}
