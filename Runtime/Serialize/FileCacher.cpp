/*
 * Serves a file's bytes in fixed-size blocks from a small cache, with direct reads and range
 * mappings beside it. A lock finds the block in the cache or reads it through ReadFromFile, pins
 * it with a lock count and hands out its valid bytes; the matching unlock makes it evictable
 * again. All readers share a five-slot table of open Files, so each read first goes through
 * OpenFileCached, which may close another reader's File. The table holds plain pointers, and a
 * reader must therefore leave it before its File is destroyed.
 */
#include "Runtime/Serialize/FileCacher.h"

#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <climits>

namespace
{
const char* const kFileCacheSource = "Runtime/Serialize/FileCache";

// The process-wide cache of open files: five slots of Files that belong to
// FileCacherReads, each with the use count of its last use.
const int kOpenFileSlots = 5;
File* s_OpenFiles[kOpenFileSlots];
int s_OpenFileStamps[kOpenFileSlots];
int s_OpenFileCounter = 0;

// Makes file the most recently used of the five slots, opening it if it had none. Empty slots have
// stamp 0 and real uses start at 1, so an empty slot is taken before a File is closed: stamps 3,
// 0, 0, 0, 0 choose slot 1.
void OpenFileCached(File& file, const std::string& path)
{
    ++s_OpenFileCounter;
    int slot = 0;
    for (int i = 0; i < kOpenFileSlots; ++i)
    {
        if (s_OpenFiles[i] == &file)
        {
            // A File whose open failed stays closed while it keeps its slot.
            s_OpenFileStamps[i] = s_OpenFileCounter;
            return;
        }
        if (s_OpenFileStamps[i] < s_OpenFileStamps[slot])
            slot = i;
    }
    if (s_OpenFiles[slot] != nullptr)
        s_OpenFiles[slot]->Close();
    s_OpenFiles[slot] = &file;
    s_OpenFileStamps[slot] = s_OpenFileCounter;
    if (!file.Open(path, kReadPermission, kFileFlagSilent))
        LogDebugMessageString(Format("Could not open file %s for read", path.c_str()), 0, kFileCacheSource, __LINE__, kError);
}

// Clears the slot along with closing the File. A pointer left behind would have OpenFileCached
// call Close on a destroyed File when the slot is next reused.
void RemoveFromOpenFileCache(File& file)
{
    for (int i = 0; i < kOpenFileSlots; ++i)
    {
        if (s_OpenFiles[i] == &file)
        {
            file.Close();
            s_OpenFiles[i] = nullptr;
            s_OpenFileStamps[i] = 0;
        }
    }
}
} // namespace

FileCacherRead::FileCacherRead(const std::string& path, int blockSize, int maxBlocks, bool mapsRanges)
    : m_CacheSize(blockSize)
    , m_MaxBlocks(maxBlocks)
    , m_MapsRanges(mapsRanges)
    , m_Path(PathToAbsolutePath(path))
{
    // Assigned in the body because m_Path is declared after m_FileSize and is not yet constructed
    // when the initializer list would reach the size.
    m_FileSize = ::GetFileLength(m_Path);
}

FileCacherRead::~FileCacherRead()
{
    m_Cache.clear();
    RemoveFromOpenFileCache(m_File);
}

bool FileCacherRead::ReadFromFile(UInt8* destination, SInt64 position, int size)
{
    // File positions are 32-bit; the bytes of a longer file past them cannot be had.
    if (position + size > INT_MAX)
    {
        LogDebugMessageString(Format("Failed to read %d bytes at position %lld of file %s: the file is too large (over 2 GB)", size,
                                  static_cast<long long>(position), m_Path.c_str()),
            0, kFileCacheSource, __LINE__, kError);
        return false;
    }
    // Needed before each read, since other readers may have taken this File's slot since the last
    // one.
    OpenFileCached(m_File, m_Path);
    // A closed file has reported already (the open, then the read).
    const int read = m_File.Read(static_cast<int>(position), destination, size);
    if (read == size)
        return true;
    if (m_File.IsOpen())
        LogDebugMessageString(Format("Failed to read %d bytes at position %lld of file %s", size, static_cast<long long>(position), m_Path.c_str()),
            0, kFileCacheSource, __LINE__, kError);
    return false;
}

bool FileCacherRead::LockCacheBlock(int block, UInt8** begin, UInt8** end)
{
    *begin = *end = nullptr;
    if (block < 0)
        return false;
    const int valid = ValidBytesInBlock(block, m_CacheSize, m_FileSize);
    // Tries the last locked block before searching the map. Map iterators survive the insertion
    // and erasure of other entries, so m_LastUsed needs resetting only when its own entry goes.
    auto found = m_LastUsed != m_Cache.end() && m_LastUsed->first == block ? m_LastUsed : m_Cache.find(block);
    if (found == m_Cache.end())
    {
        // Room is made before the read. With a maximum of 2 and both blocks locked nothing can be
        // evicted, and the cache holds 3 until an unlock trims it.
        if (static_cast<int>(m_Cache.size()) >= m_MaxBlocks)
            EvictLeastRecentlyUsed();
        CacheBlock fresh;
        fresh.data.reset(new UInt8[m_CacheSize]);
        fresh.block = block;
        // A block whose bytes did not all arrive is never handed out, nor kept.
        if (valid >= 1 && !ReadFromFile(fresh.data.get(), static_cast<SInt64>(block) * m_CacheSize, valid))
            return false;
        found = m_Cache.emplace(block, std::move(fresh)).first;
    }
    m_LastUsed = found;
    CacheBlock& cached = found->second;
    cached.lastUsed = ++m_UseCounter;
    // Counted only on success, so a lock that returned false must not be unlocked.
    ++cached.lockCount;
    *begin = cached.data.get();
    *end = cached.data.get() + valid;
    return true;
}

void FileCacherRead::LockCacheBlockForWrite(int, UInt8** begin, UInt8** end)
{
    // A file cacher is read-only.
    *begin = *end = nullptr;
}

void FileCacherRead::UnlockCacheBlock(int block)
{
    auto found = m_LastUsed != m_Cache.end() && m_LastUsed->first == block ? m_LastUsed : m_Cache.find(block);
    if (found == m_Cache.end())
        return;
    // Trims one block per final unlock while the cache is over its maximum; the victim is the
    // oldest unlocked block, not necessarily this one.
    if (--found->second.lockCount == 0 && static_cast<int>(m_Cache.size()) > m_MaxBlocks)
        EvictLeastRecentlyUsed();
}

bool FileCacherRead::SetFileLength(int)
{
    return false;
}

void FileCacherRead::EvictLeastRecentlyUsed()
{
    auto oldest = m_Cache.end();
    for (auto it = m_Cache.begin(); it != m_Cache.end(); ++it)
    {
        if (it->second.lockCount == 0 && (oldest == m_Cache.end() || it->second.lastUsed < oldest->second.lastUsed))
            oldest = it;
    }
    // With every block locked the cache grows past its maximum instead.
    if (oldest == m_Cache.end())
        return;
    // Erasing invalidates the iterator, and the next lock would otherwise read through it.
    if (oldest == m_LastUsed)
        m_LastUsed = m_Cache.end();
    m_Cache.erase(oldest);
}

// Goes past the block cache: no block is loaded, locked or evicted. The whole range must lie in
// the file; with 100 bytes, position 90 and size 20 leave 10 < 20 and are refused.
bool FileCacherRead::DirectRead(UInt8* destination, int position, int size)
{
    if (position < 0 || size < 0 || m_FileSize - position < size)
    {
        LogDebugMessage("m_FileSize - position < size", 0, kFileCacheSource, __LINE__, kSeriousError);
        return false;
    }
    if (size == 0)
        return true;
    return ReadFromFile(destination, position, size);
}

bool FileCacherRead::MapBytes(SInt64 position, int size, MappedFileRange& mapping) const
{
    // An empty range is refused here, whereas DirectRead accepts one.
    if (!m_MapsRanges || position < 0 || size <= 0 || m_FileSize - position < size)
        return false;
    return mapping.Map(m_Path, position, static_cast<std::size_t>(size));
}
