/*
 * Streams bytes to and from a block store through a cursor in one locked block. Reads that the
 * block cannot serve are tested by CheckBounds, then MoveTo exchanges the block or ReadDirect goes
 * around it; a failure sets m_OutOfBounds, after which further bounds tests refuse. The writer
 * goes from block to block in the same way, and its End gives the store its final length. Init
 * must precede reading and Begin must precede writing, and the store must outlive any lock held on
 * it.
 */
#include "Runtime/Serialize/CacheWrap.h"

#include "Runtime/Serialize/ResourceImage.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>

namespace
{
const char* const kCacheWrapSource = "Runtime/Serialize/CacheWrap";
}

CacheWrapReader::~CacheWrapReader()
{
    UnlockBlock();
}

void CacheWrapReader::Init(CacheBase& cache, int position, int size)
{
    // A rebound reader has to release its old block while m_Cache still names the old store.
    UnlockBlock();
    m_Cache = &cache;
    m_BlockSize = cache.GetCacheSize();
    m_RangeStart = position;
    m_RangeEnd = static_cast<SInt64>(position) + size;
    m_StoreLength = cache.GetFileLength();
    m_OutOfBounds = false;
    m_ResourceImage = nullptr;
    // Parking first gives Fail and GetPosition a valid block even if the range is refused; a
    // negative position parks at block 0.
    ParkAtBlock(position > 0 ? position / m_BlockSize : 0);
    // Size needs its own test: position 8 with size -4 makes a range end of 4, which CheckBounds
    // would accept.
    if (size < 0 || !CheckBounds(position, size))
    {
        if (!m_OutOfBounds)
            ReportCorruption();
        Fail();
        return;
    }
    MoveTo(position);
}

int CacheWrapReader::End()
{
    // Taken before parking, which drops the offset in the block: offset 5 in block 2 of 16 bytes
    // returns 37, while the parked reader stands at 32.
    const int position = GetPosition();
    CheckBounds(position, 0);
    UnlockBlock();
    ParkAtBlock(m_Block);
    return position;
}

void CacheWrapReader::ReportCorruption()
{
    const std::string path = m_Cache != nullptr ? m_Cache->GetPathName() : std::string();
    LogDebugMessageString("The file '" + path + "' is corrupted! Remove it and launch quarn again!\n[Position out of bounds!]",
        0, kCacheWrapSource, __LINE__, kSeriousError);
}

bool CacheWrapReader::CheckBounds(SInt64 p, SInt64 n)
{
    // Once failed, the reader refuses without logging again.
    if (m_OutOfBounds)
        return false;
    bool bad = false;
    // Three independent tests: one bad read may report up to three times.
    if (m_StoreLength < p + n)
    {
        ReportCorruption();
        bad = true;
    }
    // A sum equal to the end passes, so a reader may stand just past its last byte.
    if (m_RangeEnd < p + n)
    {
        ReportCorruption();
        bad = true;
    }
    if (p < m_RangeStart)
    {
        ReportCorruption();
        bad = true;
    }
    if (bad)
        m_OutOfBounds = true;
    return !bad;
}

bool CacheWrapReader::CheckReadBounds(UInt8* out, SInt64 p, int n)
{
    if (n >= 0 && CheckBounds(p, n))
        return true;
    if (n > 0)
        memset(out, 0, static_cast<size_t>(n));
    return false;
}

bool CacheWrapReader::CheckAvailableSlow(SInt64 count, SInt64 itemSize)
{
    if (m_OutOfBounds)
        return false;
    if (count < 0)
    {
        ReportCorruption();
        Fail();
        return false;
    }
    // Ten items of 4 bytes need 40 bytes; with 32 left in the range this reports and fails before
    // the caller allocates anything.
    return CheckBounds(GetPosition(), count * itemSize);
}

// Keeps the block number, so GetPosition still answers, with that block's start.
void CacheWrapReader::Fail()
{
    m_OutOfBounds = true;
    const int block = m_Block;
    UnlockBlock();
    ParkAtBlock(block);
}

// Harmless to repeat. The cursor still points into the released block afterwards, so a reader that
// lives on must be parked or moved next.
void CacheWrapReader::UnlockBlock()
{
    if (m_Locked)
    {
        m_Cache->UnlockCacheBlock(m_Block);
        m_Locked = false;
    }
}

void CacheWrapReader::ParkAtBlock(int block)
{
    m_Block = block;
    m_Cursor = m_CacheStart = m_CacheEnd = EmptyBlock();
}

bool CacheWrapReader::SetPosition(SInt64 p)
{
    if (!CheckBounds(p, 0))
        return false;
    return MoveTo(p);
}

bool CacheWrapReader::MoveTo(SInt64 p)
{
    const int block = static_cast<int>(p / m_BlockSize);
    // A parked reader may already name the right block without holding it, so the number alone
    // does not decide.
    if (block != m_Block || !m_Locked)
    {
        UnlockBlock();
        ParkAtBlock(block);
        UInt8* begin;
        UInt8* end;
        if (!m_Cache->LockCacheBlock(block, &begin, &end))
        {
            // The store has reported why; its bytes are never used.
            Fail();
            return false;
        }
        m_Locked = true;
        // Every block, not only the first, ends at the range end.
        const SInt64 blockStart = static_cast<SInt64>(block) * m_BlockSize;
        // With 16-byte blocks and a range ending at 40, block 2 starts at 32 and shows 8 bytes,
        // even if the store has all 16.
        const SInt64 clipped = std::max<SInt64>(0, std::min<SInt64>(end - begin, m_RangeEnd - blockStart));
        if (begin == nullptr)
            begin = end = EmptyBlock();
        m_CacheStart = begin;
        m_CacheEnd = begin + clipped;
    }
    m_Cursor = m_CacheStart + (p - static_cast<SInt64>(block) * m_BlockSize);
    return true;
}

void CacheWrapReader::UpdateReadCache(void* destination, int n)
{
    UInt8* out = static_cast<UInt8*>(destination);
    SInt64 p = GetPosition();
    // The whole run is tested before the first copy, so a read that leaves the range delivers only
    // zeros, not a partial value.
    if (!CheckReadBounds(out, p, n))
        return;
    while (n > 0)
    {
        // At a block's end p is the next block's first byte, so SetPosition locks that block. With
        // 16-byte blocks, 6 bytes from offset 14 are copied as 2 and 4.
        if (m_Cursor == m_CacheEnd && !SetPosition(p))
        {
            // Bytes copied from earlier blocks stay; only the rest is zeroed.
            memset(out, 0, static_cast<size_t>(n));
            return;
        }
        const int chunk = static_cast<int>(std::min<SInt64>(n, m_CacheEnd - m_Cursor));
        if (chunk <= 0)
        {
            // The bounds test passed, so only a store shorter than it claims gets here.
            ReportCorruption();
            Fail();
            memset(out, 0, static_cast<size_t>(n));
            return;
        }
        memcpy(out, m_Cursor, static_cast<size_t>(chunk));
        m_Cursor += chunk;
        out += chunk;
        p += chunk;
        n -= chunk;
    }
}

// Splits a long run into head, whole blocks and tail. With 16-byte blocks, 50 bytes from position
// 10 are a head of 6, 32 bytes read directly from position 16, and a tail of 12 from block 3.
void CacheWrapReader::ReadDirect(void* destination, int n)
{
    if (n >= 0 && n <= m_CacheEnd - m_Cursor)
    {
        memcpy(destination, m_Cursor, static_cast<size_t>(n));
        m_Cursor += n;
        return;
    }
    UInt8* out = static_cast<UInt8*>(destination);
    SInt64 p = GetPosition();
    if (!CheckReadBounds(out, p, n))
        return;

    // Up to the next block boundary through the cache.
    const int head = static_cast<int>(std::min<SInt64>(n, (m_BlockSize - p % m_BlockSize) % m_BlockSize));
    if (head > 0)
    {
        UpdateReadCache(out, head);
        out += head;
        p += head;
        n -= head;
    }

    // Whole blocks straight from the store into the destination.
    const SInt64 runEnd = std::min<SInt64>(m_StoreLength, p + n);
    const int whole = static_cast<int>((runEnd - p) / m_BlockSize * m_BlockSize);
    // If the head failed, this step is skipped and the last UpdateReadCache zeros what is left.
    if (whole > 0 && !m_OutOfBounds)
    {
        UnlockBlock();
        // Parks just past the run, so the position is right for the tail, or for the next read
        // when there is none.
        ParkAtBlock(static_cast<int>((p + whole) / m_BlockSize));
        if (!m_Cache->DirectRead(out, static_cast<int>(p), whole))
        {
            Fail();
            memset(out, 0, static_cast<size_t>(n));
            return;
        }
        out += whole;
        n -= whole;
    }

    if (n > 0)
        UpdateReadCache(out, n);
}

const UInt8* CacheWrapReader::ReadInPlace(int n)
{
    if (n >= 0 && n <= m_CacheEnd - m_Cursor)
    {
        const UInt8* bytes = m_Cursor;
        m_Cursor += n;
        return bytes;
    }
    if (n < 0 || m_OutOfBounds || m_Cache == nullptr)
        return nullptr;
    const SInt64 p = GetPosition();
    // Written out instead of calling CheckBounds, which would report and fail the reader where the
    // caller only needs to fall back to a normal read.
    if (p < m_RangeStart || p + n > m_RangeEnd || p + n > m_StoreLength)
        return nullptr;
    const UInt8* bytes = m_Cache->GetContiguousBytes(p, n);
    if (bytes == nullptr)
        return nullptr;
    SetPosition(p + n);
    // A block past the run that cannot be had fails the reader as any read would.
    return m_OutOfBounds ? nullptr : bytes;
}

bool CacheWrapReader::MapDirect(int n, int extra, MappedFileRange& mapping)
{
    if (n <= 0 || extra < 0 || m_OutOfBounds || m_Cache == nullptr)
        return false;
    const SInt64 p = GetPosition();
    if (p < m_RangeStart || p + n > m_RangeEnd || p + n + extra > m_StoreLength)
        return false;
    if (!m_Cache->MapBytes(p, n + extra, mapping))
        return false;
    // Skip may have to lock the block where the run ends, so the reader can still fail after the
    // mapping succeeded.
    Skip(n);
    // A block past the run that cannot be had fails the reader as any read would.
    if (m_OutOfBounds)
    {
        mapping.Unmap();
        return false;
    }
    return true;
}

void CacheWrapReader::Skip(int n)
{
    // A negative n takes the other branch, so a move backwards is tested against the range start.
    if (n >= 0 && n <= m_CacheEnd - m_Cursor)
        m_Cursor += n;
    else
        SetPosition(static_cast<SInt64>(GetPosition()) + n);
}

void CacheWrapReader::Align()
{
    // Blocks are a multiple of 4 bytes long, so the offset in the block aligns as the stream
    // position does: 13 needs 3 bytes, 12 none.
    const int offset = static_cast<int>(m_Cursor - m_CacheStart);
    const int padding = ((offset + 3) & ~3) - offset;
    if (padding != 0)
        Skip(padding);
}

// The result points into the image's own data rather than a copy. A refusal is logged but does not
// set m_OutOfBounds, so the reader itself goes on.
UInt8* CacheWrapReader::FetchResourceImageData(SInt64 offset, SInt64 size)
{
    if (m_ResourceImage == nullptr || !m_ResourceImage->ContainsRange(offset, size))
    {
        const std::string path = m_Cache != nullptr ? m_Cache->GetPathName() : std::string();
        LogDebugMessageString("Resource image for '" + path + "' couldn't be loaded!", 0, kCacheWrapSource, __LINE__, kError);
        return nullptr;
    }
    return m_ResourceImage->GetData() + offset;
}

bool CacheWrapReader::GetResourceImageRange(int offset, int size, ResourceImageRange& range)
{
    if (m_ResourceImage == nullptr)
    {
        const std::string path = m_Cache != nullptr ? m_Cache->GetPathName() : std::string();
        LogDebugMessageString("Resource image for '" + path + "' couldn't be loaded!", 0, kCacheWrapSource, __LINE__, kError);
        return false;
    }
    range.offset = offset;
    range.size = size;
    range.path = m_ResourceImage->GetPath();
    return true;
}

CacheWrapWriter::~CacheWrapWriter()
{
    // A block of -1 means no lock, as before Begin and after End. Without End the lock is released
    // but the length is not set.
    if (m_Cache != nullptr && m_Block >= 0)
        m_Cache->UnlockCacheBlock(m_Block);
}

// Expects a writer that holds no block, new or ended: a lock from an earlier Begin is not released
// here.
void CacheWrapWriter::Begin(CacheBase& cache)
{
    m_Cache = &cache;
    m_BlockSize = cache.GetCacheSize();
    m_Block = 0;
    cache.LockCacheBlockForWrite(0, &m_CacheStart, &m_CacheEnd);
    m_Cursor = m_CacheStart;
}

bool CacheWrapWriter::End()
{
    // Without a writable block there is no position to store, so the length is left alone.
    if (m_CacheStart == nullptr)
    {
        m_Cache->UnlockCacheBlock(m_Block);
        m_Block = -1;
        return false;
    }
    // Must be read before m_Block becomes -1, as the position is computed from it. The store grew
    // by whole blocks; with 16-byte blocks, a final position of 37 cuts 48 bytes back to 37.
    const int position = GetPosition();
    m_Cache->UnlockCacheBlock(m_Block);
    m_Block = -1;
    return m_Cache->SetFileLength(position);
}

void CacheWrapWriter::SetPosition(int p)
{
    const int block = p / m_BlockSize;
    if (block != m_Block)
    {
        m_Cache->UnlockCacheBlock(m_Block);
        m_Block = block;
        m_Cache->LockCacheBlockForWrite(block, &m_CacheStart, &m_CacheEnd);
    }
    m_Cursor = m_CacheStart + (p - block * m_BlockSize);
}

// Needs n to be at most one block, so the remainder fits in the next. With 16-byte blocks, 10
// bytes at offset 12 put 4 in this block; SetPosition(22) then locks block 1 with the cursor at 6,
// and the other 6 bytes go to its start.
void CacheWrapWriter::UpdateWriteCache(const void* data, int n)
{
    const UInt8* in = static_cast<const UInt8*>(data);
    const int p = GetPosition();
    const int fits = std::min<int>(n, static_cast<int>(m_CacheEnd - m_Cursor));
    // Copied before SetPosition, which may unlock this block.
    memcpy(m_Cursor, in, static_cast<size_t>(fits));
    SetPosition(p + n);
    if (n > fits)
        memcpy(m_CacheStart, in + fits, static_cast<size_t>(n - fits));
}

void CacheWrapWriter::WriteSlow(const void* data, size_t n)
{
    // A store that gives no writable block (a read-only one) takes nothing.
    if (m_CacheStart == nullptr)
        return;
    const UInt8* in = static_cast<const UInt8*>(data);
    while (n > 0)
    {
        // A chunk that ends exactly at the block end also moves on, so the cursor does not rest
        // there and the next write finds room.
        const int chunk = static_cast<int>(std::min<size_t>(n, static_cast<size_t>(m_BlockSize)));
        UpdateWriteCache(in, chunk);
        in += chunk;
        n -= static_cast<size_t>(chunk);
    }
}

void CacheWrapWriter::Align()
{
    if (m_CacheStart == nullptr)
        return;
    const UInt8 zero = 0;
    // Going through Write handles the block end: at offset 14 of a 16-byte block, the second of
    // two zeros fills it and locks the next.
    for (int padding = (4 - static_cast<int>(m_Cursor - m_CacheStart) % 4) % 4; padding > 0; --padding)
        Write(zero);
}
