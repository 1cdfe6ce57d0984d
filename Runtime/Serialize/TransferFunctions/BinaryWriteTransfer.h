#pragma once

// The family that writes an object's fields to a block-cached stream: clones,
// in-memory copies and the data-building tool's serialized files. With
// kSwapEndianess in its options every value of 2 bytes or more is written in
// the other byte order (the reading family's swapped form).
//
// Lives on the stack of the thread that writes one object.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/CacheWrap.h"
#include "Runtime/Serialize/ResourceImage.h"
#include "Runtime/Serialize/SerializeTraits.h"

class BinaryWriteTransfer
{
public:
    explicit BinaryWriteTransfer(int options = kNoTransferOptions)
        : m_Flags(options)
        , m_Swap((options & kSwapEndianess) != 0)
    {
    }

    // Starts writing at the beginning of cache (a writable store).
    void Begin(CacheBase& cache) { m_Cache.Begin(cache); }
    // Sets the store's length to what was written; false when it refused.
    bool End() { return m_Cache.End(); }
    CacheWrapWriter& GetCachedWriter() { return m_Cache; }

    template<class T>
    void Transfer(T& data, const char*, int = kNoTransferFlags) { SerializeTraits<T>::Transfer(data, *this); }
    template<class T>
    void TransferWithTypeString(T& data, const char*, const char*, int = kNoTransferFlags) { SerializeTraits<T>::Transfer(data, *this); }

    template<class T>
    void TransferBasicData(T& data)
    {
        if constexpr (sizeof(T) > 1)
        {
            if (m_Swap)
            {
                T swapped = data;
                SwapEndianBytes(swapped);
                m_Cache.Write(swapped);
                return;
            }
        }
        m_Cache.Write(data);
    }

    template<class Container>
    void TransferSTLStyleArray(Container& data, int = kNoTransferFlags);
    template<class Container>
    void TransferSTLStyleMap(Container& data, int = kNoTransferFlags);
    template<class Container>
    void TransferSTLStyleSet(Container& data, int = kNoTransferFlags);
    template<class T>
    void TransferPPtr(PPtr<T>& pptr);

    void TransferTypeless(SInt32& byteCount, const char*, int = kNoTransferFlags) { TransferBasicData(byteCount); }
    void TransferTypelessData(int byteCount, const void* data, int = kNoTransferFlags)
    {
        if (byteCount > 0)
            m_Cache.Write(data, static_cast<size_t>(byteCount));
        m_Cache.Align();
    }

    void Align() { m_Cache.Align(); }
    void SetVersion(int) {}
    void PushMetaFlag(int) {}
    void PopMetaFlag() {}

    // The bytes of a resource image being written beside the serialized file
    // (the data-building tool's files). A class that stores an array in an
    // image appends it there and writes its place ("ri_size", "ri_offset");
    // without an image (clones, copies) it writes the array in place. Not owned.
    void SetResourceImage(ResourceImageGroup group, std::vector<UInt8>* bytes) { m_ResourceImages[group] = bytes; }
    std::vector<UInt8>* GetResourceImage(ResourceImageGroup group) const { return m_ResourceImages[group]; }

    bool IsReading() const { return false; }
    bool IsWriting() const { return true; }
    bool IsRemapPPtrTransfer() const { return false; }
    bool NeedsInstanceIDRemapping() const { return (m_Flags & kReadWriteFromSerializedFile) != 0; }
    bool IsSwapped() const { return m_Swap; }
    int GetFlags() const { return m_Flags; }

private:
    // A run of plain values in the other byte order, through a small buffer.
    void WriteSwappedRun(const void* data, size_t bytes, int unit);

    CacheWrapWriter m_Cache;
    int m_Flags;
    bool m_Swap;
    std::vector<UInt8>* m_ResourceImages[kNbResourceImages] = {};
};

template<class Container>
void BinaryWriteTransfer::TransferSTLStyleArray(Container& data, int)
{
    typedef typename Container::value_type T;
    SInt32 count = static_cast<SInt32>(data.size());
    TransferBasicData(count);
    if constexpr (SerializeTraits<T>::kIsBasicType)
    {
        if (count == 0)
            return;
        const size_t bytes = static_cast<size_t>(count) * sizeof(T);
        if (m_Swap && SerializeTraits<T>::kByteSwapUnit > 1)
            WriteSwappedRun(&*data.begin(), bytes, SerializeTraits<T>::kByteSwapUnit);
        else
            m_Cache.Write(&*data.begin(), bytes);
    }
    else
    {
        for (T& element : data)
            Transfer(element, "data");
    }
}

inline void BinaryWriteTransfer::WriteSwappedRun(const void* data, size_t bytes, int unit)
{
    UInt8 buffer[1024];
    const UInt8* source = static_cast<const UInt8*>(data);
    while (bytes != 0)
    {
        // Whole units per chunk: the buffer size is a multiple of every unit.
        const size_t chunk = bytes < sizeof(buffer) ? bytes : sizeof(buffer);
        memcpy(buffer, source, chunk);
        SwapEndianArray(buffer, chunk, unit);
        m_Cache.Write(buffer, chunk);
        source += chunk;
        bytes -= chunk;
    }
}

template<class Container>
void BinaryWriteTransfer::TransferSTLStyleMap(Container& data, int)
{
    SInt32 count = static_cast<SInt32>(data.size());
    TransferBasicData(count);
    // The same bytes as the pair's own transfer: first, then second.
    for (auto& element : data)
    {
        Transfer(const_cast<typename Container::key_type&>(element.first), "first");
        Transfer(element.second, "second");
    }
}

template<class Container>
void BinaryWriteTransfer::TransferSTLStyleSet(Container& data, int)
{
    SInt32 count = static_cast<SInt32>(data.size());
    TransferBasicData(count);
    for (auto& element : data)
        Transfer(const_cast<typename Container::value_type&>(element), "data");
}

template<class T>
void BinaryWriteTransfer::TransferPPtr(PPtr<T>& pptr)
{
    SInt32 fileID;
    SInt32 pathID;
    if (m_Flags & kReadWriteFromSerializedFile)
    {
        const LocalObjectIdentifier local = InstanceIDToLocalObjectIdentifier(pptr.GetInstanceID());
        fileID = local.fileID;
        pathID = local.pathID;
    }
    else
    {
        fileID = pptr.GetInstanceID();
        pathID = 0;
    }
    TransferBasicData(fileID);
    TransferBasicData(pathID);
}
