// quarn-literals: writes the scripts' constants from the game's text table.
//
//     quarn-literals <literals.json> <output .cs>
//
// The output is rewritten only when its text changes, so an unchanged table
// recompiles nothing. Exit code 0 on success, 1 for a malformed table, 2 for
// a wrong command line.

#include "Tools/DataBuilder/LiteralTable.h"

#include <cstdio>
#include <fstream>
#include <iterator>

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: quarn-literals <literals.json> <output .cs>\n");
        return 2;
    }
    LiteralTable table;
    std::string error;
    if (!LoadLiteralTable(argv[1], table, error))
    {
        std::fprintf(stderr, "error: %s\n", error.c_str());
        return 1;
    }
    const std::string source = WriteLiteralConstants(table, "Literals");
    {
        std::ifstream existing(argv[2], std::ios::binary);
        const std::string old((std::istreambuf_iterator<char>(existing)), std::istreambuf_iterator<char>());
        if (existing && old == source)
            return 0;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << source;
    out.close();
    if (!out)
    {
        std::fprintf(stderr, "error: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
