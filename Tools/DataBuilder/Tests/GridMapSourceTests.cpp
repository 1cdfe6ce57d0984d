// Grid maps the tool bakes: what a well-formed map gives each cell, and the
// place (file, line, column) and reason of every malformed one.

#include "Tools/DataBuilder/GridMapSource.h"

#include <gtest/gtest.h>

namespace
{
// One malformed map and the full message it must give. The message begins with the path passed to
// the parser, then a line and a column that both count from 1.
struct GridMapErrorCase
{
    const char* name;
    const char* text;
    const char* error; // the whole message
};

// A bad width is reported at the first cell that is missing or too many: with a first row of 3,
// the row "11" fails at column 3. Kinds 4, 5 and 8 also cover a neighbouring cell. In ".81" the 8
// at column 2 covers column 3, so the error stands at column 3, where the '1' is, and not at the
// piece.
const GridMapErrorCase kGridMapErrorCases[] = {
    { "bad character", "..1\n.x1\n", "Grids/T.txt:2:2: 'x' is no cell: use '.', '1' to '9' or a letter the legend gives" },
    { "zero is no kind", "0..\n", "Grids/T.txt:1:1: '0' is no cell: use '.', '1' to '9' or a letter the legend gives" },
    { "tab", "1\t1\n", "Grids/T.txt:1:2: character 9 is no cell: use '.', '1' to '9' or a letter the legend gives" },
    { "short row", "111\n11\n", "Grids/T.txt:2:3: the row is 2 cells wide, the first row 3" },
    { "long row", "11\n111\n", "Grids/T.txt:2:3: the row is 3 cells wide, the first row 2" },
    { "no rows", "\n111\n", "Grids/T.txt:1:1: the map has no rows (its first line is empty)" },
    { "empty file", "", "Grids/T.txt:1:1: the map has no rows (its first line is empty)" },
    { "partner off the left", "4..\n", "Grids/T.txt:1:1: kind 4 covers the cell to its left, which is off the map" },
    { "partner off the right", "..5\n", "Grids/T.txt:1:3: kind 5 covers the cell to its right, which is off the map" },
    { "partner not empty", ".81\n", "Grids/T.txt:1:3: kind 8 at column 2 covers this cell, which must be '.', not '1'" },
    { "pieces facing", "5 4\n", "Grids/T.txt:1:2: ' ' is no cell: use '.', '1' to '9' or a letter the legend gives" },
    { "covering each other", ".54.\n", "Grids/T.txt:1:3: kind 5 at column 2 covers this cell, which must be '.', not '4'" },
    { "shared partner", "5.4\n", "Grids/T.txt:1:2: the pieces at columns 1 and 3 both cover this cell" },
    { "legend without value", "1a\n\na\n", "Grids/T.txt:3:2: expected \"<letter> <value>\", the value a whole number from 0" },
    { "legend negative value", "1a\n\na -1\n", "Grids/T.txt:3:3: expected \"<letter> <value>\", the value a whole number from 0" },
    { "legend not a letter", "1\n\n3 1\n", "Grids/T.txt:3:1: a legend entry starts with a letter, not '3'" },
    { "legend twice", "1a\n\na 1\na 2\n", "Grids/T.txt:4:1: the legend gives 'a' twice" },
    { "letter not in the legend", "1b\n\na 1\n", "Grids/T.txt:1:2: 'b' is no cell: use '.', '1' to '9' or a letter the legend gives" },
};

TEST(GridMapSource, MalformedMapsNameFileLineAndColumn)
{
    for (const GridMapErrorCase& c : kGridMapErrorCases)
    {
        // A fresh map and message for each row, so nothing left by one failed parse can satisfy
        // the next check.
        GridMapSource map;
        std::string error;
        EXPECT_FALSE(ParseGridMap("Grids/T.txt", c.text, map, error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
}

TEST(GridMapSource, CellsRowsFromTheTopWithPartnersAndLegendValues)
{
    // Windows line ends and a trailing blank line are accepted.
    const char* text = ".4..5.\r\n1111b1\r\n\r\nb 7\r\n\r\n";
    GridMapSource map;
    std::string error;
    ASSERT_TRUE(ParseGridMap("Grids/T.txt", text, map, error)) << error;
    EXPECT_EQ(map.width, 6);
    EXPECT_EQ(map.height, 2);
    // Cells are stored row by row from the top, at row * width + column. The 4 covers column 0 and
    // the 5 covers column 5, and both covered cells stay kind 0.
    const std::vector<int> kinds = { 0, 4, 0, 0, 5, 0, 1, 1, 1, 1, 0, 1 };
    // A letter cell has kind 0 and takes its value from the legend: 'b' in row 1, column 4 is
    // index 1 * 6 + 4 = 10 and holds 7. Cells without a letter hold -1, which no legend can give,
    // since its values start at 0.
    const std::vector<int> values = { -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 7, -1 };
    EXPECT_EQ(map.kinds, kinds);
    EXPECT_EQ(map.values, values);
}
} // namespace
