/*
 * Reads and writes a container of engine objects: a big-endian header, the objects' data, then a
 * metadata block at the tail with the object table and the external references. Opening checks the
 * header and the metadata; ReadObject then finds a record by local ID and runs the object's
 * transfer over its bytes. Writing goes from InitializeWrite through WriteObject for each object
 * to WriteToFile, which has FinishWriting append the metadata and fill in the header space
 * reserved at the start. Both directions share m_Objects, which must stay sorted by local ID
 * because lookups bisect it.
 */
#include "Runtime/Serialize/SerializedFile.h"

#include "Runtime/Serialize/FileCacher.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/SerializeTransfer.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <limits>

// A file with byte order 0 is copied without swapping, which reads it as little-endian only on a
// little-endian machine.
static_assert(std::endian::native == std::endian::little, "the serialized-file code assumes a little-endian machine");

const char* const SerializedFile::kEngineVersion = "3.3.0f4";

namespace
{
const char* const kChecksumPrefix = "crc32:";

// Smallest stored size of one external reference by format version: the
// strings' terminators, the GUID and the type.
size_t MinExternalRecordSize(int version)
{
    // The sizes follow the fields ReadMetadata reads per version, so a field added there belongs
    // here too. At version 6 a record takes at least 22 bytes, so a count of 10 needs 220 bytes
    // left.
    if (version >= 6)
        return 1 + 16 + 4 + 1;
    if (version == 5)
        return 16 + 4 + 1;
    return 1;
}

// A value of type T stored at p, in the file's byte order.
template<class T>
T LoadField(const UInt8* p, bool swap)
{
    // Copied rather than dereferenced: the records follow variable-length strings, so a field may
    // sit at an unaligned address.
    T value;
    memcpy(&value, p, sizeof(T));
    if (swap)
        SwapEndianBytes(value);
    return value;
}

// Reads the metadata block in place. Every read is checked against the end of
// the block; a string must end with its terminator inside the block.
class MetadataCursor
{
public:
    MetadataCursor(const UInt8* begin, const UInt8* end, bool swap) : m_Begin(begin), m_Cursor(begin), m_End(end), m_Swap(swap) {}

    template<class T>
    bool Read(T& value)
    {
        // On failure neither the cursor nor the value changes.
        if (Remaining() < sizeof(T))
            return false;
        memcpy(&value, m_Cursor, sizeof(T));
        m_Cursor += sizeof(T);
        if constexpr (sizeof(T) > 1)
        {
            if (m_Swap)
                SwapEndianBytes(value);
        }
        return true;
    }

    bool ReadString(std::string& value)
    {
        const void* terminator = memchr(m_Cursor, 0, Remaining());
        if (terminator == nullptr)
            return false;
        const UInt8* end = static_cast<const UInt8*>(terminator);
        value.assign(reinterpret_cast<const char*>(m_Cursor), static_cast<size_t>(end - m_Cursor));
        // Steps over the terminator, so even an empty string consumes one byte.
        m_Cursor = end + 1;
        return true;
    }

    // The next n bytes, which the caller has checked are there, skipped.
    const UInt8* Take(size_t n)
    {
        const UInt8* bytes = m_Cursor;
        m_Cursor += n;
        return bytes;
    }

    size_t Remaining() const { return static_cast<size_t>(m_End - m_Cursor); }
    // Counts from where the cursor was started, which in ReadMetadata is one byte into the block.
    size_t Offset() const { return static_cast<size_t>(m_Cursor - m_Begin); }

private:
    const UInt8* m_Begin;
    const UInt8* m_Cursor;
    const UInt8* m_End;
    bool m_Swap;
};

// Appends fields without padding, in the file's byte order, as MetadataCursor expects them. It
// keeps a reference to the vector, which must outlive it.
class MetadataWriter
{
public:
    MetadataWriter(std::vector<UInt8>& out, bool swap) : m_Out(out), m_Swap(swap) {}

    template<class T>
    void Write(T value)
    {
        if constexpr (sizeof(T) > 1)
        {
            if (m_Swap)
                SwapEndianBytes(value);
        }
        const UInt8* bytes = reinterpret_cast<const UInt8*>(&value);
        m_Out.insert(m_Out.end(), bytes, bytes + sizeof(T));
    }

    void WriteString(const std::string& value)
    {
        // A terminator inside the string would end it early for the reader.
        const size_t length = strnlen(value.c_str(), value.size());
        m_Out.insert(m_Out.end(), value.begin(), value.begin() + static_cast<std::ptrdiff_t>(length));
        m_Out.push_back(0);
    }

private:
    std::vector<UInt8>& m_Out;
    bool m_Swap;
};

// The header is big-endian whatever the byte order of the rest, which is only known once the
// metadata is read. The bytes 00 00 01 2C give 300.
UInt32 ReadBigEndian32(const UInt8* p)
{
    // Without the casts a first byte of 0x80 or more would be shifted into the sign bit of an int.
    return (static_cast<UInt32>(p[0]) << 24) | (static_cast<UInt32>(p[1]) << 16) | (static_cast<UInt32>(p[2]) << 8) | p[3];
}

void WriteBigEndian32(UInt8* p, UInt32 value)
{
    p[0] = static_cast<UInt8>(value >> 24);
    p[1] = static_cast<UInt8>(value >> 16);
    p[2] = static_cast<UInt8>(value >> 8);
    p[3] = static_cast<UInt8>(value);
}

// Compares an entry with a bare local ID, so that std::lower_bound needs no dummy ObjectInfo to
// search for.
bool LessLocalID(const std::pair<SInt32, ObjectInfo>& entry, SInt32 localID)
{
    return entry.first < localID;
}
} // namespace

SerializedFile::SerializedFile() = default;
SerializedFile::~SerializedFile() = default;

// ---- Opening ----

bool SerializedFile::InitializeReadFromFile(const std::string& path, std::unique_ptr<ResourceImage> resourceImages[kNbResourceImages],
                                            int blockSize, int blockCount, int options, bool mapsRanges, std::string* fault)
{
    m_MessagePath = path;
    m_Cache = std::make_unique<FileCacherRead>(path, blockSize, blockCount, mapsRanges);
    // Ownership of the images moves to this object, leaving the caller's pointers null. A null
    // array means the file has none.
    if (resourceImages != nullptr)
    {
        for (int i = 0; i < kNbResourceImages; ++i)
            m_ResourceImages[i] = std::move(resourceImages[i]);
    }
    // Set only while opening: Invalid then stores the reason here instead of logging it. It is
    // cleared afterwards because the caller's string need not outlive this call.
    m_Fault = fault;
    const bool opened = FinalizeInit(options);
    m_Fault = nullptr;
    return opened;
}

// The header is expected at baseOffset, and the file must reach from there exactly to the end of
// the stream. Offsets stored in the file count from baseOffset, not from the start of the stream.
bool SerializedFile::InitializeReadFromMemory(const std::string& path, UInt8** blocks, int streamLength, int baseOffset, int options)
{
    m_MessagePath = path;
    m_IsMemoryFile = true;
    m_BaseOffset = baseOffset;
    m_Cache = std::make_unique<MemoryCacherReadBlocks>(blocks, streamLength);
    return FinalizeInit(options);
}

// Sets the defaults that reading and writing share. When a file is opened, ReadHeader and
// ReadMetadata replace the version, the version string and the byte order with what the file
// holds.
bool SerializedFile::FinalizeInit(int options)
{
    m_FileVersion = kCurrentFileVersion;
    m_VersionString = kEngineVersion;
    m_ByteOrder = (options & kSwapEndianess) != 0 ? 1 : 0;
    m_Options = options | kSerializedFileOption;
    // No cache means the file is being written, so there is no header to read.
    if (m_Cache == nullptr)
        return true;
    return ReadHeader();
}

std::string SerializedFile::GetPathForMessages() const
{
    if (!m_MessagePath.empty())
        return m_MessagePath;
    return m_Cache != nullptr ? m_Cache->GetPathName() : std::string();
}

bool SerializedFile::Invalid(const std::string& reason) const
{
    return Invalid(reason, Format("The serialized file \"%s\" can not be loaded: %s.", GetPathForMessages().c_str(), reason.c_str()));
}

// Gives the bare reason to a waiting fault string, or else logs the full message. The result is
// false in both cases, so a failed check can return this call directly.
bool SerializedFile::Invalid(const std::string& reason, const std::string& logged) const
{
    if (m_Fault != nullptr)
        *m_Fault = reason;
    else
        ErrorString(logged);
    return false;
}

bool SerializedFile::ReadHeader()
{
    // Positions in the block stores and the format are 32-bit; the header's
    // size of a longer file would be the true one cut to 32 bits.
    const SInt64 streamLength = m_Cache->GetFileLength();
    if (streamLength > std::numeric_limits<SInt32>::max())
        return Invalid(Format("it is %lld bytes long, too large: a serialized file holds at most %d bytes", static_cast<long long>(streamLength),
                              std::numeric_limits<SInt32>::max()));
    if (m_BaseOffset < 0 || streamLength - m_BaseOffset < kHeaderSize)
        return Invalid("it is shorter than its header");

    UInt8 header[kHeaderSize];
    if (!ReadFromBlockStore(*m_Cache, header, m_BaseOffset, kHeaderSize))
        return Invalid("its header could not be read");
    const UInt32 metadataSize = ReadBigEndian32(header);
    const UInt32 fileSize = ReadBigEndian32(header + 4);
    const UInt32 version = ReadBigEndian32(header + 8);

    // Summed in 64 bits, so a large stored size cannot wrap. Passing this test also proves that
    // fileSize is at least kHeaderSize, given the length check above, so the unsigned fileSize -
    // kHeaderSize below cannot wrap either.
    if (static_cast<SInt64>(m_BaseOffset) + fileSize != streamLength)
        return Invalid(Format("its header gives a file size of %u bytes, but %lld bytes are there", fileSize, static_cast<long long>(streamLength - m_BaseOffset)));
    if (version == 1 || version > kCurrentFileVersion)
        return Invalid(Format("format version %u is not supported", version));
    // ReadMetadata reads the first byte without a check, so the block must not be empty.
    if (metadataSize == 0)
        return Invalid("its metadata size is 0");
    // The metadata is the file's tail and starts after the header.
    if (metadataSize > fileSize - kHeaderSize)
        return Invalid(Format("its metadata size %u does not fit a file of %u bytes", metadataSize, fileSize));
    m_FileVersion = static_cast<int>(version);

    std::unique_ptr<UInt8[]> metadata(new UInt8[metadataSize]);
    // Counted back from the file's end: with base 0, a file of 1000 bytes and 200 bytes of
    // metadata, the block starts at 800. The earlier checks keep this within 32 bits, so the casts
    // below lose nothing.
    const SInt64 metadataStart = static_cast<SInt64>(m_BaseOffset) + fileSize - metadataSize;
    if (!ReadFromBlockStore(*m_Cache, metadata.get(), static_cast<int>(metadataStart), static_cast<int>(metadataSize)))
        return Invalid("its metadata could not be read");
    return ReadMetadata(metadata.get(), metadataSize);
}

// Walks the block strictly in stored order, as a field's position depends on those before it, and
// the version decides which fields exist. FinishWriting writes the same sequence, so the two must
// change together. A failure can leave the members partly filled, so the object is not usable for
// reading after it.
bool SerializedFile::ReadMetadata(const UInt8* metadata, UInt32 metadataSize)
{
    const UInt8 byteOrder = metadata[0];
    if (byteOrder >= 2)
        return Invalid(Format("its byte order is %d (0 or 1 expected)", byteOrder));
    m_ByteOrder = byteOrder;
    // The file's own byte overrides the swap bit that the caller passed in the options.
    m_Options = (m_Options & ~kSwapEndianess) | (byteOrder != 0 ? kSwapEndianess : 0);

    // The byte-order byte is already consumed, so the cursor's offsets are one less than offsets
    // into the block.
    MetadataCursor cursor(metadata + 1, metadata + metadataSize, byteOrder != 0);
    auto truncated = [this](const char* field) { return Invalid(Format("its metadata ends inside the %s", field)); };

    m_VersionString.clear();
    if (m_FileVersion >= 7 && !cursor.ReadString(m_VersionString))
        return truncated("version string");

    if (m_FileVersion >= 8)
    {
        SInt32 target;
        if (!cursor.Read(target))
            return truncated("target platform");
        m_TargetPlatform = target;
        if (target != kPlayerBuildTarget)
            return Invalid(Format("it was made for another build target (%d)", target),
                           "The file can not be loaded because it was created for another build target that is not compatible with this platform.\n"
                           "Please make sure to build asset bundles using the build target platform that it is used by.");
    }

    SInt32 typeTreeCount;
    if (!cursor.Read(typeTreeCount))
        return truncated("type-tree count");
    // The stored form of type trees is unknown to the player, so it cannot step
    // over them: reading on would take type-tree bytes for the object table.
    if (typeTreeCount != 0)
        return Invalid(Format("it contains %d type trees, which this player can neither use nor skip", typeTreeCount));

    // Files before version 7 lack this field and have 4-byte identifiers, which 0 stands for.
    SInt32 bigIdentifiers = 0;
    if (m_FileVersion >= 7 && !cursor.Read(bigIdentifiers))
        return truncated("identifier width");

    SInt32 objectCount;
    if (!cursor.Read(objectCount))
        return truncated("object count");
    // A record is its identifier plus 16 bytes, three SInt32 and two SInt16: 8 + 16 = 24 or 4 + 16
    // = 20.
    const size_t recordSize = bigIdentifiers != 0 ? 24 : 20;
    // Tested before the table is reserved, so a damaged count cannot ask for a huge allocation.
    // The product is taken in 64 bits; 100 narrow records need 2000 bytes left.
    if (objectCount < 0 || static_cast<UInt64>(objectCount) * recordSize > cursor.Remaining())
        return Invalid(Format("its object count %d does not fit its metadata", objectCount));

    // Where the metadata starts, counted from the file's own start as byteStart is.
    const SInt64 dataEnd = static_cast<SInt64>(m_Cache->GetFileLength()) - m_BaseOffset - metadataSize;
    m_Objects.clear();
    m_Objects.reserve(static_cast<size_t>(objectCount));
    const bool swap = byteOrder != 0;
    const size_t identifierSize = recordSize - 16;
    // The count check above guarantees every record is there: the table is
    // read from the bytes in place, a fixed layout per record.
    const UInt8* record = cursor.Take(static_cast<size_t>(objectCount) * recordSize);
    for (SInt32 i = 0; i < objectCount; ++i, record += recordSize)
    {
        SInt64 identifier = 0;
        if (bigIdentifiers != 0)
            identifier = LoadField<SInt64>(record, swap);
        else
            identifier = LoadField<SInt32>(record, swap);
        const UInt8* fields = record + identifierSize;
        ObjectInfo info;
        info.byteStart = LoadField<SInt32>(fields, swap);
        info.byteSize = LoadField<SInt32>(fields + 4, swap);
        info.typeID = LoadField<SInt32>(fields + 8, swap);
        info.classID = LoadField<SInt16>(fields + 12, swap);
        info.isDestroyed = LoadField<SInt16>(fields + 14, swap);

        // The table is searched by bisection and local IDs become instance IDs:
        // identifiers must be positive 32-bit values in strictly rising order.
        if (identifier <= 0 || identifier > std::numeric_limits<SInt32>::max())
            return Invalid(Format("object record %d has the local identifier %lld", i, static_cast<long long>(identifier)));
        const SInt32 localID = static_cast<SInt32>(identifier);
        if (!m_Objects.empty() && localID <= m_Objects.back().first)
            return Invalid(Format("its object table is not sorted by unique local identifiers (%d after %d)", localID, m_Objects.back().first));
        // The sum is taken in 64 bits because two large SInt32 values would overflow. An object of
        // size 0 is accepted.
        if (info.byteStart < kHeaderSize || info.byteSize < 0 || static_cast<SInt64>(info.byteStart) + info.byteSize > dataEnd)
            return Invalid(Format("the data of object %d (%d bytes at %d) does not lie between the header and the metadata", localID, info.byteSize, info.byteStart));
        // A destroyed entry may name an unregistered class, since ReadObject refuses it before
        // producing anything.
        if (info.isDestroyed == 0 && Object::ClassIDToRTTI(info.classID) == nullptr)
            return Invalid(Format("object %d has the class ID %d, which is not a registered class", localID, info.classID));
        m_Objects.emplace_back(localID, info);
    }

    // The engine version must match exactly unless the table is empty or this is the built-in
    // resources file. Before version 7 the string stays empty, so such a file with objects opens
    // only with kResourcesFileOption.
    if (!m_Objects.empty() && (m_Options & kResourcesFileOption) == 0 && m_VersionString != kEngineVersion)
        return Invalid(Format("it was made by engine version %s, not %s", m_VersionString.c_str(), kEngineVersion),
                       Format("Invalid serialized file version. File: \"%s\". Expected version: %s. Actual version: %s.",
                              GetPathForMessages().c_str(), kEngineVersion, m_VersionString.c_str()));

    SInt32 externalCount;
    if (!cursor.Read(externalCount))
        return truncated("external reference count");
    // As with the object count, this comes before the allocation that the count decides.
    if (externalCount < 0 || static_cast<UInt64>(externalCount) * MinExternalRecordSize(m_FileVersion) > cursor.Remaining())
        return Invalid(Format("its external reference count %d does not fit its metadata", externalCount));
    m_Externals.assign(static_cast<size_t>(externalCount), FileIdentifier());
    for (FileIdentifier& external : m_Externals)
    {
        if (m_FileVersion >= 6 && !cursor.ReadString(external.auxiliaryPath))
            return truncated("external references");
        if (m_FileVersion >= 5)
        {
            // Read word by word so that each of the words is swapped by itself in a file of the
            // other byte order.
            for (UInt32& word : external.guid)
                if (!cursor.Read(word))
                    return truncated("external references");
            if (!cursor.Read(external.type))
                return truncated("external references");
        }
        if (!cursor.ReadString(external.pathName))
            return truncated("external references");
    }

    // The checksum covers everything before the string that holds it. The 1 is the byte-order
    // byte: when the cursor has advanced 99 bytes, 100 are checked.
    const size_t checkedBytes = 1 + cursor.Offset();
    m_UserInformation.clear();
    if (m_FileVersion >= 5 && !cursor.ReadString(m_UserInformation))
        return truncated("user information");

    // From version 8 the user information is the checksum and must end the block. It is compared
    // only after parsing, so the range checks above cannot count on undamaged data.
    if (m_FileVersion >= 8)
    {
        if (cursor.Remaining() != 0)
            return Invalid(Format("%d bytes follow its metadata's last field", static_cast<int>(cursor.Remaining())));
        if (m_UserInformation != FormatMetadataChecksum(ComputeMetadataChecksum(metadata, checkedBytes)))
            return Invalid("its metadata checksum does not match (the metadata is damaged)");
    }
    return true;
}

// ---- Reading objects ----

SerializedFile::ObjectMap::iterator SerializedFile::Find(SInt32 localID)
{
    // Runs the const search and turns its result into a mutable iterator by its distance from the
    // start, so a miss still gives end().
    return m_Objects.begin() + (std::as_const(*this).Find(localID) - m_Objects.cbegin());
}

SerializedFile::ObjectMap::const_iterator SerializedFile::Find(SInt32 localID) const
{
    // Files are read in table order: the entry after the last one found is
    // tried first, and the table is searched only when it is not the one.
    if (m_NextFindIndex < m_Objects.size() && m_Objects[m_NextFindIndex].first == localID)
        return m_Objects.cbegin() + static_cast<std::ptrdiff_t>(m_NextFindIndex++);
    ObjectMap::const_iterator it = std::lower_bound(m_Objects.begin(), m_Objects.end(), localID, LessLocalID);
    if (it == m_Objects.end() || it->first != localID)
        return m_Objects.end();
    // After a search finds index 4 the hint is 5, and asking for that entry next costs one
    // comparison. The hint is compared with the ID before use, so a table changed in between costs
    // a search but never gives a wrong entry.
    m_NextFindIndex = static_cast<size_t>(it - m_Objects.begin()) + 1;
    return it;
}

// Fills *object from its record, producing a new object when *object is null. If the read fails, a
// produced object is deleted, *object becomes null again and the entry is marked unreadable, so
// later calls return false at once. An object the caller passed in survives a failed read,
// possibly with some fields overwritten, and its entry can be tried again.
bool SerializedFile::ReadObject(SInt32 localID, int instanceID, ObjectCreationMode creationMode, bool isPersistent, Object** object)
{
    ObjectMap::const_iterator it = Find(localID);
    if (it == m_Objects.end() || it->second.isDestroyed != 0 || it->second.unreadable || m_Cache == nullptr)
        return false;
    // A copy: the reads that this object's transfer starts may change the table.
    const ObjectInfo info = it->second;

    // Remembered now because *object is filled below; it decides whether a failure has to delete
    // the object.
    const bool produced = *object == nullptr;
    if (produced)
    {
        *object = Object::Produce(info.classID, instanceID, nullptr, creationMode);
        if (*object == nullptr)
        {
            ErrorString("Could not produce class with ID " + FormatInt(info.classID, "%i"));
            return false;
        }
    }
    Object& target = **object;
    // A new object is in the ID map from here on, where any reference may
    // find it: none may keep its address until the read has succeeded.
    if (produced)
        target.SetIsBeingRead(true);

    // The swap bit is derived from m_ByteOrder here, so the reader follows the file even if
    // m_Options says otherwise.
    int options = m_Options | kReadWriteFromSerializedFile;
    if (m_ByteOrder != 0)
        options |= kSwapEndianess;
    else
        options &= ~kSwapEndianess;
    if (creationMode == kCreateObjectOnLoadingThread)
        options |= kThreadedSerialization;
    target.SetIsPersistent(isPersistent);

    // Both byte orders get the images: a class selects one before an array,
    // and without it the reader would take the image's size and offset for
    // the array's own elements.
    ResourceImage* images[kNbResourceImages];
    for (int i = 0; i < kNbResourceImages; ++i)
        images[i] = m_ResourceImages[i].get();
    BinaryReadTransfer transfer(options, images);
    // The metadata checks keep base + byteStart + byteSize within the stream.
    const int start = static_cast<int>(static_cast<SInt64>(m_BaseOffset) + info.byteStart);
    transfer.Init(*m_Cache, start, info.byteSize);
    if (m_ByteOrder != 0)
        target.TransferBinaryReadSwapped(transfer);
    else
        target.TransferBinaryRead(transfer);
    const int end = transfer.End();

    const bool failed = transfer.DidReadFail();
    // Reading without an error but ending elsewhere means that the class's Transfer does not match
    // the stored layout. A record of 100 bytes of which 96 were consumed therefore counts as
    // failed too, since its fields may hold the wrong values.
    if (!failed && end - start != info.byteSize)
        ErrorString("position - byteStart != info.byteSize");
    if (failed || end - start != info.byteSize)
    {
        ErrorString(Format("Object %d (%s) of the serialized file \"%s\" could not be read; it is not loaded.", localID,
                           Object::ClassIDToString(info.classID).c_str(), GetPathForMessages().c_str()));
        if (produced)
        {
            // Not persistent, so that deleting it does not mark it destroyed in this file.
            target.SetIsPersistent(false);
            DeleteObjectLowLevel(&target);
            *object = nullptr;
            // Searched again, because the transfer may have changed the table and made the first
            // iterator invalid.
            ObjectMap::iterator entry = Find(localID);
            if (entry != m_Objects.end())
                entry->second.unreadable = true;
        }
        return false;
    }
    target.SetIsBeingRead(false);

    if (m_Options & kResourcesFileOption)
        target.SetHideFlags(0xF);
    return true;
}

// ---- The object table ----

void SerializedFile::GetAllFileIDs(std::vector<SInt32>& out) const
{
    // Appends to out without clearing it. Destroyed entries and those whose class has no factory
    // are left out.
    out.reserve(out.size() + m_Objects.size());
    for (const auto& [localID, info] : m_Objects)
    {
        const RTTI* rtti = info.isDestroyed == 0 ? Object::ClassIDToRTTI(info.classID) : nullptr;
        if (rtti != nullptr && rtti->factory != nullptr)
            out.push_back(localID);
    }
}

// The last entry holds the highest ID because the table is sorted; destroyed entries count too. An
// empty table gives 0, which is below the first valid identifier.
SInt32 SerializedFile::GetHighestLocalID() const
{
    return m_Objects.empty() ? 0 : m_Objects.back().first;
}

// Gives the recorded class of a destroyed entry as well, so use IsAvailable to learn whether the
// object still exists.
int SerializedFile::GetClassID(SInt32 localID) const
{
    ObjectMap::const_iterator it = Find(localID);
    return it != m_Objects.end() ? it->second.classID : -1;
}

bool SerializedFile::IsAvailable(SInt32 localID) const
{
    ObjectMap::const_iterator it = Find(localID);
    return it != m_Objects.end() && it->second.isDestroyed == 0;
}

// Marks the entry and leaves its data in place. An ID the table lacks gets an entry of its own, so
// that it is recorded as destroyed; the return value tells whether the entry was there before.
bool SerializedFile::DestroyObject(SInt32 localID)
{
    m_IsDirty = true;
    ObjectMap::iterator it = std::lower_bound(m_Objects.begin(), m_Objects.end(), localID, LessLocalID);
    if (it != m_Objects.end() && it->first == localID)
    {
        it->second.isDestroyed = 1;
        return true;
    }
    ObjectInfo destroyed;
    destroyed.isDestroyed = 1;
    // Inserting at the lower_bound position keeps the table sorted. It also invalidates iterators
    // into m_Objects.
    m_Objects.insert(it, std::make_pair(localID, destroyed));
    return false;
}

// ---- Writing ----

void SerializedFile::InitializeWrite(int options)
{
    // Must come before FinalizeInit, which would otherwise read the header of the file opened
    // earlier.
    m_Cache.reset();
    FinalizeInit(options);
    m_TargetPlatform = kPlayerBuildTarget;
    m_Objects.clear();
    m_Externals.clear();
    // Zeros hold the header's place until the sizes are known. They also make every position in
    // m_WriteData a file offset, which WriteObject stores as byteStart.
    m_WriteData.assign(kHeaderSize, 0);
    m_StreamingImageWriteData.clear();
}

// Serializes into a separate buffer first, so a failed transfer leaves the file data and the table
// as they were. Objects may be written in any order of local ID, as the table insert sorts them.
bool SerializedFile::WriteObject(Object& object, SInt32 localID)
{
    if (m_WriteData.size() < kHeaderSize)
        m_WriteData.assign(kHeaderSize, 0);
    // The iterator is used again for the insert at the end, so the object's write transfer must
    // not change this file's table.
    ObjectMap::iterator it = std::lower_bound(m_Objects.begin(), m_Objects.end(), localID, LessLocalID);
    if (localID <= 0 || (it != m_Objects.end() && it->first == localID))
    {
        ErrorString(Format("Can not write object %d (%s) under the local identifier %d: %s.", object.GetInstanceID(),
                           object.GetClassName().c_str(), localID, localID <= 0 ? "identifiers start at 1" : "the identifier is taken"));
        return false;
    }

    std::vector<UInt8> bytes;
    MemoryCacher cache(bytes);
    BinaryWriteTransfer transfer(kReadWriteFromSerializedFile | (m_ByteOrder != 0 ? kSwapEndianess : 0));
    // All objects share this one buffer for streamed data; WriteToFile stores it in a file of its
    // own.
    transfer.SetResourceImage(kStreamingResourceImage, &m_StreamingImageWriteData);
    transfer.Begin(cache);
    object.TransferBinaryWrite(transfer);
    if (!transfer.End())
    {
        ErrorString(Format("Error while writing object %d (%s) to a serialized file.", localID, object.GetClassName().c_str()));
        return false;
    }

    // The reader aligns from the block start: object data starts on a multiple of 4.
    m_WriteData.resize((m_WriteData.size() + 3) & ~static_cast<size_t>(3), 0);
    // Comes before the narrowing casts below, as offsets and sizes are stored as SInt32. The
    // metadata is not counted yet, so FinishWriting checks the total again.
    if (m_WriteData.size() + bytes.size() > static_cast<size_t>(std::numeric_limits<SInt32>::max()))
    {
        ErrorString(Format("Can not write object %d (%s): the serialized file would exceed 2 GB.", localID, object.GetClassName().c_str()));
        return false;
    }
    ObjectInfo info;
    // Already a multiple of 4 after the padding: with 101 bytes written, 101 + 3 = 104 has its low
    // two bits clear, so the object starts at 104.
    info.byteStart = static_cast<SInt32>(m_WriteData.size());
    info.byteSize = static_cast<SInt32>(bytes.size());
    // The table has 16 bits for the class ID. No type trees are written, so the type ID simply
    // repeats it.
    info.classID = static_cast<SInt16>(object.GetClassIDVirtual());
    info.typeID = info.classID;
    m_WriteData.insert(m_WriteData.end(), bytes.begin(), bytes.end());
    m_Objects.insert(it, std::make_pair(localID, info));
    return true;
}

// Builds the complete file in out: header, object data, metadata. The object data and the table
// are kept, so more objects can be added and this called again. On failure out is left untouched.
bool SerializedFile::FinishWriting(std::vector<UInt8>& out)
{
    if (m_WriteData.size() < kHeaderSize)
        m_WriteData.assign(kHeaderSize, 0);
    const bool swap = m_ByteOrder != 0;
    std::vector<UInt8> metadata;
    MetadataWriter writer(metadata, swap);
    writer.Write<UInt8>(m_ByteOrder);
    // The fields are written without version tests, in the layout ReadMetadata expects from
    // version 8 on, so m_FileVersion must be at least 8.
    writer.WriteString(m_VersionString);
    writer.Write<SInt32>(kPlayerBuildTarget);
    writer.Write<SInt32>(0); // type trees
    writer.Write<SInt32>(0); // 32-bit identifiers
    writer.Write<SInt32>(static_cast<SInt32>(m_Objects.size()));
    // A record here is 4 + 4 + 4 + 4 + 2 + 2 = 20 bytes, the size the reader uses when the
    // identifier field is 0.
    for (const auto& [localID, info] : m_Objects)
    {
        writer.Write<SInt32>(localID);
        writer.Write<SInt32>(info.byteStart);
        writer.Write<SInt32>(info.byteSize);
        writer.Write<SInt32>(info.typeID);
        writer.Write<SInt16>(info.classID);
        writer.Write<SInt16>(info.isDestroyed);
    }
    writer.Write<SInt32>(static_cast<SInt32>(m_Externals.size()));
    for (const FileIdentifier& external : m_Externals)
    {
        writer.WriteString(external.auxiliaryPath);
        for (UInt32 word : external.guid)
            writer.Write<UInt32>(word);
        writer.Write<SInt32>(external.type);
        writer.WriteString(external.pathName);
    }
    // Covers every metadata byte written so far, so a new field has to go before this line; the
    // reader also rejects bytes after the checksum.
    writer.WriteString(FormatMetadataChecksum(ComputeMetadataChecksum(metadata.data(), metadata.size())));

    const UInt64 fileSize = static_cast<UInt64>(m_WriteData.size()) + metadata.size();
    if (fileSize > static_cast<UInt64>(std::numeric_limits<SInt32>::max()))
    {
        ErrorString("Can not write the serialized file: it would exceed 2 GB.");
        return false;
    }
    out.clear();
    out.reserve(static_cast<size_t>(fileSize));
    out.insert(out.end(), m_WriteData.begin(), m_WriteData.end());
    out.insert(out.end(), metadata.begin(), metadata.end());
    // The header comes last because it needs both final sizes, and it overwrites the zeros
    // reserved at the front. It stays big-endian even when the metadata is swapped.
    WriteBigEndian32(out.data(), static_cast<UInt32>(metadata.size()));
    WriteBigEndian32(out.data() + 4, static_cast<UInt32>(fileSize));
    WriteBigEndian32(out.data() + 8, static_cast<UInt32>(m_FileVersion));
    return true;
}

bool SerializedFile::WriteToFile(const std::string& path)
{
    std::vector<UInt8> bytes;
    if (!FinishWriting(bytes))
        return false;
    const std::string absolute = PathToAbsolutePath(path);
    // Written beside the target and renamed when complete, so a failed write leaves the previous
    // file alone. Being in the same directory keeps the rename within one file system.
    const std::string temporary = absolute + ".writing";
    if (!WriteWholeFile(bytes.data(), static_cast<int>(bytes.size()), temporary))
    {
        DeletePath(temporary);
        ErrorString(Format("Could not write the serialized file \"%s\".", absolute.c_str()));
        return false;
    }
    if (std::rename(temporary.c_str(), absolute.c_str()) != 0)
    {
        DeletePath(temporary);
        ErrorString(Format("Could not replace the serialized file \"%s\".", absolute.c_str()));
        return false;
    }
    const std::string image = AppendPathNameExtension(absolute, kResourceImageNames[kStreamingResourceImage]);
    // An image left by an earlier write would otherwise be taken for this file's, so it is removed
    // when there is no streamed data.
    if (m_StreamingImageWriteData.empty())
    {
        DeletePath(image);
        return true;
    }
    // By now the serialized file has been replaced, so false from here does not mean that the old
    // one is still in place.
    if (!WriteWholeFile(m_StreamingImageWriteData.data(), static_cast<int>(m_StreamingImageWriteData.size()), image))
    {
        DeletePath(image);
        ErrorString(Format("Could not write the resource image \"%s\".", image.c_str()));
        return false;
    }
    return true;
}

UInt32 SerializedFile::ComputeMetadataChecksum(const UInt8* metadata, size_t size)
{
    // The standard CRC-32 (reflected, polynomial 0xEDB88320, inverted before
    // and after), in the word-at-a-time form of the compression library:
    // every open of a file checks its whole metadata.
    uLong crc = crc32(0L, Z_NULL, 0);
    // crc32 takes its length as a uInt, so a larger size goes in pieces of at most 1 GB. Passing
    // the running value back in gives the same result as a single pass.
    while (size > 0)
    {
        const uInt chunk = static_cast<uInt>(std::min<size_t>(size, 1u << 30));
        crc = crc32(crc, metadata, chunk);
        metadata += chunk;
        size -= chunk;
    }
    return static_cast<UInt32>(crc);
}

std::string SerializedFile::FormatMetadataChecksum(UInt32 checksum)
{
    // Padded to eight lowercase digits, so 0x1a2b becomes crc32:00001a2b. ReadMetadata compares
    // the text, which makes the padding and the case part of the file format.
    return Format("%s%08x", kChecksumPrefix, checksum);
}
