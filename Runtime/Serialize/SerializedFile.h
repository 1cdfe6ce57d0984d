#pragma once

// The one container format of every asset file the player loads ("mainData",
// "level%d", "sharedassets%d.assets", the built-in resources, asset bundles and
// the files inside web streams):
//
//     header (12 bytes, big-endian): metadata size M, file size F, format version V
//     object data: each object's BinaryWriteTransfer output (file-relative
//                  references), at a 4-byte aligned offset
//     metadata (the last M bytes), in the byte order its first byte names:
//         byte order, version string, target platform, type-tree count,
//         64-bit identifier flag, object table, external references,
//         user information
//
// A SerializedFile opens one such file from disk or from memory blocks, checks
// its header and metadata against the file (every count, offset, size and
// string is bounded by what the file holds; a file that fails any check is
// reported and refused as a whole) and reads single objects on request. The
// data-building tool writes files through the same class.
//
// Version-8 files carry a CRC-32 of their metadata in the user information
// string ("crc32:" and eight lower-case hex digits), so that damage to fields
// the player would otherwise never look at is still found.
//
// Threads: not thread-safe. The persistent manager reads objects of one file
// from one thread at a time, under its file mutex.

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Serialize/CacheBase.h"
#include "Runtime/Serialize/ResourceImage.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

// Where one object's data lies in its file, and what it is.
struct ObjectInfo
{
    SInt32 byteStart = 0;   // from the file's first byte
    SInt32 byteSize = 0;
    SInt32 typeID = 0;      // stored, not used by the player
    SInt16 classID = 0;
    SInt16 isDestroyed = 0; // non-zero: the identifier names a destroyed slot
    // Not stored: the object's bytes failed to read once and it was deleted;
    // ReadObject reads it no more, so its instance ID stays dead for the run
    // and the fault is not named again. It stays in the file (available).
    bool unreadable = false;
};

// One external reference of a file: the file that m_FileID (position + 1) names.
struct FileIdentifier
{
    std::string pathName;
    SInt32 type = 0;
    UInt32 guid[4] = {};
    std::string auxiliaryPath;
};

class SerializedFile
{
public:
    typedef std::vector<std::pair<SInt32, ObjectInfo>> ObjectMap;

    enum
    {
        kHeaderSize = 12,
        // The format version this player writes and the newest it reads.
        kCurrentFileVersion = 8,
        // The build target the player's files are made for.
        kPlayerBuildTarget = 9,
    };
    // The engine version every file without the resources option must carry.
    static const char* const kEngineVersion;

    SerializedFile();
    ~SerializedFile();
    SerializedFile(const SerializedFile&) = delete;
    SerializedFile& operator=(const SerializedFile&) = delete;

    // ---- Opening ----

    // Opens path through a FileCacherRead (blockSize bytes, at most blockCount
    // blocks cached) and checks it. The file takes the three resource images
    // (any may be null) and frees them with itself, whether it opens or not.
    // options: the caller's TransferOptions (kResourcesFileOption for the
    // built-in resources, kSwapEndianess is replaced by the file's byte order).
    // mapsRanges: nothing rewrites the file while it is open or after, so its
    // objects may map long runs of it (FileCacherRead).
    // A file that cannot be opened is reported in the log, unless fault is
    // given: then the reason ("it is shorter than its header") goes there
    // instead, for a caller that names the file itself.
    bool InitializeReadFromFile(const std::string& path, std::unique_ptr<ResourceImage> resourceImages[kNbResourceImages],
                                int blockSize, int blockCount, int options, bool mapsRanges = false, std::string* fault = nullptr);
    // Opens a file held in caller-owned 102400-byte blocks, which must stay
    // alive and unchanged while the file is open: the file's first byte is at
    // baseOffset and it ends at streamLength (both counted from the first
    // block's start). path only names the file in messages.
    bool InitializeReadFromMemory(const std::string& path, UInt8** blocks, int streamLength, int baseOffset, int options);

    // ---- Reading objects ----

    // Reads object localID. With *object null a new object of the stored class
    // is produced first (instanceID, default allocator, creationMode) and
    // handed back through *object at once, before its data is read; otherwise
    // the data is read into *object. The persistent bit is set from
    // isPersistent. False when the identifier is missing or destroyed, the
    // class cannot be produced, or the read failed (it left the object's range
    // or did not end exactly at its end); an object produced here is then
    // destroyed and *object reset to null, while a caller's object keeps what
    // was read. Reports every failure but a missing identifier.
    bool ReadObject(SInt32 localID, int instanceID, ObjectCreationMode creationMode, bool isPersistent, Object** object);

    // ---- The object table ----

    // Local IDs, in table order, of every entry that is not destroyed and whose
    // class is registered with a factory.
    void GetAllFileIDs(std::vector<SInt32>& out) const;
    // The last (highest) local ID; 0 for an empty table.
    SInt32 GetHighestLocalID() const;
    // The entry's class ID; -1 when there is no such entry.
    int GetClassID(SInt32 localID) const;
    // The entry exists and is not destroyed.
    bool IsAvailable(SInt32 localID) const;
    // Marks the entry destroyed (true), or records a destroyed entry for an
    // identifier the file never had (false). Either way the file is dirty.
    bool DestroyObject(SInt32 localID);
    const ObjectMap& GetObjectTable() const { return m_Objects; }

    // ---- External references and properties ----

    void AddExternalReference(const FileIdentifier& identifier) { m_Externals.push_back(identifier); }
    const std::vector<FileIdentifier>& GetExternalRefs() const { return m_Externals; }
    const std::string& GetVersionString() const { return m_VersionString; }
    const std::string& GetUserInformation() const { return m_UserInformation; }
    int GetFileVersion() const { return m_FileVersion; }
    bool IsBigEndian() const { return m_ByteOrder != 0; }
    bool IsDirty() const { return m_IsDirty; }
    bool IsMemoryFile() const { return m_IsMemoryFile; }
    int GetOptions() const { return m_Options; }
    int GetTargetPlatform() const { return m_TargetPlatform; }
    ResourceImage* GetResourceImage(ResourceImageGroup group) const { return m_ResourceImages[group].get(); }

    // ---- Writing (the data-building tool) ----
    //
    //     SerializedFile file;
    //     file.InitializeWrite(kNoTransferOptions);     // or kSwapEndianess: big-endian
    //     file.WriteObject(*a, 1);                      // any order; local IDs > 0, unique
    //     file.WriteObject(*b, 2);
    //     file.WriteToFile("/out/Data/level0");
    //
    // References are stored through the persistent manager as (m_FileID,
    // m_PathID) relative to the file on top of its active-file stack, which also
    // adds the external references; PersistentManager::WriteFile does all of it.

    // Starts an empty version-8 file; kSwapEndianess in options writes the
    // metadata and the object data big-endian.
    void InitializeWrite(int options);
    // Appends object's data under localID. False (reported) for a local ID of 0
    // or less, one already written, or a stream that refused the data.
    bool WriteObject(Object& object, SInt32 localID);
    // The whole file: header, object data, metadata. False (reported) when it
    // would not fit the format's 32-bit sizes.
    bool FinishWriting(std::vector<UInt8>& out);
    // FinishWriting to path, through a temporary file beside it that replaces
    // path only once it is complete, and the streaming resource image beside
    // it (path + ".streamingResourceImage") when an object stored bytes
    // there; a stale image of an earlier file is removed. False (reported) on
    // failure.
    bool WriteToFile(const std::string& path);

    // The CRC-32 that a version-8 file's user information carries, over its
    // metadata bytes up to that string.
    static UInt32 ComputeMetadataChecksum(const UInt8* metadata, size_t size);
    static std::string FormatMetadataChecksum(UInt32 checksum);

private:
    bool FinalizeInit(int options);
    bool ReadHeader();
    bool ReadMetadata(const UInt8* metadata, UInt32 size);
    // Logs "The serialized file ... can not be loaded: <reason>" and returns false.
    // Reports why the file cannot be opened (to m_Fault when a caller took
    // it) and returns false. logged: the log line when no caller takes it.
    bool Invalid(const std::string& reason) const;
    bool Invalid(const std::string& reason, const std::string& logged) const;
    ObjectMap::iterator Find(SInt32 localID);
    ObjectMap::const_iterator Find(SInt32 localID) const;
    std::string GetPathForMessages() const;

    int m_FileVersion = 0;
    int m_BaseOffset = 0;
    std::string m_VersionString;
    std::string m_UserInformation;
    ObjectMap m_Objects;
    // Where Find looks first: the entry after the one it found last.
    mutable size_t m_NextFindIndex = 0;
    UInt8 m_ByteOrder = 0;      // 1 = big-endian
    bool m_IsDirty = false;
    bool m_IsMemoryFile = false;
    int m_Options = 0;
    int m_TargetPlatform = -2;
    std::vector<FileIdentifier> m_Externals;
    std::unique_ptr<CacheBase> m_Cache;
    std::unique_ptr<ResourceImage> m_ResourceImages[kNbResourceImages];
    std::string m_MessagePath;
    // Where the reason an open failed goes instead of the log; only while opening.
    std::string* m_Fault = nullptr;
    // Writing: the header's room followed by the object data written so far.
    std::vector<UInt8> m_WriteData;
    // Writing: what the objects stored in the streaming resource image.
    std::vector<UInt8> m_StreamingImageWriteData;
};
