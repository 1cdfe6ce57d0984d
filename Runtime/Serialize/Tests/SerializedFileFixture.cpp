/*
 * Implements the test objects' serialization and load callbacks, the manager's set-up, and helpers
 * that inspect, damage and load file bytes. Node callbacks update counters on the node and add
 * lines to a process-wide event list, which the fixture clears whenever it builds a manager. The
 * byte helpers rest on ReadLayout: FindObjectInfo walks the metadata it locates, and
 * ChangeObjectSize edits the entry found, then has the checksum recomputed.
 * LoadEveryObjectFromMemory needs a live manager and registered classes, which a PersistentFixture
 * provides.
 */
#include "Runtime/Serialize/Tests/SerializedFileFixture.h"

#include "Runtime/BaseClasses/InstanceIDToObjectMap.h"
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/File.h"

#include <cstdlib>
#include <cstring>

template<class TransferFunction>
void FileFixtureAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Name);
    TRANSFER(m_Values);
    TRANSFER(m_Scale);
    TRANSFER(m_Flag);
    transfer.Align();
    transfer.Transfer(m_Link, "m_Link", kStrongPPtrMask);
}

template<class TransferFunction>
void FileFixtureNode::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Asset, "m_Asset", kStrongPPtrMask);
    TRANSFER(m_Next);
    TRANSFER(m_Others);
    TRANSFER(m_Value);
}

// The writer stores two numbers, count then offset, where the other transfers handle m_Samples
// itself. The choice is made at compile time, so each transfer type compiles only its own branch.
template<class TransferFunction>
void FileFixtureSamples::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (std::is_same_v<TransferFunction, BinaryWriteTransfer>)
    {
        transfer.Transfer(m_ImageCount, "ri_size");
        transfer.Transfer(m_ImageOffset, "ri_offset");
    }
    else
    {
        // The image has to be selected before m_Samples is transferred, since the array's data is
        // taken from there.
        if constexpr (std::is_same_v<TransferFunction, BinaryReadTransfer>)
            transfer.SelectResourceImage(kResourceImage);
        TRANSFER(m_Samples);
    }
}

template<class TransferFunction>
void FileFixtureRemap::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Plain);
    transfer.Transfer(m_MayDrop, "m_MayDrop", kMayDropMask);
    transfer.Transfer(m_DontRemap, "m_DontRemap", kDontRemapMask);
    transfer.Transfer(m_ClearMissing, "m_ClearMissing", kClearMissingMask);
    transfer.Transfer(m_Strong, "m_Strong", kStrongPPtrMask);
}

IMPLEMENT_OBJECT_CLASS(FileFixtureAsset)
IMPLEMENT_OBJECT_CLASS(FileFixtureNode)
IMPLEMENT_OBJECT_CLASS(FileFixtureOther)
IMPLEMENT_ABSTRACT_OBJECT_CLASS(FileFixtureAbstract)
IMPLEMENT_OBJECT_CLASS(FileFixtureSamples)
IMPLEMENT_OBJECT_CLASS(FileFixtureEmpty)
IMPLEMENT_OBJECT_CLASS(FileFixtureRemap)

std::vector<std::string>& FileFixtureEvents()
{
    static std::vector<std::string> s_Events;
    return s_Events;
}

// Static, and not reset by the fixture: a test that sets it must set it back to null.
void (*FileFixtureNode::s_AwakeHook)() = nullptr;

void FileFixtureNode::Awake(int mode)
{
    // The hook runs first, so on a node's first Awake it still sees m_AwakeCount at 0.
    if (s_AwakeHook != nullptr)
        s_AwakeHook();
    m_AwakeMode = mode;
    ++m_AwakeCount;
    FileFixtureEvents().push_back("Awake " + std::to_string(m_Value));
}

void FileFixtureNode::ThreadAwake()
{
    ++m_ThreadAwakeCount;
    m_ThreadAwakeOnMainThread = IsMainThread();
    // Looks the object up by ID with the thread-safe function instead of resolving m_Next, since
    // this may run off the main thread.
    if (m_Value == kFollowNextInThreadAwake)
        m_FoundInThreadAwake = InstanceIDToObjectThreadSafe(m_Next.GetInstanceID());
}

void FileFixtureNode::CheckConsistency()
{
    ++m_CheckCount;
    m_CheckedBeforeAwake = m_AwakeCount == 0;
    FileFixtureEvents().push_back("CheckConsistency " + std::to_string(m_Value));
    if (m_Value == kDestroyNextInCheck)
    {
        // Does nothing when the next node is not live. Pointers to that node taken earlier dangle
        // after this, so callers must go by ID.
        if (Object* next = Object::IDToPointer(m_Next.GetInstanceID()))
            DeleteObjectLowLevel(next);
    }
}

void EnsureFileFixtureClasses()
{
    static bool s_Registered = false;
    // A new fixture class needs a line here as well as its IMPLEMENT macro, since objects are
    // produced by class ID.
    SetUpTestClassesOnce(s_Registered, [] {
        RegisterObjectClass<FileFixtureAsset>();
        RegisterObjectClass<FileFixtureNode>();
        RegisterObjectClass<FileFixtureOther>();
        RegisterObjectClass<FileFixtureAbstract>();
        RegisterObjectClass<FileFixtureSamples>();
        RegisterObjectClass<FileFixtureEmpty>();
        RegisterObjectClass<FileFixtureRemap>();
    }, kSetUpRegistryOnly);
}

FileFixtureAsset* MakeFixtureAsset(const std::string& name, std::vector<int> values, float scale)
{
    FileFixtureAsset* asset = static_cast<FileFixtureAsset*>(Object::Produce(FileFixtureAsset::GetClassIDStatic()));
    asset->m_Name = name;
    asset->m_Values = std::move(values);
    asset->m_Scale = scale;
    return asset;
}

FileFixtureNode* MakeFixtureNode(int value)
{
    FileFixtureNode* node = static_cast<FileFixtureNode*>(Object::Produce(FileFixtureNode::GetClassIDStatic()));
    node->m_Value = value;
    return node;
}

PersistentFixture::PersistentFixture()
{
    EnsureFileFixtureClasses();
    m_Folder = m_Scratch.Path();
    SetBasePath(m_Folder);
    m_Manager = std::make_unique<PathNamePersistentManager>(0, 2);
    FileFixtureEvents().clear();
}

PersistentFixture::~PersistentFixture()
{
    // Objects go before the manager. The members are then destroyed in reverse order, so the
    // scratch folder goes last.
    DeleteAllObjects();
    m_Manager.reset();
}

void PersistentFixture::Restart()
{
    DeleteAllObjects();
    // Reset on its own line: the assignment alone would build the new manager while the old one
    // still existed.
    m_Manager.reset();
    m_Manager = std::make_unique<PathNamePersistentManager>(0, 2);
    FileFixtureEvents().clear();
}

void PersistentFixture::DeleteAllObjects()
{
    DeleteAllObjectsKeepingFiles();
}

std::vector<UInt8> LoadBytes(const std::string& path)
{
    std::string text;
    // An unreadable file and an empty one give the same empty vector.
    if (!ReadWholeFile(text, path))
        return {};
    return std::vector<UInt8>(text.begin(), text.end());
}

bool SaveBytes(const std::string& path, const std::vector<UInt8>& bytes)
{
    return WriteWholeFile(bytes.data(), static_cast<int>(bytes.size()), path);
}

// The caller must make sure that four bytes exist at offset. Bytes 00 00 01 2C give 300.
static UInt32 BigEndianAt(const std::vector<UInt8>& bytes, size_t offset)
{
    return (static_cast<UInt32>(bytes[offset]) << 24) | (static_cast<UInt32>(bytes[offset + 1]) << 16) | (static_cast<UInt32>(bytes[offset + 2]) << 8) | bytes[offset + 3];
}

FileLayout ReadLayout(const std::vector<UInt8>& bytes)
{
    FileLayout layout;
    if (bytes.size() < 12)
        return layout;
    layout.metadataSize = BigEndianAt(bytes, 0);
    layout.fileSize = BigEndianAt(bytes, 4);
    layout.version = BigEndianAt(bytes, 8);
    // The metadata closes the file: size 1000 with 200 bytes of metadata gives start 800. A
    // metadata size above the file size gives 0 instead of wrapping round. The start is not
    // compared with bytes.size(), so callers must check it.
    layout.metadataStart = layout.fileSize >= layout.metadataSize ? layout.fileSize - layout.metadataSize : 0;
    return layout;
}

ObjectInfo FindObjectInfo(const std::vector<UInt8>& bytes, SInt32 localID, size_t* recordOffset)
{
    const FileLayout layout = ReadLayout(bytes);
    // Skips one byte, then a zero-terminated string. With metadata at 800 and a 5-character
    // string, the terminator is at 806, the count at 819 and the first 20-byte record at 823.
    size_t p = layout.metadataStart + 1;
    while (p < bytes.size() && bytes[p] != 0)
        ++p;
    p += 1 + 12; // terminator, target, type trees, identifier width
    SInt32 count = 0;
    if (p + 4 > bytes.size())
        return ObjectInfo();
    memcpy(&count, &bytes[p], 4);
    p += 4;
    // Bounded by the bytes as well as by the stored count, so a damaged count cannot lead past the
    // end.
    for (SInt32 i = 0; i < count && p + 20 <= bytes.size(); ++i, p += 20)
    {
        SInt32 id;
        memcpy(&id, &bytes[p], 4);
        if (id != localID)
            continue;
        ObjectInfo info;
        memcpy(&info.byteStart, &bytes[p + 4], 4);
        memcpy(&info.byteSize, &bytes[p + 8], 4);
        memcpy(&info.typeID, &bytes[p + 12], 4);
        memcpy(&info.classID, &bytes[p + 16], 2);
        memcpy(&info.isDestroyed, &bytes[p + 18], 2);
        if (recordOffset != nullptr)
            *recordOffset = p;
        return info;
    }
    return ObjectInfo();
}

bool ChangeObjectSize(const std::string& path, SInt32 localID, int delta)
{
    std::vector<UInt8> bytes = LoadBytes(path);
    size_t record = 0;
    ObjectInfo info = FindObjectInfo(bytes, localID, &record);
    if (info.byteStart == 0)
        return false;
    info.byteSize += delta;
    memcpy(&bytes[record + 8], &info.byteSize, 4);
    // Nothing is saved when the checksum cannot be repaired. Only the table entry changes; the
    // object's own bytes stay as they were.
    return RepairMetadataChecksum(bytes) && SaveBytes(path, bytes);
}

MemoryFile::MemoryFile(const std::vector<UInt8>& bytes)
{
    const size_t size = MemoryCacherReadBlocks::kCacheSize;
    // Empty input still gets one zeroed block. Otherwise the last block is zero-filled past the
    // data: 250000 bytes in blocks of 102400 make three, the last holding 45200.
    for (size_t offset = 0; offset < bytes.size() || m_Blocks.empty(); offset += size)
    {
        m_Blocks.emplace_back(size, 0);
        if (offset < bytes.size())
            memcpy(m_Blocks.back().data(), bytes.data() + offset, std::min(size, bytes.size() - offset));
        // Stays valid while m_Blocks grows, because moving an inner vector keeps its buffer.
        m_Pointers.push_back(m_Blocks.back().data());
    }
}

bool RepairMetadataChecksum(std::vector<UInt8>& bytes)
{
    // "crc32:" + 8 hex digits + terminator closes the file.
    const size_t checksumLength = 6 + 8 + 1;
    const FileLayout layout = ReadLayout(bytes);
    if (bytes.size() < 12 + checksumLength || layout.metadataStart < 12 || layout.metadataStart + checksumLength > bytes.size())
        return false;
    // The checksum covers the metadata up to its own text: with 1000 bytes and metadata at 800, it
    // spans the 185 bytes from 800 to 984.
    const size_t checksumStart = bytes.size() - checksumLength;
    const std::string text = SerializedFile::FormatMetadataChecksum(
        SerializedFile::ComputeMetadataChecksum(bytes.data() + layout.metadataStart, checksumStart - layout.metadataStart));
    memcpy(bytes.data() + checksumStart, text.c_str(), checksumLength);
    return true;
}

int LoadEveryObjectFromMemory(const std::string& path, const std::vector<UInt8>& bytes, bool (*loadClass)(int classID))
{
    PersistentManager& manager = GetPersistentManager();
    // The manager is given pointers into these blocks, so they must outlive the UnloadStream call
    // at the end.
    MemoryFile blocks(bytes);
    manager.Lock();
    const bool opened = manager.LoadStreamFromMemory(path, blocks.Pointers(), 0, static_cast<int>(bytes.size()));
    std::vector<SInt32> localIDs;
    if (opened)
    {
        SerializedFile& file = *manager.GetSerializedFile(path);
        file.GetAllFileIDs(localIDs);
        if (loadClass != nullptr)
            std::erase_if(localIDs, [&](SInt32 localID) { return !loadClass(file.GetClassID(localID)); });
    }
    manager.Unlock();
    if (!opened)
        return -1;

    // IDs are collected instead of pointers, because a later load may destroy an object loaded
    // earlier.
    std::vector<int> loadedIDs;
    for (SInt32 localID : localIDs)
    {
        const int instanceID = manager.InstanceIDFromPathAndLocalID(path, localID);
        if (manager.LoadObject(instanceID) != nullptr)
            loadedIDs.push_back(instanceID);
    }
    for (int instanceID : loadedIDs)
    {
        // Also follow the references of loaded nodes, within this file only:
        // a damaged file must not send the loader to other files on disk. By
        // ID: a node's repair may destroy another node.
        FileFixtureNode* node = dynamic_cast<FileFixtureNode*>(Object::IDToPointer(instanceID));
        if (node == nullptr)
            continue;
        for (int id : { node->m_Asset.GetInstanceID(), node->m_Next.GetInstanceID() })
            if (id != 0 && manager.GetPathName(id) == path)
                ResolveInstanceID(id);
    }
    // Counts the loads that returned an object, even if it was destroyed since; objects reached
    // only through references are not added.
    const int loaded = static_cast<int>(loadedIDs.size());
    // Removes every live object, including those the caller made, before the file is closed.
    PersistentFixture::DeleteAllObjects();
    manager.UnloadStream(path);
    return loaded;
}
