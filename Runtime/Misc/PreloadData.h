#pragma once

// The list of assets a level needs before its own objects: stored in the
// level's shared-assets file under local ID 1 and read first by the
// asynchronous level load.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"

#include <vector>

class PreloadData : public NamedObject
{
    DECLARE_OBJECT_CLASS(PreloadData, NamedObject, 150)
public:
    PreloadData(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    std::vector<PPtr<Object>> m_Assets;

protected:
    ~PreloadData() override = default;
};

template<class TransferFunction>
void PreloadData::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Assets);
}
