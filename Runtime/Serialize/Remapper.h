#pragma once

// The persistent manager's table between (file index, local ID) pairs and the
// instance IDs that stand for them.
//
// IDs handed out here are positive and even, counting up by 2 from 2 (from
// above 10000 once the start-up managers are loaded) in the order pairs are
// first asked for, and never handed out twice. A whole file read at once may
// take one consecutive block instead (a pre-allocated range: local ID L is
// first + 2L) without entering the maps. The ID space is finite: a request
// that would run past the largest 32-bit ID is refused, never wrapped into the
// negative run-time IDs.
//
// Threads: guarded by the persistent manager's file mutex.

#include "Runtime/Utilities/MemoryPool.h"

#include <cstddef>
#include <functional>
#include <map>
#include <new>
#include <utility>
#include <vector>

// Standard-container storage with one node per allocation from a pool the
// container's owner keeps (and locks); larger requests come from the heap.
template<class T>
class OwnedPoolAllocator
{
public:
    typedef T value_type;

    explicit OwnedPoolAllocator(MemoryPool& pool) : m_Pool(&pool) {}
    template<class U>
    OwnedPoolAllocator(const OwnedPoolAllocator<U>& other) : m_Pool(other.GetPool()) {}

    T* allocate(size_t count)
    {
        if (count == 1 && sizeof(T) <= m_Pool->GetBlockSize())
        {
            if (void* block = m_Pool->AllocateBlock())
                return static_cast<T*>(block);
            throw std::bad_alloc();
        }
        return static_cast<T*>(::operator new(count * sizeof(T)));
    }
    void deallocate(T* p, size_t count)
    {
        if (count == 1 && sizeof(T) <= m_Pool->GetBlockSize())
            m_Pool->Deallocate(p);
        else
            ::operator delete(p);
    }

    MemoryPool* GetPool() const { return m_Pool; }
    template<class U>
    bool operator==(const OwnedPoolAllocator<U>& other) const { return m_Pool == other.GetPool(); }
    template<class U>
    bool operator!=(const OwnedPoolAllocator<U>& other) const { return m_Pool != other.GetPool(); }

private:
    MemoryPool* m_Pool;
};

// Bytes of one pool block: room for a map or list node of two ints and a pair.
const int kPersistentManagerPoolBlockSize = 64;

struct SerializedObjectIdentifier
{
    int fileIndex;
    int localIdentifierInFile;

    friend bool operator<(const SerializedObjectIdentifier& a, const SerializedObjectIdentifier& b)
    {
        return a.fileIndex != b.fileIndex ? a.fileIndex < b.fileIndex : a.localIdentifierInFile < b.localIdentifierInFile;
    }
    friend bool operator==(const SerializedObjectIdentifier&, const SerializedObjectIdentifier&) = default;
};

class Remapper
{
public:
    Remapper();
    Remapper(const Remapper&) = delete;
    Remapper& operator=(const Remapper&) = delete;

    // The ID of (fileIndex, localID), made on first request; 0 (reported) when
    // the ID space is used up.
    int GetOrCreateInstanceID(int fileIndex, int localID);
    // (fileIndex, localID) of id and true; (-1, 0) and false when unknown.
    bool InstanceIDToLocalIdentifier(int instanceID, SerializedObjectIdentifier& identifier) const;
    // Forgets id's pair in both maps; unknown IDs are ignored.
    void Remove(int instanceID);
    // Ties an existing object's ID to (fileIndex, localID), forgetting what
    // either was tied to before (the data-building tool's MakeObjectPersistent).
    void SetupRemapping(int instanceID, int fileIndex, int localID);
    // The ID tied to (fileIndex, localID) in the maps, or 0; makes none.
    int FindInstanceID(int fileIndex, int localID) const;

    // Reserves first = highest + 2 .. first + 2 x largestLocalID for fileIndex:
    // while it is active, local ID L (1 .. largestLocalID) of that file is
    // first + 2L without a map entry. False (reported, nothing reserved) when
    // the block would run past the ID space or a range is active already.
    bool SetPreallocatedRange(int fileIndex, int largestLocalID, int& firstID);
    void ClearPreallocatedRange();
    bool IsPreallocatedRangeActive() const { return m_PreallocatedFileIndex != -1; }
    bool IsInPreallocatedRange(int instanceID) const
    {
        return IsPreallocatedRangeActive() && instanceID >= m_PreallocatedFirst && instanceID <= m_PreallocatedLast;
    }

    int GetHighestInstanceID() const { return m_HighestInstanceID; }
    // Raises the highest ID to at least id (never lowers it).
    void RaiseHighestInstanceID(int instanceID);
    // Every (local ID, instance ID) of fileIndex in the maps, by ascending local ID.
    void GetInstanceIDsOfFile(int fileIndex, std::vector<std::pair<int, int>>& out) const;
    size_t GetMappedCount() const { return m_ReverseMap.size(); }

private:
    typedef std::map<SerializedObjectIdentifier, int, std::less<SerializedObjectIdentifier>,
                     OwnedPoolAllocator<std::pair<const SerializedObjectIdentifier, int>>> ForwardMap;
    typedef std::map<int, SerializedObjectIdentifier, std::less<int>,
                     OwnedPoolAllocator<std::pair<const int, SerializedObjectIdentifier>>> ReverseMap;

    MemoryPool m_Pool;
    ForwardMap m_ForwardMap;
    ReverseMap m_ReverseMap;
    int m_HighestInstanceID = 0;
    int m_PreallocatedFirst = 0;
    int m_PreallocatedLast = 0;
    int m_PreallocatedFileIndex = -1;
};
