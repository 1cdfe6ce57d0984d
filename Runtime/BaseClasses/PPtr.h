#pragma once

// Persistent pointers: references between engine objects held as instance IDs,
// so that they survive saving, loading and unloading, and so that a reference
// to a destroyed object reads as null instead of reaching freed memory (IDs are
// never reused).

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ObjectHooks.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

// Main thread. Null for IDs of 0 or less (run-time objects are never in a
// file); otherwise the object loaded from its file by the persistent manager.
Object* ReadObjectByInstanceID(int instanceID);

// The main-thread dereference: null for 0; the live object; else the object
// loaded from its file. Never checks the class.
Object* ResolveInstanceID(int instanceID);

// Any thread. On the main thread as ResolveInstanceID; elsewhere a locked
// lookup, and when that finds nothing a read on the calling thread that the
// main thread integrates later.
Object* InstanceIDToObjectThreadSafe(int instanceID);

// Whether instanceID is live, being loaded, or loadable from its file.
bool IsObjectAvailable(int instanceID);

// Sets to 0 every ID of ids[0 .. count) whose object is live, so that a batch
// load skips them. The caller holds the object-creation lock.
void ClearLoadedInstanceIDs(int* ids, std::size_t count);

// A stored reference of the file being read as an instance ID (0 when it names
// nothing), and back for the file being written; through the persistent manager.
int LocalObjectIdentifierToInstanceID(int fileID, int pathID);
LocalObjectIdentifier InstanceIDToLocalObjectIdentifier(int instanceID);

// The dereference of a PPtr<T>: the object when it is a T (any class for
// Object), else null. A reference whose stored class disagrees with the
// pointer's type (a damaged or hostile file) thereby reads as missing.
Object* ResolveInstanceIDAs(int instanceID, int classID);

// A reference to an object of class T (or derived). Dereferencing resolves on
// the main thread and may load the object from its file; a destroyed object
// reads as null.
template<class T>
class PPtr
{
public:
    PPtr() : m_InstanceID(0) {}
    PPtr(const T* object) : m_InstanceID(object != nullptr ? object->GetInstanceID() : 0) {}
    // A reference to a derived class is also a reference to its bases.
    template<class U, class = std::enable_if_t<std::is_base_of_v<T, U>>>
    PPtr(const PPtr<U>& other) : m_InstanceID(other.GetInstanceID()) {}

    static PPtr FromInstanceID(int instanceID)
    {
        PPtr pointer;
        pointer.m_InstanceID = instanceID;
        return pointer;
    }

    int GetInstanceID() const { return m_InstanceID; }
    void SetInstanceID(int instanceID) { m_InstanceID = instanceID; }
    // True for the null reference; a non-null one may still resolve to null.
    bool IsNull() const { return m_InstanceID == 0; }

    // Main thread; may load.
    T* Resolve() const
    {
        if constexpr (std::is_same_v<T, Object>)
            return ResolveInstanceID(m_InstanceID);
        else
            return static_cast<T*>(ResolveInstanceIDAs(m_InstanceID, T::GetClassIDStatic()));
    }
    operator T*() const { return Resolve(); }
    T* operator->() const { return Resolve(); }
    T& operator*() const { return *Resolve(); }

    friend bool operator==(const PPtr& a, const PPtr& b) { return a.m_InstanceID == b.m_InstanceID; }
    friend bool operator!=(const PPtr& a, const PPtr& b) { return a.m_InstanceID != b.m_InstanceID; }
    friend bool operator<(const PPtr& a, const PPtr& b) { return a.m_InstanceID < b.m_InstanceID; }

    // Stored as "m_FileID" and "m_PathID"; defined with the transfer families.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    int m_InstanceID;
};

// One word that holds either a resolved object (low bit 0) or, until the first
// use, the instance ID with its low bit set (IDs are even). Later uses are a
// plain load. The owner keeps it current: a cached object pointer does not
// notice the object's destruction. An object still being read from its file
// is kept by its ID, never its address: a read that fails deletes the object
// (and leaves its ID unloadable), and the word then resolves to null.
class CachedPPtr
{
public:
    typedef std::uintptr_t Word;

    CachedPPtr() : m_Word(0) {}

    // Main thread. A tagged word is resolved, and the result (possibly null)
    // replaces it; a pointer word is returned as it is.
    static Object* Resolve(Word& word)
    {
        if ((word & 1u) == 0)
            return reinterpret_cast<Object*>(word);
        Object* object = ResolveInstanceID(TaggedID(word));
        word = WordOf(object);
        return object;
    }
    Object* Resolve() { return Resolve(m_Word); }

    void SetInstanceID(int instanceID) { m_Word = TaggedWord(instanceID); }
    void SetObject(Object* object) { m_Word = WordOf(object); }
    // The tagged ID, or the ID of the resolved object (0 for null).
    int GetInstanceID() const
    {
        if ((m_Word & 1u) != 0)
            return TaggedID(m_Word);
        Object* object = reinterpret_cast<Object*>(m_Word);
        return object != nullptr ? object->GetInstanceID() : 0;
    }
    bool IsResolved() const { return (m_Word & 1u) == 0; }
    Word GetWord() const { return m_Word; }

private:
    static int TaggedID(Word word) { return static_cast<int>(static_cast<std::intptr_t>(word & ~Word(1))); }
    static Word TaggedWord(int instanceID) { return static_cast<Word>(static_cast<std::intptr_t>(instanceID)) | 1u; }
    static Word WordOf(Object* object)
    {
        return object != nullptr && object->IsBeingRead() ? TaggedWord(object->GetInstanceID()) : reinterpret_cast<Word>(object);
    }

    Word m_Word;
};
