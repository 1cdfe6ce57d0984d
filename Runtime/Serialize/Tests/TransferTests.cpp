/*
 * Checks the transfer layer that turns objects into byte streams and back: one templated Transfer
 * per type is run by writers, readers, a type tree generator and a reference remapper, and the
 * tests compare what these produce. Sample records are written to bytes, then read whole, in
 * blocks, byte-swapped, cut short or damaged. A record read back must equal the original, and a
 * truncated stream or an impossible count must fail with a logged report. A stream has to be read
 * with the options it was written with, and the test that installs persistent manager hooks takes
 * them out at its end.
 */
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/Serialize/FileCacher.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Serialize/Tests/SerializeFixture.h"
#include "Runtime/Utilities/Tests/LogCapture.h"
#include "cmake/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace TransferTests
{

namespace
{
// Counted in captured logs to tell a read stopped by the range check from one that failed for
// another reason.
const char* const kOutOfBounds = "[Position out of bounds!]";

// An engine class whose fields are the fixture's.
class FixtureObject : public Object
{
    DECLARE_OBJECT_CLASS(FixtureObject, Object, 190)
public:
    FixtureObject(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Base fields come first. m_Data is then transferred directly and not as a named field, so
        // its members sit at the top of the type tree, as m_Enabled and not m_Data.m_Enabled, and
        // the bytes of the bare data can be read as the object's stream.
        Super::Transfer(transfer);
        m_Data.Transfer(transfer);
    }
    SerializeFixtureData m_Data;

protected:
    // Not public, so an object cannot be a local or be deleted directly; tests release it with
    // DeleteObjectLowLevel.
    ~FixtureObject() override = default;
};
} // namespace

IMPLEMENT_OBJECT_CLASS(FixtureObject)

namespace
{
// Registers the class on the first call and then produces an instance by class ID. The caller owns
// the result and has to release it.
FixtureObject* MakeFixtureObject()
{
    static bool s_Registered = false;
    SetUpTestClassesOnce(s_Registered, [] { RegisterObjectClass<FixtureObject>(); }, kSetUpRegistryOnly);
    return static_cast<FixtureObject*>(Object::Produce(FixtureObject::GetClassIDStatic()));
}

// Rewrites a little-endian stream into the other byte order by walking the
// type tree that describes it: an independent check that the tree tells the
// stream's layout exactly (sizes, arrays, alignment).
class StreamSwapper
{
public:
    explicit StreamSwapper(std::vector<UInt8>& bytes) : m_Bytes(bytes) {}

    // Follows the stream with one cursor, m_Position, which each node moves past its own bytes.
    // The tree gives the shape and the stream gives the array counts, so the bytes from the cursor
    // on must still be little-endian when the call begins.
    void Walk(const TypeTree& node)
    {
        if (node.m_IsArray)
        {
            // An array node has its size first and one sample element last; the sample is walked
            // again for each stored element.
            const TypeTree& sizeNode = node.m_Children.front();
            const TypeTree& element = node.m_Children.back();
            SInt32 count;
            // The count must be read before Walk(sizeNode), which reverses it in place: 3 would
            // then read as 0x03000000.
            memcpy(&count, &m_Bytes.at(m_Position), 4);
            Walk(sizeNode);
            for (SInt32 i = 0; i < count; ++i)
                Walk(element);
        }
        else if (node.m_Children.empty())
        {
            const size_t size = static_cast<size_t>(node.m_ByteSize);
            // Single bytes have no order, so they are just stepped over, as is a leaf of another
            // size.
            if (size == 2 || size == 4)
                std::reverse(m_Bytes.begin() + m_Position, m_Bytes.begin() + m_Position + size);
            m_Position += size;
        }
        else
        {
            for (const TypeTree& child : node.m_Children)
                Walk(child);
        }
        // Padding comes after the node's whole content. A string of 5 characters at the start of a
        // stream ends at 4 + 5 = 9 and the next field starts at 12; a position already on a
        // multiple of 4 stays.
        if (node.m_MetaFlag & kAlignBytesFlag)
            m_Position = (m_Position + 3) & ~size_t(3);
    }
    size_t Position() const { return m_Position; }

private:
    std::vector<UInt8>& m_Bytes;
    size_t m_Position = 0;
};

// Logs each visited reference with the flags in force and answers with the ID plus 1000, so a
// rewritten reference can be told from an untouched one. Null stays null, as 1000 would make it
// refer to something.
struct RemapPlusThousand : GenerateIDFunctor
{
    int ProcessInstanceID(int instanceID, int metaFlags) override
    {
        seen.push_back({ instanceID, metaFlags });
        return instanceID == 0 ? 0 : instanceID + 1000;
    }
    std::vector<std::pair<int, int>> seen;
};
} // namespace

// Reading back must restore the value, and writing that value again must restore the bytes. The
// second step also covers padding, which comparing fields cannot see.
TEST(Transfer, WriteReadWriteIsByteIdentical)
{
    SerializeFixtureData original = MakeSampleFixture();
    std::vector<UInt8> first = WriteToBytes(original);
    // Past one 256-byte block of the in-memory store.
    EXPECT_GT(first.size(), 256u);

    SerializeFixtureData read;
    ASSERT_TRUE(ReadFromBytes(read, first));
    EXPECT_TRUE(read == original);
    EXPECT_EQ(first, WriteToBytes(read));

    // An empty record round-trips too (zero counts, empty strings).
    SerializeFixtureData empty;
    std::vector<UInt8> emptyBytes = WriteToBytes(empty);
    // Starts filled, so the read has to clear old content: arrays appended to instead of replaced
    // would fail the comparison.
    SerializeFixtureData readEmpty = MakeSampleFixture();
    ASSERT_TRUE(ReadFromBytes(readEmpty, emptyBytes));
    EXPECT_TRUE(readEmpty == empty);
}

namespace
{
// Fields with different alignment needs, few enough to spell out the stored bytes by hand.
struct Small
{
    DECLARE_SERIALIZE(Small)
    bool flag = true;
    std::string text = "abcde";
    std::vector<UInt8> bytes = { 9 };
    // A negative ID shows the sign bytes: -20 is 0xFFFFFFEC, stored as EC FF FF FF.
    PPtr<Object> target = PPtr<Object>::FromInstanceID(-20);
};
template<class TransferFunction>
void Small::Transfer(TransferFunction& transfer)
{
    TRANSFER(flag);
    // The bool takes one byte and the three padding bytes are asked for here. The string and the
    // byte vector pad their own ends.
    transfer.Align();
    TRANSFER(text);
    TRANSFER(bytes);
    TRANSFER(target);
}
} // namespace

TEST(Transfer, StoredFormOfFieldsIsExact)
{
    Small small;
    const std::vector<UInt8> bytes = WriteToBytes(small);
    // The fields start at 0, 4, 16 and 24, which makes 32 bytes in all.
    const std::vector<UInt8> expected = {
        1, 0, 0, 0,                         // bool, aligned
        5, 0, 0, 0, 'a', 'b', 'c', 'd', 'e', 0, 0, 0, // string: length, characters, aligned
        1, 0, 0, 0, 9, 0, 0, 0,             // byte vector: count, byte, aligned
        0xEC, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, // PPtr without file option: (instance ID, 0)
    };
    EXPECT_EQ(expected, bytes);
}

TEST(Transfer, ReadsAcrossBlockBoundariesOfEverySize)
{
    ScratchFolder folder;
    SerializeFixtureData original = MakeSampleFixture(3);
    const std::vector<UInt8> object = WriteToBytes(original);
    // Three objects side by side in one file; the middle one is read.
    std::vector<UInt8> file(object.size() + 200, 0xEE);
    // The object starts at 100 with filler of 0xEE on both sides, so a read that strays from the
    // range picks up wrong values instead of harmless zeros.
    std::copy(object.begin(), object.end(), file.begin() + 100);
    ASSERT_TRUE(WriteWholeFile(file.data(), static_cast<int>(file.size()), folder / "objects"));

    // With 4, a 4-byte number fills a block of its own; with 16, the object starts 4 bytes into
    // the seventh block (100 = 6 * 16 + 4); 60 is no power of two, so offsets found by masking
    // would go wrong.
    for (int blockSize : { 4, 16, 60, 256, 0x4000 })
    {
        FileCacherRead cache(folder / "objects", blockSize, 3);
        SerializeFixtureData read;
        EXPECT_TRUE(ReadFromStore(read, cache, 100, static_cast<int>(object.size()))) << blockSize;
        EXPECT_TRUE(read == original) << blockSize;
    }
}

namespace
{
// Arrays long enough to be read in chunks, each its own byte pattern.
struct LongArrays
{
    DECLARE_SERIALIZE(LongArrays)
    std::vector<SInt32> numbers;
    std::vector<Vector3f> points;
    std::vector<UInt8> bytes;
};
template<class TransferFunction>
void LongArrays::Transfer(TransferFunction& transfer)
{
    TRANSFER(numbers);
    TRANSFER(points);
    TRANSFER(bytes);
    transfer.Align();
}

// Builds 20012, 35988 and 20011 bytes of elements, 76024 bytes with counts and padding.
// Neighbouring elements differ, so a chunk that lands one element off breaks the comparison.
LongArrays MakeLongArrays()
{
    LongArrays arrays;
    for (int i = 0; i < 5003; ++i)
        arrays.numbers.push_back(i * 7919 - 100000);
    for (int i = 0; i < 2999; ++i)
        arrays.points.emplace_back(static_cast<float>(i) * 0.5f, -static_cast<float>(i), static_cast<float>(i % 13));
    for (int i = 0; i < 20011; ++i)
        arrays.bytes.push_back(static_cast<UInt8>(i * 31));
    return arrays;
}

bool operator==(const LongArrays& a, const LongArrays& b)
{
    return a.numbers == b.numbers && a.points == b.points && a.bytes == b.bytes;
}
} // namespace

// Arrays of many kilobytes cross blocks of every size and come out the
// same in both byte orders.
TEST(Transfer, LongArraysReadWholeAcrossBlocksAndByteOrders)
{
    ScratchFolder folder;
    const LongArrays original = MakeLongArrays();
    // A separate copy because Transfer is not const, even when it just writes.
    LongArrays written = original;
    const std::vector<UInt8> object = WriteToBytes(written);
    std::vector<UInt8> file(object.size() + 200, 0xEE);
    std::copy(object.begin(), object.end(), file.begin() + 100);
    ASSERT_TRUE(WriteWholeFile(file.data(), static_cast<int>(file.size()), folder / "long"));
    // At 0x4000 the object spans five blocks; at 0x100000 it fits in one.
    for (int blockSize : { 4, 60, 256, 0x4000, 0x100000 })
    {
        FileCacherRead cache(folder / "long", blockSize, 3);
        LongArrays read;
        EXPECT_TRUE(ReadFromStore(read, cache, 100, static_cast<int>(object.size()))) << blockSize;
        EXPECT_TRUE(read == original) << blockSize;
    }

    // In memory the arrays are copied from where the store holds them: in
    // one piece, inside one block or straddling two, at addresses aligned for
    // their elements or not.
    {
        std::vector<UInt8> memory = file;
        MemoryCacher cache(memory);
        LongArrays read;
        EXPECT_TRUE(ReadFromStore(read, cache, 100, static_cast<int>(object.size())));
        EXPECT_TRUE(read == original);
    }
    const int kBlock = MemoryCacherReadBlocks::kCacheSize;
    for (int shift : { 0, 1 })
    {
        // The second start leaves 30000 bytes in the first block. The points' data begins 4 +
        // 20012 + 4 = 20020 bytes into the object, so the boundary falls 9980 bytes into it, which
        // is 8 bytes into point 831: a single element is split between the blocks.
        for (int start : { 100, kBlock - 30000 })
        {
            SCOPED_TRACE(std::to_string(shift) + " bytes off, object at " + std::to_string(start));
            // Two blocks and one byte more, which the second block needs at its end when shift is
            // 1.
            std::vector<UInt8> storage(2 * static_cast<size_t>(kBlock) + 1, 0xEE);
            UInt8* blocks[2] = { storage.data() + shift, storage.data() + shift + kBlock };
            for (size_t i = 0; i < object.size(); ++i)
                blocks[(start + i) / kBlock][(start + i) % kBlock] = object[i];
            // The store ends right behind the object, so reading past it is out of range and not a
            // read of filler.
            MemoryCacherReadBlocks cache(blocks, start + static_cast<int>(object.size()));
            LongArrays read;
            EXPECT_TRUE(ReadFromStore(read, cache, start, static_cast<int>(object.size())));
            EXPECT_TRUE(read == original);
        }
    }

    // The other byte order: without the bytes every count and element is a
    // 4-byte unit, so reversing each unit makes the swapped stream.
    LongArrays numbersAndPoints = original;
    // An empty vector still stores its count of 0 as a 4-byte unit, so reversing units works to
    // the end of the 56012 bytes.
    numbersAndPoints.bytes.clear();
    std::vector<UInt8> swapped = WriteToBytes(numbersAndPoints);
    for (size_t i = 0; i + 4 <= swapped.size(); i += 4)
        std::reverse(swapped.begin() + static_cast<std::ptrdiff_t>(i), swapped.begin() + static_cast<std::ptrdiff_t>(i) + 4);
    LongArrays read;
    ASSERT_TRUE(ReadFromBytes(read, swapped, kSwapEndianess));
    EXPECT_TRUE(read == numbersAndPoints);
}

TEST(Transfer, ByteSwappedStreamsReadCorrectly)
{
    // The swapped stream is made from the type tree by StreamSwapper and not by a swapping writer,
    // so an error shared by writer and reader cannot hide.
    FixtureObject* object = MakeFixtureObject();
    object->m_Data = MakeSampleFixture();
    std::vector<UInt8> bytes = WriteToBytes(object->m_Data);

    TypeTree tree;
    GenerateObjectTypeTree(*object, tree);
    std::vector<UInt8> swapped = bytes;
    StreamSwapper swapper(swapped);
    swapper.Walk(tree);
    // The walk must end exactly behind the last byte; a missing field, a wrong size or a wrong
    // alignment flag in the tree would end it elsewhere.
    EXPECT_EQ(bytes.size(), swapper.Position());
    // If nothing had been reversed, the reads below would prove nothing about swapping.
    EXPECT_NE(bytes, swapped);

    SerializeFixtureData read;
    ASSERT_TRUE(ReadFromBytes(read, swapped, kSwapEndianess));
    EXPECT_TRUE(read == object->m_Data);

    // Through the object's swapped entry, as a file of the other byte order is read.
    FixtureObject* other = MakeFixtureObject();
    MemoryCacher cache(swapped);
    BinaryReadTransfer transfer(kSwapEndianess);
    transfer.Init(cache, 0, static_cast<int>(swapped.size()));
    other->TransferBinaryReadSwapped(transfer);
    // End gives the position reached, so this also checks that the whole stream was consumed.
    EXPECT_EQ(static_cast<int>(swapped.size()), transfer.End());
    EXPECT_TRUE(other->m_Data == object->m_Data);
    DeleteObjectLowLevel(object);
    DeleteObjectLowLevel(other);
}

TEST(Transfer, TypeTreeDescribesTheClass)
{
    FixtureObject* object = MakeFixtureObject();
    TypeTree tree;
    GenerateObjectTypeTree(*object, tree);
    EXPECT_EQ("Base", tree.m_Name);
    EXPECT_EQ("FixtureObject", tree.m_Type);
    EXPECT_EQ(3, tree.m_Version);
    // -1 stands for a size that varies, here because of the strings and arrays inside.
    EXPECT_EQ(-1, tree.m_ByteSize);
    EXPECT_EQ(0, tree.m_Index);

    // One expected node, found by its dotted path from the root. An array's content is described
    // by a single sample node called data.
    struct Node { const char* path; const char* type; int byteSize; int metaFlags; int isArray; };
    // Sizes add up where they are fixed (three floats make 12) and turn to -1 where an array lies
    // below. Alignment inside a node shows on it as kAnyChildUsesAlignBytesFlag, while a field's
    // reference flags, such as kStrongPPtrMask, are passed down to its children.
    const Node nodes[] = {
        { "m_Enabled", "bool", 1, kAlignBytesFlag, 0 },
        { "m_Layer", "UInt8", 1, 0, 0 },
        { "m_Letter", "char", 1, kAlignBytesFlag, 0 },
        { "m_Count", "int", 4, 0, 0 },
        { "m_Width", "SInt32", 4, 0, 0 },
        { "m_Mask", "UInt32", 4, kHideInEditorMask, 0 },
        { "m_Speed", "float", 4, 0, 0 },
        { "m_Name", "string", -1, kAnyChildUsesAlignBytesFlag, 0 },
        { "m_Name.Array", "Array", -1, kHideInEditorMask | kAlignBytesFlag, 1 },
        { "m_Name.Array.size", "SInt32", 4, kHideInEditorMask, 0 },
        { "m_Name.Array.data", "char", 1, kHideInEditorMask, 0 },
        { "m_Indices", "vector", -1, 0, 0 },
        { "m_Indices.Array.data", "int", 4, 0, 0 },
        { "m_Bytes", "vector", -1, kAnyChildUsesAlignBytesFlag, 0 },
        { "m_Bytes.Array", "Array", -1, kAlignBytesFlag, 1 },
        { "m_Bytes.Array.data", "UInt8", 1, 0, 0 },
        { "m_Tags.Array.data", "string", -1, kAnyChildUsesAlignBytesFlag, 0 },
        { "m_Path.Array.data", "FixtureWaypoint", -1, kAnyChildUsesAlignBytesFlag, 0 },
        { "m_Path.Array.data.m_Position", "FixturePoint", 12, 0, 0 },
        { "m_Path.Array.data.m_Anchor", "PPtr<Object>", 8, 0, 0 },
        { "m_Path.Array.data.m_Anchor.m_FileID", "SInt32", 4, kHideInEditorMask, 0 },
        { "m_Path.Array.data.m_Anchor.m_PathID", "SInt32", 4, kHideInEditorMask, 0 },
        { "m_Path.Array.data.m_Pause", "bool", 1, kAlignBytesFlag, 0 },
        { "m_Points", "vector", -1, 0, 0 },
        { "m_Points.Array.data.z", "float", 4, 0, 0 },
        { "m_Scores", "map", -1, kAnyChildUsesAlignBytesFlag, 0 },
        { "m_Scores.Array.data", "pair", -1, kAnyChildUsesAlignBytesFlag, 0 },
        { "m_Scores.Array.data.first", "string", -1, kAnyChildUsesAlignBytesFlag, 0 },
        { "m_Scores.Array.data.second", "int", 4, 0, 0 },
        { "m_Names.Array.data.first", "PPtr<Object>", 8, 0, 0 },
        { "m_Ids", "set", -1, 0, 0 },
        { "m_Ids.Array.data", "int", 4, 0, 0 },
        { "m_Pair", "pair", -1, kAnyChildUsesAlignBytesFlag, 0 },
        { "m_Target", "PPtr<Object>", 8, kStrongPPtrMask, 0 },
        { "m_Target.m_PathID", "SInt32", 4, kStrongPPtrMask | kHideInEditorMask, 0 },
        { "m_Children", "vector", -1, kClearMissingMask, 0 },
        { "m_Children.Array.data", "PPtr<Object>", 8, kClearMissingMask, 0 },
        { "m_Blob", "TypelessData", -1, kAlignBytesFlag, 1 },
        { "m_Blob.size", "SInt32", 4, 0, 0 },
        { "m_Blob.data", "UInt8", 1, 0, 0 },
        { "m_Origin", "FixturePoint", 12, 0, 0 },
    };
    for (const Node& n : nodes)
    {
        const TypeTree* node = GetTypeTreeChild(tree, n.path);
        ASSERT_NE(nullptr, node) << n.path;
        EXPECT_EQ(n.type, node->m_Type) << n.path;
        EXPECT_EQ(n.byteSize, node->m_ByteSize) << n.path;
        EXPECT_EQ(n.metaFlags, node->m_MetaFlag) << n.path;
        EXPECT_EQ(n.isArray, node->m_IsArray) << n.path;
    }
    // Direct children alone are counted; a field added to the fixture changes this number.
    EXPECT_EQ(21u, tree.m_Children.size());
    // Fields inside the object know their offset; sample elements do not.
    const int originOffset = static_cast<int>(reinterpret_cast<char*>(&object->m_Data.m_Origin) - reinterpret_cast<char*>(object));
    // Counted from the start of the object, not of m_Data.
    EXPECT_EQ(originOffset, GetTypeTreeChild(tree, "m_Origin")->m_ByteOffset);
    EXPECT_EQ(-1, GetTypeTreeChild(tree, "m_Path.Array.data.m_Tag")->m_ByteOffset);
    DeleteObjectLowLevel(object);
}

TEST(Transfer, RemapVisitsOnlyReferencesWithTheirFlags)
{
    FixtureObject* object = MakeFixtureObject();
    object->m_Data = MakeSampleFixture();
    const SerializeFixtureData before = object->m_Data;

    // The pass without applying comes first for a reason: if it changed a reference, the second
    // pass would see IDs raised by 1000 and miss the expected list.
    for (bool apply : { false, true })
    {
        RemapPlusThousand functor;
        PPtrRemapTransfer transfer(functor, apply);
        object->TransferPPtrRemap(transfer, kNoTransferFlags);
        // Flags pushed for a field must be popped again, or they would carry over to the fields
        // after it. One level without flags is what must remain.
        EXPECT_EQ(1u, transfer.GetMetaFlagDepth());
        EXPECT_EQ(0, transfer.GetMetaFlags());

        // Nine references in the order they are met. Null references are visited too, as the
        // second child shows.
        const std::vector<std::pair<int, int>> expected = {
            { 2, 0 }, { 4, 0 }, { 6, 0 },          // waypoint anchors
            { -12, 0 }, { 40, 0 },                 // map keys, in key order
            { 100, kStrongPPtrMask },               // the strong target
            { 102, kClearMissingMask }, { 0, kClearMissingMask }, { 104, kClearMissingMask },
        };
        EXPECT_EQ(expected, functor.seen) << apply;
    }
    EXPECT_EQ(1100, object->m_Data.m_Target.GetInstanceID());
    EXPECT_EQ(1102, object->m_Data.m_Children[0].GetInstanceID());
    EXPECT_EQ(0, object->m_Data.m_Children[1].GetInstanceID());
    EXPECT_EQ(1006, object->m_Data.m_Path[2].m_Anchor.GetInstanceID());
    // Map keys are visited through copies and stay as they were.
    EXPECT_EQ(before.m_Names, object->m_Data.m_Names);
    EXPECT_EQ(before.m_Name, object->m_Data.m_Name);

    // The referring field's flags are pushed around the whole object.
    RemapPlusThousand functor;
    // Uses a fresh functor, so its log starts empty. The object now holds the remapped IDs, which
    // is why just the flags are compared.
    PPtrRemapTransfer transfer(functor, false);
    object->TransferPPtrRemap(transfer, kMayDropMask);
    // Index 5 is the strong target, after three anchors and two map keys. Its own flag is combined
    // with the caller's, not replaced by it.
    EXPECT_EQ(kMayDropMask | kStrongPPtrMask, functor.seen[5].second);
    EXPECT_EQ(1u, transfer.GetMetaFlagDepth());
    DeleteObjectLowLevel(object);
}

namespace
{
// File 1 and path 5 give (1 + 1) * 1000 + 5 * 2 = 2010. Path 0 and files past 1 give null.
int FakeLocalToInstanceID(int fileID, int pathID)
{
    return pathID == 0 || fileID > 1 ? 0 : (fileID + 1) * 1000 + pathID * 2;
}
// The inverse for IDs of that form: 2010 gives file 2010 / 1000 - 1 = 1 and path 10 / 2 = 5. An
// odd ID or a path of 500 or more would not survive the round trip.
LocalObjectIdentifier FakeInstanceIDToLocal(int instanceID)
{
    return instanceID == 0 ? LocalObjectIdentifier{ 0, 0 } : LocalObjectIdentifier{ instanceID / 1000 - 1, (instanceID % 1000) / 2 };
}
} // namespace

TEST(Transfer, FileRelativeReferencesGoThroughThePersistentManager)
{
    PersistentManagerHooks hooks = {};
    hooks.localObjectIdentifierToInstanceID = &FakeLocalToInstanceID;
    hooks.instanceIDToLocalObjectIdentifier = &FakeInstanceIDToLocal;
    SetPersistentManagerHooks(&hooks);

    SerializeFixtureData data;
    data.m_Target = PPtr<Object>::FromInstanceID(2010);
    data.m_Children = { PPtr<Object>::FromInstanceID(1004), PPtr<Object>() };
    // With this option a reference is stored as (file ID, path ID): 2010 as (1, 5), 1004 as (0, 2)
    // and null as (0, 0).
    std::vector<UInt8> bytes = WriteToBytes(data, kReadWriteFromSerializedFile);
    SerializeFixtureData read;
    ASSERT_TRUE(ReadFromBytes(read, bytes, kReadWriteFromSerializedFile));
    EXPECT_EQ(2010, read.m_Target.GetInstanceID());
    EXPECT_EQ(1004, read.m_Children[0].GetInstanceID());
    EXPECT_EQ(0, read.m_Children[1].GetInstanceID());

    // Streams must be read with the options they were written with: a pair
    // written as (instance ID, 0) reads, file-relative, as path ID 0: null.
    std::vector<UInt8> plain = WriteToBytes(data);
    // The target's pair is (2010, 0) here. The read still succeeds, as the stream does not tell
    // which form was meant.
    ASSERT_TRUE(ReadFromBytes(read, plain, kReadWriteFromSerializedFile));
    EXPECT_EQ(0, read.m_Target.GetInstanceID());
    // Tests that run later must not resolve references through the fakes.
    SetPersistentManagerHooks(nullptr);
}

TEST(Transfer, TruncatedStreamsFailWithAReportAtEveryLength)
{
    SerializeFixtureData original = MakeSampleFixture();
    const std::vector<UInt8> bytes = WriteToBytes(original);
    // The full length is left out because it would succeed. Length 0 is included, so the very
    // first field must already be checked.
    for (size_t length = 0; length < bytes.size(); ++length)
    {
        std::vector<UInt8> prefix(bytes.begin(), bytes.begin() + length);
        LogCapture log;
        SerializeFixtureData read;
        EXPECT_FALSE(ReadFromBytes(read, prefix)) << length;
        EXPECT_GE(log.Count(kOutOfBounds), 1) << length;
    }
}

TEST(Transfer, HostileCountsAreRefusedBeforeAnythingIsSized)
{
    SerializeFixtureData original = MakeSampleFixture();
    const std::vector<UInt8> bytes = WriteToBytes(original);
    // The stream offsets of a few counts: the name's length, the index count, the path count.
    const size_t nameLength = 24;
    // The name's length is at 24, after two aligned groups of single bytes and four 4-byte numbers
    // (4 + 4 + 16). Then come the length itself and the characters padded to 12, so the index
    // count is at 40.
    const size_t indexCount = nameLength + 4 + 12;
    struct Case { const char* name; size_t offset; SInt32 value; };
    // The large values overflow in 32 bits: 28 + 0x7ffffff0 exceeds a signed position, and
    // 0x40000000 elements of 4 bytes make 2 to the power of 32, which wraps to 0. A check on the
    // wrapped number would let both pass.
    const Case cases[] = {
        { "string length past the end", nameLength, 0x7ffffff0 },
        { "negative string length", nameLength, -5 },
        { "element count past the end", indexCount, 0x40000000 },
        { "negative element count", indexCount, -1 },
    };
    SInt32 storedLength;
    // Makes sure the offsets still hit the counts; a field added in front of them stops the test
    // here instead of damaging something else.
    memcpy(&storedLength, &bytes[nameLength], 4);
    ASSERT_EQ(static_cast<SInt32>(original.m_Name.size()), storedLength);
    SInt32 storedCount;
    memcpy(&storedCount, &bytes[indexCount], 4);
    ASSERT_EQ(static_cast<SInt32>(original.m_Indices.size()), storedCount);

    for (const Case& c : cases)
    {
        std::vector<UInt8> hostile = bytes;
        memcpy(&hostile[c.offset], &c.value, 4);
        LogCapture log;
        SerializeFixtureData read;
        EXPECT_FALSE(ReadFromBytes(read, hostile)) << c.name;
        EXPECT_GE(log.Count(kOutOfBounds), 1) << c.name;
        EXPECT_LE(read.m_Name.size(), bytes.size()) << c.name;
        // Holds for the name cases too, because the read has already failed when it gets to the
        // indices.
        EXPECT_TRUE(read.m_Indices.empty()) << c.name;
    }
}

TEST(Transfer, DamagedBoolBytesReadAsTrue)
{
    SerializeFixtureData data;
    std::vector<UInt8> bytes = WriteToBytes(data);
    // m_Enabled is the first field, so byte 0 is its stored value. Writing the record again gives
    // 1 and not 0x7F, so the damage is not passed on.
    bytes[0] = 0x7F;
    SerializeFixtureData read;
    ASSERT_TRUE(ReadFromBytes(read, bytes));
    EXPECT_TRUE(read.m_Enabled);
    EXPECT_EQ(1, WriteToBytes(read)[0]);
}

namespace
{
// A growable array of points, optionally stored in a resource image.
struct ImageArrays
{
    DECLARE_SERIALIZE(ImageArrays)
    GrowableArray<FixturePoint> m_Stored;
    std::vector<int> m_After;
    // Names the image slot that m_Stored is read from; the last case below changes it to an empty
    // slot.
    ResourceImageGroup m_Group = kResourceImage;
};
template<class TransferFunction>
void ImageArrays::Transfer(TransferFunction& transfer)
{
    // The call is compiled for the reader alone. It has to come right before m_Stored, since the
    // selection is used up by that array and m_After is read in the ordinary way.
    if constexpr (std::is_same_v<TransferFunction, BinaryReadTransfer>)
        transfer.SelectResourceImage(m_Group);
    TRANSFER(m_Stored);
    TRANSFER(m_After);
}

// Builds the 16-byte stream for an ImageArrays whose first array lives in an image. The count is
// in elements, the offset in bytes from the start of the image.
std::vector<UInt8> ImageReference(UInt32 count, UInt32 offset)
{
    // ri_size, ri_offset, then an ordinary vector of one int.
    const UInt32 words[4] = { count, offset, 1, 42 };
    return std::vector<UInt8>(reinterpret_cast<const UInt8*>(words), reinterpret_cast<const UInt8*>(words + 4));
}
} // namespace

TEST(Transfer, ArraysCanLiveInAResourceImage)
{
    ScratchFolder folder;
    std::vector<FixturePoint> points = { { 1, 2, 3 }, { 4, 5, 6 }, { 7, 8, 9 } };
    // Eight bytes in front of the points make an ignored offset show. With 36 bytes of points the
    // image is 44 bytes long.
    std::vector<UInt8> imageBytes(8, 0);
    imageBytes.insert(imageBytes.end(), reinterpret_cast<UInt8*>(points.data()), reinterpret_cast<UInt8*>(points.data() + 3));
    ASSERT_TRUE(WriteWholeFile(imageBytes.data(), static_cast<int>(imageBytes.size()), folder / "f.resourceImage"));
    ResourceImage image(folder / "f.resourceImage", false);
    // Indexed by image group; the null slots are for groups without an image.
    ResourceImage* images[kNbResourceImages] = { nullptr, &image, nullptr };

    {
        std::vector<UInt8> stream = ImageReference(3, 8);
        MemoryCacher cache(stream);
        BinaryReadTransfer transfer(kNoTransferOptions, images);
        transfer.Init(cache, 0, 16);
        ImageArrays arrays;
        arrays.Transfer(transfer);
        EXPECT_EQ(16, transfer.End());
        ASSERT_FALSE(transfer.DidReadFail());
        // The elements are copied out of the image (which goes with its file);
        // the next array reads normally.
        EXPECT_TRUE(arrays.m_Stored.owns_data());
        EXPECT_EQ(points, std::vector<FixturePoint>(arrays.m_Stored.begin(), arrays.m_Stored.end()));
        EXPECT_EQ(std::vector<int>{ 42 }, arrays.m_After);
        EXPECT_EQ(nullptr, transfer.GetCachedReader().GetSelectedResourceImage());
    }
    {
        // A range outside the image is reported and leaves no count without storage.
        std::vector<UInt8> stream = ImageReference(3, 20);
        MemoryCacher cache(stream);
        BinaryReadTransfer transfer(kNoTransferOptions, images);
        transfer.Init(cache, 0, 16);
        LogCapture log;
        ImageArrays arrays;
        // Three points from offset 20 would end at 20 + 36 = 56, past the image's 44 bytes. The
        // array starts with one element, so an empty result shows that it was cleared.
        arrays.m_Stored.push_back({ 5, 5, 5 });
        arrays.Transfer(transfer);
        EXPECT_TRUE(arrays.m_Stored.empty());
        EXPECT_EQ(1, log.Count("couldn't be loaded!"));
        // The failed reference still takes up its two words, so the next field is read from the
        // right place.
        EXPECT_EQ(std::vector<int>{ 42 }, arrays.m_After);
    }
    {
        // An empty slot selects nothing: the array is read in its ordinary form.
        ImageArrays written;
        written.m_Stored.push_back({ 1, 1, 1 });
        written.m_After = { 3 };
        std::vector<UInt8> stream = WriteToBytes(written);
        MemoryCacher cache(stream);
        BinaryReadTransfer transfer(kNoTransferOptions, images);
        transfer.Init(cache, 0, static_cast<int>(stream.size()));
        ImageArrays arrays;
        // The stream was written without an image and holds its elements inline, so with this null
        // slot the reader must not take the first two words for a count and an offset.
        arrays.m_Group = kStreamingResourceImage;
        arrays.Transfer(transfer);
        EXPECT_FALSE(transfer.DidReadFail());
        EXPECT_TRUE(arrays.m_Stored.owns_data());
        EXPECT_EQ(1u, arrays.m_Stored.size());
        EXPECT_EQ(std::vector<int>{ 3 }, arrays.m_After);
    }
}
} // namespace TransferTests
