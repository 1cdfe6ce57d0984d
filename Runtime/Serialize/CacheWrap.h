#pragma once

// The two streams under the byte transfers. Each keeps one block of its store
// locked and works on raw pointers into it, so that a field read or write is a
// comparison against the block end and a copy; only block crossings, long runs
// and errors leave the inline path.
//
// A reader is bound to one object's byte range. Every block it locks is clipped
// to that range, so no read, fast or slow, ever sees a neighbouring object's
// bytes; a read outside the range or the store is reported once and yields
// zeros from then on. Counts and sizes read from the stream are checked against
// what the range still holds (CheckAvailable) before anything is sized by them.
//
// Threads: a stream lives on the stack of the thread that reads or writes one
// object.

#include "Runtime/Serialize/CacheBase.h"

#include <cstring>
#include <string>

class ResourceImage;

// A byte range of a resource image that its user reads itself (streamed audio).
struct ResourceImageRange
{
    int offset = 0;
    int size = 0;
    std::string path;
};

class CacheWrapReader
{
public:
    CacheWrapReader() = default;
    ~CacheWrapReader();
    CacheWrapReader(const CacheWrapReader&) = delete;
    CacheWrapReader& operator=(const CacheWrapReader&) = delete;

    // Binds the reader to [position, position + size) of cache and moves to
    // the range start. A range that does not lie inside the store is reported
    // and the reader fails at once.
    void Init(CacheBase& cache, int position, int size);
    // Unlocks the block and returns the final stream position.
    int End();

    // Reads n bytes; zeros once the reader has failed.
    void Read(void* destination, size_t n)
    {
        if (n <= static_cast<size_t>(m_CacheEnd - m_Cursor))
        {
            memcpy(destination, m_Cursor, n);
            m_Cursor += n;
        }
        else
            UpdateReadCache(destination, static_cast<int>(n));
    }
    template<class T>
    void Read(T& data) { Read(&data, sizeof(T)); }

    // Reads n bytes that cross or leave the locked block.
    void UpdateReadCache(void* destination, int n);
    // Reads a run of any length, whole blocks straight from the store.
    void ReadDirect(void* destination, int n);
    // Where the next n bytes lie, when inside the locked block or held in one
    // piece by the store (CacheBase::GetContiguousBytes), with the position
    // moved past them; valid while the store is unchanged. Null, with nothing
    // moved or reported, when they do not lie so or the read would leave the
    // range: the caller then reads them as usual.
    const UInt8* ReadInPlace(int n);
    // Maps the next n bytes, and `extra` bytes after them that the store (not
    // necessarily the range) holds, into mapping instead of reading them, and
    // moves past the n. False, with nothing moved or reported, when the store
    // does not map (CacheBase::MapBytes) or the n would leave the range: the
    // caller then reads them as usual.
    bool MapDirect(int n, int extra, MappedFileRange& mapping);
    void Skip(int n);
    // Moves to the next multiple of 4 counted from the block start.
    void Align();
    int GetPosition() const { return m_Block * m_BlockSize + static_cast<int>(m_Cursor - m_CacheStart); }

    // Whether count items of at least itemSize bytes each can still be read
    // from the range. When not (or when count is negative) the corruption is
    // reported and the reader fails: a container is never sized by a count the
    // stream cannot back.
    bool CheckAvailable(SInt64 count, SInt64 itemSize)
    {
        // Bytes left in the locked block are inside the range and the store:
        // a count they back needs no further test.
        if (count >= 0 && !m_OutOfBounds && count * itemSize <= m_CacheEnd - m_Cursor)
            return true;
        return CheckAvailableSlow(count, itemSize);
    }
    // Set by the first read outside the range or the store, or a failed block.
    bool HasFailed() const { return m_OutOfBounds; }

    // The image the next array is stored in; null when none is selected.
    void SetSelectedResourceImage(ResourceImage* image) { m_ResourceImage = image; }
    ResourceImage* GetSelectedResourceImage() const { return m_ResourceImage; }
    // The selected image's bytes at [offset, offset + size); null (reported)
    // when no loaded image is selected or the range does not lie inside it.
    UInt8* FetchResourceImageData(SInt64 offset, SInt64 size);
    // Fills range with offset, size and the selected image's path; false
    // (reported) when no image is selected.
    bool GetResourceImageRange(int offset, int size, ResourceImageRange& range);

    CacheBase* GetCache() const { return m_Cache; }

private:
    bool CheckAvailableSlow(SInt64 count, SInt64 itemSize);
    // Moves the cursor to stream position p, locking its block (clipped to the
    // range end). False when the reader has failed.
    bool SetPosition(SInt64 p);
    // The same for a p already tested against the range and the store.
    bool MoveTo(SInt64 p);
    // The bounds test run before every read that leaves the fast path.
    bool CheckBounds(SInt64 p, SInt64 n);
    // The same for a read of n bytes at p into out; on a refusal the n bytes
    // at out (none when n is negative) are zeroed.
    bool CheckReadBounds(UInt8* out, SInt64 p, int n);
    void ReportCorruption();
    void Fail();
    void UnlockBlock();
    // Leaves no block locked, with the position at `block`'s start.
    void ParkAtBlock(int block);

    UInt8* m_Cursor = EmptyBlock();
    UInt8* m_CacheStart = EmptyBlock();
    UInt8* m_CacheEnd = EmptyBlock();
    CacheBase* m_Cache = nullptr;
    int m_Block = 0;         // the block the cursor is in
    bool m_Locked = false;   // whether m_Block is locked
    int m_BlockSize = 4;
    SInt64 m_RangeStart = 0;
    SInt64 m_RangeEnd = 0;
    // The store's length, taken when the reader is bound: a store does not
    // change while one object is read from it.
    SInt64 m_StoreLength = 0;
    bool m_OutOfBounds = false;
    ResourceImage* m_ResourceImage = nullptr;

    // Where the cursor points while no block is locked: reads there find no
    // bytes left and leave the fast path. Inline, as every reader starts there.
    static inline UInt8 s_EmptyBlock[4] = {};
    static UInt8* EmptyBlock() { return s_EmptyBlock; }
};

class CacheWrapWriter
{
public:
    CacheWrapWriter() = default;
    ~CacheWrapWriter();
    CacheWrapWriter(const CacheWrapWriter&) = delete;
    CacheWrapWriter& operator=(const CacheWrapWriter&) = delete;

    // Locks block 0 of cache (a writable store) for writing.
    void Begin(CacheBase& cache);
    // Unlocks the block and sets the store's length to the final position;
    // false when the store refused it.
    bool End();

    void Write(const void* data, size_t n)
    {
        // Strictly less: a write that exactly fills the block moves on to the next.
        if (n < static_cast<size_t>(m_CacheEnd - m_Cursor))
        {
            memcpy(m_Cursor, data, n);
            m_Cursor += n;
        }
        else
            WriteSlow(data, n);
    }
    template<class T>
    void Write(const T& data) { Write(&data, sizeof(T)); }

    // Writes n bytes (at most one block) across the block end.
    void UpdateWriteCache(const void* data, int n);
    // Writes zero bytes up to the next multiple of 4 from the block start.
    void Align();
    int GetPosition() const { return m_Block * m_BlockSize + static_cast<int>(m_Cursor - m_CacheStart); }

private:
    void WriteSlow(const void* data, size_t n);
    void SetPosition(int p);

    UInt8* m_Cursor = nullptr;
    UInt8* m_CacheStart = nullptr;
    UInt8* m_CacheEnd = nullptr;
    int m_Block = -1;
    int m_BlockSize = 0;
    CacheBase* m_Cache = nullptr;
};
