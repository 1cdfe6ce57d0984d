#pragma once

// The abstract block store under every serialized stream. A store is a run of
// bytes cut into blocks of GetCacheSize() bytes; a stream locks one block at a
// time and works on raw pointers into it.
//
// Threads: a store is used by one thread at a time.

#include "Runtime/Serialize/SerializeTypes.h"

#include <string>

class MappedFileRange;

class CacheBase
{
public:
    virtual ~CacheBase() = default;

    // Makes block `block` readable: begin is its first byte, end one past its
    // last valid byte (begin + min(block size, length - block x block size);
    // begin == end for a block at or past the end of the store). False when the
    // block's bytes could not be had (a failed or short file read); then
    // nothing is locked and begin == end == null.
    virtual bool LockCacheBlock(int block, UInt8** begin, UInt8** end) = 0;
    // Makes block `block` writable, growing the store to hold it; end is
    // begin + block size.
    virtual void LockCacheBlockForWrite(int block, UInt8** begin, UInt8** end) = 0;
    // Releases a lock taken by one of the two above.
    virtual void UnlockCacheBlock(int block) = 0;
    // Sets the stored length in bytes; false when the store cannot.
    virtual bool SetFileLength(int length) = 0;
    // The stored length in bytes. A file on disk may be longer than the
    // 32-bit positions of the other calls reach; readers refuse such a store.
    virtual SInt64 GetFileLength() const = 0;
    // Copies [position, position + size) to destination without the caller's
    // block lock. False (destination unspecified) when any of those bytes
    // could not be had.
    virtual bool DirectRead(UInt8* destination, int position, int size) = 0;
    // The bytes [position, position + size) where the store holds them in
    // one piece of memory that stays put until the store is written or
    // destroyed; null when it does not (the default). A reader copies a long
    // array from there once, straight into storage it did not zero first.
    virtual const UInt8* GetContiguousBytes(SInt64 /*position*/, int /*size*/) const { return nullptr; }
    // Maps [position, position + size) of the store's file into mapping, where
    // the store is a file that nothing rewrites while it is read; false (the
    // default), with nothing mapped, otherwise or when the range does not lie
    // inside the store. A reader maps a long run it keeps rather than copying
    // it into fresh memory.
    virtual bool MapBytes(SInt64 /*position*/, int /*size*/, MappedFileRange& /*mapping*/) const { return false; }
    // Block size in bytes, a multiple of 4.
    virtual int GetCacheSize() const = 0;
    // What is stored, for messages.
    virtual std::string GetPathName() const = 0;
};

// Copies [position, position + size) of any store to destination, locking each
// block the range touches. False when the range does not lie inside the store
// or a block could not be had; the destination is then unspecified.
bool ReadFromBlockStore(CacheBase& store, void* destination, int position, int size);

// Where in [0, length) block `block` of `blockSize` bytes begins and how many
// of its bytes are valid: 0 for a block at or past the end.
inline int ValidBytesInBlock(int block, int blockSize, SInt64 length)
{
    const SInt64 valid = length - static_cast<SInt64>(block) * blockSize;
    return valid <= 0 ? 0 : (valid < blockSize ? static_cast<int>(valid) : blockSize);
}
