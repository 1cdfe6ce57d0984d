/*
 * Copies, moves and searches layout trees. Children are held by value in a list, so copying a node
 * copies its whole subtree. Both constructors go through assignment to one shared routine, which
 * finishes by re-pointing the children's father links. The path lookup only reads the tree and
 * returns a node inside it.
 */
#include "Runtime/Serialize/TypeTree.h"

#include <utility>

TypeTree::TypeTree(const TypeTree& other)
{
    *this = other;
}

TypeTree::TypeTree(TypeTree&& other) noexcept
{
    *this = std::move(other);
}

// Copy and move differ only in whether the children and the strings are copied
// or moved out of other.
template<class Source>
void TypeTree::AssignFrom(Source&& other)
{
    m_Children = std::forward<Source>(other).m_Children;
    m_Father = other.m_Father;
    m_Type = std::forward<Source>(other).m_Type;
    m_Name = std::forward<Source>(other).m_Name;
    m_ByteSize = other.m_ByteSize;
    m_Index = other.m_Index;
    m_IsArray = other.m_IsArray;
    m_Version = other.m_Version;
    m_MetaFlag = other.m_MetaFlag;
    m_ByteOffset = other.m_ByteOffset;
    m_DirectPtr = other.m_DirectPtr;
    // Has to follow the m_Children assignment, since moved children still name other as their
    // father.
    AdoptChildren();
}

TypeTree& TypeTree::operator=(const TypeTree& other)
{
    if (this != &other)
        AssignFrom(other);
    return *this;
}

TypeTree& TypeTree::operator=(TypeTree&& other) noexcept
{
    if (this != &other)
        AssignFrom(std::move(other));
    return *this;
}

void TypeTree::AdoptChildren()
{
    // Copied children point at the nodes they were copied from until re-pointed.
    for (TypeTree& child : m_Children)
        child.m_Father = this;
}

const TypeTree* GetTypeTreeChild(const TypeTree& tree, const std::string& path)
{
    const TypeTree* node = &tree;
    size_t start = 0;
    while (true)
    {
        // For "m_Curve.Array.data" the components start at 0, 8 and 14 with lengths 7, 5 and 4. A
        // trailing dot leaves an empty last component, so the result is null.
        const size_t dot = path.find('.', start);
        const size_t length = (dot == std::string::npos ? path.size() : dot) - start;
        if (length == 0)
            return nullptr;
        const TypeTree* match = nullptr;
        for (const TypeTree& child : node->m_Children)
        {
            if (child.m_Name.size() == length && path.compare(start, length, child.m_Name) == 0)
            {
                match = &child;
                break;
            }
        }
        if (match == nullptr)
            return nullptr;
        node = match;
        if (dot == std::string::npos)
            return node;
        start = dot + 1;
    }
}
