/*
 * Turns a text map into one kind and one value per cell, stopping at the first thing that does not
 * fit with a message that gives its line and column. ParseGridMap splits the text at the first
 * empty line and reads the legend below it first, because letters in the rows are looked up there.
 * It then fills the cells and checks in a second pass that two-cell pieces have room, asking
 * GridKindPartnerOffset where a kind's other cell lies. The map is filled along the way, so its
 * contents count only when the result is true.
 */
#include "Tools/DataBuilder/GridMapSource.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <sstream>

namespace
{
std::string Where(const std::string& path, int line, int column)
{
    return path + ":" + std::to_string(line) + ":" + std::to_string(column) + ": ";
}

std::string Quoted(char c)
{
    // isprint needs the value of an unsigned char; a plain negative char would be undefined. A tab
    // shows as "character 9".
    if (std::isprint(static_cast<unsigned char>(c)))
        return std::string("'") + c + "'";
    std::ostringstream code;
    code << "character " << static_cast<int>(static_cast<unsigned char>(c));
    return code.str();
}
} // namespace

int GridKindPartnerOffset(int kind)
{
    // Kinds 4 and 9 reach one cell to the left, 5 and 8 one to the right.
    static const int kOffsets[10] = { 0, 0, 0, 0, -1, 1, 0, 0, 1, -1 };
    return kind >= 0 && kind < 10 ? kOffsets[kind] : 0;
}

bool ParseGridMap(const std::string& path, const std::string& text, GridMapSource& map, std::string& error)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
    {
        // Without this, a map with CRLF line ends would have no empty line to end its rows.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    size_t rowCount = 0;
    while (rowCount < lines.size() && !lines[rowCount].empty())
        ++rowCount;
    if (rowCount == 0)
    {
        error = Where(path, 1, 1) + "the map has no rows (its first line is empty)";
        return false;
    }

    std::map<char, int> legend;
    for (size_t i = rowCount + 1; i < lines.size(); ++i)
    {
        const std::string& line = lines[i];
        if (line.empty())
            continue;
        const int lineNumber = static_cast<int>(i) + 1;
        if (!std::isalpha(static_cast<unsigned char>(line[0])))
        {
            error = Where(path, lineNumber, 1) + "a legend entry starts with a letter, not " + Quoted(line[0]);
            return false;
        }
        size_t at = 1;
        while (at < line.size() && line[at] == ' ')
            ++at;
        size_t digits = at;
        while (digits < line.size() && std::isdigit(static_cast<unsigned char>(line[digits])))
            ++digits;
        // At least one space, then 1 to 9 digits up to the line's end; the limit of nine keeps
        // stoi within an int. For "A 12x" the digits stop at index 4, so the message points at
        // column 5, the x.
        if (at == 1 || digits == at || digits != line.size() || digits - at > 9)
        {
            error = Where(path, lineNumber, static_cast<int>(at == 1 ? 2 : digits + 1)) + "expected \"<letter> <value>\", the value a whole number from 0";
            return false;
        }
        if (!legend.emplace(line[0], std::stoi(line.substr(at))).second)
        {
            error = Where(path, lineNumber, 1) + "the legend gives " + Quoted(line[0]) + " twice";
            return false;
        }
    }

    map.width = static_cast<int>(lines[0].size());
    map.height = static_cast<int>(rowCount);
    map.kinds.assign(static_cast<size_t>(map.width) * map.height, 0);
    map.values.assign(map.kinds.size(), -1);
    std::vector<int> claimedBy(map.kinds.size(), -1);
    for (int y = 0; y < map.height; ++y)
    {
        const std::string& row = lines[y];
        if (static_cast<int>(row.size()) != map.width)
        {
            // Points at the first missing or surplus cell: with a first row of 5, a row of 3 gives
            // column 4 and a row of 7 column 6.
            error = Where(path, y + 1, std::min(static_cast<int>(row.size()), map.width) + 1) + "the row is " + std::to_string(row.size()) +
                    " cells wide, the first row " + std::to_string(map.width);
            return false;
        }
        for (int x = 0; x < map.width; ++x)
        {
            const char c = row[x];
            const size_t i = static_cast<size_t>(x) + static_cast<size_t>(y) * map.width;
            if (c == '.')
                continue;
            if (c >= '1' && c <= '9')
                map.kinds[i] = c - '0';
            else if (auto it = legend.find(c); it != legend.end())
                map.values[i] = it->second;
            else
            {
                error = Where(path, y + 1, x + 1) + Quoted(c) + " is no cell: use '.', '1' to '9' or a letter the legend gives";
                return false;
            }
        }
    }
    // Partners once every row is known to be whole.
    for (int y = 0; y < map.height; ++y)
    {
        for (int x = 0; x < map.width; ++x)
        {
            const size_t i = static_cast<size_t>(x) + static_cast<size_t>(y) * map.width;
            const int offset = GridKindPartnerOffset(map.kinds[i]);
            if (offset == 0)
                continue;
            const int px = x + offset;
            const std::string side = offset < 0 ? "left" : "right";
            if (px < 0 || px >= map.width)
            {
                error = Where(path, y + 1, x + 1) + "kind " + std::to_string(map.kinds[i]) + " covers the cell to its " + side + ", which is off the map";
                return false;
            }
            const size_t p = static_cast<size_t>(px) + static_cast<size_t>(y) * map.width;
            // The text is asked, not kinds, because a legend letter leaves its cell's kind at 0
            // and would pass for an empty cell.
            if (lines[y][px] != '.')
            {
                error = Where(path, y + 1, px + 1) + "kind " + std::to_string(map.kinds[i]) + " at column " + std::to_string(x + 1) +
                        " covers this cell, which must be '.', not " + Quoted(lines[y][px]);
                return false;
            }
            // In "5.4" both pieces reach for the middle cell: the 5 claims it with x 0, the 4 then
            // finds it taken, and columns 1 and 3 are named.
            if (claimedBy[p] >= 0)
            {
                error = Where(path, y + 1, px + 1) + "the pieces at columns " + std::to_string(claimedBy[p] + 1) + " and " + std::to_string(x + 1) +
                        " both cover this cell";
                return false;
            }
            claimedBy[p] = x;
        }
    }
    return true;
}
