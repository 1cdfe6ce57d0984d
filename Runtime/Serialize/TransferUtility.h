#pragma once

// The in-memory jobs of the transfer families: copying an object's serialized
// state into another object through a byte vector, replacing an object's
// references through a table of old and new instance IDs (after cloning), and
// collecting everything an object reaches through strong references.
//
// Main thread: collecting may load objects through the persistent manager.

#include "Runtime/Serialize/GenerateIDFunctor.h"
#include "Runtime/Serialize/SerializeTypes.h"

#include <set>
#include <utility>
#include <vector>

class Object;

// (old instance ID, new instance ID) pairs sorted by old ID.
typedef std::vector<std::pair<SInt32, SInt32>> InstanceIDRemapTable;

// Options of RemapFunctorVectorMap.
enum RemapOptions
{
    // A reference missing from the table to an object stored in no file becomes 0.
    kClearReferencesToUnsavedObjects = 0x1,
    // A reference whose field carries kMayDropMask becomes 0.
    kDropMayDropReferences = 0x4,
};

// Collects the instance IDs of strongly referenced objects, following each
// new one's references in turn. The set is the caller's.
class IDCollectorFunctor : public GenerateIDFunctor
{
public:
    explicit IDCollectorFunctor(std::set<SInt32>& ids) : m_IDs(ids) {}
    int ProcessInstanceID(int instanceID, int metaFlags) override;

private:
    std::set<SInt32>& m_IDs;
};

// Answers each reference's replacement from a remap table (not owned, sorted
// by old ID and unchanged while in use) and RemapOptions.
class RemapFunctorVectorMap : public GenerateIDFunctor
{
public:
    RemapFunctorVectorMap(const InstanceIDRemapTable& table, int options) : m_Table(&table), m_Options(options) {}
    int ProcessInstanceID(int instanceID, int metaFlags) override;

private:
    const InstanceIDRemapTable* m_Table;
    int m_Options;
};

// The object's BinaryWriteTransfer output with options, exactly; bytes is
// replaced. Reports "Error while writing serialized data." when the stream fails.
void WriteObjectToMemory(Object& object, std::vector<UInt8>& bytes, int options = kNoTransferOptions);
// Reads the object's fields from bytes with options. False when the read left
// the bytes (reported "Error while reading serialized data."); the object then
// keeps whatever was read.
bool ReadObjectFromMemory(Object& object, std::vector<UInt8>& bytes, int options = kNoTransferOptions);
// The destination takes the source's serialized state (references as they are),
// then its links are cleared and it is awoken as made at run time.
void CopySerializedData(Object& source, Object& destination);
// Replaces every reference of object through the table and RemapOptions.
void RemapObjectPPtrs(Object& object, const InstanceIDRemapTable& table, int options = 0);
// Adds object and everything it reaches through strong references (fields
// marked kStrongPPtrMask, or inside such a field) to ids, loading as needed.
void CollectStrongPPtrs(Object& object, std::set<SInt32>& ids);
