#pragma once

// The disk cache of downloaded web streams. Under the cache root (the user's
// documents folder with "Quarn" appended) each cache has a folder; a cached
// download is a folder in it holding the stream's files and an "__info" file
// (the lines -1, the time it was written in seconds, the number of files,
// then their names, each line ended by "\n"). Downloads are written into a
// work folder below "Temp" (32 hexadecimal digits of a fresh unique value)
// and moved into place once complete. A cache keeps a budget of bytes and an
// expiry delay and evicts its oldest folders to make room.
//
// This player marks no request as cached and sets up no cache by itself; an
// owner that does makes a Cache and hands it to the manager before its
// downloads start.
//
// Threads: a cache's bytes and entries are changed under its own lock (the
// decoder thread of a download adds entries); the manager itself is set up on
// the main thread before any download and takes no lock.

#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"

#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>
#include <set>
#include <string>
#include <vector>

class Cache
{
public:
    // relativePath: the cache's folder below the cache root. maximumBytes:
    // its budget. expirySeconds: a folder older than this is deleted when it
    // is added.
    Cache(const std::string& relativePath, std::int64_t maximumBytes, int expirySeconds);
    // Stops and joins the worker thread.
    ~Cache();
    Cache(const Cache&) = delete;
    Cache& operator=(const Cache&) = delete;

    // The cache's folder with name appended; created (with its parents) when
    // create is set, and "" when that fails.
    std::string GetFolderPath(const std::string& name, bool create) const;

    // Records a cached folder of size bytes: its time from its "__info" (0
    // when unreadable) and its version from the number after the last '@'
    // of its name (0 without one). An expired folder is deleted instead.
    void AddEntry(const std::string& folder, std::int64_t size);
    // Evicts the oldest folders that are not in use until bytes are free;
    // whether they are.
    bool FreeSpace(std::int64_t bytes);

    std::int64_t GetBytesUsed() const;
    std::int64_t GetMaximumBytes() const { return m_MaximumBytes; }
    std::int64_t GetFreeBytes() const;

    struct Entry
    {
        std::string path;
        std::int64_t size = 0;
        int version = 0;
        std::time_t time = 0;
        // Oldest first; equal times in the order they were added.
        bool operator<(const Entry& other) const { return time < other.time; }
    };
    // A copy of the recorded folders, oldest first.
    std::vector<Entry> GetEntries() const;

private:
    std::string m_RelativePath;
    std::int64_t m_BytesUsed = 0;
    std::int64_t m_MaximumBytes;
    int m_ExpirySeconds;
    mutable Mutex m_Mutex;
    // The worker that a cache-enabled player would run (scanning, expiry);
    // never started here.
    Thread m_Worker;
    std::atomic<bool> m_StopWorker { false };
    std::multiset<Entry> m_Entries;
};

class CachingManager
{
public:
    // Destroys every cache and forgets the current one.
    void Clear();

    // The cache that downloads write into; the manager owns it. Null for none.
    Cache* GetCurrentCache() const { return m_CurrentCache.get(); }
    void SetCurrentCache(std::unique_ptr<Cache> cache) { m_CurrentCache = std::move(cache); }

private:
    int m_State = 0;
    std::unique_ptr<Cache> m_CurrentCache;
    std::unique_ptr<std::vector<std::unique_ptr<Cache>>> m_Caches;
};

CachingManager& GetCachingManager();

// The documents folder with "Quarn" appended; "" without a documents folder.
std::string GetCachesRoot();
// The root with relativePath appended, created when create is set ("" when
// that fails).
std::string GetCacheFolder(const std::string& relativePath, bool create);
// A new, empty work folder below "Temp" of the root; "" when none could be made.
std::string MakeTemporaryCacheFolder();
// The folder name of 16 bytes: two lower-case hex digits each, low nibble first.
std::string CacheFolderNameFromBytes(const std::uint8_t bytes[16]);

// Writes "__info" into folder, with the current time; the bytes written, 0
// on failure.
int WriteCacheInfoFile(const std::string& folder, const std::vector<std::string>& names);
// The same with a given time (tests).
int WriteCacheInfoFile(const std::string& folder, const std::vector<std::string>& names, std::time_t time);
// Reads "__info" of folder; either output may be null. False when the file
// cannot be read, its first line is not negative, or a needed line is missing.
bool ReadCacheInfoFile(const std::string& folder, std::time_t* time, std::vector<std::string>* names);

// The folder under which a finished download of that name and version is
// cached: this player caches nothing by name, so it is always "<unsupported>".
std::string GetCachedFolderName(const Cache& cache, const std::string& cacheName, int version);
