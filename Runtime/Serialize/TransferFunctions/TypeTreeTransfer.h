#pragma once

// The family that describes instead of moving bytes: every field visit adds a
// TypeTree node (type name, field name, stored size, meta flags, the field's
// offset inside the object), so one pass over a class's Transfer yields its
// self-describing layout.
//
// Lives on the stack for one object's visit; holds only pointers into the tree
// its caller owns.

#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TypeTree.h"

class TypeTreeTransfer
{
public:
    // objectBase and objectSize (bytes) bound the memory that field offsets
    // are taken from; null and 0 record no offsets.
    TypeTreeTransfer(TypeTree& root, int options, void* objectBase, int objectSize);

    template<class T>
    void Transfer(T& data, const char* name, int metaFlags = kNoTransferFlags);
    // A basic field described under an explicit type name ("SInt32" for an int).
    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char* typeName, int metaFlags = kNoTransferFlags);

    template<class T>
    void TransferBasicData(T&) { m_ActiveFather->m_ByteSize = sizeof(T); }

    template<class Container>
    void TransferSTLStyleArray(Container& data, int metaFlags = kNoTransferFlags);
    template<class Container>
    void TransferSTLStyleMap(Container& data, int metaFlags = kNoTransferFlags);
    template<class Container>
    void TransferSTLStyleSet(Container& data, int metaFlags = kNoTransferFlags) { TransferSTLStyleArray(data, metaFlags); }
    template<class T>
    void TransferPPtr(T& pptr);

    // A raw byte run: the class's own count is described, with the bytes, as
    // one "TypelessData" array node named `name`; the bytes themselves add nothing.
    void TransferTypeless(SInt32& byteCount, const char* name, int metaFlags = kNoTransferFlags);
    void TransferTypelessData(int, void*, int = kNoTransferFlags) {}
    void ClearTypelessDataFlag() { m_TypelessData = false; }
    bool HasTypelessData() const { return m_TypelessData; }

    void Align();
    void SetVersion(int version) { m_ActiveFather->m_Version = version; }
    void PushMetaFlag(int) {}
    void PopMetaFlag() {}

    bool IsReading() const { return false; }
    bool IsWriting() const { return false; }
    bool IsRemapPPtrTransfer() const { return false; }
    bool NeedsInstanceIDRemapping() const { return false; }
    int GetFlags() const { return m_Options; }

    // Node building: open a child of the current node (or fill the root) and make it current.
    void BeginTransfer(const char* name, const char* typeName, void* data, int metaFlags);
    void EndTransfer();
    void BeginArrayTransfer(const char* name, const char* typeName, SInt32& size, int metaFlags);
    void EndArrayTransfer();

private:
    TypeTree& m_TypeTree;
    TypeTree* m_ActiveFather = nullptr;
    int m_Options;
    char* m_ObjectPtr;
    int m_ObjectSize;
    int m_Index = 0;
    bool m_TypelessData = false;
};

template<class T>
void TypeTreeTransfer::Transfer(T& data, const char* name, int metaFlags)
{
    BeginTransfer(name, SerializeTraits<T>::GetTypeString(&data), &data, metaFlags);
    SerializeTraits<T>::Transfer(data, *this);
    EndTransfer();
}

template<class T>
void TypeTreeTransfer::TransferWithTypeString(T& data, const char* name, const char* typeName, int metaFlags)
{
    BeginTransfer(name, typeName, &data, metaFlags);
    SerializeTraits<T>::Transfer(data, *this);
    EndTransfer();
}

template<class Container>
void TypeTreeTransfer::TransferSTLStyleArray(Container& data, int metaFlags)
{
    typedef typename NonConstContainerValueType<Container>::value_type value_type;
    SInt32 size = 0;
    BeginArrayTransfer("Array", "Array", size, metaFlags);
    // One sample element stands in for all.
    value_type sample{};
    Transfer(sample, "data");
    EndArrayTransfer();
    (void)data;
}

template<class Container>
void TypeTreeTransfer::TransferSTLStyleMap(Container& data, int metaFlags)
{
    TransferSTLStyleArray(data, metaFlags);
}

template<class T>
void TypeTreeTransfer::TransferPPtr(T&)
{
    SInt32 fileID = 0;
    SInt32 pathID = 0;
    TransferWithTypeString(fileID, "m_FileID", "SInt32", kHideInEditorMask);
    TransferWithTypeString(pathID, "m_PathID", "SInt32", kHideInEditorMask);
}
