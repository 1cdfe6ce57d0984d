#pragma once

// The family that reads an object's fields from a block-cached stream: loading
// objects from serialized files and reading back clones and copies.
//
// Every count or size it reads is checked against what the object's byte range
// still holds before a container is sized by it, and a read outside the range
// fails the whole read (zeros from then on, DidReadFail true) with a logged
// error; nothing a file holds makes it allocate more than the file could back.
// With kSwapEndianess in its options every value of 2 bytes or more is
// byte-swapped as it is read.
//
// Lives on the stack of the thread that reads one object.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/CacheWrap.h"
#include "Runtime/Serialize/ResourceImage.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

class BinaryReadTransfer
{
public:
    // resourceImages: the serialized file's three companion images (null
    // entries for those it has), or null for none; not owned.
    explicit BinaryReadTransfer(int options = kNoTransferOptions, ResourceImage* const* resourceImages = nullptr);

    // Binds the reader to [position, position + size) of cache.
    void Init(CacheBase& cache, int position, int size) { m_Cache.Init(cache, position, size); }
    // The final stream position; unlocks the block.
    int End() { return m_Cache.End(); }
    CacheWrapReader& GetCachedReader() { return m_Cache; }
    // True once any read went outside the object's range or its store.
    bool DidReadFail() const { return m_Cache.HasFailed(); }

    template<class T>
    void Transfer(T& data, const char*, int = kNoTransferFlags) { SerializeTraits<T>::Transfer(data, *this); }
    template<class T>
    void TransferWithTypeString(T& data, const char*, const char*, int = kNoTransferFlags) { SerializeTraits<T>::Transfer(data, *this); }

    template<class T>
    void TransferBasicData(T& data)
    {
        if constexpr (std::is_same_v<T, bool>)
        {
            // Any byte but 0 is true: a damaged byte never becomes an invalid bool.
            UInt8 byte;
            m_Cache.Read(byte);
            data = byte != 0;
            return;
        }
        m_Cache.Read(data);
        if constexpr (sizeof(T) > 1)
        {
            if (m_Swap)
                SwapEndianBytes(data);
        }
    }

    template<class Container>
    void TransferSTLStyleArray(Container& data, int = kNoTransferFlags);
    template<class Container>
    void TransferSTLStyleMap(Container& data, int = kNoTransferFlags);
    template<class Container>
    void TransferSTLStyleSet(Container& data, int = kNoTransferFlags);
    template<class T>
    void TransferPPtr(PPtr<T>& pptr);

    // A raw byte run: first its count (checked against the bytes left, 0 when
    // the range cannot hold it) ...
    void TransferTypeless(SInt32& byteCount, const char*, int = kNoTransferFlags);
    // ... then the bytes into data (skipped when data is null), aligned after.
    void TransferTypelessData(int byteCount, void* data, int = kNoTransferFlags);
    // ... or, where the stream's store maps (a file nothing rewrites), maps
    // the bytes into mapping, with `extra` bytes of the store after them, and
    // aligns after: true then. False with nothing read or moved: the caller
    // reads them with TransferTypelessData.
    bool MapTypelessData(int byteCount, int extra, MappedFileRange& mapping);

    void ReadDirect(void* data, int byteCount) { m_Cache.ReadDirect(data, byteCount); }
    void Align() { m_Cache.Align(); }
    void SetVersion(int) {}
    void PushMetaFlag(int) {}
    void PopMetaFlag() {}

    // An array that may lie in a selected resource image, read there without
    // copying: the array borrows the image's bytes and owner shares them, so
    // the elements outlive the file. Otherwise (no image selected, a swapped
    // stream, an unaligned offset) an ordinary read into owned storage, with
    // owner reset. Borrowed storage is never written.
    template<class T>
    void TransferBorrowableArray(GrowableArray<T>& data, std::shared_ptr<const void>& owner);

    // The next array (only) is stored in resource image `group`; an empty slot selects nothing.
    void SelectResourceImage(ResourceImageGroup group) { m_Cache.SetSelectedResourceImage(m_ResourceImages[group]); }

    bool IsReading() const { return true; }
    bool IsWriting() const { return false; }
    bool IsRemapPPtrTransfer() const { return false; }
    bool NeedsInstanceIDRemapping() const { return (m_Flags & kReadWriteFromSerializedFile) != 0; }
    bool IsSwapped() const { return m_Swap; }
    int GetFlags() const { return m_Flags; }

private:
    // Containers whose elements can be copied in from stored bytes without
    // being constructed first: standard vectors and growable arrays.
    template<class C>
    struct IsCopyableArray : std::false_type {};
    template<class T>
    struct IsCopyableArray<std::vector<T>> : std::true_type {};
    template<class T>
    struct IsCopyableArray<GrowableArray<T>> : std::true_type {};

    template<class Container>
    void ReadResourceImageArray(Container& data);
    // Reads "ri_size" (into count) and "ri_offset" of an array in the
    // selected image and clears the selection: the elements' address in the
    // image, or null (reported) when it does not hold them.
    UInt8* ReadResourceImageReference(size_t elementSize, UInt32& count)
    {
        UInt32 offset = 0;
        TransferBasicData(count);
        TransferBasicData(offset);
        UInt8* bytes = m_Cache.FetchResourceImageData(offset, static_cast<SInt64>(count) * static_cast<SInt64>(elementSize));
        // A selection applies to exactly one array.
        m_Cache.SetSelectedResourceImage(nullptr);
        return bytes;
    }

    CacheWrapReader m_Cache;
    ResourceImage* m_ResourceImages[kNbResourceImages] = {};
    int m_Flags;
    bool m_Swap;
};

template<class Container>
void BinaryReadTransfer::TransferSTLStyleArray(Container& data, int)
{
    typedef typename Container::value_type T;
    typedef SerializeTraits<T> Traits;

    if (m_Cache.GetSelectedResourceImage() != nullptr)
    {
        ReadResourceImageArray(data);
        return;
    }

    SInt32 count = 0;
    TransferBasicData(count);
    if (!m_Cache.CheckAvailable(count, Traits::kMinStoredSize))
    {
        data.clear();
        return;
    }
    if constexpr (Traits::kIsBasicType)
    {
        const int bytes = count * static_cast<int>(sizeof(T));
        if constexpr (IsCopyableArray<Container>::value)
        {
            static_assert(std::is_trivially_copyable_v<T>);
            // Stored in this machine's byte order and held in one piece by
            // the store, the elements are copied once into fresh storage:
            // sizing the array first would zero (or construct) every element
            // only for the read to overwrite it.
            if (!m_Swap && count != 0)
            {
                const UInt8* stored = m_Cache.ReadInPlace(bytes);
                if (stored != nullptr && reinterpret_cast<uintptr_t>(stored) % alignof(T) == 0)
                {
                    // (A growable array lets borrowed storage go first.)
                    data.assign(reinterpret_cast<const T*>(stored), reinterpret_cast<const T*>(stored) + count);
                    return;
                }
                if (stored != nullptr)
                {
                    data.resize(static_cast<size_t>(count));
                    std::memcpy(static_cast<void*>(&*data.begin()), stored, static_cast<size_t>(bytes));
                    return;
                }
            }
        }
        data.resize(static_cast<size_t>(count));
        if (count != 0)
        {
            m_Cache.ReadDirect(&*data.begin(), bytes);
            if (m_Swap)
                SwapEndianArray(&*data.begin(), static_cast<size_t>(bytes), Traits::kByteSwapUnit);
        }
    }
    else
    {
        // Grown element by element: memory follows the bytes actually read.
        data.clear();
        data.reserve(static_cast<size_t>(std::min<SInt32>(count, 4096)));
        for (SInt32 i = 0; i < count && !m_Cache.HasFailed(); ++i)
        {
            data.emplace_back();
            Transfer(data.back(), "data");
        }
    }
}

template<class Container>
void BinaryReadTransfer::ReadResourceImageArray(Container& data)
{
    typedef typename Container::value_type T;
    UInt32 size = 0;
    UInt8* bytes = ReadResourceImageReference(sizeof(T), size);

    if constexpr (std::is_same_v<Container, GrowableArray<T>> && SerializeTraits<T>::kIsBasicType)
    {
        // A missing image or range leaves no element count without storage.
        // The elements are copied: an image is freed with its serialized file,
        // which the object may well outlive.
        if (bytes == nullptr)
            data.clear();
        else
        {
            data.assign(reinterpret_cast<T*>(bytes), reinterpret_cast<T*>(bytes) + size);
            if (m_Swap)
                SwapEndianArray(data.data(), size * sizeof(T), SerializeTraits<T>::kByteSwapUnit);
        }
    }
    // Only growable arrays live in images; any other container stays as it was.
}

template<class T>
void BinaryReadTransfer::TransferBorrowableArray(GrowableArray<T>& data, std::shared_ptr<const void>& owner)
{
    static_assert(SerializeTraits<T>::kIsBasicType, "only arrays stored as their memory can be borrowed");
    // A read must not land in bytes the array does not own.
    if (!data.owns_data())
        data.clear();
    ResourceImage* image = m_Cache.GetSelectedResourceImage();
    if (image == nullptr || m_Swap)
    {
        TransferSTLStyleArray(data);
        owner.reset();
        return;
    }
    UInt32 size = 0;
    UInt8* bytes = ReadResourceImageReference(sizeof(T), size);
    if (bytes == nullptr)
    {
        data.clear();
        owner.reset();
    }
    else if (reinterpret_cast<uintptr_t>(bytes) % alignof(T) != 0)
    {
        data.resize(size);
        if (size != 0)
            memcpy(static_cast<void*>(data.data()), bytes, size * sizeof(T));
        owner.reset();
    }
    else
    {
        data.assign_external(reinterpret_cast<T*>(bytes), size);
        owner = image->GetDataOwner();
    }
}

template<class Container>
void BinaryReadTransfer::TransferSTLStyleMap(Container& data, int)
{
    typedef typename NonConstContainerValueType<Container>::value_type Pair;
    SInt32 count = 0;
    TransferBasicData(count);
    data.clear();
    if (!m_Cache.CheckAvailable(count, SerializeTraits<Pair>::kMinStoredSize))
        return;
    for (SInt32 i = 0; i < count && !m_Cache.HasFailed(); ++i)
    {
        Pair pair{};
        Transfer(pair, "data");
        // A map keeps a key's first value; a multimap keeps every pair, after
        // those with the same key read before.
        data.insert(std::move(pair));
    }
}

template<class Container>
void BinaryReadTransfer::TransferSTLStyleSet(Container& data, int)
{
    typedef typename Container::value_type T;
    SInt32 count = 0;
    TransferBasicData(count);
    data.clear();
    if (!m_Cache.CheckAvailable(count, SerializeTraits<T>::kMinStoredSize))
        return;
    for (SInt32 i = 0; i < count && !m_Cache.HasFailed(); ++i)
    {
        T element{};
        Transfer(element, "data");
        data.insert(std::move(element));
    }
}

template<class T>
void BinaryReadTransfer::TransferPPtr(PPtr<T>& pptr)
{
    SInt32 fileID = 0;
    SInt32 pathID = 0;
    TransferBasicData(fileID);
    TransferBasicData(pathID);
    if (m_Cache.HasFailed())
        pptr.SetInstanceID(0);
    else if (m_Flags & kReadWriteFromSerializedFile)
        pptr.SetInstanceID(LocalObjectIdentifierToInstanceID(fileID, pathID));
    else
        pptr.SetInstanceID(fileID);
}
