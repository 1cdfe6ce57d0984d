// The file format on its own: header and metadata rules, reading single
// objects, the object table, and the writer's output.
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/Tests/SerializedFileFixture.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/Tests/LogCapture.h"
#include "cmake/ScratchFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <functional>

namespace
{
// One entry of the object table as a test wants it stored. BuildFile writes it in 20 bytes, or in
// 24 with 64-bit identifiers, and checks nothing, so a case can state ranges, orders and classes
// that the reader has to refuse.
struct FixtureRecord
{
    // Kept in 64 bits so that a case can exceed the 32-bit range. With bigIdentifiers 0 just the
    // low half is written: 0x100000001 would come out as 1.
    SInt64 localID;
    // Counted from the start of the file, header included, so data directly behind the header
    // starts at 12. Records may name the same bytes, which several tests use to get many objects
    // out of one asset.
    SInt32 byteStart;
    SInt32 byteSize;
    SInt16 classID;
    // Defaults to a live object; a fifth value of 1 in the initializer marks a destroyed slot.
    SInt16 isDestroyed = 0;
};

// The format version decides how much of this is stored: the path in each version, the GUID and
// type from 5 on, the auxiliary path from 6 on. BuildFile drops the rest without notice.
struct FixtureExternal
{
    std::string auxiliaryPath;
    UInt32 guid[4] = {};
    SInt32 type = 0;
    std::string path;
};

// Every field of a file, written independently of SerializedFile's writer.
struct FixtureFile
{
    // Goes into the header and also picks the metadata fields BuildFile writes. A case that
    // damages just the header's number keeps the version 8 metadata behind it.
    UInt32 version = 8;
    // 0 leaves the metadata's numbers little-endian; another value swaps them, even the invalid 2.
    // The header stays big-endian either way, and objectData must already be in the matching
    // order.
    UInt8 byteOrder = 0;
    std::string versionString = SerializedFile::kEngineVersion;
    SInt32 target = 9;
    SInt32 typeTreeCount = 0;
    // Written as a field from version 7 on, but it sets the width of each record's localID in
    // every version. Below 7 a value other than 0 would widen the records with no field to tell
    // the reader.
    SInt32 bigIdentifiers = 0;
    std::vector<UInt8> objectData; // placed right after the header
    std::vector<FixtureRecord> records;
    std::vector<FixtureExternal> externals;
    std::string userInformation;     // version 5 to 7
    // With this off, a version 8 file stores userInformation in the checksum's place.
    bool checksum = true;            // version 8: the user information is the checksum
    // Added after the checksum is computed but counted in the metadata size, so these bytes are
    // inside the metadata and outside what the checksum covers.
    std::vector<UInt8> trailing;     // after the last field
    // Edits of the finished bytes.
    std::function<void(std::vector<UInt8>&)> damage;
};

// Appends values to a vector owned by the caller, which must outlive it. Put copies a value in the
// machine's own byte order, so the unswapped form is little-endian on a little-endian machine.
class Bytes
{
public:
    Bytes(std::vector<UInt8>& out, bool swap) : m_Out(out), m_Swap(swap) {}
    template<class T>
    void Put(T value)
    {
        if constexpr (sizeof(T) > 1)
            if (m_Swap)
                SwapEndianBytes(value);
        const UInt8* p = reinterpret_cast<const UInt8*>(&value);
        m_Out.insert(m_Out.end(), p, p + sizeof(T));
    }
    void PutString(const std::string& s)
    {
        // Strings carry no length, just a closing zero. A zero inside the string would end it
        // early for the reader and shift the fields behind it.
        m_Out.insert(m_Out.end(), s.begin(), s.end());
        m_Out.push_back(0);
    }

private:
    std::vector<UInt8>& m_Out;
    bool m_Swap;
};

// Overwrites four bytes in place, highest byte first, whatever the metadata's byte order: 8 at
// offset 8 gives 0, 0, 0, 8 in bytes 8 to 11. The vector must already reach offset + 4.
void PutBigEndian(std::vector<UInt8>& bytes, size_t offset, UInt32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<UInt8>(value >> (24 - 8 * i));
}

// Builds the metadata first, because its size must be known for the header, then joins 12 header
// bytes, the object data and the metadata at the very end. The header's sizes fit whatever the
// fixture says, and damage comes last, so a case breaks just what it names.
std::vector<UInt8> BuildFile(const FixtureFile& fixture)
{
    std::vector<UInt8> metadata;
    Bytes m(metadata, fixture.byteOrder != 0);
    m.Put<UInt8>(fixture.byteOrder);
    if (fixture.version >= 7)
        m.PutString(fixture.versionString);
    if (fixture.version >= 8)
        m.Put<SInt32>(fixture.target);
    m.Put<SInt32>(fixture.typeTreeCount);
    if (fixture.version >= 7)
        m.Put<SInt32>(fixture.bigIdentifiers);
    m.Put<SInt32>(static_cast<SInt32>(fixture.records.size()));
    for (const FixtureRecord& r : fixture.records)
    {
        if (fixture.bigIdentifiers != 0)
            m.Put<SInt64>(r.localID);
        else
            m.Put<SInt32>(static_cast<SInt32>(r.localID));
        m.Put<SInt32>(r.byteStart);
        m.Put<SInt32>(r.byteSize);
        // The class is stored twice, in 32 and in 16 bits. In the default file the table starts 25
        // bytes into the metadata (1 + 8 + 4 + 4 + 4 + 4) and this field 12 bytes into its record,
        // at 37, the byte that the checksum case flips.
        m.Put<SInt32>(r.classID);
        m.Put<SInt16>(r.classID);
        m.Put<SInt16>(r.isDestroyed);
    }
    m.Put<SInt32>(static_cast<SInt32>(fixture.externals.size()));
    for (const FixtureExternal& e : fixture.externals)
    {
        if (fixture.version >= 6)
            m.PutString(e.auxiliaryPath);
        if (fixture.version >= 5)
        {
            for (UInt32 word : e.guid)
                m.Put<UInt32>(word);
            m.Put<SInt32>(e.type);
        }
        m.PutString(e.path);
    }
    // The checksum covers the metadata bytes written so far, in their stored byte order. It has to
    // be the last field, as one written after it would not be covered.
    if (fixture.version >= 8 && fixture.checksum)
        m.PutString(SerializedFile::FormatMetadataChecksum(SerializedFile::ComputeMetadataChecksum(metadata.data(), metadata.size())));
    else if (fixture.version >= 5)
        m.PutString(fixture.userInformation);
    metadata.insert(metadata.end(), fixture.trailing.begin(), fixture.trailing.end());

    std::vector<UInt8> bytes(12, 0);
    bytes.insert(bytes.end(), fixture.objectData.begin(), fixture.objectData.end());
    bytes.insert(bytes.end(), metadata.begin(), metadata.end());
    PutBigEndian(bytes, 0, static_cast<UInt32>(metadata.size()));
    // Taken after all parts are joined. Damage that grows or shrinks the vector leaves this number
    // as it is, which is how the file size case gets its mismatch.
    PutBigEndian(bytes, 4, static_cast<UInt32>(bytes.size()));
    PutBigEndian(bytes, 8, fixture.version);
    // The checksum is already in the bytes here. Damage to version 8 metadata that is meant to get
    // past it has to call RepairMetadataChecksum itself.
    if (fixture.damage)
        fixture.damage(bytes);
    return bytes;
}

// An asset's data as a file stores it.
std::vector<UInt8> StoredBytes(Object& object, bool bigEndian)
{
    std::vector<UInt8> bytes;
    MemoryCacher cache(bytes);
    BinaryWriteTransfer transfer(kReadWriteFromSerializedFile | (bigEndian ? kSwapEndianess : 0));
    transfer.Begin(cache);
    object.TransferBinaryWrite(transfer);
    transfer.End();
    return bytes;
}

// Stores one asset in both byte orders before each test and then deletes the objects, so a test
// works from plain bytes and an object it finds later was loaded by the test itself.
class SerializedFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureFileFixtureClasses();
        FileFixtureAsset* asset = MakeFixtureAsset("crate", { 3, 1, 4 }, 2.5f);
        m_AssetBytes = StoredBytes(*asset, false);
        m_AssetBytesSwapped = StoredBytes(*asset, true);
        PersistentFixture::DeleteAllObjects();
    }
    void TearDown() override { PersistentFixture::DeleteAllObjects(); }

    // One asset at local ID 1, optionally in the other byte order.
    FixtureFile OneAsset(bool bigEndian = false) const
    {
        FixtureFile fixture;
        fixture.byteOrder = bigEndian ? 1 : 0;
        fixture.objectData = bigEndian ? m_AssetBytesSwapped : m_AssetBytes;
        // Offset 12 is the first byte behind the header, and the size reaches exactly to the
        // metadata, the farthest end the reader accepts.
        fixture.records.push_back({ 1, 12, static_cast<SInt32>(fixture.objectData.size()), FileFixtureAsset::GetClassIDStatic() });
        return fixture;
    }

    // The file is handed pointers into m_Blocks, so the blocks live in the fixture and outlast a
    // file local to the test. A second call replaces them; do not read from a file opened earlier
    // after that.
    bool Open(SerializedFile& file, const std::vector<UInt8>& bytes, int options = 0)
    {
        m_Blocks = std::make_unique<MemoryFile>(bytes);
        return file.InitializeReadFromMemory("test.assets", m_Blocks->Pointers(), static_cast<int>(bytes.size()), 0, options);
    }

    std::vector<UInt8> m_AssetBytes;
    std::vector<UInt8> m_AssetBytesSwapped;
    std::unique_ptr<MemoryFile> m_Blocks;
};
} // namespace

// Applies each case's edit to a file that would otherwise open, so a refusal can be put down to
// that edit. A refused file must log the expected reason once; a file that opens must log nothing.
TEST_F(SerializedFileTest, HeaderAndMetadataRules)
{
    const SInt16 asset = FileFixtureAsset::GetClassIDStatic();
    struct Case
    {
        const char* name;
        // Changes the fixture before it is built, so the header's sizes still fit the changed
        // content. Cases that need a wrong header field or a broken byte set damage instead.
        std::function<void(FixtureFile&)> edit;
        bool opens;
        const char* message; // part of the error, for files that do not open
    };
    // Some values sit right at a limit. A metadata size of file size - 11 would start the metadata
    // at byte 11, inside the 12-byte header. A start and a size of 0x7FFFFFF0 add up to
    // 0xFFFFFFE0, which is -32 in signed 32 bits and would slip under an upper limit if summed
    // that way.
    const std::vector<Case> cases = {
        { "valid version 8", [](FixtureFile&) {}, true, "" },
        { "big-endian metadata", [](FixtureFile& s) { s.byteOrder = 1; }, true, "" },
        { "file size differs from the stream", [](FixtureFile& s) { s.damage = [](std::vector<UInt8>& b) { b.push_back(0); }; }, false, "file size" },
        { "shorter than a header", [](FixtureFile& s) { s.damage = [](std::vector<UInt8>& b) { b.resize(11); }; }, false, "shorter than its header" },
        { "version 1", [](FixtureFile& s) { s.damage = [](std::vector<UInt8>& b) { PutBigEndian(b, 8, 1); }; }, false, "format version 1" },
        { "version 9", [](FixtureFile& s) { s.damage = [](std::vector<UInt8>& b) { PutBigEndian(b, 8, 9); }; }, false, "format version 9" },
        { "version 0 without objects", [](FixtureFile& s) { s.version = 0; s.records.clear(); }, true, "" },
        { "version 0 with objects", [](FixtureFile& s) { s.version = 0; }, false, "Invalid serialized file version" },
        { "version 7: a version string, no target", [](FixtureFile& s) { s.version = 7; s.userInformation = "made by hand"; }, true, "" },
        { "version 5 externals", [](FixtureFile& s) { s.version = 5; s.versionString.clear(); s.records.clear(); s.externals.push_back({ "", { 1, 2, 3, 4 }, 3, "shared.assets" }); }, true, "" },
        { "version 4 externals", [](FixtureFile& s) { s.version = 4; s.records.clear(); s.externals.push_back({ "", {}, 0, "other" }); }, true, "" },
        { "metadata size 0", [](FixtureFile& s) { s.damage = [](std::vector<UInt8>& b) { PutBigEndian(b, 0, 0); }; }, false, "metadata size is 0" },
        { "metadata size 0xFFFFFFFF", [](FixtureFile& s) { s.damage = [](std::vector<UInt8>& b) { PutBigEndian(b, 0, 0xFFFFFFFFu); }; }, false, "does not fit" },
        { "metadata over the header", [](FixtureFile& s) { s.damage = [](std::vector<UInt8>& b) { PutBigEndian(b, 0, static_cast<UInt32>(b.size() - 11)); }; }, false, "does not fit" },
        { "byte order 2", [](FixtureFile& s) { s.byteOrder = 2; }, false, "byte order is 2" },
        { "another build target", [](FixtureFile& s) { s.target = 5; }, false, "another build target" },
        { "type trees", [](FixtureFile& s) { s.typeTreeCount = 1; }, false, "type trees" },
        { "wrong engine version", [](FixtureFile& s) { s.versionString = "3.3.0f3"; }, false, "Expected version: 3.3.0f4. Actual version: 3.3.0f3." },
        { "data ends at the metadata", [](FixtureFile&) {}, true, "" },
        { "data one byte into the metadata", [](FixtureFile& s) { s.records[0].byteSize += 1; }, false, "does not lie between" },
        { "data inside the header", [](FixtureFile& s) { s.records[0].byteStart = 8; }, false, "does not lie between" },
        { "negative size", [](FixtureFile& s) { s.records[0].byteSize = -4; }, false, "does not lie between" },
        { "start and size overflow", [](FixtureFile& s) { s.records[0].byteStart = 0x7FFFFFF0; s.records[0].byteSize = 0x7FFFFFF0; }, false, "does not lie between" },
        { "unsorted identifiers", [asset](FixtureFile& s) { s.records.insert(s.records.begin(), { 5, 12, 0, asset }); }, false, "not sorted" },
        { "repeated identifier", [asset](FixtureFile& s) { s.records.push_back({ 1, 12, 0, asset }); }, false, "not sorted" },
        { "identifier 0", [](FixtureFile& s) { s.records[0].localID = 0; }, false, "local identifier 0" },
        { "64-bit identifiers", [](FixtureFile& s) { s.bigIdentifiers = 1; }, true, "" },
        { "64-bit identifier past 32 bits", [](FixtureFile& s) { s.bigIdentifiers = 1; s.records[0].localID = 0x100000001LL; }, false, "local identifier 4294967297" },
        { "unregistered class", [](FixtureFile& s) { s.records[0].classID = 189; }, false, "class ID 189" },
        { "class outside the registry", [](FixtureFile& s) { s.records[0].classID = -3; }, false, "class ID -3" },
        { "destroyed slot of an unknown class", [](FixtureFile& s) { s.records[0].classID = 189; s.records[0].isDestroyed = 1; }, true, "" },
        { "object count beyond the metadata", [](FixtureFile& s) { s.damage = [](std::vector<UInt8>& b) {
              const FileLayout l = ReadLayout(b);
              // The version string takes 8 bytes with its closing zero, so the object count lies 1
              // + 8 + 12 = 21 bytes into the metadata. A version string of another length would
              // move it.
              const size_t count = l.metadataStart + 1 + 8 + 12; // after byte order, version, target, trees, width
              // At 20 bytes a record, the 268435456 records claimed here would need more than 5
              // GB.
              PutBigEndian(b, count, 0x00000010); // 0x10000000 little-endian
              // Without the repair the file would be refused for its checksum, and the count would
              // not be what is tested.
              RepairMetadataChecksum(b); }; }, false, "object count" },
        { "external count beyond the metadata", [](FixtureFile& s) { s.records.clear(); s.damage = [](std::vector<UInt8>& b) {
              const FileLayout l = ReadLayout(b);
              // With no records the external count directly follows the object count, at 1 + 8 +
              // 16 = 25. The bytes FF FF FF 7F read little-endian as 0x7FFFFFFF, the largest
              // positive count.
              PutBigEndian(b, l.metadataStart + 1 + 8 + 16, 0xFFFFFF7F);
              RepairMetadataChecksum(b); }; }, false, "external reference count" },
        { "unterminated user information", [](FixtureFile& s) { s.version = 7; s.userInformation = "end"; s.damage = [](std::vector<UInt8>& b) { b.back() = 'x'; }; }, false, "user information" },
        { "unterminated external path", [](FixtureFile& s) { s.version = 4; s.records.clear(); s.externals.push_back({ "", {}, 0, "cut" }); s.damage = [](std::vector<UInt8>& b) { b.back() = 'x'; }; }, false, "external references" },
        { "checksum does not match", [](FixtureFile& s) { s.damage = [](std::vector<UInt8>& b) { b[ReadLayout(b).metadataStart + 37] ^= 1; }; }, false, "checksum" }, // the stored type ID
        { "checksum missing", [](FixtureFile& s) { s.checksum = false; s.userInformation = "no checksum"; }, false, "checksum" },
        { "bytes after the last field", [](FixtureFile& s) { s.trailing = { 0, 0 }; }, false, "follow its metadata" },
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FixtureFile fixture = OneAsset();
        c.edit(fixture);
        LogCapture log;
        SerializedFile file;
        EXPECT_EQ(c.opens, Open(file, BuildFile(fixture)));
        if (c.opens)
            EXPECT_EQ(0, log.Total());
        else
            EXPECT_EQ(1, log.Count(c.message)) << (log.Total() > 0 ? log.Take()[0] : std::string("nothing logged"));
    }
}

// Stores four records in each combination of identifier width and byte order, with a stride of 20
// or 24 bytes, and reads the table back through the file's queries.
TEST_F(SerializedFileTest, EveryRecordOfTheObjectTableIsReadInBothWidthsAndByteOrders)
{
    // Records after the first sit at the record size's stride: a wrong stride
    // or field offset shows in the identifiers, classes or slots of the later ones.
    const SInt16 asset = FileFixtureAsset::GetClassIDStatic();
    struct Case { const char* name; bool bigEndian; SInt32 bigIdentifiers; };
    const Case cases[] = {
        { "32-bit identifiers", false, 0 },
        { "64-bit identifiers", false, 1 },
        { "32-bit identifiers, big-endian", true, 0 },
        { "64-bit identifiers, big-endian", true, 1 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FixtureFile fixture = OneAsset(c.bigEndian);
        fixture.bigIdentifiers = c.bigIdentifiers;
        const SInt32 size = fixture.records[0].byteSize;
        fixture.records.push_back({ 2, 12, size, asset });
        // For a live object the unregistered class 189 would make the reader refuse the file. The
        // class must still be reported below, although the identifier is missing from the list.
        fixture.records.push_back({ 7, 12, 0, 189, 1 }); // a destroyed slot of an unknown class
        fixture.records.push_back({ 0x7FFFFFFF, 12, size, asset });
        LogCapture log;
        SerializedFile file;
        ASSERT_TRUE(Open(file, BuildFile(fixture)));
        std::vector<SInt32> ids;
        file.GetAllFileIDs(ids);
        EXPECT_EQ((std::vector<SInt32>{ 1, 2, 0x7FFFFFFF }), ids);
        EXPECT_EQ(189, file.GetClassID(7));
        EXPECT_FALSE(file.IsAvailable(7));
        EXPECT_EQ(asset, file.GetClassID(0x7FFFFFFF));
        EXPECT_TRUE(file.IsAvailable(2));
        EXPECT_EQ(0x7FFFFFFF, file.GetHighestLocalID());
        EXPECT_EQ(0, log.Total());
    }
}

// Checks for versions 5, 4 and 7 both what each one stores and the value reported for a field it
// lacks.
TEST_F(SerializedFileTest, OlderVersionsReadTheirOwnFields)
{
    FixtureFile fixture = OneAsset();
    fixture.version = 5;
    fixture.versionString.clear();
    fixture.records.clear();
    // BuildFile drops the first string at version 5. A reader that looked for it anyway would take
    // GUID bytes for a string and misread the fields after it.
    fixture.externals.push_back({ "ignored", { 1, 2, 3, 4 }, 3, "shared.assets" });
    fixture.userInformation = "note";
    SerializedFile v5;
    ASSERT_TRUE(Open(v5, BuildFile(fixture)));
    ASSERT_EQ(1u, v5.GetExternalRefs().size());
    EXPECT_EQ("", v5.GetExternalRefs()[0].auxiliaryPath);
    EXPECT_EQ(4u, v5.GetExternalRefs()[0].guid[3]);
    EXPECT_EQ(3, v5.GetExternalRefs()[0].type);
    EXPECT_EQ("shared.assets", v5.GetExternalRefs()[0].pathName);
    EXPECT_EQ("note", v5.GetUserInformation());

    // The same fixture now loses the GUID, type and user information, so zeros and an empty string
    // are expected although the fixture still sets them.
    fixture.version = 4;
    SerializedFile v4;
    ASSERT_TRUE(Open(v4, BuildFile(fixture)));
    EXPECT_EQ(0u, v4.GetExternalRefs()[0].guid[3]);
    EXPECT_EQ("shared.assets", v4.GetExternalRefs()[0].pathName);
    EXPECT_EQ("", v4.GetUserInformation());

    fixture = OneAsset();
    fixture.version = 7;
    fixture.userInformation = "seven";
    SerializedFile v7;
    ASSERT_TRUE(Open(v7, BuildFile(fixture)));
    EXPECT_EQ(SerializedFile::kEngineVersion, v7.GetVersionString());
    // Version 7 has no target field, so the fixture's 9 was not written; -2 is what the file
    // reports in its place.
    EXPECT_EQ(-2, v7.GetTargetPlatform());
}

TEST_F(SerializedFileTest, TheResourcesFileSkipsTheVersionCheckAndHidesItsObjects)
{
    FixtureFile fixture = OneAsset();
    // Without kResourcesFileOption this string would fail the engine version check.
    fixture.versionString = "1.0";
    SerializedFile file;
    ASSERT_TRUE(Open(file, BuildFile(fixture), kResourcesFileOption));
    Object* object = nullptr;
    ASSERT_TRUE(file.ReadObject(1, 0, kCreateObjectDefault, true, &object));
    EXPECT_EQ(15, object->GetHideFlags());
}

// Both files are opened with the same options: the reader learns the order from the first metadata
// byte and has to apply it to the object data as well as to the table.
TEST_F(SerializedFileTest, ReadsObjectsInEitherByteOrder)
{
    for (bool bigEndian : { false, true })
    {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        SerializedFile file;
        ASSERT_TRUE(Open(file, BuildFile(OneAsset(bigEndian))));
        EXPECT_EQ(bigEndian, file.IsBigEndian());
        Object* object = nullptr;
        ASSERT_TRUE(file.ReadObject(1, 0, kCreateObjectDefault, true, &object));
        // The object is produced from the class ID in the table, so the cast checks that choice
        // before the fields are used.
        FileFixtureAsset* asset = dynamic_cast<FileFixtureAsset*>(object);
        ASSERT_NE(nullptr, asset);
        EXPECT_EQ("crate", asset->m_Name);
        EXPECT_EQ((std::vector<int>{ 3, 1, 4 }), asset->m_Values);
        EXPECT_EQ(2.5f, asset->m_Scale);
        EXPECT_TRUE(asset->IsPersistent());
        EXPECT_EQ(object, Object::IDToPointer(object->GetInstanceID()));
    }
}

// The wrong size still lies between header and metadata, so the file opens and the error shows
// when the object is read. A failed read must leave no returned pointer, no entry under its
// instance ID and no change to the slot.
TEST_F(SerializedFileTest, AnObjectWhoseReadFailsIsNotKept)
{
    struct Case
    {
        const char* name;
        // Added to the recorded size, not to the asset: -4 cuts off the asset's end, 8 leaves
        // bytes behind it unread.
        int sizeChange;
        const char* message;
    };
    // Too short: the read leaves the object's range. Too long: it ends early.
    for (const Case& c : { Case{ "short", -4, "Position out of bounds" }, Case{ "long", 8, "position - byteStart != info.byteSize" } })
    {
        SCOPED_TRACE(c.name);
        FixtureFile fixture = OneAsset();
        // The long case needs the extra bytes. Without them the larger range would run into the
        // metadata and the file would be refused on opening, before ReadObject is reached.
        fixture.objectData.resize(fixture.objectData.size() + (c.sizeChange > 0 ? c.sizeChange : 0), 0);
        fixture.records[0].byteSize += c.sizeChange;
        SerializedFile file;
        ASSERT_TRUE(Open(file, BuildFile(fixture)));
        LogCapture log;
        Object* object = nullptr;
        // Asks for instance ID 40 so that the lookup below knows where a leftover object would be.
        EXPECT_FALSE(file.ReadObject(1, 40, kCreateObjectDefault, true, &object));
        EXPECT_EQ(nullptr, object);
        EXPECT_EQ(nullptr, Object::IDToPointer(40));
        EXPECT_EQ(1, log.Count(c.message));
        EXPECT_EQ(1, log.Count("could not be read; it is not loaded"));
        // Discarding the object did not mark it destroyed in the file.
        EXPECT_TRUE(file.IsAvailable(1));
    }
}

// Follows one table through listing, lookup, failed reads and destruction. The order matters: the
// last lookups expect the entry that DestroyObject(5) inserts.
TEST_F(SerializedFileTest, ObjectTable)
{
    const SInt16 asset = FileFixtureAsset::GetClassIDStatic();
    FixtureFile fixture = OneAsset();
    const SInt32 size = fixture.records[0].byteSize;
    fixture.records = {
        { 2, 12, size, asset },
        { 3, 12, 0, FileFixtureAbstract::GetClassIDStatic() },
        { 4, 12, size, asset, 1 },
        { 9, 12, size, asset },
    };
    SerializedFile file;
    ASSERT_TRUE(Open(file, BuildFile(fixture)));

    std::vector<SInt32> ids;
    file.GetAllFileIDs(ids);
    EXPECT_EQ((std::vector<SInt32>{ 2, 9 }), ids); // not the abstract class, not the destroyed slot
    EXPECT_EQ(9, file.GetHighestLocalID());
    EXPECT_EQ(asset, file.GetClassID(9));
    // -1 marks an identifier the table does not have; after DestroyObject(5) the same query gives
    // 0.
    EXPECT_EQ(-1, file.GetClassID(5));
    EXPECT_TRUE(file.IsAvailable(2));
    EXPECT_FALSE(file.IsAvailable(4));

    // The abstract class cannot be produced.
    LogCapture log;
    Object* object = nullptr;
    // Opening accepts the abstract class because it is registered; producing an instance is what
    // fails.
    EXPECT_FALSE(file.ReadObject(3, 0, kCreateObjectDefault, true, &object));
    EXPECT_EQ(1, log.Count("Could not produce class with ID 184"));
    EXPECT_FALSE(file.ReadObject(4, 0, kCreateObjectDefault, true, &object));
    EXPECT_EQ(nullptr, object);

    EXPECT_FALSE(file.IsDirty());
    EXPECT_TRUE(file.DestroyObject(2));
    EXPECT_FALSE(file.IsAvailable(2));
    // False says that there was nothing to destroy, yet a destroyed entry with class 0 now sits
    // between 4 and 9.
    EXPECT_FALSE(file.DestroyObject(5)); // never had it: recorded as destroyed
    EXPECT_FALSE(file.IsAvailable(5));
    EXPECT_TRUE(file.IsDirty());
    EXPECT_EQ(9, file.GetHighestLocalID());

    // Lookups in table order, against it, and across the entry just inserted
    // before the one looked up last, all find their own entry.
    const std::pair<SInt32, int> lookups[] = { { 2, asset }, { 3, FileFixtureAbstract::GetClassIDStatic() }, { 5, 0 }, { 9, asset },
        { 4, asset }, { 2, asset }, { 6, -1 }, { 9, asset }, { 1, -1 }, { 10, -1 } };
    // 2 and 4 keep their class although destroyed, 5 gives the 0 of the inserted entry, 6 falls in
    // a gap, and 1 and 10 lie beyond either end of the table.
    for (const auto& [localID, classID] : lookups)
        EXPECT_EQ(classID, file.GetClassID(localID)) << localID;

    // An empty table has no last entry to take the highest identifier from, so 0, which is no
    // valid identifier, is expected. Opening this file replaces the first one's blocks; the first
    // is not read again.
    SerializedFile empty;
    FixtureFile none = OneAsset();
    none.records.clear();
    ASSERT_TRUE(Open(empty, BuildFile(none)));
    EXPECT_EQ(0, empty.GetHighestLocalID());
}

TEST_F(SerializedFileTest, TheWriterLaysOutWhatTheReaderExpects)
{
    FileFixtureAsset* a = MakeFixtureAsset("a", { 1 });
    FileFixtureAsset* b = MakeFixtureAsset("bb", { 2, 3 });
    for (bool bigEndian : { false, true })
    {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        SerializedFile writer;
        writer.InitializeWrite(bigEndian ? kSwapEndianess : 0);
        LogCapture log;
        // The higher identifier is written first, so the sorted table checked below is the
        // writer's doing.
        ASSERT_TRUE(writer.WriteObject(*b, 7));
        ASSERT_TRUE(writer.WriteObject(*a, 3));
        // A taken identifier and the identifier 0 are refused with one log entry each, and the two
        // objects already written must stay as they are.
        EXPECT_FALSE(writer.WriteObject(*a, 7));
        EXPECT_FALSE(writer.WriteObject(*a, 0));
        EXPECT_EQ(2, log.Count("Can not write object"));
        std::vector<UInt8> bytes;
        ASSERT_TRUE(writer.FinishWriting(bytes));

        const FileLayout layout = ReadLayout(bytes);
        EXPECT_EQ(bytes.size(), layout.fileSize);
        EXPECT_EQ(8u, layout.version);
        EXPECT_EQ(bigEndian ? 1 : 0, bytes[layout.metadataStart]);

        SerializedFile reader;
        ASSERT_TRUE(Open(reader, bytes));
        // The table is sorted and every object starts on a multiple of 4.
        ASSERT_EQ(2u, reader.GetObjectTable().size());
        EXPECT_EQ(3, reader.GetObjectTable()[0].first);
        for (const auto& entry : reader.GetObjectTable())
            EXPECT_EQ(0, entry.second.byteStart % 4);
        Object* object = nullptr;
        // Object 7 was written first but sits second in the table, so an entry paired with the
        // wrong data would show here.
        ASSERT_TRUE(reader.ReadObject(7, 0, kCreateObjectDefault, true, &object));
        EXPECT_EQ("bb", static_cast<FileFixtureAsset*>(object)->m_Name);
        EXPECT_EQ((std::vector<int>{ 2, 3 }), static_cast<FileFixtureAsset*>(object)->m_Values);
    }
}

// Offsets and sizes of the format are 32-bit: a file on disk of 2 GiB or more
// cannot be read and is refused as too large, while one just below reads its
// metadata from its tail. The files are sparse: only the header is written.
TEST_F(SerializedFileTest, FilesOnDiskOf2GiBOrMoreAreRefusedAsTooLarge)
{
    struct Case
    {
        const char* name;
        SInt64 size;
        const char* message;
    };
    const Case cases[] = {
        // Its zeroed metadata names build target 0: reached, and refused for that.
        { "one byte under 2 GiB", 0x7FFFFFFFLL, "another build target" },
        { "2 GiB", 0x80000000LL, "too large" },
        // The header's 32-bit file size wraps to 12 here.
        { "4 GiB and a header", 0x10000000CLL, "too large" },
    };
    ScratchFolder folder;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = folder / "large.assets";
        {
            // The inner scope ends the File's life before truncate changes the length by path.
            File file;
            ASSERT_TRUE(file.Open(path, kWritePermission));
            std::vector<UInt8> header(SerializedFile::kHeaderSize);
            // Puts the metadata in the last 64 bytes, which in the first case start at 0x7FFFFFBF,
            // still within the signed 32-bit range.
            PutBigEndian(header, 0, 64);
            PutBigEndian(header, 4, static_cast<UInt32>(c.size));
            PutBigEndian(header, 8, 8);
            ASSERT_TRUE(file.Write(0, header.data(), static_cast<int>(header.size())));
        }
        // Growing a file by truncate makes the added range read as zeros without writing it.
        ASSERT_EQ(0, truncate(path.c_str(), static_cast<off_t>(c.size)));
        ASSERT_EQ(c.size, GetFileLength(path));

        LogCapture log;
        SerializedFile file;
        EXPECT_FALSE(file.InitializeReadFromFile(path, nullptr, 0x4000, 2, 0));
        EXPECT_EQ(1, log.Count(c.message)) << (log.Total() > 0 ? log.Take()[0] : std::string("nothing logged"));
        // Guards against a length narrowed to 32 bits: 2 GiB would turn into -2147483648, less
        // than a header, and the file would be refused for the wrong reason.
        EXPECT_EQ(0, log.Count("shorter than its header"));
    }
}

// The checksum is the standard CRC-32, so files written before keep opening.
TEST(SerializedFileChecksum, IsTheStandardCrc32)
{
    // 123456789 is the customary check input for CRC-32, with the known result cbf43926. The empty
    // input also shows that the number is padded to eight digits.
    struct Case
    {
        // A string with its own length, since the last case contains a zero byte that would end a
        // C string.
        std::string bytes;
        const char* formatted;
    };
    const Case cases[] = {
        { "", "crc32:00000000" },
        { "123456789", "crc32:cbf43926" },
        { std::string("\0\x01\xff", 3), "crc32:cb5807de" },
    };
    for (const Case& c : cases)
    {
        const UInt32 crc = SerializedFile::ComputeMetadataChecksum(reinterpret_cast<const UInt8*>(c.bytes.data()), c.bytes.size());
        EXPECT_EQ(SerializedFile::FormatMetadataChecksum(crc), c.formatted) << c.bytes.size();
    }
}
