/*
 * Builds a type tree by running the object's own type-tree entry.
 */
#include "Runtime/Serialize/SerializeTransfer.h"

void GenerateObjectTypeTree(Object& object, TypeTree& tree, int options)
{
    tree = TypeTree();
    const RTTI* rtti = Object::ClassIDToRTTI(object.GetClassIDVirtual());
    // An unregistered class counts as size 0.
    const int size = rtti != nullptr ? rtti->size : 0;
    TypeTreeTransfer transfer(tree, options, &object, size);
    object.TransferTypeTree(transfer);
}
