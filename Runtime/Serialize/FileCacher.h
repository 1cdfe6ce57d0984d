#pragma once

// A file read in blocks through a small least-recently-used block cache. At most
// five files of all FileCacherReads are open at once: a file whose handle was
// taken by another is reopened on its next block read.
//
// Threads: not thread-safe, and the open-file cache is process-wide; serialized
// files are read by one thread at a time under the persistent manager's lock.

#include "Runtime/Serialize/CacheBase.h"
#include "Runtime/Utilities/File.h"

#include <map>
#include <memory>
#include <string>

class FileCacherRead : public CacheBase
{
public:
    // path is made absolute against the base path; its size is taken once,
    // here. blockSize (bytes, a multiple of 4) and maxBlocks bound the cache.
    // mapsRanges: the file is never rewritten while the process runs (the
    // player's own data), so ranges of it may be mapped (MapBytes).
    FileCacherRead(const std::string& path, int blockSize, int maxBlocks, bool mapsRanges = false);
    ~FileCacherRead() override;
    FileCacherRead(const FileCacherRead&) = delete;
    FileCacherRead& operator=(const FileCacherRead&) = delete;

    bool LockCacheBlock(int block, UInt8** begin, UInt8** end) override;
    void LockCacheBlockForWrite(int block, UInt8** begin, UInt8** end) override;
    void UnlockCacheBlock(int block) override;
    bool SetFileLength(int length) override;
    SInt64 GetFileLength() const override { return m_FileSize; }
    bool DirectRead(UInt8* destination, int position, int size) override;
    bool MapBytes(SInt64 position, int size, MappedFileRange& mapping) const override;
    int GetCacheSize() const override { return m_CacheSize; }
    std::string GetPathName() const override { return m_Path; }

    // Blocks held now (for tests of the eviction rule).
    int GetCachedBlockCount() const { return static_cast<int>(m_Cache.size()); }
    bool IsBlockCached(int block) const { return m_Cache.count(block) != 0; }

private:
    struct CacheBlock
    {
        std::unique_ptr<UInt8[]> data;
        int block = 0;
        int lockCount = 0;
        int lastUsed = 0;
    };

    void EvictLeastRecentlyUsed();
    // Reads [position, position + size) into destination; false on a failed
    // or short read, which it reports.
    bool ReadFromFile(UInt8* destination, SInt64 position, int size);

    std::map<int, CacheBlock> m_Cache;
    // The block locked last: objects are read one after another from the
    // same block, each locking and unlocking it.
    std::map<int, CacheBlock>::iterator m_LastUsed = m_Cache.end();
    int m_CacheSize;
    int m_MaxBlocks;
    SInt64 m_FileSize;
    int m_UseCounter = 0;
    bool m_MapsRanges;
    std::string m_Path;
    File m_File;
};
