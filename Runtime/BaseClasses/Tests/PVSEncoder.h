#pragma once

// Writes visibility data in the level's encoded form from a plain description,
// so that the decoder is tested against data we produce. The encoder writes
// whatever the description says, valid or not: tests make malformed data by
// describing it (an index outside its map, a tree child outside its tree) or by
// cutting the bytes.

#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/SerializeTypes.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace pvstest
{
// Appends values least significant bit first, bytes filled from bit 0.
class BitWriter
{
public:
    void WriteBit(bool bit)
    {
        if ((m_BitCount & 7u) == 0)
            m_Bytes.push_back(0);
        if (bit)
            m_Bytes.back() |= static_cast<UInt8>(1u << (m_BitCount & 7u));
        ++m_BitCount;
    }
    // bits 0 to 64; bits beyond 64 of value are zeros.
    void Write(UInt64 value, unsigned bits)
    {
        for (unsigned i = 0; i < bits; ++i)
            WriteBit(i < 64 && ((value >> i) & 1u) != 0);
    }
    void WriteFloat(float value)
    {
        UInt32 bits;
        std::memcpy(&bits, &value, sizeof(bits));
        Write(bits, 32);
    }
    const std::vector<UInt8>& Bytes() const { return m_Bytes; }
    UInt64 BitCount() const { return m_BitCount; }

private:
    std::vector<UInt8> m_Bytes;
    UInt64 m_BitCount = 0;
};

inline unsigned BitsFor(UInt64 value)
{
    return value == 0 ? 0u : static_cast<unsigned>(64 - std::countl_zero(value));
}

// One split-tree node as stored: a leaf with its index, or a split.
struct SplitNode
{
    bool leaf = true;
    UInt32 index = 0;
    UInt32 first = 0;
    UInt32 second = 0;
    UInt32 axis = 0;
    float offset = 0.0f;

    static SplitNode Leaf(UInt32 index)
    {
        SplitNode node;
        node.index = index;
        return node;
    }
    // The first child covers coordinate <= at, the second the rest (offset -at).
    static SplitNode Split(UInt32 axis, float at, UInt32 first, UInt32 second)
    {
        SplitNode node;
        node.leaf = false;
        node.axis = axis;
        node.offset = -at;
        node.first = first;
        node.second = second;
        return node;
    }
};

// A prefix-code tree over a sorted set of symbols, halves on each side; code
// bit 1 takes the first-written subtree.
class CodeTreeWriter
{
public:
    explicit CodeTreeWriter(std::vector<int> symbols)
    {
        std::sort(symbols.begin(), symbols.end());
        symbols.erase(std::unique(symbols.begin(), symbols.end()), symbols.end());
        m_Symbols = symbols;
    }

    // Pre-order: 1 and both subtrees for a split, 0 and the 8-bit symbol for a leaf.
    void WriteTree(BitWriter& out) { WriteNode(out, 0, m_Symbols.size(), {}); }
    void WriteSymbol(BitWriter& out, int symbol) const
    {
        for (bool bit : m_Codes.at(symbol))
            out.WriteBit(bit);
    }

private:
    void WriteNode(BitWriter& out, size_t lo, size_t hi, std::vector<bool> code)
    {
        if (hi - lo == 1)
        {
            out.WriteBit(false);
            out.Write(static_cast<UInt32>(m_Symbols[lo]), 8);
            m_Codes[m_Symbols[lo]] = code;
            return;
        }
        out.WriteBit(true);
        const size_t mid = lo + (hi - lo) / 2;
        std::vector<bool> firstCode = code;
        firstCode.push_back(true);
        WriteNode(out, lo, mid, firstCode);
        code.push_back(false);
        WriteNode(out, mid, hi, code);
    }

    std::vector<int> m_Symbols;
    std::map<int, std::vector<bool>> m_Codes;
};

// The description of one encoded stream.
struct PVSSource
{
    UInt32 version = 5;
    UInt32 width = 0;                 // matrix columns
    UInt32 height = 0;                // matrix rows
    std::vector<bool> matrix;         // width * height cells, (x, y) at x + y * width
    std::vector<SInt32> rowMap;       // view cell -> row, -1 absent
    std::vector<SInt32> columnMap;    // object or target index -> column, -1 absent
    std::vector<UInt32> objectMap;    // static object -> static array position
    Vector3f boundsMin;
    Vector3f boundsMax;
    std::vector<SplitNode> viewTree;
    std::vector<SplitNode> targetTree;

    // Field widths; 0 picks the smallest that holds the values.
    unsigned objectMapBits = 0;
    // Header counts that disagree with the lists above.
    std::optional<UInt32> objectCount;
    std::optional<UInt32> viewNodeCount;
    std::optional<UInt32> targetNodeCount;
    // Writes all three code trees even when a tree would decode only zeros.
    bool alwaysWriteCodeTrees = false;
    // Replaces the encoded matrix (trees and quadtree) with hand-written bits.
    std::function<void(BitWriter&)> matrixSection;

    void Resize(UInt32 columns, UInt32 rows)
    {
        width = columns;
        height = rows;
        matrix.assign(static_cast<size_t>(columns) * rows, false);
    }
    void Set(UInt32 x, UInt32 y, bool value = true) { matrix[x + static_cast<size_t>(y) * width] = value; }
    bool Get(UInt64 x, UInt64 y) const { return x < width && y < height && matrix[x + y * width]; }
};

namespace detail
{
struct QuadtreeSymbols
{
    const PVSSource& source;
    std::vector<std::pair<int, int>> symbols; // tree, symbol, in stream order

    // 0 clear, 1 every cell inside the matrix set, 2 mixed.
    int Classify(UInt64 x, UInt64 y, UInt64 side) const
    {
        bool anySet = false, anyClear = false;
        for (UInt64 j = y; j < std::min<UInt64>(y + side, source.height); ++j)
            for (UInt64 i = x; i < std::min<UInt64>(x + side, source.width); ++i)
                (source.Get(i, j) ? anySet : anyClear) = true;
        return anySet ? (anyClear ? 2 : 1) : 0;
    }

    void Block(UInt64 x, UInt64 y, UInt64 side)
    {
        if (x >= source.width || y >= source.height)
            return;
        if (side == 2)
        {
            int pattern = 0;
            for (int b = 0; b < 4; ++b)
                pattern |= source.Get(x + (b & 1), y + (b >> 1)) ? (1 << b) : 0;
            symbols.emplace_back(0, pattern);
            return;
        }
        const UInt64 half = side / 2;
        const UInt64 quadrants[4][2] = { { half, half }, { 0, half }, { half, 0 }, { 0, 0 } };
        int digits[4];
        int symbol = 0;
        for (int q = 3; q >= 0; --q)
        {
            const UInt64 qx = x + quadrants[q][0], qy = y + quadrants[q][1];
            digits[q] = (qx >= source.width || qy >= source.height) ? 0 : Classify(qx, qy, half);
            symbol = symbol * 3 + digits[q];
        }
        symbols.emplace_back(side == 4 ? 1 : 2, symbol);
        for (int q = 0; q < 4; ++q)
            if (digits[q] == 2)
                Block(x + quadrants[q][0], y + quadrants[q][1], half);
    }
};

inline void WriteIndexMap(BitWriter& out, const std::vector<SInt32>& map)
{
    UInt64 largest = 0;
    for (SInt32 v : map)
        if (v >= 0)
            largest = std::max<UInt64>(largest, static_cast<UInt32>(v));
    const unsigned bits = BitsFor(largest);
    out.Write(bits, 5);
    for (SInt32 v : map)
    {
        out.WriteBit(v >= 0);
        if (v >= 0)
            out.Write(static_cast<UInt32>(v), bits);
    }
}

inline void WriteSplitTree(BitWriter& out, const std::vector<SplitNode>& tree)
{
    for (const SplitNode& node : tree)
    {
        out.WriteBit(node.leaf);
        if (node.leaf)
        {
            out.Write(node.index, 32);
            continue;
        }
        out.Write(node.first, 32);
        out.Write(node.second, 32);
        out.Write(node.axis, 2);
        out.WriteFloat(node.offset);
    }
}
}

// The side of the quadtree's square for a width x height matrix.
inline UInt64 QuadtreeSide(UInt32 width, UInt32 height)
{
    UInt64 side = 2;
    while (side < std::max(width, height))
        side *= 2;
    return side;
}

// The matrix section of source: the three optional code trees, then the quadtree.
inline void WriteMatrix(BitWriter& out, const PVSSource& source)
{
    detail::QuadtreeSymbols walk{ source, {} };
    walk.Block(0, 0, QuadtreeSide(source.width, source.height));
    std::vector<int> perTree[3];
    for (const auto& [tree, symbol] : walk.symbols)
        perTree[tree].push_back(symbol);
    std::vector<CodeTreeWriter> writers;
    bool present[3];
    for (int t = 0; t < 3; ++t)
    {
        const bool onlyZeros = std::all_of(perTree[t].begin(), perTree[t].end(), [](int s) { return s == 0; });
        present[t] = source.alwaysWriteCodeTrees || !onlyZeros;
        if (perTree[t].empty())
            perTree[t].push_back(0);
        writers.emplace_back(perTree[t]);
        out.WriteBit(present[t]);
        if (present[t])
            writers[t].WriteTree(out);
    }
    for (const auto& [tree, symbol] : walk.symbols)
        if (present[tree])
            writers[tree].WriteSymbol(out, symbol);
}

inline std::vector<UInt8> EncodePVS(const PVSSource& source)
{
    BitWriter out;
    out.Write(0x51564E53u, 32); // read and ignored
    out.Write(source.version, 16);
    const UInt32 rows = static_cast<UInt32>(source.rowMap.size());
    const UInt32 columns = static_cast<UInt32>(source.columnMap.size());
    const unsigned countBits = BitsFor(std::max({ source.width, source.height, rows, columns }));
    out.Write(countBits, 5);
    out.Write(source.width, countBits);
    out.Write(source.height, countBits);
    out.Write(columns, countBits);
    out.Write(rows, countBits);
    out.Write(source.objectCount.value_or(static_cast<UInt32>(source.objectMap.size())), 32);
    out.Write(source.viewNodeCount.value_or(static_cast<UInt32>(source.viewTree.size())), 32);
    out.Write(0, 32); // reserved
    out.Write(source.targetNodeCount.value_or(static_cast<UInt32>(source.targetTree.size())), 32);

    detail::WriteIndexMap(out, source.rowMap);
    detail::WriteIndexMap(out, source.columnMap);

    UInt64 largest = 0;
    for (UInt32 v : source.objectMap)
        largest = std::max<UInt64>(largest, v);
    const unsigned objectBits = source.objectMapBits != 0 ? source.objectMapBits : BitsFor(largest);
    out.Write(objectBits, 6);
    for (UInt32 v : source.objectMap)
        out.Write(v, objectBits);

    if (static_cast<UInt64>(source.width) * source.height > 0)
    {
        if (source.matrixSection)
            source.matrixSection(out);
        else
            WriteMatrix(out, source);
    }

    for (int axis = 0; axis < 3; ++axis)
        out.WriteFloat(source.boundsMin[axis]);
    for (int axis = 0; axis < 3; ++axis)
        out.WriteFloat(source.boundsMax[axis]);
    detail::WriteSplitTree(out, source.viewTree);
    detail::WriteSplitTree(out, source.targetTree);
    return out.Bytes();
}
}
