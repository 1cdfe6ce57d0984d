#pragma once

// The engine classes the asset tests need, registered once per process the way
// the engine's start-up does, and small test classes under IDs of their own.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/SerializeTransfer.h"

#include <memory>
#include <string>
#include <vector>

// Stand-ins, under the real names and class IDs, for asset classes of other
// subsystems that the tests look up by class; plain named assets.
namespace AssetStandIn
{
#define QUARN_ASSET_STAND_IN(Name, ID)                                                      \
    class Name : public NamedObject                                                         \
    {                                                                                       \
        DECLARE_OBJECT_CLASS(Name, NamedObject, ID)                                         \
    public:                                                                                 \
        Name(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {} \
                                                                                            \
    protected:                                                                              \
        ~Name() override = default;                                                         \
    };

QUARN_ASSET_STAND_IN(Material, 21)
QUARN_ASSET_STAND_IN(Shader, 48)
QUARN_ASSET_STAND_IN(Font, 128)
#undef QUARN_ASSET_STAND_IN
} // namespace AssetStandIn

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

// A scratch data folder (the base path) with a persistent manager over it.
// Destroying it deletes every live object, then the manager and the folder.
class ScratchData
{
public:
    ScratchData();
    ~ScratchData();
    ScratchData(const ScratchData&) = delete;
    ScratchData& operator=(const ScratchData&) = delete;

    PersistentManager& Manager() { return *m_Manager; }
    std::string PathOf(const std::string& name) const { return m_Folder + "/" + name; }

    // Deletes every live object, then starts a fresh manager over the same
    // folder: a player that has just started over the data written so far.
    void Restart();

    // Every game object with its components, then every other object; none
    // is destroyed in its file.
    static void DeleteAllObjects();

private:
    std::string m_Folder;
    std::unique_ptr<PathNamePersistentManager> m_Manager;
};

// A named asset of class T made at run time.
template<class T>
T* NewNamedAsset(const char* name)
{
    T* asset = NewObject<T>();
    asset->SetName(name);
    return asset;
}
