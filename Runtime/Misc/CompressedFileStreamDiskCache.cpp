/*
 * Writes the files of a decoded web stream to disk block by block and hands the result to the
 * current cache. The constructor makes a locked work folder. The first block has to hold the whole
 * directory, which is read and checked before a file is opened; after that each block goes to the
 * one open file or opens the next. The finishing step adds the info file and renames the folder
 * into the cache. An error set on the way makes the later steps return early, and the destructor
 * deletes a work folder that was not moved.
 */
#include "Runtime/Misc/CompressedFileStreamDiskCache.h"

#include "Runtime/Misc/CachingManager.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"

#include <cstdio>
#include <algorithm>
#include <set>

namespace
{
const char* const kLockFileName = "__lock";
const char* const kNoCacheError = "No cache is set up for this download.";
const char* const kNoSpaceError = "Not enough space in cache to write file.";
const char* const kWriteError = "Couldn't write to cache file!";
const char* const kHeaderError = "Couldn't write cache header file.";
const char* const kRemoveError = "Couldn't remove existing cached file.";
const char* const kMoveError = "Couldn't move cache data into place.";
const char* const kCacheDirectoryError = "Invalid Quarn Web File (Can't read Directory).";
} // namespace

CompressedFileStreamDiskCache::CompressedFileStreamDiskCache(const std::string& cacheName, int version)
    : m_CacheName(cacheName), m_Version(version)
{
    // An empty path is not reported here; the first StoreDecompressed call turns it into
    // kNoCacheError.
    m_WorkFolder = MakeTemporaryCacheFolder();
    // Held locked, so eviction takes the folder as in use while it is written.
    if (!m_WorkFolder.empty() && m_LockFile.Open(AppendPathName(m_WorkFolder, kLockFileName), kWritePermission))
        m_LockFile.Lock(kFileLockExclusive, false);
}

CompressedFileStreamDiskCache::~CompressedFileStreamDiskCache()
{
    // After a successful rename the old path no longer exists, so the cached copy is left alone.
    if (m_WorkFolder.empty() || !IsDirectoryCreated(m_WorkFolder))
        return;
    m_CacheFile.Close();
    m_LockFile.Close();
    DeletePath(m_WorkFolder);
}

void CompressedFileStreamDiskCache::AddFile(const std::string& name, UInt32 start, UInt32 end)
{
    FileEntry& entry = m_Directory[name];
    entry.start = start;
    entry.end = end;
    entry.data = nullptr;
}

void CompressedFileStreamDiskCache::StoreDecompressed(int count)
{
    if (GetError())
        return;
    const std::int64_t position = GetDecodedBytes();
    // The decoded count excludes the current block, so zero marks the first one: space, directory
    // and names are settled once, before a file is opened.
    if (position == 0)
    {
        Cache* cache = GetCachingManager().GetCurrentCache();
        if (!cache || m_WorkFolder.empty())
        {
            SetError(kNoCacheError);
            return;
        }
        // The whole declared size is asked for up front, and FreeSpace is called only when the
        // free bytes fall short.
        if (cache->GetFreeBytes() < GetUncompressedSize() && !cache->FreeSpace(GetUncompressedSize()))
        {
            SetError(kNoSpaceError);
            return;
        }
        if (!ReadDirectory(GetOutputBuffer(), count))
            return;
        // Names become file names in the work folder: nothing that leads out
        // of it or onto the cache's own files.
        for (const auto& entry : m_Directory)
        {
            const std::string& name = entry.first;
            if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos || name == kLockFileName || name == "__info")
            {
                SetError(kCacheDirectoryError);
                return;
            }
        }
    }
    // Bytes decoded past the declared size are cut off here.
    const std::int64_t valid = std::min<std::int64_t>(count, GetUncompressedSize() - position);
    const std::int64_t blockEnd = position + valid;
    const UInt8* block = GetOutputBuffer();
    // Files written to their end within this block: they overlap it, but are done.
    std::set<std::string> finished;
    bool skipped = true;
    // The map runs in name order, so a file may come up while another is still open. With "b" at
    // [0, 600) open and "a" at [600, 900), the block 500 to 1000 first skips "a", then ends "b",
    // and the second pass writes "a".
    while (skipped && !GetError())
    {
        skipped = false;
        bool progressed = false;
        for (const auto& [name, entry] : m_Directory)
        {
            if (entry.start >= blockEnd || entry.end <= position || finished.count(name))
                continue;
            if (name != m_OpenName)
            {
                // One file at a time: this one waits until the open one ends.
                if (!m_OpenName.empty())
                {
                    skipped = true;
                    continue;
                }
                if (!m_CacheFile.Open(AppendPathName(m_WorkFolder, name), kWritePermission))
                {
                    SetError(kWriteError);
                    continue;
                }
                m_OpenName = name;
                m_OpenWrittenTo = entry.start;
                progressed = true;
            }
            // The latest of file start, block start and last written position, so a repeated pass
            // writes nothing twice. A file at [300, 700) with blocks of 500 gets 300 to 500 at
            // file offset 0, then 500 to 700 at offset 200.
            const std::int64_t from = std::max<std::int64_t>({ static_cast<std::int64_t>(entry.start), position, m_OpenWrittenTo });
            const std::int64_t to = std::min<std::int64_t>(entry.end, blockEnd);
            if (to > from)
            {
                if (!m_CacheFile.Write(static_cast<int>(from - entry.start), block + (from - position), static_cast<int>(to - from)))
                    SetError(kWriteError);
                m_BytesWritten += to - from;
                m_OpenWrittenTo = to;
                progressed = true;
            }
            if (to == entry.end)
            {
                m_CacheFile.Close();
                m_OpenName.clear();
                finished.insert(name);
                progressed = true;
            }
        }
        // Entries that overlap one another would wait for each other forever.
        if (skipped && !progressed)
            SetError(kCacheDirectoryError);
    }
}

void CompressedFileStreamDiskCache::FinishedDecompression()
{
    if (GetError())
        return;
    Cache* cache = GetCachingManager().GetCurrentCache();
    if (!cache)
    {
        SetError(kNoCacheError);
        return;
    }
    m_CacheFile.Close();
    m_OpenName.clear();
    const std::string cacheFolder = cache->GetFolderPath(std::string(), true);
    std::vector<std::string> names;
    for (const auto& entry : m_Directory)
        names.push_back(entry.first);
    const int infoBytes = WriteCacheInfoFile(m_WorkFolder, names);
    if (infoBytes == 0)
    {
        SetError(kHeaderError);
        return;
    }
    m_BytesWritten += infoBytes;
    const std::string destination = AppendPathName(cacheFolder, GetCachedFolderName(*cache, m_CacheName, m_Version));
    // An older copy under the same name has to go first, because a rename onto a folder with
    // content fails.
    if (IsDirectoryCreated(destination) && !DeletePath(destination))
    {
        SetError(kRemoveError);
        return;
    }
    // The lock file is closed and deleted before the move, so it does not end up in the cached
    // folder.
    m_LockFile.Close();
    DeletePath(AppendPathName(m_WorkFolder, kLockFileName));
    if (std::rename(m_WorkFolder.c_str(), destination.c_str()) != 0)
    {
        SetError(kMoveError);
        return;
    }
    ConsolePrintf("%s cached to %s\n", m_CacheName.c_str(), destination.c_str());
    // Registered only after the move, with a byte count that includes the info file.
    cache->AddEntry(destination, m_BytesWritten);
    CompressedFileStream::FinishedDecompression();
}
