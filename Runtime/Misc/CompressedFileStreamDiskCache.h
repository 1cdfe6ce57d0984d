#pragma once

// The web-stream sink of a cached download: the decoded files are written
// one by one into a work folder (with an "__lock" file held open while it is
// written), which is moved into the current cache's folder when the download
// is complete. A download that fails or is abandoned leaves nothing behind.
//
// Threads: the web stream's decoder thread (see CachingManager.h for the cache).

#include "Runtime/Misc/CompressedFileStream.h"
#include "Runtime/Utilities/File.h"

#include <cstdint>
#include <string>

class CompressedFileStreamDiskCache : public CompressedFileStream
{
public:
    // cacheName: the request's URL.
    CompressedFileStreamDiskCache(const std::string& cacheName, int version);
    // Deletes the work folder when it is still there.
    ~CompressedFileStreamDiskCache() override;

    void StoreDecompressed(int count) override;
    void AddFile(const std::string& name, UInt32 start, UInt32 end) override;
    void FinishedDecompression() override;
    bool IsDiskCache() const override { return true; }

    const std::string& GetWorkFolder() const { return m_WorkFolder; }
    // Bytes written: the files and "__info".
    std::int64_t GetBytesWritten() const { return m_BytesWritten; }

private:
    File m_CacheFile;
    File m_LockFile;
    std::string m_OpenName;
    // How far the open file has been written, as a decoded position.
    std::int64_t m_OpenWrittenTo = 0;
    std::string m_WorkFolder;
    std::string m_CacheName;
    int m_Version;
    std::int64_t m_BytesWritten = 0;
};
