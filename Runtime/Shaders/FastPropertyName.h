#pragma once

// A shader property name ("_MainTex", "_Color") interned once and from then on
// carried as one 32-bit id, so that property tables, passes, materials and
// renderers compare integers instead of strings.
//
// The top two bits of an id tell where its value lives:
//   01 (0x40000000 | i)  built-in vector i of the device's parameter block
//   10 (0x80000000 | i)  built-in matrix slot i
//   11 (0xC0000000 | i)  built-in texture slot i
//   00                   any other name, numbered 0, 1, 2 ... in the order in
//                        which distinct names are first interned
// -1 is "never initialised". Ids depend on interning order, so files store the
// name, never the id.
//
// Threads: interning and naming take the registry's lock; the loading thread
// interns the names of the property sheets it reads while the main thread
// interns too. Static initialisers may intern (the registry is made on first
// use).

#include "Runtime/Serialize/SerializeTraits.h"

#include <compare>

enum
{
    kFastPropertyKindMask = static_cast<int>(0xC0000000u),
    kFastPropertyIndexMask = 0x3FFFFFFF,
    kFastPropertyVectorKind = 0x40000000,
    kFastPropertyMatrixKind = static_cast<int>(0x80000000u),
    kFastPropertyTextureKind = static_cast<int>(0xC0000000u),
};

struct FastPropertyName
{
    int index = -1; // the id; -1: never initialised

    FastPropertyName() = default;
    explicit FastPropertyName(const char* name) { Init(name); }

    // Sets the id of name (case-sensitive); the same name always gets the
    // same id. Null counts as "".
    void Init(const char* name);
    // The name of the id: the registry's or a built-in table's string, valid
    // until Cleanup; "<noninit>" for -1 and for an id no name holds.
    const char* GetName() const;
    bool IsValid() const { return index != -1; }
    bool IsBuiltin() const { return index != -1 && (index & kFastPropertyKindMask) != 0; }
    int GetBuiltinKind() const { return index & kFastPropertyKindMask; }
    int GetBuiltinIndex() const { return index & kFastPropertyIndexMask; }

    // Frees every interned name and the registry, after which no id made
    // before is named. The engine's clean-up keeps the names: its code holds
    // ids in statics made once per process, and a start that follows in the
    // same process must find the same ids. The counter is not reset.
    static void Cleanup();

    auto operator<=>(const FastPropertyName&) const = default;

    // Stored as a "FastPropertyName" node with one string field "name".
    DECLARE_SERIALIZE_NO_PPTR(FastPropertyName)
};

template<class TransferFunction>
void FastPropertyName::Transfer(TransferFunction& transfer)
{
    std::string name;
    if (transfer.IsWriting())
        name = GetName();
    transfer.Transfer(name, "name");
    if (transfer.IsReading())
        Init(name.c_str());
}
