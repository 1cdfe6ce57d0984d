#pragma once

// Text maps of grids, baked by the tool into a grid builder's cells.
//
// One character per cell, rows from the top down ('.' empty, '1' to '9' a
// cell kind at its anchor; a two-cell piece's partner cell is a '.'). A blank
// line ends the rows; each line after it is a legend entry "<letter> <value>":
// the letter marks an empty cell whose value (a placed object's index, >= 0)
// is that number.

#include <string>
#include <vector>

struct GridMapSource
{
    int width = 0, height = 0;
    // Per cell, x + y * width with row 0 at the top: the kind (0 empty) and
    // the value (-1 none).
    std::vector<int> kinds, values;
};

// The partner column offset of a kind's two-cell piece (0 for one-cell kinds),
// as the grid builder's footprints place it.
int GridKindPartnerOffset(int kind);

// Parses text (read from path, which messages name). False with error set
// ("path:line:column: ...") for a character that is no cell or legend letter,
// rows of different lengths, a partner that is not '.' or off the map, a
// partner two pieces share, a malformed legend line and a map without rows.
bool ParseGridMap(const std::string& path, const std::string& text, GridMapSource& map, std::string& error);
