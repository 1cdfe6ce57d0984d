/*
 * Keeps two maps in step, pair to instance ID and back, so lookups work from either side. While a
 * block is reserved for one file, its IDs are computed by arithmetic before the maps are
 * consulted. New IDs and new blocks both start above the shared highest ID, which is never
 * lowered, so neither can overlap what was given out earlier.
 */
#include "Runtime/Serialize/Remapper.h"

#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <limits>

namespace
{
// The largest even 32-bit ID.
const long long kLargestInstanceID = std::numeric_limits<int>::max() - 1;
} // namespace

Remapper::Remapper()
    : m_Pool(true, "Remapper pool", kPersistentManagerPoolBlockSize, 0x4000)
    , m_ForwardMap(ForwardMap::allocator_type(m_Pool))
    , m_ReverseMap(ReverseMap::allocator_type(m_Pool))
{
}

int Remapper::GetOrCreateInstanceID(int fileIndex, int localID)
{
    if (fileIndex == m_PreallocatedFileIndex && IsPreallocatedRangeActive())
    {
        // Only identifiers inside the reserved block map into it: any other
        // would land on IDs that belong to other objects.
        const long long id = static_cast<long long>(m_PreallocatedFirst) + 2LL * localID;
        // With first 10002 and last 10008, local ID 3 gives 10008, while 4 gives 10010 and falls
        // through to the maps.
        if (localID > 0 && id <= m_PreallocatedLast)
            return static_cast<int>(id);
    }

    const SerializedObjectIdentifier identifier{fileIndex, localID};
    ForwardMap::iterator found = m_ForwardMap.find(identifier);
    if (found != m_ForwardMap.end())
        return found->second;

    // Tested before adding, because signed overflow is undefined: from 2147483644 one last ID,
    // 2147483646, can still be made.
    if (m_HighestInstanceID > kLargestInstanceID - 2)
    {
        ErrorString(Format("No instance ID is left for object %d of file %d: the persistent instance-ID space is used up.", localID, fileIndex));
        return 0;
    }
    m_HighestInstanceID += 2;
    m_ForwardMap.emplace(identifier, m_HighestInstanceID);
    m_ReverseMap.emplace(m_HighestInstanceID, identifier);
    return m_HighestInstanceID;
}

bool Remapper::InstanceIDToLocalIdentifier(int instanceID, SerializedObjectIdentifier& identifier) const
{
    if (IsInPreallocatedRange(instanceID))
    {
        // Inverts first + 2L: with first 10002, ID 10008 gives local ID 3.
        identifier = SerializedObjectIdentifier{m_PreallocatedFileIndex, (instanceID - m_PreallocatedFirst) / 2};
        return true;
    }
    ReverseMap::const_iterator found = m_ReverseMap.find(instanceID);
    if (found == m_ReverseMap.end())
    {
        identifier = SerializedObjectIdentifier{-1, 0};
        return false;
    }
    identifier = found->second;
    return true;
}

void Remapper::Remove(int instanceID)
{
    ReverseMap::iterator found = m_ReverseMap.find(instanceID);
    if (found == m_ReverseMap.end())
        return;
    // The forward entry goes first, since its key is read from the reverse entry erased next.
    m_ForwardMap.erase(found->second);
    m_ReverseMap.erase(found);
}

void Remapper::SetupRemapping(int instanceID, int fileIndex, int localID)
{
    // Both old ties must go, or emplace would keep the stale entry. With 4 tied to (1, 5) and 6 to
    // (1, 7), tying 4 to (1, 7) leaves only that pair and 6 unknown.
    Remove(instanceID);
    const SerializedObjectIdentifier identifier{fileIndex, localID};
    ForwardMap::iterator previous = m_ForwardMap.find(identifier);
    if (previous != m_ForwardMap.end())
    {
        m_ReverseMap.erase(previous->second);
        m_ForwardMap.erase(previous);
    }
    m_ForwardMap.emplace(identifier, instanceID);
    m_ReverseMap.emplace(instanceID, identifier);
    // An ID given from outside still counts as handed out.
    RaiseHighestInstanceID(instanceID);
}

int Remapper::FindInstanceID(int fileIndex, int localID) const
{
    // Looks in the maps alone, so a pair covered only by the reserved block gives 0.
    ForwardMap::const_iterator found = m_ForwardMap.find(SerializedObjectIdentifier{fileIndex, localID});
    return found != m_ForwardMap.end() ? found->second : 0;
}

bool Remapper::SetPreallocatedRange(int fileIndex, int largestLocalID, int& firstID)
{
    // Computed in 64 bits so that a block too large shows up as a value above the limit instead of
    // wrapping.
    const long long first = static_cast<long long>(m_HighestInstanceID) + 2;
    const long long last = first + 2LL * (largestLocalID > 0 ? largestLocalID : 0);
    if (IsPreallocatedRangeActive() || largestLocalID < 0 || last > kLargestInstanceID)
    {
        ErrorString(Format("Can not reserve instance IDs for %d objects of file %d: %s.", largestLocalID, fileIndex,
                           IsPreallocatedRangeActive() ? "another file's block is reserved" : "the block would run past the persistent instance-ID space"));
        return false;
    }
    m_PreallocatedFirst = static_cast<int>(first);
    m_PreallocatedLast = static_cast<int>(last);
    m_PreallocatedFileIndex = fileIndex;
    // Later IDs start past the block, and stay there after the range is cleared.
    m_HighestInstanceID = static_cast<int>(last);
    firstID = m_PreallocatedFirst;
    return true;
}

void Remapper::ClearPreallocatedRange()
{
    // The block's IDs are no longer resolved by arithmetic afterwards; only those with map entries
    // are still found.
    m_PreallocatedFirst = 0;
    m_PreallocatedLast = 0;
    m_PreallocatedFileIndex = -1;
}

void Remapper::RaiseHighestInstanceID(int instanceID)
{
    // An odd ID is rounded up to keep new IDs even: 7 raises the highest to 8, so the next is 10.
    if (instanceID > m_HighestInstanceID)
        m_HighestInstanceID = instanceID + (instanceID & 1);
}

void Remapper::GetInstanceIDsOfFile(int fileIndex, std::vector<std::pair<int, int>>& out) const
{
    // Keys sort by file first, so the smallest possible local ID finds the start of the file's
    // run.
    ForwardMap::const_iterator it = m_ForwardMap.lower_bound(SerializedObjectIdentifier{fileIndex, std::numeric_limits<int>::min()});
    for (; it != m_ForwardMap.end() && it->first.fileIndex == fileIndex; ++it)
        out.emplace_back(it->first.localIdentifierInFile, it->second);
}
