#pragma once

// Precomputed visibility data of a level: which static renderers and which
// target cells can be seen from which view cell, as a bit matrix, with a split
// tree that maps a position to its view cell and one that maps a box to the
// target cells it touches. The scene decodes the level's "m_PVSData" once when
// it wakes up and then answers culling queries from the decoded block in place.
//
// The encoded form is one bit stream, least significant bit of each byte
// first, with no alignment between fields: a header of counts, the row map
// (view cell -> matrix row), the column map (object or target index -> matrix
// column), the object map (static object -> position in the scene's static
// renderer array), the matrix as a quadtree of code-tree-compressed symbols,
// the bounds of the space the view tree covers, and the two split trees.
//
// The decoder trusts nothing in the stream: every map entry must address the
// matrix, every object-map entry a slot of the static array no other entry
// names (so there are never more objects than slots, nor more than the data's
// entries can hold: entries of no bits name one object at most), every tree
// child its own tree (each node reached at most once from the root, so walks
// end), and no field may run past the end of the bytes. Data that breaks one
// of these is refused as a whole with a reason; the caller culls without
// visibility data.
//
// Main thread; the decoded block is read-only after decoding.

#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/SerializeTypes.h"

#include <cstddef>
#include <memory>
#include <string>

// The only version of the encoded data this player reads.
const UInt32 kPVSDataVersion = 5;

// The largest decoded block accepted, in bytes. The quadtree can describe a
// huge matrix in a few bytes, so the counts alone must not decide how much is
// allocated and filled.
const size_t kPVSMaxDecodedBytes = 16u * 1024u * 1024u;

// The counts at the start of the encoded data.
struct PVSHeader
{
    UInt32 version = 0;
    UInt32 width = 0;           // W: matrix columns
    UInt32 height = 0;          // H: matrix rows
    UInt32 columnCount = 0;     // C: column-map entries (objects and targets)
    UInt32 rowCount = 0;        // R: row-map entries (view cells)
    UInt32 objectCount = 0;     // N: static objects
    UInt32 viewNodeCount = 0;   // V: view split-tree nodes
    UInt32 targetNodeCount = 0; // T: target split-tree nodes
};

// One split-tree node: three words. A leaf has axis bits 3 (word 0 =
// 0xC0000000) and its cell or target index in word 1; an internal node keeps
// its axis (0 x, 1 y, 2 z) in the top two bits of word 0 with the first child
// below, the second child in word 1, and splits at coordinate -m_Offset: the
// first child covers coordinate + m_Offset <= 0.
struct PVSSplitNode
{
    UInt32 m_AxisAndFirstChild;
    UInt32 m_SecondChild;
    float m_Offset;

    static const UInt32 kLeaf = 3;

    UInt32 GetAxis() const { return m_AxisAndFirstChild >> 30; }
    bool IsLeaf() const { return GetAxis() == kLeaf; }
    UInt32 GetFirstChild() const { return m_AxisAndFirstChild & 0x3FFFFFFFu; }
    UInt32 GetSecondChild() const { return m_SecondChild; }
    // A leaf's view cell or target index.
    SInt32 GetIndex() const { return static_cast<SInt32>(m_SecondChild); }
};

// The decoded data: this record followed by its arrays in the same block.
struct PVSVisibilityData
{
    UInt32 m_Width;
    UInt32 m_Height;
    UInt32 m_ColumnCount;
    UInt32 m_RowCount;
    UInt32 m_ObjectCount;
    UInt32 m_ViewNodeCount;
    UInt32 m_TargetNodeCount;
    // Nodes on the longest root-to-leaf path of the target tree.
    UInt32 m_TargetTreeDepth;

    SInt32* m_RowMap;             // R entries: matrix row of a view cell, -1 = none
    SInt32* m_ColumnMap;          // C entries: matrix column of an index, -1 = none
    PVSSplitNode* m_ViewTree;     // V nodes, root 0
    PVSSplitNode* m_TargetTree;   // T nodes, root 0; child 0 = no child
    SInt32* m_ObjectMap;          // N entries: position in the static renderer array
    UInt8* m_Matrix;              // W*H bits: (x, y) is bit x + y*W, bit k in byte k/8 at k%8
    Vector3f m_BoundsMin;         // the space the view tree covers
    Vector3f m_BoundsMax;
};

struct PVSFree
{
    void operator()(PVSVisibilityData* data) const;
};
typedef std::unique_ptr<PVSVisibilityData, PVSFree> PVSVisibilityDataPtr;

// Reads the header fields. False when the bytes end inside them.
bool PVSReadHeader(const UInt8* data, size_t size, PVSHeader& header);

// Bytes of the decoded block for the header's counts, or 0 when they would
// exceed kPVSMaxDecodedBytes.
size_t PVSComputeSize(const PVSHeader& header);

// Decodes a version-5 stream whose header is header into block (blockSize
// bytes from PVSComputeSize), checking every index as described above;
// staticObjectCount is the length of the static renderer array that the
// object map addresses. On failure returns false with the reason in error
// and leaves the block unusable.
bool PVSDecode(const UInt8* data, size_t size, const PVSHeader& header, size_t staticObjectCount, void* block, size_t blockSize, std::string& error);

enum PVSDecodeStatus
{
    kPVSDecoded,
    kPVSNoData,        // empty stream
    kPVSOtherVersion,  // not version 5: ignored, not an error
    kPVSMalformed,     // refused; the reason is in the error string
};

// The whole decode in one call: header, size, one allocation, PVSDecode.
// Null unless the status is kPVSDecoded.
PVSVisibilityDataPtr PVSDecodeStream(const UInt8* data, size_t size, size_t staticObjectCount, PVSDecodeStatus& status, std::string& error);

// ---- Queries on decoded data ----

// The view cell that contains position, or -1 when there is no view tree or
// the position lies outside the bounds (tested inclusively on every axis).
int PVSFindViewCell(const PVSVisibilityData& data, const Vector3f& position);

// Whether the object or target index can be seen from cell: false for indices
// or cells outside their maps and for unmapped entries.
bool PVSIsVisible(const PVSVisibilityData& data, int index, int cell);

// The static objects visible from cell, in object order, as positions in the
// static renderer array; from a cell outside 0 .. R-1 every object counts.
// out must hold PVSCountVisibleObjects(cell) entries; returns the number written.
int PVSCountVisibleObjects(const PVSVisibilityData& data, int cell);
int PVSGetVisibleObjects(const PVSVisibilityData& data, int cell, int* out);

// Whether a box (its corners) may be seen from cell through the target cells it
// touches. True when cell is outside 0 .. R-1, when either tree is empty or
// when the box is not inside the bounds, so that no box is hidden on doubt.
bool PVSIsBoxVisible(const PVSVisibilityData& data, int cell, const Vector3f& boxMin, const Vector3f& boxMax);
