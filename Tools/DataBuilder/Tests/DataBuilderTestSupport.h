#pragma once

// Classes and helpers for the data-building tool's tests: a probe with one
// field of every kind the type tree knows, a small asset, the registry set up
// as the tool sets it up, and a scratch folder of content sources.

#include "Tools/DataBuilder/DataBuilder.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "cmake/ScratchFolder.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

// A nested record, as an element of a vector and as a field.
struct ProbeWaypoint
{
    DECLARE_SERIALIZE(ProbeWaypoint)
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    int wait = 0;
};

// Class IDs 170 to 179 belong to these tests.
class ToolProbe : public Object
{
    DECLARE_OBJECT_CLASS(ToolProbe, Object, 170)
public:
    ToolProbe(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    bool m_Flag = true;
    UInt8 m_Byte = 7;
    UInt16 m_Short = 300;
    int m_Count = -5;
    UInt32 m_Mask = 0xFFFFFFFFu;
    float m_Speed = 2.5f;
    std::string m_Title = "probe";
    std::vector<int> m_Numbers{ 1, 2, 3 };
    std::vector<UInt8> m_Bytes;
    std::vector<std::string> m_Words;
    std::map<std::string, int> m_Scores;
    std::map<int, std::string> m_ByID;
    std::set<int> m_Set;
    std::pair<int, float> m_Pair{ 4, 0.5f };
    ProbeWaypoint m_Home;
    std::vector<ProbeWaypoint> m_Path;
    PPtr<Object> m_Target;
    std::vector<PPtr<ToolProbe>> m_Others;
    std::vector<UInt8> m_Blob; // stored as typeless data

protected:
    ~ToolProbe() override = default;
};

// An asset for asset groups: a name and a reference.
class ToolAsset : public NamedObject
{
    DECLARE_OBJECT_CLASS(ToolAsset, NamedObject, 171)
public:
    ToolAsset(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    PPtr<Object> m_Link;
    float m_Weight = 1.0f;

protected:
    ~ToolAsset() override = default;
};

// A component that refers to assets.
class ToolAssetUser : public Quarn::Component
{
    DECLARE_OBJECT_CLASS(ToolAssetUser, Quarn::Component, 172)
public:
    ToolAssetUser(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    PPtr<ToolAsset> m_Asset;

protected:
    ~ToolAssetUser() override = default;
};

// The registry as the tool builds it, with the classes above; once per process.
void EnsureDataBuilderTestEngine();

// The serialized stored form of object (BinaryWriteTransfer, no options).
std::vector<UInt8> StoredBytes(Object& object);

// Builds a content folder into data with the drawings, sounds and
// precompiled code from the build tree's cache, where the build left those of
// the committed content; a test of the rasterising itself gives a drawing
// cache of its own.
bool BuildWithTheBuildTreesCache(const std::string& content, const std::string& data, BuildMessages& messages,
                                 const std::string& drawingCache = QUARN_BUILD_DIR "/content-cache");

// Builds the committed Content into data as the build does: the player's
// script assemblies (the build tree's Managed folder) are there first, so
// that the script components' fields can be filled.
bool BuildCommittedContent(const ScratchFolder& data, BuildMessages& messages, const std::string& drawingCache = QUARN_BUILD_DIR "/content-cache");

// Every error of messages, one a line.
inline std::string AllErrors(const BuildMessages& messages)
{
    std::string all;
    for (const std::string& error : messages.errors)
        all += error + "\n";
    return all;
}

// One object of a file a test writes by hand (to damage it on purpose): its
// class, its local ID and its fields as JSON.
struct StoredEntry
{
    std::string className;
    int localID = 0;
    std::string fields;
};
typedef std::pair<std::string, std::vector<StoredEntry>> StoredFile;

// Writes each file's entries to folder/<file name> through a persistent
// manager of its own. A reference "#N" names entry N of the same file,
// "<file name>#N" entry N of that file; one that no entry has names an object
// that is not there.
void WriteStoredFiles(const std::string& folder, const std::vector<StoredFile>& files);

// Every file below folder (relative path -> bytes).
std::map<std::string, std::string> ReadFolder(const std::string& folder);

// A content folder and a data folder of its own, and the build between them.
class DataBuilderTest : public ::testing::Test
{
protected:
    void SetUp() override { EnsureDataBuilderTestEngine(); }

    void WriteContent(const std::map<std::string, std::string>& files)
    {
        for (const auto& [path, text] : files)
            m_Content.Write(path, text);
    }
    bool Build()
    {
        m_Messages = BuildMessages();
        return BuildDataFolder(m_Content.Path(), m_Data.Path(), m_Messages);
    }
    std::string AllErrors() const { return ::AllErrors(m_Messages); }
    // Whether one of the last build's errors contains text.
    bool HasError(const std::string& text) const { return AllErrors().find(text) != std::string::npos; }
    // content with file's text replaced does not build, an error contains
    // message, and the data folder stays as before.
    void ExpectRefused(const std::map<std::string, std::string>& content, const std::string& file, const std::string& text,
                       const std::string& message, const std::map<std::string, std::string>& before)
    {
        WriteContent(content);
        m_Content.Write(file, text);
        EXPECT_FALSE(Build());
        EXPECT_TRUE(HasError(message)) << "expected: " << message << "\ngot:\n" << AllErrors();
        EXPECT_EQ(before, ReadFolder(m_Data.Path()));
    }

    ScratchFolder m_Content;
    ScratchFolder m_Data;
    BuildMessages m_Messages;
};


// Loads objects of a built data folder through a persistent manager of its
// own, and deletes them (and the manager) afterwards: those it asked for and
// those their loads pulled in from other files (a text mesh's font), never
// an object that was alive before it opened.
class DataFolderReader
{
public:
    DataFolderReader(const std::string& folder, int levelCount);
    ~DataFolderReader();
    DataFolderReader(const DataFolderReader&) = delete;
    DataFolderReader& operator=(const DataFolderReader&) = delete;

    PersistentManager& Manager() { return m_Manager; }
    // Every object of the file, loaded, by local ID.
    std::map<int, Object*> LoadAll(const std::string& path);

private:
    PathNamePersistentManager m_Manager;
    std::set<int> m_AliveBefore;
};
