/*
 * Supplies what the data builder's tests share: three test classes with their stored layout, files
 * written straight from JSON entries, builds that use the build tree's caches, and a reader that
 * loads built files back. The classes must be registered before objects can be produced from their
 * names. WriteStoredFiles produces, fills, places and writes its objects, then deletes them.
 * DataFolderReader notes what is alive when it opens and deletes what came from its files when it
 * closes. Cache folders and the tag table are process-wide, so the helpers reset them when they
 * finish.
 */
#include "Tools/DataBuilder/Tests/DataBuilderTestSupport.h"
#include "Tools/DataBuilder/GeneratedFileCache.h"
#include "Tools/DataBuilder/JsonObjectTransfer.h"
#include "Tools/DataBuilder/PrecompiledCode.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GUI/TextMeshGenerator2.h"
#include "Runtime/Serialize/TransferUtility.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

// The order of these calls is the order of the stored values, so moving one changes the bytes.
template<class TransferFunction>
void ProbeWaypoint::Transfer(TransferFunction& transfer)
{
    TRANSFER(x);
    TRANSFER(y);
    TRANSFER(z);
    TRANSFER(wait);
}

template<class TransferFunction>
void ToolProbe::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Flag);
    TRANSFER(m_Byte);
    // Pads after the two narrow fields so that m_Short starts aligned; the Align after m_Short
    // does the same for m_Count.
    transfer.Align();
    TRANSFER(m_Short);
    transfer.Align();
    TRANSFER(m_Count);
    TRANSFER(m_Mask);
    TRANSFER(m_Speed);
    TRANSFER(m_Title);
    TRANSFER(m_Numbers);
    TRANSFER(m_Bytes);
    TRANSFER(m_Words);
    TRANSFER(m_Scores);
    TRANSFER(m_ByID);
    TRANSFER(m_Set);
    TRANSFER(m_Pair);
    TRANSFER(m_Home);
    TRANSFER(m_Path);
    TRANSFER(m_Target);
    TRANSFER(m_Others);
    // The size goes first and the raw bytes follow. When reading, the first call fills blobSize,
    // and the vector must be resized before the second call writes into its storage. An empty blob
    // passes a null pointer with size 0.
    SInt32 blobSize = static_cast<SInt32>(m_Blob.size());
    transfer.TransferTypeless(blobSize, "m_Blob");
    if (transfer.IsReading())
        m_Blob.resize(static_cast<size_t>(blobSize));
    transfer.TransferTypelessData(blobSize, m_Blob.empty() ? nullptr : m_Blob.data());
}
IMPLEMENT_OBJECT_CLASS(ToolProbe)

template<class TransferFunction>
void ToolAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Link);
    TRANSFER(m_Weight);
}
IMPLEMENT_OBJECT_CLASS(ToolAsset)

template<class TransferFunction>
void ToolAssetUser::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Asset);
}
IMPLEMENT_OBJECT_CLASS(ToolAssetUser)

namespace
{
void RegisterTestClasses()
{
    RegisterObjectClass<ToolProbe>();
    RegisterObjectClass<ToolAsset>();
    RegisterObjectClass<ToolAssetUser>();
}
} // namespace

void EnsureDataBuilderTestEngine()
{
    InitializeDataBuilderEngine(&RegisterTestClasses);
}

std::vector<UInt8> StoredBytes(Object& object)
{
    std::vector<UInt8> bytes;
    WriteObjectToMemory(object, bytes);
    return bytes;
}

bool BuildWithTheBuildTreesCache(const std::string& content, const std::string& data, BuildMessages& messages, const std::string& drawingCache)
{
    // Rasterising every drawing and compiling every assembly again took most
    // of a build's time, in each test that builds the game's content for
    // what it holds.
    SetGeneratedFileCacheFolder(drawingCache);
    SetSoundCacheFolder(QUARN_BUILD_DIR "/content-cache/sounds");
    SetPrecompiledCodeCacheFolder(QUARN_BUILD_DIR "/content-cache/precompiled");
    const bool built = BuildDataFolder(content, data, messages);
    // The folders are cleared whether the build succeeded or not, so a later build in this process
    // does not pick them up. A folder set before the call is not put back.
    SetGeneratedFileCacheFolder(std::string());
    SetSoundCacheFolder(std::string());
    SetPrecompiledCodeCacheFolder(std::string());
    return built;
}

bool BuildCommittedContent(const ScratchFolder& data, BuildMessages& messages, const std::string& drawingCache)
{
    std::error_code error;
    // With an error_code the copy reports failure through error instead of throwing, so the caller
    // gets a build message and no build is started.
    std::filesystem::copy(QUARN_DATA_DIR "/Managed", data / "Managed", std::filesystem::copy_options::recursive, error);
    if (error)
    {
        messages.Error("cannot copy the script assemblies: " + error.message());
        return false;
    }
    return BuildWithTheBuildTreesCache(std::string(QUARN_SOURCE_DIR) + "/Content", data.Path(), messages, drawingCache);
}

// Works in passes: produce every object, fill and place each one, write the files, delete the
// objects. They must all exist before any is filled, because a reference may point to a later
// entry or a later file. A failed ASSERT leaves this function alone; the caller carries on.
void WriteStoredFiles(const std::string& folder, const std::vector<StoredFile>& files)
{
    PathNamePersistentManager writer(0, 2);
    std::map<std::pair<std::string, int>, Object*> made;
    for (const auto& [fileName, entries] : files)
    {
        writer.SetPathRemap(fileName, folder + "/" + fileName);
        for (const StoredEntry& entry : entries)
        {
            Object* object = Object::Produce(Object::StringToClassID(entry.className));
            ASSERT_NE(nullptr, object) << entry.className;
            object->SetDefaults();
            made[{ fileName, entry.localID }] = object;
        }
    }
    // An ID no object has.
    const int missingID = made.empty() ? -1000000 : made.begin()->second->GetInstanceID() - 1000000;
    for (const auto& [fileName, entries] : files)
    {
        // fileName is a structured binding, which a lambda cannot capture by name before C++20,
        // hence the copy under another name.
        ReferenceResolver resolve = [&, file = fileName](const std::string& name, int& instanceID, std::string&) {
            // "#4" has its mark at 0 and means entry 4 of the file being filled; "other.assets#1"
            // splits into that file and entry 1.
            const size_t mark = name.find('#');
            const std::pair<std::string, int> key(mark == 0 ? file : name.substr(0, mark), std::stoi(name.substr(mark + 1)));
            // An unknown entry still counts as resolved and gets missingID, so a dangling
            // reference is stored and not refused.
            instanceID = made.count(key) != 0 ? made[key]->GetInstanceID() : missingID;
            return true;
        };
        for (const StoredEntry& entry : entries)
        {
            Object& object = *made[{ fileName, entry.localID }];
            std::vector<FieldError> errors;
            EXPECT_TRUE(ApplyJsonToObject(object, Json::parse(entry.fields), resolve, errors))
                << fileName << " " << entry.localID << ": " << (errors.empty() ? "" : errors[0].field + ": " + errors[0].message);
            ASSERT_TRUE(writer.MakeObjectPersistent(object.GetInstanceID(), fileName, entry.localID));
        }
    }
    // Writing waits until each object has its file and local ID, since references between the
    // files are stored in those terms.
    for (const auto& [fileName, entries] : files)
        ASSERT_TRUE(writer.WriteFile(fileName)) << fileName;
    for (auto& [key, object] : made)
        DeleteObjectLowLevel(object);
}

// A folder that does not exist gives an empty map. Directories are not listed, so an empty one
// leaves no trace, and the binary mode keeps the bytes as they are.
std::map<std::string, std::string> ReadFolder(const std::string& folder)
{
    std::map<std::string, std::string> files;
    if (!fs::is_directory(folder))
        return files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
    {
        if (!entry.is_regular_file())
            continue;
        std::ifstream stream(entry.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << stream.rdbuf();
        files[fs::relative(entry.path(), folder).string()] = bytes.str();
    }
    return files;
}

DataFolderReader::DataFolderReader(const std::string& folder, int levelCount) : m_Manager(0, 2)
{
    // Taken before anything is loaded, so that the destructor can tell this reader's objects from
    // older ones.
    std::vector<int> alive;
    Object::FindAllDerivedObjectIDs(Object::GetClassIDStatic(), &alive);
    m_AliveBefore.insert(alive.begin(), alive.end());
    for (const std::string& name : DataFileNames(levelCount))
        m_Manager.SetPathRemap(name, folder + "/" + name);
    m_Manager.SetPathRemap(kResourcesFileName, folder + "/" + kResourcesFileName);
    m_Manager.SetPathRemap(kResourcesLibraryPath, folder + "/quarn default resources");
}

DataFolderReader::~DataFolderReader()
{
    // Only objects read from this reader's files: what their awake made for
    // itself (a text mesh's mesh) belongs to them and goes with them.
    std::vector<int> alive, loaded;
    Object::FindAllDerivedObjectIDs(Object::GetClassIDStatic(), &alive);
    for (int id : alive)
    {
        SerializedObjectIdentifier identifier;
        if (m_AliveBefore.count(id) == 0 && m_Manager.GetRemapper().InstanceIDToLocalIdentifier(id, identifier))
            loaded.push_back(id);
    }
    // The engine's own teardown order: a component keeps a bare pointer to
    // its game object, and a manager may walk what registered with it (the
    // audio manager its sources), so game objects go first with their
    // components, then the assets, then the managers.
    for (int id : loaded)
    {
        // An ID whose object already went with an earlier one gives null, which dynamic_cast
        // passes on, so nothing is deleted twice.
        if (auto* gameObject = dynamic_cast<Quarn::GameObject*>(Object::IDToPointer(id)))
            DeleteGameObjectAndComponents(*gameObject);
    }
    for (int id : loaded)
    {
        Object* object = Object::IDToPointer(id);
        if (object != nullptr && !object->IsDerivedFrom(GameManager::GetClassIDStatic()))
            DeleteObjectLowLevel(object);
    }
    for (int id : loaded)
    {
        if (Object* object = Object::IDToPointer(id))
            DeleteObjectLowLevel(object);
    }
    // Laid-out text names its font by instance ID, which the next reader
    // hands out again.
    TextMeshGenerator2::Clear();
    // Loading a TagManager fills a process-wide table that outlives the object, so the defaults go
    // back for the next test.
    TagManager::RegisterDefaultTagsAndLayers();
}

// The IDs are gathered under the lock and the objects loaded after it is released. A file that
// cannot be opened gives an empty map. An object that fails to load stays in the map as null, so
// callers must check.
std::map<int, Object*> DataFolderReader::LoadAll(const std::string& path)
{
    std::map<int, Object*> objects;
    std::vector<SInt32> localIDs;
    m_Manager.Lock();
    if (SerializedFile* file = m_Manager.GetSerializedFile(path))
        file->GetAllFileIDs(localIDs);
    m_Manager.Unlock();
    for (SInt32 localID : localIDs)
    {
        const int id = m_Manager.InstanceIDFromPathAndLocalID(path, localID);
        objects[localID] = m_Manager.LoadObject(id);
    }
    return objects;
}
