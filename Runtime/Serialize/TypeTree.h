#pragma once

// One node of a self-describing layout: a serialized field's type name, field
// name, stored size and flags, with its children in transfer order. A whole
// object's tree is rooted at the node named "Base" whose type is the class name.
//
// Owned by its caller; a tree is built by one TypeTreeTransfer pass.

#include <list>
#include <string>

class TypeTree
{
public:
    typedef std::list<TypeTree> TypeTreeList;

    TypeTree() = default;
    // Copies and moves keep every child's father pointing into the new tree.
    TypeTree(const TypeTree& other);
    TypeTree(TypeTree&& other) noexcept;
    TypeTree& operator=(const TypeTree& other);
    TypeTree& operator=(TypeTree&& other) noexcept;

    TypeTreeList m_Children;
    TypeTree* m_Father = nullptr;
    std::string m_Type;        // "float", "vector", "PPtr<Material>", the class name at the root
    std::string m_Name;        // "m_LocalPosition", "Array", "data", "size", "Base" at the root
    int m_ByteSize = -1;       // stored size in bytes; -1 = variable
    int m_Index = -1;          // field number in transfer order across the tree; -1 = none
    int m_IsArray = 0;         // 1 for an array node
    int m_Version = 1;
    int m_MetaFlag = 0;        // TransferMetaFlags
    int m_ByteOffset = -1;     // offset inside the object in memory; -1 when outside it
    void* m_DirectPtr = nullptr; // the field's address while the tree was built

private:
    // Source is const TypeTree& (copy) or TypeTree (move).
    template<class Source>
    void AssignFrom(Source&& other);
    void AdoptChildren();
};

// Follows a dotted path of field names ("m_Curve.Array.data") from tree through
// its children; each component must equal a child's name exactly. Null as soon
// as a component (an empty one included) matches no child.
const TypeTree* GetTypeTreeChild(const TypeTree& tree, const std::string& path);
