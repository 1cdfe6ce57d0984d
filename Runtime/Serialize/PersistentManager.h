#pragma once

// The owner of every serialized file the player opens and the authority that
// ties objects stored in files to live instance IDs: which file a path names
// (a file index, handed out from 0 in registration order and never reused),
// which instance ID stands for object L of file F, which (file, local ID) an
// instance ID comes from, and how a reference stored in a file ("m_FileID",
// "m_PathID") translates to and from an instance ID.
//
// It loads objects two ways. On the main thread, on demand: following a PPtr
// to an object that is not in the ID map loads it at once (LoadObject), repairs
// it (Object::CheckConsistency) and awakes it. On the loading thread:
// objects are read without being published (ReadObjectThreaded,
// ReadObjectsThreaded, ReadFileThreaded), queued, and integrated later on the
// main thread, trickled within a time budget (IntegrateThreadedObjects) or all
// at once in awake order (IntegrateAllThreadedObjects).
//
// There is one instance, a PathNamePersistentManager, reached through
// GetPersistentManager; while it lives it is installed as the object model's
// PersistentManagerHooks, so PPtr dereferences load through it.
//
// Locks, in nesting order on every path: the file mutex (files, tables, the
// Remapper, the active-file stack; held for every read or write of an object),
// then the integration mutex (the integration queue, its ready flags, the set
// of IDs being read), then the object-creation lock (Object::Produce and the
// instance-ID map). A thread holding a later lock never takes an earlier one:
// integration releases the integration mutex before it repairs and awakes
// what it handed over (awake code may load), and whoever deletes persistent
// objects detaches them from their files before taking the creation lock
// (DeleteObjectLowLevel, DestroyAllObjects). The name mutex guards only the
// loaded-name set and is innermost, taken inside the file mutex.

#include "Runtime/BaseClasses/ObjectHooks.h"
#include "Runtime/Serialize/Remapper.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/WakeEvent.h"

#include <atomic>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class Object;

// One object read on the loading thread and waiting for the main thread.
struct ThreadedObjectEntry
{
    ThreadedObjectEntry() = default;
    ThreadedObjectEntry(const ThreadedObjectEntry& other)
        : instanceID(other.instanceID), object(other.object), isReady(other.isReady.load(std::memory_order_acquire)) {}

    int instanceID = 0;
    // Set as soon as the object is produced, before its data is read; null
    // when nothing could be produced or the read failed.
    Object* object = nullptr;
    // The read and Object::ThreadAwake have finished. Written by the reading
    // thread (release) as its last touch of the entry; read under the
    // integration mutex (acquire), after which the entry may be freed.
    std::atomic<bool> isReady{false};
};

class PersistentManager
{
public:
    // options is kept and not read; cacheBlockCount bounds each disk file's
    // block cache (the player passes 2). Installs this manager as the global
    // one and as the object model's hooks.
    PersistentManager(int options, int cacheBlockCount);
    // Closes every file; clears the global pointer and the hooks.
    virtual ~PersistentManager();
    PersistentManager(const PersistentManager&) = delete;
    PersistentManager& operator=(const PersistentManager&) = delete;

    // ---- Path naming (callers hold the file mutex or run during start-up) ----

    // For paths read from external-reference tables.
    virtual int InsertPathNameForReference(const std::string& path, bool create) = 0;
    // The file index of path, registered when new and create is set; else -1.
    virtual int InsertPathName(const std::string& path, bool create) = 0;
    // The path as first registered; empty for an unknown index.
    virtual std::string GetPathNameAt(int fileIndex) = 0;
    // The external-reference record by which another file names fileIndex.
    virtual FileIdentifier GetFileIdentifierAt(int fileIndex) = 0;

    // ---- Paths and files ----

    // Opens source at target from now on (ignoring letter case); an empty
    // target removes the remap. An existing remap of the same source stays.
    // Start-up only; not locked.
    void SetPathRemap(const std::string& source, const std::string& target);
    // Files under folder (a path that is absolute, as opened) are never
    // rewritten while the process runs, so objects read from them may keep
    // long runs of them mapped rather than copied (a texture's pixels); an
    // empty folder, the default, maps nothing. Such a folder is a build's
    // data: a file of it that a load asks for and that cannot be read is
    // damaged data, and its fault is logged once per file. Start-up only; not
    // locked.
    void SetUnchangingFolder(const std::string& folder);
    // The file-system path to open for path: its remap target, or the path
    // made absolute against the data folder.
    std::string RemapPathName(const std::string& path);

    // The open file of fileIndex, opening it on first use; null when it cannot
    // be opened. A file of the unchanging folder that cannot be opened
    // (missing, no file, or damaged) is named with its fault once, and not
    // tried again: its loads find nothing. Caller holds the file mutex.
    SerializedFile* GetStream(int fileIndex);
    SerializedFile* GetSerializedFile(const std::string& path);
    // Why path's file of the unchanging folder cannot be opened ("it is
    // shorter than its header"), opening it when it can; "" when it opens, or
    // lies outside that folder. The caller names the file with its fault: it
    // is not named again.
    std::string FindUnreadableFault(const std::string& path);
    // The first file that path's file refers to, of those consider accepts,
    // that FindUnreadableFault finds unreadable, as the reference names it;
    // "" when each opens (or path's own file does not). The caller names it.
    std::string FindUnreadableReference(const std::string& path, bool (*consider)(const std::string& reference));
    // Whether path is registered and its file open; never registers it.
    bool IsStreamLoaded(const std::string& path);
    // Opens path over caller-owned memory blocks (the file spans baseOffset to
    // endOffset of them; they stay alive and unchanged while it is open). For
    // paths that are not open. Caller holds the file mutex.
    bool LoadStreamFromMemory(const std::string& path, UInt8** blocks, int baseOffset, int endOffset);
    // Closes path's file; its index and its objects' IDs stay.
    void UnloadStream(const std::string& path);
    // Closes every file not opened from memory and prints how many.
    void UnloadNonDirtyStreams();
    bool IsFileInLoadedSet(const std::string& path);
    // The registered path of the file instanceID belongs to, or "".
    std::string GetPathName(int instanceID);
    // The class of object localID of path; -1 when the file cannot be opened
    // or the object is absent or destroyed.
    int GetClassIDOfLocalID(const std::string& path, int localID);
    // The file mutex, for callers that chain the operations above.
    void Lock() { m_FileMutex.Lock(); }
    void Unlock() { m_FileMutex.Unlock(); }

    // ---- Identifiers ----

    int InstanceIDFromPathAndLocalID(const std::string& path, int localID);
    // A reference stored in the file on top of the active-file stack as an
    // instance ID; 0 for a null or unresolvable reference. Caller holds the file mutex.
    int LocalObjectIdentifierToInstanceID(int fileID, int pathID);
    // instanceID as a reference stored in the file on top of the stack; (0, 0)
    // for 0 and IDs that belong to no file. Adds an external reference when
    // needed. Caller holds the file mutex.
    LocalObjectIdentifier InstanceIDToLocalObjectIdentifier(int instanceID);
    LocalObjectIdentifier GlobalToLocalFileIndex(int globalFileIndex, int localID);
    // Detaches the object from its file: modes 1 and 2 also mark it destroyed
    // there. Clears the persistent bit of a live object.
    void MakeObjectUnpersistent(int instanceID, int mode);
    // Marks the object destroyed in its file. Caller holds the file mutex.
    void DestroyFromFile(int instanceID);
    // Being loaded, or loadable: its file holds it, not destroyed, and its
    // class can be produced.
    bool IsObjectAvailable(int instanceID);
    // New persistent IDs continue above 10000; run-time IDs below -10000.
    void ResetInstanceIDCounters();
    Remapper& GetRemapper() { return m_Remapper; }

    // ---- Loading on the main thread ----

    // The object of instanceID read from its file, repaired and awoken (mode 1),
    // or the queued thread-read object integrated early; null when it cannot be had.
    Object* LoadObject(int instanceID);
    // Reads the object's stored data again into it and awakes it (mode 1).
    bool ReloadFromDisk(Object* object);

    // ---- Reading on the loading thread (each holds the file mutex throughout) ----

    // Reads instanceID without publishing it and queues it; returns the
    // object (also one still being read further up this thread's stack), or
    // null. Callers look the ID up in the ID map first.
    Object* ReadObjectThreaded(int instanceID);
    // Reads the objects of ids that are neither live nor queued.
    void ReadObjectsThreaded(const int* instanceIDs, int count);
    // Reads objects of path: localIDs[0 .. count), or every live one with
    // count -1 (localIDs and outIDs then unused). With preallocate the file
    // takes one block of IDs and its objects are not persistent. outIDs
    // receives the IDs (0 for those skipped). 0 when read, 1 when the file
    // could not be opened or its IDs could not be reserved.
    int ReadFileThreaded(const std::string& path, const int* localIDs, int* outIDs, int count, bool preallocate);

    // ---- Integration ----

    ThreadedObjectEntry* AddToIntegrationQueue(int instanceID);
    // Runs the object's ThreadAwake and marks the entry ready.
    void FinishThreadedRead(ThreadedObjectEntry& entry);
    // Main thread: the queued object of instanceID, integrated now; null when
    // it is not queued or not ready.
    Object* IntegrateThreadedObject(int instanceID);
    // Main thread, per frame: integrates ready objects in read order until
    // budget seconds have passed (at least one), while the loading thread
    // allows it (WaitUntilIntegrationQueueEmpty). Never blocks.
    void IntegrateThreadedObjects(float budget);
    // Main thread, once the loading thread has finished the reads of the
    // batch: every queued object enters the ID map, then all are repaired and
    // awoken (mode 3) in awake order, with no lock held, so the loading thread
    // may go on reading (into the next batch) meanwhile.
    void IntegrateAllThreadedObjects();
    bool HasThreadedObjectsToIntegrate();
    // Whether the loading thread lets the per-frame integration run now.
    bool IsIntegrationEnabled() const { return m_IntegrationEnabled.load(std::memory_order_relaxed); }
    bool IsObjectBeingLoaded(int instanceID);
    Object* FindThreadedObject(int instanceID);
    // Sets to 0 every ID that is queued or live.
    void RemoveIDsBeingLoaded(int* instanceIDs, int count);
    // Loading thread: lets the main thread trickle integration and waits until
    // the queue is empty. mainThreadWake, when given, is signalled once the
    // integration is allowed, so that a main thread waiting for work starts
    // at once. The wait ends as soon as the main thread empties the queue,
    // and looks again every 0.1 s at the latest.
    void WaitUntilIntegrationQueueEmpty(WakeEvent* mainThreadWake = nullptr);

    // ---- Writing files (the data-building tool) ----

    // Stores the live object under localID in path's file from now on (0 picks
    // the file's highest local ID + 1). False (reported) when that identifier
    // names another object already. Main thread.
    bool MakeObjectPersistent(int instanceID, const std::string& path, int localID = 0);
    // Writes every object stored in path's file (loading those not in memory
    // first) to RemapPathName(path), references translated to the file's
    // identifiers and external references. kSwapEndianess in options writes it
    // big-endian. An open read stream of path is closed first. Main thread.
    bool WriteFile(const std::string& path, int options = 0);

protected:
    // The sorted (key, value) pair tables of one file.
    typedef std::vector<std::pair<int, int>> IndexTable;

    // Registers the file's external references and itself in its two tables.
    void SetupFileTables(int fileIndex, SerializedFile& file);
    void ClearFileTables(int fileIndex);
    // Grows the per-file vectors for a newly registered index.
    void AddStreamSlot();
    void CloseStream(int fileIndex);
    // The open file instanceID belongs to (identifier filled in), or null.
    // Caller holds the file mutex.
    SerializedFile* GetStreamOf(int instanceID, SerializedObjectIdentifier& identifier);

    // GetStream; report: name a file that cannot be opened, once.
    SerializedFile* OpenStream(int fileIndex, bool report);

    struct StreamSlot
    {
        std::unique_ptr<SerializedFile> stream;
        IndexTable globalToLocal;
        IndexTable localToGlobal;
        // Why a file of the unchanging folder could not be opened; it is
        // not tried again.
        std::string fault;
        bool reportedUnreadable = false;
    };
    typedef std::list<ThreadedObjectEntry, OwnedPoolAllocator<ThreadedObjectEntry>> IntegrationQueue;
    // Its nodes come from the queue's pool too: no heap call per queued object.
    // (Queued IDs are mostly consecutive; the identity hash keeps them close.)
    typedef std::unordered_map<int, IntegrationQueue::iterator, std::hash<int>, std::equal_to<int>,
                               OwnedPoolAllocator<std::pair<const int, IntegrationQueue::iterator>>>
        QueueIndex;

    // Reads object (F, L) on this thread into a new queue entry and returns
    // the object (null when none); caller holds the file mutex and has pushed F.
    Object* ReadIntoQueue(SerializedFile& file, int localID, int instanceID, bool persistent);
    // Caller holds the integration mutex.
    void UnlinkQueueEntry(IntegrationQueue::iterator it);
    // Caller holds the file mutex (as every writer of the set does).
    bool IsBeingRead(int instanceID) const { return !m_IDsBeingRead.empty() && m_IDsBeingRead.count(instanceID) != 0; }
    // Ends a batch read; the outermost empties the set of IDs being read.
    void EndBatch();
    // Enters the entry's object in the ID map, releases the integration mutex
    // (held by the caller, entry already unlinked), then repairs and awakes it.
    Object* IntegrateObject(ThreadedObjectEntry entry);
    // Deletes an object that never became usable, without touching its file.
    static void DiscardObject(Object* object);

    std::vector<StreamSlot> m_Streams;
    Remapper m_Remapper;
    // (source, target) sorted by source ignoring case.
    std::vector<std::pair<std::string, std::string>> m_PathRemap;
    std::string m_UnchangingFolder;
    int m_CacheBlockCount;
    std::vector<int> m_ActiveFileStack;
    int m_Options;
    std::set<std::string> m_LoadedNames;

    Mutex m_FileMutex;
    Mutex m_IntegrationMutex;
    Mutex m_NameMutex;

    MemoryPool m_QueuePool;
    IntegrationQueue m_IntegrationQueue;
    // The queued entries by instance ID (IDs are queued once at a time).
    QueueIndex m_QueueIndex;
    // Written under the integration mutex; the per-frame integration peeks at
    // it before trying that mutex.
    std::atomic<bool> m_IntegrationEnabled{false};
    // Signalled by the main thread whenever it empties the integration queue.
    WakeEvent m_QueueEmptied;
    std::set<int> m_IDsBeingRead;
    // Nesting of batch reads on the thread inside the file mutex: a single
    // read outside a batch forgets its ID when done.
    int m_BatchDepth = 0;
    // The file being written, whose unresolvable references are reported.
    int m_WritingFileIndex = -1;
};

// Paths are file names: registered as spelled first, looked up ignoring case.
class PathNamePersistentManager : public PersistentManager
{
public:
    PathNamePersistentManager(int options, int cacheBlockCount) : PersistentManager(options, cacheBlockCount) {}

    int InsertPathNameForReference(const std::string& path, bool create) override { return InsertPathName(path, create); }
    int InsertPathName(const std::string& path, bool create) override;
    std::string GetPathNameAt(int fileIndex) override;
    FileIdentifier GetFileIdentifierAt(int fileIndex) override;

private:
    std::map<std::string, int> m_IndexByLowerCasePath;
    std::vector<std::string> m_PathNames;
};

// The one manager; GetPersistentManager must not be called without one.
PersistentManager& GetPersistentManager();
PersistentManager* GetPersistentManagerPtr();

// The path under which the built-in resources are registered.
extern const char* const kResourcesLibraryPath;
