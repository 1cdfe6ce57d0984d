/*
 * Keeps downloaded folders on disk within a byte budget and reads and writes the info file that
 * dates them. AddEntry takes a folder's time from that file and either deletes the folder as
 * expired or records it; FreeSpace later walks the records from the oldest and deletes folders
 * until enough bytes are free. Byte count and entries change together under the cache's mutex. The
 * free functions build the paths all of this rests on, with an empty string as their sign of
 * failure.
 */
#include "Runtime/Misc/CachingManager.h"

#include "Platform/App/DeviceIdentity.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/PathNameUtility.h"

#include <sys/random.h>

#include <cstdio>
#include <cstdlib>

namespace
{
const char* const kInfoFileName = "__info";
const char* const kCacheRootName = "Quarn";
const char* const kTemporaryFolderName = "Temp";

// The decimal number after the last '@' of the folder's own name, 0 without one.
int VersionFromFolderName(const std::string& folder)
{
    // Only the last component is searched, so an '@' in a parent folder has no effect; "menu@12"
    // gives 12.
    const std::string name = GetLastPathNameComponent(folder);
    const size_t at = name.rfind('@');
    return at == std::string::npos ? 0 : std::atoi(name.c_str() + at + 1);
}
} // namespace

// ---- Cache ----

Cache::Cache(const std::string& relativePath, std::int64_t maximumBytes, int expirySeconds)
    : m_RelativePath(relativePath), m_MaximumBytes(maximumBytes), m_ExpirySeconds(expirySeconds)
{
}

Cache::~Cache()
{
    // The flag is raised before the join, and both happen before the members are destroyed, so a
    // worker could not outlive the mutex or the entries.
    m_StopWorker.store(true);
    m_Worker.WaitForExit();
}

std::string Cache::GetFolderPath(const std::string& name, bool create) const
{
    const std::string folder = GetCacheFolder(m_RelativePath, create);
    if (folder.empty() && create)
        return std::string();
    const std::string path = name.empty() ? folder : AppendPathName(folder, name);
    if (create && !CreateDirectoryRecursive(path))
        return std::string();
    return path;
}

void Cache::AddEntry(const std::string& folder, std::int64_t size)
{
    std::time_t time = 0;
    if (!ReadCacheInfoFile(folder, &time, nullptr))
        time = 0;
    // Time 0 means unknown and is exempt from expiry, since it would otherwise count as expired at
    // once. Such an entry sorts first, though, and so is the first candidate for eviction.
    if (time > 0 && time < std::time(nullptr) - m_ExpirySeconds)
    {
        DeletePath(folder);
        return;
    }
    Mutex::AutoLock lock(m_Mutex);
    // Must stay paired with the insert under one lock: FreeSpace subtracts the same size when it
    // erases the entry.
    m_BytesUsed += size;
    m_Entries.insert(Entry { folder, size, VersionFromFolderName(folder), time });
}

bool Cache::FreeSpace(std::int64_t bytes)
{
    Mutex::AutoLock lock(m_Mutex);
    // Stops as soon as enough is free. With a budget of 100, 90 used and 30 wanted, evicting a
    // folder of 10 leaves 20 free, so the next oldest is tried too.
    for (auto entry = m_Entries.begin(); entry != m_Entries.end() && m_MaximumBytes - m_BytesUsed < bytes;)
    {
        // A folder that has already vanished from disk counts as gone, so its bytes are given
        // back. One that is in use or cannot be deleted keeps its entry and its bytes.
        const bool gone = !IsDirectoryCreated(entry->path) || (!IsPathInUse(entry->path) && DeletePath(entry->path));
        if (!gone)
        {
            ++entry;
            continue;
        }
        m_BytesUsed -= entry->size;
        entry = m_Entries.erase(entry);
    }
    // Tested again because the walk can also end by running out of entries that could be evicted.
    return m_MaximumBytes - m_BytesUsed >= bytes;
}

std::int64_t Cache::GetBytesUsed() const
{
    Mutex::AutoLock lock(m_Mutex);
    return m_BytesUsed;
}

std::int64_t Cache::GetFreeBytes() const
{
    Mutex::AutoLock lock(m_Mutex);
    return m_MaximumBytes - m_BytesUsed;
}

std::vector<Cache::Entry> Cache::GetEntries() const
{
    Mutex::AutoLock lock(m_Mutex);
    // Copied under the lock, so the caller can go through the result while other threads add or
    // evict.
    return std::vector<Entry>(m_Entries.begin(), m_Entries.end());
}

// ---- CachingManager ----

void CachingManager::Clear()
{
    m_Caches.reset();
    m_CurrentCache.reset();
    m_State = 0;
}

CachingManager& GetCachingManager()
{
    // Created on first use and not deleted at exit, so references to it stay valid during
    // shutdown.
    static CachingManager* manager = new CachingManager();
    return *manager;
}

// ---- Folders ----

std::string GetCachesRoot()
{
    const std::string documents = GetPlatformDocumentsFolder();
    return documents.empty() ? std::string() : AppendPathName(documents, kCacheRootName);
}

std::string GetCacheFolder(const std::string& relativePath, bool create)
{
    const std::string root = GetCachesRoot();
    if (root.empty())
        return std::string();
    const std::string folder = relativePath.empty() ? root : AppendPathName(root, relativePath);
    if (create && !CreateDirectoryRecursive(folder))
        return std::string();
    return folder;
}

std::string CacheFolderNameFromBytes(const std::uint8_t bytes[16])
{
    static const char kDigits[] = "0123456789abcdef";
    std::string name;
    for (int i = 0; i < 16; ++i)
    {
        // The low nibble comes first, so the byte 0x1f becomes "f1" rather than the usual "1f".
        name += kDigits[bytes[i] & 15];
        name += kDigits[bytes[i] >> 4];
    }
    return name;
}

std::string MakeTemporaryCacheFolder()
{
    const std::string temporary = GetCacheFolder(kTemporaryFolderName, true);
    if (temporary.empty())
        return std::string();
    std::uint8_t unique[16];
    // A short read counts as failure too, so the name is not built from bytes that were left
    // unset.
    if (getrandom(unique, sizeof(unique), 0) != static_cast<ssize_t>(sizeof(unique)))
        return std::string();
    const std::string folder = AppendPathName(temporary, CacheFolderNameFromBytes(unique));
    return CreateFolder(folder) ? folder : std::string();
}

// ---- "__info" ----

int WriteCacheInfoFile(const std::string& folder, const std::vector<std::string>& names)
{
    return WriteCacheInfoFile(folder, names, std::time(nullptr));
}

int WriteCacheInfoFile(const std::string& folder, const std::vector<std::string>& names, std::time_t time)
{
    char numbers[64];
    // ReadCacheInfoFile accepts only a negative first line, hence the -1. One name "a" at time 100
    // gives the lines -1, 100, 1 and a, 11 bytes in all.
    std::snprintf(numbers, sizeof(numbers), "%i\n%i\n%i\n", -1, static_cast<int>(time), static_cast<int>(names.size()));
    std::string text = numbers;
    for (const std::string& name : names)
        text += name + "\n";
    File file;
    if (!file.Open(AppendPathName(folder, kInfoFileName), kWritePermission, kFileFlagSilent | kFileFlagRetry))
        return 0;
    const bool written = file.Write(text.data(), static_cast<int>(text.size()));
    file.Close();
    return written ? static_cast<int>(text.size()) : 0;
}

bool ReadCacheInfoFile(const std::string& folder, std::time_t* time, std::vector<std::string>* names)
{
    // A folder without one is common (an unreadable entry counts as time 0),
    // so its absence is no error to log.
    const std::string path = AppendPathName(folder, kInfoFileName);
    std::string text;
    if (!IsFileCreated(path) || !ReadWholeFile(text, path))
        return false;
    // Empty lines are dropped.
    const std::vector<std::string> lines = SplitString(text, '\n');
    if (lines.size() < 3 || std::atoi(lines[0].c_str()) >= 0)
        return false;
    // Set before the names are checked, so time can hold a value even when the function then
    // returns false.
    if (time)
        *time = static_cast<std::time_t>(std::atoll(lines[1].c_str()));
    if (!names)
        return true;
    const long count = std::atol(lines[2].c_str());
    // As the format has always been read: a count of 0 still wants a line after it.
    if (count < 0 || lines.size() < 3 + static_cast<size_t>(std::max(count, 1L)))
        return false;
    // Lines beyond the stated count are ignored, and earlier contents of names are replaced.
    names->assign(lines.begin() + 3, lines.begin() + 3 + count);
    return true;
}

std::string GetCachedFolderName(const Cache&, const std::string&, int)
{
    return "<unsupported>";
}
