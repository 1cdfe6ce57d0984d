#include "Runtime/BaseClasses/PVSVisibilityData.h"

#include "Runtime/Math/MathUtility.h"
#include "Runtime/Utilities/BaseAllocator.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace
{
// Reads the stream least significant bit first. A read past the end gives 0
// and sets the overrun flag, which the decoder checks; nothing is ever read
// beyond the bytes.
class BitReader
{
public:
    BitReader(const UInt8* data, size_t size) : m_Data(data), m_BitCount(static_cast<UInt64>(size) * 8u) {}

    bool ReadBit()
    {
        if (m_Position >= m_BitCount)
        {
            m_Overrun = true;
            return false;
        }
        const bool bit = ((m_Data[m_Position >> 3] >> (m_Position & 7u)) & 1u) != 0;
        ++m_Position;
        return bit;
    }

    // A value of bits bits (0 to 63), first bit read = bit 0; beyond 32 bits the
    // rest is consumed and dropped.
    UInt32 Read(unsigned bits)
    {
        if (bits > m_BitCount - m_Position)
        {
            m_Position = m_BitCount;
            m_Overrun = true;
            return 0;
        }
        UInt32 value = 0;
        const unsigned kept = std::min(bits, 32u);
        for (unsigned i = 0; i < kept; ++i)
        {
            const UInt64 p = m_Position + i;
            value |= static_cast<UInt32>((m_Data[p >> 3] >> (p & 7u)) & 1u) << i;
        }
        m_Position += bits;
        return value;
    }

    float ReadFloat()
    {
        const UInt32 bits = Read(32);
        float value;
        std::memcpy(&value, &bits, sizeof(value));
        return value;
    }

    bool Overrun() const { return m_Overrun; }
    UInt64 BitsLeft() const { return m_BitCount - m_Position; }

private:
    const UInt8* m_Data;
    UInt64 m_BitCount;
    UInt64 m_Position = 0;
    bool m_Overrun = false;
};

const char* const kEndsEarly = "the data end before all their fields";

bool ReadHeader(BitReader& reader, PVSHeader& header)
{
    reader.Read(32);
    header.version = reader.Read(16);
    const unsigned w = reader.Read(5);
    header.width = reader.Read(w);
    header.height = reader.Read(w);
    header.columnCount = reader.Read(w);
    header.rowCount = reader.Read(w);
    header.objectCount = reader.Read(32);
    header.viewNodeCount = reader.Read(32);
    reader.Read(32);
    header.targetNodeCount = reader.Read(32);
    return !reader.Overrun();
}

// A lower bound of the bits that the fields after the header take, so that a
// short stream is refused before its counts decide an allocation.
UInt64 MinimumBodyBits(const PVSHeader& header)
{
    const bool hasMatrix = static_cast<UInt64>(header.width) * header.height > 0;
    return 5u + UInt64(header.rowCount) + 5u + UInt64(header.columnCount) + 6u + (hasMatrix ? 3u : 0u) + 6u * 32u +
           33u * (UInt64(header.viewNodeCount) + UInt64(header.targetNodeCount));
}

struct BlockLayout
{
    size_t rowMap, columnMap, viewTree, targetTree, objectMap, matrix, total;
};

// Offsets of the arrays behind the record, all 4-byte aligned (the record's
// size is a multiple of its 8-byte alignment), the bit matrix last.
BlockLayout ComputeLayout(const PVSHeader& header, UInt64& total)
{
    BlockLayout layout{};
    UInt64 offset = sizeof(PVSVisibilityData);
    layout.rowMap = offset;
    offset += 4u * UInt64(header.rowCount);
    layout.columnMap = offset;
    offset += 4u * UInt64(header.columnCount);
    layout.viewTree = offset;
    offset += sizeof(PVSSplitNode) * UInt64(header.viewNodeCount);
    layout.targetTree = offset;
    offset += sizeof(PVSSplitNode) * UInt64(header.targetNodeCount);
    layout.objectMap = offset;
    offset += 4u * UInt64(header.objectCount);
    layout.matrix = offset;
    offset += (UInt64(header.width) * header.height + 7u) / 8u;
    total = offset;
    return layout;
}

// An index map of count entries; a present entry must lie below limit (the
// matrix side it addresses).
bool ReadIndexMap(BitReader& reader, UInt32 count, SInt32* map, UInt32 limit, const char* name, std::string& error)
{
    const unsigned bits = reader.Read(5);
    for (UInt32 i = 0; i < count; ++i)
    {
        if (!reader.ReadBit())
        {
            map[i] = -1;
            continue;
        }
        const UInt32 value = reader.Read(bits);
        if (reader.Overrun())
        {
            error = kEndsEarly;
            return false;
        }
        if (value >= limit)
        {
            error = Format("%s entry %u is %u, outside the matrix's %u", name, i, value, limit);
            return false;
        }
        map[i] = static_cast<SInt32>(value);
    }
    if (reader.Overrun())
    {
        error = kEndsEarly;
        return false;
    }
    return true;
}

// Steps over an index map of count entries (see ReadIndexMap).
void SkipIndexMap(BitReader& reader, UInt32 count)
{
    const unsigned bits = reader.Read(5);
    for (UInt32 i = 0; i < count && !reader.Overrun(); ++i)
    {
        if (reader.ReadBit())
            reader.Read(bits);
    }
}

// Whether objectCount entries of objectBits bits, the object map after the
// reader's position, are what a writer can produce: entries of no bits name
// one object at most (each names another slot of the static array), and all
// entries lie in the data.
bool ObjectMapFitsTheData(const BitReader& reader, UInt32 objectCount, unsigned objectBits, std::string& error)
{
    if (reader.Overrun())
    {
        error = kEndsEarly;
        return false;
    }
    if (objectBits == 0 && objectCount > 1)
    {
        error = Format("the object map's %u entries take no bits, so all name static renderer 0", objectCount);
        return false;
    }
    if (UInt64(objectCount) * objectBits > reader.BitsLeft())
    {
        error = kEndsEarly;
        return false;
    }
    return true;
}

// A prefix-code tree of at most 256 leaves, written in pre-order.
class CodeTree
{
public:
    static const int kMaxNodes = 511;

    // Reads the presence bit and the tree. False on a tree that is too large
    // or cut off by the end of the stream.
    bool Read(BitReader& reader)
    {
        m_Count = 0;
        m_Present = reader.ReadBit();
        if (!m_Present)
            return !reader.Overrun();
        return ReadNode(reader) >= 0 && !reader.Overrun();
    }

    // A tree that is absent decodes every symbol as 0; a code bit 1 takes the
    // first-written subtree. Ends at a leaf within the tree's depth.
    int Decode(BitReader& reader) const
    {
        if (!m_Present)
            return 0;
        int node = 0;
        while (!m_Nodes[node].leaf)
            node = reader.ReadBit() ? m_Nodes[node].first : m_Nodes[node].second;
        return m_Nodes[node].symbol;
    }

private:
    struct Node
    {
        bool leaf;
        UInt8 symbol;
        UInt16 first;
        UInt16 second;
    };

    int ReadNode(BitReader& reader)
    {
        if (m_Count >= kMaxNodes)
            return -1;
        const int index = m_Count++;
        Node& node = m_Nodes[index];
        node = Node{};
        if (!reader.ReadBit())
        {
            node.leaf = true;
            node.symbol = static_cast<UInt8>(reader.Read(8));
            return index;
        }
        // Both children are read before node is written again: m_Nodes never moves.
        const int first = ReadNode(reader);
        if (first < 0)
            return -1;
        const int second = ReadNode(reader);
        if (second < 0)
            return -1;
        m_Nodes[index].first = static_cast<UInt16>(first);
        m_Nodes[index].second = static_cast<UInt16>(second);
        return index;
    }

    Node m_Nodes[kMaxNodes];
    int m_Count = 0;
    bool m_Present = false;
};

// Sets the bits first .. first + count - 1 of the matrix.
void SetBitRun(UInt8* bits, UInt64 first, UInt64 count)
{
    while (count > 0 && (first & 7u) != 0)
    {
        bits[first >> 3] |= static_cast<UInt8>(1u << (first & 7u));
        ++first;
        --count;
    }
    if (count >= 8)
    {
        std::memset(bits + (first >> 3), 0xFF, count >> 3);
        first += count & ~UInt64(7);
        count &= 7u;
    }
    while (count > 0)
    {
        bits[first >> 3] |= static_cast<UInt8>(1u << (first & 7u));
        ++first;
        --count;
    }
}

struct MatrixDecoder
{
    BitReader& reader;
    const CodeTree* trees;
    UInt8* bits;
    UInt64 width;
    UInt64 height;

    // Every cell of the square (x, y, side) that lies inside the matrix.
    void SetSquare(UInt64 x, UInt64 y, UInt64 side)
    {
        if (x >= width || y >= height)
            return;
        const UInt64 columns = std::min(side, width - x);
        const UInt64 rowEnd = std::min(y + side, height);
        for (UInt64 row = y; row < rowEnd; ++row)
            SetBitRun(bits, row * width + x, columns);
    }

    // The block rule. Recursion halves side, so it is at most 31 deep.
    void DecodeBlock(UInt64 x, UInt64 y, UInt64 side)
    {
        if (x >= width || y >= height || reader.Overrun())
            return;
        const CodeTree& tree = trees[side == 2 ? 0 : (side == 4 ? 1 : 2)];
        int symbol = tree.Decode(reader);
        if (side == 2)
        {
            for (int b = 0; b < 4; ++b)
            {
                if (symbol & (1 << b))
                    SetSquare(x + (b & 1), y + (b >> 1), 1);
            }
            return;
        }
        const UInt64 half = side / 2;
        const UInt64 quadrants[4][2] = { { half, half }, { 0, half }, { half, 0 }, { 0, 0 } };
        for (int q = 0; q < 4; ++q)
        {
            const int digit = symbol % 3;
            symbol /= 3;
            if (digit == 1)
                SetSquare(x + quadrants[q][0], y + quadrants[q][1], half);
            else if (digit == 2)
                DecodeBlock(x + quadrants[q][0], y + quadrants[q][1], half);
        }
    }
};

bool ReadSplitTree(BitReader& reader, PVSSplitNode* nodes, UInt32 count, const char* name, std::string& error)
{
    for (UInt32 i = 0; i < count; ++i)
    {
        PVSSplitNode& node = nodes[i];
        if (reader.ReadBit())
        {
            node.m_AxisAndFirstChild = PVSSplitNode::kLeaf << 30;
            node.m_SecondChild = reader.Read(32);
            node.m_Offset = 0.0f;
        }
        else
        {
            const UInt32 first = reader.Read(32) & 0x3FFFFFFFu;
            const UInt32 second = reader.Read(32);
            const UInt32 axis = reader.Read(2);
            node.m_Offset = reader.ReadFloat();
            if (axis == PVSSplitNode::kLeaf && !reader.Overrun())
            {
                error = Format("%s node %u splits along no axis", name, i);
                return false;
            }
            node.m_AxisAndFirstChild = (axis << 30) | first;
            node.m_SecondChild = second;
        }
        if (reader.Overrun())
        {
            error = kEndsEarly;
            return false;
        }
    }
    return true;
}

// Every child must lie in the tree and no node may be reached twice from the
// root, so that every walk ends (and the target walk visits each node at most
// once). In the target tree child 0 means none; in the view tree it is the
// root, hence a loop. Also measures the depth.
bool CheckSplitTree(const PVSSplitNode* nodes, UInt32 count, bool zeroIsNoChild, const char* name, UInt32& depth, std::string& error)
{
    depth = 0;
    if (count == 0)
        return true;
    std::vector<bool> reached(count, false);
    std::vector<std::pair<UInt32, UInt32>> pending; // node, its depth
    reached[0] = true;
    pending.emplace_back(0u, 1u);
    while (!pending.empty())
    {
        const auto [index, level] = pending.back();
        pending.pop_back();
        depth = std::max(depth, level);
        const PVSSplitNode& node = nodes[index];
        if (node.IsLeaf())
            continue;
        const UInt32 children[2] = { node.GetFirstChild(), node.GetSecondChild() };
        for (UInt32 child : children)
        {
            if (zeroIsNoChild && child == 0)
                continue;
            if (child >= count)
            {
                error = Format("%s node %u has child %u outside its %u nodes", name, index, child, count);
                return false;
            }
            if (reached[child])
            {
                error = Format("%s node %u is reached twice", name, child);
                return false;
            }
            reached[child] = true;
            pending.emplace_back(child, level + 1);
        }
    }
    return true;
}
}

void PVSFree::operator()(PVSVisibilityData* data) const
{
    GetDefaultAllocator().Deallocate(data);
}

bool PVSReadHeader(const UInt8* data, size_t size, PVSHeader& header)
{
    BitReader reader(data, size);
    return ReadHeader(reader, header);
}

size_t PVSComputeSize(const PVSHeader& header)
{
    UInt64 total = 0;
    ComputeLayout(header, total);
    return total > kPVSMaxDecodedBytes ? 0 : static_cast<size_t>(total);
}

bool PVSDecode(const UInt8* data, size_t size, const PVSHeader& header, size_t staticObjectCount, void* block, size_t blockSize, std::string& error)
{
    UInt64 total = 0;
    const BlockLayout layout = ComputeLayout(header, total);
    if (header.version != kPVSDataVersion || total > blockSize || total > kPVSMaxDecodedBytes)
    {
        error = "the header does not fit the decoding block";
        return false;
    }

    BitReader reader(data, size);
    PVSHeader again;
    if (!ReadHeader(reader, again) || std::memcmp(&again, &header, sizeof(header)) != 0)
    {
        error = "the header does not match the data";
        return false;
    }

    UInt8* base = static_cast<UInt8*>(block);
    PVSVisibilityData& out = *new (block) PVSVisibilityData{};
    out.m_Width = header.width;
    out.m_Height = header.height;
    out.m_ColumnCount = header.columnCount;
    out.m_RowCount = header.rowCount;
    out.m_ObjectCount = header.objectCount;
    out.m_ViewNodeCount = header.viewNodeCount;
    out.m_TargetNodeCount = header.targetNodeCount;
    out.m_RowMap = reinterpret_cast<SInt32*>(base + layout.rowMap);
    out.m_ColumnMap = reinterpret_cast<SInt32*>(base + layout.columnMap);
    out.m_ViewTree = reinterpret_cast<PVSSplitNode*>(base + layout.viewTree);
    out.m_TargetTree = reinterpret_cast<PVSSplitNode*>(base + layout.targetTree);
    out.m_ObjectMap = reinterpret_cast<SInt32*>(base + layout.objectMap);
    out.m_Matrix = base + layout.matrix;

    if (!ReadIndexMap(reader, header.rowCount, out.m_RowMap, header.height, "row map", error))
        return false;
    if (!ReadIndexMap(reader, header.columnCount, out.m_ColumnMap, header.width, "column map", error))
        return false;

    // Each static object is one renderer of the static array: two entries on
    // one slot would hand that renderer to a visit twice, so no writer gives
    // two objects entries of no bits (both slot 0), and the entries must be in
    // the data. A header that claims millions of objects in entries of no bits
    // stays inside the decoded-size bound, yet every query from outside the
    // row map would walk them all: it is refused here, before any entry is
    // read and whatever the size of the static array.
    const unsigned objectBits = reader.Read(6);
    if (!ObjectMapFitsTheData(reader, header.objectCount, objectBits, error))
        return false;
    if (header.objectCount > staticObjectCount)
    {
        error = Format("the object map has %u entries for %zu static renderers", header.objectCount, staticObjectCount);
        return false;
    }
    std::vector<bool> taken(header.objectCount > 0 ? staticObjectCount : 0, false);
    for (UInt32 i = 0; i < header.objectCount; ++i)
    {
        const UInt32 position = reader.Read(objectBits);
        if (reader.Overrun())
        {
            error = kEndsEarly;
            return false;
        }
        if (position >= staticObjectCount || position > static_cast<UInt32>(INT_MAX))
        {
            error = Format("object map entry %u is %u, outside the %zu static renderers", i, position, staticObjectCount);
            return false;
        }
        if (taken[position])
        {
            error = Format("object map entry %u repeats static renderer %u", i, position);
            return false;
        }
        taken[position] = true;
        out.m_ObjectMap[i] = static_cast<SInt32>(position);
    }

    const UInt64 cells = UInt64(header.width) * header.height;
    std::memset(out.m_Matrix, 0, (cells + 7u) / 8u);
    if (cells > 0)
    {
        CodeTree trees[3];
        for (CodeTree& tree : trees)
        {
            if (!tree.Read(reader))
            {
                error = reader.Overrun() ? kEndsEarly : "a code tree has more than 256 leaves";
                return false;
            }
        }
        const UInt64 side = std::max<UInt64>(2u, NextPowerOfTwo(std::max(header.width, header.height)));
        MatrixDecoder matrix{ reader, trees, out.m_Matrix, header.width, header.height };
        matrix.DecodeBlock(0, 0, side);
        if (reader.Overrun())
        {
            error = kEndsEarly;
            return false;
        }
    }

    out.m_BoundsMin.x = reader.ReadFloat();
    out.m_BoundsMin.y = reader.ReadFloat();
    out.m_BoundsMin.z = reader.ReadFloat();
    out.m_BoundsMax.x = reader.ReadFloat();
    out.m_BoundsMax.y = reader.ReadFloat();
    out.m_BoundsMax.z = reader.ReadFloat();
    if (reader.Overrun())
    {
        error = kEndsEarly;
        return false;
    }

    UInt32 viewDepth = 0;
    if (!ReadSplitTree(reader, out.m_ViewTree, header.viewNodeCount, "view tree", error) ||
        !ReadSplitTree(reader, out.m_TargetTree, header.targetNodeCount, "target tree", error) ||
        !CheckSplitTree(out.m_ViewTree, header.viewNodeCount, false, "view tree", viewDepth, error) ||
        !CheckSplitTree(out.m_TargetTree, header.targetNodeCount, true, "target tree", out.m_TargetTreeDepth, error))
        return false;
    return true;
}

PVSVisibilityDataPtr PVSDecodeStream(const UInt8* data, size_t size, size_t staticObjectCount, PVSDecodeStatus& status, std::string& error)
{
    if (size == 0)
    {
        status = kPVSNoData;
        return nullptr;
    }
    status = kPVSMalformed;
    BitReader reader(data, size);
    PVSHeader header;
    if (!ReadHeader(reader, header))
    {
        error = kEndsEarly;
        return nullptr;
    }
    if (header.version != kPVSDataVersion)
    {
        status = kPVSOtherVersion;
        return nullptr;
    }
    if (MinimumBodyBits(header) > reader.BitsLeft())
    {
        error = kEndsEarly;
        return nullptr;
    }
    // The object map is judged before the block is allocated: a header can
    // claim a block near the size bound that its data could never fill.
    {
        BitReader ahead = reader;
        SkipIndexMap(ahead, header.rowCount);
        SkipIndexMap(ahead, header.columnCount);
        const unsigned objectBits = ahead.Read(6);
        if (!ObjectMapFitsTheData(ahead, header.objectCount, objectBits, error))
            return nullptr;
    }
    const size_t blockSize = PVSComputeSize(header);
    if (blockSize == 0)
    {
        error = Format("the decoded data would take more than %zu bytes", kPVSMaxDecodedBytes);
        return nullptr;
    }
    void* block = GetDefaultAllocator().Allocate(blockSize);
    if (block == nullptr)
    {
        error = Format("no memory for %zu bytes of decoded data", blockSize);
        return nullptr;
    }
    PVSVisibilityDataPtr decoded(static_cast<PVSVisibilityData*>(block));
    if (!PVSDecode(data, size, header, staticObjectCount, block, blockSize, error))
        return nullptr;
    status = kPVSDecoded;
    return decoded;
}

int PVSFindViewCell(const PVSVisibilityData& data, const Vector3f& position)
{
    if (data.m_ViewNodeCount == 0)
        return -1;
    for (int axis = 0; axis < 3; ++axis)
    {
        if (position[axis] < data.m_BoundsMin[axis] || position[axis] > data.m_BoundsMax[axis])
            return -1;
    }
    // The decoder proved the tree free of loops, so a leaf comes within V steps.
    UInt32 index = 0;
    for (UInt32 steps = 0; steps < data.m_ViewNodeCount; ++steps)
    {
        const PVSSplitNode& node = data.m_ViewTree[index];
        if (node.IsLeaf())
            return node.GetIndex();
        index = position[node.GetAxis()] + node.m_Offset <= 0.0f ? node.GetFirstChild() : node.GetSecondChild();
    }
    return -1;
}

bool PVSIsVisible(const PVSVisibilityData& data, int index, int cell)
{
    if (index < 0 || static_cast<UInt32>(index) >= data.m_ColumnCount || cell < 0 || static_cast<UInt32>(cell) >= data.m_RowCount)
        return false;
    const SInt32 column = data.m_ColumnMap[index];
    const SInt32 row = data.m_RowMap[cell];
    if (column < 0 || row < 0)
        return false;
    const UInt64 bit = UInt64(column) + UInt64(row) * data.m_Width;
    return ((data.m_Matrix[bit >> 3] >> (bit & 7u)) & 1u) != 0;
}

namespace
{
// Calls visible(i) for each static object i seen from a cell inside the row
// map, with the row looked up once; returns false for a cell outside it.
template<class Visible>
bool ForEachObjectSeenFrom(const PVSVisibilityData& data, int cell, Visible visible)
{
    if (cell < 0 || static_cast<UInt32>(cell) >= data.m_RowCount)
        return false;
    const SInt32 row = data.m_RowMap[cell];
    if (row < 0)
        return true;
    const UInt64 rowStart = UInt64(row) * data.m_Width;
    const UInt32 objects = std::min(data.m_ObjectCount, data.m_ColumnCount);
    for (UInt32 i = 0; i < objects; ++i)
    {
        const SInt32 column = data.m_ColumnMap[i];
        if (column < 0)
            continue;
        const UInt64 bit = rowStart + UInt64(column);
        if ((data.m_Matrix[bit >> 3] >> (bit & 7u)) & 1u)
            visible(i);
    }
    return true;
}
}

int PVSCountVisibleObjects(const PVSVisibilityData& data, int cell)
{
    int count = 0;
    if (!ForEachObjectSeenFrom(data, cell, [&count](UInt32) { ++count; }))
        return static_cast<int>(data.m_ObjectCount);
    return count;
}

int PVSGetVisibleObjects(const PVSVisibilityData& data, int cell, int* out)
{
    int count = 0;
    if (!ForEachObjectSeenFrom(data, cell, [&](UInt32 i) { out[count++] = data.m_ObjectMap[i]; }))
    {
        for (UInt32 i = 0; i < data.m_ObjectCount; ++i)
            out[count++] = data.m_ObjectMap[i];
    }
    return count;
}

bool PVSIsBoxVisible(const PVSVisibilityData& data, int cell, const Vector3f& boxMin, const Vector3f& boxMax)
{
    if (cell < 0 || static_cast<UInt32>(cell) >= data.m_RowCount || data.m_ViewNodeCount == 0 || data.m_TargetNodeCount == 0)
        return true;
    for (int axis = 0; axis < 3; ++axis)
    {
        if (boxMin[axis] < data.m_BoundsMin[axis] || boxMax[axis] > data.m_BoundsMax[axis])
            return true;
    }
    const Vector3f center = boxMax * 0.5f + boxMin * 0.5f;
    const Vector3f extent = boxMax - center;

    // Depth-first over the target cells the box touches, first children first;
    // the pending second children never outnumber the tree's depth.
    UInt32 local[64];
    std::vector<UInt32> heap;
    UInt32* pending = local;
    if (data.m_TargetTreeDepth > 64)
    {
        heap.resize(data.m_TargetTreeDepth);
        pending = heap.data();
    }
    UInt32 pendingCount = 0;
    UInt32 index = 0;
    for (;;)
    {
        const PVSSplitNode& node = data.m_TargetTree[index];
        bool descend = false;
        if (node.IsLeaf())
        {
            if (PVSIsVisible(data, node.GetIndex(), cell))
                return true;
        }
        else
        {
            const int axis = static_cast<int>(node.GetAxis());
            const float d = center[axis] + node.m_Offset;
            const UInt32 first = node.GetFirstChild();
            const UInt32 second = node.GetSecondChild();
            const bool takeFirst = d < extent[axis] && first != 0;
            const bool takeSecond = d > -extent[axis] && second != 0;
            if (takeFirst && takeSecond)
                pending[pendingCount++] = second;
            if (takeFirst || takeSecond)
            {
                index = takeFirst ? first : second;
                descend = true;
            }
        }
        if (!descend)
        {
            if (pendingCount == 0)
                return false;
            index = pending[--pendingCount];
        }
    }
}
