#pragma once

// Engine classes and helpers for the serialized-file and persistent-manager
// tests, the serialized-file fuzz target and its corpus replay: an asset, a
// scene node that refers to assets and to other nodes, and a scratch data
// folder with a persistent manager over it.
//
// The fuzz target has no second source file: it includes
// SerializedFileFixture.cpp itself.

#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "cmake/ScratchFolder.h"
#include "Runtime/Utilities/GrowableArray.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

// Class IDs 181 to 189 belong to these tests (189 stays unregistered: no
// class of the engine or the tests has it).
class FileFixtureAsset : public Object
{
    DECLARE_OBJECT_CLASS(FileFixtureAsset, Object, 181)
public:
    FileFixtureAsset(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    std::string m_Name;
    std::vector<int> m_Values;
    float m_Scale = 1.0f;
    bool m_Flag = false;
    // Strong: collecting follows it.
    PPtr<Object> m_Link;

protected:
    ~FileFixtureAsset() override = default;
};

// A node records what the loader did to it; the per-process event list records
// the order of CheckConsistency and Awake across objects (main thread).
class FileFixtureNode : public Object
{
    DECLARE_OBJECT_CLASS(FileFixtureNode, Object, 182)
public:
    FileFixtureNode(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode), m_CreationMode(mode) {}
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Awake(int mode) override;
    void ThreadAwake() override;
    void CheckConsistency() override;

    PPtr<FileFixtureAsset> m_Asset;
    PPtr<FileFixtureNode> m_Next;
    std::vector<PPtr<Object>> m_Others;
    int m_Value = 0;

    // Not serialized.
    ObjectCreationMode m_CreationMode;
    int m_AwakeMode = -1;
    int m_AwakeCount = 0;
    int m_CheckCount = 0;
    bool m_CheckedBeforeAwake = false;
    bool m_ThreadAwakeOnMainThread = false;
    int m_ThreadAwakeCount = 0;
    // With this value ThreadAwake follows m_Next on the loading thread and keeps what it found.
    static const int kFollowNextInThreadAwake = 7777;
    Object* m_FoundInThreadAwake = nullptr;
    // With this value CheckConsistency destroys the node it refers to through m_Next.
    static const int kDestroyNextInCheck = 6666;
    // Called at the start of every node's Awake when set (main thread).
    static void (*s_AwakeHook)();

protected:
    ~FileFixtureNode() override = default;
};

// A third class that derives from neither, for wrong-class references.
class FileFixtureOther : public FileFixtureAsset
{
    DECLARE_OBJECT_CLASS(FileFixtureOther, FileFixtureAsset, 183)
public:
    FileFixtureOther(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}

protected:
    ~FileFixtureOther() override = default;
};

// An abstract class, registered but never produced.
class FileFixtureAbstract : public Object
{
    DECLARE_OBJECT_CLASS(FileFixtureAbstract, Object, 184)
public:
    FileFixtureAbstract(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}

protected:
    ~FileFixtureAbstract() override = default;
};

// An array kept in its file's resource image: stored as the image's element
// count and byte offset, read through the image.
class FileFixtureSamples : public Object
{
    DECLARE_OBJECT_CLASS(FileFixtureSamples, Object, 185)
public:
    FileFixtureSamples(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    GrowableArray<float> m_Samples;
    // What the writer stores in place of the samples.
    UInt32 m_ImageCount = 0;
    UInt32 m_ImageOffset = 0;

protected:
    ~FileFixtureSamples() override = default;
};

// No fields of its own.
class FileFixtureEmpty : public Object
{
    DECLARE_OBJECT_CLASS(FileFixtureEmpty, Object, 186)
public:
    FileFixtureEmpty(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}

protected:
    ~FileFixtureEmpty() override = default;
};

// One reference per remapping flag.
class FileFixtureRemap : public Object
{
    DECLARE_OBJECT_CLASS(FileFixtureRemap, Object, 187)
public:
    FileFixtureRemap(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    PPtr<Object> m_Plain;
    PPtr<Object> m_MayDrop;     // kMayDropMask
    PPtr<Object> m_DontRemap;   // kDontRemapMask
    PPtr<Object> m_ClearMissing; // kClearMissingMask
    std::vector<PPtr<Object>> m_Strong; // kStrongPPtrMask on the array
    int m_AwakeMode = -1;

    void Awake(int mode) override { m_AwakeMode = mode; }

protected:
    ~FileFixtureRemap() override = default;
};

// Registers the classes above (and records the calling thread as the main
// thread). Once per process.
void EnsureFileFixtureClasses();

// "CheckConsistency <value>" and "Awake <value>" in call order.
std::vector<std::string>& FileFixtureEvents();

FileFixtureAsset* MakeFixtureAsset(const std::string& name, std::vector<int> values = {}, float scale = 1.0f);
FileFixtureNode* MakeFixtureNode(int value);

// A scratch data folder (the base path) with a persistent manager over it.
// Destroying it deletes every live object and then the manager.
class PersistentFixture
{
public:
    PersistentFixture();
    ~PersistentFixture();
    PersistentFixture(const PersistentFixture&) = delete;
    PersistentFixture& operator=(const PersistentFixture&) = delete;

    PersistentManager& Manager() { return *m_Manager; }
    const std::string& Folder() const { return m_Folder; }
    std::string PathOf(const std::string& name) const { return m_Folder + "/" + name; }

    // Deletes every live object, then replaces the manager by a fresh one: the
    // state of a player that has just started over the same data folder.
    void Restart();

    static void DeleteAllObjects();

private:
    ScratchFolder m_Scratch { "persist" };
    std::string m_Folder;
    std::unique_ptr<PathNamePersistentManager> m_Manager;
};

// Reads a file's bytes; empty when it cannot.
std::vector<UInt8> LoadBytes(const std::string& path);
bool SaveBytes(const std::string& path, const std::vector<UInt8>& bytes);

// Where the fields of a written file are, for tests that damage one.
struct FileLayout
{
    UInt32 metadataSize = 0;
    UInt32 fileSize = 0;
    UInt32 version = 0;
    size_t metadataStart = 0;
};
FileLayout ReadLayout(const std::vector<UInt8>& bytes);

// The table entry of localID in a little-endian version-8 file written by
// SerializedFile (byteStart 0 when there is none), and where it is stored.
ObjectInfo FindObjectInfo(const std::vector<UInt8>& bytes, SInt32 localID, size_t* recordOffset = nullptr);
// Changes the stored size of object localID of the file at path by delta
// (checksum repaired). False when the object is not there.
bool ChangeObjectSize(const std::string& path, SInt32 localID, int delta);

// A version-8 file's checksum recomputed after its metadata was edited (the
// user information must be the checksum string, at the very end). False when
// the bytes are too short to hold one.
bool RepairMetadataChecksum(std::vector<UInt8>& bytes);

// Bytes laid out in the memory store's 102400-byte blocks, alive as long as this is.
class MemoryFile
{
public:
    explicit MemoryFile(const std::vector<UInt8>& bytes);
    UInt8** Pointers() { return m_Pointers.data(); }

private:
    std::vector<std::vector<UInt8>> m_Blocks;
    std::vector<UInt8*> m_Pointers;
};

// Opens bytes as an in-memory file registered as path, loads every object of
// it on the main thread (and what they reference inside the file), then
// deletes them and closes the file. Returns how many objects loaded; -1 when
// the file did not open. Needs a manager and the fixture classes. With
// loadClass, only the objects of the classes it accepts are loaded (others
// only when those refer to them).
int LoadEveryObjectFromMemory(const std::string& path, const std::vector<UInt8>& bytes, bool (*loadClass)(int classID) = nullptr);
