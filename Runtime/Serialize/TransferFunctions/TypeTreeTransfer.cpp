/*
 * Grows the layout tree through one cursor, m_ActiveFather: BeginTransfer opens a node under it
 * and steps down, EndTransfer folds the node's size and alignment flag into its father and steps
 * back up. A null cursor means the root itself is filled, so calls must balance and the rest need
 * an open node.
 */
#include "Runtime/Serialize/TransferFunctions/TypeTreeTransfer.h"

TypeTreeTransfer::TypeTreeTransfer(TypeTree& root, int options, void* objectBase, int objectSize)
    : m_TypeTree(root)
    , m_Options(options)
    , m_ObjectPtr(static_cast<char*>(objectBase))
    , m_ObjectSize(objectSize)
{
}

void TypeTreeTransfer::BeginTransfer(const char* name, const char* typeName, void* data, int metaFlags)
{
    TypeTree* node;
    if (m_ActiveFather == nullptr)
    {
        node = &m_TypeTree;
        node->m_Father = nullptr;
        node->m_MetaFlag = metaFlags;
    }
    else
    {
        m_ActiveFather->m_Children.emplace_back();
        node = &m_ActiveFather->m_Children.back();
        node->m_Father = m_ActiveFather;
        // Flags flow down from father to child, except the child-alignment flag, which only
        // travels up.
        node->m_MetaFlag = (metaFlags | m_ActiveFather->m_MetaFlag) & ~kAnyChildUsesAlignBytesFlag;
    }
    node->m_Type = typeName;
    node->m_Name = name;
    node->m_ByteSize = 0;

    // An ignored debug field takes no number, so the counted nodes stay consecutive.
    if ((node->m_MetaFlag & kDebugPropertyMask) && (m_Options & kIgnoreDebugPropertiesOption))
        node->m_Index = -1;
    else
        node->m_Index = m_Index++;

    if (m_ObjectPtr != nullptr && data != nullptr)
    {
        const std::ptrdiff_t offset = static_cast<char*>(data) - m_ObjectPtr;
        // Sample elements live on the stack, outside the object, and get no offset.
        if (offset >= 0 && offset < m_ObjectSize)
            node->m_ByteOffset = static_cast<int>(offset);
    }
    node->m_DirectPtr = data;
    m_ActiveFather = node;
}

void TypeTreeTransfer::EndTransfer()
{
    TypeTree* closed = m_ActiveFather;
    TypeTree* father = closed->m_Father;
    m_ActiveFather = father;
    if (father == nullptr)
        return;
    // -1 means variable size and sticks: 4 + 8 gives 12, but one array child makes the father -1
    // whatever follows.
    if (closed->m_ByteSize == -1 || father->m_ByteSize == -1)
        father->m_ByteSize = -1;
    else
        father->m_ByteSize += closed->m_ByteSize;
    if (closed->m_MetaFlag & kAnyChildUsesAlignBytesFlag)
        father->m_MetaFlag |= kAnyChildUsesAlignBytesFlag;
}

void TypeTreeTransfer::BeginArrayTransfer(const char* name, const char* typeName, SInt32& size, int metaFlags)
{
    BeginTransfer(name, typeName, nullptr, metaFlags);
    m_ActiveFather->m_IsArray = 1;
    TransferWithTypeString(size, "size", "SInt32");
}

void TypeTreeTransfer::EndArrayTransfer()
{
    // Replaces the sum of count and sample element before EndTransfer passes it on.
    m_ActiveFather->m_ByteSize = -1;
    EndTransfer();
}

void TypeTreeTransfer::Align()
{
    if (!m_ActiveFather->m_Children.empty())
    {
        m_ActiveFather->m_Children.back().m_MetaFlag |= kAlignBytesFlag;
        m_ActiveFather->m_MetaFlag |= kAnyChildUsesAlignBytesFlag;
    }
}

void TypeTreeTransfer::TransferTypeless(SInt32& byteCount, const char* name, int metaFlags)
{
    BeginArrayTransfer(name, "TypelessData", byteCount, metaFlags);
    UInt8 sample = 0;
    Transfer(sample, "data", metaFlags);
    m_TypelessData = true;
    EndArrayTransfer();
    // The array node is closed by now, so it is the last child and receives the alignment flag.
    Align();
}
