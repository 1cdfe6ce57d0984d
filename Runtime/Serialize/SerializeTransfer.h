#pragma once

// The four transfer families and the one place where an engine class's
// Transfer template is instantiated for them: IMPLEMENT_OBJECT_SERIALIZE, used
// by the class registry's IMPLEMENT_OBJECT_CLASS, defines the five virtual
// transfer entries that Object declares.
//
//     template<class TransferFunction>
//     void Enemy::Transfer(TransferFunction& transfer)
//     {
//         Super::Transfer(transfer);
//         TRANSFER(m_Health);
//         ...
//     }
//     IMPLEMENT_OBJECT_CLASS(Enemy)     // after the template's definition
//
// See SerializeTraits.h for the field vocabulary.

#include "Runtime/Serialize/TransferFunctions/BinaryReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/BinaryWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/PPtrRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeTransfer.h"

// The type-tree entry roots the class's fields under "Base" (type: the class
// name). The write and read entries run Transfer directly; the swapped read
// entry too, the reader swapping because its options hold kSwapEndianess. The
// remap entry pushes the referring field's flags when non-zero.
#define IMPLEMENT_OBJECT_SERIALIZE(Class)                                                               \
    void Class::TransferTypeTree(TypeTreeTransfer& transfer)                                            \
    {                                                                                                   \
        transfer.BeginTransfer("Base", Class::GetClassStringStatic(), this, kNoTransferFlags);          \
        this->Transfer(transfer);                                                                       \
        transfer.EndTransfer();                                                                         \
    }                                                                                                   \
    void Class::TransferBinaryWrite(BinaryWriteTransfer& transfer) { this->Transfer(transfer); }        \
    void Class::TransferBinaryReadSwapped(BinaryReadTransfer& transfer) { this->Transfer(transfer); }   \
    void Class::TransferBinaryRead(BinaryReadTransfer& transfer) { this->Transfer(transfer); }          \
    void Class::TransferPPtrRemap(PPtrRemapTransfer& transfer, int metaFlags)                           \
    {                                                                                                   \
        if (metaFlags != 0)                                                                             \
            transfer.PushMetaFlag(metaFlags);                                                           \
        this->Transfer(transfer);                                                                       \
        if (metaFlags != 0)                                                                             \
            transfer.PopMetaFlag();                                                                     \
    }

// Resets tree and fills it with object's layout, rooted at "Base", with field
// offsets taken against the object's registered instance size.
void GenerateObjectTypeTree(Object& object, TypeTree& tree, int options = kNoTransferOptions);
