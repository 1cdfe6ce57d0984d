#pragma once

// A named asset that groups other assets under names, with a main asset and a
// table of assets to load first. The engine stores and serializes it; nothing
// in the player queries its tables. A loaded bundle is kept by the unused-asset
// collection, but the assets it lists are not kept because of it.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <map>
#include <string>
#include <vector>

// One asset of a bundle and where its dependencies sit in the preload table.
struct AssetInfo
{
    DECLARE_SERIALIZE(AssetInfo)
    int preloadIndex = 0;
    int preloadSize = 0;
    PPtr<Object> asset;
};

template<class TransferFunction>
void AssetInfo::Transfer(TransferFunction& transfer)
{
    TRANSFER(preloadIndex);
    TRANSFER(preloadSize);
    TRANSFER(asset);
}

class AssetBundle : public NamedObject
{
    DECLARE_OBJECT_CLASS(AssetBundle, NamedObject, 142)
public:
    // Name -> asset; equal names keep the order they were read in.
    typedef std::multimap<std::string, AssetInfo> Container;

    // Hide flags kHideFlagsDontSave.
    AssetBundle(BaseAllocator* allocator, ObjectCreationMode mode);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The unused-asset collection does not follow the bundle's references.
    bool SkipsReferenceWalk() const override { return true; }

    std::vector<PPtr<Object>> m_PreloadTable;
    AssetInfo m_MainAsset;
    Container m_Container;

protected:
    ~AssetBundle() override = default;
};

template<class TransferFunction>
void AssetBundle::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    TRANSFER(m_PreloadTable);
    TRANSFER(m_Container);
    TRANSFER(m_MainAsset);
}
