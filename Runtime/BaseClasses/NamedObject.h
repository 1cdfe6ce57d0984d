#pragma once

// Every asset: an object with a serialized name ("m_Name").

#include "Runtime/BaseClasses/EditorExtension.h"

#include <string>

class NamedObject : public EditorExtension
{
    DECLARE_OBJECT_CLASS(NamedObject, EditorExtension, 130)
public:
    NamedObject(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}

    const char* GetName() const override { return m_Name.c_str(); }
    // Assigns only when the name differs, so setting the current name touches nothing.
    void SetName(const char* name) override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

protected:
    ~NamedObject() override = default;

    std::string m_Name;
};

template<class TransferFunction>
void NamedObject::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Name, "m_Name");
}
