#pragma once

// Block stores held in memory: a growable byte vector for in-memory
// serialization, fixed 256-byte blocks for clones, and a caller's array of
// 102400-byte blocks for files that arrive inside a web stream.
//
// Threads: a store is used by one thread at a time.

#include "Runtime/Serialize/CacheBase.h"
#include "Runtime/Utilities/BaseAllocator.h"

#include <vector>

// Reads and writes a byte vector that the caller owns, in 256-byte blocks.
// Writing grows the vector; the writer's final SetFileLength trims it.
class MemoryCacher : public CacheBase
{
public:
    enum { kCacheSize = 256 };

    // The stored length starts as the vector's size.
    explicit MemoryCacher(std::vector<UInt8>& data);

    bool LockCacheBlock(int block, UInt8** begin, UInt8** end) override;
    void LockCacheBlockForWrite(int block, UInt8** begin, UInt8** end) override;
    void UnlockCacheBlock(int block) override;
    bool SetFileLength(int length) override;
    SInt64 GetFileLength() const override { return m_Length; }
    bool DirectRead(UInt8* destination, int position, int size) override;
    const UInt8* GetContiguousBytes(SInt64 position, int size) const override;
    int GetCacheSize() const override { return kCacheSize; }
    std::string GetPathName() const override { return "MemoryStream"; }

    int GetLockCount() const { return m_LockCount; }

private:
    std::vector<UInt8>& m_Data;
    int m_Length;
    int m_LockCount = 0;
};

// 256-byte blocks that it owns; cloning streams through it. The blocks and the
// block table come from the allocator given at construction (cloning passes
// the per-frame arena's), which must outlive the store.
class BlockMemoryCacher : public CacheBase
{
public:
    enum { kCacheSize = 256, kInitialTableCapacity = 256 };

    explicit BlockMemoryCacher(BaseAllocator& allocator = GetDefaultAllocator());
    // Returns every block, the last first, then the table.
    ~BlockMemoryCacher() override;
    BlockMemoryCacher(const BlockMemoryCacher&) = delete;
    BlockMemoryCacher& operator=(const BlockMemoryCacher&) = delete;

    bool LockCacheBlock(int block, UInt8** begin, UInt8** end) override;
    void LockCacheBlockForWrite(int block, UInt8** begin, UInt8** end) override;
    void UnlockCacheBlock(int block) override;
    // Keeps length / 256 + 1 blocks.
    bool SetFileLength(int length) override;
    SInt64 GetFileLength() const override { return m_Length; }
    bool DirectRead(UInt8* destination, int position, int size) override;
    int GetCacheSize() const override { return kCacheSize; }
    std::string GetPathName() const override { return "MemoryStream"; }

    int GetLockCount() const { return m_LockCount; }
    int GetBlockCount() const { return m_BlockCount; }

private:
    // Grows the table (doubling its capacity as needed) or shrinks it (the
    // last block returned first) to count blocks.
    void ResizeBlockTable(int count);

    BaseAllocator* m_Allocator;
    UInt8** m_Blocks = nullptr;
    int m_BlockCount = 0;
    int m_Capacity = 0;
    int m_Length = 0;
    int m_LockCount = 0;
};

// Reads a file held as an array of 102400-byte blocks that the caller owns and
// keeps alive (and unchanged) for the store's lifetime.
class MemoryCacherReadBlocks : public CacheBase
{
public:
    enum { kCacheSize = 102400 };

    // blocks holds at least ceil(length / kCacheSize) blocks.
    MemoryCacherReadBlocks(UInt8** blocks, int length);

    bool LockCacheBlock(int block, UInt8** begin, UInt8** end) override;
    void LockCacheBlockForWrite(int block, UInt8** begin, UInt8** end) override;
    void UnlockCacheBlock(int) override {}
    bool SetFileLength(int) override { return false; }
    SInt64 GetFileLength() const override { return m_Length; }
    bool DirectRead(UInt8* destination, int position, int size) override;
    // Ranges inside one block only.
    const UInt8* GetContiguousBytes(SInt64 position, int size) const override;
    int GetCacheSize() const override { return kCacheSize; }
    std::string GetPathName() const override { return "none"; }

private:
    UInt8** m_Blocks;
    int m_Length;
};
