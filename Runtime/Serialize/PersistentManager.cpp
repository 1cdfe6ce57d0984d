/*
 * Maps instance IDs to objects stored in serialized files, opens those files on demand, and reads,
 * integrates and writes their objects. A path is registered once as a file index, which numbers
 * both its name and its stream slot; the slot's tables translate between that index and the file
 * numbers used inside the file on top of the active-file stack. LoadObject reads and awakes an
 * object at once, while the threaded reads put it in a queue from which it is later registered and
 * awoken. The file mutex guards paths, streams, stack and remapper and is locked again by nested
 * calls, so it must be recursive; where the integration mutex is needed too, the file mutex comes
 * first.
 */
#include "Runtime/Serialize/PersistentManager.h"

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/AwakeQueue.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <atomic>
#include <chrono>

// OpenStream compares registered paths with this, ignoring case, to choose kResourcesFileOption.
const char* const kResourcesLibraryPath = "library/quarn default resources";

namespace
{
// Block size of files opened from disk.
const int kFileCacheBlockSize = 0x4000;
// Persistent IDs continue above this once the start-up managers are loaded.
const int kFirstInstanceIDAfterReset = 10000;
// The longest the loading thread waits before it looks at the integration queue again.
const double kIntegrationQueuePollSeconds = 0.1;

// Set by the constructor before any loading thread exists and published to
// other threads through the hook table's release store.
PersistentManager* gPersistentManager = nullptr;

// The hooks forward plain function calls to the current manager. Without one they answer null,
// false or 0, which callers see as an object that is not there.
Object* HookLoadObject(int instanceID)
{
    return gPersistentManager != nullptr ? gPersistentManager->LoadObject(instanceID) : nullptr;
}
Object* HookReadObjectThreaded(int instanceID)
{
    return gPersistentManager != nullptr ? gPersistentManager->ReadObjectThreaded(instanceID) : nullptr;
}
bool HookIsObjectAvailable(int instanceID)
{
    return gPersistentManager != nullptr && gPersistentManager->IsObjectAvailable(instanceID);
}
void HookMakeObjectUnpersistent(int instanceID, int mode)
{
    if (gPersistentManager != nullptr)
        gPersistentManager->MakeObjectUnpersistent(instanceID, mode);
}
int HookLocalObjectIdentifierToInstanceID(int fileID, int pathID)
{
    return gPersistentManager != nullptr ? gPersistentManager->LocalObjectIdentifierToInstanceID(fileID, pathID) : 0;
}
LocalObjectIdentifier HookInstanceIDToLocalObjectIdentifier(int instanceID)
{
    return gPersistentManager != nullptr ? gPersistentManager->InstanceIDToLocalObjectIdentifier(instanceID) : LocalObjectIdentifier{0, 0};
}

// Filled by position, so the order must follow the members of PersistentManagerHooks.
const PersistentManagerHooks kPersistentHooks = {
    &HookLoadObject,
    &HookReadObjectThreaded,
    &HookIsObjectAvailable,
    &HookMakeObjectUnpersistent,
    &HookLocalObjectIdentifierToInstanceID,
    &HookInstanceIDToLocalObjectIdentifier,
};

// Binary search, which needs the table sorted by key; SetEntry keeps it so. On a miss value is
// left untouched.
bool FindEntry(const std::vector<std::pair<int, int>>& table, int key, int& value)
{
    auto it = std::lower_bound(table.begin(), table.end(), key, [](const std::pair<int, int>& e, int k) { return e.first < k; });
    if (it == table.end() || it->first != key)
        return false;
    value = it->second;
    return true;
}

// Inserts at the lower bound, which keeps the order that FindEntry depends on. A key that is
// present gets the new value, so keys stay unique.
void SetEntry(std::vector<std::pair<int, int>>& table, int key, int value)
{
    auto it = std::lower_bound(table.begin(), table.end(), key, [](const std::pair<int, int>& e, int k) { return e.first < k; });
    if (it != table.end() && it->first == key)
        it->second = value;
    else
        table.insert(it, std::make_pair(key, value));
}

// The order of the path remap table. Insertion and lookup must both use it, or the binary searches
// miss entries.
bool PathLessIgnoringCase(const std::pair<std::string, std::string>& entry, const std::string& path)
{
    return StrICmp(entry.first.c_str(), path.c_str()) < 0;
}

double SecondsNow()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Pushes a file on the active-file stack for one object's read or write.
class ActiveFileScope
{
public:
    // The pop in the destructor keeps the stack balanced on every way out of the block. Nested
    // loads push their own file and uncover this one again when they end.
    ActiveFileScope(std::vector<int>& stack, int fileIndex) : m_Stack(stack) { m_Stack.push_back(fileIndex); }
    ~ActiveFileScope() { m_Stack.pop_back(); }
    ActiveFileScope(const ActiveFileScope&) = delete;
    ActiveFileScope& operator=(const ActiveFileScope&) = delete;

private:
    std::vector<int>& m_Stack;
};
} // namespace

// Requires a living manager; code that may run before or after its lifetime has to use
// GetPersistentManagerPtr and test for null.
PersistentManager& GetPersistentManager()
{
    return *gPersistentManager;
}

PersistentManager* GetPersistentManagerPtr()
{
    return gPersistentManager;
}

// ---- Construction ----

PersistentManager::PersistentManager(int options, int cacheBlockCount)
    : m_CacheBlockCount(cacheBlockCount)
    , m_Options(options)
    , m_QueuePool(true, "Remapper pool", kPersistentManagerPoolBlockSize, 0x4000)
    , m_IntegrationQueue(OwnedPoolAllocator<ThreadedObjectEntry>(m_QueuePool))
    , m_QueueIndex(0, std::hash<int>(), std::equal_to<int>(), QueueIndex::allocator_type(m_QueuePool))
{
    // Set before the hooks are published, because another thread may call a hook as soon as it
    // sees the table.
    gPersistentManager = this;
    SetPersistentManagerHooks(&kPersistentHooks);
}

PersistentManager::~PersistentManager()
{
    // A manager constructed later has taken over the pointer and the hooks; destroying the older
    // one must then leave them alone.
    if (gPersistentManager == this)
    {
        SetPersistentManagerHooks(nullptr);
        gPersistentManager = nullptr;
    }
    {
        Mutex::AutoLock lock(m_FileMutex);
        for (StreamSlot& slot : m_Streams)
            slot.stream.reset();
    }
    Mutex::AutoLock lock(m_IntegrationMutex);
    // Queued objects were never published; nothing else owns them.
    for (ThreadedObjectEntry& entry : m_IntegrationQueue)
        DiscardObject(entry.object);
    m_IntegrationQueue.clear();
    m_QueueIndex.clear();
}

// Disposes of an object that was read but not registered in the ID map: one still queued at
// shutdown, or a copy that lost to an object already registered under its ID.
void PersistentManager::DiscardObject(Object* object)
{
    if (object == nullptr)
        return;
    object->SetIsPersistent(false);
    DeleteObjectLowLevel(object);
}

// ---- Path naming ----

int PathNamePersistentManager::InsertPathName(const std::string& path, bool create)
{
    // Paths that differ only in case share one index, and the first spelling is the one kept:
    // after "Data/A", "data/a" returns the same number.
    const std::string key = ToLower(path);
    std::map<std::string, int>::const_iterator found = m_IndexByLowerCasePath.find(key);
    if (found != m_IndexByLowerCasePath.end())
        return found->second;
    if (!create)
        return -1;
    // The name and the stream slot are appended together, so one index is valid for both
    // m_PathNames and m_Streams.
    const int index = static_cast<int>(m_PathNames.size());
    m_IndexByLowerCasePath.emplace(key, index);
    m_PathNames.push_back(path);
    AddStreamSlot();
    return index;
}

std::string PathNamePersistentManager::GetPathNameAt(int fileIndex)
{
    if (fileIndex < 0 || fileIndex >= static_cast<int>(m_PathNames.size()))
        return std::string();
    return m_PathNames[fileIndex];
}

FileIdentifier PathNamePersistentManager::GetFileIdentifierAt(int fileIndex)
{
    FileIdentifier identifier;
    identifier.pathName = GetPathNameAt(fileIndex);
    return identifier;
}

void PersistentManager::AddStreamSlot()
{
    m_Streams.emplace_back();
}

// ---- Paths and files ----

void PersistentManager::SetPathRemap(const std::string& source, const std::string& target)
{
    // An existing source keeps its first target; to change it, remove the entry with an empty
    // target and then add it again.
    auto it = std::lower_bound(m_PathRemap.begin(), m_PathRemap.end(), source, PathLessIgnoringCase);
    const bool found = it != m_PathRemap.end() && StrICmp(it->first.c_str(), source.c_str()) == 0;
    if (!target.empty())
    {
        if (!found)
            m_PathRemap.insert(it, std::make_pair(source, target));
    }
    else if (found)
        m_PathRemap.erase(it);
}

void PersistentManager::SetUnchangingFolder(const std::string& folder)
{
    m_UnchangingFolder = folder;
    // OpenStream expects the '/' directly after the folder's name, so trailing ones are cut. A
    // lone "/" stays.
    while (m_UnchangingFolder.size() > 1 && m_UnchangingFolder.back() == '/')
        m_UnchangingFolder.pop_back();
}

std::string PersistentManager::RemapPathName(const std::string& path)
{
    // A remapped target is returned as it was given; only paths without an entry are made
    // absolute.
    auto it = std::lower_bound(m_PathRemap.begin(), m_PathRemap.end(), path, PathLessIgnoringCase);
    if (it != m_PathRemap.end() && StrICmp(it->first.c_str(), path.c_str()) == 0)
        return it->second;
    return PathToAbsolutePath(path);
}

SerializedFile* PersistentManager::GetStream(int fileIndex)
{
    return OpenStream(fileIndex, true);
}

// Opens the file silently and returns the recorded reason if it failed. An empty answer does not
// prove the file readable: failures outside the unchanging folder are not recorded.
std::string PersistentManager::FindUnreadableFault(const std::string& path)
{
    Mutex::AutoLock lock(m_FileMutex);
    const int fileIndex = InsertPathName(path, true);
    if (fileIndex < 0 || OpenStream(fileIndex, false) != nullptr)
        return std::string();
    // The caller now has the reason, so a later load of this file does not log it again.
    m_Streams[fileIndex].reportedUnreadable = true;
    return m_Streams[fileIndex].fault;
}

// Looks at direct references only and returns the first that consider accepts and that has a
// recorded fault. If the file itself cannot be opened the answer is empty, so ask
// FindUnreadableFault about it first.
std::string PersistentManager::FindUnreadableReference(const std::string& path, bool (*consider)(const std::string& reference))
{
    Mutex::AutoLock lock(m_FileMutex);
    const int fileIndex = InsertPathName(path, true);
    if (fileIndex < 0 || OpenStream(fileIndex, false) == nullptr)
        return std::string();
    // A copy of the names: opening a referenced file registers paths.
    std::vector<std::string> references;
    for (const FileIdentifier& external : m_Streams[fileIndex].stream->GetExternalRefs())
        references.push_back(external.pathName);
    for (const std::string& reference : references)
    {
        if (consider(reference) && !FindUnreadableFault(reference).empty())
            return reference;
    }
    return std::string();
}

// Returns the open stream or opens it now. Failures in the unchanging folder are stored in
// slot.fault, which blocks further tries and is logged once; failures elsewhere return null
// without a message and are tried again at the next call.
SerializedFile* PersistentManager::OpenStream(int fileIndex, bool report)
{
    Mutex::AutoLock lock(m_FileMutex);
    if (fileIndex < 0 || fileIndex >= static_cast<int>(m_Streams.size()))
        return nullptr;
    StreamSlot& slot = m_Streams[fileIndex];
    if (slot.stream != nullptr)
        return slot.stream.get();

    // A build's data file that could not be read stays so for the run: every
    // load that reaches for it (each of a level's assets, each frame) would
    // otherwise open it again and name it again.
    if (slot.fault.empty())
    {
        const std::string path = GetPathNameAt(fileIndex);
        if (path.empty())
            return nullptr;
        const std::string filePath = RemapPathName(path);
        // The character after the prefix must be '/': with the folder "/game/Data", "/game/Data/a"
        // is inside but "/game/Data2/a" is not. The comparison is case-sensitive.
        const bool unchanging = !m_UnchangingFolder.empty() && filePath.size() > m_UnchangingFolder.size() && filePath.compare(0, m_UnchangingFolder.size(), m_UnchangingFolder) == 0 && filePath[m_UnchangingFolder.size()] == '/';
        // Elsewhere a file that cannot be read is an answer (a tool's file
        // not written yet) and may be there at the next try.
        if (!IsFileCreated(filePath))
        {
            // Faults are worded to finish the sentence that is logged below, after "can not be
            // loaded:".
            if (unchanging)
                slot.fault = "it " + DescribeUnreadableFile(filePath);
        }
        else
        {
            const int options = StrICmp(path.c_str(), kResourcesLibraryPath) == 0 ? kResourcesFileOption : 0;
            std::unique_ptr<ResourceImage> images[kNbResourceImages];
            // Images lie beside the file under its path plus an extension; one that does not exist
            // stays null in the array.
            for (int i = 0; i < kNbResourceImages; ++i)
            {
                const std::string imagePath = AppendPathNameExtension(filePath, kResourceImageNames[i]);
                if (IsFileCreated(imagePath))
                    images[i] = std::make_unique<ResourceImage>(imagePath, i == kStreamingResourceImage);
            }
            std::unique_ptr<SerializedFile> file = std::make_unique<SerializedFile>();
            // A file that fails takes its images with it.
            std::string fault;
            if (file->InitializeReadFromFile(filePath, images, kFileCacheBlockSize, m_CacheBlockCount, options, unchanging,
                                             unchanging ? &fault : nullptr))
            {
                // This may register new paths and grow m_Streams, after which the slot reference
                // can no longer be relied on. The lines below therefore index m_Streams again.
                SetupFileTables(fileIndex, *file);
                m_Streams[fileIndex].stream = std::move(file);
                return m_Streams[fileIndex].stream.get();
            }
            // An empty reason would read as "not tried yet".
            if (unchanging)
                slot.fault = !fault.empty() ? fault : "it cannot be read";
        }
        // Reached for a file outside the unchanging folder; with no fault recorded the next call
        // looks at the disk again.
        if (slot.fault.empty())
            return nullptr;
    }
    if (report && !slot.reportedUnreadable)
    {
        slot.reportedUnreadable = true;
        ErrorString(Format("The serialized file \"%s\" can not be loaded: %s.", RemapPathName(GetPathNameAt(fileIndex)).c_str(), slot.fault.c_str()));
    }
    return nullptr;
}

// Gives external i the local number i + 1, since 0 stands for the file itself. For file 5 with
// externals registered as 7 and 3, localToGlobal becomes 0 to 5, 1 to 7 and 2 to 3, and
// globalToLocal the reverse.
void PersistentManager::SetupFileTables(int fileIndex, SerializedFile& file)
{
    ClearFileTables(fileIndex);
    const std::vector<FileIdentifier>& externals = file.GetExternalRefs();
    for (size_t i = 0; i < externals.size(); ++i)
    {
        // Registering a new path grows m_Streams: index it afresh each time.
        const int global = InsertPathNameForReference(externals[i].pathName, true);
        SetEntry(m_Streams[fileIndex].globalToLocal, global, static_cast<int>(i) + 1);
        SetEntry(m_Streams[fileIndex].localToGlobal, static_cast<int>(i) + 1, global);
    }
    // Written last, so that a file naming itself among its externals is still translated to 0.
    SetEntry(m_Streams[fileIndex].globalToLocal, fileIndex, 0);
    SetEntry(m_Streams[fileIndex].localToGlobal, 0, fileIndex);
}

void PersistentManager::ClearFileTables(int fileIndex)
{
    m_Streams[fileIndex].globalToLocal.clear();
    m_Streams[fileIndex].localToGlobal.clear();
}

// Drops the stream and its tables but keeps the path's index, so instance IDs mapped to the file
// stay good and the next use can open it again.
void PersistentManager::CloseStream(int fileIndex)
{
    m_Streams[fileIndex].stream.reset();
    ClearFileTables(fileIndex);
}

// Null means either that the ID is mapped to no file or that its file cannot be opened. The
// identifier is meaningful in the second case as well.
SerializedFile* PersistentManager::GetStreamOf(int instanceID, SerializedObjectIdentifier& identifier)
{
    if (!m_Remapper.InstanceIDToLocalIdentifier(instanceID, identifier))
        return nullptr;
    return GetStream(identifier.fileIndex);
}

SerializedFile* PersistentManager::GetSerializedFile(const std::string& path)
{
    Mutex::AutoLock lock(m_FileMutex);
    return GetStream(InsertPathName(path, true));
}

bool PersistentManager::IsStreamLoaded(const std::string& path)
{
    Mutex::AutoLock lock(m_FileMutex);
    // Asks without registering the path or opening the file.
    const int fileIndex = InsertPathName(path, false);
    return fileIndex >= 0 && m_Streams[fileIndex].stream != nullptr;
}

bool PersistentManager::LoadStreamFromMemory(const std::string& path, UInt8** blocks, int baseOffset, int endOffset)
{
    Mutex::AutoLock lock(m_FileMutex);
    const int fileIndex = InsertPathName(path, true);
    std::unique_ptr<SerializedFile> file = std::make_unique<SerializedFile>();
    if (!file->InitializeReadFromMemory(path, blocks, endOffset, baseOffset, kSerializedFileOption))
    {
        // A failed load also closes whatever stream the path had before, so the path is then not
        // loaded at all.
        CloseStream(fileIndex);
        return false;
    }
    SetupFileTables(fileIndex, *file);
    m_Streams[fileIndex].stream = std::move(file);
    // Taken inside the file mutex, and no code here takes them the other way round.
    // IsFileInLoadedSet uses this mutex alone, so it need not wait for a long read that holds the
    // file mutex.
    Mutex::AutoLock nameLock(m_NameMutex);
    m_LoadedNames.insert(path);
    return true;
}

void PersistentManager::UnloadStream(const std::string& path)
{
    Mutex::AutoLock lock(m_FileMutex);
    const int fileIndex = InsertPathName(path, false);
    if (fileIndex < 0 || m_Streams[fileIndex].stream == nullptr)
        return;
    CloseStream(fileIndex);
    Mutex::AutoLock nameLock(m_NameMutex);
    m_LoadedNames.erase(path);
}

void PersistentManager::UnloadNonDirtyStreams()
{
    Mutex::AutoLock lock(m_FileMutex);
    int closed = 0;
    int kept = 0;
    for (size_t i = 0; i < m_Streams.size(); ++i)
    {
        if (m_Streams[i].stream == nullptr)
            continue;
        // The other files are opened again by path at their next use. A memory file came from
        // blocks passed to LoadStreamFromMemory, so it is kept.
        if (m_Streams[i].stream->IsMemoryFile())
        {
            ++kept;
            continue;
        }
        CloseStream(static_cast<int>(i));
        ++closed;
    }
    ConsolePrintf("Unloading %d Unused Serialized files (Serialized files now loaded: %d / Dirty serialized files: %d)\n", closed, kept, 0);
}

bool PersistentManager::IsFileInLoadedSet(const std::string& path)
{
    Mutex::AutoLock nameLock(m_NameMutex);
    return m_LoadedNames.count(path) != 0;
}

std::string PersistentManager::GetPathName(int instanceID)
{
    Mutex::AutoLock lock(m_FileMutex);
    SerializedObjectIdentifier identifier;
    if (!m_Remapper.InstanceIDToLocalIdentifier(instanceID, identifier))
        return std::string();
    return GetPathNameAt(identifier.fileIndex);
}

int PersistentManager::GetClassIDOfLocalID(const std::string& path, int localID)
{
    Mutex::AutoLock lock(m_FileMutex);
    SerializedFile* file = GetStream(InsertPathName(path, true));
    // Returns -1 both for a file that cannot be opened and for an identifier it does not hold.
    if (file == nullptr || !file->IsAvailable(localID))
        return -1;
    return file->GetClassID(localID);
}

// ---- Identifiers ----

int PersistentManager::InstanceIDFromPathAndLocalID(const std::string& path, int localID)
{
    // Creates the mapping without opening the file, so an ID from here does not prove that the
    // object exists.
    Mutex::AutoLock lock(m_FileMutex);
    return m_Remapper.GetOrCreateInstanceID(InsertPathName(path, true), localID);
}

int PersistentManager::LocalObjectIdentifierToInstanceID(int fileID, int pathID)
{
    // Meaningful only while a file is on the active stack, because fileID is relative to that
    // file. With file 5 active and external 1 registered as 7, (0, 12) names object 12 of file 5
    // and (1, 12) object 12 of file 7. A pathID of 0 is the null reference, and an unknown fileID
    // also gives 0.
    Mutex::AutoLock lock(m_FileMutex);
    if (m_ActiveFileStack.empty() || pathID == 0)
        return 0;
    const int activeFile = m_ActiveFileStack.back();
    int globalFile = activeFile;
    if (fileID != 0 && !FindEntry(m_Streams[activeFile].localToGlobal, fileID, globalFile))
        return 0;
    return m_Remapper.GetOrCreateInstanceID(globalFile, pathID);
}

LocalObjectIdentifier PersistentManager::InstanceIDToLocalObjectIdentifier(int instanceID)
{
    Mutex::AutoLock lock(m_FileMutex);
    if (instanceID == 0)
        return LocalObjectIdentifier{0, 0};
    SerializedObjectIdentifier identifier;
    if (!m_Remapper.InstanceIDToLocalIdentifier(instanceID, identifier))
    {
        // In the player this is a reference to a run-time object; in a file
        // being written it is a reference the tool forgot to store anywhere.
        if (m_WritingFileIndex != -1 && !m_ActiveFileStack.empty() && m_ActiveFileStack.back() == m_WritingFileIndex)
            WarningString(Format("A reference to object %d, which is stored in no file, is written to \"%s\" as null.", instanceID,
                                 GetPathNameAt(m_WritingFileIndex).c_str()));
        return LocalObjectIdentifier{0, 0};
    }
    return GlobalToLocalFileIndex(identifier.fileIndex, identifier.localIdentifierInFile);
}

LocalObjectIdentifier PersistentManager::GlobalToLocalFileIndex(int globalFileIndex, int localID)
{
    // The reverse translation, used for references being written. A target file that the active
    // file does not list yet is added to its externals, so writing an object can extend the file's
    // reference list.
    Mutex::AutoLock lock(m_FileMutex);
    if (m_ActiveFileStack.empty())
        return LocalObjectIdentifier{0, 0};
    const int activeFile = m_ActiveFileStack.back();
    int fileID;
    if (FindEntry(m_Streams[activeFile].globalToLocal, globalFileIndex, fileID))
        return LocalObjectIdentifier{fileID, localID};
    SerializedFile* file = m_Streams[activeFile].stream.get();
    if (file == nullptr)
        return LocalObjectIdentifier{0, 0};
    file->AddExternalReference(GetFileIdentifierAt(globalFileIndex));
    // The reference just added is the last one, and local numbers start at 1, so the new count is
    // its number: the third external gets 3.
    fileID = static_cast<int>(file->GetExternalRefs().size());
    SetEntry(m_Streams[activeFile].globalToLocal, globalFileIndex, fileID);
    SetEntry(m_Streams[activeFile].localToGlobal, fileID, globalFileIndex);
    return LocalObjectIdentifier{fileID, localID};
}

void PersistentManager::MakeObjectUnpersistent(int instanceID, int mode)
{
    Object* object = Object::IDToPointerThreadSafe(instanceID);
    // A living object that is not persistent has nothing to undo. An ID without a living object
    // goes on, as its mapping may still exist.
    if (object != nullptr && !object->IsPersistent())
        return;
    Mutex::AutoLock lock(m_FileMutex);
    // Modes 1 and 2 also remove the object from its open file; other modes end the mapping alone.
    // This must precede Remove, because DestroyFromFile finds the file through that mapping.
    if (mode == 1 || mode == 2)
        DestroyFromFile(instanceID);
    m_Remapper.Remove(instanceID);
    if (object != nullptr)
        object->SetIsPersistent(false);
}

void PersistentManager::DestroyFromFile(int instanceID)
{
    Mutex::AutoLock lock(m_FileMutex);
    SerializedObjectIdentifier identifier;
    if (SerializedFile* file = GetStreamOf(instanceID, identifier))
        file->DestroyObject(identifier.localIdentifierInFile);
}

bool PersistentManager::IsObjectAvailable(int instanceID)
{
    Mutex::AutoLock lock(m_FileMutex);
    // A queued object, or one being read, counts as available without a look at its file.
    // Otherwise the file must hold it and its class must be known and not abstract.
    if (IsObjectBeingLoaded(instanceID))
        return true;
    SerializedObjectIdentifier identifier;
    SerializedFile* file = GetStreamOf(instanceID, identifier);
    if (file == nullptr || !file->IsAvailable(identifier.localIdentifierInFile))
        return false;
    const RTTI* rtti = Object::ClassIDToRTTI(file->GetClassID(identifier.localIdentifierInFile));
    return rtti != nullptr && !rtti->isAbstract;
}

void PersistentManager::ResetInstanceIDCounters()
{
    {
        Mutex::AutoLock lock(m_FileMutex);
        m_Remapper.RaiseHighestInstanceID(kFirstInstanceIDAfterReset);
    }
    Object::ResetInstanceIDCounter();
}

// ---- Loading on the main thread ----

Object* PersistentManager::LoadObject(int instanceID)
{
    // Tries the cheapest source first: the living object, then the integration queue, then the
    // file. Taking a queued object out of the queue avoids reading a second copy of it.
    Mutex::AutoLock lock(m_FileMutex);
    if (Object* live = Object::IDToPointer(instanceID))
        return live;
    if (Object* queued = IntegrateThreadedObject(instanceID))
        return queued;

    SerializedObjectIdentifier identifier;
    SerializedFile* file = GetStreamOf(instanceID, identifier);
    if (file == nullptr)
        return nullptr;

    Object* object = nullptr;
    {
        // The scope ends before the repair and the awake, so only the read itself resolves
        // references against this file. Loads started by those later steps push their own.
        ActiveFileScope active(m_ActiveFileStack, identifier.fileIndex);
        file->ReadObject(identifier.localIdentifierInFile, instanceID, kCreateObjectDefault, true, &object);
    }
    if (object == nullptr)
        return nullptr;
    object->CheckConsistency();
    // The repair may have found the object beyond saving and destroyed it.
    if (Object::IDToPointer(instanceID) != object)
        return nullptr;
    AwakeObjectFromLoad(*object, kAwakeLoadedFromFile);
    return object;
}

bool PersistentManager::ReloadFromDisk(Object* object)
{
    Mutex::AutoLock lock(m_FileMutex);
    SerializedObjectIdentifier identifier;
    if (object == nullptr || !m_Remapper.InstanceIDToLocalIdentifier(object->GetInstanceID(), identifier))
    {
        ErrorString("Trying to reload asset from disk that is not stored on disk");
        return false;
    }
    SerializedFile* file = GetStream(identifier.fileIndex);
    if (file == nullptr || !file->IsAvailable(identifier.localIdentifierInFile))
    {
        ErrorString("Trying to reload asset but can't find object on disk");
        return false;
    }
    bool read;
    {
        ActiveFileScope active(m_ActiveFileStack, identifier.fileIndex);
        // Passes the living object in, with its own ID, so the file's data is read into it and
        // pointers to it stay valid.
        read = file->ReadObject(identifier.localIdentifierInFile, object->GetInstanceID(), kCreateObjectDefault, true, &object);
    }
    if (!read)
        return false;
    object->CheckConsistency();
    AwakeObjectFromLoad(*object, kAwakeLoadedFromFile);
    return true;
}

// ---- Reading on the loading thread ----

Object* PersistentManager::ReadIntoQueue(SerializedFile& file, int localID, int instanceID, bool persistent)
{
    // Queued before the read, so the queue is in the order in which reads start: if reading A
    // pulls in B, A stands before B although B is ready first.
    ThreadedObjectEntry* entry = AddToIntegrationQueue(instanceID);
    // The entry holds the object from its production on, so that a reference
    // back to it found while it is read returns it instead of reading it again.
    file.ReadObject(localID, instanceID, kCreateObjectOnLoadingThread, persistent, &entry->object);
    Object* object = entry->object;
    // Once ready the main thread may integrate and free the entry at once.
    FinishThreadedRead(*entry);
    return object;
}

Object* PersistentManager::ReadObjectThreaded(int instanceID)
{
    Mutex::AutoLock lock(m_FileMutex);
    // May return an object whose own read is still under way further up the call stack; this is
    // what ends cycles of references.
    if (Object* queued = FindThreadedObject(instanceID))
        return queued;
    SerializedObjectIdentifier identifier;
    SerializedFile* file = GetStreamOf(instanceID, identifier);
    if (file == nullptr)
        return nullptr;

    {
        Mutex::AutoLock integrationLock(m_IntegrationMutex);
        // The queue entry disappears when the main thread integrates the object, while this mark
        // lasts until the read or its batch is over. IsObjectBeingLoaded therefore stays true in
        // between.
        m_IDsBeingRead.insert(instanceID);
    }
    // ReadFileThreaded reads objects of a preallocated range as not persistent, and references
    // into that range must be treated alike.
    const bool persistent = !m_Remapper.IsInPreallocatedRange(instanceID);
    Object* object;
    {
        ActiveFileScope active(m_ActiveFileStack, identifier.fileIndex);
        object = ReadIntoQueue(*file, identifier.localIdentifierInFile, instanceID, persistent);
    }
    // Inside a batch the mark stays, so that the batch does not read the same object again;
    // EndBatch clears all marks together.
    if (m_BatchDepth == 0)
    {
        Mutex::AutoLock integrationLock(m_IntegrationMutex);
        m_IDsBeingRead.erase(instanceID);
    }
    return object;
}

void PersistentManager::EndBatch()
{
    // Batches can nest when a read starts another one, and only the outermost may clear the marks
    // that the enclosing loops still test.
    if (--m_BatchDepth != 0)
        return;
    Mutex::AutoLock integrationLock(m_IntegrationMutex);
    m_IDsBeingRead.clear();
}

void PersistentManager::ReadObjectsThreaded(const int* instanceIDs, int count)
{
    if (count <= 0)
        return;
    Mutex::AutoLock lock(m_FileMutex);
    // A copy, because RemoveIDsBeingLoaded overwrites entries with 0 and the caller's array is
    // const.
    std::vector<int> ids(instanceIDs, instanceIDs + count);
    RemoveIDsBeingLoaded(ids.data(), count);
    ++m_BatchDepth;
    for (int instanceID : ids)
    {
        // Tested again for each ID, as reading an earlier object may have pulled in a later one
        // through a reference.
        if (instanceID == 0 || IsBeingRead(instanceID))
            continue;
        SerializedObjectIdentifier identifier;
        SerializedFile* file = GetStreamOf(instanceID, identifier);
        if (file == nullptr)
            continue;
        ActiveFileScope active(m_ActiveFileStack, identifier.fileIndex);
        ReadIntoQueue(*file, identifier.localIdentifierInFile, instanceID, true);
    }
    EndBatch();
}

int PersistentManager::ReadFileThreaded(const std::string& path, const int* localIDs, int* outIDs, int count, bool preallocate)
{
    // Returns 1 if the file cannot be opened or no ID range can be reserved, otherwise 0. An
    // object that fails to read does not change the result; its queue entry simply holds null.
    Mutex::AutoLock lock(m_FileMutex);
    const int fileIndex = InsertPathName(path, true);
    SerializedFile* file = GetStream(fileIndex);
    if (file == nullptr)
        return 1;

    std::vector<SInt32> allLocalIDs;
    std::vector<int> allOutIDs;
    // A count of -1 means every object of the file. The IDs then go to a local array, and the
    // caller's outIDs is not written.
    if (count == -1)
    {
        file->GetAllFileIDs(allLocalIDs);
        count = static_cast<int>(allLocalIDs.size());
        allOutIDs.resize(allLocalIDs.size());
        localIDs = allLocalIDs.data();
        outIDs = allOutIDs.data();
    }
    if (count <= 0)
        return 0;

    if (preallocate)
    {
        const int largest = *std::max_element(localIDs, localIDs + count);
        int first;
        if (!m_Remapper.SetPreallocatedRange(fileIndex, largest > 0 ? largest : 0, first))
            return 1;
        // IDs are spaced by 2 from the start of the range: with first 1000, the local identifiers
        // 1 and 3 get 1002 and 1006. Identifiers below 1 get 0, which the read loop skips.
        for (int j = 0; j < count; ++j)
            outIDs[j] = localIDs[j] > 0 ? first + 2 * localIDs[j] : 0;
    }
    else
    {
        for (int j = 0; j < count; ++j)
            outIDs[j] = m_Remapper.GetOrCreateInstanceID(fileIndex, localIDs[j]);
        // Works in place, so the caller finds 0 in outIDs for an object that was already queued.
        RemoveIDsBeingLoaded(outIDs, count);
    }

    {
        // Room for the whole batch at once instead of rehashing as it grows.
        Mutex::AutoLock integrationLock(m_IntegrationMutex);
        m_QueueIndex.reserve(m_QueueIndex.size() + static_cast<size_t>(count));
    }
    ++m_BatchDepth;
    {
        ActiveFileScope active(m_ActiveFileStack, fileIndex);
        for (int j = 0; j < count; ++j)
        {
            if (outIDs[j] == 0 || IsBeingRead(outIDs[j]))
                continue;
            ReadIntoQueue(*file, localIDs[j], outIDs[j], !preallocate);
        }
    }
    EndBatch();
    // Cleared after the last read, because ReadObjectThreaded asks about the range for each
    // reference it follows meanwhile.
    if (preallocate)
        m_Remapper.ClearPreallocatedRange();
    return 0;
}

// ---- Integration ----

ThreadedObjectEntry* PersistentManager::AddToIntegrationQueue(int instanceID)
{
    Mutex::AutoLock lock(m_IntegrationMutex);
    // The index keeps an iterator to this entry and the reading thread a pointer to it, both used
    // after the mutex is released. The container must therefore keep entries in place while others
    // are added and removed.
    ThreadedObjectEntry& entry = m_IntegrationQueue.emplace_back();
    entry.instanceID = instanceID;
    m_QueueIndex[instanceID] = std::prev(m_IntegrationQueue.end());
    return &entry;
}

void PersistentManager::FinishThreadedRead(ThreadedObjectEntry& entry)
{
    // Runs on the reading thread; the integration later passes kAwakeThreadAwakeDone to tell the
    // awake that this part is done. The release store after it pairs with the acquire loads of
    // isReady, so a thread that sees true also sees the finished object.
    if (entry.object != nullptr)
        entry.object->ThreadAwake();
    // The last touch: once ready, the main thread may integrate and free it.
    entry.isReady.store(true, std::memory_order_release);
}

// The caller holds the integration mutex. The index goes first, since its key is read from the
// entry, and only if it points at this very entry: a later entry with the same ID may have
// replaced it. An emptied queue wakes the loader in WaitUntilIntegrationQueueEmpty.
void PersistentManager::UnlinkQueueEntry(IntegrationQueue::iterator it)
{
    QueueIndex::iterator indexed = m_QueueIndex.find(it->instanceID);
    if (indexed != m_QueueIndex.end() && indexed->second == it)
        m_QueueIndex.erase(indexed);
    m_IntegrationQueue.erase(it);
    if (m_IntegrationQueue.empty())
        m_QueueEmptied.Signal();
}

// Must be entered with the integration mutex held and the entry already unlinked; it releases the
// mutex itself. The entry is passed by value because its place in the queue is gone by then.
Object* PersistentManager::IntegrateObject(ThreadedObjectEntry entry)
{
    Object* object = entry.object;
    Object* existing = nullptr;
    if (object != nullptr)
    {
        ObjectCreationLock creationLock;
        // Registered before the mutex is released, so whoever holds that mutex finds the object
        // either in the queue or in the ID map, without a gap between.
        if (!Object::RegisterInstanceIDNoLock(object))
            existing = Object::IDToPointer(entry.instanceID);
    }
    // Released before the repair and the awake, which may load and so need the file mutex. Holding
    // this one there would reverse the lock order and could deadlock with a reading thread.
    m_IntegrationMutex.Unlock();

    if (object == nullptr)
        return nullptr;
    if (existing != nullptr)
    {
        // Loaded meanwhile by another way: the copy read here is never published.
        DiscardObject(object);
        return existing;
    }
    object->CheckConsistency();
    // The repair may have destroyed the object, so the ID map is asked before the pointer is used
    // again.
    if (Object::IDToPointer(entry.instanceID) != object)
        return nullptr;
    AwakeObjectFromLoad(*object, kAwakeLoadedFromFile | kAwakeThreadAwakeDone);
    return object;
}

Object* PersistentManager::IntegrateThreadedObject(int instanceID)
{
    m_IntegrationMutex.Lock();
    QueueIndex::iterator indexed = m_QueueIndex.find(instanceID);
    if (indexed == m_QueueIndex.end())
    {
        m_IntegrationMutex.Unlock();
        return nullptr;
    }
    if (!indexed->second->isReady.load(std::memory_order_acquire))
    {
        ErrorString("Internal thread activation error. Activating object that has not been fully thread loaded.");
        m_IntegrationMutex.Unlock();
        return nullptr;
    }
    // Copied because unlinking destroys the entry. IntegrateObject then releases the mutex that
    // was locked above.
    const ThreadedObjectEntry entry = *indexed->second;
    UnlinkQueueEntry(indexed->second);
    return IntegrateObject(entry);
}

void PersistentManager::IntegrateThreadedObjects(float budget)
{
    if (!m_IntegrationEnabled.load(std::memory_order_relaxed))
        return;
    // Gives up for this call instead of stalling the caller while another thread uses the queue.
    if (!m_IntegrationMutex.TryLock())
        return;
    // The permission is tested again under the mutex, where the loader changes it; the unlocked
    // test above merely saves taking the lock.
    if (m_IntegrationQueue.empty() || !m_IntegrationEnabled.load(std::memory_order_relaxed))
    {
        m_IntegrationMutex.Unlock();
        return;
    }

    // The budget is in seconds and is checked after each object, so at least one ready object is
    // integrated however small it is. With 0.005 and objects of 3 ms each, two are done before 6
    // ms exceeds it.
    const double start = SecondsNow();
    while (true)
    {
        if (!m_IntegrationQueue.front().isReady.load(std::memory_order_acquire))
        {
            // Objects are integrated strictly in read order.
            ErrorString("Stalling Integration because ThreadAwake for object is not completed");
            break;
        }
        const ThreadedObjectEntry entry = m_IntegrationQueue.front();
        UnlinkQueueEntry(m_IntegrationQueue.begin());
        IntegrateObject(entry);
        // IntegrateObject has released the mutex, so it has to be taken again for the next entry.
        // When that fails it is not held, hence the plain return without an unlock.
        if (!m_IntegrationMutex.TryLock())
            return;
        // The loading thread may have taken the permission back while the
        // mutex was free: what it queues after that waits for the
        // integration of the whole batch.
        if (m_IntegrationQueue.empty() || !m_IntegrationEnabled.load(std::memory_order_relaxed) || SecondsNow() - start > budget)
            break;
    }
    m_IntegrationMutex.Unlock();
}

void PersistentManager::IntegrateAllThreadedObjects()
{
    AwakeQueue awakeQueue;
    std::vector<Object*> duplicates;
    {
        // Only the hand-over holds the integration mutex: repairs and awakes
        // may load (file mutex), which ranks before it, and a loading thread
        // reading meanwhile holds the file mutex while it queues.
        Mutex::AutoLock lock(m_IntegrationMutex);
        ObjectCreationLock creationLock;
        awakeQueue.Reserve(static_cast<int>(m_IntegrationQueue.size()));
        for (ThreadedObjectEntry& entry : m_IntegrationQueue)
        {
            if (entry.object == nullptr)
                continue;
            // The ID is already taken by a living object, so this copy is set aside and deleted
            // once both locks are released.
            if (!Object::RegisterInstanceIDNoLock(entry.object))
            {
                duplicates.push_back(entry.object);
                continue;
            }
            awakeQueue.Add(*entry.object);
        }
        m_IntegrationQueue.clear();
        m_QueueIndex.clear();
        m_QueueEmptied.Signal();
    }
    for (Object* object : duplicates)
        DiscardObject(object);
    // Every object of the batch is in the ID map before the first repair or
    // awake, so both can follow references between them.
    awakeQueue.SortByInstanceID();
    awakeQueue.CheckConsistency();
    awakeQueue.Awake(kAwakeLoadedFromFile | kAwakeThreadAwakeDone);
}

bool PersistentManager::HasThreadedObjectsToIntegrate()
{
    Mutex::AutoLock lock(m_IntegrationMutex);
    return !m_IntegrationQueue.empty();
}

bool PersistentManager::IsObjectBeingLoaded(int instanceID)
{
    Mutex::AutoLock lock(m_IntegrationMutex);
    // The queue covers objects waiting for integration, and the marks those already integrated
    // while their batch still runs.
    return m_QueueIndex.count(instanceID) != 0 || m_IDsBeingRead.count(instanceID) != 0;
}

Object* PersistentManager::FindThreadedObject(int instanceID)
{
    Mutex::AutoLock lock(m_IntegrationMutex);
    QueueIndex::const_iterator indexed = m_QueueIndex.find(instanceID);
    // Null also when the entry exists but its object has not been created yet.
    return indexed != m_QueueIndex.end() ? indexed->second->object : nullptr;
}

void PersistentManager::RemoveIDsBeingLoaded(int* instanceIDs, int count)
{
    if (count <= 0)
        return;
    {
        Mutex::AutoLock lock(m_IntegrationMutex);
        // Queued IDs become 0 first. ClearLoadedInstanceIDs then gets the same array under the
        // creation lock, after the integration mutex is released.
        for (int i = 0; i < count; ++i)
            if (m_QueueIndex.count(instanceIDs[i]) != 0)
                instanceIDs[i] = 0;
    }
    ObjectCreationLock creationLock;
    ClearLoadedInstanceIDs(instanceIDs, static_cast<size_t>(count));
}

void PersistentManager::WaitUntilIntegrationQueueEmpty(WakeEvent* mainThreadWake)
{
    {
        Mutex::AutoLock lock(m_IntegrationMutex);
        // Permission is given before the wake signal, so a main thread woken by it finds
        // integration allowed. It is withdrawn again once the queue has been seen empty.
        m_IntegrationEnabled.store(true, std::memory_order_relaxed);
    }
    if (mainThreadWake != nullptr)
        mainThreadWake->Signal();
    while (true)
    {
        {
            Mutex::AutoLock lock(m_IntegrationMutex);
            if (m_IntegrationQueue.empty())
                break;
        }
        // The main thread signals when it empties the queue; the longest wait
        // is the pause the loader has always taken between looks.
        m_QueueEmptied.Wait(kIntegrationQueuePollSeconds);
    }
    Mutex::AutoLock lock(m_IntegrationMutex);
    m_IntegrationEnabled.store(false, std::memory_order_relaxed);
}

// ---- Writing files ----

bool PersistentManager::MakeObjectPersistent(int instanceID, const std::string& path, int localID)
{
    Mutex::AutoLock lock(m_FileMutex);
    Object* object = Object::IDToPointer(instanceID);
    if (object == nullptr)
    {
        ErrorString(Format("Can not store object %d in \"%s\": it does not exist.", instanceID, path.c_str()));
        return false;
    }
    const int fileIndex = InsertPathName(path, true);
    SerializedFile* existingFile = GetStream(fileIndex);
    // Zero asks for the next free identifier, above both the mapped and the stored ones: with
    // highest values 4 and 7 the object gets 8. Taking the last mapped entry as the highest relies
    // on the list being sorted by local identifier.
    if (localID == 0)
    {
        std::vector<std::pair<int, int>> mapped;
        m_Remapper.GetInstanceIDsOfFile(fileIndex, mapped);
        const int highestMapped = mapped.empty() ? 0 : mapped.back().first;
        const int highestStored = existingFile != nullptr ? existingFile->GetHighestLocalID() : 0;
        localID = std::max(std::max(highestMapped, highestStored), 0) + 1;
    }
    // An object may be stored again under the identifier it already has. Refused are an identifier
    // mapped to another object and one that the file holds without any instance ID yet, since
    // writing would replace that stored object.
    const int mappedID = m_Remapper.FindInstanceID(fileIndex, localID);
    const bool storedUnmapped = mappedID == 0 && existingFile != nullptr && existingFile->IsAvailable(localID);
    if (localID <= 0 || (mappedID != 0 && mappedID != instanceID) || storedUnmapped)
    {
        ErrorString(Format("Can not store object %d in \"%s\" under the local identifier %d: %s.", instanceID, path.c_str(), localID,
                           localID <= 0 ? "identifiers start at 1" : "another object has it"));
        return false;
    }
    m_Remapper.SetupRemapping(instanceID, fileIndex, localID);
    object->SetIsPersistent(true);
    return true;
}

bool PersistentManager::WriteFile(const std::string& path, int options)
{
    Mutex::AutoLock lock(m_FileMutex);
    const int fileIndex = InsertPathName(path, true);

    // Whatever the file holds now stays in it: every stored object gets its
    // ID, and every object of the file is brought into memory before the
    // file is replaced.
    if (SerializedFile* existing = GetStream(fileIndex))
    {
        // Objects nobody has referred to have no mapping yet. Without one they would be missing
        // from the list below and be lost when the file is rewritten.
        std::vector<SInt32> stored;
        existing->GetAllFileIDs(stored);
        for (SInt32 localID : stored)
            m_Remapper.GetOrCreateInstanceID(fileIndex, localID);
    }
    std::vector<std::pair<int, int>> mapped;
    m_Remapper.GetInstanceIDsOfFile(fileIndex, mapped);
    std::vector<std::pair<int, Object*>> objects;
    objects.reserve(mapped.size());
    bool complete = true;
    for (const auto& [localID, instanceID] : mapped)
    {
        Object* object = ResolveInstanceID(instanceID);
        if (object == nullptr)
        {
            // Tells a stored object that failed to load, which stops the write, from a mapping
            // with nothing behind it, which is skipped. The loop goes on after a failure so that
            // each such object is reported.
            if (IsObjectAvailable(instanceID))
            {
                ErrorString(Format("Object %d of \"%s\" could not be loaded; the file is not written.", localID, path.c_str()));
                complete = false;
            }
            continue;
        }
        objects.emplace_back(localID, object);
    }
    if (!complete)
        return false;

    // Comes after every object is in memory, since closing drops the stream they are read from.
    // From here on the slot holds the file being written.
    CloseStream(fileIndex);
    m_Streams[fileIndex].stream = std::make_unique<SerializedFile>();
    SerializedFile& file = *m_Streams[fileIndex].stream;
    file.InitializeWrite(options & kSwapEndianess);
    // The tables start with the file itself as 0; GlobalToLocalFileIndex adds other files as the
    // objects' references to them are written.
    SetEntry(m_Streams[fileIndex].globalToLocal, fileIndex, 0);
    SetEntry(m_Streams[fileIndex].localToGlobal, 0, fileIndex);

    bool written = true;
    {
        ActiveFileScope active(m_ActiveFileStack, fileIndex);
        // Lets InstanceIDToLocalObjectIdentifier warn about references to objects stored nowhere,
        // but only while this file is on top of the stack.
        m_WritingFileIndex = fileIndex;
        for (const auto& [localID, object] : objects)
            written = file.WriteObject(*object, localID) && written;
        m_WritingFileIndex = -1;
    }
    // Nothing goes to disk unless every object was written. The stream is closed either way, so
    // the next use opens the file from disk.
    written = written && file.WriteToFile(RemapPathName(path));
    CloseStream(fileIndex);
    return written;
}
