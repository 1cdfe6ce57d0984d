/*
 * Tests the visibility-data decoder mainly by round trip: a PVSSource describes a matrix, its maps
 * and its split trees, EncodePVS turns that into bytes, and Decode passes them to PVSDecodeStream
 * and keeps the status, error text and decoded block together. The queries are then compared with
 * answers worked out from the description, so the encoder's bit layout and the decoder's must
 * change together. StraightMaps supplies the plain starting point, and tests that care about maps,
 * trees or field widths replace just those parts. Refused data are checked by status and mostly by
 * their exact error text, which makes the wording and the order of the decoder's checks part of
 * what is tested. The tests share no state; each builds its own source.
 */
#include "Runtime/BaseClasses/PVSVisibilityData.h"
#include "Runtime/BaseClasses/Tests/PVSEncoder.h"
#include "Runtime/Utilities/File.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pvstest::PVSVisibilityDataTests
{

namespace
{
struct Decoded
{
    // Starts as a failure, so a decoder that returned without setting a status could not pass for
    // a success.
    PVSDecodeStatus status = kPVSMalformed;
    std::string error;
    // Null when the data are refused, so tests assert the status before they dereference it.
    PVSVisibilityDataPtr data;
};

// staticObjectCount is the exclusive upper limit for object map positions. The default of 1000 is
// far above the positions used by tests that leave it out, so only tests that pass a small count
// come near that limit.
Decoded Decode(const std::vector<UInt8>& bytes, size_t staticObjectCount = 1000)
{
    Decoded result;
    result.data = PVSDecodeStream(bytes.data(), bytes.size(), staticObjectCount, result.status, result.error);
    return result;
}

// A matrix with one row per view cell and one column per index, mapped straight.
PVSSource StraightMaps(UInt32 columns, UInt32 rows)
{
    // The object map and both split trees stay empty and the matrix starts all clear. With index i
    // on column i and cell j on row j, PVSIsVisible(data, x, y) reads matrix cell (x, y) itself,
    // which SameMatrix relies on.
    PVSSource source;
    source.Resize(columns, rows);
    for (UInt32 i = 0; i < columns; ++i)
        source.columnMap.push_back(static_cast<SInt32>(i));
    for (UInt32 i = 0; i < rows; ++i)
        source.rowMap.push_back(static_cast<SInt32>(i));
    source.boundsMin = Vector3f(-10, -10, -10);
    source.boundsMax = Vector3f(10, 10, 10);
    return source;
}

// Splits the bounds at x = 0 (view cells 0 and 1 on the low and high side) and
// the low side again at y = 5 (cell 0 below, cell 2 above).
std::vector<SplitNode> ThreeViewCells()
{
    // Children are positions in this list, not cell numbers: node 0 leads to nodes 1 and 2, and
    // node 1 to nodes 3 and 4. The point (-1, 7, 0) has x <= 0, so it goes to node 1; 7 > 5 then
    // takes it to node 4, the leaf of cell 2.
    return {
        SplitNode::Split(0, 0.0f, 1, 2),
        SplitNode::Split(1, 5.0f, 3, 4),
        SplitNode::Leaf(1),
        SplitNode::Leaf(0),
        SplitNode::Leaf(2),
    };
}

// Each pattern drives the quadtree differently. A full 5x2 matrix is a single side-8 symbol, 36:
// digit 1 for the two quadrants inside (9 + 27) and 0 for the two outside. The checkerboard is
// mixed all the way down, and each whole side-2 block gives pattern 6 (bits 1 and 2). The last
// cell alone tests the far edge, where clipping matters.
enum Fill
{
    kRandom,
    kAllSet,
    kAllClear,
    kChecker,
    kLastCell,
    kDiagonal,
};

void FillMatrix(PVSSource& source, Fill fill, UInt32 seed)
{
    // The product wraps at 32 bits before it is widened. The added 1 gives seed 0 a nonzero start,
    // and the same seed always yields the same matrix, so a failure can be repeated.
    UInt64 state = seed * 2654435761u + 1;
    for (UInt32 y = 0; y < source.height; ++y)
    {
        for (UInt32 x = 0; x < source.width; ++x)
        {
            // The state advances for each cell whatever the fill, though only kRandom reads it.
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            bool value = false;
            switch (fill)
            {
            // True when bits 40 and 41 are both zero, for about one cell in four. Higher bits are
            // used because the low bits of a generator modulo 2^64 repeat after short periods.
            case kRandom: value = ((state >> 40) & 3) == 0; break;
            case kAllSet: value = true; break;
            case kAllClear: value = false; break;
            case kChecker: value = ((x + y) & 1) != 0; break;
            case kLastCell: value = x + 1 == source.width && y + 1 == source.height; break;
            case kDiagonal: value = x == y; break;
            }
            source.Set(x, y, value);
        }
    }
}

// Whether the decoded matrix holds exactly source's cells, and nothing after them.
::testing::AssertionResult SameMatrix(const PVSSource& source, const PVSVisibilityData& data)
{
    // Passes x as the index and y as the view cell, so data must have been encoded with straight
    // maps; other maps would compare the wrong cells.
    for (UInt32 y = 0; y < source.height; ++y)
        for (UInt32 x = 0; x < source.width; ++x)
            if (PVSIsVisible(data, static_cast<int>(x), static_cast<int>(y)) != source.Get(x, y))
                return ::testing::AssertionFailure() << "cell (" << x << ", " << y << ")";
    const UInt64 cells = UInt64(source.width) * source.height;
    // Runs from the first bit after the matrix to the end of its last byte. A 3x3 matrix has 9
    // cells, so bits 9 to 15 must be clear; when the cell count is a multiple of 8 the loop does
    // nothing. Stray bits here would mean that a quadrant reaching past the matrix was filled
    // without clipping.
    for (UInt64 bit = cells; bit < (cells + 7) / 8 * 8; ++bit)
        if ((data.m_Matrix[bit >> 3] >> (bit & 7)) & 1)
            return ::testing::AssertionFailure() << "padding bit " << bit << " is set";
    return ::testing::AssertionSuccess();
}
}

TEST(PVSVisibilityData, EncodedMatricesDecodeCellForCell)
{
    // The sizes cover the smallest square (1x1 still uses side 2), exact powers of two, and shapes
    // whose square reaches well past the matrix: 33x1 needs side 64, so most of its quadrants lie
    // outside.
    const struct
    {
        UInt32 width, height;
    } sizes[] = { { 1, 1 }, { 2, 2 }, { 3, 3 }, { 5, 2 }, { 2, 5 }, { 4, 4 }, { 8, 8 }, { 17, 9 }, { 33, 1 }, { 1, 40 }, { 64, 64 } };
    const Fill fills[] = { kRandom, kAllSet, kAllClear, kChecker, kLastCell, kDiagonal };
    for (const auto& size : sizes)
    {
        for (Fill fill : fills)
        {
            for (bool allTrees : { false, true })
            {
                PVSSource source = StraightMaps(size.width, size.height);
                // The seed depends only on the size, so the runs with and without all code trees
                // encode the same matrix and must decode alike.
                FillMatrix(source, fill, size.width * 131 + size.height);
                // When false, a tree with nothing but zero symbols is written as one absent bit,
                // and its symbols take no bits. When true, the same symbols come with a tree, so
                // the decoder has to give the same result by both routes.
                source.alwaysWriteCodeTrees = allTrees;
                const Decoded decoded = Decode(EncodePVS(source));
                ASSERT_EQ(decoded.status, kPVSDecoded) << size.width << "x" << size.height << " fill " << fill << ": " << decoded.error;
                EXPECT_TRUE(SameMatrix(source, *decoded.data)) << size.width << "x" << size.height << " fill " << fill << (allTrees ? " with all trees" : "");
                EXPECT_EQ(decoded.data->m_Width, size.width);
                EXPECT_EQ(decoded.data->m_Height, size.height);
            }
        }
    }
}

TEST(PVSVisibilityData, QuadtreeCellsOutsideTheMatrixTakeNoBits)
{
    // Trees are written by hand here: a leaf alone decodes its symbol from no bits.
    auto leafTree = [](BitWriter& out, int symbol) {
        // A tree is its present bit followed by its nodes in pre-order; the next bit, 0, marks the
        // root itself as a leaf. Its code is empty, so each symbol taken from this tree costs
        // nothing in the stream.
        out.WriteBit(true); // present
        out.WriteBit(false);
        out.Write(static_cast<UInt32>(symbol), 8);
    };
    const struct
    {
        const char* name;
        UInt32 width, height;
        std::function<void(BitWriter&)> section;
        std::vector<std::pair<UInt32, UInt32>> expected;
    } cases[] = {
        { "3x3: one side-4 symbol, four side-2 patterns clipped to the matrix", 3, 3,
          [&](BitWriter& out) {
              // Trees are written in the order the decoder expects: side-2 patterns first, then
              // side-4 symbols, then those of larger squares. A 3x3 matrix has a side-4 root, so
              // the third tree is left absent.
              leafTree(out, 15); // every pattern bit
              // 2 + 2 * 3 + 2 * 9 + 2 * 27 = 80: each quadrant is mixed and sends the decoder down
              // to a side-2 pattern.
              leafTree(out, 80); // digits 2, 2, 2, 2
              out.WriteBit(false);
          },
          { { 0, 0 }, { 1, 0 }, { 2, 0 }, { 0, 1 }, { 1, 1 }, { 2, 1 }, { 0, 2 }, { 1, 2 }, { 2, 2 } } },
        { "3x3: symbol 40 fills the square inside the matrix", 3, 3,
          [&](BitWriter& out) {
              out.WriteBit(false);
              // 1 + 3 + 9 + 27 = 40: the quadrants are filled directly, without reading a pattern.
              leafTree(out, 40); // digits 1, 1, 1, 1
              out.WriteBit(false);
          },
          { { 0, 0 }, { 1, 0 }, { 2, 0 }, { 0, 1 }, { 1, 1 }, { 2, 1 }, { 0, 2 }, { 1, 2 }, { 2, 2 } } },
        { "3x3: quadrant digits in the order (h, h), (0, h), (h, 0), (0, 0)", 3, 3,
          [&](BitWriter& out) {
              out.WriteBit(false);
              // The first quadrant is the least significant base-3 digit. The symbol is 28, which
              // fills the square at (2, 2), of which only one cell is inside, and the one at (0,
              // 0).
              leafTree(out, 1 + 0 * 3 + 0 * 9 + 1 * 27); // quadrants (2, 2) and (0, 0)
              out.WriteBit(false);
          },
          { { 0, 0 }, { 1, 0 }, { 0, 1 }, { 1, 1 }, { 2, 2 } } },
        { "5x2: side 8, the quadrants at row 4 read nothing even with digit 2", 5, 2,
          [&](BitWriter& out) {
              out.WriteBit(false); // tree 0 absent
              // Tree 1: code 1 -> 40 (all set), code 0 -> 0.
              out.WriteBit(true);
              // A split, whose first-written subtree gets code 1 and whose second gets code 0.
              out.WriteBit(true);
              out.WriteBit(false);
              out.Write(40, 8);
              out.WriteBit(false);
              out.Write(0, 8);
              // All four side-4 quadrants are marked mixed, but those at (4, 4) and (0, 4) start
              // below the two rows and must be passed over. Exactly two code bits follow, so
              // reading one for a skipped quadrant would shift the rest.
              leafTree(out, 80); // tree 2: every quadrant by the block rule
              out.WriteBit(true);  // quadrant (4, 0): 40
              out.WriteBit(false); // quadrant (0, 0): 0
          },
          { { 4, 0 }, { 4, 1 } } },
    };
    for (const auto& c : cases)
    {
        PVSSource source = StraightMaps(c.width, c.height);
        source.matrixSection = c.section;
        // The tree comes after the matrix and the bounds with no alignment between them, so a
        // matrix that took one bit too many or too few would garble it. In the 5x2 case its leaf
        // for cell 2 has no entry in the two-row map, and the data still decode.
        source.viewTree = ThreeViewCells();
        const Decoded decoded = Decode(EncodePVS(source));
        ASSERT_EQ(decoded.status, kPVSDecoded) << c.name << ": " << decoded.error;
        PVSSource expected = StraightMaps(c.width, c.height);
        for (const auto& [x, y] : c.expected)
            expected.Set(x, y);
        EXPECT_TRUE(SameMatrix(expected, *decoded.data)) << c.name;
        // The fields after the matrix were read from the right place.
        EXPECT_EQ(decoded.data->m_BoundsMax, Vector3f(10, 10, 10)) << c.name;
        EXPECT_EQ(PVSFindViewCell(*decoded.data, Vector3f(-1, 7, 0)), 2) << c.name;
    }
}

TEST(PVSVisibilityData, MapsSendIndicesAndCellsToTheirColumnsAndRows)
{
    // Two rows, three columns; index 3 and cell 2 are unmapped.
    PVSSource source;
    source.Resize(3, 2);
    source.Set(0, 0);
    source.Set(2, 0);
    source.Set(1, 1);
    // The map lengths are separate from the matrix size: four indices share three columns, and
    // three cells share two rows. Index 2 from cell 0 goes to column 1, row 1, which is set; index
    // 2 from cell 1 goes to column 1, row 0, which is clear.
    source.columnMap = { 2, 0, 1, -1 };
    source.rowMap = { 1, 0, -1 };
    const Decoded decoded = Decode(EncodePVS(source));
    ASSERT_EQ(decoded.status, kPVSDecoded) << decoded.error;
    const PVSVisibilityData& data = *decoded.data;
    const struct
    {
        int index, cell;
        bool expected;
    } cases[] = {
        { 0, 0, false }, { 1, 0, false }, { 2, 0, true }, // row 1: only column 1
        { 0, 1, true }, { 1, 1, true }, { 2, 1, false },  // row 0: columns 0 and 2
        { 3, 0, false }, { 3, 1, false },                 // unmapped column
        { 0, 2, false },                                  // unmapped row
        { -1, 0, false }, { 4, 0, false }, { 0, -1, false }, { 0, 3, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(PVSIsVisible(data, c.index, c.cell), c.expected) << "index " << c.index << " cell " << c.cell;
}

TEST(PVSVisibilityData, ViewCellsFollowTheSplitTreeInsideTheBounds)
{
    PVSSource source = StraightMaps(2, 3);
    source.viewTree = ThreeViewCells();
    const Decoded decoded = Decode(EncodePVS(source));
    ASSERT_EQ(decoded.status, kPVSDecoded) << decoded.error;
    // Both bounds are inclusive, and a point exactly on a split belongs to the first child. A
    // point outside the bounds gets -1 before the tree has any say.
    const struct
    {
        const char* name;
        Vector3f position;
        int expected;
    } cases[] = {
        { "low x, low y", Vector3f(-5, 0, 0), 0 },
        { "low x, high y", Vector3f(-5, 6, 0), 2 },
        { "high x", Vector3f(5, -9, 3), 1 },
        { "on the x split: first child", Vector3f(0, 0, 0), 0 },
        { "on the y split: first child", Vector3f(-1, 5, 0), 0 },
        { "on the maximum x", Vector3f(10, 0, 0), 1 },
        { "on the minimum corner", Vector3f(-10, -10, -10), 0 },
        { "beyond the maximum x", Vector3f(10.001f, 0, 0), -1 },
        { "below the minimum z", Vector3f(0, 0, -11), -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(PVSFindViewCell(*decoded.data, c.position), c.expected) << c.name;

    // With no view tree no position has a cell, even one in the middle of the bounds.
    PVSSource treeless = StraightMaps(2, 3);
    const Decoded noTree = Decode(EncodePVS(treeless));
    ASSERT_EQ(noTree.status, kPVSDecoded) << noTree.error;
    EXPECT_EQ(PVSFindViewCell(*noTree.data, Vector3f(0, 0, 0)), -1);
}

TEST(PVSVisibilityData, VisibleObjectsAreTheirStaticArrayPositionsInObjectOrder)
{
    // Objects 0..3 are columns 0..3; they sit at static positions 7, 2, 5, 0.
    PVSSource source = StraightMaps(4, 2);
    source.Set(0, 0);
    source.Set(2, 0);
    source.Set(3, 0);
    source.Set(1, 1);
    source.objectMap = { 7, 2, 5, 0 };
    // Eight static renderers make 7, the first entry of the object map, the highest position
    // allowed.
    const Decoded decoded = Decode(EncodePVS(source), 8);
    ASSERT_EQ(decoded.status, kPVSDecoded) << decoded.error;
    const struct
    {
        int cell;
        std::vector<int> expected;
    } cases[] = {
        { 0, { 7, 5, 0 } },
        { 1, { 2 } },
        { -1, { 7, 2, 5, 0 } }, // no cell: every object
        { 2, { 7, 2, 5, 0 } },
    };
    for (const auto& c : cases)
    {
        // The count has to come first: PVSGetVisibleObjects gets no buffer size, so the caller
        // must supply room for exactly what PVSCountVisibleObjects reports for the same cell. For
        // cell 0 that is 3, from objects 0, 2 and 3.
        const int count = PVSCountVisibleObjects(*decoded.data, c.cell);
        std::vector<int> visible(static_cast<size_t>(count));
        EXPECT_EQ(PVSGetVisibleObjects(*decoded.data, c.cell, visible.data()), count);
        EXPECT_EQ(visible, c.expected) << "cell " << c.cell;
    }
}

TEST(PVSVisibilityData, BoxesAreVisibleThroughAnyTargetCellTheyTouch)
{
    // Columns 0 and 1 are targets 0 (x <= 0) and 1 (x > 0, y <= 0); the part
    // x > 0, y > 0 has no target cell (child 0). Cell 0 sees target 0, cell 1
    // sees target 1.
    PVSSource source = StraightMaps(2, 2);
    source.Set(0, 0);
    source.Set(1, 1);
    source.viewTree = { SplitNode::Leaf(0) };
    // Child 0 can stand for "no target cell" because node 0 is the root and never a valid child.
    // The view tree has no such meaning for 0: there a child 0 is refused as a node reached twice.
    source.targetTree = {
        SplitNode::Split(0, 0.0f, 1, 2),
        SplitNode::Leaf(0),
        SplitNode::Split(1, 0.0f, 3, 0),
        SplitNode::Leaf(1),
    };
    const Decoded decoded = Decode(EncodePVS(source));
    ASSERT_EQ(decoded.status, kPVSDecoded) << decoded.error;
    const struct
    {
        const char* name;
        int cell;
        Vector3f min, max;
        bool expected;
    } cases[] = {
        { "in target 0, seen", 0, Vector3f(-5, -5, -1), Vector3f(-1, 5, 1), true },
        { "in target 0, unseen", 1, Vector3f(-5, -5, -1), Vector3f(-1, 5, 1), false },
        { "in target 1, seen", 1, Vector3f(1, -5, -1), Vector3f(5, -1, 1), true },
        { "in target 1, unseen", 0, Vector3f(1, -5, -1), Vector3f(5, -1, 1), false },
        { "across both targets", 0, Vector3f(-1, -5, -1), Vector3f(1, -1, 1), true },
        { "across both targets, from cell 1", 1, Vector3f(-1, -5, -1), Vector3f(1, -1, 1), true },
        { "only where no target is", 0, Vector3f(1, 1, -1), Vector3f(5, 5, 1), false },
        { "touching the split from the high side", 0, Vector3f(0, -5, -1), Vector3f(2, -1, 1), false },
        { "sticking out of the bounds", 1, Vector3f(-12, -5, -1), Vector3f(-1, 5, 1), true },
        { "no cell", -1, Vector3f(-5, -5, -1), Vector3f(-1, 5, 1), true },
        { "cell outside the row map", 2, Vector3f(-5, -5, -1), Vector3f(-1, 5, 1), true },
    };
    // A box takes the low side only if its minimum is strictly below the split, so one starting at
    // x = 0 misses target 0. Boxes leaving the bounds and cells without a row count as visible,
    // since the data cannot rule them out.
    for (const auto& c : cases)
        EXPECT_EQ(PVSIsBoxVisible(*decoded.data, c.cell, c.min, c.max), c.expected) << c.name;

    // Without a target tree nothing is hidden.
    source.targetTree.clear();
    const Decoded noTargets = Decode(EncodePVS(source));
    ASSERT_EQ(noTargets.status, kPVSDecoded) << noTargets.error;
    // The same box and cell are hidden in the table above while the target tree is present.
    EXPECT_TRUE(PVSIsBoxVisible(*noTargets.data, 1, Vector3f(-5, -5, -1), Vector3f(-1, 5, 1)));
}

TEST(PVSVisibilityData, DeepTargetTreesAreWalkedWithoutRecursion)
{
    // A chain of 300 splits along x whose first children go deeper, each with a
    // leaf on its high side: split i at x = 9 - 0.05 i, leaf i covers
    // (9 - 0.05 i, 9 - 0.05 (i - 1)]. Only leaf 0 (x > 9) is visible, and it is
    // the last one a box across the whole chain comes to.
    const int kDepth = 300;
    PVSSource source = StraightMaps(kDepth + 1, 1);
    source.Set(0, 0);
    source.viewTree = { SplitNode::Leaf(0) };
    for (int i = 0; i < kDepth; ++i)
    {
        // Split i sits at node 2i with its leaf at 2i + 1, so the next split is node + 2. After
        // the last split that position is taken by the closing leaf, node 600.
        const UInt32 node = static_cast<UInt32>(source.targetTree.size());
        source.targetTree.push_back(SplitNode::Split(0, 9.0f - i * 0.05f, node + 2, node + 1));
        source.targetTree.push_back(SplitNode::Leaf(static_cast<UInt32>(i)));
    }
    source.targetTree.push_back(SplitNode::Leaf(kDepth));
    const Decoded decoded = Decode(EncodePVS(source));
    ASSERT_EQ(decoded.status, kPVSDecoded) << decoded.error;
    // Counts the nodes on the longest path: 300 splits and the leaf at the end.
    EXPECT_EQ(decoded.data->m_TargetTreeDepth, static_cast<UInt32>(kDepth + 1));
    EXPECT_TRUE(PVSIsBoxVisible(*decoded.data, 0, Vector3f(-9.5f, 0, 0), Vector3f(9.5f, 1, 1)));
    // This box ends at x = 8, short of leaf 0, so none of the target cells it touches is visible.
    EXPECT_FALSE(PVSIsBoxVisible(*decoded.data, 0, Vector3f(-9.5f, 0, 0), Vector3f(8, 1, 1)));
}

TEST(PVSVisibilityData, WideObjectMapFieldsKeepTheirFirst32Bits)
{
    PVSSource source = StraightMaps(3, 2);
    source.objectMap = { 3, 1, 4 };
    // Each entry carries 8 zero bits above its 32-bit value. The decoder must drop them from the
    // value yet still step over them, or the 24 extra bits would displace everything that follows;
    // the view cell lookup at the end checks that.
    source.objectMapBits = 40;
    source.viewTree = ThreeViewCells();
    const Decoded decoded = Decode(EncodePVS(source), 5);
    ASSERT_EQ(decoded.status, kPVSDecoded) << decoded.error;
    EXPECT_EQ(std::vector<int>(decoded.data->m_ObjectMap, decoded.data->m_ObjectMap + 3), (std::vector<int>{ 3, 1, 4 }));
    EXPECT_EQ(PVSFindViewCell(*decoded.data, Vector3f(3, 0, 0)), 1);
}

TEST(PVSVisibilityData, EmptyOrOtherVersionsAreNotUsed)
{
    // No bytes at all is a status of its own, distinct from malformed data.
    EXPECT_EQ(Decode({}).status, kPVSNoData);
    PVSSource source = StraightMaps(2, 2);
    source.version = 4;
    const Decoded old = Decode(EncodePVS(source));
    EXPECT_EQ(old.status, kPVSOtherVersion);
    EXPECT_EQ(old.data, nullptr);
    // Data in another format version are set aside rather than reported as broken, so no message
    // comes with the status.
    EXPECT_TRUE(old.error.empty());
}

TEST(PVSVisibilityData, EveryTruncationIsRefused)
{
    PVSSource source = StraightMaps(9, 5);
    FillMatrix(source, kRandom, 3);
    source.objectMap = { 0, 1, 2 };
    source.viewTree = ThreeViewCells();
    source.targetTree = { SplitNode::Split(0, 0.0f, 1, 2), SplitNode::Leaf(0), SplitNode::Leaf(1) };
    const std::vector<UInt8> bytes = EncodePVS(source);
    ASSERT_EQ(Decode(bytes).status, kPVSDecoded);
    // Starts at 1 because zero bytes mean no data. The writer adds a byte only when it has a bit
    // to put there, so even losing just the last byte cuts into the final field.
    for (size_t length = 1; length < bytes.size(); ++length)
    {
        // Exactly length bytes on the heap: a read past them is a sanitizer error.
        const std::vector<UInt8> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
        const Decoded decoded = Decode(cut);
        EXPECT_EQ(decoded.status, kPVSMalformed) << length << " bytes";
        EXPECT_EQ(decoded.error, "the data end before all their fields") << length << " bytes";
    }
}

TEST(PVSVisibilityData, BadIndicesAreRefusedWithTheirReason)
{
    const struct
    {
        const char* name;
        std::function<void(PVSSource&)> damage;
        const char* error;
    } cases[] = {
        { "row beyond the matrix", [](PVSSource& s) { s.rowMap[1] = 3; }, "row map entry 1 is 3, outside the matrix's 3" },
        { "column beyond the matrix", [](PVSSource& s) { s.columnMap[0] = 4; }, "column map entry 0 is 4, outside the matrix's 4" },
        { "object beyond the static array", [](PVSSource& s) { s.objectMap[2] = 6; }, "object map entry 2 is 6, outside the 6 static renderers" },
        { "object position of 32 bits", [](PVSSource& s) { s.objectMap[0] = 0xFFFFFFFFu; }, "object map entry 0 is 4294967295, outside the 6 static renderers" },
        { "two objects on one renderer", [](PVSSource& s) { s.objectMap[2] = 0; }, "object map entry 2 repeats static renderer 0" },
        { "object entries of no bits",
          [](PVSSource& s) {
              s.objectMap.clear();
              // The encoder sizes fields by the largest value in the list, and an empty list gives
              // 0 bits, while the header still claims two objects.
              s.objectCount = 2;
          },
          "the object map's 2 entries take no bits, so all name static renderer 0" },
        { "millions of objects in entries of no bits",
          [](PVSSource& s) {
              // Inside the decoded-size bound, but every query would walk them all.
              s.objectMap.clear();
              s.objectCount = 3670016; // as in a fuzzer find of 123 bytes
          },
          "the object map's 3670016 entries take no bits, so all name static renderer 0" },
        { "more object entries than the data hold",
          [](PVSSource& s) {
              // At one bit each the entries would need 125,000 bytes. The message shows that the
              // length is checked before the count is compared with the 6 static renderers.
              s.objectMap.clear();
              s.objectMapBits = 1;
              s.objectCount = 1000000;
          },
          "the data end before all their fields" },
        { "more objects than static renderers", [](PVSSource& s) { s.objectMap = { 0, 1, 2, 3, 4, 5, 1 }; },
          "the object map has 7 entries for 6 static renderers" },
        { "view child beyond the tree", [](PVSSource& s) { s.viewTree[1].second = 5; }, "view tree node 1 has child 5 outside its 5 nodes" },
        { "view child back to the root", [](PVSSource& s) { s.viewTree[1].first = 0; }, "view tree node 0 is reached twice" },
        { "view node its own child", [](PVSSource& s) { s.viewTree[1].second = 1; }, "view tree node 1 is reached twice" },
        { "target child shared by two parents", [](PVSSource& s) { s.targetTree[0].second = 1; }, "target tree node 1 is reached twice" },
        { "target child beyond the tree", [](PVSSource& s) { s.targetTree[0].first = 9; }, "target tree node 0 has child 9 outside its 3 nodes" },
        { "split along no axis", [](PVSSource& s) { s.viewTree[0].axis = 3; }, "view tree node 0 splits along no axis" },
        { "more view nodes than the data hold", [](PVSSource& s) { s.viewNodeCount = 1000000; }, "the data end before all their fields" },
        { "more target nodes than the data hold", [](PVSSource& s) { s.targetNodeCount = 1000000; }, "the data end before all their fields" },
        { "a matrix too large to decode",
          [](PVSSource& s) {
              // Counts only: the quadtree could fill it from a few bits.
              s.width = s.height = 1u << 16;
              // The matrix would take 2^32 bits, or 512 MiB. Width and height are set without
              // resizing the cell list, so this hand-written section, three absent trees, must
              // replace WriteMatrix, which would index far outside that list.
              s.matrixSection = [](BitWriter& out) { out.Write(0, 3); };
          },
          "the decoded data would take more than 16777216 bytes" },
        { "a code tree of 257 leaves", [](PVSSource& s) {
              s.matrixSection = [](BitWriter& out) {
                  out.WriteBit(true);
                  // Each round opens a split and closes its first child as a leaf, leaving the
                  // second child to the next round. The leaf after the loop is the 257th, one more
                  // than the values an 8-bit symbol can have.
                  for (int i = 0; i < 256; ++i)
                  {
                      out.WriteBit(true);
                      out.WriteBit(false);
                      out.Write(0, 8);
                  }
                  out.WriteBit(false);
                  out.Write(0, 8);
              };
          },
          "a code tree has more than 256 leaves" },
    };
    for (const auto& c : cases)
    {
        PVSSource source = StraightMaps(4, 3);
        FillMatrix(source, kChecker, 0);
        source.objectMap = { 0, 5, 2 };
        source.viewTree = ThreeViewCells();
        source.targetTree = { SplitNode::Split(2, 1.0f, 1, 2), SplitNode::Leaf(0), SplitNode::Leaf(1) };
        // The undamaged source must decode first, so that the refusal below can only come from the
        // damage.
        ASSERT_EQ(Decode(EncodePVS(source), 6).status, kPVSDecoded) << c.name;
        c.damage(source);
        const Decoded decoded = Decode(EncodePVS(source), 6);
        EXPECT_EQ(decoded.status, kPVSMalformed) << c.name;
        EXPECT_EQ(decoded.data, nullptr) << c.name;
        // Compares the whole text, including the entry or node number, so a case cannot pass by
        // being refused for another reason.
        EXPECT_EQ(decoded.error, c.error) << c.name;
    }
}

// A file of 122 bytes whose object map claims 3,670,016 objects in entries of
// no bits: a query from outside the row map once walked them all (11 s). It
// is refused from its own sizes, before its 14 MiB block is allocated, even
// beside a static array that could hold that many objects.
TEST(PVSVisibilityData, MillionsOfObjectsInEntriesOfNoBitsAreRefusedFromTheDataAlone)
{
    std::string file;
    ASSERT_TRUE(ReadWholeFile(file, QUARN_SOURCE_DIR "/Runtime/BaseClasses/Tests/Fixtures/pvs-millions-of-objects-in-no-bits.bin"));
    const std::vector<UInt8> bytes(file.begin(), file.end());
    // With 8 renderers the claimed count is also too large, and the text shows that the entry
    // width is judged first. With 3,670,016 the count would be acceptable, so only the entry width
    // can refuse the data.
    for (size_t staticObjectCount : { size_t(8), size_t(3670016) })
    {
        const Decoded decoded = Decode(bytes, staticObjectCount);
        EXPECT_EQ(decoded.status, kPVSMalformed) << staticObjectCount;
        EXPECT_EQ(decoded.data, nullptr) << staticObjectCount;
        EXPECT_EQ(decoded.error, "the object map's 3670016 entries take no bits, so all name static renderer 0") << staticObjectCount;
    }
}
} // namespace pvstest::PVSVisibilityDataTests
