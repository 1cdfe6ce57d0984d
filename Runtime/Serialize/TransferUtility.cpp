/*
 * Copies objects through a byte buffer in memory and walks their pointer fields, either to gather
 * the IDs reachable through strong pointers or to replace IDs from a table. Both walks run a
 * PPtrRemapTransfer over the object and differ in the functor that answers for each ID and in
 * whether the answer is stored.
 */
#include "Runtime/Serialize/TransferUtility.h"

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>

int IDCollectorFunctor::ProcessInstanceID(int instanceID, int metaFlags)
{
    if ((metaFlags & kStrongPPtrMask) == 0)
        return instanceID;
    Object* object = ResolveInstanceID(instanceID);
    if (object == nullptr)
        return instanceID;
    // The ID enters the set before its object is visited: cycles end here.
    if (m_IDs.insert(instanceID).second)
    {
        // Each object gets a new transfer whose flags start at 0, so strength is not inherited
        // from the pointer that led here. The recursion goes as deep as the chain of references.
        PPtrRemapTransfer transfer(*this, false);
        object->TransferPPtrRemap(transfer, 0);
    }
    return instanceID;
}

int RemapFunctorVectorMap::ProcessInstanceID(int instanceID, int metaFlags)
{
    // The order of the tests is the precedence: dropping beats the no-remap flag, and a table
    // entry beats both clearing rules.
    if ((metaFlags & kMayDropMask) && (m_Options & kDropMayDropReferences))
        return 0;
    if (metaFlags & kDontRemapMask)
        return instanceID;

    // The table must be sorted by old ID. With keys 10, 20 and 30, looking up 25 lands on 30,
    // which the equality test rejects.
    InstanceIDRemapTable::const_iterator found = std::lower_bound(m_Table->begin(), m_Table->end(), instanceID,
        [](const std::pair<SInt32, SInt32>& entry, int id) { return entry.first < id; });
    if (found != m_Table->end() && found->first == instanceID)
        return found->second;

    if (metaFlags & kClearMissingMask)
        return 0;
    if (m_Options & kClearReferencesToUnsavedObjects)
    {
        PersistentManager* manager = GetPersistentManagerPtr();
        if (manager == nullptr || manager->GetPathName(instanceID).empty())
            return 0;
    }
    return instanceID;
}

void WriteObjectToMemory(Object& object, std::vector<UInt8>& bytes, int options)
{
    bytes.clear();
    MemoryCacher cache(bytes);
    BinaryWriteTransfer transfer(options);
    transfer.Begin(cache);
    object.TransferBinaryWrite(transfer);
    // Taken before End sets the store's length, so the two can be compared.
    const int end = transfer.GetCachedWriter().GetPosition();
    if (!transfer.End() || static_cast<size_t>(end) != bytes.size())
        ErrorString("Error while writing serialized data.");
}

// The options must match those of the write: a count of 1 read in the wrong byte order becomes
// 16777216. On failure the object may already be partly overwritten.
bool ReadObjectFromMemory(Object& object, std::vector<UInt8>& bytes, int options)
{
    MemoryCacher cache(bytes);
    BinaryReadTransfer transfer(options);
    transfer.Init(cache, 0, static_cast<int>(bytes.size()));
    object.TransferBinaryRead(transfer);
    const int end = transfer.End();
    if (transfer.DidReadFail() || end > static_cast<int>(bytes.size()))
    {
        ErrorString("Error while reading serialized data.");
        return false;
    }
    return true;
}

void CopySerializedData(Object& source, Object& destination)
{
    std::vector<UInt8> bytes;
    WriteObjectToMemory(source, bytes);
    ReadObjectFromMemory(destination, bytes);
    destination.ClearLinks();
    destination.Awake(kAwakeCreatedAtRunTime);
}

// IDs in map keys and set elements are visited through copies and keep their old values.
void RemapObjectPPtrs(Object& object, const InstanceIDRemapTable& table, int options)
{
    RemapFunctorVectorMap functor(table, options);
    PPtrRemapTransfer transfer(functor, true);
    object.TransferPPtrRemap(transfer, 0);
}

void CollectStrongPPtrs(Object& object, std::set<SInt32>& ids)
{
    IDCollectorFunctor functor(ids);
    // Passing the strong flag gets the starting object past the functor's first test, so its own
    // ID is collected too. If ids already holds it, nothing is walked.
    functor.ProcessInstanceID(object.GetInstanceID(), kStrongPPtrMask);
}
