#pragma once

// The engine classes the asset tests need, registered once per process the way
// the engine's start-up does, and small test classes under IDs of their own.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/SerializeTransfer.h"

#include <string>
#include <vector>

// Registers the classes, numbers the messages, fills the manager table's class
// IDs and builds the message handlers. Once per process.
void EnsureAssetTestsInitialized();

template<class T>
T* NewObject()
{
    return static_cast<T*>(Object::Produce(T::GetClassIDStatic()));
}

// An object's fields as the write family stores them (instance IDs as they are).
inline std::vector<UInt8> StoredBytes(Object& object)
{
    std::vector<UInt8> bytes;
    MemoryCacher cache(bytes);
    BinaryWriteTransfer transfer;
    transfer.Begin(cache);
    object.TransferBinaryWrite(transfer);
    transfer.End();
    return bytes;
}

// Reads bytes into object; false when the read failed or left bytes unread.
inline bool ReadStoredBytes(Object& object, std::vector<UInt8>& bytes)
{
    MemoryCacher cache(bytes);
    BinaryReadTransfer transfer;
    transfer.Init(cache, 0, static_cast<int>(bytes.size()));
    object.TransferBinaryRead(transfer);
    const int end = transfer.End();
    return !transfer.DidReadFail() && end == static_cast<int>(bytes.size());
}

// The names of the type tree's top-level fields, in transfer order.
std::vector<std::string> FieldNames(Object& object);
