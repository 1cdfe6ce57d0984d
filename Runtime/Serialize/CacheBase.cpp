/*
 * Copies a byte range out of a block store by locking, copying from and unlocking one block at a
 * time.
 */
#include "Runtime/Serialize/CacheBase.h"

#include <cstring>

bool ReadFromBlockStore(CacheBase& store, void* destination, int position, int size)
{
    // An empty range succeeds whatever its position, even a negative one.
    if (size == 0)
        return true;
    if (position < 0 || size < 0 || static_cast<SInt64>(position) + size > store.GetFileLength())
        return false;

    const int blockSize = store.GetCacheSize();
    const SInt64 rangeEnd = static_cast<SInt64>(position) + size;
    UInt8* out = static_cast<UInt8*>(destination);
    // With 4-byte blocks, position 3 and size 6 end at 9: blocks 0 to 2 give 1, 4 and 1 bytes.
    for (int block = position / blockSize; block <= (rangeEnd - 1) / blockSize; ++block)
    {
        UInt8* begin;
        UInt8* end;
        if (!store.LockCacheBlock(block, &begin, &end))
            return false;
        const SInt64 blockStart = static_cast<SInt64>(block) * blockSize;
        const SInt64 from = position > blockStart ? position : blockStart;
        const SInt64 to = rangeEnd < blockStart + (end - begin) ? rangeEnd : blockStart + (end - begin);
        if (to > from)
            memcpy(out + (from - position), begin + (from - blockStart), static_cast<size_t>(to - from));
        store.UnlockCacheBlock(block);
        // A block that ended before its share of the range was copied fails the whole read.
        if (to < (rangeEnd < blockStart + blockSize ? rangeEnd : blockStart + blockSize))
            return false;
    }
    return true;
}
